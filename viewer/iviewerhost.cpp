/*
 * Holds at most one installed host in a file-local pointer; a withdrawal clears it only for that
 * same host.
 */
#include "viewer/iviewerhost.h"

namespace {
IViewerHost *current = nullptr;
}

void ViewerHost::setHost(IViewerHost *host)
{
    current = host;
}

void ViewerHost::withdrawHost(IViewerHost *host)
{
    if (current == host)
        current = nullptr;
}

IViewerHost *ViewerHost::host()
{
    return current;
}
