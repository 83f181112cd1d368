#pragma once
// The blog window's history and address list, without a browser: the rule
// that runs before each navigation of the page, which pages back and forward
// lead to, and when their buttons are enabled.

#include <QString>
#include <QStringList>

#include <optional>

class TWebHistory
{
public:
    // The address list starts with one entry, the default home page.
    explicit TWebHistory(const QString &defaultHome);

    int HistoryIndex = -1;    // position of the current page, -1 before the first
    QStringList HistoryList;  // visited addresses, each once, oldest first
    bool UpdateCombo = false; // the next navigation was started by the window
    QStringList AddressList;  // the address box's list, most recent first
    QString Address;          // the address box's text

    // Before the page navigates to u: a new address cuts the entries after the
    // current one and is appended; one already listed only moves the index;
    // a navigation the window started puts u at the top of the address list.
    void BeforeNavigate(const QString &u);
    // The entries before and after the current one, when there are.
    std::optional<QString> BackTarget() const;
    std::optional<QString> ForwardTarget() const;
    // Whether back and forward are enabled once a download completed.
    bool BackEnabled() const;
    bool ForwardEnabled() const;
};
