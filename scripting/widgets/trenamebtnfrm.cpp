/*
 * Builds the rename dialog: a list of the script buttons' names, an edit line with a Rename
 * button, and OK and Cancel. Clicking a name copies it into the edit line, and Rename writes the
 * edit line back into the selected row. Nothing leaves the list until the caller reads Names after
 * OK.
 */
#include "scripting/widgets/trenamebtnfrm.h"

#include "common/widgets/windowplacement.h"

#include "scripting/tscriptmodel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The title bar has no close or other title buttons, since CustomizeWindowHint comes with only
// WindowTitleHint. names is read from index 1, so row r of the list holds names[r + 1].
TRenameBtnFrm::TRenameBtnFrm(const std::array<QString, 11> &names, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("RenameBtnFrm"));
    setWindowTitle(tr("Rename Script Buttons"));
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(tr("Select a button:"), this));
    ListBox1 = new QListWidget(this);
    for (int i = 1; i <= TScriptModel::ButtonCount; ++i)
        ListBox1->addItem(names[i]);
    column->addWidget(ListBox1, 1);
    column->addWidget(new QLabel(tr("New name:"), this));
    auto *editRow = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    // Typing stops at MaxButtonName characters; Names cuts again, which also covers names that
    // came in longer.
    Edit1->setMaxLength(TScriptModel::MaxButtonName);
    editRow->addWidget(Edit1, 1);
    RenameBtn = new QPushButton(tr("Rename"), this);
    editRow->addWidget(RenameBtn);
    column->addLayout(editRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    column->addLayout(buttons);

    // Only a click refills the edit line. Moving the selection with the keys leaves the old text,
    // which Rename then writes into the newly selected row.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(RenameBtn, &QPushButton::clicked, this, [this] { RenameBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog opens on the first name with its text already in the edit line.
    ListBox1->setCurrentRow(0);
    ListBox1Click();

    KeepInPlacementArea(this, QSize(295, 304));
    CentreInPlacementArea(this);
}

void TRenameBtnFrm::ListBox1Click()
{
    if (const QListWidgetItem *item = ListBox1->currentItem())
        Edit1->setText(item->text());
}

void TRenameBtnFrm::RenameBtnClick()
{
    if (QListWidgetItem *item = ListBox1->currentItem())
        item->setText(Edit1->text());
}

std::array<QString, 11> TRenameBtnFrm::Names() const
{
    std::array<QString, 11> names;
    // Index 0 stays an empty string; row i - 1 fills index i.
    for (int i = 1; i <= TScriptModel::ButtonCount; ++i)
        names[i] = ListBox1->item(i - 1)->text().left(TScriptModel::MaxButtonName);
    return names;
}
