/*
 * Shows one data file's or workspace's properties on four pages: comments, a tree of sections
 * beside a two-column grid, custom properties read and written by name, and the stimulation text.
 * InitPropDlg must be given a document before any page shows its values; the tree nodes then drive
 * the grid. Each selected node goes through SectionRowCount for the grid's height and SectionCells
 * for its label/value rows, which come from the Entry tables below and the file's scan mode. Every
 * handler first asks Orphaned, which drops the document and rejects the dialog. A successful write
 * reports the file name to the callback given at construction.
 */
#include "shell/tfileproperties.h"

#include "common/widgets/captionfit.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "datafile/tjovfile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The dialog's fixed width, widened only where its caption needs more.
constexpr int DialogWidth = 603;

// The property grid is wider than its page: it follows its current cell up
// and down but never sideways, so that a value cell given the focus leaves
// the names in view (the scroll bar still moves the columns).
class PropertyGrid : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    // Keeps the horizontal scroll position across the base scroll, so moving the current cell only
    // ever scrolls vertically.
    void scrollTo(const QModelIndex &index, ScrollHint hint) override
    {
        const int x = horizontalScrollBar()->value();
        QTableWidget::scrollTo(index, hint);
        // Restoring after the base call cancels any sideways move it made, for example when a
        // value cell in column 1 gets the focus.
        horizontalScrollBar()->setValue(x);
    }
};

// One grid row: the bold label of column 0 and the property name whose readout fills column 1.
struct Entry
{
    const char *label;
    const char *property; // null: a blank row
};

// Eleven rows, the count SectionRowCount gives "Frame". The grid takes its height from there, so a
// table longer than its count loses its last rows and a shorter one is padded with blanks.
const Entry kFrame[] = {
    {"Creator", "Created by"},
    {"Scanning Mode", "Scan Mode"},
    {"Trigger Mode", "Imaging Trigger"},
    {"Objective", "Objective"},
    // The label says "per micron"; the value is microns per pixel, shown with its unit.
    {"Pixel Per Micron", "Microns per Pixel"},
    {"Axial Resolution", "Axial Resolution"},
    {"Frame Duration", "Frame Duration (s)"},
    {"Pixel Duration", "Pixel Clock"},
    {"Frame Count", "Frame Count"},
    {"Laser Wavelength (nm)", "Laser Wavelength (nm)"},
    {"Laser Intensity", "Laser Intensity"},
};
// Six rows of frame geometry, matching SectionRowCount's 6 for "Scanning".
const Entry kScanning[] = {
    {"Frame Width", "Frame Width"},       {"Frame Height", "Frame Height"},
    {"Frame X-Offset", "X Frame Offset"}, {"Frame Y-Offset", "Y Frame Offset"},
    {"Magnification", "Magnification"},   {"Rotation", "Rotation"},
};
// Four line endpoints and two blank rows, so a line scan also fills the six rows "Scanning" has.
const Entry kLineScan[] = {
    {"First Point X", "Line scan X1"}, {"First Point Y", "Line scan Y1"},
    {"Last Point X", "Line scan X2"},  {"Last Point Y", "Line scan Y2"},
    {nullptr, nullptr},                {nullptr, nullptr},
};
// Ten rows, shown only for SM_STACK files.
const Entry kStack[] = {
    {"Stack Section Count", "Section Count"},
    {"Z- interval", "z- Interval"},
    {"Average Count", "Averaging Count"},
    {"Initial Intensity", "Initial Intensity"},
    {"Final Intensity", "Final Intensity"},
    {"At Z- Distance", "From Z- position"},
    {"Intensity Control", "Intensity Control"},
    {"Stack Repeat Count", "Stack Repeat Count"},
    {"Stack Interval Enable", "Stack Interval Enable"},
    {"Stack Interval", "Stack Interval"},
};
// Seven rows, shown only for SM_FASTSTACK files.
const Entry kFastStack[] = {
    {"Stack Section Count", "Fast Stack Section Count"},
    {"Z- interval", "Fast Stack z- Interval"},
    {"Repeat Count", "Fast Stack Repeat Count"},
    {"Initial Intensity", "Fast Stack Initial Intensity"},
    {"Final Intensity", "Fast Stack Final Intensity"},
    {"Starting Z- position", "Fast Stack From Z- position"},
    {"Intensity Control", "Fast Stack Intensity Control"},
};
// One row, shown only for SM_TIMELAPSE files.
const Entry kTimeLapse[] = {{"Frame interval", "Frame Interval (ms)"}};
// Four rows, shown only for SM_XZ_MOVIE files.
const Entry kXZ[] = {
    {"XZ Span", "XZ Span"},
    {"Intensity Control", "XZ Intensity Control"},
    {"Initial Intensiy", "XZ Initial Intensity"},
    {"Final Intensity", "XZ Final Intensity"},
};
// Labels take the channel number n, property names the channel index n - 1.
const Entry kImagingChannel[] = {
    {"Imaging Ch %1 Name", "Scanning Ch %1 Name"},
    {"Imaging Ch %1 Input Range", "Scanning Ch %1 Input Range"},
    {"Imaging Ch %1 Look-up Table", "Scanning Ch %1 LUT type"},
    {"Imaging Ch %1 Int Gain", "Integrator %1 gain"},
    {"Imaging Ch %1 Black Level", "Ch %1 black level"},
};
// Each name is both label and property, taking the channel index k. For AI3 the first row is
// "Analog Ch 3 Name". The last two names have no %1, so every channel shows the same two
// properties.
const char *const kAnalogChannel[] = {
    "Analog Ch %1 Name",   "Analog Ch %1 Input Range",        "Analog Ch %1 Unit",
    "Analog Ch %1 Prefix", "Analog Ch %1 Offset",             "Analog Ch %1 Conversion factor",
    "Analog Acquisition Frequency (Hz)", "Samples Per Channel"};

