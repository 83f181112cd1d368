#include "viewer/tprogressform.h"

#include "common/widgets/elidedlabel.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/windowplacement.h"
#include "viewer/documentmodalhold.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>

namespace {
// The run that holds the window, null while none does.
const TProgressRun *g_run = nullptr;

TProgressForm::Clock &progressClock()
{
    static TProgressForm::Clock c;
    return c;
}

std::chrono::steady_clock::time_point now()
{
    return progressClock() ? progressClock()() : std::chrono::steady_clock::now();
}
} // namespace

void TProgressForm::SetClock(Clock c)
{
    progressClock() = std::move(c);
}

TProgressForm::TProgressForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(tr("Progress"));
    // A frameless window draws its own edge (paintEvent).
    setAutoFillBackground(true);
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(14, 8, 18, 10);
    frame->setSpacing(6);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(7);
    Label1 = new QLabel(tr("Processing frame:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new ElidedLabel(this); // the count and a file's name
    Label2->setObjectName(QStringLiteral("Label2"));
    row->addWidget(Label1);
    row->addWidget(Label2, 1);
    frame->addLayout(row);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    frame->addWidget(ProgressBar1);
    Button1 = new QPushButton(tr("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    frame->addWidget(Button1, 0, Qt::AlignHCenter);
    connect(Button1, &QPushButton::clicked, this, &TProgressForm::Button1Click);
    // 359 x 89, or what the desktop's font needs.
    const QSize need = frame->sizeHint();
    setFixedSize(std::max(359, need.width()), std::max(89, need.height()));
}

void TProgressForm::InitProgress(int maxval)
{
    fbCancelled = false;
    SetMaxCount(maxval);
    Label2->setText(QStringLiteral("0"));
    ffilename.clear();
    m_showNext = true;
}

void TProgressForm::SetFilename(const QString &fileName)
{
    ffilename = fileName.section(QLatin1Char('/'), -1);
    m_showNext = true;
}

void TProgressForm::SetMaxCount(int maxCount)
{
    ProgressBar1->setMaximum(std::max(0, maxCount));
    m_showNext = true;
}

void TProgressForm::SetCurrentCount(int count)
{
    const auto t = now();
    const bool show = m_showNext || count >= ProgressBar1->maximum() || t - m_shownAt >= ShowEvery;
    if (show) {
        showCount(count);
        m_showNext = false;
        m_shownAt = t;
    }
    if (show || t - m_pumpedAt >= PumpEvery) {
        m_pumpedAt = t;
        pump();
    }
    if (TProgressRun::Orphaned())
        fbCancelled = true;
    // The loop stops here: the count it stopped at is the one shown.
    if (fbCancelled && !show)
        showCount(count);
}

void TProgressForm::showCount(int count)
{
    ProgressBar1->setValue(std::clamp(count, ProgressBar1->minimum(), ProgressBar1->maximum()));
    QString text = QString::asprintf("%d/%d", count, ProgressBar1->maximum());
    if (!ffilename.isEmpty())
        text += QStringLiteral(" in ") + ffilename;
    Label2->setText(text);
    ProgressBar1->repaint();
    Label2->repaint();
}

void TProgressForm::pump()
{
    // Under the run's guard on its window and document; a loop driven
    // without a run holds this window only.
    if (g_run) {
        g_run->Pump();
    } else {
        const ModalScope scope(this);
        scope.pump();
    }
}

void TProgressForm::ShowProgress()
{
    // Minimised while hidden (or before it came back), the window would show
    // minimised at every later run: each run shows it normal.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    CentreInPlacementArea(this);
    show();
    raise();
    repaint();
}

void TProgressForm::HideProgress()
{
    hide();
}

void TProgressForm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A dark line all round, then a raised bevel: the window stands out on a
    // light background as well as on a dark one.
    QPainter p(this);
    const QRect edge = rect().adjusted(0, 0, -1, -1);
    p.setPen(palette().color(QPalette::Shadow));
    p.drawRect(edge);
    qDrawShadeRect(&p, edge.adjusted(1, 1, 0, 0), palette(), false, 1);
}

void TProgressForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A window manager minimises a window without a frame all the same (from a
    // task bar, a key): the loop's only Cancel would be out of sight until the
    // loop ends, so the window comes back at once.
    if (event->type() == QEvent::WindowStateChange && isVisible() && isMinimized())
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && isMinimized()) {
                setWindowState(windowState() & ~Qt::WindowMinimized);
                raise();
            }
        });
}

void TProgressForm::Button1Click()
{
    fbCancelled = true;
}

void TProgressForm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        Button1Click();
    else
        QWidget::keyPressEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent *event)
{
    // The loop that showed the window hides it once it has stopped.
    if (isVisible()) {
        Button1Click();
        event->ignore();
    }
}

// ---------------------------------------------------------------- TProgressRun

TProgressRun::TProgressRun(TJovFile *document, QWidget *parent)
{
    IProgress *form = ProgressForm();
    if (g_run || !form) {
        PromptService::messageDlg(
            QStringLiteral("Operation not possible.\r\nAnother operation is in progress."), mtError,
            {mbOK}, parent);
        return;
    }
    g_run = this;
    m_form = form;
    m_scope.emplace(parent, std::make_unique<TDocumentModalHold>(document, nullptr));
}

TProgressRun::~TProgressRun()
{
    if (!m_form)
        return;
    if (m_shown)
        m_form->HideProgress();
    g_run = nullptr;
}

IProgress &TProgressRun::Start(int maxval)
{
    m_form->InitProgress(maxval);
    m_form->ShowProgress();
    m_shown = true;
    return *m_form;
}

bool TProgressRun::Running()
{
    return g_run != nullptr;
}

void TProgressRun::Pump() const
{
    m_scope->pump();
}

bool TProgressRun::Orphaned()
{
    return g_run && g_run->m_scope && g_run->m_scope->closed();
}
