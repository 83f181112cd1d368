/*
 * Builds a modal dialog whose tabbed pages edit the TRecoveryRecord held in m_rec directly: each
 * entry's change handler writes its field as soon as the user edits it. Each entry sits in a row
 * with a red "?" mark, which is cleared the first time the user touches that entry. Load sets
 * bLoading, resets the marks and reads the damaged file into the record, streaming its report
 * lines into the text box. FillControls then fills the entries while bLoading keeps the handlers
 * from writing back or clearing marks. StartRecovery validates the record, then waits in a local
 * event loop while m_rec writes, polling progress on a timer, and reject refuses to close until
 * the write ends.
 */
#include "shell/tfilerecovdlg.h"

#include "common/orlixu.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <optional>

namespace {

// The intensity list of the imaging channels and the range list of the
// analog channels: each item carries its input range in volts.
const std::pair<const char *, double> IntensityItems[] = {
    {"Very Bright Image", 10.0}, {"Bright Image", 5.0}, {"Dim Image", 2.0}, {"Very Dim Image", 1.0}};
// The item data is the range in volts; itemOfRange matches it with exact equality, so a stored
// range selects an item only when it equals one of these values exactly.
const std::pair<const char *, double> AnalogRangeItems[] = {
    {"\u00b1 10 V", 10.0}, {"\u00b1 5 V", 5.0}, {"\u00b1 1 V", 1.0}, {"\u00b1 0.2 V", 0.2}};

// Returns the first item whose data equals volts, or -1 when none does; for example, 2.0 in the
// intensity box gives 2 ("Dim Image"), while 3.0 gives -1, which leaves the box with no selection.
int itemOfRange(const QComboBox *box, double volts)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toDouble() == volts)
            return i;
    return -1;
}

