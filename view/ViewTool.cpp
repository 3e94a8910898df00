/*
 * Keeps the view's tools in order and routes the mouse to them. Press offers a press to every
 * tool, and the first one that claims it owns that button; Move goes only to the owners; Release
 * hands the release to the owner of its button and clears that owner. The cursor comes from the
 * owners first, then from the tools in order.
 */
#include "view/ViewTool.h"

#include "core/calibration/ViewTypes.h"
#include "view/ViewToolHost.h"

CViewTool *CViewToolSet::Add(std::unique_ptr<CViewTool> tool)
{
    m_tools.push_back(std::move(tool));
    // The set keeps ownership; the pointer returned stays valid until Clear.
    return m_tools.back().get();
}

void CViewToolSet::Clear()
{
    // The owners are cleared together with the tools, so no owner pointer outlives its tool.
    m_pLeft = m_pRight = nullptr;
    m_tools.clear();
}

CViewTool *CViewToolSet::Owner(unsigned button) const
{
    // Any button other than left or right has no owner.
    return button == MK_LBUTTON ? m_pLeft : button == MK_RBUTTON ? m_pRight : nullptr;
}

void CViewToolSet::Press(ViewMouseContext &ctx)
{
    // A press nobody claims leaves a gesture whose release was missed going on.
    CViewTool *&owner = ctx.button == MK_RBUTTON ? m_pRight : m_pLeft;
    ctx.claimedBy = nullptr;
    // Every tool sees the press, even after another has claimed it; only the first claimant is
    // recorded as the owner.
    for (const auto &tool : m_tools) {
        const bool claims = tool->OnPress(ctx);
        if (claims && !ctx.claimedBy) {
            ctx.claimedBy = tool.get();
            owner = tool.get();
        }
    }
    // The last cursor any tool put into ctx is the one shown.
    if (ctx.cursor)
        ctx.host.SetCursor(*ctx.cursor);
}

void CViewToolSet::Move(ViewMouseContext &ctx)
{
    if (m_pLeft)
        m_pLeft->OnMove(ctx);
    // A tool that owns both buttons gets one move, not two.
    if (m_pRight && m_pRight != m_pLeft)
        m_pRight->OnMove(ctx);
}

void CViewToolSet::Release(ViewMouseContext &ctx)
{
    CViewTool *&owner = ctx.button == MK_RBUTTON ? m_pRight : m_pLeft;
    if (CViewTool *tool = owner) {
        // The owner is cleared before OnRelease, so the tool no longer owns the button while it
        // finishes.
        owner = nullptr;
        tool->OnRelease(ctx);
    }
    if (ctx.cursor)
        ctx.host.SetCursor(*ctx.cursor);
}

std::optional<QCursor> CViewToolSet::CursorAt(const ViewMouseContext &ctx) const
{
    for (const CViewTool *owner : {m_pLeft, m_pRight})
        if (owner)
            if (auto cursor = owner->CursorAt(ctx))
                return cursor;
    for (const auto &tool : m_tools)
        if (auto cursor = tool->CursorAt(ctx))
            return cursor;
    return std::nullopt;
}

void CViewToolSet::PaintFeedback(QPainter &dc) const
{
    for (const auto &tool : m_tools)
        tool->PaintFeedback(dc);
}
