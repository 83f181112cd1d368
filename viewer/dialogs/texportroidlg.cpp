/*
 * Sends each ROI of a viewer to MATLAB as an n × 2 double array of its pixel x and y coordinates.
 * ExportROIMasks builds each array and sends it through FrameMatrix::PutFullMatrix, stopping at
 * the first failure or once closed() says the dialog is gone. The dialog collects a base name and
 * a workspace. BitBtn1Click connects to MATLAB, starting it if needed, runs the export under a
 * wait cursor and a modal scope that serves the waits, then reports any failure and accepts.
 */
#include "viewer/dialogs/texportroidlg.h"

#include "common/matlabconnection.h"
#include "common/widgets/captionfit.h"
#include "common/widgets/elidedlabel.h"
#include "common/widgets/modalscope.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"
#include "common/widgets/windowplacement.h"
#include "datafile/framematrix.h"
#include "datafile/troilist.h"
#include "platform/com/comerror.h"
#include "platform/com/safearray.h"
#include "viewer/dialogs/dialogsupport.h"
#include "viewer/image/tviewer.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using orlix::com::ComPtr;
using orlix::com::SafeArray;

QString ExportROIMasks(IDispatch *matlab, const TROIList &rois, const QString &baseName,
                       const QString &workspace, const std::function<bool()> &closed)
{
    for (std::int32_t i = 0; i < rois.Count(); ++i) {
        const TSimpleROI &roi = *rois.GetROIs(i);
        // A negative pixel count is clamped to 0, which sends an empty 0 × 2 array.
        const ULONG n = ULONG(std::max(roi.PixelCount(), 0));
        // Column 0 the X, column 1 the Y of each pixel; the first index runs fastest.
        SafeArray xy(VT_R8, {SAFEARRAYBOUND{n, 0}, SAFEARRAYBOUND{2, 0}});
        // An allocation failure ends the loop; arrays already sent stay.
        if (!xy)
            return QStringLiteral("Out of memory");
        {
            const SafeArray::Access<double> out(xy);
            for (ULONG j = 0; j < n; ++j) {
                const TPoint p = roi.GetPixels(std::int32_t(j));
                out[j] = p.x;
                // With n = 3 pixels, out[0..2] hold the x values and out[3..5] the y values.
                out[n + j] = p.y;
            }
        }
        try {
            const HRESULT hr = FrameMatrix::PutFullMatrix(
                matlab, baseName + QStringLiteral("_") + QString::number(i + 1), workspace, xy);
            // Checked before the result, so a close during the wait returns empty and that
            // transfer's failure goes unreported.
            if (closed && closed())
                return {};
            // A failing HRESULT throws ComError, whose text becomes the returned message.
            orlix::com::throwIfFailed(hr, "PutFullMatrix");
        } catch (const orlix::com::ComError &e) {
            return QString::fromUtf8(e.what());
        }
    }
    return {};
}

TExportROIDlg::TExportROIDlg(QWidget *parent) : QDialog(parent)
{
    setFont(DialogFont());
    setWindowTitle(tr("Export ROI Masks to Matlab"));
    auto *layout = new QHBoxLayout(this);
    auto *groups = new QVBoxLayout;

    auto *names = new QGroupBox(tr(" Mask Names  "), this);
    auto *namesLayout = new QFormLayout(names);
    Edit3 = new QLineEdit(QStringLiteral("ROI_XY"), names);
    Label6 = new ElidedLabel(names); // the name typed
    Label6->setWordWrap(true);
    namesLayout->addRow(tr("Base Name"), Edit3);
    namesLayout->addRow(Label6);
    groups->addWidget(names);

    auto *workspace = new QGroupBox(tr(" Matlab  Workspace"), this);
    auto *workspaceLayout = new QVBoxLayout(workspace);
    ListBox1 = new QListWidget(workspace);
    // The entry texts go to MATLAB unchanged as workspace names.
    ListBox1->addItems({QStringLiteral("base"), QStringLiteral("workspace")});
    ListBox1->setCurrentRow(0);
    // Tall enough for exactly two rows plus the frame.
    ListBox1->setMaximumHeight(ListBox1->sizeHintForRow(0) * 2 + 2 * ListBox1->frameWidth() + 4);
    workspaceLayout->addWidget(ListBox1);
    groups->addWidget(workspace);
    groups->addStretch();
    layout->addLayout(groups, 1);

    BitBtn1 = new QPushButton(tr("Export"), this);
    BitBtn2 = new QPushButton(tr("&Cancel"), this);
    BitBtn1->setDefault(true);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(Edit3, &QLineEdit::textChanged, this, &TExportROIDlg::Edit3Change);
    connect(BitBtn1, &QPushButton::clicked, this, &TExportROIDlg::BitBtn1Click);
    // Cancel rejects directly, and nothing is sent.
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Fills the label for the default name before the first show.
    Edit3Change();
    ResizeForCaption(this, 378, 220);
    // Centred on the screen below the main window at each show.
    KeepCentredInPlacementArea(this, size());
}

void TExportROIDlg::InitGUI(TViewer *aViewer)
{
    viewer = aViewer;
    // Each use starts with "base", while the base name keeps its last text.
    ListBox1->setCurrentRow(0);
}

void TExportROIDlg::Edit3Change()
{
    Label6->setText(tr("Masks will be exported as ") + Edit3->text() + tr("_1 etc..."));
}

QString TExportROIDlg::SelectedWorkspace() const
{
    // The entry's text goes to the server as it stands, as the frame export does.
    const QListWidgetItem *entry = ListBox1->currentItem();
    // With no current entry, "base" is used.
    return entry ? entry->text() : QStringLiteral("base");
}

void TExportROIDlg::BitBtn1Click()
{
    QString failure;
    {
        // The wait cursor and modal scope end with this block, before any message appears.
        WaitCursor wait;
        // The transfers wait: the dialog stands, its viewer and document stand
        // under the wait that runs the dialog, and a close of either stops them.
        const ModalScope scope(this);
        const orlix::EventPumpScope serving = scope.serveWaits();
        const auto closed = [this, &scope] { return scope.closed() || modalDialogOrphaned(this); };
        // Held for the export: the connection may end meanwhile.
        ComPtr<IDispatch> matlab(MatlabConnection::matlab());
        // Tries one start, then reads the connection again.
        if (!matlab) {
            MatlabConnection::startMatlab();
            matlab = ComPtr<IDispatch>(MatlabConnection::matlab());
        }
        // Returns without accept(): a closed or orphaned dialog is not used any further.
        if (closed())
            return;
        if (!matlab)
            ShowDialogError(tr("Cannot start Matlab"), this);
        else if (viewer)
            failure = ExportROIMasks(matlab.get(), viewer->ROIList, Edit3->text(),
                                     SelectedWorkspace(), closed);
        if (closed())
            return;
    }
    if (!failure.isEmpty())
        PromptService::showException(failure, this);
    accept();
}