// A decimal number as typed; nothing when it does not parse.
std::optional<double> decimal(const QString &text)
{
    // The text is read in the current locale's format first; a text the locale rejects is tried
    // once more in the C format.
    bool ok = false;
    double v = QLocale().toDouble(text, &ok);
    if (!ok)
        v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString number(double v)
{
    // Uses up to 15 significant digits in the shortest form, so 0.5 shows as "0.5" and 1e20 as
    // "1e+20".
    return QString::number(v, 'g', 15);
}

QSpinBox *spin(int low, int high)
{
    auto *s = new QSpinBox;
    s->setRange(low, high);
    return s;
}

// The button shows the colour as its background; for example, 0x0000FF has 0xFF in the low byte,
// so it shows as pure red.
void setColorButton(QPushButton *b, TColor c)
{
    // TColor keeps red in the low byte.
    const QColor q(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    b->setStyleSheet(QStringLiteral("background-color: %1").arg(q.name()));
}

} // namespace

TFilerecovdlg::TFilerecovdlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Filerecovdlg"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    report = new QPlainTextEdit;
    report->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setBold(true);
    report->setFont(mono);
    report->setMinimumHeight(110);
    layout->addWidget(report);
    pages = new QTabWidget;
    layout->addWidget(pages);
    buildPages();
    // Every page's tab in sight.
    pages->setMinimumWidth(pages->tabBar()->sizeHint().width() + 16);
    // Stays hidden except while StartRecovery writes the file.
    progress = new QProgressBar;
    progress->setVisible(false);
    layout->addWidget(progress);
    auto *buttons = new QDialogButtonBox;
    startButton = buttons->addButton(QStringLiteral("Start Recovery"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Start only runs StartRecovery; the dialog closes through the accept at its end, or stays
    // open when validation fails.
    connect(startButton, &QPushButton::clicked, this, &TFilerecovdlg::StartRecovery);
    // Goes through the reject override, so Cancel is refused while a write runs.
    connect(cancelButton, &QPushButton::clicked, this, &TFilerecovdlg::reject);
    setWindowTitle(QStringLiteral("File recovery of "));
}

TFilerecovdlg::~TFilerecovdlg() = default;

// Wraps an entry, an optional trailing widget and a red "?" mark into one row and registers all
// three in m_marks. The returned row is what ScanModeChanged and ScanningKindChanged later hide or
// show, and touched finds the entry's mark through it. The entry gets stretch 1, and the mark gets
// a fixed width of two "?" signs.
QWidget *TFilerecovdlg::row(QWidget *entry, QWidget *after)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(entry, 1);
    if (after)
        h->addWidget(after);
    auto *mark = new QLabel(QStringLiteral("?"));
    mark->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    mark->setFixedWidth(mark->fontMetrics().horizontalAdvance(QStringLiteral("??")));
    h->addWidget(mark);
    m_marks.push_back({entry, mark, w});
    return w;
}

// Linear search; gives nullptr for an entry that was never wrapped by row, such as the two channel
// selectors.
QLabel *TFilerecovdlg::markOf(QWidget *entry) const
{
    for (const Mark &m : m_marks)
        if (m.entry == entry)
            return m.mark;
    return nullptr;
}

// Same search as markOf, giving nullptr for an unwrapped entry.
QWidget *TFilerecovdlg::rowOf(QWidget *entry) const
{
    for (const Mark &m : m_marks)
        if (m.entry == entry)
            return m.row;
    return nullptr;
}

void TFilerecovdlg::touched(QWidget *entry)
{
    // Programmatic fills during Load or a channel switch must not clear the marks; only user edits
    // do.
    if (bLoading)
        return;
    if (QLabel *m = markOf(entry))
        m->clear();
}

void TFilerecovdlg::buildPages()
{
    // r names m_rec.r; every handler below keeps this reference and writes the record in place,
    // with no separate apply step.
    TRecoveryRecord &r = m_rec.r;
    auto page = [this](const QString &title) {
        auto *w = new QWidget;
        auto *form = new QFormLayout(w);
        pages->addTab(w, title);
        return form;
    };
    // Every change handler clears the entry's mark first.
    auto onCombo = [this](QComboBox *box, auto handler) {
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, handler](int i) {
            touched(box);
            handler(i);
        });
    };
    auto onSpin = [this](QSpinBox *box, auto handler) {
        connect(box, &QSpinBox::valueChanged, this, [this, box, handler](int v) {
            touched(box);
            if (!bLoading)
                handler(v);
        });
    };
    // textEdited fires only on user typing, not on setText, so text handlers never run during a
    // fill.
    auto onText = [this](QLineEdit *edit, auto handler) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit, handler](const QString &t) {
            touched(edit);
            handler(t);
        });
    };
    auto onCheck = [this](QCheckBox *box, auto handler) {
        connect(box, &QCheckBox::toggled, this, [this, box, handler](bool on) {
            touched(box);
            handler(on);
        });
    };

    // "Standard"
    QFormLayout *f = page(QStringLiteral("Standard"));
    scanModeBox = new QComboBox;
    scanModeBox->addItems({"XY Movie", "XZ Movie", "Time-lapse", "Stack", "Fast Stack",
                           "Line Scan", "Region Scan", "Analog Only", "Photostim Only"});
    f->addRow(QStringLiteral("Imaging Mode"), row(scanModeBox));
    triggerBox = new QComboBox;
    triggerBox->addItems({"User", "Edge  TTL, one-shot", "Level TTL, one-shot", "Stimulator",
                          "Edge TTL, retriggerable", "Level TTL, retriggerable"});
    f->addRow(QStringLiteral("Trigger"), row(triggerBox));
    auto *kinds = new QWidget;
    auto *kindsLayout = new QHBoxLayout(kinds);
    kindsLayout->setContentsMargins(0, 0, 0, 0);
    galvoButton = new QRadioButton(QStringLiteral("XY galvanometric "));
    resonantButton = new QRadioButton(QStringLiteral("Resonant scanning"));
    kindsLayout->addWidget(galvoButton);
    kindsLayout->addWidget(resonantButton);
    auto *kindGroup = new QButtonGroup(this);
    kindGroup->addButton(galvoButton);
    kindGroup->addButton(resonantButton);
    f->addRow(QString(), row(kinds));
    pixelClockEdit = spin(16, 2048);
    f->addRow(QStringLiteral("Pixel Clock"), row(pixelClockEdit));
    symmetricBox = new QCheckBox(QStringLiteral("Symmetric Y Scan"));
    f->addRow(QString(), row(symmetricBox));
    widthEdit = spin(16, 2048);
    f->addRow(QStringLiteral("Frame Width"), row(widthEdit, new QLabel(QStringLiteral("pixels"))));
    heightEdit = spin(16, 2048);
    f->addRow(QStringLiteral("Frame Height"), row(heightEdit, new QLabel(QStringLiteral("pixels"))));
    zSpanEdit = spin(0, 511);
    f->addRow(QStringLiteral("Z- Span"), row(zSpanEdit, new QLabel(QStringLiteral("\u00b5m"))));

    // The item index is taken as the TScanMode value, so the item order must follow the enum. The
    // rows are updated even during a fill.
    onCombo(scanModeBox, [this, &r](int i) {
        if (i >= 0)
            r.fScanMode = TScanMode(i);
        ScanModeChanged();
    });
    // The item index is taken as the TImagingTriggerMode value.
    onCombo(triggerBox, [&r](int i) {
        if (i >= 0)
            r.fImagingTriggerMode = TImagingTriggerMode(i);
    });
    // Only the button being switched on acts. Its parent is the kinds widget, which is the entry
    // that row registered, so that widget's mark is cleared.
    connect(kindGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *b, bool on) {
        if (!on)
            return;
        touched(b->parentWidget());
        if (!bLoading)
            ScanningKindChanged();
    });
    // The edited pixel clock is the one used and written.
    onSpin(pixelClockEdit, [&r](int v) { r.fPixelClock = v; });
    // Both buttons were registered under the single kinds row.
    onCheck(symmetricBox, [this, &r](bool on) {
        if (!bLoading)
            r.fSymmetricYScan = on;
    });
    onSpin(widthEdit, [&r](int v) { r.fFrameWidth = v; });
    onSpin(heightEdit, [&r](int v) { r.fFrameHeight = v; });
    onSpin(zSpanEdit, [&r](int v) { r.fXZSpan = v; });

    // "Imaging Chs"
    f = page(QStringLiteral("Imaging Chs"));
    imagingChBox = new QComboBox;
    // Labels count from 1, while the item index used for the record arrays counts from 0.
    for (int i = 1; i <= ScanningChCount; ++i)
        imagingChBox->addItem(QStringLiteral("Imaging Ch %1").arg(i));
    f->addRow(QString(), imagingChBox);
    imagingEnabledBox = new QCheckBox(QStringLiteral("Enabled"));
    f->addRow(QString(), row(imagingEnabledBox));
    imagingNameEdit = new QLineEdit;
    imagingNameEdit->setMaxLength(255);
    f->addRow(QStringLiteral("Name"), row(imagingNameEdit));
    intensityBox = new QComboBox;
    for (const auto &[text, volts] : IntensityItems)
        intensityBox->addItem(QString::fromUtf8(text), volts);
    f->addRow(QStringLiteral("Signal Intensity"), row(intensityBox));
    colorSchemeBox = new QComboBox;
    for (int i = 0; i < ColorSchemeCount; ++i)
        colorSchemeBox->addItem(ColorSchemeListText(TColorScheme(i)));
    f->addRow(QStringLiteral("Color Scheme"), row(colorSchemeBox));
    saturationButton = new QPushButton;
    saturationButton->setFixedWidth(60);
    f->addRow(QStringLiteral("Saturation Color"), row(saturationButton));

    // With no selection the index is -1; clamping it to 0 keeps the per-channel arrays from being
    // indexed with -1.
    auto imagingCh = [this] { return std::max(imagingChBox->currentIndex(), 0); };
    // Connected directly rather than through onCombo, so switching channels reloads the entries
    // without clearing any mark.
    connect(imagingChBox, &QComboBox::currentIndexChanged, this,
            [this] { ImagingChannelChanged(); });
    onCheck(imagingEnabledBox, [this, &r, imagingCh](bool on) {
        if (!bLoading)
            r.fScanningChsEnabled[imagingCh()] = on;
    });
    onText(imagingNameEdit, [&r, imagingCh](const QString &t) { r.fScanningChsName[imagingCh()] = t; });
    onCombo(intensityBox, [this, &r, imagingCh](int i) {
        if (!bLoading && i >= 0)
            r.fScanningChsInputRange[imagingCh()] = intensityBox->itemData(i).toDouble();
    });
    onCombo(colorSchemeBox, [this, &r, imagingCh](int i) {
        if (!bLoading && i >= 0)
            r.fLUTColorSchemes[imagingCh()] = TColorScheme(i);
    });
    // The colour dialog opens on the channel's stored colour; cancelling it keeps both the colour
    // and the mark.
    connect(saturationButton, &QPushButton::clicked, this, [this, &r, imagingCh] {
        TColor c = r.fLUTMaxPixelColors[imagingCh()];
        if (!PromptService::colorDialog(c, this))
            return;
        touched(saturationButton);
        r.fLUTMaxPixelColors[imagingCh()] = c;
        setColorButton(saturationButton, c);
    });

    // "Analog Chs"
    f = page(QStringLiteral("Analog Chs"));
    analogChBox = new QComboBox;
    // Analog labels count from 0, matching the array index.
    for (int i = 0; i < AnalogChCount; ++i)
        analogChBox->addItem(QStringLiteral("AI %1").arg(i));
    f->addRow(QString(), analogChBox);
    analogEnabledBox = new QCheckBox(QStringLiteral("Enabled"));
    f->addRow(QString(), row(analogEnabledBox));
    analogNameEdit = new QLineEdit;
    analogNameEdit->setMaxLength(255);
    f->addRow(QStringLiteral("Name"), row(analogNameEdit));
    analogRangeBox = new QComboBox;
    for (const auto &[text, volts] : AnalogRangeItems)
        analogRangeBox->addItem(QString::fromUtf8(text), volts);
    f->addRow(QStringLiteral("Input Range"), row(analogRangeBox));
    unitEdit = new QLineEdit;
    f->addRow(QStringLiteral("Unit"), row(unitEdit));
    prefixBox = new QComboBox;
    f->addRow(QStringLiteral("Prefix"), row(prefixBox));
    convFactorEdit = new QLineEdit;
    convFactorUnit = new QLabel;
    convFactorUnit->setMinimumWidth(50);
    f->addRow(QStringLiteral("Conversion Factor"), row(convFactorEdit, convFactorUnit));
    offsetEdit = new QLineEdit;
    offsetUnit = new QLabel;
    offsetUnit->setMinimumWidth(50);
    f->addRow(QStringLiteral("Zero Offset"), row(offsetEdit, offsetUnit));
    frequencyEdit = new QLineEdit;
    f->addRow(QStringLiteral("Sampling Frequency"),
              row(frequencyEdit, new QLabel(QStringLiteral("Hz per channel"))));

    auto analogCh = [this] { return std::max(analogChBox->currentIndex(), 0); };
    connect(analogChBox, &QComboBox::currentIndexChanged, this, [this] { AnalogChannelChanged(); });
    onCheck(analogEnabledBox, [this, &r, analogCh](bool on) {
        if (!bLoading)
            r.fAnalogChsEnabled[analogCh()] = on;
    });
    onText(analogNameEdit, [&r, analogCh](const QString &t) { r.fAnalogChsName[analogCh()] = t; });
    onCombo(analogRangeBox, [this, &r, analogCh](int i) {
        if (!bLoading && i >= 0)
            r.fAnalogChsInputRange[analogCh()] = analogRangeBox->itemData(i).toDouble();
    });
    // The unit labels beside Conversion Factor and Zero Offset follow each keystroke.
    onText(unitEdit, [this, &r, analogCh](const QString &t) {
        r.fAnalogChsUnit[analogCh()] = t;
        UpdateUnitLabels();
    });
    // The item data is the TPrefix value filled in by FillControls, not the index.
    onCombo(prefixBox, [this, &r, analogCh](int i) {
        if (!bLoading && i >= 0)
            r.fAnalogChsPrefix[analogCh()] = TPrefix(prefixBox->itemData(i).toInt());
        UpdateUnitLabels();
    });
    // A text that does not parse leaves the last good value in the record, with no message.
    onText(convFactorEdit, [&r, analogCh](const QString &t) {
        if (const auto v = decimal(t))
            r.fAnalogChsConvFactor[analogCh()] = *v;
    });
    onText(offsetEdit, [&r, analogCh](const QString &t) {
        if (const auto v = decimal(t))
            r.fAnalogChsOffset[analogCh()] = *v;
    });
    // One frequency serves every analog channel; AnalogChannelChanged shows the same value on each
    // channel.
    onText(frequencyEdit, [&r](const QString &t) {
        if (const auto v = decimal(t))
            r.fAnalogChFrequency = *v;
    });

    // "Stack" and "Fast Stack"
    f = page(QStringLiteral("Stack"));
    stackSectionsEdit = spin(1, 200);
    f->addRow(QStringLiteral("Section Count"), row(stackSectionsEdit));
    stackZEdit = new QLineEdit;
    f->addRow(QStringLiteral("z-interval"), row(stackZEdit, new QLabel(QStringLiteral("\u00b5m"))));
    stackAveragingEdit = spin(1, 200);
    f->addRow(QStringLiteral("Averaging"), row(stackAveragingEdit));
    stackRepeatEdit = spin(1, 200);
    f->addRow(QStringLiteral("Repeat Count"), row(stackRepeatEdit));
    f = page(QStringLiteral("Fast Stack"));
    fastSectionsEdit = spin(1, 200);
    f->addRow(QStringLiteral("Section Count"), row(fastSectionsEdit));
    fastZEdit = new QLineEdit;
    f->addRow(QStringLiteral("z-interval"), row(fastZEdit, new QLabel(QStringLiteral("\u00b5m"))));
    fastRepeatEdit = spin(1, 200);
    f->addRow(QStringLiteral("Repeat Count"), row(fastRepeatEdit));
    onSpin(stackSectionsEdit, [&r](int v) { r.fStackSectionCount = v; });
    onText(stackZEdit, [&r](const QString &t) {
        if (const auto v = decimal(t))
            r.fStackZInterval = *v;
    });
    onSpin(stackAveragingEdit, [&r](int v) { r.fStackAvgCount = v; });
    onSpin(stackRepeatEdit, [&r](int v) { r.fStackRepeatCount = v; });
    onSpin(fastSectionsEdit, [&r](int v) { r.fFastStackSectionCount = v; });
    onText(fastZEdit, [&r](const QString &t) {
        if (const auto v = decimal(t))
            r.fFastStackZInterval = *v;
    });
    onSpin(fastRepeatEdit, [&r](int v) { r.fFastStackRepeatCount = v; });

    // "Behavioral Cam"
    f = page(QStringLiteral("Behavioral Cam"));
    cameraBox = new QComboBox;
    cameraBox->addItems({"Toshiba Teli Fire Dragon Camera", "SenTech Camera"});
    f->addRow(QStringLiteral("Camera Type"), row(cameraBox));
    // Index 1 sets 720x540 and any other sets 640x480. FillControls maps a width of 720 back to
    // index 1.
    onCombo(cameraBox, [this, &r](int i) {
        if (bLoading)
            return;
        r.fStreamingVideoWidth = i == 1 ? 720 : 640;
        r.fStreamingVideoHeight = i == 1 ? 540 : 480;
    });
}

