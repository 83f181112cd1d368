// Closes a lab notebook as the main window's close step does: an entry logged,
// blogging ticked, then UpdateBlog. Prints "posted", or what went wrong (the
// error thrown or the message box shown) and exits with 1.
//   notebook_close <entry title> <log line>

#include "common/widgets/promptservice.h"
#include "shell/tlabnotebook.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTextStream>

#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    QTextStream out(stdout);
    ScriptedPrompts prompts;
    int code = 0;
    {
        TLabNotebook notebook;
        notebook.LogEntrySimple(args[2]);
        notebook.TeCheckBox1->setChecked(true);
        notebook.Edit2->setText(args[1]);
        try {
            notebook.UpdateBlog();
        } catch (const std::exception &e) {
            out << "error: " << e.what() << '\n';
            code = 1;
        }
    }
    for (const PromptRecord &r : prompts.records()) {
        out << "box: " << r.text << '\n';
        code = 1;
    }
    if (code == 0)
        out << "posted\n";
    return code;
}
