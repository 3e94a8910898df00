#include "view/PicturePainter.h"

#include "platform/ImageConvert.h"
#include "platform/Magnify.h"
#include "platform/QtGeometry.h"
#include "platform/Reduce.h"
#include "platform/Stretch.h"

#include <QPainter>

#include <algorithm>

namespace {

// The grid pattern: a 4 x 4 checker of blue and white.
QRgb GridPatternPixel(int x, int y)
{
    return ((x + y) & 1) ? 0xFFFFFFFFu : 0xFF0000FFu;
}

// The buffer pixels that show the client pixels in dirty, within the visible ones.
Rect DirtyPart(const Rect &visible, const Rect &dirty)
{
    Rect shifted = dirty;
    shifted.OffsetRect(visible.left, visible.top);
    Rect part;
    IntersectRect(part, visible, shifted);
    return part;
}

} // namespace

CPicturePainter::PictureKey CPicturePainter::PictureKey::Of(const CDibImage &img)
{
    return {&img, img.GetBits(), img.GetWidth(), img.GetHeight(), img.GetBPP(), img.GetPitch()};
}

void CPicturePainter::PictureChanged()
{
    // The copies are folded again on next use; a picture of the same size is folded into the
    // same memory, which spares the first paint after a change the system's fresh pages.
    for (Reduced &r : m_reduced)
        r.Forget();
    m_fill.from = PictureKey{};
}

void CPicturePainter::ResetBuffer(QSize screen)
{
    m_imgBuffer.Destroy();
    EnsureBuffer(0, 0, screen);
}

void CPicturePainter::EnsureBuffer(int width, int height, QSize screen)
{
    if (!m_imgBuffer.IsNull() && m_imgBuffer.GetBPP() == 32 && m_imgBuffer.IsTopDown() &&
        m_imgBuffer.GetWidth() >= width && m_imgBuffer.GetHeight() >= height)
        return;
    // Never smaller than the screen, so that it is made once per intake, not per paint.
    const int w = std::max({width, screen.width(), m_imgBuffer.GetWidth(), 1});
    const int h = std::max({height, screen.height(), m_imgBuffer.GetHeight(), 1});
    m_imgBuffer.Destroy();
    m_imgBuffer.Create(w, h, 32, true);
}

CPicturePainter::Reduced &CPicturePainter::EntryFor(const CDibImage &img)
{
    const PictureKey key = PictureKey::Of(img);
    Reduced *slot = nullptr;
    for (Reduced &r : m_reduced)
        if (r.from.image == &img)
            slot = &r;
    if (slot && slot->from == key)
        return *slot;
    if (!slot) {
        slot = &m_reduced[size_t(m_nNextSlot)];
        m_nNextSlot = (m_nNextSlot + 1) % int(m_reduced.size());
    }
    slot->Forget();
    // Memory for copies of another size is given back now rather than at the next fold.
    for (int k = 0; k < 2; ++k) {
        const int f = k == 0 ? 2 : 4;
        if (slot->copy[k].GetWidth() != img.GetWidth() / f ||
            slot->copy[k].GetHeight() != img.GetHeight() / f)
            slot->copy[k].Destroy();
    }
    slot->from = key;
    return *slot;
}

const CDibImage *CPicturePainter::ReducedCopy(const CDibImage &img, int factor)
{
    if (img.IsNull() || (factor != 2 && factor != 4))
        return nullptr;
    Reduced &r = EntryFor(img);
    const int k = factor == 2 ? 0 : 1;
    if (!r.tried[k]) {
        r.tried[k] = true;
        ReduceByAnd(img, factor, r.copy[k]);
    }
    return r.copy[k].IsNull() ? nullptr : &r.copy[k];
}

