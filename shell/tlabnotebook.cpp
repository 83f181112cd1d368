/*
 * Builds the lab-notebook window and keeps its rich-text page, which the program's other windows
 * write into. createControls lays out the tool bar, the title and address rows and a splitter
 * holding the page above the log. SetUp prepares the page once, on the first show or the first
 * entry; doc and fbLabBookStarted record that it ran. AppendParagraph throws until then, which is
 * why every entry point calls SetUp first. Pictures go to a new file in the data directory and
 * into the page as an image resource, and UpdateBlog posts the page body, with the log appended,
 * through the bridge object.
 */
#include "shell/tlabnotebook.h"

#include "common/widgets/windowplacement.h"

#include "common/bmpfile.h"
#include "common/errors.h"
#include "common/orlixsettings.h"
#include "common/orlixu.h"
#include "common/userfile.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "platform/base/fdio.h"
#include "shell/tmainform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Shown in the address field when no blog address is stored; UpdateBlog never writes it to the
// settings.
const QString TLabNotebook::PlaceholderURL = QStringLiteral("<Enter blog URL>");

namespace {

// The window's starting client size; KeepInPlacementArea shrinks it to the screen's free area.
constexpr int kClientWidth = 799;
constexpr int kClientHeight = 554;
// Height of the log text above its tab bar.
constexpr int kLogHeight = 104;
// Side of every tool-button pixmap, and also the size the buttons show their icons at.
constexpr int kIconSize = 20;
// All 16 bits set: the pictures go along with the entry.
constexpr std::uint16_t kPreserveImages = 0xFFFF;

// A tool button's picture: a glyph, or (for the alignments) the lines of a
// paragraph aligned that way.
QIcon glyphIcon(const QString &text, const QFont &font, int baselineShift = 0)
{
    // A transparent square with the text centred in it; baselineShift moves the text rectangle
    // down by that many pixels.
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, baselineShift, kIconSize, kIconSize), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

QIcon alignmentIcon(Qt::Alignment alignment)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 2));
    const int lengths[] = {16, 10, 16, 8};
    for (int i = 0; i < 4; ++i) {
        const int length = lengths[i];
        // Left lines start 2 px in. A centred line of 10 starts at (20 - 10) / 2 = 5 and ends at
        // 15. A right-aligned line of 10 starts at 20 - 2 - 10 = 8 and ends at 18.
        int left = 2;
        if (alignment & Qt::AlignHCenter)
            left = (kIconSize - length) / 2;
        else if (alignment & Qt::AlignRight)
            left = kIconSize - 2 - length;
        const int y = 4 + i * 4;
        p.drawLine(left, y, left + length, y);
    }
    return QIcon(pixmap);
}

// The paste button's picture: a clipboard with a sheet on it.
QIcon pasteIcon()
{
    // A brown board, a grey clip across its top edge and a white sheet overlapping its lower right
    // corner.
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(190, 150, 90));
    p.drawRect(3, 3, 11, 14);
    p.setBrush(Qt::gray);
    p.drawRect(6, 1, 5, 3);
    p.setBrush(Qt::white);
    p.drawRect(9, 8, 8, 10);
    return QIcon(pixmap);
}

// Formatted with the default locale, so month names follow it; the default time is taken at each
// call.
QString timeText(const QString &format, const QDateTime &at = QDateTime::currentDateTime())
{
    return QLocale().toString(at, format);
}

} // namespace

// A top-level window with no parent. The controls must exist before FormCreate writes into the log
// and the address field.
TLabNotebook::TLabNotebook(TMainform *owner, const QDateTime &started)
    : QWidget(nullptr, Qt::Window), m_owner(owner)
{
    setObjectName(QStringLiteral("LabNotebook"));
    setWindowTitle(tr("Lab Notebook Entry"));
    createControls();
    FormCreate(started);
}

TLabNotebook::~TLabNotebook()
{
    WithdrawLabNotebook(this);
}

// The tooltip is the command name. An empty command connects nothing, so the caller wires the
// click itself.
QToolButton *TLabNotebook::addCommandButton(QWidget *bar, const QString &objectName,
                                            const QString &command, const QIcon &icon)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setAutoRaise(true);
    button->setToolTip(command);
    button->setFocusPolicy(Qt::NoFocus); // the page keeps its selection
    bar->layout()->addWidget(button);
    if (!command.isEmpty())
        connect(button, &QToolButton::clicked, this, [this, command] { ExecCommand(command); });
    return button;
}

