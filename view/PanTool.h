// Panning with the right button as a mouse tool: while the button is held over the picture
// the picture follows the mouse, along each direction in which it is larger than the view.
#pragma once

#include "view/ViewTool.h"

class CRightPanTool : public CViewTool
{
  public:
    bool OnPress(ViewMouseContext &ctx) override;
    void OnMove(ViewMouseContext &ctx) override;
    void OnRelease(ViewMouseContext &ctx) override;
    std::optional<QCursor> CursorAt(const ViewMouseContext &ctx) const override;
};
