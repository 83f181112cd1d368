/*
 * Implements the three debugger dialogs. TBreakpointDlg lists every breakpoint with a check box,
 * and after OK, Apply copies the checks back by position. TEvalForm and TVariablesForm call
 * ScriptDebug while a ModalScope serves waits, so the UI keeps running while the script thread
 * answers. Each keeps a busy flag against re-entry and returns without touching its widgets when
 * the dialog was closed during the wait. The variables tree holds frames at the top, fills a
 * node's children only on its first expansion, and stores what each node needs in item data roles.
 */
#include "scripting/widgets/tscriptdebugforms.h"

#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/windowplacement.h"

#include "common/u16text.h"

#include "scripting/tbreakpoints.h"
#include "scripting/tscriptdebugclient.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using orlix::fromU16;
using orlix::toU16;

namespace {

// "Courier", or the system's fixed font where it is missing.
QFont courierFont()
{
    // Asks for a fixed-pitch face; if the matched font is not fixed-pitch, the system fixed font
    // replaces it.
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    if (!QFontInfo(font).fixedPitch())
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

// What a node of the variables tree keeps.
enum Role {
    // Consecutive data roles starting at Qt::UserRole. Every node keeps FrameRole, and variable
    // nodes also keep the rest.
    FrameRole = Qt::UserRole,
    FullNameRole,
    TypeRole,
    ValueRole,
    FilledRole,
    VariableRole, // a variable, not a frame
};

} // namespace

TBreakpointDlg::TBreakpointDlg(const TBreakpoints &breakpoints,
                               const std::vector<QString> &captions, QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this))
{
    setWindowTitle(tr("Enable/Disable Breakpoints"));
    KeepInPlacementArea(this, QSize(512, 303));
    m_list->setFont(courierFont());
    for (int i = 0; i < breakpoints.Count(); ++i) {
        const int section = breakpoints.GetBkptScripletIndex(i);
        const QString caption = section >= 0 && size_t(section) < captions.size()
                                    ? captions[size_t(section)]
                                    : QString();
        auto *item = new QListWidgetItem(
            tr(" Section code %1 , Line %2").arg(caption).arg(breakpoints.GetBkptLineIndex(i) + 1),
            m_list);
        // Row i stands for breakpoint i; Apply relies on the breakpoints keeping that order while
        // the dialog is open.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(breakpoints.GetBkEnabled(i) ? Qt::Checked : Qt::Unchecked);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

void TBreakpointDlg::Apply(TBreakpoints &breakpoints) const
{
    for (int i = 0; i < m_list->count(); ++i)
        breakpoints.SetBkptEnabled(i, m_list->item(i)->checkState() == Qt::Checked);
}

TEvalForm::TEvalForm(QWidget *parent)
    : QDialog(parent), m_expression(new QLineEdit(this)), m_result(new QLineEdit(this)),
      m_evaluate(new QPushButton(tr("Evaluate Expression"), this))
{
    setWindowTitle(tr("Evaluate Window"));
    KeepInPlacementArea(this, QSize(482, 169));
    m_result->setReadOnly(true);
    // The button is enabled only while the expression is non-empty, and as the default button it
    // is pressed by Enter in the field.
    m_evaluate->setEnabled(false);
    m_evaluate->setDefault(true);
    connect(m_expression, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_evaluate->setEnabled(!text.isEmpty()); });
    connect(m_evaluate, &QPushButton::clicked, this, &TEvalForm::Evaluate);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *form = new QFormLayout;
    form->addRow(tr("Expression:"), m_expression);
    form->addRow(tr("Result:"), m_result);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addWidget(m_evaluate);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
}

void TEvalForm::Evaluate()
{
    // The wait for the script thread serves events: a second press meanwhile does nothing.
    if (m_busy || m_expression->text().isEmpty())
        return;
    m_busy = true;
    std::u16string text, error;
    // The form stands while the script thread answers; once closed it shows nothing.
    const ModalScope scope(this);
    const orlix::EventPumpScope serving = scope.serveWaits();
    // Frame 0 is the innermost, where the script stopped.
    const bool ok = ScriptDebug::Evaluate(0, toU16(m_expression->text()), &text, &error);
    // A closed form returns at once, before any widget is touched.
    if (scope.closed())
        return;
    // Example: a failure with error "Type mismatch" shows "Error: Type mismatch"; a failure
    // without an error clears the field.
    if (ok)
        m_result->setText(fromU16(text));
    else if (!error.empty()) // the engine's reason; none when the run ended meanwhile
        m_result->setText(tr("Error: %1").arg(fromU16(error)));
    else
        m_result->clear();
    m_busy = false;
}

TVariablesForm::TVariablesForm(const std::vector<ScriptStackFrame> &frames, const QString &script,
                               QWidget *parent)
    : QDialog(parent), m_tree(new QTreeWidget(this)), m_shortName(new ElidedLabel(this)),
      m_longName(new ElidedLabel(this)), m_type(new ElidedLabel(this)),
      m_value(new QLineEdit(this)), m_update(new QPushButton(tr("Update"), this)),
      m_script(new QPlainTextEdit(this))
{
    setWindowTitle(tr("Variables"));
    KeepInPlacementArea(this, QSize(482, 506));
    m_tree->setFont(courierFont());
    m_tree->setHeaderHidden(true);
    m_script->setReadOnly(true);
    m_script->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_script->setPlainText(script);
    m_update->setEnabled(false);

    // One node per frame, innermost first; members are read when expanded,
    // so objects that refer to themselves expand only as far as asked.
    for (size_t i = 0; i < frames.size(); ++i) {
        auto *item = new QTreeWidgetItem(m_tree);
        item->setText(0, frames[i].procedure.empty() ? tr("Global code")
                                                     : fromU16(frames[i].procedure));
        // FrameRole is the frame's position in frames and is passed back to the script thread as
        // the frame number. The indicator is forced on so that a node with no children yet can be
        // expanded at all.
        item->setData(0, FrameRole, int(i));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    connect(m_tree, &QTreeWidget::itemExpanded, this, &TVariablesForm::Expand);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { ShowSelected(); });
    connect(m_update, &QPushButton::clicked, this, &TVariablesForm::Update);

    auto *form = new QFormLayout;
    form->addRow(tr("Short Name:"), m_shortName);
    form->addRow(tr("Long Name:"), m_longName);
    form->addRow(tr("Type:"), m_type);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(m_value);
    valueRow->addWidget(m_update);
    form->addRow(tr("Value:"), valueRow);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 3);
    layout->addLayout(form);
    layout->addWidget(m_script, 2);
    layout->addWidget(close);
}

