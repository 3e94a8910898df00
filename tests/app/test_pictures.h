// Pictures of the view tests: a chart to bring in, and bitmaps compared byte for byte.
#pragma once

#include "core/pictures/DibImage.h"

#include <QImage>
#include <QPainter>

#include <cstring>
#include <vector>

namespace viewtest {

// A chart in many colours with two axes, so that every writer changes many pixels at every depth.
inline QImage Chart(int w, int h)
{
    QImage q(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            q.setPixel(x, y, qRgb((x * 7 + y) % 200 + 40, (y * 5) % 220 + 20, (x * y / 3) % 250));
    QPainter p(&q);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(w / 8, h - h / 8, w - w / 10, h - h / 6);
    p.drawLine(w / 8, h - h / 8, w / 7, h / 10);
    return q;
}

// The same size, row layout, depth and pixel bytes; the colour tables are not compared.
inline bool SameBits(const CDibImage &a, const CDibImage &b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight() || a.GetPitch() != b.GetPitch() ||
        a.GetBPP() != b.GetBPP())
        return false;
    const size_t bytes = size_t(a.GetPitch() < 0 ? -a.GetPitch() : a.GetPitch());
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.Bits().Row(y), b.Bits().Row(y), bytes) != 0)
            return false;
    return true;
}

// The colour table, empty for a picture without one.
inline std::vector<RGBQUAD> Table(const CDibImage &img)
{
    std::vector<RGBQUAD> t(size_t(img.GetMaxColorTableEntries()));
    if (!t.empty())
        img.GetColorTable(0, unsigned(t.size()), t.data());
    return t;
}

inline bool SameTable(const std::vector<RGBQUAD> &a, const std::vector<RGBQUAD> &b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RGBQUAD)) == 0);
}

} // namespace viewtest
