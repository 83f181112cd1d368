#include "viewer/tcommandlist.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

// An item whose command is not built stays disabled whatever the window's
// rule says; once built it follows the rule, and a handler runs on trigger.
TEST(TCommandList, UnbuiltItemsStayDisabledAndBuiltOnesFollowTheirRule)
{
    struct Window : QObject
    {
        int runs = 0;
        void run() { ++runs; }
    } window;
    QMenu menu;
    TCommandList commands;
    QAction *later = commands.add(&menu, QStringLiteral("Later"), false);
    QAction *now = commands.add(&menu, QStringLiteral("Now"), &window, &Window::run);
    EXPECT_EQ(commands.items(), (std::vector<QAction *>{later, now}));
    EXPECT_FALSE(commands.built(later));
    EXPECT_TRUE(commands.built(now));

    EXPECT_FALSE(later->isEnabled());
    commands.enable(later, true);
    EXPECT_FALSE(later->isEnabled());
    commands.build(later);
    EXPECT_TRUE(commands.built(later));
    commands.enable(later, true);
    EXPECT_TRUE(later->isEnabled());

    commands.enable(now, false);
    EXPECT_FALSE(now->isEnabled());
    commands.enable(now, true);
    now->trigger();
    EXPECT_EQ(window.runs, 1);

    // An item made outside the list follows the rule once built.
    QAction *outside = menu.addAction(QStringLiteral("Outside"));
    commands.enable(outside, true);
    EXPECT_FALSE(outside->isEnabled());
    commands.build(outside);
    commands.enable(outside, true);
    EXPECT_TRUE(outside->isEnabled());
}

// A caption can stand in several submenus: the menu picks which.
TEST(TCommandList, FindsByCaptionOnTheGivenMenu)
{
    QMenu lowPass, median;
    TCommandList commands;
    QAction *first = commands.add(&lowPass, QStringLiteral("5 x 5"), false);
    QAction *second = commands.add(&median, QStringLiteral("5 x 5"), false);

    EXPECT_EQ(commands.find(QStringLiteral("5 x 5")), first);
    EXPECT_EQ(commands.find(QStringLiteral("5 x 5"), &median), second);
    EXPECT_EQ(commands.find(QStringLiteral("3 x 3")), nullptr);
    EXPECT_EQ(commands.find(QStringLiteral("5 x 5"), &lowPass), first);
}
