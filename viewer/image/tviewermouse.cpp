// The viewer's mouse tools: the cursor readout, the drawing tools that create
// ROIs, the line profile, ruler and area statistics, the relative-coordinate
// popup and the plots of a new ROI.
//
// Rubber bands, polygon crosses and the free-hand line are an overlay that
// the picture area paints over the frame (XOR in the cursor colour of the
// tool's channel; the free-hand line in copy mode), so a repaint never leaves
// half a band behind. A drag holds the mouse and its positions are clamped to
// the panel where it started, as if the pointer were confined there.

#include "viewer/image/tviewer.h"

#include "common/colorconv.h"
#include "common/floatformat.h"
#include "common/widgets/promptservice.h"
#include "common/widgets/waitcursor.h"
#include "datafile/tjovfile.h"
#include "viewer/dialogs/tplotroidlg.h"
#include "viewer/image/mousetools.h"
#include "viewer/roiplot/roiplotdata.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>
#include <limits>

namespace {

// Shares the polygon vertex limit of TROIList; a release that would go past it adds no vertex and
// shows an error dialog instead.
constexpr int MaxPolygonVertices = TROIList::MaxPolygonPoints;
// Caps the points a free-hand drag collects; moves after the cap still update the readout but add
// nothing.
constexpr int MaxFreeHandPoints = TROIList::MaxFreeHandPoints;

} // namespace

void TViewer::CreateMouseTools()
{
    CreateRectangularROI1 = MenuItem(ROIsMenu, "&Create &Rectangular ROI");
    CreateEllipticalROI1 = MenuItem(ROIsMenu, "Create &Elliptical ROI");
    CustomItem1 = MenuItem(ROIsMenu, "Create P&olygonal ROI");
    CreateFreehandROI1 = MenuItem(ROIsMenu, "Create Freehand ROI");
    CreateLineProfile1 = MenuItem(OperationsMenu, "Create Line Profile...");
    AreaStats1 = MenuItem(OperationsMenu, "Area Stats");
    Ruler1 = MenuItem(OperationsMenu, "Ruler");
    btnRect = findChild<QToolButton *>(QStringLiteral("btnRect"));
    btnEllipse = findChild<QToolButton *>(QStringLiteral("btnEllipse"));
    btnPolygon = findChild<QToolButton *>(QStringLiteral("btnPolygon"));
    btnFreehand = findChild<QToolButton *>(QStringLiteral("btnFreehand"));
    btnLineScan = findChild<QToolButton *>(QStringLiteral("btnLineScan"));
    btnRuler = findChild<QToolButton *>(QStringLiteral("btnRuler"));
    PopupMenu1 = findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    TeRadioButton4 = findChild<QRadioButton *>(QStringLiteral("TeRadioButton4"));

    // Each switch toggles its own check mark, so Qt's own toggle is undone
    // first; a switch that stops (no frames) then leaves everything as it was.
    const auto bind = [this](QAction *item, QToolButton *button, void (TViewer::*handler)()) {
        // The item is made checkable here so that the tool handlers alone decide its check mark.
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, item, handler](bool checked) {
            // Worked case: an unchecked item is clicked, Qt sets it to true, this line puts it
            // back to false, and the handler's own toggle then checks it, so the handler sees the
            // state from before the click.
            item->setChecked(!checked);
            (this->*handler)();
        });
        // Only AreaStats1 is bound without a button, so it has no mirror to keep in step.
        if (!button)
            return;
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, [this, button, handler](bool checked) {
            // The same undo as for the menu item, so that button and item go through one handler
            // and stay paired.
            button->setChecked(!checked);
            (this->*handler)();
        });
    };
    bind(CreateRectangularROI1, btnRect, &TViewer::CreateRectangularROI1Click);
    bind(CreateEllipticalROI1, btnEllipse, &TViewer::CreateEllipticalROI1Click);
    bind(CustomItem1, btnPolygon, &TViewer::CustomItem1Click);
    bind(CreateFreehandROI1, btnFreehand, &TViewer::ROIFreehandBtnClick);
    bind(CreateLineProfile1, btnLineScan, &TViewer::CreateLineProfile1Click);
    bind(Ruler1, btnRuler, &TViewer::RulerButtonClick);
    bind(AreaStats1, nullptr, &TViewer::AreaStats1Click);

    // The profile and the statistics are offered once a window shows them.
    const bool plots = bool(ROIPlots::plotHandler());
    const bool stats = bool(ROIPlots::areaStatsHandler());
    for (QAction *a :
         {CreateRectangularROI1, CreateEllipticalROI1, CustomItem1, CreateFreehandROI1, Ruler1})
        m_commands.build(a);
    if (plots)
        m_commands.build(CreateLineProfile1);
    if (stats)
        m_commands.build(AreaStats1);
    for (QAction *a : {CreateRectangularROI1, CreateEllipticalROI1, CustomItem1, CreateFreehandROI1,
                       Ruler1, CreateLineProfile1, AreaStats1})
        enableCommand(a, true);
    // btnLineScan is left out of this loop because its enabled state depends on the plot handler.
    for (QToolButton *b : {btnRect, btnEllipse, btnPolygon, btnFreehand, btnRuler})
        b->setEnabled(true);
    btnLineScan->setEnabled(plots);

    QAction *setRelative = MenuItem(PopupMenu1, "Set Relative XY");
    QAction *resetRelative = MenuItem(PopupMenu1, "Reset Relative XY");
    for (QAction *a : {setRelative, resetRelative}) {
        m_commands.build(a);
        a->setEnabled(true);
    }
    // mouseCurrentX/Y hold the frame position of the last right or middle press on a panel, so the
    // popup opened by that click sets the origin there. For example, set at (40,25) with the
    // pointer later at (50,30), the readout gets (10,5) before unit conversion.
    connect(setRelative, &QAction::triggered, this, [this] {
        relX = mouseCurrentX;
        relY = mouseCurrentY;
    });
    // A zero origin makes the readout show absolute frame coordinates again.
    connect(resetRelative, &QAction::triggered, this, [this] { relX = relY = 0; });

    // The readout follows the mouse without a button held.
    FrameView->setMouseTracking(true);
}

