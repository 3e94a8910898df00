// The nine zoom settings as a value: image pixels to screen pixels and back. Divisions
// truncate toward zero (so the two directions are not inverse at 25 % and 50 %), products
// saturate at the int range instead of overflowing. Fill leaves values unchanged; its stretch
// is the caller's business.
#pragma once

#include "core/base/Geometry.h"

#include <cstdint>

enum ZoomIndex {
    ZOOM_25 = 0,
    ZOOM_50,
    ZOOM_100,
    ZOOM_200,
    ZOOM_400,
    ZOOM_800,
    ZOOM_1600,
    ZOOM_3200,
    ZOOM_FILL
};

class ZoomMapping
{
  public:
    constexpr ZoomMapping() = default;
    constexpr explicit ZoomMapping(int zoomIndex) : m_index(zoomIndex) {}

    constexpr int Index() const { return m_index; }
    // Screen pixels per image pixel: 1 up to 100 % and in Fill, else 2 to 32.
    constexpr int Mag() const
    {
        return m_index > ZOOM_100 && m_index < ZOOM_FILL ? 1 << (m_index - ZOOM_100) : 1;
    }
    // Image pixels per screen pixel: 4 at 25 %, 2 at 50 %, else 1.
    constexpr int Reduction() const { return m_index == ZOOM_25 ? 4 : m_index == ZOOM_50 ? 2 : 1; }

    int ImageToScreen(int v) const;
    Point ImageToScreen(Point pt) const { return Point(ImageToScreen(pt.x), ImageToScreen(pt.y)); }
    Rect ImageToScreen(const Rect &rc) const
    {
        return Rect(ImageToScreen(rc.left), ImageToScreen(rc.top), ImageToScreen(rc.right),
                    ImageToScreen(rc.bottom));
    }
    int ScreenToImage(int v) const;
    Point ScreenToImage(Point pt) const { return Point(ScreenToImage(pt.x), ScreenToImage(pt.y)); }

    // Scroll total of a W x H picture: one less than the scaled size up to 100 %, the full
    // scaled size above; Fill takes the client size.
    Size ScrollTotal(int width, int height, Size client) const;

    // The zoom that Zoom + and Zoom - go to (Fill goes to 100 % either way), or -1 for none.
    int Up() const;
    int Down() const;

    friend constexpr bool operator==(ZoomMapping a, ZoomMapping b) { return a.m_index == b.m_index; }

  private:
    int m_index = ZOOM_100;
};

// Fill's stretch of a client position to an image position: (client / extent) * size in
// double precision, truncated toward zero; 0 for an empty client extent.
int FillClientToImage(int client, int clientExtent, int imageExtent);
