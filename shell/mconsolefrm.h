#pragma once
// Tmconsole: the MATLAB console. The user types a command after the ">"
// prompt; releasing Enter sends the line to the server's Execute and shows
// what it printed, line by line, followed by a fresh prompt.

#include <QWidget>

class QPlainTextEdit;
class TMainform;

class Tmconsole : public QWidget
{
    Q_OBJECT
public:
    explicit Tmconsole(TMainform *owner);

    QPlainTextEdit *Memo1 = nullptr;

    // What releasing Enter does: the last completed line, when it starts with
    // the prompt, goes to Execute; then a fresh prompt.
    void Memo1KeyUp();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void appendPrompt();

    TMainform *m_owner;
    bool m_shown = false;
};
