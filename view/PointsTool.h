// The picked points as a mouse tool on the processing picture. In the arrange mode a left
// click inside the calibration box adds a point in the first free slot (a click on a point
// adds none, a full table says so); in the delete mode a click removes the point under it
// and a drag removes every point inside the rectangle it spans. The cursor tells the mode.
#pragma once

#include "core/base/Geometry.h"
#include "view/ViewTool.h"

#include <optional>

class IViewToolHost;

// A delete rectangle under way (screen pixels), kept by the view.
struct DeleteRectState
{
    bool bDeleteRect = false;
    Point ptStart; // where the button went down
    Point ptEnd;   // the cursor's latest position
};

class CPointsTool : public CViewTool
{
  public:
    CPointsTool(IViewToolHost &host, DeleteRectState &state) : m_host(host), m_state(state) {}

    bool OnPress(ViewMouseContext &ctx) override;
    void OnMove(ViewMouseContext &ctx) override;
    void OnRelease(ViewMouseContext &ctx) override;
    std::optional<QCursor> CursorAt(const ViewMouseContext &ctx) const override;
    // The delete rectangle as last placed, in an inverting mix.
    void PaintFeedback(QPainter &dc) const override;

    // The delete frame on show (screen pixels), if any.
    const std::optional<Rect> &DeleteFrame() const { return m_rcShown; }

  private:
    void AddPointAt(ViewMouseContext &ctx);
    void DeletePointAt(const ViewMouseContext &ctx);

    IViewToolHost &m_host;
    DeleteRectState &m_state;
    // Stays where it was while the cursor is off the picture.
    std::optional<Rect> m_rcShown;
};
