/*
 * A small browser window with a toolbar, an editable address box and a web view. Every main-frame
 * navigation first passes through BeforeNavigate, which updates the TWebHistory and rebuilds the
 * address box; this holds whether the address was typed, picked from the list, reached through
 * back, forward or home, or followed from a link in the page. Back and forward take their targets
 * from that history, not from the engine's, and their buttons are refreshed after each click and
 * each finished load. A TBusyAnimation turns during loads, and its timer is also what Busy()
 * reports.
 */
#include "shell/twebform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

const QString TWebForm::DefaultHomePage = QStringLiteral("about:blank");

// The busy animation: a ring of dots turning while a page loads, still when idle.
class TBusyAnimation : public QWidget
{
public:
    explicit TBusyAnimation(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(35, 35);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // m_frame marks the brightest dot. With kDots at 10 it wraps from 9 back to 0,
            // stepping every 80 ms, so one full turn takes 800 ms.
            m_frame = (m_frame + 1) % kDots;
            update();
        });
    }
    void start() { m_timer.start(); }
    void stop()
    {
        m_timer.stop();
        m_frame = 0;
        update();
    }
    bool active() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < kDots; ++i) {
            // Age counts how many steps dot i trails the brightest one. At frame 3, dot 3 has age
            // 0 (alpha 1.0) and dot 2 has age 1 (alpha 0.9). When stopped, every dot is drawn at
            // alpha 0.35.
            const int age = (m_frame - i + kDots) % kDots;
            QColor c(40, 90, 160);
            c.setAlphaF(m_timer.isActive() ? 1.0 - age / double(kDots) : 0.35);
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.save();
            p.rotate(i * 360.0 / kDots);
            p.drawEllipse(QPointF(0, -12), 3, 3);
            p.restore();
        }
    }

private:
    static constexpr int kDots = 10;
    QTimer m_timer;
    int m_frame = 0;
};

// Feeds the history with the page's own navigations before they happen.
class TWebFormPage : public QWebEnginePage
{
public:
    TWebFormPage(TWebForm *form) : QWebEnginePage(form), m_form(form) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Frames inside a page are not pages of the history.
        if (isMainFrame)
            m_form->BeforeNavigate(url.toString());
        // Every navigation is allowed; the hook only records it.
        return true;
    }

private:
    TWebForm *m_form;
};

