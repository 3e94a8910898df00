// The calibration handles as a mouse tool: a left press on a handle of the picture shown
// (the corners or the affine points on the source picture, the scale markers on the
// processing picture) starts a drag; moves show rubber-band lines from the cursor; the
// release drops the handle on the pixel under the cursor, held within the picture. The
// feedback is state painted with the view, so it never leaves trails.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/ViewTypes.h"
#include "view/ViewTool.h"

#include <QRegion>

class IViewToolHost;

// A handle drag under way, kept by the view.
struct HandleDragState
{
    int nDragHandle = HANDLE_NONE;
    Point ptRubberLast; // where the rubber-band lines were last drawn (screen pixels)
    bool bRubberShown = false;
};

class CHandleDragTool : public CViewTool
{
  public:
    CHandleDragTool(IViewToolHost &host, HandleDragState &state) : m_host(host), m_state(state) {}

    bool OnPress(ViewMouseContext &ctx) override;
    void OnMove(ViewMouseContext &ctx) override;
    void OnRelease(ViewMouseContext &ctx) override;
    // The cursor of the press while a handle is dragged; else the arrow over any scale marker.
    std::optional<QCursor> CursorAt(const ViewMouseContext &ctx) const override;
    // The dragged handle marked white in a red frame, and its rubber-band lines in an
    // inverting mix.
    void PaintFeedback(QPainter &dc) const override;

  private:
    // The dragged handle belongs to the picture shown.
    bool DragShown() const;
    // The client pixels the rubber-band lines at ptRubberLast may touch.
    QRegion LinesCover() const;

    IViewToolHost &m_host;
    HandleDragState &m_state;
};
