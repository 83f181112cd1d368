#pragma once
// The window factory of benchmarked documents: no windows, no boxes.

#include "datafile/ijovfilewindowfactory.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

namespace orlix::bench {

class NoUi : public IJovFileWindowFactory
{
public:
    IJovFileWindow *NewViewer(TJovFile &, std::int32_t) override { return nullptr; }
    IJovFileWindow *NewScope(TJovFile &, std::int32_t) override { return nullptr; }
    IJovFileWindow *NewVideoWnd(TJovFile &, std::int32_t) override { return nullptr; }
    bool AppTerminates() const override { return false; }
    void ShowErrorBox(const QString &) override { std::abort(); }
};

} // namespace orlix::bench