int TFilerecovdlg::ShowModal(QWidget *window)
{
    // Load runs before every showing, so each showing starts over from damagedFile.
    Load();
    return execGuarded(window, *this);
}

void TFilerecovdlg::Load()
{
    // Set before anything else so that every signal the fill raises is ignored by the handlers and
    // by touched.
    bLoading = true;
    bRecoverySuccess = false;
    report->clear();
    setWindowTitle(QStringLiteral("File recovery of ") + QFileInfo(damagedFile).fileName());
    // Every mark goes back to "?", including marks the user cleared in an earlier showing.
    for (const Mark &m : m_marks)
        m.mark->setText(QStringLiteral("?"));
    m_rec.userName = Orlixu::UserName();
    // Report lines are appended as m_rec.Load produces them.
    m_rec.Load(damagedFile, [this](const QString &line) { report->appendPlainText(line); });
    // Starts from what the load found; StartRecovery clears it again if the write fails.
    bRecoverySuccess = m_rec.r.bRecoverySuccess;
    FillControls();
    bLoading = false;
}

void TFilerecovdlg::FillControls()
{
    const TRecoveryRecord &r = m_rec.r;
    // A mode or trigger value beyond the list falls back to the first item.
    scanModeBox->setCurrentIndex(int(r.fScanMode) < scanModeBox->count() ? int(r.fScanMode) : 0);
    triggerBox->setCurrentIndex(
        int(r.fImagingTriggerMode) < triggerBox->count() ? int(r.fImagingTriggerMode) : 0);
    (r.IsResonant() ? resonantButton : galvoButton)->setChecked(true);
    pixelClockEdit->setValue(r.fPixelClock);
    widthEdit->setValue(r.fFrameWidth);
    heightEdit->setValue(r.fFrameHeight);
    zSpanEdit->setValue(r.fXZSpan);
    symmetricBox->setChecked(r.fSymmetricYScan);
    // Each load starts on the first channel and shows the saturation button as red (0x0000FF), not
    // as the record's stored colour.
    imagingChBox->setCurrentIndex(0);
    setColorButton(saturationButton, 0x0000FF);
    analogChBox->setCurrentIndex(0);
    // With no analog samples, the analog channel selector is disabled.
    analogChBox->setEnabled(r.cAnalogSampleCount > 0);
    // Rebuilt on each load; each item carries its TPrefix value, which findData and the prefix
    // handler rely on.
    prefixBox->clear();
    for (int p = tpYOCTO; p <= tpYOTTA; ++p)
        prefixBox->addItem(PrefixToString(TPrefix(p)), p);
    stackSectionsEdit->setValue(r.fStackSectionCount);
    stackZEdit->setText(number(r.fStackZInterval));
    stackAveragingEdit->setValue(r.fStackAvgCount);
    stackRepeatEdit->setValue(r.fStackRepeatCount);
    fastSectionsEdit->setValue(r.fFastStackSectionCount);
    fastZEdit->setText(number(r.fFastStackZInterval));
    fastRepeatEdit->setValue(r.fFastStackRepeatCount);
    cameraBox->setCurrentIndex(r.fStreamingVideoWidth == 720 ? 1 : 0);
    // Called explicitly because setCurrentIndex on an index that is already current emits no
    // signal, so the dependent rows and channel entries could otherwise keep stale state.
    ScanModeChanged();
    ScanningKindChanged();
    ImagingChannelChanged();
    AnalogChannelChanged();
}

