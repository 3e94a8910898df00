// Puts the picture on the view at the current zoom: the visible part goes through an
// off-screen buffer of at least the screen's size (where the pixel grid is drawn), and the
// reduced zooms show reduced copies that are folded once per picture, so a paint touches
// about the window's pixels at every zoom; Fill keeps its stretched picture until the picture
// or the client size changes.
#pragma once

#include "core/base/Geometry.h"
#include "core/calibration/ViewGeometry.h"
#include "core/calibration/ZoomMapping.h"
#include "core/pictures/DibImage.h"

#include <QSize>
#include <array>
#include <cstdint>

class QPainter;

class CPicturePainter
{
  public:
    // The background outside the picture: RGB(230, 240, 255).
    static constexpr uint32_t kBackground = 0xFFE6F0FFu;

    // Drops the reduced copies and Fill's stretch. Called whenever the pixels or colours of
    // either picture change.
    void PictureChanged();

    // A fresh 32-bit buffer of at least the given (screen) size.
    void ResetBuffer(QSize screen);
    const CDibImage &Buffer() const { return m_imgBuffer; }

    // Outside Fill: the strips beside a small picture in the background colour, then the
    // clip to the picture's part of the client area (left selected for the overlays), then
    // the picture with the grid at 800 % and above. The painter's origin carries the scroll.
    // Only the client pixels in dirty are worked out and drawn; the rest is left as it was.
    void PaintPicture(QPainter &dc, const CDibImage &img, const ZoomMapping &zoom, Size client, Point scroll,
                      bool grid, QSize screen, const Rect &dirty);
    // Fill: the whole picture stretched onto the client size plus 3, nothing else; the
    // stretch is kept for the next paint of the same picture at the same client size.
    void PaintFill(QPainter &dc, const CDibImage &img, Size client, Point scroll, const Rect &dirty);

    // The copy of img reduced by 2 or 4, built on first use; nullptr when the picture has no
    // whole block or memory is short.
    const CDibImage *ReducedCopy(const CDibImage &img, int factor);

  private:
    void EnsureBuffer(int width, int height, QSize screen);
    // Over the buffer pixels in part, of a bw x bh buffer.
    void DrawGrid(int mag, int bw, int bh, const Rect &part);

    // A picture by address and layout of its pixels: another bitmap in the same picture
    // object is another picture.
    struct PictureKey
    {
        const CDibImage *image = nullptr;
        const uint8_t *bits = nullptr;
        int width = 0, height = 0, bpp = 0, pitch = 0;

        static PictureKey Of(const CDibImage &img);
        bool operator==(const PictureKey &) const = default;
    };

    struct Reduced
    {
        PictureKey from;   // the picture the copies were made from
        CDibImage copy[2]; // by 2, by 4; after Forget only their memory is of use
        bool tried[2] = {false, false};

        // Keeps the picture object, whose next copies go into the same memory.
        void Forget()
        {
            from = PictureKey{from.image};
            tried[0] = tried[1] = false;
        }
    };
    Reduced &EntryFor(const CDibImage &img);

    // Fill's stretch and what it was made from; the key is cleared when it goes stale.
    struct FillStretch
    {
        PictureKey from;
        Size client;
        CDibImage pixels;
    };

    CDibImage m_imgBuffer;
    std::array<Reduced, 2> m_reduced;
    int m_nNextSlot = 0;
    FillStretch m_fill;
};
