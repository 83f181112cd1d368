#pragma once
// The program's own windows with the script window open on them: scripts are
// typed into its editor, run with the main window's Run Script action on the
// real script thread, and their WriteMessage lines read back from the
// window's message pane.

#include "common/orlixu.h"
#include "common/widgets/promptservice.h"
#include "scripting/widgets/tscriptwnd.h"
#include "shell/tshellwindows.h"

#include "shellfixture.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>

class ScriptWindowTest : public ShellTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program's windows (args: its command line) and opens the
    // script window in the language; false when it did not become ready.
    bool start(const QStringList &args = {}, bool vbScript = true);
    TScriptWnd &window() const { return *ScriptWnd; }

    struct Run
    {
        QStringList lines;                 // what the run wrote, in order
        std::optional<PromptRecord> error; // the run's error box
        bool success = false;              // "Script was run successfully."
        bool ended = false;                // the run ended in time
    };
    // Runs code as the script's global code, the other sections empty. The run
    // waits for button presses once its global code is done: it is ended with
    // End Script once `done` holds for the lines written so far (by default:
    // the line "end of run", which is appended to the code and not returned).
    Run run(const QString &code, std::function<bool(const QStringList &)> done = {});
    // Evaluates a console line; the lines the message pane got meanwhile.
    QStringList console(const QString &line);

    QStringList paneLines() const;

    std::unique_ptr<TShellWindows> windows;
    ScriptedPrompts prompts;
};
