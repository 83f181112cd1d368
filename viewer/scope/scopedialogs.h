#pragma once
// The oscilloscope's three small dialogs: "Scope Settings" (display switches,
// grid and colours), "Panel Settings" (the active panel's vertical range and
// trace colour, the divisions per panel) and "Copy Analog Data" (the time
// range of an analog export). Each changes its window only on OK.

#include "common/jov21.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;
class TJovFile;
class TPhysUnitEdit;
class TScope;
class TTimeEdit;

// A push button showing a colour; a click asks for another.
class TColorButton : public QWidget
{
    Q_OBJECT
public:
    TColorButton(const QString &caption, QWidget *parent);
    TColor SymbolColor() const { return m_color; }
    void SetSymbolColor(TColor c);
    QPushButton *Button() const { return m_button; }

private:
    QPushButton *m_button;
    TColor m_color = 0;
};

class TscopeSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TscopeSettings(QWidget *owner);
    // Takes the window's values (the dialog's FormShow).
    void SetScope(TScope *myScope);
    // OK: the values go to the window.
    void BitBtn1Click();

    QCheckBox *CheckBox1, *CheckBox4, *CheckBox5, *CheckBox6, *CheckBox7, *CheckBox8;
    QComboBox *ComboBox1; // divisions in screen
    QComboBox *ComboBox2; // grid style
    TColorButton *ButtonColor1, *ButtonColor2, *ButtonColor3, *ButtonColor4;

private:
    TScope *fmyScope = nullptr;
};

class TpanelSettings : public QDialog
{
    Q_OBJECT
public:
    explicit TpanelSettings(QWidget *owner);
    void SetScope(TScope *myScope);
    // OK: false, after the error box, when "To" is not below "From".
    bool BitBtn1Click();

    TPhysUnitEdit *PhysUnitEdit1, *PhysUnitEdit2;
    QComboBox *ComboBox1; // divisions per panel
    TColorButton *ButtonColor1;

private:
    TScope *fmyScope = nullptr;
};

class TCopyAnalogDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TCopyAnalogDlg(QWidget *owner);
    // The whole recording of the document's current episode.
    void InitGUI(TJovFile *aJovFile);
    // The same from a sampling frequency and a sample count.
    void InitRange(double f, std::int32_t sampleCount);
    // "Whole sweep": first and last sample again.
    void Button1Click();
    // OK: the edits' samples, kept inside the data, as seconds, in order.
    void BitBtn1Click();

    TJovFile *jovFile = nullptr;
    double startTime = 0;
    double endTime = 0;
    TTimeEdit *TimeEdit1, *TimeEdit2;
    QPushButton *Button1;

private:
    double m_f = 0;
    std::int32_t m_sampleCount = 0;
};
