#include "viewer/frametrackbar.h"

#include <QProxyStyle>
#include <QSlider>

#include <algorithm>

namespace {

// The widget's own style, asked for everything but which buttons set the
// thumb where the click falls.
class JumpByClickStyle final : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        if (hint == SH_Slider_PageSetButtons)
            return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

int FrameTrackBarStep(int frames, int width)
{
    if (frames < 40)
        return 1;
    // A bar narrower than 23 pixels would divide by zero.
    return std::max(1, frames / std::max(1, (width - 20) / 3));
}

void SetFrameTrackBarSteps(QSlider *bar, int frames)
{
    const int s = FrameTrackBarStep(frames, bar->width());
    if (frames >= 40)
        bar->setSingleStep(s);
    bar->setPageStep(s);
    bar->setTickInterval(s);
}

void SetJumpByClick(QSlider *bar)
{
    // Without a base the proxy follows the application's style; the bar owns it.
    auto *style = new JumpByClickStyle;
    style->setParent(bar);
    bar->setStyle(style);
}
