#pragma once
// The user's home, config and data folders in a scratch folder, so that the
// shell's windows read and write their settings there.

#include "common/orlixu.h"
#include "datafile/qyfcontainer.h"
#include "platform/secrets/tmemorysecretstore.h"
#include "platform/settings/tregistryinifile.h"
#include "platform/storage/newstorage.h"
#include "viewer/image/tviewer.h"

#include "testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <vector>

// A data file whose property set is gone: channels of 16 x 16 frames.
inline void writeDamagedFile(const QString &path, int channels, int frames)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(QYFCreateFile(path, root), S_OK);
    std::vector<std::int16_t> samples(std::size_t(16 * 16 * frames), 7);
    for (int c = 0; c < channels; ++c)
        ASSERT_EQ(QYFWriteStream(*root, QYFImagingStreamName(c), QYFEncodeSamples(samples)), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

// Ends the next modal dialog with result once it is up (polled, as its show
// may come after a few turns of its loop) and tells which it was and its caption.
struct CancelledDialog
{
    QPointer<QDialog> dialog;
    QString caption;
};
inline void endNextModalDialog(CancelledDialog &out, QDialog::DialogCode result)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [&out, poll, result] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        out.dialog = d;
        out.caption = d->windowTitle();
        // As its buttons do: a dialog may override accept or reject.
        if (result == QDialog::Accepted)
            d->accept();
        else
            d->reject();
        poll->deleteLater();
    });
    poll->start();
}
inline void cancelNextModalDialog(CancelledDialog &out)
{
    endNextModalDialog(out, QDialog::Rejected);
}

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_env.set("HOME", m_dir.path());
        m_env.set("XDG_CONFIG_HOME", m_dir.file("config"));
        m_env.set("XDG_DATA_HOME", m_dir.file("data"));
        m_env.unset("XDG_DOCUMENTS_DIR");
        Orlixu::SetUserName({});
    }
    void TearDown() override
    {
        // A window left open past its test keeps its document's address, which
        // a later test's document may take: its viewers would count twice.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<TViewer *>(w))
                EXPECT_TRUE(v->Closing()) << "a viewer outlived its test";
        Orlixu::SetUserName({});
    }

    // Posted events and deferred deletions.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    // The document's viewers that are not closing.
    static std::vector<TViewer *> viewersOf(const TJovFile *doc)
    {
        std::vector<TViewer *> out;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<TViewer *>(w); v && v->mpFile == doc && !v->Closing())
                out.push_back(v);
        return out;
    }

    QString iniPath() const { return m_dir.file("config/Orlix.ini"); }
    TRegistryIniFile ini() const { return TRegistryIniFile::atPath(iniPath()); }
    QByteArray iniText() const { return orlix::test::readFile(iniPath()); }
    void writeIni(const QByteArray &text) { ASSERT_TRUE(orlix::test::writeFile(iniPath(), text)); }

    orlix::test::ScratchDir m_dir;
    orlix::test::ScopedEnv m_env;
    TMemorySecretStore m_secrets;
};
