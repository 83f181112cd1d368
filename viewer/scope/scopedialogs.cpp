/*
 * Builds the scope viewer's settings dialogs: one for the whole scope display, one for the active
 * data panel, and one that picks a time range of analog data to copy. Each dialog is filled by
 * SetScope or InitGUI, which copy the current values into its controls and keep the scope or file
 * pointer. On OK, BitBtn1Click writes the control values back through that pointer. SetScope or
 * InitGUI must therefore run before the dialog is shown. The helpers in the anonymous namespace
 * share the icon sizing, the fixed dialog size and the lookup of the division-count combo box.
 */
#include "viewer/scope/scopedialogs.h"

#include "common/colorconv.h"
#include "common/numeric.h"
#include "common/widgets/captionfit.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "controls/tphysedit.h"
#include "datafile/tjovfile.h"
#include "viewer/scope/tscope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A list item showing a black line in a pen style across a white field.
QIcon penStyleIcon(int item)
{
    // The 60x12 pixmap matches the icon size set on the grid-style combo box, so the icon is drawn
    // unscaled; the line at y 6 spans every column from 0 to 59.
    QPixmap pm(60, 12);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // Item 0 is solid, 1 is dash and any other value is dot. This matches the order of the
    // "Solid", "Dash", "Dot" entries, whose index is stored as gridStyle.
    p.setPen(QPen(Qt::black, 1,
                  item == 0   ? Qt::SolidLine
                  : item == 1 ? Qt::DashLine
                              : Qt::DotLine));
    p.drawLine(0, 6, 59, 6);
    return QIcon(pm);
}

QDialogButtonBox *okCancel(QDialog *d)
{
    // The dialog is the button box's parent, so Qt deletes the box with the dialog.
    return new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
}

// A dialog border: the size of the form, or more when the fonts need it,
// centred on the screen below the main window at each show.
void fixSize(QDialog *d, int width, int height)
{
    // The larger of the font-driven size hint and the form size is the floor, and the size is then
    // fixed so the user cannot resize the dialog.
    const QSize hint = d->sizeHint();
    d->setFixedSize(WidthForCaption(d, std::max(hint.width(), width)),
                    std::max(hint.height(), height));
    KeepCentredInPlacementArea(d, d->size());
}

// Selects the division count in force. A count the list does not offer (the
// stored default 4 among "2", "5", "10", "20", or one edited by hand) joins
// the list in its order, so the dialog shows what is drawn and OK keeps it.
void selectDivisions(QComboBox *box, int value)
{
    const QString text = QString::number(value);
    int i = box->findText(text);
    // Example: value 4 with the list "2", "5", "10", "20" stops at i 1, because 5 is not below 4,
    // and gives "2", "4", "5", "10", "20"; a value of 50 is appended at the end. Because findText
    // runs first, a later call with the same value does not insert it twice.
    if (i < 0) {
        i = 0;
        while (i < box->count() && box->itemText(i).toInt() < value)
            ++i;
        box->insertItem(i, text);
    }
    box->setCurrentIndex(i);
}

} // namespace

TColorButton::TColorButton(const QString &caption, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(caption, this);
    row->addWidget(m_button);
    // The colour dialog edits a copy, so Cancel leaves the stored colour and swatch unchanged.
    connect(m_button, &QPushButton::clicked, this, [this] {
        TColor c = m_color;
        if (PromptService::colorDialog(c, this))
            SetSymbolColor(c);
    });
}

void TColorButton::SetSymbolColor(TColor c)
{
    // Only the low 24 bits are kept, so 0x01FF0000 is stored as 0xFF0000.
    m_color = c & 0xFFFFFF;
    QPixmap swatch(16, 16);
    swatch.fill(toQColor(m_color));
    m_button->setIcon(QIcon(swatch));
}

// ---------------------------------------------------------------- Scope Settings