// ---------------------------------------------------------------- coordinates

int TViewer::ScreenToFrameX(int c, int x) const
{
    // Returns 0 for a channel outside 0..3 or when no file is open; otherwise it converts using
    // that panel's left edge, the zoom index and the frame width.
    if (c < 0 || c >= 4 || !mpFile)
        return 0;
    return MouseTools::ScreenToFrame(x, chRect[std::size_t(c)].left, fZoomIndex,
                                     mpFile->FrameWidth());
}

// Every panel is measured from the top edge of panel 0, so the Y conversion needs no channel.
int TViewer::ScreenToFrameY(int y) const
{
    if (!mpFile)
        return 0;
    return MouseTools::ScreenToFrame(y, chRect[0].top, fZoomIndex, mpFile->FrameHeight());
}

// Callers treat a negative result as a point outside every displayed panel.
int TViewer::ChannelAtPoint(int x, int y) const
{
    return MouseTools::ChannelAtPoint(chRect, fChsDisplayed, x, y);
}

// Builds the frame-space rectangle from the press anchor to (x,y) in that order and does not
// normalize it, so left may exceed right after an up-left drag.
TRect TViewer::DragShape(int c, int x, int y) const
{
    return TRect{ScreenToFrameX(c, anchorX), ScreenToFrameY(anchorY), ScreenToFrameX(c, x),
                 ScreenToFrameY(y)};
}

// ---------------------------------------------------------------- tool switches

void TViewer::ReleaseROITools(const QAction *except)
{
    // Only the four ROI shape tools are released here; the line profile, ruler and area stats keep
    // their check marks.
    const std::pair<QAction *, QToolButton *> tools[] = {{CreateRectangularROI1, btnRect},
                                                         {CreateEllipticalROI1, btnEllipse},
                                                         {CustomItem1, btnPolygon},
                                                         {CreateFreehandROI1, btnFreehand}};
    for (const auto &[item, button] : tools) {
        if (item == except)
            continue;
        // Only the polygon tool keeps work between presses: its vertices and crosses are dropped,
        // and the overlay is repainted to clear them.
        if (item == CustomItem1 && item->isChecked()) {
            // An unfinished polygon goes with its tool.
            if (mouseAction == maPolygonalROI)
                mouseAction = maNormal;
            vertice.clear();
            crossesOnScreen.clear();
            FrameView->update();
        }
        // The marks are cleared directly, not through the click handlers, so no prompts or further
        // resets run.
        item->setChecked(false);
        button->setChecked(false);
    }
}

