#pragma once
// TWebForm: "Lab Notebook Blog", a small web browser for reading the lab
// notebook's blog: back, forward, home and stop, an address box with the
// addresses opened from it, and a busy animation while a page loads. Home is
// the stored blog address, or "about:blank" when there is none. The program
// loads it from a module of its own (webformmodule.h).

#include "shell/twebhistory.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;
class QWebEngineView;
class TBusyAnimation;

class TWebForm : public QWidget
{
    Q_OBJECT
public:
    static const QString DefaultHomePage; // "about:blank"

    // Made at the first use and owned by owner (the main window). Home opens
    // what homeAddress answers at the time (the program's Orlixu::BlogURL).
    TWebForm(QWidget *owner, std::function<QString()> homeAddress);
    ~TWebForm() override;

    TWebHistory history;

    // Navigates to the address box's text, its address then going to the top
    // of the address list.
    void Navigate();
    void ToolButton1Click(); // back
    void ToolButton2Click(); // forward
    void ToolButton3Click(); // home
    void ToolButton6Click(); // stop
    bool Busy() const;

    QToolButton *ToolButton1 = nullptr;
    QToolButton *ToolButton2 = nullptr;
    QToolButton *ToolButton3 = nullptr;
    QToolButton *ToolButton4 = nullptr;
    QToolButton *ToolButton5 = nullptr;
    QComboBox *URLs = nullptr;
    QWebEngineView *WebBrowser1 = nullptr;
    TBusyAnimation *Animate1 = nullptr;

signals:
    // A page finished loading (ok: it loaded).
    void DownloadComplete(bool ok);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void BeforeNavigate(const QString &u);
    void WebBrowser1DownloadComplete(bool ok);
    void showAddresses();
    std::function<QString()> m_homeAddress;
    friend class TWebFormPage;
};