TscopeSettings::TscopeSettings(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("scopeSettings"));
    setWindowTitle(QStringLiteral("Scope Settings"));
    auto *tabs = new QTabWidget(this);
    auto *general = new QWidget(tabs);
    auto *g = new QVBoxLayout(general);
    CheckBox4 = new QCheckBox(QStringLiteral("Show Y-Axis Labels"), general);
    CheckBox5 = new QCheckBox(QStringLiteral("Show Channel Buttons"), general);
    CheckBox6 = new QCheckBox(QStringLiteral("Show Vertical Cursor"), general);
    CheckBox7 = new QCheckBox(QStringLiteral("Show Horizontal Cursor"), general);
    CheckBox8 = new QCheckBox(QStringLiteral("Show Panel Separator"), general);
    CheckBox1 = new QCheckBox(QStringLiteral("Show Grid"), general);
    for (QCheckBox *b : {CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8, CheckBox1})
        g->addWidget(b);
    auto *divisions = new QHBoxLayout;
    ComboBox1 = new QComboBox(general);
    // Only these counts are offered until selectDivisions inserts the one in force.
    ComboBox1->addItems(
        {QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("20")});
    divisions->addWidget(new QLabel(QStringLiteral("Divisions"), general));
    divisions->addWidget(ComboBox1);
    divisions->addWidget(new QLabel(QStringLiteral("in screen"), general));
    divisions->addStretch();
    g->addLayout(divisions);
    auto *style = new QHBoxLayout;
    ComboBox2 = new QComboBox(general);
    // This icon size is the same as penStyleIcon's pixmap size.
    ComboBox2->setIconSize({60, 12});
    const char *styles[] = {"Solid", "Dash", "Dot"};
    for (int i = 0; i < 3; ++i)
        ComboBox2->addItem(penStyleIcon(i), QString::fromLatin1(styles[i]));
    style->addWidget(new QLabel(QStringLiteral("Grid Style"), general));
    style->addWidget(ComboBox2);
    style->addStretch();
    g->addLayout(style);
    g->addStretch();
    tabs->addTab(general, QStringLiteral("General"));

    auto *colors = new QWidget(tabs);
    auto *c = new QVBoxLayout(colors);
    ButtonColor1 = new TColorButton(QStringLiteral("Background Color"), colors);
    ButtonColor3 = new TColorButton(QStringLiteral("Cursor Color"), colors);
    ButtonColor2 = new TColorButton(QStringLiteral("Grid Color"), colors);
    ButtonColor4 = new TColorButton(QStringLiteral("Panel Separator Color"), colors);
    for (TColorButton *b : {ButtonColor1, ButtonColor3, ButtonColor2, ButtonColor4})
        c->addWidget(b);
    c->addStretch();
    tabs->addTab(colors, QStringLiteral("Colors"));
    tabs->setCurrentIndex(0);

    auto *buttons = okCancel(this);
    // The scope gets the new display before exec returns Accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        BitBtn1Click();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *all = new QVBoxLayout(this);
    all->addWidget(tabs);
    all->addWidget(buttons);
    fixSize(this, 289, 348);
}

void TscopeSettings::SetScope(TScope *myScope)
{
    // BitBtn1Click uses this pointer later; without it, OK changes nothing.
    fmyScope = myScope;
    const TScopeDisplay &d = myScope->Display();
    selectDivisions(ComboBox1, d.xdivisionCount);
    ButtonColor1->SetSymbolColor(d.backgroundColor);
    ButtonColor3->SetSymbolColor(d.cursorColor);
    ButtonColor2->SetSymbolColor(d.gridColor);
    ButtonColor4->SetSymbolColor(d.panelSeparatorColor);
    CheckBox4->setChecked(d.bShowYAxis);
    CheckBox5->setChecked(d.bShowChannelButtons);
    CheckBox6->setChecked(d.bShowVerticalCursor);
    CheckBox7->setChecked(d.bShowHorizontalCursor);
    CheckBox8->setChecked(d.bShowPanelSeparator);
    CheckBox1->setChecked(d.bShowGrid);
    // gridStyle indexes the Solid, Dash, Dot entries in order.
    ComboBox2->setCurrentIndex(d.gridStyle);
}