// Hides or shows whole form rows through each row widget's QFormLayout. For an XZ movie, Frame
// Height is hidden and Z- Span is shown. The Stack and Fast Stack rows are visible only in their
// own mode, while their tabs always stay.
void TFilerecovdlg::ScanModeChanged()
{
    const TScanMode mode = m_rec.r.fScanMode;
    auto show = [this](QWidget *entry, bool visible) {
        if (QWidget *w = rowOf(entry)) {
            auto *form = qobject_cast<QFormLayout *>(w->parentWidget()->layout());
            if (form)
                form->setRowVisible(w, visible);
        }
    };
    show(heightEdit, mode != SM_XZ_MOVIE);
    show(zSpanEdit, mode == SM_XZ_MOVIE);
    for (QWidget *e : {(QWidget *)stackSectionsEdit, (QWidget *)stackZEdit,
                       (QWidget *)stackAveragingEdit, (QWidget *)stackRepeatEdit})
        show(e, mode == SM_STACK);
    for (QWidget *e : {(QWidget *)fastSectionsEdit, (QWidget *)fastZEdit, (QWidget *)fastRepeatEdit})
        show(e, mode == SM_FASTSTACK);
}

// A resonant scan hides the pixel clock and writes a negative clock: -2 with more than two
// scanning channels, else -1. It then fixes the width at 512; galvanometric scanning takes the
// clock from the entry.
void TFilerecovdlg::ScanningKindChanged()
{
    TRecoveryRecord &r = m_rec.r;
    const bool resonant = resonantButton->isChecked();
    auto *form = qobject_cast<QFormLayout *>(rowOf(pixelClockEdit)->parentWidget()->layout());
    form->setRowVisible(rowOf(pixelClockEdit), !resonant);
    if (resonant) {
        r.fPixelClock = r.ScanningChsCount() > 2 ? -2 : -1;
        r.fFrameWidth = 512;
        const bool was = bLoading;
        // bLoading is raised around setValue so onSpin neither writes the width again nor clears
        // its mark; restoring the old value keeps it true when this runs inside Load.
        bLoading = true;
        widthEdit->setValue(512);
        bLoading = was;
        widthEdit->setEnabled(false);
    } else {
        // The clock shown is the clock used: a value read outside the entry's
        // range is taken as the entry holds it.
        r.fPixelClock = pixelClockEdit->value();
        widthEdit->setEnabled(true);
    }
}

