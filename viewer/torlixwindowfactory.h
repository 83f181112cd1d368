#pragma once
// The windows of a document as the program makes them: viewers,
// oscilloscopes and behaviour-video windows. Error boxes go through the
// prompt service.
// Automation companions: none until scripting exists.

#include "datafile/ijovfilewindowfactory.h"

class TViewer;

class TOrlixWindowFactory : public IJovFileWindowFactory
{
public:
    IJovFileWindow *NewViewer(TJovFile &jovFile, std::int32_t number) override;
    IJovFileWindow *NewScope(TJovFile &jovFile, std::int32_t number) override;
    IJovFileWindow *NewVideoWnd(TJovFile &jovFile, std::int32_t number) override;

    // Set by the main window once it has begun to close.
    bool AppTerminates() const override { return m_appTerminates; }
    void SetAppTerminates(bool value) { m_appTerminates = value; }

    void ShowErrorBox(const QString &text) override;

    // Whether NewViewer, NewScope and NewVideoWnd show the window (tests of hidden windows turn it off).
    void SetShowWindows(bool value) { m_show = value; }

private:
    bool m_appTerminates = false;
    bool m_show = true;
};