void TscopeSettings::BitBtn1Click()
{
    if (!fmyScope)
        return;
    // Starting from a copy of the whole display keeps any fields this dialog does not show.
    TScopeDisplay d = fmyScope->Display();
    // Every entry is a number, so toInt yields the count that is shown.
    d.xdivisionCount = ComboBox1->currentText().toInt();
    d.backgroundColor = ButtonColor1->SymbolColor();
    d.cursorColor = ButtonColor3->SymbolColor();
    d.gridColor = ButtonColor2->SymbolColor();
    d.panelSeparatorColor = ButtonColor4->SymbolColor();
    d.bShowYAxis = CheckBox4->isChecked();
    d.bShowChannelButtons = CheckBox5->isChecked();
    d.bShowVerticalCursor = CheckBox6->isChecked();
    d.bShowHorizontalCursor = CheckBox7->isChecked();
    d.bShowPanelSeparator = CheckBox8->isChecked();
    d.bShowGrid = CheckBox1->isChecked();
    d.gridStyle = ComboBox2->currentIndex();
    // Clamp runs before SetDisplay, so the scope receives the values as Clamp leaves them.
    d.Clamp();
    fmyScope->SetDisplay(d);
}

// ---------------------------------------------------------------- Panel Settings

TpanelSettings::TpanelSettings(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("panelSettings"));
    setWindowTitle(QStringLiteral("Panel Settings"));
    auto *tabs = new QTabWidget(this);
    auto *axis = new QWidget(tabs);
    auto *grid = new QGridLayout(axis);
    PhysUnitEdit1 = new TPhysUnitEdit(axis);
    PhysUnitEdit2 = new TPhysUnitEdit(axis);
    grid->addWidget(new QLabel(QStringLiteral("From"), axis), 0, 0);
    grid->addWidget(PhysUnitEdit1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("To"), axis), 1, 0);
    grid->addWidget(PhysUnitEdit2, 1, 1, 1, 2);
    ComboBox1 = new QComboBox(axis);
    ComboBox1->addItems({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("5"),
                         QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("20"),
                         QStringLiteral("21")});
    grid->addWidget(new QLabel(QStringLiteral("Divisions"), axis), 2, 0);
    grid->addWidget(ComboBox1, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("per Panel"), axis), 2, 2);
    grid->setRowStretch(3, 1);
    tabs->addTab(axis, QStringLiteral("Y- Axis"));
    auto *colors = new QWidget(tabs);
    auto *c = new QVBoxLayout(colors);
    ButtonColor1 = new TColorButton(QStringLiteral("Trace Color"), colors);
    c->addWidget(ButtonColor1);
    c->addStretch();
    tabs->addTab(colors, QStringLiteral("Colors"));

    auto *buttons = okCancel(this);
    // The dialog closes only when the values pass validation; after the error message it stays
    // open for correction.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (BitBtn1Click())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *all = new QVBoxLayout(this);
    all->addWidget(tabs);
    all->addWidget(buttons);
    fixSize(this, 289, 229);
}

void TpanelSettings::SetScope(TScope *myScope)
{
    fmyScope = myScope;
    // With no active panel the controls keep their defaults, but the scope pointer is still
    // stored.
    const TDataPanel *p = myScope->ActivePanel();
    if (!p)
        return;
    ButtonColor1->SetSymbolColor(p->activeTraceColor);
    // Both edits get the same unit, factor, offset and prefix, so From and To convert between raw
    // and physical values the same way.
    for (TPhysUnitEdit *e : {PhysUnitEdit1, PhysUnitEdit2}) {
        e->SetClip12Bits(false);
        e->SetPhysUnit(p->channelUnit);
        e->SetConvFactor(p->channelConvFactor * p->channelInputRange);
        e->SetPhysOffset(p->channelOffset);
        e->SetPrefix(PrefixToExponent(p->channelPrefix));
    }
    PhysUnitEdit1->Setint32Value(p->yTop);
    // To is the panel's bottom raw value: yTop 2047 with YExtent 4096 gives To -2048.
    PhysUnitEdit2->Setint32Value(p->yTop - p->YExtent + 1);
    // The division count belongs to the scope display, so it is shared by all panels rather than
    // held per panel.
    selectDivisions(ComboBox1, myScope->Display().yDivisionCount);
}

