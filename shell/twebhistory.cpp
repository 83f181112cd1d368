/*
 * Keeps a history list without duplicates and an address list ordered most recent first, both
 * updated only by BeforeNavigate. BackTarget and ForwardTarget just read the neighbours of
 * HistoryIndex; the next BeforeNavigate then moves the index.
 */
#include "shell/twebhistory.h"

TWebHistory::TWebHistory(const QString &defaultHome) : AddressList{defaultHome} {}

void TWebHistory::BeforeNavigate(const QString &u)
{
    int at = int(HistoryList.indexOf(u));
    if (at < 0) {
        // For example, with history A, B, C at index 0, a new address D drops B and C, leaving A,
        // D at index 1.
        if (HistoryIndex >= 0 && HistoryIndex < HistoryList.size() - 1)
            HistoryList.erase(HistoryList.begin() + HistoryIndex + 1, HistoryList.end());
        HistoryList.append(u);
        at = int(HistoryList.size()) - 1;
    }
    HistoryIndex = at;
    if (UpdateCombo) {
        UpdateCombo = false;
        AddressList.removeAll(u);
        AddressList.prepend(u);
    }
    Address = u;
}

std::optional<QString> TWebHistory::BackTarget() const
{
    if (HistoryIndex > 0 && HistoryIndex <= HistoryList.size())
        return HistoryList.at(HistoryIndex - 1);
    return std::nullopt;
}

std::optional<QString> TWebHistory::ForwardTarget() const
{
    if (HistoryIndex >= 0 && HistoryIndex < HistoryList.size() - 1)
        return HistoryList.at(HistoryIndex + 1);
    return std::nullopt;
}

bool TWebHistory::BackEnabled() const
{
    return !HistoryList.isEmpty() && HistoryIndex > 0;
}

bool TWebHistory::ForwardEnabled() const
{
    return !HistoryList.isEmpty() && HistoryIndex < HistoryList.size() - 1;
}