// The Custom page's name list in this order; Button2Click writes only names found in it.
const char *const kCustomNames[] = {
    "Tag 1", "Tag 2", "Tag 3", "Tag 4", "Tag 5", "Tag 6", "Tag 7", "Tag 8", "Tag 9", "Tag 10",
    "Tag 11", "Tag 12", "Tag 13", "Tag 14", "Tag 15", "Tag 16", "Tag 17", "Tag 18", "Tag 19",
    "Tag 20", "Ablation", "Age", "Animal ID", "Animal Type", "Anesthetics", "Agonist",
    "Antagonist", "Cell", "Control", "Electrode Resistance (MOhm)", "Experiment", "Fluorophore",
    "Membrane Capacitance (pF)", "Membrane Potential (mV)", "Membrane Resistance (MOhm)",
    "Pressure", "Stimulation", "Sample", "Subject", "Test", "Temperature", "Type"};

// The first top-level tree nodes in this order; the first, "Frame", is the node showEvent selects.
const char *const kSections[] = {"Frame", "Scanning", "Stack", "Fast Stack", "Time-Lapse", "XZ"};

// A label cell (flag true) and a value cell (flag false); fillGrid draws label cells bold on the
// button colour.
TFileProperties::Row labelled(const QString &label, const QString &value)
{
    return {TFileProperties::Cell{label, true}, TFileProperties::Cell{value, false}};
}

// Two default cells: empty text, not labels, so they draw white.
TFileProperties::Row emptyRow() { return {}; }

// One row per entry, kept even when the section does not apply. For a movie file, the "Stack" node
// gets ten blank rows rather than none.
template <std::size_t N>
std::vector<TFileProperties::Row> rowsOf(const TJovFile &doc, const Entry (&entries)[N],
                                         bool applies)
{
    std::vector<TFileProperties::Row> rows;
    for (const Entry &e : entries)
        rows.push_back(applies && e.label
                           ? labelled(QLatin1String(e.label),
                                      doc.PropertyNameToReadout(QLatin1String(e.property)))
                           : emptyRow());
    return rows;
}

