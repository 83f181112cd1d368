#pragma once
// The program's help shown in a window of its own: the help file (Markdown)
// rendered read-only, for when the desktop has no program to show it.

#include <QWidget>

class QTextBrowser;

class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit THelpWindow(QWidget *parent = nullptr);

    // Reads the file and lays it out, hidden; false with a message when it
    // cannot be read.
    bool LoadFile(const QString &fileName, QString &error);
    // Brings the window up with what it holds.
    void Present();
    // LoadFile, then Present.
    bool ShowFile(const QString &fileName, QString &error);

    QTextBrowser *Browser = nullptr;
};
