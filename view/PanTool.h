// Panning with the right button as a mouse tool: while the button is held over the picture
// the picture follows the mouse, along each direction in which it is larger than the view.
#pragma once

#include "core/base/Geometry.h"
#include "view/ViewTool.h"

class IViewToolHost;

// A pan under way, kept by the view: the last mouse point (client pixels), (-1, -1) when no
// pan runs.
struct PanState
{
    Point ptAnchor{-1, -1};
};

class CRightPanTool : public CViewTool
{
  public:
    CRightPanTool(IViewToolHost &host, PanState &state) : m_host(host), m_state(state) {}

    bool OnPress(ViewMouseContext &ctx) override;
    void OnMove(ViewMouseContext &ctx) override;
    void OnRelease(ViewMouseContext &ctx) override;
    std::optional<QCursor> CursorAt(const ViewMouseContext &ctx) const override;

  private:
    bool CanPan() const;

    IViewToolHost &m_host;
    PanState &m_state;
};
