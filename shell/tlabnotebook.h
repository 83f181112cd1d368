#pragma once
// TLabNotebook: the lab-notebook entry, one for the life of the program. A
// rich-text page headed by the date, with a formatting tool bar, the entry's
// title, the blog address and the automatic log. The analysis windows paste
// pictures and values into it through ILabNotebook; when the program closes
// with "Enable Blogging" ticked, the page with the log appended is posted to
// the blog bridge, which keeps it as a draft. Closing the window only hides it.

#include "common/labnotebook.h"
#include "datafile/iorlixwindow.h"
#include "shell/qelwlw.h"

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QIcon;
class QLineEdit;
class QPlainTextEdit;
class QTabBar;
class QTextDocument;
class QTextEdit;
class QToolButton;
class TMainform;

class TLabNotebook : public QWidget, public IOrlixWindow, public ILabNotebook
{
    Q_OBJECT
public:
    // owner: the main window whose activeWindow the notebook sets and clears
    // (none in tests). started: the program's start, the automatic log's first
    // line (the notebook is made when it is first needed).
    explicit TLabNotebook(TMainform *owner = nullptr,
                          const QDateTime &started = QDateTime::currentDateTime());
    ~TLabNotebook() override;

    // ---- fields ----
    bool bLiveWriter = false;       // the bridge object was created
    bool fbBlogDirty = false;       // a picture was inserted into the page
    bool fbLabBookStarted = false;  // the page has been set up
    QString initialStr;             // the page body right after set-up
    std::unique_ptr<IQELWLW> liveWriter;
    QTextDocument *doc = nullptr;   // the page, null until set-up

    // ---- ILabNotebook ----
    void SendBitmapToBlog(const QImage &bitmap) override;
    void LogEntrySimple(const QString &entry) override;
    // The same with the time in front ("yy:MM:dd - hh:mm:ss :: entry").
    void LogEntry(const QString &entry);

    // Writes the blog address and, with blogging ticked, posts the page with
    // the automatic log appended; a failed post throws.
    void UpdateBlog();
    // A new entry: the page holds only the date heading, the caret on the line below.
    void RefreshBlogBtnClick();
    // The tool bar's editing commands by their names ("Bold", "Subscript",
    // "JustifyCenter", "Cut", ...) on the page's selection; false for a name
    // that is none of them.
    bool ExecCommand(const QString &command);
    // The tool button that sets the selection's font family to "Symbol".
    void SymbolFontClick();
    // The body of the page's HTML (what is posted).
    QString BodyHtml() const;

    // The file name a picture is written to: "QXN" + hexadecimal digits + ".tmp".
    static QString TempPictureName(unsigned number);
    // Creates a new, empty picture file in folder (at most 65535 tries; 0600,
    // never through a link) and returns its descriptor, open for writing, with
    // its name in path; -1 with errno when none can be created (EEXIST when
    // every name is taken).
    static int CreateTempPictureFile(const QString &folder, QString &path);
    // For tests: called with a new picture file's name before the picture is
    // written into it.
    static std::function<void(const QString &)> &PictureCreatedHook();

    // ---- controls, by their design names ----
    QCheckBox *TeCheckBox1 = nullptr;      // " Enable Blogging"
    QToolButton *TeSpeedButton2 = nullptr; // Symbol font
    QToolButton *TeSpeedButton3 = nullptr; // Bold
    QToolButton *TeSpeedButton4 = nullptr; // Italic
    QToolButton *TeSpeedButton5 = nullptr; // Underline
    QToolButton *TeSpeedButton6 = nullptr; // Cut
    QToolButton *TeSpeedButton7 = nullptr; // Copy
    QToolButton *TeSpeedButton8 = nullptr; // Paste
    QToolButton *TeSpeedButton9 = nullptr; // Subscript
    QToolButton *TeSpeedButton10 = nullptr; // Superscript
    QToolButton *TeSpeedButton11 = nullptr; // JustifyLeft
    QToolButton *TeSpeedButton12 = nullptr; // JustifyCenter
    QToolButton *TeSpeedButton13 = nullptr; // JustifyRight
    QLineEdit *Edit2 = nullptr;            // entry title
    QLineEdit *Edit1 = nullptr;            // blog address
    QTextEdit *WebBrowser1 = nullptr;      // the page
    QPlainTextEdit *Memo1 = nullptr;       // the automatic log
    QTabBar *TeSTabControl1 = nullptr;

    static const QString PlaceholderURL; // "<Enter blog URL>"

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    QToolButton *addCommandButton(QWidget *bar, const QString &objectName, const QString &command,
                                  const QIcon &icon);
    void FormCreate(const QDateTime &started);
    // The page's set-up, once: an empty editable page with the date heading
    // and the bridge object.
    void SetUp();
    // Appends a paragraph of HTML at the end of the page.
    void AppendParagraph(const QString &innerHtml);
    // The block of the last paragraph appended; an empty one of ours is kept.
    int m_lastParagraph = -1;

    TMainform *m_owner;
};