// vertexCount is reset even when CheckHasFrames stops the switch.
void TViewer::ToggleShapeTool(QAction *item, QToolButton *button)
{
    vertexCount = 0;
    if (CheckHasFrames())
        return;
    // The button mirrors the item so that FormMouseDown, which reads the item, and FormMouseUp,
    // which reads some buttons, agree.
    item->setChecked(!item->isChecked());
    button->setChecked(item->isChecked());
    // Checking one shape tool unchecks the others, so at most one ROI shape tool stays checked.
    if (item->isChecked())
        ReleaseROITools(item);
}

void TViewer::CreateRectangularROI1Click()
{
    ToggleShapeTool(CreateRectangularROI1, btnRect);
}

void TViewer::CreateEllipticalROI1Click()
{
    ToggleShapeTool(CreateEllipticalROI1, btnEllipse);
}

void TViewer::CustomItem1Click()
{
    if (CheckHasFrames())
        return;
    CustomItem1->setChecked(!CustomItem1->isChecked());
    btnPolygon->setChecked(CustomItem1->isChecked());
    if (CustomItem1->isChecked()) {
        ReleaseROITools(CustomItem1);
        PromptService::messageDlg(
            QStringLiteral("Click on the right mouse button to close the polygon."), mtInformation,
            {mbOK}, this);
        // Unlike the drag tools, the polygon sets mouseAction as soon as it is switched on,
        // because its vertices come from successive left releases.
        mouseAction = maPolygonalROI;
    } else {
        mouseAction = maNormal;
    }
    // Vertices and crosses are cleared whether the tool is being turned on or off, so a fresh
    // polygon never inherits old points.
    vertexCount = 0;
    vertice.clear();
    crossesOnScreen.clear();
    FrameView->update();
}

// Clears the free-hand points in both directions; the drag itself starts at the next left press.
void TViewer::ROIFreehandBtnClick()
{
    if (CheckHasFrames())
        return;
    CreateFreehandROI1->setChecked(!CreateFreehandROI1->isChecked());
    btnFreehand->setChecked(CreateFreehandROI1->isChecked());
    if (CreateFreehandROI1->isChecked())
        ReleaseROITools(CreateFreehandROI1);
    vertexCount = 0;
    vertice.clear();
    verticeOnScreen.clear();
}

// The line profile and ruler skip CheckHasFrames and release no other tool; FormMouseDown then
// picks among checked tools by a fixed priority.
void TViewer::CreateLineProfile1Click()
{
    CreateLineProfile1->setChecked(!CreateLineProfile1->isChecked());
    btnLineScan->setChecked(CreateLineProfile1->isChecked());
}

void TViewer::RulerButtonClick()
{
    Ruler1->setChecked(!Ruler1->isChecked());
    btnRuler->setChecked(Ruler1->isChecked());
}

// The check follows mouseAction, not the old mark. In maNormal it always checks, so a second menu
// click leaves the tool checked. During another tool's drag it changes nothing.
void TViewer::AreaStats1Click()
{
    // The menu checks the tool; the end of its drag unchecks it.
    if (mouseAction == maNormal)
        AreaStats1->setChecked(true);
    else if (mouseAction == maStats)
        AreaStats1->setChecked(false);
}

void TViewer::UpdateROIMenu()
{
    // The ROI commands are enabled only when at least one ROI exists.
    const bool any = ROIList.Count() >= 1;
    // Items are looked up by caption, and a null result is skipped rather than enabled.
    for (QAction *a :
         {HideROIs, ShowROINumbers, MenuItem(ROIsMenu, "&Plot ROI..."),
          MenuItem(ROIsMenu, "&Delete all ROIs"),
          MenuItem(ROIsMenu, "E&xport ROI Masks to Matlab..."), MenuItem(ROIsMenu, "Save ROIs...")})
        if (a)
            enableCommand(a, any);
}

// ---------------------------------------------------------------- mouse events

bool TViewer::PictureMouseEvent(QEvent *event)
{
    // Returns true for the four mouse event types it routes, so the caller treats them as handled;
    // every other event goes back with false.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        FormMouseDown(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonDblClick: {
        // The second press of a double click, then the double click itself.
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends this event in place of a second press event, so it goes to FormMouseDown as
        // well; the release still arrives separately.
        FormMouseDown(mouse);
        if (mouse->button() == Qt::LeftButton)
            FormDblClick(mouse->position().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        FormMouseMove(static_cast<QMouseEvent *>(event));
        return true;
    case QEvent::MouseButtonRelease:
        FormMouseUp(static_cast<QMouseEvent *>(event));
        return true;
    default:
        return false;
    }
}

