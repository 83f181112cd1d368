#pragma once
// The tool bar of the program's windows. Its buttons and controls that find
// no room in one row go on to further rows, so that every command stays on
// the screen at every width the window can take (a tool bar outside a main
// window would hide them behind an extension button that opens nothing).

#include <QPointer>
#include <QWidget>

#include <map>

class QAction;

class ToolStrip : public QWidget
{
    Q_OBJECT
public:
    explicit ToolStrip(QWidget *parent = nullptr);
    ~ToolStrip() override;

    // Places a control (a button, a check box, a track bar, a group of
    // controls) after the others; the action returned shows and hides it.
    // QWidget's addAction adds a button for an action in the same way. A
    // control that expands horizontally takes the room its row has left.
    QAction *addWidget(QWidget *widget);
    // A line between groups of controls.
    QAction *addSeparator();
    // The control that stands for action (its button for a plain action).
    QWidget *widgetForAction(QAction *action) const;

    // The height of the rows that the strip needs at width: the window's
    // own layout asks it, and so do windows that place their parts by hand.
    int heightForWidth(int width) const override;

protected:
    void actionEvent(QActionEvent *event) override;

private:
    class RowLayout;
    RowLayout *m_rows;
    // A control deleted by its window leaves its entry empty.
    std::map<QAction *, QPointer<QWidget>> m_widgets;
};