void TLabNotebook::createControls()
{
    // From top to bottom: tool bar, title row, blog address, then the page and log splitter taking
    // the rest.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    auto *tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(4, 2, 4, 2);
    tools->setSpacing(1);
    TeCheckBox1 = new QCheckBox(tr(" Enable Blogging"), toolBar);
    TeCheckBox1->setObjectName(QStringLiteral("TeCheckBox1"));
    tools->addWidget(TeCheckBox1);
    tools->addSpacing(8);

    QFont glyph = font();
    glyph.setPixelSize(13);
    QFont bold = glyph;
    bold.setBold(true);
    QFont italic = glyph;
    italic.setItalic(true);
    QFont underline = glyph;
    underline.setUnderline(true);
    QFont small = glyph;
    small.setPixelSize(10);
    // Buttons appear in the order they are added; the spacings split them into script, text style,
    // clipboard and alignment groups.
    TeSpeedButton9 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton9"),
                                      QStringLiteral("Subscript"), glyphIcon(QStringLiteral("x₂"), glyph));
    TeSpeedButton10 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton10"),
                                       QStringLiteral("Superscript"), glyphIcon(QStringLiteral("x²"), glyph));
    // No command, so the click is connected below to SymbolFontClick and the tooltip is set by
    // hand.
    TeSpeedButton2 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton2"), QString(),
                                      glyphIcon(QStringLiteral("Σ"), bold));
    TeSpeedButton2->setToolTip(QStringLiteral("Symbol"));
    connect(TeSpeedButton2, &QToolButton::clicked, this, &TLabNotebook::SymbolFontClick);
    tools->addSpacing(6);
    TeSpeedButton3 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton3"), QStringLiteral("Bold"),
                                      glyphIcon(QStringLiteral("B"), bold));
    TeSpeedButton4 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton4"), QStringLiteral("Italic"),
                                      glyphIcon(QStringLiteral("I"), italic));
    TeSpeedButton5 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton5"),
                                      QStringLiteral("Underline"), glyphIcon(QStringLiteral("U"), underline));
    tools->addSpacing(6);
    TeSpeedButton6 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton6"), QStringLiteral("Cut"),
                                      glyphIcon(QStringLiteral("✂"), glyph));
    TeSpeedButton7 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton7"), QStringLiteral("Copy"),
                                      glyphIcon(QStringLiteral("❐"), glyph));
    TeSpeedButton8 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton8"), QStringLiteral("Paste"),
                                      pasteIcon());
    tools->addSpacing(6);
    TeSpeedButton11 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton11"),
                                       QStringLiteral("JustifyLeft"), alignmentIcon(Qt::AlignLeft));
    TeSpeedButton12 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton12"),
                                       QStringLiteral("JustifyCenter"), alignmentIcon(Qt::AlignHCenter));
    TeSpeedButton13 = addCommandButton(toolBar, QStringLiteral("TeSpeedButton13"),
                                       QStringLiteral("JustifyRight"), alignmentIcon(Qt::AlignRight));
    tools->addStretch(1);
    layout->addWidget(toolBar);

    auto *titleBar = new QWidget(this);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(0, 2, 4, 2);
    titleRow->addWidget(new QLabel(tr("  Entry Title"), titleBar));
    Edit2 = new QLineEdit(titleBar);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    titleRow->addWidget(Edit2, 1);
    layout->addWidget(titleBar);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setToolTip(tr("Lab Notebook Blog URL"));
    // Return stores the typed address straight away, without waiting for UpdateBlog.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Orlixu::SetBlogURL(Edit1->text()); });
    layout->addWidget(Edit1);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    // Neither the page nor the log can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    WebBrowser1 = new QTextEdit(splitter);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setAcceptRichText(true);
    // Editable once the page is set up.
    WebBrowser1->setReadOnly(true);
    auto *logPane = new QWidget(splitter);
    auto *logLayout = new QVBoxLayout(logPane);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(0);
    Memo1 = new QPlainTextEdit(logPane);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logLayout->addWidget(Memo1, 1);
    TeSTabControl1 = new QTabBar(logPane);
    TeSTabControl1->setObjectName(QStringLiteral("TeSTabControl1"));
    TeSTabControl1->setShape(QTabBar::RoundedSouth);
    TeSTabControl1->addTab(tr("Orlix Automatic Log"));
    logLayout->addWidget(TeSTabControl1, 0, Qt::AlignLeft);
    splitter->addWidget(WebBrowser1);
    splitter->addWidget(logPane);
    // With these factors the page takes all later growth or shrinking and the log keeps its
    // height.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // Log pane = 104 plus the tab bar's hint; with a 24 px hint that is 128, leaving 554 - 128 =
    // 426 for the page.
    const int logPaneHeight = kLogHeight + TeSTabControl1->sizeHint().height();
    splitter->setSizes({kClientHeight - logPaneHeight, logPaneHeight});
    layout->addWidget(splitter, 1);

    // Never larger than the screen's free area.
    KeepInPlacementArea(this, QSize(kClientWidth, kClientHeight));
}

