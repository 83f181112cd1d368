#pragma once
// The program's windows as it makes them at start, automation-started (no
// login), for tests that use them as a user would.

#include "shell/startup.h"
#include "shell/tshellwindows.h"

#include "shellfixture.h"

#include <memory>

class ShellWindowsTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Startup::ChooseUser(TCommandLine::parse({"/Automation"}), [] {});
        m_windows = std::make_unique<TShellWindows>(TCommandLine::parse({}));
        m_windows->Show();
        settle();
    }
    void TearDown() override
    {
        m_windows->mainform.close();
        settle();
        m_windows.reset();
        settle();
        ShellTest::TearDown();
    }

    std::unique_ptr<TShellWindows> m_windows;
};
