/*
 * Keeps every menu action with its menu and a built flag. add() appends to both the menu and the
 * list, build() marks an action built or adopts an unlisted one, and enable() turns an action on
 * only when the window's rule holds and its entry is built. Lookups scan the list linearly in
 * insertion order.
 */
#include "viewer/tcommandlist.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

QAction *TCommandList::add(QMenu *menu, const QString &caption, bool built)
{
    QAction *a = menu->addAction(caption);
    a->setEnabled(built); // its command arrives with a later window feature
    m_entries.push_back({a, menu, built});
    return a;
}

void TCommandList::build(QAction *action)
{
    const auto e = std::find_if(m_entries.begin(), m_entries.end(),
                                [action](const Entry &x) { return x.action == action; });
    if (e != m_entries.end())
        e->built = true;
    else
        m_entries.push_back({action, qobject_cast<const QMenu *>(action->parent()), true});
}

void TCommandList::enable(QAction *action, bool rule) const
{
    const Entry *e = entry(action);
    // An action that was never listed is always disabled.
    action->setEnabled(rule && e && e->built);
}

QAction *TCommandList::find(const QString &caption, const QMenu *menu) const
{
    for (const Entry &e : m_entries)
        if ((!menu || e.menu == menu) && e.action->text() == caption)
            return e.action;
    return nullptr;
}

std::vector<QAction *> TCommandList::items() const
{
    std::vector<QAction *> out;
    out.reserve(m_entries.size());
    for (const Entry &e : m_entries)
        out.push_back(e.action);
    return out;
}

bool TCommandList::built(const QAction *action) const
{
    const Entry *e = entry(action);
    return e && e->built;
}

void TCommandList::onTrigger(QAction *action, QObject *context, std::function<void()> handler)
{
    // The context object ends the connection when it is destroyed.
    QObject::connect(action, &QAction::triggered, context, std::move(handler));
}

const TCommandList::Entry *TCommandList::entry(const QAction *action) const
{
    for (const Entry &e : m_entries)
        if (e.action == action)
            return &e;
    return nullptr;
}
