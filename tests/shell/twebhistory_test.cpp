// The blog window's history without a browser: the rule run before each
// navigation, back and forward, and the address list.

#include "shell/twebhistory.h"

#include <gtest/gtest.h>

namespace {

// Navigations the page makes by itself (links), as the browser reports them.
void visit(TWebHistory &h, std::initializer_list<const char *> addresses)
{
    for (const char *a : addresses)
        h.BeforeNavigate(QString::fromLatin1(a));
}

} // namespace

TEST(WebHistory, ANewPageAfterGoingBackCutsTheEntriesAfterIt)
{
    // A fresh history holds no visited entries: the index is -1 and there is no back or forward
    // target, so the start address is not a history entry.
    TWebHistory h(QStringLiteral("about:blank"));
    EXPECT_EQ(h.HistoryIndex, -1);
    EXPECT_FALSE(h.BackTarget());
    EXPECT_FALSE(h.ForwardTarget());
    // After A, B, C the index is 2, so the back target is the entry at 1, B.
    visit(h, {"A", "B", "C"});
    ASSERT_EQ(h.BackTarget(), QStringLiteral("B"));
    // Navigating to the back target's address finds B already listed, so the index moves to 1 and
    // nothing is appended; C stays as the forward entry.
    h.BeforeNavigate(*h.BackTarget());
    EXPECT_EQ(h.HistoryIndex, 1);
    EXPECT_TRUE(h.ForwardEnabled());
    // D is unknown, so the entries after index 1 (C) are cut before D is appended: the list
    // becomes A, B, D with index 2 and no forward target.
    visit(h, {"D"});
    EXPECT_EQ(h.HistoryList, (QStringList{"A", "B", "D"}));
    EXPECT_EQ(h.HistoryIndex, 2);
    EXPECT_FALSE(h.ForwardEnabled());
    EXPECT_EQ(h.BackTarget(), QStringLiteral("B"));
    EXPECT_EQ(h.Address, QStringLiteral("D"));
}

TEST(WebHistory, AKnownAddressOnlyMovesTheIndex)
{
    TWebHistory h(QStringLiteral("about:blank"));
    // The second A matches entry 0, so the list keeps three entries and only the index returns to
    // 0. That leaves nothing behind and B ahead.
    visit(h, {"A", "B", "C", "A"});
    EXPECT_EQ(h.HistoryList, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(h.HistoryIndex, 0);
    EXPECT_FALSE(h.BackEnabled());
    EXPECT_TRUE(h.ForwardEnabled());
    EXPECT_EQ(h.ForwardTarget(), QStringLiteral("B"));
}

TEST(WebHistory, OnlyTheWindowsOwnNavigationsReachTheAddressList)
{
    TWebHistory h(QStringLiteral("about:blank"));
    EXPECT_EQ(h.AddressList, QStringList{"about:blank"});
    // With UpdateCombo set, A goes to the front of the address list and the flag is cleared. B, a
    // link followed in the page, is then not added.
    h.UpdateCombo = true;
    visit(h, {"A", "B"}); // B: a link followed in the page
    EXPECT_EQ(h.AddressList, (QStringList{"A", "about:blank"}));
    EXPECT_FALSE(h.UpdateCombo);
    h.UpdateCombo = true;
    // about:blank is already in the address list; it moves to the front instead of appearing
    // twice.
    visit(h, {"about:blank"});
    EXPECT_EQ(h.AddressList, (QStringList{"about:blank", "A"}));
    EXPECT_EQ(h.Address, QStringLiteral("about:blank"));
}

TEST(WebHistory, ButtonsWithoutAHistory)
{
    TWebHistory h(QStringLiteral("about:blank"));
    EXPECT_FALSE(h.BackEnabled());
    EXPECT_FALSE(h.ForwardEnabled());
    // One entry alone gives neither a back nor a forward target.
    visit(h, {"A"});
    EXPECT_FALSE(h.BackEnabled());
    EXPECT_FALSE(h.ForwardEnabled());
}
