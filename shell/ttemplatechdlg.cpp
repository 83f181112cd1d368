/*
 * Picks the imaging channel a new workspace copies from. GetTemplateChIndex collects the file's
 * enabled scanning channels and answers at once when there are none or one. Otherwise it fills the
 * program's single TTemplateChDlg list with their names, each item carrying its channel number,
 * and shows the dialog modally over the calling window. TemplateChDlg makes the dialog once and
 * reuses it, so each call clears and refills its list.
 */
#include "shell/ttemplatechdlg.h"

#include "common/widgets/captionfit.h"
#include "common/widgets/modalscope.h"
#include "datafile/tjovfile.h"
#include "viewer/documentmodalhold.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

TTemplateChDlg::TTemplateChDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Template Channel for Workspace"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(
        tr("Select the channel you want to use as a template for the new workspace"), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    ListBox1 = new QListWidget(this);
    layout->addWidget(ListBox1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    ResizeForCaption(this, std::max(sizeHint().width(), 340), std::max(sizeHint().height(), 220));
}

TTemplateChDlg *TemplateChDlg()
{
    static QPointer<TTemplateChDlg> dialog;
    if (!dialog) {
        dialog = new TTemplateChDlg;
        // The dialog has no parent, so this post routine deletes it when the application object
        // goes. If it is destroyed sooner, the QPointer turns null and the next call makes a new
        // one.
        qAddPostRoutine([] { delete dialog.data(); });
    }
    return dialog.data();
}

int GetTemplateChIndex(TJovFile &file, QWidget *window)
{
    std::vector<int> enabled;
    for (int c = 0; c < ScanningChCount; ++c)
        if (file.GetScanningChsEnabled(c))
            enabled.push_back(c);
    // No channel can be a template: the caller makes no workspace.
    if (enabled.empty())
        return -1;
    if (enabled.size() == 1)
        return enabled.front();
    TTemplateChDlg *dlg = TemplateChDlg();
    dlg->ListBox1->clear();
    for (int c : enabled) {
        auto *item = new QListWidgetItem(file.GetScanningChsName(c), dlg->ListBox1);
        item->setData(Qt::UserRole, c);
    }
    // With the first row preselected, OK or Cancel without a click still answers a channel.
    dlg->ListBox1->setCurrentRow(0);
    // The file stands until the handler returns to the event loop, closed or not.
    execGuarded(window, *dlg, std::make_unique<TDocumentModalHold>(&file, nullptr));
    if (file.Closing())
        return -1;
    const QListWidgetItem *chosen = dlg->ListBox1->currentItem();
    // The answer is the number stored in the item, not its row: with channels 0 and 2 enabled,
    // picking the second row answers 2.
    return chosen ? chosen->data(Qt::UserRole).toInt() : enabled.front();
}