void TViewer::FormMouseDown(QMouseEvent *event)
{
    // FormMouseDown ignores presses while there are no frames to work on.
    if (!HasFrames())
        return;
    const QPoint p = event->position().toPoint();
    // A right or middle press only records the panel and frame point that Set Relative XY uses.
    // This is skipped while the polygon tool is on, because its right release closes the polygon.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        const int c = ChannelAtPoint(p.x(), p.y());
        if (!btnPolygon->isChecked() && c >= 0) {
            currentChannel = c;
            mouseCurrentX = ScreenToFrameX(c, p.x());
            mouseCurrentY = ScreenToFrameY(p.y());
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The table order sets priority when several tools are checked. For example, with both the
    // rectangle and the ruler checked, a press starts a rectangle.
    const std::pair<QAction *, TMouseAction> tools[] = {{CreateRectangularROI1, maRectangularROI},
                                                        {CreateEllipticalROI1, maEllipticROI},
                                                        {CustomItem1, maPolygonalROI},
                                                        {CreateFreehandROI1, maFreeHandROI},
                                                        {CreateLineProfile1, maLineProfile},
                                                        {AreaStats1, maStats},
                                                        {Ruler1, maRuler}};
    TMouseAction tool = maNormal;
    for (const auto &[item, action] : tools)
        if (item->isChecked()) {
            tool = action;
            break;
        }
    // With no tool checked, the press just selects the channel under the pointer, unless motion
    // correction is running.
    if (tool == maNormal && mouseAction != maMotionCorrection) {
        mouseAction = maNormal;
        currentChannel = ChannelAtPoint(p.x(), p.y());
        return;
    }
    const int c = ChannelAtPoint(p.x(), p.y());
    // A press outside every panel starts no tool and leaves currentChannel unchanged.
    if (c < 0)
        return;
    currentChannel = c;
    if (tool == maNormal)
        return; // a press of motion correction belongs to that feature
    mouseAction = tool;
    // Anchor and previous point start together, so the band begins with zero size.
    anchorX = prevX = p.x();
    anchorY = prevY = p.y();
    // The polygon gets no drag and no toolChannel here; its first vertex release fixes the panel.
    if (tool == maPolygonalROI)
        return; // vertices are taken at the release
    toolChannel = c;
    // Qt hands every move and the release to the widget that took the press,
    // wherever the pointer goes: the drag holds the mouse until its release.
    bDragging = true;
    switch (tool) {
    case maEllipticROI:
        band = Band::Ellipse;
        break;
    case maFreeHandROI:
        band = Band::FreeHand;
        // The free-hand path starts at the press, kept in frame coordinates for the ROI and in
        // screen coordinates for the overlay.
        vertice.push_back(TPoint{ScreenToFrameX(c, p.x()), ScreenToFrameY(p.y())});
        verticeOnScreen.push_back(TPoint{p.x(), p.y()});
        ++vertexCount;
        break;
    case maLineProfile:
    case maRuler:
        band = Band::Line;
        break;
    // Rectangular ROIs and area statistics both draw a rectangular band.
    default:
        band = Band::Rectangle;
        break;
    }
    FrameView->update();
}

void TViewer::UpdateReadout(int x, int y)
{
    // Off every panel the channel is reset to -1, and the labels keep their last text.
    const int c = ChannelAtPoint(x, y);
    if (c < 0) {
        currentChannel = -1;
        return;
    }
    currentChannel = c;
    Label3->setText(QStringLiteral("Ch") + QString::number(c + 1));
    const int fx = ScreenToFrameX(c, x), fy = ScreenToFrameY(y);
    // Reads the pixel of the current frame; callers have already checked that mpFile is set.
    const std::int16_t v = mpFile->GetPixelValue(fCurrentFrameIndex, c, fx, fy);
    const TQYFProperties &p = mpFile->Properties();
    MouseTools::PositionUnits units;
    units.microns = TeRadioButton4->isChecked();
    units.xzMovie = mpFile->ScanMode() == SM_XZ_MOVIE;
    units.micronsPerPixel = p.fMicronsPerPixel;
    units.magnification = p.fMagnification;
    units.xzSpan = p.fXZSpan;
    units.frameHeight = mpFile->FrameHeight();
    // The relative origin is subtracted in frame pixels, before PositionText applies the unit
    // settings.
    StatusLabel3->setText(MouseTools::PositionText(units, fx - relX, fy - relY));
    // Floating-point files show the scaled value with three decimals; others show the raw integer.
    StatusLabel4->setText(QStringLiteral("Pixel: ") +
                          (mpFile->IsFPFile() ? QString::asprintf("%.3f", mpFile->ScaleFP(c, v))
                                              : QString::number(v)));
}

void TViewer::FormMouseMove(QMouseEvent *event)
{
    if (!mpFile)
        return;
    QPoint p = event->position().toPoint();
    if (bDragging && toolChannel >= 0) {
        // During a drag the position is clamped to the panel where the press happened, so the
        // readout, the band and the final shape all stay inside it.
        const TPoint q = MouseTools::ClampToRect(chRect[std::size_t(toolChannel)], p.x(), p.y());
        p = QPoint(q.x, q.y);
    }
    UpdateReadout(p.x(), p.y());
    // The drag tools only move the band's free end; the shape is worked out at the release.
    switch (mouseAction) {
    case maRectangularROI:
    case maStats:
    case maEllipticROI:
    case maLineProfile:
    case maRuler:
        prevX = p.x();
        prevY = p.y();
        FrameView->update();
        break;
    case maFreeHandROI:
        // The line keeps its first 1024 points; the release creates the ROI.
        if (vertexCount < MaxFreeHandPoints) {
            vertice.push_back(TPoint{ScreenToFrameX(toolChannel, p.x()), ScreenToFrameY(p.y())});
            verticeOnScreen.push_back(TPoint{p.x(), p.y()});
            ++vertexCount;
            FrameView->update();
        }
        break;
    case maNormal:
        // While hovering, the status bar shows the 1-based number of the ROI under the pointer,
        // with ":Bkgnd" added when it is its channel's background ROI; with no ROI there it shows
        // just "ROI:".
        if (currentChannel >= 0) {
            roiPt = TPoint{ScreenToFrameX(currentChannel, p.x()), ScreenToFrameY(p.y())};
            const int i = ROIList.ROIOfPt(currentChannel, roiPt);
            QString text = QStringLiteral("ROI:");
            if (const TSimpleROI *roi = ROIList.GetROIs(i)) {
                text = QStringLiteral("ROI: ") + QString::number(i + 1);
                if (roi == ROIList.GetBackgroundROI(roi->Channel()))
                    text += QStringLiteral(":Bkgnd");
            }
            StatusLabel2->setText(text);
            // The screen position of the hover is kept next to its frame position in roiPt.
            mouseroiPt = TPoint{p.x(), p.y()};
        }
        break;
    default:
        break;
    }
}

void TViewer::EndDrag()
{
    bDragging = false;
}

void TViewer::FormMouseUp(QMouseEvent *event)
{
    if (!mpFile)
        return;
    // The unclamped position is kept for placing the popup menu, while the clamped one is used for
    // shapes.
    const QPoint at = event->position().toPoint();
    QPoint p = at;
    if (bDragging && toolChannel >= 0) {
        const TPoint q = MouseTools::ClampToRect(chRect[std::size_t(toolChannel)], p.x(), p.y());
        p = QPoint(q.x, q.y);
    }
    // Right releases never reach the tool cases below, so a right click during a drag leaves the
    // drag running.
    if (event->button() == Qt::RightButton) {
        if (btnPolygon->isChecked())
            ClosePolygon();
        else
            PopupMenu1->popup(FrameView->mapToGlobal(at));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // toolChannel is the panel of the press, so the shape is built in that panel even if the
    // release is elsewhere.
    const int c = toolChannel;
    switch (mouseAction) {
    case maRectangularROI:
    case maEllipticROI: {
        const bool ellipse = mouseAction == maEllipticROI;
        // mouseAction goes to maNormal first; the click handler then unchecks the tool, so each
        // rectangle or ellipse tool makes one shape per activation.
        mouseAction = maNormal;
        if (ellipse && CreateEllipticalROI1->isChecked())
            CreateEllipticalROI1Click();
        else if (!ellipse && CreateRectangularROI1->isChecked())
            CreateRectangularROI1Click();
        // The drag ends before CreateROIs opens its dialogs, so later mouse moves are no longer
        // clamped.
        EndDrag();
        const TRect shape = DragShape(c, p.x(), p.y());
        // The callback runs once for the press channel and once for each extra channel accepted,
        // each time with that channel's cursor colour.
        CreateROIs(c, [this, shape, ellipse](int ch, TColor color) {
            if (ellipse)
                ROIList.AddEllipticalROI(ch, shape, color);
            else
                ROIList.AddRectangularROI(ch, shape, color);
        });
        break;
    }
    case maFreeHandROI: {
        mouseAction = maNormal;
        EndDrag();
        // At least three points are needed. A click without any move leaves only the press point,
        // so no ROI is made.
        if (vertexCount > 2) {
            vertice.resize(std::size_t(vertexCount));
            const TPtsArray pts = vertice;
            CreateROIs(
                c, [this, pts](int ch, TColor color) { ROIList.AddFreeHandROI(ch, pts, color); });
        }
        // bClosing is checked after the dialogs; when it is set, the tool switch is not called.
        if (!bClosing && CreateFreehandROI1->isChecked())
            ROIFreehandBtnClick();
        vertexCount = 0;
        vertice.clear();
        verticeOnScreen.clear();
        // The band is cleared here even when no ROI was made, so the free-hand line does not stay
        // on screen.
        band = Band::None;
        FrameView->update();
        break;
    }
    case maLineProfile:
    case maRuler: {
        const bool ruler = mouseAction == maRuler;
        mouseAction = maNormal;
        EndDrag();
        // The band is removed before any dialog opens, so the line does not stay drawn behind it.
        band = Band::None;
        FrameView->update();
        const TRect shape = DragShape(c, p.x(), p.y());
        // The button states are read here; the click handlers keep them paired with the menu
        // items.
        if (!ruler && btnLineScan->isChecked()) {
            PlotLineProfile(c, shape);
            if (CreateLineProfile1->isChecked())
                CreateLineProfile1Click();
        } else if (ruler && btnRuler->isChecked()) {
            const TQYFProperties &props = mpFile->Properties();
            // Length is in frame pixels along the drag; for example, from (10,10) to (13,14) it is
            // 5.
            const double length =
                std::hypot(double(shape.left) - shape.right, double(shape.top) - shape.bottom);
            PromptService::messageDlg(
                MouseTools::RulerText(length, props.fMicronsPerPixel, props.fMagnification),
                mtInformation, {mbOK}, this);
            if (Ruler1->isChecked())
                RulerButtonClick();
        }
        break;
    }
    case maStats: {
        // This must run while mouseAction is still maStats, because that is the state in which
        // AreaStats1Click unchecks the tool.
        AreaStats1Click();
        mouseAction = maNormal;
        EndDrag();
        band = Band::None;
        FrameView->update();
        const TRect shape = DragShape(c, p.x(), p.y());
        // Without an installed stats handler the drag just ends and nothing is computed.
        if (const auto &stats = ROIPlots::areaStatsHandler())
            stats(this, *mpFile, fCurrentFrameIndex, c, shape);
        break;
    }
    case maPolygonalROI: {
        // Vertices lie in the panel of the first one; clicks elsewhere add none.
        const int v = ChannelAtPoint(p.x(), p.y());
        // Any panel may take the first vertex; later clicks outside that panel are ignored.
        if (v < 0 || (vertexCount > 0 && v != toolChannel))
            break;
        if (vertexCount < MaxPolygonVertices) {
            // Fixing toolChannel at the first vertex also lets PaintMouseOverlay draw the crosses,
            // since it draws nothing while toolChannel is negative.
            if (vertexCount == 0)
                toolChannel = v;
            vertice.push_back(TPoint{ScreenToFrameX(v, p.x()), ScreenToFrameY(p.y())});
            ++vertexCount;
            crossesOnScreen.push_back(p);
            FrameView->update();
        } else {
            PromptService::messageDlg(QStringLiteral("Polygons cannot have more than ") +
                                          QString::number(MaxPolygonVertices) +
                                          QStringLiteral(" vertice."),
                                      mtError, {mbOK}, this);
        }
        break;
    }
    case maNormal:
        // A plain left release stores the frame point under the pointer, in currentChannel's
        // panel.
        if (currentChannel >= 0)
            roiPt = TPoint{ScreenToFrameX(currentChannel, p.x()), ScreenToFrameY(p.y())};
        break;
    default:
        break;
    }
}

void TViewer::ClosePolygon()
{
    mouseAction = maNormal;
    // With fewer than three vertices no ROI is made, and the tool is simply switched off.
    if (vertexCount > 2 && toolChannel >= 0) {
        vertice.resize(std::size_t(vertexCount));
        const TPtsArray pts = vertice;
        CreateROIs(toolChannel,
                   [this, pts](int ch, TColor color) { ROIList.AddPolygonalROI(ch, pts, color); });
        // If the window began closing during the dialogs, nothing more is touched.
        if (bClosing)
            return;
    }
    CustomItem1Click(); // the tool being checked, this switches it off
    // CustomItem1Click has already cleared the vertices; the count is reset again whichever path
    // led here.
    vertexCount = 0;
}

// ---------------------------------------------------------------- creating ROIs

TPlotROIDlg *TViewer::PlotDialog()
{
    // A shared plot dialog is preferred; otherwise one is created once, parented to this viewer,
    // and reused.
    if (TPlotROIDlg *shared = PlotROIDlg())
        return shared;
    if (!m_ownPlotROIDlg)
        m_ownPlotROIDlg = new TPlotROIDlg(this);
    return m_ownPlotROIDlg;
}

void TViewer::CreateROIs(int channel, const std::function<void(int, TColor)> &add)
{
    // The window and its document stay while the dialogs run their loops.
    WithLoopScope([&] { CreateROIsGuarded(channel, add); });
}

void TViewer::CreateROIsGuarded(int channel, const std::function<void(int, TColor)> &add)
{
    // currentChannel is set to the channel of the new ROI before any dialog opens.
    currentChannel = channel;
    const auto endBand = [this] {
        band = Band::None;
        FrameView->update();
    };
    // A cancelled dialog or a refused range creates no ROI, and the band is removed.
    if (!AskROIFrameRange()) {
        if (!bClosing)
            endBand();
        return;
    }
    // bClosing is checked after every dialog, because the window may begin closing while a
    // dialog's loop runs.
    if (bClosing)
        return;
    add(channel, LUTs[std::size_t(channel)]->CursorColor());
    ReportNewROI();
    if (bClosing)
        return;
    // The offer appears only when more than one channel is displayed.
    if (ChannelDisplayedCount() > 1 &&
        PromptService::messageDlg(
            QStringLiteral("Do you want to create the same ROI in the other channels?"),
            mtInformation, {mbYes, mbNo}, this) == mrYes) {
        for (int ch = 0; ch < 4 && !bClosing; ++ch) {
            // Each other enabled channel asks for its own frame range; a cancel there skips only
            // that channel.
            if (!ChannelEnabled(ch) || ch == channel || !AskROIFrameRange() || bClosing)
                continue;
            add(ch, LUTs[std::size_t(ch)]->CursorColor());
            ReportNewROI();
        }
    }
    if (bClosing)
        return;
    // A successful creation redraws the frame with the new ROIs and refreshes the ROI menu.
    endBand();
    ShowFrame();
    UpdateROIMenu();
}

bool TViewer::AskROIFrameRange()
{
    TPlotROIDlg *dlg = PlotDialog();
    const int frames = mpFile->FrameCount();
    dlg->ComboBox1->clear();
    // The disabled combo lists 1 to Count+1 and selects the last entry, the number the new ROI
    // will get; with 3 ROIs it shows 4.
    for (int i = 1; i <= ROIList.Count() + 1; ++i)
        dlg->ComboBox1->addItem(QString::number(i));
    dlg->ComboBox1->setCurrentIndex(dlg->ComboBox1->count() - 1);
    dlg->ComboBox1->setEnabled(false);
    dlg->SpinEdit1->setRange(1, std::max(1, frames));
    dlg->SpinEdit1->setValue(1);
    // Any number may be typed; the check below refuses what lies outside.
    dlg->SpinEdit2->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    dlg->SpinEdit2->setValue(frames);
    if (execGuarded(this, *dlg) != QDialog::Accepted)
        return false;
    // When CheckBox1 is checked the range is not read, and ReportNewROI later skips the plot.
    if (dlg->CheckBox1->isChecked())
        return true;
    // The dialog counts frames from 1 and the stored range from 0. With 100 frames, entering 1 and
    // 100 gives 0..99; entering 101 gives 100, which is refused.
    roiFromFrame = dlg->SpinEdit1->value() - 1;
    roiToFrame = dlg->SpinEdit2->value() - 1;
    if (roiFromFrame < 0 || roiFromFrame >= frames || roiToFrame < 0 || roiToFrame >= frames ||
        roiToFrame < roiFromFrame) {
        PromptService::messageDlg(QStringLiteral("Invalid parameters"), mtError, {mbOK}, this);
        return false;
    }
    return true;
}

void TViewer::ReportNewROI()
{
    // The ROI just added is taken to be the last one in the list.
    if (PlotDialog()->CheckBox1->isChecked())
        return;
    const int index = ROIList.Count() - 1;
    if (!ROIList.GetROIs(index))
        return;
    // A one-frame range reports the ROI average; a longer one plots its time course.
    if (roiFromFrame == roiToFrame) {
        ReportROIAverage(index, roiFromFrame);
    } else {
        PlotROITimeCourse(index, roiFromFrame, roiToFrame);
    }
}

void TViewer::PlotROITimeCourse(int roiIndex, int from, int to)
{
    const ROIPlots::PlotHandler &plot = ROIPlots::plotHandler();
    if (!plot)
        return; // no plot window: the ROI alone is created
    // The wait cursor lasts for the time the plot handler runs.
    const WaitCursor hourglass;
    plot(ROIPlots::TimeCourse(*mpFile, ROIList, roiIndex, from, to, windowTitle()));
}

void TViewer::PlotLineProfile(int channel, TRect shape)
{
    std::optional<TROIPlotData> profile =
        ROIPlots::LineProfile(*mpFile, fCurrentFrameIndex, channel, shape, windowTitle());
    // An empty result is reported to the user as too few points for a profile.
    if (!profile) {
        PromptService::messageDlg(QStringLiteral("Too few points for a profile"), mtError, {mbOK},
                                  this);
        return;
    }
    // Without a plot handler the profile is computed and then dropped.
    if (const ROIPlots::PlotHandler &plot = ROIPlots::plotHandler()) {
        const WaitCursor hourglass;
        plot(std::move(*profile));
    }
}

// ---------------------------------------------------------------- overlay

void TViewer::PaintMouseOverlay(QPainter &painter) const
{
    // Nothing is drawn without a valid tool panel, or when there is neither a band nor a polygon
    // cross.
    if (toolChannel < 0 || toolChannel >= 4 || (band == Band::None && crossesOnScreen.empty()))
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(toQColor(LUTs[std::size_t(toolChannel)]->CursorColor()), 1));
    // The free-hand line is drawn in copy mode, before XOR is switched on; a single point is drawn
    // as a dot.
    if (band == Band::FreeHand) {
        std::vector<QPoint> line;
        line.reserve(verticeOnScreen.size());
        for (const TPoint &pt : verticeOnScreen)
            line.emplace_back(pt.x, pt.y);
        if (line.size() == 1)
            painter.drawPoint(line.front());
        else
            painter.drawPolyline(line.data(), int(line.size()));
    }
    // XOR contrasts the band with the frame beneath it; each repaint draws it afresh, so no erase
    // step is needed.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QPoint a(anchorX, anchorY), p(prevX, prevY);
    switch (band) {
    case Band::Rectangle: {
        // Five points trace the rectangle through both free corners and back to the anchor.
        const QPoint outline[] = {a, QPoint(anchorX, prevY), p, QPoint(prevX, anchorY), a};
        painter.drawPolyline(outline, 5);
        break;
    }
    case Band::Ellipse:
        // Normalizing lets a drag up or to the left still give a positive-size box.
        painter.drawEllipse(QRect(a, p).normalized());
        break;
    case Band::Line:
        painter.drawLine(a, p);
        break;
    default:
        break;
    }
    // Each polygon vertex gets a cross 21 pixels wide and high, centred on its click point.
    for (const QPoint &x : crossesOnScreen) {
        painter.drawLine(x.x() - 10, x.y(), x.x() + 10, x.y());
        painter.drawLine(x.x(), x.y() - 10, x.x(), x.y() + 10);
    }
    painter.restore();
}
