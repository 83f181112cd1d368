#include "controls/tphysedit.h"

#include "common/numeric.h"

#include <QApplication>
#include <QResizeEvent>
#include <QToolButton>

#include <cmath>

TCustomSpin::TCustomSpin(QWidget *parent) : QWidget(parent)
{
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down})
        b->setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QToolButton::clicked, this, &TCustomSpin::UpClick);
    connect(m_down, &QToolButton::clicked, this, &TCustomSpin::DownClick);
}

void TCustomSpin::resizeEvent(QResizeEvent *)
{
    const int h = height() / 2;
    m_up->setGeometry(0, 0, width(), h);
    m_down->setGeometry(0, h, width(), height() - h);
}

// ---------------------------------------------------------------- TPhysEdit

TPhysEdit::TPhysEdit(QWidget *owner) : QLineEdit(owner)
{
    setFrame(false);
    fCombo = new TUnitComboBox(this);
    fCombo->setFocusPolicy(Qt::ClickFocus);
    fCombo->raise();
    fSpin = new TCustomSpin(this);
    setText(QStringLiteral("0"));
    connect(fSpin, &TCustomSpin::UpClick, this, &TPhysEdit::UpClick);
    connect(fSpin, &TCustomSpin::DownClick, this, &TPhysEdit::DownClick);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!fbChanging)
            Recalc();
    });
    connect(fCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!fbChanging)
            Recalc();
    });
    SetEditRect();
}

int TPhysEdit::GetMinHeight() const
{
    const QFontMetrics fm(font()), sys(QApplication::font());
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return fm.height() + std::min(sys.height(), fm.height()) / 4 + 4 * border + 6;
}

QSize TPhysEdit::sizeHint() const
{
    return {160, std::max(GetMinHeight(), fCombo->sizeHint().height() + 4)};
}

QSize TPhysEdit::minimumSizeHint() const
{
    return {22 + 40 + 64, GetMinHeight()};
}

void TPhysEdit::SetEditRect()
{
    // The text lies between the spin button and the unit list.
    setTextMargins(22, 0, 64, 0);
}

void TPhysEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (height() < GetMinHeight())
        setMinimumHeight(GetMinHeight());
    const int h = std::max(height() - 4, 1);
    fCombo->setGeometry(width() - 62, 2, 58, h);
    fSpin->setGeometry(1, 2, 20, h);
    SetEditRect();
}

void TPhysEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The list itself may take the focus; the edit stays one control.
    if (fCombo->hasFocus())
        return;
    Recalc();
    if (fbValueChanged)
        Refresh();
}

void TPhysEdit::UpClick()
{
    SetEditRect();
    const auto v = ParseTypedNumber(text());
    setText(v ? FormatG83(*v + 10) : QStringLiteral("0"));
}

void TPhysEdit::DownClick()
{
    SetEditRect();
    const auto v = ParseTypedNumber(text());
    setText(v ? FormatG83(*v - 10) : QStringLiteral("0"));
}

void TPhysEdit::SetShown(const QString &shown, int unitIndex)
{
    const bool was = fbChanging;
    fbChanging = true;
    setText(shown);
    fCombo->setCurrentIndex(unitIndex);
    fbChanging = was;
}

// ---------------------------------------------------------------- TPhysUnitEdit

TPhysUnitEdit::TPhysUnitEdit(QWidget *owner) : TPhysEdit(owner) {}

void TPhysUnitEdit::SetPhysUnit(const QString &u)
{
    fPhysUnit = u;
    const bool was = fbChanging;
    fbChanging = true;
    fCombo->clear();
    fCombo->addItems(PhysUnitListItems(u));
    fCombo->setCurrentIndex(9);
    fbChanging = was;
}

void TPhysUnitEdit::Setint32Value(std::int32_t v)
{
    v = ClipRaw(fScale, v);
    fPhysicalValue = RawToPhysicalValue(fScale, v);
    const TPrefix p = GetPrefixFromValue(fPhysicalValue);
    SetEditRect();
    const int unit = UnitPrefixToListBoxIndex(int(Round(std::log10(PrefixToFactor(p)))));
    // Shown without converting: converting the rounded text back could move
    // the value by a step, and the value set here is the one that holds.
    SetShown(FormatG83(fPhysicalValue / PrefixToFactor(p)), unit);
    fint32Value = v;
    bConvError = false;
    emit OnChangeVal(this);
}

void TPhysUnitEdit::Recalc()
{
    if (fbChanging)
        return;
    const auto typed = ParseTypedNumber(text());
    const int unit = std::max(fCombo->currentIndex(), 0);
    if (!typed) {
        bConvError = true;
        fbValueChanged = false;
        return;
    }
    const double value = *typed * std::pow(10.0, ListBoxIndexToUnitPrefix(unit));
    const auto raw = PhysicalValueToRaw(fScale, value);
    if (!raw) {
        bConvError = true;
        fbValueChanged = false;
        return;
    }
    fPhysicalValue = value;
    fbValueChanged = *raw != fint32Value;
    fint32Value = *raw;
    bConvError = false;
    emit OnChangeVal(this);
}

// ---------------------------------------------------------------- TTimeEdit

TTimeEdit::TTimeEdit(QWidget *owner) : TPhysEdit(owner)
{
    const bool was = fbChanging;
    fbChanging = true;
    fCombo->addItems(TimeUnitListItems());
    fCombo->setCurrentIndex(3);
    fbChanging = was;
}

void TTimeEdit::SetRealTime(std::int64_t t)
{
    fRealTime = t;
    flTime = TimeToSampleIndexNs(t, fTimePerPoint, fTimeStamp);
    bConvError = false;
}

void TTimeEdit::SetlTime(std::int32_t n)
{
    flTime = n;
    fRealTime = SampleIndexToTimeNs(n, fTimePerPoint, fTimeStamp);
    const TimeInUnit shown = AbsoluteTimeToTimePrefix(fRealTime);
    SetEditRect();
    SetShown(NumberLocale().toString(shown.value, 'g', 15), shown.index);
}

void TTimeEdit::Recalc()
{
    if (fbChanging)
        return;
    const auto typed = ParseTypedNumber(text());
    const auto ns = typed ? TypedTimeToNs(*typed, fCombo->currentIndex()) : std::nullopt;
    if (!ns) {
        bConvError = true;
        fbValueChanged = false;
        return;
    }
    fbValueChanged = *ns != fRealTime;
    SetRealTime(*ns);
    emit OnChangeVal(this);
}
