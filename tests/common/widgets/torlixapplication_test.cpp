/*
 * Checks that exceptions escaping event handlers, whether the event was posted or sent, are caught
 * by the application object and each turned into one error box. That box has caption "Orlix" and
 * is recorded by ScriptedPrompts. A further test checks that a keyring read runs a nested loop
 * under a ModalScope on the active window, which keeps that window alive until the read ends.
 */
#include "common/errors.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/torlixapplication.h"
#include "platform/secrets/tkeychainsecretstore.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "testsupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// On a User event, throws a standard exception, an EConvertError or an int, chosen by the kind
// given.
class Thrower : public QObject
{
public:
    explicit Thrower(int kind) : m_kind(kind) {}
    int handled = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        // Counted before throwing, so the test can see the handler ran exactly once.
        ++handled;
        if (m_kind == 0)
            throw std::runtime_error("Disk full");
        if (m_kind == 1)
            throw EConvertError(QStringLiteral("'abc' is not a valid integer value"));
        throw 42;
    }

private:
    int m_kind;
};

} // namespace

TEST(TOrlixApplication, ExceptionsFromEventHandlersBecomeOneErrorBox)
{
    ScriptedPrompts script;
    struct
    {
        int kind;
        const char *text;
    } cases[] = {
        {0, "Disk full."},
        {1, "'abc' is not a valid integer value."},
        {2, "Unexpected error."},
    };
    for (const auto &c : cases) {
        Thrower target(c.kind);
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        // Delivers the posted event now, so its error box is recorded before the next case starts.
        QCoreApplication::sendPostedEvents(&target, QEvent::User);
        EXPECT_EQ(target.handled, 1);
    }
    const auto &r = script.records();
    // One record per case: each exception yields exactly one box. The message gets a trailing
    // period, and an int becomes "Unexpected error.".
    ASSERT_EQ(r.size(), std::size(cases));
    for (std::size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].type, mtError);
        EXPECT_EQ(r[i].caption, "Orlix");
        EXPECT_EQ(r[i].text, cases[i].text);
    }
}

TEST(TOrlixApplication, SentEventsAreCaughtToo)
{
    ScriptedPrompts script;
    Thrower target(0);
    QEvent e(QEvent::User);
    // sendEvent reports false when the handler threw.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &e));
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].text, "Disk full.");
}

// The keyring is awaited in a nested loop of the handler that asked: under
// the program's application object it runs under a ModalScope on the active
// window, which then stands until the answer is in.
TEST(TOrlixApplication, TheKeyringIsAwaitedUnderTheGuardOfTheActiveWindow)
{
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the session bus at a path that does not exist, so the keyring cannot answer and the
    // read yields no value.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/orlix-test-bus");
    QPointer<QWidget> window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(orlix::test::waitFor([&] { return QApplication::activeWindow() == window; },
                                     std::chrono::seconds(10)));
    int depthInside = -1;
    bool standsInside = false;
    QTimer probe;
    // The timer fires inside the read's nested loop. The depthInside check lets it act only once.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (depthInside >= 0 || !window)
            return;
        depthInside = ModalScope::depth(window);
        // Closed from outside meanwhile, the window stands until the answer.
        window->close();
        // Runs pending deferred deletes. Without the scope, the WA_DeleteOnClose window would be
        // deleted here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        standsInside = !window.isNull();
    });
    probe.start(0);
    {
        TKeychainSecretStore store("Orlix test", std::chrono::seconds(5));
        EXPECT_EQ(store.ReadSecret("alice/Cloud Account ID"), std::nullopt);
    }
    probe.stop();
    // Restores the session bus address for later tests.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_EQ(depthInside, 1);
    EXPECT_TRUE(standsInside);
    // With the scope gone, the window's deferred deletion now goes through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    // Deleting through a null pointer does nothing, so this only removes a window that survived.
    delete window.data();
}