void TLabNotebook::FormCreate(const QDateTime &started)
{
    // The log's first line is the start time passed to the constructor, not the moment the window
    // is made.
    Memo1->appendPlainText(tr("Orlix started at ") +
                           timeText(QStringLiteral("hh:mm:ss 'on' dd/MM/yyyy"), started));
    // The placeholder stands in for an empty stored address so that the field is never blank.
    Edit1->setText(Orlixu::BlogURL().isEmpty() ? PlaceholderURL : Orlixu::BlogURL());
}

void TLabNotebook::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every show; SetUp returns at once after its first run.
    SetUp();
}

void TLabNotebook::closeEvent(QCloseEvent *event)
{
    // The owner's active window is cleared only if it is this notebook, so another window's claim
    // stays.
    if (m_owner && m_owner->activeWindow == this)
        m_owner->SetActiveWindow(nullptr);
    // Only hidden: the page keeps its content.
    event->accept();
}

void TLabNotebook::SetUp()
{
    // Guards the one-time set-up: clearing the page again would lose the entry.
    if (fbLabBookStarted)
        return;
    // An empty page in which the user edits.
    WebBrowser1->clear();
    WebBrowser1->setReadOnly(false);
    doc = WebBrowser1->document();
    WebBrowser1->setFocus();
    // Set before the heading is written; initialStr then holds the body with only the heading.
    fbLabBookStarted = true;
    RefreshBlogBtnClick();
    initialStr = BodyHtml();
    try {
        // A throwing or null bridge both leave bLiveWriter false; UpdateBlog then reports that
        // blogging is unavailable.
        liveWriter = CoQELWLW();
        bLiveWriter = liveWriter != nullptr;
    } catch (...) {
        // Without the bridge blogging is off; closing with it ticked says so.
        liveWriter.reset();
        bLiveWriter = false;
    }
}

void TLabNotebook::RefreshBlogBtnClick()
{
    // Selecting the whole document and inserting replaces everything, pictures and entries
    // included, with the date.
    QTextCursor cursor(WebBrowser1->document());
    cursor.select(QTextCursor::Document);
    // The heading uses the default locale's full month name.
    cursor.insertText(timeText(QStringLiteral("dd MMMM yyyy hh:mm:ss")));
    // The entry goes on below its heading.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    WebBrowser1->setTextCursor(cursor);
}

void TLabNotebook::AppendParagraph(const QString &innerHtml)
{
    // doc is set only by SetUp, so appending before it is an error rather than a write to a null
    // page.
    if (!doc)
        throw EOrlixError(tr("The lab notebook's page is not set up."));
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    // An empty last paragraph (the line under the heading) takes the text;
    // an empty paragraph appended here stays one.
    if (cursor.block().length() > 1 || cursor.block() == doc->firstBlock() ||
        cursor.block().blockNumber() == m_lastParagraph)
        cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertHtml(innerHtml);
    // The block where the inserted HTML ends, which can be a later block than the one it started
    // in.
    m_lastParagraph = cursor.block().blockNumber();
}

void TLabNotebook::LogEntrySimple(const QString &entry)
{
    // Makes sure doc exists before AppendParagraph needs it.
    SetUp();
    // Channel and file names are text, never markup.
    AppendParagraph(entry.toHtmlEscaped());
}

void TLabNotebook::LogEntry(const QString &entry)
{
    // For example "yy:MM:dd - hh:mm:ss :: entry", using the default locale.
    LogEntrySimple(timeText(QStringLiteral("yy:MM:dd - hh:mm:ss")) + QStringLiteral(" :: ") + entry);
}

QString TLabNotebook::TempPictureName(unsigned number)
{
    // Uppercase hexadecimal without padding: 255 gives "QXNFF.tmp" and 65535 gives "QXNFFFF.tmp".
    return QStringLiteral("QXN") + QString::number(number, 16).toUpper() + QStringLiteral(".tmp");
}

