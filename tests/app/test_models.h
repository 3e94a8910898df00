// The view's models as tests set them up: picked points in chosen slots, a graph of chosen
// pixels, the calibration changed. A test assigns them whole, as the view's own refreshes, fits
// and drags do; the picture on show is chosen through the view's commands.
#pragma once

#include "core/calibration/PickedPoints.h"
#include "core/fit/GraphData.h"
#include "view/KurvexView.h"

#include <initializer_list>
#include <utility>

namespace viewtest {

// Picked points in these slots, the others free; no table yet (the next refresh makes it).
inline PickedPoints PointsInSlots(std::initializer_list<std::pair<int, Point>> used)
{
    PickedPoints p;
    for (const auto &[slot, pixel] : used)
        p.ptRaw[slot] = pixel;
    return p;
}

// A fitted curve through these processing-image pixels (axis values left at 0).
inline GraphData CurveThrough(std::initializer_list<Point> pixels)
{
    GraphData g;
    for (const Point &p : pixels) {
        g.nPixelX[g.nGraphCount] = p.x;
        g.nPixelY[g.nGraphCount] = p.y;
        ++g.nGraphCount;
    }
    return g;
}

// The picture on show, through the view's commands.
inline void Show(CKurvexView &v, int mode)
{
    if (mode == CKurvexView::DISPLAY_SOURCE)
        v.OnShowSourceImage();
    else if (mode == CKurvexView::DISPLAY_PROCESSING)
        v.OnShowProcessingImage();
    else
        v.OnShowGraph();
}

// The calibration replaced as a whole, as a drag or a points file replaces it.
template <class Change> void ChangeCalibration(CKurvexView &v, Change change)
{
    CCalibration cal = v.m_calib;
    change(cal);
    v.m_calib = cal;
}

} // namespace viewtest