void TVariablesForm::Expand(QTreeWidgetItem *item)
{
    // A node is filled once. An expansion while another call is waiting is ignored, and since that
    // node is not marked filled, it fills on a later expansion.
    if (!item || item->data(0, FilledRole).toBool() || m_busy)
        return;
    m_busy = true;
    // Marked filled before the wait, so a second itemExpanded for this node during it does
    // nothing.
    item->setData(0, FilledRole, true);
    const int frame = item->data(0, FrameRole).toInt();
    std::vector<ScriptVariable> members;
    {
        const ModalScope scope(this);
        const orlix::EventPumpScope serving = scope.serveWaits();
        // A frame node has no FullNameRole, so its empty full name asks for the frame's own
        // variables, while a variable's full name asks for its members.
        ScriptDebug::Variables(ULONG(frame), toU16(item->data(0, FullNameRole).toString()),
                               &members);
        if (scope.closed())
            return;
    }
    for (const ScriptVariable &v : members) {
        auto *child = new QTreeWidgetItem(item);
        child->setText(0, fromU16(v.name));
        // Children inherit the frame, so their own expansion and Update address the same frame.
        child->setData(0, FrameRole, frame);
        child->setData(0, FullNameRole, fromU16(v.fullName));
        child->setData(0, TypeRole, fromU16(v.typeName));
        child->setData(0, ValueRole, fromU16(v.value));
        child->setData(0, VariableRole, true);
        // Only members reported as having children can be expanded.
        child->setChildIndicatorPolicy(v.hasChildren ? QTreeWidgetItem::ShowIndicator
                                                     : QTreeWidgetItem::DontShowIndicator);
    }
    // An empty answer removes the expand arrow, so the node no longer looks expandable.
    if (members.empty())
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    m_busy = false;
}

void TVariablesForm::ShowSelected()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // A frame node or no selection clears the fields and disables Update.
    const bool variable = item && item->data(0, VariableRole).toBool();
    m_shortName->setText(variable ? item->text(0) : QString());
    m_longName->setText(variable ? item->data(0, FullNameRole).toString() : QString());
    m_type->setText(variable ? item->data(0, TypeRole).toString() : QString());
    m_value->setText(variable ? item->data(0, ValueRole).toString() : QString());
    m_update->setEnabled(variable);
}

void TVariablesForm::Update()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !item->data(0, VariableRole).toBool() || m_busy)
        return;
    m_busy = true;
    // By the full name: a member's short name may name another variable.
    const QString value = m_value->text();
    const ModalScope scope(this);
    const orlix::EventPumpScope serving = scope.serveWaits();
    // The frame number and full name come from the node's data, not from the labels shown.
    const bool set = ScriptDebug::SetVariable(ULONG(item->data(0, FrameRole).toInt()),
                                              toU16(item->data(0, FullNameRole).toString()),
                                              toU16(value), nullptr);
    if (scope.closed())
        return;
    // On success the node keeps the text as typed, not a value read back. On failure the node
    // keeps its old value though the field still shows the new text.
    if (set)
        item->setData(0, ValueRole, value);
    m_busy = false;
}