// Shows the selected imaging channel's stored values. bLoading is raised so these setters neither
// write back into the record nor clear marks, and the previous state is restored afterwards.
void TFilerecovdlg::ImagingChannelChanged()
{
    const TRecoveryRecord &r = m_rec.r;
    const int c = std::max(imagingChBox->currentIndex(), 0);
    const bool was = bLoading;
    bLoading = true;
    imagingEnabledBox->setChecked(r.fScanningChsEnabled[c]);
    imagingNameEdit->setText(r.fScanningChsName[c]);
    // A stored range that matches no item gives index -1, which leaves the box empty.
    intensityBox->setCurrentIndex(itemOfRange(intensityBox, r.fScanningChsInputRange[c]));
    colorSchemeBox->setCurrentIndex(int(r.fLUTColorSchemes[c]));
    bLoading = was;
}

// Shows the selected analog channel's stored values, using the same bLoading guard as
// ImagingChannelChanged.
void TFilerecovdlg::AnalogChannelChanged()
{
    const TRecoveryRecord &r = m_rec.r;
    const int c = std::max(analogChBox->currentIndex(), 0);
    const bool was = bLoading;
    bLoading = true;
    analogEnabledBox->setChecked(r.fAnalogChsEnabled[c]);
    analogNameEdit->setText(r.fAnalogChsName[c]);
    analogRangeBox->setCurrentIndex(itemOfRange(analogRangeBox, r.fAnalogChsInputRange[c]));
    unitEdit->setText(r.fAnalogChsUnit[c]);
    // Looked up by item data; a prefix not in the list gives -1 and no selection.
    prefixBox->setCurrentIndex(prefixBox->findData(int(r.fAnalogChsPrefix[c])));
    convFactorEdit->setText(number(r.fAnalogChsConvFactor[c]));
    offsetEdit->setText(number(r.fAnalogChsOffset[c]));
    frequencyEdit->setText(number(r.fAnalogChFrequency));
    bLoading = was;
    // Runs after bLoading is restored and reads the record, not the entries.
    UpdateUnitLabels();
}

