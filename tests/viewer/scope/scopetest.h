#pragma once
// The fixture of the oscilloscope tests: generated files opened through the
// program's window factory, which makes real oscilloscopes.

#include "common/orlixu.h"
#include "scopefixture.h"
#include "testsupport.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace orlix::test {

// Opens a generated file through the program's factory, which makes real
// oscilloscopes; the settings file lies in a scratch folder.
class ScopeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", dir.file("config").toUtf8());
        Orlixu::SetUserName(QStringLiteral("tester"));
        factory.SetShowWindows(false);
    }
    void TearDown() override
    {
        // As the file list closes a document: its windows first.
        for (auto &doc : receiver.documents)
            doc->CloseAll();
        receiver.documents.clear();
        // A document held by a dialog that its closed window waited on goes
        // once the posted events run, while the factory still stands.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TScope *open(const ScopeFile &spec = {})
    {
        const QString path = dir.file(QStringLiteral("scope%1.qyf").arg(++files));
        EXPECT_TRUE(writeScopeFile(path, spec));
        auto doc = TJovFile::CreateFromFile(path, factory);
        EXPECT_TRUE(doc && doc->OpenedOK());
        TScope *scope = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *s = qobject_cast<TScope *>(w);
                s && !s->Closing() && s->Document() == doc.get())
                scope = s;
        EXPECT_NE(scope, nullptr);
        receiver.documents.push_back(TJovFilePtr(doc.release()));
        if (scope) {
            scope->resize(842, 563);
            scope->FormResize();
        }
        return scope;
    }
    ScratchDir dir;
    TOrlixWindowFactory factory;
    CloseReceiver receiver;
    int files = 0;
};

} // namespace orlix::test
