#include "viewer/torlixwindowfactory.h"

#include "common/widgets/promptservice.h"
#include "viewer/image/tviewer.h"
#include "viewer/iviewerhost.h"
#include "viewer/scope/tscope.h"
#include "viewer/video/tvideownd.h"

IJovFileWindow *TOrlixWindowFactory::NewViewer(TJovFile &jovFile, std::int32_t number)
{
    auto *viewer = new TViewer(this);
    viewer->Initialize(&jovFile, number);
    viewer->SetCurrentFrameIndex(0);
    if (m_show)
        viewer->show();
    return viewer;
}

IJovFileWindow *TOrlixWindowFactory::NewScope(TJovFile &jovFile, std::int32_t number)
{
    auto *scope = new TScope(this);
    scope->Initialize(&jovFile, number);
    if (m_show)
        scope->show();
    scope->FormResize();
    return scope;
}

IJovFileWindow *TOrlixWindowFactory::NewVideoWnd(TJovFile &jovFile, std::int32_t number)
{
    // Owned by the main window: a closed video window stays hidden until the program ends.
    IViewerHost *host = ViewerHost::host();
    auto *video = new TVideoWnd(this, host ? host->HostWindow() : nullptr);
    video->InitVideoWnd(&jovFile, number);
    if (m_show)
        video->show();
    return video;
}

void TOrlixWindowFactory::ShowErrorBox(const QString &text)
{
    // A document's own error belongs to no window of it: the main window shows it.
    IViewerHost *host = ViewerHost::host();
    PromptService::messageDlg(text, mtError, {mbOK}, host ? host->HostWindow() : nullptr);
}
