#pragma once
// The program's application object. Its notify() is the exception net: an
// exception thrown by any event handler stops there and its text is shown in
// an error box, so no exception crosses the event loop.

#include <QApplication>

class TOrlixApplication : public QApplication
{
    Q_OBJECT
public:
    TOrlixApplication(int &argc, char **argv);
    ~TOrlixApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // Shows the text of the exception being handled (call from a catch block).
    static void showCurrentException();
};