void CPicturePainter::PaintFill(QPainter &dc, const CDibImage &img, Size client, Point scroll,
                                const Rect &dirty)
{
    const PictureLayout layout =
        ComputePictureLayout(ZoomMapping(ZOOM_FILL), Size(img.GetWidth(), img.GetHeight()), client, scroll);
    const PictureKey key = PictureKey::Of(img);
    if (!(m_fill.from == key && m_fill.client == client)) {
        m_fill.from = PictureKey{};
        CDibImage &pixels = m_fill.pixels;
        if (pixels.IsNull() || pixels.GetWidth() != layout.bufferWidth ||
            pixels.GetHeight() != layout.bufferHeight) {
            if (!pixels.Create(layout.bufferWidth, layout.bufferHeight, 32, true))
                return;
        }
        QImage buf = WrapBits(pixels);
        if (buf.isNull())
            return;
        StretchDib(img, layout.source, buf, layout.destination, layout.visible, StretchMode::AndScans);
        m_fill.from = key;
        m_fill.client = client;
    }
    const QImage buf = WrapBits(m_fill.pixels);
    const Rect part = DirtyPart(layout.visible, dirty);
    if (buf.isNull() || part.IsRectEmpty())
        return;
    dc.drawImage(QPoint(scroll.x + part.left, scroll.y + part.top), buf, ToQRect(part));
}

void CPicturePainter::PaintPicture(QPainter &dc, const CDibImage &img, const ZoomMapping &zoom, Size client,
                                   Point scroll, bool grid, QSize screen, const Rect &dirty)
{
    const int cw = client.cx, ch = client.cy;
    const PictureLayout layout =
        ComputePictureLayout(zoom, Size(img.GetWidth(), img.GetHeight()), client, scroll);
    const int sW = layout.zoomed.cx, sH = layout.zoomed.cy;

    const QColor background = QColor::fromRgb(kBackground);
    if (sW < cw)
        dc.fillRect(QRect(sW, scroll.y, cw - sW, ch), background);
    if (sH < ch)
        dc.fillRect(QRect(scroll.x, sH, cw, ch - sH), background);
    const int clipW = layout.clip.Width(), clipH = layout.clip.Height();
    dc.setClipRect(QRect(scroll.x, scroll.y, clipW, clipH));
    if (layout.destination.IsRectEmpty())
        return;
    // Buffer pixels to work out, and the client pixel the first of them lands on.
    const Rect part = DirtyPart(layout.visible, dirty);
    if (part.IsRectEmpty())
        return;
    const QPoint at(scroll.x + part.left - layout.visible.left, scroll.y + part.top - layout.visible.top);

    // 50 % and 25 % show the folded copy pixel for pixel: the same values the stretch of
    // whole blocks gives, read from a quarter or a sixteenth of the memory.
    if (const int f = zoom.Reduction(); f > 1) {
        if (const CDibImage *reduced = ReducedCopy(img, f)) {
            const QImage q = WrapBits(*const_cast<CDibImage *>(reduced));
            // At a reduction the buffer starts at the scroll position: buffer and copy agree.
            Rect shown;
            IntersectRect(shown, part, layout.destination);
            if (!shown.IsRectEmpty())
                dc.drawImage(
                    QPoint(scroll.x + shown.left, scroll.y + shown.top), q,
                    QRect(scroll.x + shown.left, scroll.y + shown.top, shown.Width(), shown.Height()));
            return;
        }
    }

    EnsureBuffer(layout.bufferWidth, layout.bufferHeight, screen);
    QImage buf = WrapBits(m_imgBuffer);
    if (buf.isNull())
        return;
    if (zoom.Reduction() > 1)
        StretchDib(img, layout.source, buf, layout.destination, part, StretchMode::AndScans);
    else
        MagnifyDib(img, layout.source, zoom.Mag(), buf, part);
    if (grid)
        DrawGrid(zoom.Mag(), layout.bufferWidth, layout.bufferHeight, part);
    dc.drawImage(at, buf, ToQRect(part));
}

void CPicturePainter::DrawGrid(int mag, int bw, int bh, const Rect &part)
{
    // Lines at every magnified pixel edge, drawn only where the window shows them, row by row.
    if (mag < 8)
        return;
    QImage buf = WrapBits(m_imgBuffer);
    const int top = std::max(0, part.top), bottom = std::min({bh, part.bottom, buf.height()});
    const int left = std::max(0, part.left), right = std::min({bw, part.right, buf.width()});
    const int first = (left + mag - 1) / mag * mag;
    for (int y = top; y < bottom; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(buf.scanLine(y));
        if (y % mag == 0) {
            for (int x = left; x < right; ++x)
                row[x] = GridPatternPixel(x, y);
            continue;
        }
        for (int x = first; x <= bw && x < right; x += mag)
            row[x] = GridPatternPixel(x, y);
    }
}
