// The graph frame in graph mode as a mouse tool: a press inside the painted frame selects it
// and starts a move, a press on a corner handle of the selected frame starts a resize, a
// press elsewhere deselects it. While the button is held a rubber frame follows the cursor
// inside the picture's extent; the release stores the frame in image pixels. The tool
// hit-tests the frame and handles that the graph painter left in its state.
#pragma once

#include "core/base/Geometry.h"
#include "view/ViewTool.h"

class IViewToolHost;

// The graph frame on the screen and a drag of it, kept by the view. The graph painter writes
// the frame and its handles as painted (screen pixels) and reads the selection.
struct GraphFrameState
{
    Rect rcScreen;
    Rect rcHandle[4]; // left-top, right-top, left-bottom, right-bottom
    bool bSelected = false;
    bool bCornerDrag[4] = {false, false, false, false};
    Point ptAnchor; // the fixed corner (resize) or the frame's offset from the mouse (move)
    Point ptMouse;
    bool bMoving = false;
};

class CGraphFrameTool : public CViewTool
{
  public:
    CGraphFrameTool(IViewToolHost &host, GraphFrameState &state) : m_host(host), m_state(state) {}

    bool OnPress(ViewMouseContext &ctx) override;
    void OnMove(ViewMouseContext &ctx) override;
    void OnRelease(ViewMouseContext &ctx) override;
    void PaintFeedback(QPainter &dc) const override;

    // The rubber frame as the drag stands (screen pixels); empty while no drag is under way.
    Rect RubberRect() const;

  private:
    bool Dragging() const;
    int DraggedCorner() const;
    // Asks for a repaint of where the rubber frames and the pressed handle are.
    void UpdateFeedbackArea(const Rect &a, const Rect &b) const;

    IViewToolHost &m_host;
    GraphFrameState &m_state;
    Rect m_rcStart;        // the rubber frame at the press: the first one erased
    bool m_bShown = false; // a move has drawn the rubber frame since the press
};
