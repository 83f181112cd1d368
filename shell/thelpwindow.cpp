#include "shell/thelpwindow.h"

#include "common/widgets/windowplacement.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// A help file is a page of text; anything far larger is not one.
constexpr qint64 kMaxHelpFile = 8 * 1024 * 1024;

} // namespace

THelpWindow::THelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Orlix Help"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Browser = new QTextBrowser(this);
    Browser->setReadOnly(true);
    // Links to the web go to the desktop's browser; links inside the file move within it.
    Browser->setOpenExternalLinks(true);
    layout->addWidget(Browser);
    // Centred on the desktop, with room for the frame on every side.
    QRect area(0, 0, 1280, 1024);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = PlacementArea(screen);
    KeepInPlacementArea(this, QSize(900, 760).boundedTo(area.size() * 4 / 5));
    CentreInPlacementArea(this);
}

bool THelpWindow::ShowFile(const QString &fileName, QString &error)
{
    if (!LoadFile(fileName, error))
        return false;
    Present();
    return true;
}

bool THelpWindow::LoadFile(const QString &fileName, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    if (file.size() > kMaxHelpFile) {
        error = tr("the file is too large");
        return false;
    }
    const QByteArray text = file.readAll();
    Browser->setSearchPaths({QFileInfo(fileName).absolutePath()});
    Browser->setMarkdown(QString::fromUtf8(text));
    // Laid out now, at the window's size, so that showing it later costs no
    // more than the showing.
    layout()->activate();
    Browser->document()->setTextWidth(Browser->viewport()->width());
    Browser->document()->size();
    return true;
}

void THelpWindow::Present()
{
    show();
    raise();
    activateWindow();
}
