// A picture for the view tests to bring in (support/DibCompare.h compares bitmaps).
#pragma once

#include <QImage>
#include <QPainter>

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

} // namespace viewtest