// The channel number of "<prefix>n" with n in [first, last]; -1 otherwise.
int channelOf(const QString &node, const QString &prefix, int first, int last)
{
    // "Imaging Channels" fails the prefix "Imaging Ch " because its next character is 'a', not a
    // space.
    if (!node.startsWith(prefix))
        return -1;
    bool ok = false;
    const int n = node.mid(prefix.size()).toInt(&ok);
    // "Imaging Ch 3" with range [1, 4] gives 3. "Imaging Ch 9", or "AI" with nothing after it
    // (toInt fails), gives -1.
    return ok && n >= first && n <= last ? n : -1;
}

} // namespace

// fileWritten may be empty; Button2Click checks it before calling.
TFileProperties::TFileProperties(std::function<void(const QString &)> fileWritten,
                                 QWidget *parent)
    : QDialog(parent), m_fileWritten(std::move(fileWritten))
{
    setWindowTitle(tr("File Properties"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    PageControl1 = new QTabWidget(this);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setReadOnly(true);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PageControl1->addTab(RichEdit1, tr("Comments"));
    PageControl1->addTab(createStandardPage(), tr("Standard Properties"));
    PageControl1->addTab(createCustomPage(), tr("Custom Properties"));
    PageControl1->addTab(Memo1, tr("Stimulation"));
    // Opens on "Standard Properties", the second tab.
    PageControl1->setCurrentIndex(1);
    layout->addWidget(PageControl1, 1);
    BitBtn1 = new QPushButton(tr("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    // A fixed size; InitPropDlg may later widen only the width, to fit the caption.
    setFixedSize(DialogWidth, 366);
    KeepCentredInPlacementArea(this, size());
}

// The node texts built here are the strings SectionRowCount and SectionCells compare against, so a
// renamed node needs the same change in both.
QWidget *TFileProperties::createStandardPage()
{
    auto *page = new QWidget(this);
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    TreeView1 = new QTreeWidget(page);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    QFont bold = TreeView1->font();
    bold.setBold(true);
    TreeView1->setFont(bold);
    for (const char *s : kSections)
        new QTreeWidgetItem(TreeView1, {QLatin1String(s)});
    auto *imaging = new QTreeWidgetItem(TreeView1, {QStringLiteral("Imaging Channels")});
    // Imaging channels are numbered 1 to 4 here; their property names use 0 to 3.
    for (int n = 1; n <= 4; ++n)
        new QTreeWidgetItem(imaging, {QStringLiteral("Imaging Ch %1").arg(n)});
    auto *analog = new QTreeWidgetItem(TreeView1, {QStringLiteral("Analog Channels")});
    // Analog nodes are AI0 to AI7, the range channelOf accepts for "AI".
    for (int k = 0; k < 8; ++k)
        new QTreeWidgetItem(analog, {QStringLiteral("AI%1").arg(k)});
    TreeView1->setIndentation(10);
    TreeView1->setFixedWidth(170);
    // Starts with no rows; fillGrid sets the row count for each node.
    StringGrid1 = new PropertyGrid(0, 2, page);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setColumnWidth(0, 220);
    StringGrid1->setColumnWidth(1, 220);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    // Tab leaves the grid for the dialog's next control; the arrow keys move
    // between its cells.
    StringGrid1->setTabKeyNavigation(false);
    row->addWidget(TreeView1);
    row->addWidget(StringGrid1, 1);
    // A click refills even when the clicked node is already current; a change of current item
    // covers keyboard moves and showEvent's selection.
    connect(TreeView1, &QTreeWidget::itemClicked, this, &TFileProperties::TreeView1Click);
    connect(TreeView1, &QTreeWidget::currentItemChanged, this, &TFileProperties::TreeView1Click);
    return page;
}

QWidget *TFileProperties::createCustomPage()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    ComboBox1 = new QComboBox(page);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Typed names are not added to the list, so Button2Click's findText still rejects them.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(CustomPropertyNames());
    Edit1 = new QLineEdit(page);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = new QPushButton(tr("Get Property Value"), page);
    Button2 = new QPushButton(tr("Set Property Value"), page);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2->setObjectName(QStringLiteral("Button2"));
    grid->addWidget(new QLabel(tr("Property Name"), page), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(new QLabel(tr("Property Value"), page), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    connect(Button1, &QPushButton::clicked, this, &TFileProperties::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TFileProperties::Button2Click);
    return page;
}

QStringList TFileProperties::CustomPropertyNames()
{
    QStringList names;
    for (const char *n : kCustomNames)
        names << QLatin1String(n);
    return names;
}

// An empty node counts as "Frame". A parent node takes the count of its first child, and an
// unknown node gives -1, which leaves the grid's height as it was.
int TFileProperties::SectionRowCount(const QString &node)
{
    if (node.isEmpty() || node == QLatin1String("Frame"))
        return 11;
    if (node == QLatin1String("Scanning"))
        return 6;
    if (node == QLatin1String("Stack"))
        return 10;
    if (node == QLatin1String("Fast Stack"))
        return 7;
    if (node == QLatin1String("Time-Lapse"))
        return 1;
    if (node == QLatin1String("XZ"))
        return 4;
    // Every imaging channel has five rows, one per kImagingChannel entry.
    if (node == QLatin1String("Imaging Channels") || channelOf(node, QStringLiteral("Imaging Ch "), 1, 4) > 0)
        return 5;
    // The test is >= 0 because AI0 yields channel 0.
    if (node == QLatin1String("Analog Channels") || channelOf(node, QStringLiteral("AI"), 0, 7) >= 0)
        return 8;
    return -1;
}

std::vector<TFileProperties::Row> TFileProperties::SectionCells(const TJovFile &doc,
                                                                const QString &node)
{
    // The scan mode decides which sections show values.
    const TScanMode mode = doc.Properties().fScanMode;
    if (node.isEmpty() || node == QLatin1String("Frame"))
        return rowsOf(doc, kFrame, true);
    if (node == QLatin1String("Scanning")) {
        // A line scan shows its endpoints in place of frame geometry.
        if (mode == SM_LINESCAN)
            return rowsOf(doc, kLineScan, true);
        // Other modes get six blank geometry rows.
        const bool framed = mode == SM_XY_MOVIE || mode == SM_XZ_MOVIE || mode == SM_TIMELAPSE ||
                            mode == SM_STACK || mode == SM_FASTSTACK || mode == SM_RES_REGIONSCAN;
        return rowsOf(doc, kScanning, framed);
    }
    if (node == QLatin1String("Stack"))
        return rowsOf(doc, kStack, mode == SM_STACK);
    if (node == QLatin1String("Fast Stack"))
        return rowsOf(doc, kFastStack, mode == SM_FASTSTACK);
    if (node == QLatin1String("Time-Lapse"))
        return rowsOf(doc, kTimeLapse, mode == SM_TIMELAPSE);
    if (node == QLatin1String("XZ"))
        return rowsOf(doc, kXZ, mode == SM_XZ_MOVIE);
    // The parent node shows channel 1's rows.
    int n = node == QLatin1String("Imaging Channels") ? 1 : channelOf(node, QStringLiteral("Imaging Ch "), 1, 4);
    if (n > 0) {
        std::vector<Row> rows;
        // A disabled channel keeps its labels with empty values. "Imaging Ch 2" reads properties
        // such as "Scanning Ch 1 Name".
        const bool enabled = doc.GetScanningChsEnabled(n - 1);
        for (const Entry &e : kImagingChannel)
            rows.push_back(labelled(
                QString::fromLatin1(e.label).arg(n),
                enabled ? doc.PropertyNameToReadout(QString::fromLatin1(e.property).arg(n - 1))
                        : QString()));
        return rows;
    }
    // The parent node shows AI0; an AI node uses the same k for label and property.
    const int k = node == QLatin1String("Analog Channels") ? 0 : channelOf(node, QStringLiteral("AI"), 0, 7);
    if (k >= 0) {
        std::vector<Row> rows;
        const bool enabled = doc.GetAnalogChsEnabled(k);
        for (const char *name : kAnalogChannel) {
            const QString property = QString::fromLatin1(name).arg(k);
            rows.push_back(
                labelled(property, enabled ? doc.PropertyNameToReadout(property) : QString()));
        }
        return rows;
    }
    // No rows for an unknown node; fillGrid then blanks every existing row.
    return {};
}

// fjovFile is dereferenced at once, so it must not be null.
void TFileProperties::InitPropDlg(TJovFile *fjovFile)
{
    jovFile = fjovFile;
    RichEdit1->setPlainText(jovFile->Properties().fComments);
    setWindowTitle(tr("File Properties of ") + QFileInfo(jovFile->Filename()).fileName());
    setFixedWidth(WidthForCaption(this, DialogWidth));
    Memo1->setPlainText(jovFile->Properties().fStimulation);
    // Writing is offered only for files that are neither read-only nor workspaces.
    Button2->setEnabled(!jovFile->Read_Only() && !jovFile->IsWorkspace());
    ComboBox1->setCurrentIndex(0);
    // Fills for whichever node is current now; showEvent selects "Frame" once shown.
    fillGrid();
}

void TFileProperties::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Selecting the first node fires currentItemChanged when the selection changes, which refills
    // the grid.
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TFileProperties::TreeView1Click()
{
    // A refill needs a document that is still open.
    if (!Orphaned())
        fillGrid();
}

void TFileProperties::fillGrid()
{
    const QTreeWidgetItem *item = TreeView1->currentItem();
    // Without a document or a node the texts are cleared, while the row count stays.
    if (!jovFile || !item) {
        StringGrid1->clearContents();
        return;
    }
    const QString node = item->text(0);
    // A count of -1 keeps the previous height, and the rows are then filled or blanked to that
    // height.
    if (const int count = SectionRowCount(node); count >= 0)
        StringGrid1->setRowCount(count);
    const std::vector<Row> rows = SectionCells(*jovFile, node);
    const QColor face = palette().color(QPalette::Button);
    // Every cell gets a new item; rows past the end of rows are blank non-label cells.
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        for (int c = 0; c < 2; ++c) {
            const Cell cell = r < int(rows.size()) ? rows[std::size_t(r)][std::size_t(c)] : Cell{};
            auto *gridItem = new QTableWidgetItem(cell.text);
            QFont font = StringGrid1->font();
            font.setBold(cell.label);
            gridItem->setFont(font);
            // Labels on the button colour, values on white, all in black text.
            gridItem->setBackground(cell.label ? face : QColor(Qt::white));
            gridItem->setForeground(QColor(Qt::black));
            StringGrid1->setItem(r, c, gridItem);
        }
}

// The file closed while the dialog was up: the dialog goes without a word.
bool TFileProperties::Orphaned()
{
    // When modalDialogOrphaned reports true, the document pointer is dropped before reject, so
    // nothing later reads the closed file.
    if (!modalDialogOrphaned(this))
        return false;
    jovFile = nullptr;
    reject();
    return true;
}

void TFileProperties::Button1Click()
{
    // Reads any name, typed or listed, into the value box.
    if (!Orphaned() && jovFile)
        Edit1->setText(jovFile->PropertyNameToValue(ComboBox1->currentText()));
}

void TFileProperties::Button2Click()
{
    if (Orphaned() || !jovFile)
        return;
    // Only names of the list are written: a typed name could be any setting.
    const int index = ComboBox1->findText(ComboBox1->currentText(), Qt::MatchExactly);
    // A typed name such as "Tag 21", not in the list, stops the write here.
    if (index < 0) {
        PromptService::messageDlg(tr("Select a property name from the list."), mtError, {mbOK}, this);
        return;
    }
    QString reason;
    // The name written is the list's own item text. WriteProperty reports success and, on failure,
    // may fill reason.
    if (jovFile->WriteProperty(ComboBox1->itemText(index), Edit1->text(), &reason)) {
        PromptService::messageDlg(tr("Property value has been set."), mtInformation, {mbOK}, this);
        // The callback runs only after a successful write and gets the file's name.
        if (m_fileWritten)
            m_fileWritten(jovFile->Filename());
    } else {
        // The reason, when there is one, on a line of its own.
        PromptService::messageDlg(reason.isEmpty() ? tr("Error writing property value")
                                                   : tr("Error writing property value") +
                                                         QStringLiteral("\n") + reason,
                                  mtError, {mbOK}, this);
    }
}