// Joins the current channel's prefix text and unit; for example, a prefix text "m" and unit "V"
// give "mV" for the offset and "mV/V" for the conversion factor.
void TFilerecovdlg::UpdateUnitLabels()
{
    const int c = std::max(analogChBox->currentIndex(), 0);
    const QString unit = PrefixToString(m_rec.r.fAnalogChsPrefix[c]) + m_rec.r.fAnalogChsUnit[c];
    offsetUnit->setText(unit);
    convFactorUnit->setText(unit + QStringLiteral("/V"));
}

void TFilerecovdlg::StartRecovery()
{
    // Kept optional so the wait cursor can be dropped before any message box appears.
    std::optional<WaitCursor> busy(std::in_place);
    // An empty text means the record passed; otherwise the text is the message shown.
    const QString failed = m_rec.Validate();
    if (!failed.isEmpty()) {
        busy.reset();
        PromptService::messageDlg(failed, mtError, {mbOK}, this);
        // Return without accept, so the user can correct the entries and start again.
        return; // the dialog stays open
    }
    // The copy runs beside the dialog, which shows its progress. Until it is
    // done the file is the worker's: Cancel is disabled, and Escape and the
    // window's close are refused.
    m_writing = true;
    startButton->setEnabled(false);
    cancelButton->setEnabled(false);
    pages->setEnabled(false);
    // Progress is shown in thousandths.
    progress->setRange(0, 1000);
    progress->setValue(0);
    progress->setVisible(true);
    // Shared with the worker, which may outlive this call by its last few
    // instructions after it has handed over its result.
    struct Shared
    {
        // total starts at 1, and every store keeps it at least 1, so the timer's division never
        // divides by zero.
        std::atomic<std::int64_t> done{0}, total{1};
    };
    const auto shared = std::make_shared<Shared>();
    QString error;
    bool written = false;
    QEventLoop loop;
    // The progress callback only stores into the shared atomics, which the timer reads on the
    // dialog's side. The completion callback queues its work onto the loop's thread, so written
    // and error are set there before the loop quits.
    m_rec.StartWrite(
        [shared](std::int64_t d, std::int64_t t) {
            shared->total = std::max<std::int64_t>(t, 1);
            shared->done = d;
        },
        [&written, &error, loop = &loop](bool ok, const QString &why) {
            // The loop runs until this arrives.
            QMetaObject::invokeMethod(
                loop,
                [&written, &error, loop, ok, why] {
                    written = ok;
                    error = why;
                    loop->quit();
                },
                Qt::QueuedConnection);
        });
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        // For example, done 250 of total 1000 gives 250 * 1000 / 1000 = 250, shown as a quarter of
        // the bar.
        progress->setValue(int(shared->done * 1000 / std::max<std::int64_t>(shared->total, 1)));
    });
    timer.start(100);
    // Returns once the completion callback has quit the loop.
    ModalScope(this).wait(loop);
    m_writing = false;
    progress->setVisible(false);
    startButton->setEnabled(true);
    cancelButton->setEnabled(true);
    pages->setEnabled(true);
    busy.reset();
    // The report gains the backup's path, and bRecoverySuccess keeps the value Load found.
    if (written) {
        report->appendPlainText(QStringLiteral("The damaged file was kept as ") +
                                m_rec.BackupPath());
    } else {
        PromptService::messageDlg(RecoveryWriteFailedText(error), mtError, {mbOK}, this);
        // Nothing was recovered: the file manager reports the failure.
        bRecoverySuccess = false;
    }
    // The dialog accepts on success and on failure alike, so ShowModal reports that a write was
    // attempted.
    accept();
}

// Cancel, Escape and the window's close all arrive here. While a write runs they do nothing, and
// otherwise m_rec is released before the dialog closes.
void TFilerecovdlg::reject()
{
    if (m_writing)
        return;
    m_rec.Release();
    QDialog::reject();
}
