#include "shell/webformmodule.h"

#include "platform/base/loadablemodule.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {

// Qt warns when the GL sharing attribute is set after the application object,
// as it is here (see Create) and once more by the engine's own set-up: this
// drops that one warning while the engine is loaded and passes on the rest.
const QString kLateAttributeWarning =
    QStringLiteral("Attribute Qt::AA_ShareOpenGLContexts must be set before QCoreApplication is created.");
QtMessageHandler g_previousHandler = nullptr;

void dropLateAttributeWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text != kLateAttributeWarning)
        g_previousHandler(type, context, text);
}

class TLateAttributeWarningFilter
{
public:
    TLateAttributeWarningFilter() { g_previousHandler = qInstallMessageHandler(dropLateAttributeWarning); }
    ~TLateAttributeWarningFilter() { qInstallMessageHandler(g_previousHandler); }
    TLateAttributeWarningFilter(const TLateAttributeWarningFilter &) = delete;
    TLateAttributeWarningFilter &operator=(const TLateAttributeWarningFilter &) = delete;
};

} // namespace

namespace WebFormModule {

void PrepareProcess()
{
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QWidget *Create(const QString &folder, QWidget *owner, QString (*homeAddress)(), QString *error)
{
    // Set before the engine is loaded: the engine checks them as it loads. Not
    // before the application object: there the shared GL context would be made
    // at every start, which costs as much as the rest of the start.
    const TLateAttributeWarningFilter filter;
    PrepareProcess();
    // Loaded once and never unloaded: the web engine cannot be unloaded.
    const auto create = orlix::moduleEntry<OrlixCreateWebFormFunction>(
        folder, QStringLiteral("liborlixwebform.so"), "OrlixCreateWebForm", error);
    if (!create)
        return nullptr;
    QWidget *form = create(owner, homeAddress);
    if (!form)
        *error = QStringLiteral("the browser could not be made");
    return form;
}

} // namespace WebFormModule