std::function<void(const QString &)> &TLabNotebook::PictureCreatedHook()
{
    // One hook for the whole program, empty until a caller assigns it; an empty hook is skipped.
    static std::function<void(const QString &)> hook;
    return hook;
}

int TLabNotebook::CreateTempPictureFile(const QString &folder, QString &path)
{
    path.clear();
    // An empty folder fails at once, without a single try.
    if (folder.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    // Numbers 1 to 0xFFFF, starting from the clock as the platform's own
    // temporary names do. The file is new (O_EXCL) and never reached through
    // a link, and is written through this descriptor only: whatever another
    // user puts at its name afterwards is never opened.
    const unsigned start = unsigned(QDateTime::currentMSecsSinceEpoch() & 0xFFFF);
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        // Maps to 1..65535 and wraps round. From start 65534: i = 0 gives 65535 and i = 1 gives 1,
        // so the 65535 tries cover each number once.
        const unsigned number = (start + i) % 0xFFFF + 1;
        const QString name = QDir(folder).filePath(TempPictureName(number));
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            path = name;
            return fd;
        }
        // Any failure other than a name already in use ends the search, with errno as open left
        // it.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

void TLabNotebook::SendBitmapToBlog(const QImage &bitmap)
{
    // Showing first puts the window up, so the picture lands in a page the user can see.
    if (!isVisible())
        show();
    SetUp();
    const QByteArray bytes = BitmapFileBytes(bitmap);
    // A picture that yields no file bytes is dropped without a message.
    if (bytes.isEmpty())
        return;
    const QString folder = Orlixu::DataDirectory();
    QString path;
    const int fd = CreateTempPictureFile(folder, path);
    if (fd < 0) {
        // Kept before the dialog, whose code may change errno.
        const int err = errno;
        PromptService::messageDlg(
            tr("No picture file can be made in \"%1\": %2")
                .arg(QDir::toNativeSeparators(folder),
                     err == EEXIST ? tr("every picture file name is taken.") : fileErrorText(err)),
            mtError, {mbOK}, this);
        return;
    }
    // Runs with the file created but still empty.
    if (PictureCreatedHook())
        PictureCreatedHook()(path);
    int err = orlix::writeFully(fd, bytes.constData(), std::size_t(bytes.size()));
    // fsync only runs if the write succeeded, and a close error is kept only when nothing failed
    // earlier.
    if (err == 0 && ::fsync(fd) != 0)
        err = errno;
    struct stat ours;
    // Device and inode are read before closing, for the check below.
    const bool known = ::fstat(fd, &ours) == 0;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        // Only our own file goes: the name may lead elsewhere by now.
        const QByteArray name = QFile::encodeName(path);
        struct stat there;
        // Unlinks only if the name still leads, without following a link, to the same device and
        // inode that was written.
        if (known && ::lstat(name.constData(), &there) == 0 && there.st_ino == ours.st_ino &&
            there.st_dev == ours.st_dev)
            ::unlink(name.constData());
        PromptService::messageDlg(tr("The picture cannot be saved to \"%1\": %2")
                                      .arg(QDir::toNativeSeparators(path), fileErrorText(err)),
                                  mtError, {mbOK}, this);
        return;
    }
    const QUrl url = QUrl::fromLocalFile(path);
    // The page shows the image from this in-memory resource, keyed by the file's URL, which is
    // also what the posted HTML names.
    doc->addResource(QTextDocument::ImageResource, url, bitmap);
    QTextImageFormat image;
    image.setName(url.toString());
    QTextCursor cursor = WebBrowser1->textCursor();
    // Inserted at the caret, not at the end of the page as entries are.
    cursor.insertImage(image);
    WebBrowser1->setTextCursor(cursor);
    fbBlogDirty = true;
}

QString TLabNotebook::BodyHtml() const
{
    // toHtml returns a whole document; only what lies between the body's opening tag and the last
    // "</body>" is kept.
    const QString html = WebBrowser1->document()->toHtml();
    const qsizetype open = html.indexOf(QLatin1String("<body"));
    const qsizetype start = open < 0 ? -1 : html.indexOf(QLatin1Char('>'), open);
    const qsizetype end = html.lastIndexOf(QLatin1String("</body>"));
    // If either tag is missing, the full HTML is returned unchanged.
    if (start < 0 || end < start)
        return html;
    return html.mid(start + 1, end - start - 1);
}

