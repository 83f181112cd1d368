#pragma once
// Edits that show an integer of the program as a number with a unit:
// TPhysUnitEdit shows a raw 12- or 16-bit sample as a physical value with an
// SI prefix, TTimeEdit a sample index as a time in ns ... hr. Both derive from
// TPhysEdit: an edit with a spin button at its left and a unit list at its
// right. Every keystroke and every unit change converts the text (Recalc); a
// text that is no number sets bConvError and keeps the previous value. The
// arithmetic lives in controls/physunits.h.

#include "controls/physunits.h"

#include <QComboBox>
#include <QLineEdit>

class QToolButton;

class TUnitComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

// The two-arrow spin button at the edit's left.
class TCustomSpin : public QWidget
{
    Q_OBJECT
public:
    explicit TCustomSpin(QWidget *parent);
signals:
    void UpClick();
    void DownClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_up, *m_down;
};

class TPhysEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TPhysEdit(QWidget *owner = nullptr);

    // The last conversion failed: the text is no number (or gives no value).
    bool bConvError = false;

    TUnitComboBox *UnitList() const { return fCombo; }
    TCustomSpin *Spin() const { return fSpin; }
    // Spin clicks: the number in the text plus or minus 10; "0" when no number.
    void UpClick();
    void DownClick();
    int GetMinHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void OnChangeVal(TPhysEdit *sender);

protected:
    virtual void Recalc() = 0;
    // Rewrites the text from the value after a conversion that changed it.
    virtual void Refresh() = 0;
    void resizeEvent(QResizeEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void SetEditRect();
    // Sets text and unit index without converting them.
    void SetShown(const QString &text, int unitIndex);

    TUnitComboBox *fCombo;
    TCustomSpin *fSpin;
    bool fbChanging = false;
    bool fbValueChanged = false;
};

class TPhysUnitEdit : public TPhysEdit
{
    Q_OBJECT

public:
    explicit TPhysUnitEdit(QWidget *owner = nullptr);

    std::int32_t int32Value() const { return fint32Value; }
    void Setint32Value(std::int32_t v);
    void SetDataType(std::uint16_t value) { fDataType = value; }
    QString PhysUnit() const { return fPhysUnit; }
    void SetPhysUnit(const QString &u);
    double ConvFactor() const { return fScale.convFactor; }
    void SetConvFactor(double v) { fScale.convFactor = v; }
    double PhysOffset() const { return fScale.physOffset; }
    void SetPhysOffset(double v) { fScale.physOffset = v; }
    int Prefix() const { return fScale.prefix; }
    void SetPrefix(int v) { fScale.prefix = v; }
    bool Clip12Bits() const { return fScale.clip12Bits; }
    void SetClip12Bits(bool v) { fScale.clip12Bits = v; }
    double PhysicalValue() const { return fPhysicalValue; }

protected:
    void Recalc() override;
    void Refresh() override { Setint32Value(fint32Value); }

private:
    std::uint16_t fDataType = 2;
    QString fPhysUnit;
    double fPhysicalValue = 0;
    PhysUnitScale fScale;
    std::int32_t fint32Value = 0;
};

class TTimeEdit : public TPhysEdit
{
    Q_OBJECT

public:
    explicit TTimeEdit(QWidget *owner = nullptr);

    std::int64_t RealTime() const { return fRealTime; }
    void SetRealTime(std::int64_t t);
    std::int32_t lTime() const { return flTime; }
    void SetlTime(std::int32_t n);
    // Nanoseconds per sample, at least 1.
    void SetTimePerPoint(std::int64_t ns) { fTimePerPoint = std::max<std::int64_t>(ns, 1); }
    std::int64_t TimePerPoint() const { return fTimePerPoint; }
    void SetTimeStamp(std::int64_t n) { fTimeStamp = n; }

protected:
    void Recalc() override;
    void Refresh() override { SetlTime(flTime); }

private:
    std::int64_t fTimePerPoint = 1000000000;
    std::int64_t fTimeStamp = 0;
    std::int64_t fRealTime = 0;
    std::int32_t flTime = 0;
};
