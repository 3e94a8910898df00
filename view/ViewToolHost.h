// What a mouse tool may use of the view it works on: where the picture stands, what is
// shown, the models it changes and a few services. The view implements it; a test hands a
// tool a small fake instead, so that a tool runs without a window.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/CalibrationState.h"
#include "core/calibration/HandleGeometry.h"
#include "core/calibration/PickedPoints.h"
#include "core/calibration/ViewPlacement.h"
#include "core/fit/GraphData.h"

#include <QCursor>

class QRegion;

// The cursors of the point modes.
struct ViewCursors
{
    QCursor arrow{Qt::ArrowCursor};
    QCursor arrange{Qt::CrossCursor};
    QCursor remove{Qt::ForbiddenCursor};
};

class IViewToolHost
{
  public:
    virtual ~IViewToolHost() = default;

    // Zoom, scroll position, client size and the source picture's size.
    virtual ViewPlacement Placement() const = 0;
    virtual int DisplayMode() const = 0;
    virtual int PointMode() const = 0;
    virtual int TransformType() const = 0;
    virtual bool HasProcessingPicture() const = 0;
    // The handle a drag has taken (HANDLE_NONE when none).
    virtual int DraggedHandle() const = 0;

    // The models: the calibration and the handle rectangles last made from it (screen
    // pixels), the picked points, the graph (whose frame the mouse moves).
    virtual CCalibration &Calibration() = 0;
    virtual const HandleRects &Handles() const = 0;
    virtual PickedPoints &Points() = 0;
    virtual GraphData &Graph() = 0;

    // Repaints the whole view, or a part of the client area, when the loop is idle.
    virtual void Repaint() = 0;
    virtual void RepaintClient(const QRegion &region) = 0;
    // Recomputes the points table from the slots (the "Points" page shows it).
    virtual void RefreshPointsTable() = 0;
    // Highlights a picked point and selects its row of the points table.
    virtual void SelectPoint(Point pixel) = 0;
    virtual void ScrollTo(Point position) = 0;
    // Either scroll bar is on show.
    virtual bool ScrollBarsShown() const = 0;

    virtual const ViewCursors &Cursors() const = 0;
    virtual QCursor Cursor() const = 0;
    virtual void SetCursor(const QCursor &cursor) = 0;
};
