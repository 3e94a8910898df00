// Mouse modes of the view as tool objects. The view's mouse handlers stay short: they do
// the steps every handler shares (the point in screen pixels, fresh handle rectangles and
// calibration box, no left button in Fill or without a picture) and hand the message to
// the tools in the order in which a click tests them:
//   1. calibration handles (corners or affine points on the source picture, scale markers
//      on the processing picture) with their rubber-band lines;
//   2. picked points on the processing picture (add in the calibration box, delete by a
//      click or a rectangle);
//   3. the graph frame in graph mode (select, move, resize by its corners);
//   4. right-button panning.
// A press is offered to every tool in that order; the first tool that claims it owns the
// gesture, and later tools see that it was claimed (a press on a marker in delete mode
// drags the marker, still deletes a point under it, and starts no rectangle). Moves go to
// the tools that own a gesture, releases to the tool that owns that button's gesture.
// Tools see the view only through its host interface (view/ViewToolHost.h).
//
// Cursors: a tool answers CursorAt with the cursor it wants at a point (asked after every
// move), and may ask for one at a press or release through the context's cursor, which the
// tool set gives the host once every tool has had the message.
#pragma once

#include "core/base/Geometry.h"

#include <QCursor>
#include <memory>
#include <optional>
#include <vector>

class CViewTool;
class IViewToolHost;
class QPainter;

// One mouse message as every tool sees it.
struct ViewMouseContext
{
    explicit ViewMouseContext(IViewToolHost &h) : host(h) {}

    IViewToolHost &host;
    unsigned nFlags = 0; // MK_ keys and buttons held during the message
    Point point;         // client pixels, as the message gave it
    Point L;             // screen pixels: the point plus the scroll position
    unsigned button = 0; // MK_LBUTTON or MK_RBUTTON for a press or release, 0 for a move
    // At a press: the tool that has claimed it so far, or nullptr.
    const CViewTool *claimedBy = nullptr;
    // The cursor asked for at a press or release (the last request counts).
    std::optional<QCursor> cursor;
};

class CViewTool
{
  public:
    virtual ~CViewTool() = default;

    // A press of ctx.button; true claims the gesture (only the first claim counts).
    virtual bool OnPress(ViewMouseContext &ctx) { return (void)ctx, false; }
    // A move while this tool owns a gesture.
    virtual void OnMove(ViewMouseContext &ctx) { (void)ctx; }
    // The release that ends this tool's gesture.
    virtual void OnRelease(ViewMouseContext &ctx) { (void)ctx; }
    // The cursor this tool wants at the point, or none. The owner of a gesture is asked
    // first, then the tools in order; the first answer is taken, no answer keeps the cursor.
    virtual std::optional<QCursor> CursorAt(const ViewMouseContext &ctx) const
    {
        return (void)ctx, std::nullopt;
    }
    // Rubber feedback over the paint, in screen pixels (the painter carries the scroll
    // origin); called on every paint of the view.
    virtual void PaintFeedback(QPainter &dc) const { (void)dc; }
};

// The tools of a view in their order, and who owns the left and the right button.
class CViewToolSet
{
  public:
    CViewTool *Add(std::unique_ptr<CViewTool> tool);
    // Drops every tool and every gesture under way.
    void Clear();
    int Count() const { return int(m_tools.size()); }
    CViewTool *At(int i) const { return m_tools[size_t(i)].get(); }
    // The tool owning the gesture of a button (MK_LBUTTON or MK_RBUTTON), or nullptr.
    CViewTool *Owner(unsigned button) const;

    void Press(ViewMouseContext &ctx);
    void Move(ViewMouseContext &ctx);
    void Release(ViewMouseContext &ctx);
    std::optional<QCursor> CursorAt(const ViewMouseContext &ctx) const;
    void PaintFeedback(QPainter &dc) const;

  private:
    std::vector<std::unique_ptr<CViewTool>> m_tools;
    CViewTool *m_pLeft = nullptr;
    CViewTool *m_pRight = nullptr;
};
