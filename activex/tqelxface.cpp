// The control's face: the button widget and the About box. Both need the
// host's QApplication; a library built without widgets, or a host without a
// QApplication, keeps the button's properties and serves data only.

#include "activex/tqelx.h"

#ifdef ORLIX_QELX_WIDGETS
#include "activex/tqelxaboutbox.h"
#include "activex/tqelxbutton.h"
#include "common/widgets/modalscope.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#endif

namespace qelx {

using orlix::com::guarded;
using orlix::com::setError;

#ifdef ORLIX_QELX_WIDGETS

namespace {

// True on the GUI thread of a widget application.
bool widgetsUsable()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

QFont toQFont(const TFontProps &f)
{
    QFont font(QString::fromStdU16String(f.name));
    font.setPointSizeF(double(f.size) / 10000.0);
    font.setWeight(QFont::Weight(std::clamp(int(f.weight), 1, 1000)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikethrough);
    return font;
}

} // namespace

void TQELX::buttonChanged()
{
    auto *button = qobject_cast<TQELXButton *>(FButtonControl.data());
    if (!button)
        return;
    button->setText(QString::fromStdU16String(FButton.caption));
    button->setEnabled(FButton.enabled);
    button->setDefault(FButton.isDefault);
    button->setFont(toQFont(FFont->Props()));
    // A button without a parent would show as a window of its own: it is shown
    // only once the host has placed it.
    if (button->parentWidget() || !FButton.visible)
        button->setVisible(FButton.visible);
}

std::array<LONG, 4> TQELX::buttonGeometry() const
{
    auto *button = qobject_cast<QWidget *>(FButtonControl.data());
    if (!button)
        return {0, 0, 0, 0};
    const QRect g = button->geometry();
    return {g.left(), g.top(), g.width(), g.height()};
}

bool TQELX::buttonMouseInside() const
{
    auto *button = qobject_cast<QWidget *>(FButtonControl.data());
    return button && button->underMouse();
}

HRESULT TQELX::GetWindow(void **widget)
{
    if (!widget)
        return E_POINTER;
    *widget = nullptr;
    if (!widgetsUsable())
        return setError(E_UNEXPECTED, ProgId, u"The button needs the host's QApplication.",
                        IQELX::iid);
    return guarded(ProgId, [&] {
        if (!FButtonControl) {
            FButtonControl = new TQELXButton(*this);
            buttonChanged();
        }
        *widget = static_cast<QWidget *>(qobject_cast<TQELXButton *>(FButtonControl.data()));
    });
}

HRESULT TQELX::AboutBox()
{
    if (!widgetsUsable())
        return setError(E_UNEXPECTED, ProgId, u"The About box needs the host's QApplication.",
                        IQELX::iid);
    return guarded(ProgId, [&] {
        // Over the control's window, which stands until the box is closed.
        TQELXAboutBox box(qobject_cast<QWidget *>(FButtonControl.data()));
        execGuarded(box);
    });
}

#else

void TQELX::buttonChanged() {}

std::array<LONG, 4> TQELX::buttonGeometry() const
{
    return {0, 0, 0, 0};
}

bool TQELX::buttonMouseInside() const
{
    return false;
}

HRESULT TQELX::GetWindow(void **widget)
{
    if (!widget)
        return E_POINTER;
    *widget = nullptr;
    return setError(E_NOTIMPL, ProgId, u"This build of the library has no widgets.", IQELX::iid);
}

HRESULT TQELX::AboutBox()
{
    return setError(E_NOTIMPL, ProgId, u"This build of the library has no widgets.", IQELX::iid);
}

#endif

} // namespace qelx
