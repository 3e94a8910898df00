// The texts that describe the pixel under the cursor: the position and colour status panes
// and the lines of the pixel-information tip, read straight from a DIB's memory.
#pragma once

#include "core/pictures/DibTypes.h"

#include <string>

// 0x00BBGGRR of pixel (x, y) as a device context reads it: palette depths give their table's
// colour, 16 bits are 5-5-5. 0 outside the bitmap or the colour table.
COLORREF DibPixelColor(const ConstDibBits &dib, int x, int y);

// " X: %d,  Y: %d"
std::string PixelPositionText(int x, int y);
// " %02X %02X %02X" of red, green and blue.
std::string PixelColorText(COLORREF color);

// The raw bytes that hold pixel (x, y), by depth: the eight bits and the pixel's bit at 1,
// the byte and its half at 4, one to four bytes in memory order at 8 to 32 bits, "????" for
// any other depth. Empty for a pixel outside the bitmap.
std::string PixelDataText(const ConstDibBits &dib, int x, int y);

// The tip's lines, separated by "\r": position, R, G, B, depth, for palette depths
// "Indexed" and the table size, then "PixData : " and PixelDataText.
std::string PixelTipText(const ConstDibBits &dib, int x, int y);
