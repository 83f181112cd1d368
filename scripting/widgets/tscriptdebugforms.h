#pragma once
// The script debugger's dialogs: the breakpoint list to enable and disable,
// the evaluation window and the variables window. The last two act on the
// script stopped at its break through the script thread.

#include "common/widgets/elidedlabel.h"
#include "platform/script/activscp.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBreakpoints;

class TBreakpointDlg : public QDialog
{
    Q_OBJECT
public:
    // captions: the selector's name of each section.
    TBreakpointDlg(const TBreakpoints &breakpoints, const std::vector<QString> &captions,
                   QWidget *parent);
    QListWidget *List() const { return m_list; }
    // Copies each item's check to the breakpoint of the same position.
    void Apply(TBreakpoints &breakpoints) const;

private:
    QListWidget *m_list;
};

class TEvalForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEvalForm(QWidget *parent);
    QLineEdit *Expression() const { return m_expression; }
    QLineEdit *Result() const { return m_result; }
    QPushButton *EvaluateButton() const { return m_evaluate; }
    // Evaluates the expression in the innermost frame; the result is empty
    // when it fails.
    void Evaluate();

private:
    QLineEdit *m_expression;
    QLineEdit *m_result;
    QPushButton *m_evaluate;
    bool m_busy = false;
};

class TVariablesForm : public QDialog
{
    Q_OBJECT
public:
    // frames: the stopped script's frames, innermost first; script: the combined text.
    TVariablesForm(const std::vector<ScriptStackFrame> &frames, const QString &script,
                   QWidget *parent);
    QTreeWidget *Tree() const { return m_tree; }
    QLineEdit *Value() const { return m_value; }
    QPushButton *UpdateButton() const { return m_update; }
    ElidedLabel *ShortName() const { return m_shortName; }
    ElidedLabel *LongName() const { return m_longName; }
    ElidedLabel *TypeName() const { return m_type; }
    // Fills a node's children the first time it is expanded.
    void Expand(QTreeWidgetItem *item);
    // Assigns the value field to the selected variable by its full name.
    void Update();

private:
    void ShowSelected();

    QTreeWidget *m_tree;
    ElidedLabel *m_shortName;
    ElidedLabel *m_longName;
    ElidedLabel *m_type;
    QLineEdit *m_value;
    QPushButton *m_update;
    QPlainTextEdit *m_script;
    bool m_busy = false;
};