void TLabNotebook::UpdateBlog()
{
    const QString url = Edit1->text();
    // A failed settings write is only reported; posting continues.
    if (!url.isEmpty() && url != PlaceholderURL) {
        TOrlixSettings settings(Orlixu::UserName());
        if (!settings.WriteBlogURL(url))
            PromptService::messageDlg(SettingsNotWrittenText(settings.ini()), mtError, {mbOK},
                                      this);
    }
    if (!TeCheckBox1->isChecked())
        return;
    if (!bLiveWriter) {
        PromptService::messageDlg(
            tr("Orlix cannot blog the Lab notebook.\r\nYou need to install Microsoft LiveWriter."),
            mtError, {mbOK}, this);
        return;
    }
    QString log;
    // Each log line is escaped and starts with a break, the first one included, so the log begins
    // on a new line within its paragraph.
    for (const QString &line : Memo1->toPlainText().split(QLatin1Char('\n')))
        log += QStringLiteral("<br />") + line.toHtmlEscaped();
    AppendParagraph(log);
    QString error;
    HRESULT hr;
    {
        // The bridge answers through this window's guard: a close meanwhile
        // leaves the page alone, though a failure is still told.
        const ModalScope scope(this);
        // Waits are served while the bridge call runs, and the scope records whether the window
        // closed meanwhile.
        const orlix::EventPumpScope serving = scope.serveWaits();
        hr = liveWriter->BlogThisSnippet(Edit2->text(), Edit1->text(), QString(), BodyHtml(),
                                         kPreserveImages, &error);
        // After a success with the window closed, the address field is not touched; a failure
        // still throws below.
        if (SUCCEEDED(hr) && scope.closed())
            return;
    }
    if (FAILED(hr))
        throw EOrlixError(tr("The lab notebook could not be kept as a blog draft.") +
                          (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error));
    // Reloads the address field from Orlixu::BlogURL.
    Edit1->setText(Orlixu::BlogURL());
}

bool TLabNotebook::ExecCommand(const QString &command)
{
    QTextEdit *page = WebBrowser1;
    // The state a toggle reads is that of the selection's first character.
    QTextCursor probe = page->textCursor();
    if (probe.hasSelection())
        probe.setPosition(probe.selectionStart() + 1);
    const QTextCharFormat current = probe.charFormat();
    QTextCharFormat change;
    if (command == QLatin1String("Bold")) {
        // Any weight above Normal counts as bold, so DemiBold (600) goes back to Normal.
        change.setFontWeight(current.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    } else if (command == QLatin1String("Italic")) {
        change.setFontItalic(!current.fontItalic());
    } else if (command == QLatin1String("Underline")) {
        change.setFontUnderline(!current.fontUnderline());
    } else if (command == QLatin1String("Subscript") || command == QLatin1String("Superscript")) {
        const auto wanted = command == QLatin1String("Subscript") ? QTextCharFormat::AlignSubScript
                                                                   : QTextCharFormat::AlignSuperScript;
        // Pressing the same script button again returns the text to normal; pressing the other one
        // switches straight over.
        change.setVerticalAlignment(current.verticalAlignment() == wanted ? QTextCharFormat::AlignNormal
                                                                          : wanted);
    } else if (command == QLatin1String("JustifyLeft")) {
        // AlignAbsolute pins left and right regardless of layout direction; centring needs no such
        // flag.
        page->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        return true;
    } else if (command == QLatin1String("JustifyCenter")) {
        page->setAlignment(Qt::AlignHCenter);
        return true;
    } else if (command == QLatin1String("JustifyRight")) {
        page->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        return true;
    } else if (command == QLatin1String("Cut")) {
        page->cut();
        return true;
    } else if (command == QLatin1String("Copy")) {
        page->copy();
        return true;
    } else if (command == QLatin1String("Paste")) {
        page->paste();
        return true;
    } else {
        // An unknown name changes nothing.
        return false;
    }
    // Applies to the selection, or with none to the format the next typed text takes.
    page->mergeCurrentCharFormat(change);
    return true;
}

void TLabNotebook::SymbolFontClick()
{
    QTextCharFormat change;
    // Only the family changes; weight, slant and the other attributes stay.
    change.setFontFamilies(QStringList{QStringLiteral("Symbol")});
    WebBrowser1->mergeCurrentCharFormat(change);
}