TWebForm::TWebForm(QWidget *owner, std::function<QString()> homeAddress)
    : QWidget(owner, Qt::Window), history(DefaultHomePage), m_homeAddress(std::move(homeAddress))
{
    setObjectName(QStringLiteral("WebForm"));
    setWindowTitle(tr("Lab Notebook Blog"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *toolBar = new QWidget(this);
    auto *tools = new QHBoxLayout(toolBar);
    tools->setContentsMargins(2, 2, 2, 2);
    tools->setSpacing(0);
    const auto addButton = [&](QToolButton *&button, const char *name, QStyle::StandardPixmap icon,
                               const QString &tip) {
        button = new QToolButton(toolBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(50, 50);
        button->setIconSize(QSize(32, 32));
        button->setAutoRaise(true);
        button->setIcon(style()->standardIcon(icon));
        button->setToolTip(tip);
        tools->addWidget(button);
    };
    addButton(ToolButton1, "ToolButton1", QStyle::SP_ArrowBack, tr("Back"));
    addButton(ToolButton2, "ToolButton2", QStyle::SP_ArrowForward, tr("Forward"));
    addButton(ToolButton3, "ToolButton3", QStyle::SP_DirHomeIcon, tr("Home"));
    addButton(ToolButton4, "ToolButton4", QStyle::SP_BrowserReload, QString());
    addButton(ToolButton5, "ToolButton5", QStyle::SP_BrowserStop, tr("Stop"));
    // The fourth button has no command.
    ToolButton4->setEnabled(false);
    tools->addStretch(1);
    layout->addWidget(toolBar);
    connect(ToolButton1, &QToolButton::clicked, this, &TWebForm::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TWebForm::ToolButton2Click);
    connect(ToolButton3, &QToolButton::clicked, this, &TWebForm::ToolButton3Click);
    connect(ToolButton5, &QToolButton::clicked, this, &TWebForm::ToolButton6Click);

    URLs = new QComboBox(this);
    URLs->setObjectName(QStringLiteral("URLs"));
    URLs->setEditable(true);
    // With NoInsert, typed text never enters the list by itself; only showAddresses refills the
    // list, from history.AddressList.
    URLs->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(URLs);
    connect(URLs, &QComboBox::activated, this, [this](int index) {
        // Choosing an entry copies its text into the edit field, because Navigate reads
        // currentText.
        URLs->setEditText(URLs->itemText(index));
        Navigate();
    });
    connect(URLs->lineEdit(), &QLineEdit::returnPressed, this, &TWebForm::Navigate);

    WebBrowser1 = new QWebEngineView(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    // The custom page reports each main-frame navigation to BeforeNavigate before it happens.
    WebBrowser1->setPage(new TWebFormPage(this));
    layout->addWidget(WebBrowser1, 1);
    // The animation turns while the page loads and stops at the load's end,
    // whichever way it ends (done, failed, stopped or replaced by another).
    connect(WebBrowser1->page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                    Animate1->start();
                else
                    Animate1->stop();
            });
    // loadFinished refreshes back and forward from the history once a page is done.
    connect(WebBrowser1, &QWebEngineView::loadFinished, this, &TWebForm::WebBrowser1DownloadComplete);

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(37);
    bottom->setAutoFillBackground(true);
    QPalette white = bottom->palette();
    white.setColor(QPalette::Window, Qt::white);
    bottom->setPalette(white);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(0, 1, 1, 1);
    bottomRow->addStretch(1);
    Animate1 = new TBusyAnimation(bottom);
    bottomRow->addWidget(Animate1);
    layout->addWidget(bottom);

    // Alt+Left and Alt+Right click back and forward while they are enabled.
    auto *backKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(backKey, &QShortcut::activated, this, [this] {
        if (ToolButton1->isEnabled())
            ToolButton1->click();
    });
    auto *forwardKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), this);
    connect(forwardKey, &QShortcut::activated, this, [this] {
        if (ToolButton2->isEnabled())
            ToolButton2->click();
    });

    showAddresses();
    QSize size(603, 518);
    // The window is limited to nine tenths of the screen's free area in each direction. For
    // example, on a 600×500 free area, 603×518 becomes 540×450.
    if (const QScreen *screen = this->screen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    // Home once the window's creation is done.
    QMetaObject::invokeMethod(this, &TWebForm::ToolButton3Click, Qt::QueuedConnection);
}

TWebForm::~TWebForm() = default;

void TWebForm::showAddresses()
{
    const QString text = history.Address;
    // Blocking the box's signals keeps the rebuild from emitting them. The edit text is set last
    // because clear empties it.
    const QSignalBlocker block(URLs);
    URLs->clear();
    URLs->addItems(history.AddressList);
    URLs->setEditText(text);
}

void TWebForm::Navigate()
{
    // The flag marks this navigation as the window's own, so the coming BeforeNavigate moves the
    // address to the top of the list. A link followed inside the page leaves the flag false and
    // the list unchanged.
    history.UpdateCombo = true;
    history.Address = URLs->currentText();
    // fromUserInput turns typed text such as a bare host name into a full URL with a scheme.
    const QUrl url = QUrl::fromUserInput(history.Address);
    // The engine opens its own "about:" pages without asking the page first.
    if (url.scheme() == QLatin1String("about"))
        BeforeNavigate(url.toString());
    WebBrowser1->load(url);
}

void TWebForm::BeforeNavigate(const QString &u)
{
    history.BeforeNavigate(u);
    showAddresses();
}

void TWebForm::ToolButton1Click()
{
    // Back only fills the address box and navigates. Because that address is already in the
    // history, BeforeNavigate just moves HistoryIndex back one place instead of cutting the list.
    if (const std::optional<QString> target = history.BackTarget()) {
        URLs->setEditText(*target);
        Navigate();
    }
    // The button is refreshed at once from the current index, before the load completes.
    ToolButton1->setEnabled(history.BackEnabled());
}

void TWebForm::ToolButton2Click()
{
    if (const std::optional<QString> target = history.ForwardTarget()) {
        URLs->setEditText(*target);
        Navigate();
    }
    ToolButton2->setEnabled(history.ForwardEnabled());
}

void TWebForm::ToolButton3Click()
{
    const QString home = m_homeAddress();
    URLs->setEditText(home.isEmpty() ? DefaultHomePage : home);
    Navigate();
}

void TWebForm::ToolButton6Click()
{
    WebBrowser1->stop();
}

bool TWebForm::Busy() const
{
    // This reports whether a load is running, read from the animation's timer, which
    // loadingChanged starts and stops.
    return Animate1->active();
}

void TWebForm::WebBrowser1DownloadComplete(bool ok)
{
    ToolButton2->setEnabled(history.ForwardEnabled());
    ToolButton1->setEnabled(history.BackEnabled());
    Animate1->stop();
    emit DownloadComplete(ok);
}

void TWebForm::closeEvent(QCloseEvent *event)
{
    // The running load is stopped so the closed window does not keep loading; the close itself is
    // always accepted.
    WebBrowser1->stop();
    event->accept();
}
