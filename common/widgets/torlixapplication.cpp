#include "common/widgets/torlixapplication.h"

#include "common/errors.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "platform/secrets/tkeychainsecretstore.h"

#include <exception>

TOrlixApplication::TOrlixApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // The keyring's answer is awaited in a handler of the active window.
    TKeychainSecretStore::SetWaiter([](QEventLoop &loop) {
        const ModalScope scope(QApplication::activeWindow());
        scope.wait(loop);
    });
}

TOrlixApplication::~TOrlixApplication()
{
    TKeychainSecretStore::SetWaiter({});
}

bool TOrlixApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
    }
    return false;
}

void TOrlixApplication::showCurrentException()
{
    QString text;
    try {
        throw;
    } catch (const EOrlixError &e) {
        text = e.message();
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Unexpected error.");
    }
    try {
        // Over the window whose handler failed, as far as can be told.
        PromptService::showException(text, QApplication::activeWindow());
    } catch (...) {
        // Showing the box failed (out of memory); nothing more can be told.
    }
}
