/*
 * Converts single coordinates between image and screen pixels by dividing or multiplying by
 * Reduction or Mag. It also gives scroll totals and the neighbouring zoom steps. Fill's stretch is
 * the separate FillClientToImage, which scales by the client extent.
 */
#include "core/calibration/ZoomMapping.h"

#include "core/base/SatInt.h"

#include <algorithm>
#include <climits>

int ZoomMapping::ImageToScreen(int v) const
{
    // Example: at 25 % image 1003 gives screen 250, and screen 250 gives image 1000, so the round
    // trip loses 3.
    if (const int r = Reduction(); r > 1)
        return v / r;
    return SatInt(int64_t(v) * Mag());
}

int ZoomMapping::ScreenToImage(int v) const
{
    if (const int r = Reduction(); r > 1)
        return SatInt(int64_t(v) * r);
    return v / Mag();
}

Size ZoomMapping::ScrollTotal(int width, int height, Size client) const
{
    if (m_index == ZOOM_FILL)
        return client;
    // Covers 25 %, 50 % and 100 %.
    if (m_index <= ZOOM_100)
        return Size(ImageToScreen(width) - 1, ImageToScreen(height) - 1);
    return Size(ImageToScreen(width), ImageToScreen(height));
}

int ZoomMapping::Up() const
{
    if (m_index == ZOOM_FILL)
        return ZOOM_100;
    // Zoom + from 3200 % and Zoom - from 25 % give -1.
    return m_index < ZOOM_3200 ? m_index + 1 : -1;
}

int ZoomMapping::Down() const
{
    if (m_index == ZOOM_FILL)
        return ZOOM_100;
    return m_index > ZOOM_25 ? m_index - 1 : -1;
}

int FillClientToImage(int client, int clientExtent, int imageExtent)
{
    if (clientExtent <= 0)
        return 0;
    const double v = double(client) / double(clientExtent) * double(imageExtent);
    // The clamp comes before the cast because converting a double outside the int range to int is
    // undefined.
    return int(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}
