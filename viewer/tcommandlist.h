#pragma once
// The menu commands of a viewer-tier window, kept by caption. An item whose
// command is not built yet stays disabled whatever its window's rules say;
// the window finds its items again by caption.

#include <QString>

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QObject;

class TCommandList
{
public:
    // Adds caption to menu; unless built it stays disabled until build()
    // and enable() let it.
    QAction *add(QMenu *menu, const QString &caption, bool built = true);

    // Adds caption to menu with window's handler on its trigger.
    template <class Window>
    QAction *add(QMenu *menu, const QString &caption, Window *window, void (Window::*handler)(),
                 bool built = true)
    {
        QAction *a = add(menu, caption, built);
        onTrigger(a, window, [window, handler] { (window->*handler)(); });
        return a;
    }

    // The item's command exists now: enable() may turn it on.
    void build(QAction *action);
    // Enabled when rule holds and the item's command is built.
    void enable(QAction *action, bool rule) const;

    // The first item of caption (on menu, when given), null when none.
    QAction *find(const QString &caption, const QMenu *menu = nullptr) const;
    // Every item, in the order added.
    std::vector<QAction *> items() const;
    // Whether the item's command is built.
    bool built(const QAction *action) const;

private:
    struct Entry
    {
        QAction *action;
        const QMenu *menu;
        bool built;
    };
    static void onTrigger(QAction *action, QObject *context, std::function<void()> handler);
    const Entry *entry(const QAction *action) const;

    std::vector<Entry> m_entries;
};
