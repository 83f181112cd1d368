// The entry point of the blog window's module (see webformmodule.h).

#include "shell/twebform.h"
#include "shell/webformmodule.h"

#include <type_traits>

// The engine's own set-up, which it runs as the application object is made
// when a program links it: the GL context its views share, made here before
// the first view. It is exported by the engine but declared in no public header.
namespace QtWebEngineCore {
void initialize();
}

extern "C" Q_DECL_EXPORT QWidget *OrlixCreateWebForm(QWidget *owner, QString (*homeAddress)())
{
    // No exception leaves the module.
    try {
        QtWebEngineCore::initialize();
        return new TWebForm(owner, homeAddress);
    } catch (...) {
        return nullptr;
    }
}

// The entry point has the type the program resolves it as.
static_assert(std::is_same_v<decltype(OrlixCreateWebForm), OrlixCreateWebFormFunction>);