bool TpanelSettings::BitBtn1Click()
{
    TDataPanel *p = fmyScope ? fmyScope->ActivePanel() : nullptr;
    // With no panel there is nothing to write, and true lets OK close the dialog.
    if (!p)
        return true;
    const std::int32_t from = PhysUnitEdit1->int32Value(), to = PhysUnitEdit2->int32Value();
    // Raw values run downward from the top, so From must exceed To.
    if (to >= from) {
        PromptService::messageDlg(
            QStringLiteral("\"From\" value must be larger than \"To\" value."), mtError, {mbOK},
            this);
        return false;
    }
    p->activeTraceColor = ButtonColor1->SymbolColor();
    // The difference is taken in 64 bits because two 32-bit edit values can differ by more than an
    // int32 holds. The extent is limited to 100..65536, so From 10 and To 0 gives 100 rather than
    // 11.
    p->YExtent = std::int32_t(std::clamp<std::int64_t>(std::int64_t(from) - to + 1, 100, 65536));
    // yTop is held within the signed 16-bit range.
    p->yTop = std::clamp(from, -32768, 32767);
    TScopeDisplay d = fmyScope->Display();
    d.yDivisionCount = ComboBox1->currentText().toInt();
    d.Clamp();
    fmyScope->SetDisplay(d);
    return true;
}

// ---------------------------------------------------------------- Copy Analog Data

TCopyAnalogDlg::TCopyAnalogDlg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("CopyAnalogDlg"));
    setWindowTitle(QStringLiteral("Copy Analog Data"));
    auto *grid = new QGridLayout(this);
    TimeEdit1 = new TTimeEdit(this);
    TimeEdit2 = new TTimeEdit(this);
    grid->addWidget(new QLabel(QStringLiteral("From T ="), this), 0, 0);
    grid->addWidget(TimeEdit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("To T ="), this), 1, 0);
    grid->addWidget(TimeEdit2, 1, 1);
    Button1 = new QPushButton(QStringLiteral("Whole sweep"), this);
    connect(Button1, &QPushButton::clicked, this, &TCopyAnalogDlg::Button1Click);
    grid->addWidget(Button1, 2, 1, Qt::AlignLeft);
    auto *buttons = okCancel(this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        BitBtn1Click();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    grid->addWidget(buttons, 3, 0, 1, 2);
    fixSize(this, 263, 193);
}

void TCopyAnalogDlg::InitGUI(TJovFile *aJovFile)
{
    jovFile = aJovFile;
    // A null file gives frequency 0 and no samples, which InitRange turns into a one-nanosecond
    // step and a range of 0..0.
    InitRange(aJovFile ? aJovFile->AnalogChFrequency() : 0,
              aJovFile ? aJovFile->AnalogSampleCount() : 0);
}

void TCopyAnalogDlg::InitRange(double f, std::int32_t sampleCount)
{
    m_f = f;
    m_sampleCount = sampleCount;
    // The step is the time per sample in whole nanoseconds, at least 1. For example, 10000 Hz
    // gives 100000 ns, and a zero, negative or non-finite frequency gives 1.
    const std::int64_t tpp =
        std::isfinite(f) && f > 0 ? std::max<std::int64_t>(Round(1e9 / f), 1) : 1;
    for (TTimeEdit *e : {TimeEdit1, TimeEdit2})
        e->SetTimePerPoint(tpp);
    // Each new file or range starts with the whole sweep selected.
    Button1Click();
}

void TCopyAnalogDlg::Button1Click()
{
    // The last sample index is count minus 1, or 0 when there are no samples.
    TimeEdit2->SetlTime(std::max(m_sampleCount - 1, 0));
    TimeEdit1->SetlTime(0);
}

void TCopyAnalogDlg::BitBtn1Click()
{
    // Times come from the edits' sample indexes: the edits' whole-nanosecond
    // step per sample would drift over a long recording.
    const std::int32_t N = m_sampleCount;
    // A bad frequency falls back to 1 Hz, so the division below stays finite.
    const double f = std::isfinite(m_f) && m_f > 0 ? m_f : 1;
    // Indexes are limited to 0..N-1 before dividing. With N 1000 at 20000 Hz, index 1500 gives 999
    // / 20000 = 0.04995 s, and a negative index gives 0.
    auto seconds = [&](std::int32_t s) {
        if (s < 0)
            return 0.0;
        if (s >= N)
            return std::max(N - 1, 0) / f;
        return s / f;
    };
    startTime = seconds(TimeEdit1->lTime());
    endTime = seconds(TimeEdit2->lTime());
    // The range is reordered so startTime never exceeds endTime, even when the edits were entered
    // backwards.
    if (startTime > endTime)
        std::swap(startTime, endTime);
}
