// A scanned picture, as a scanner library delivers it frame by frame, packed into the bitmap
// a native transfer hands over: a 40-byte header, a colour table for 1 and 8 bits per pixel,
// and bottom-up rows padded to 4 bytes.
#pragma once

#include "core/base/Result.h"
#include "core/twain/TwainProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

struct ScanFrame
{
    // The scanner library's frame codes: grey, interleaved RGB, or one colour of three.
    enum Format { Gray = 0, Rgb = 1, Red = 2, Green = 3, Blue = 4 };
    int format = Gray;
    int depth = 8;         // bits per sample: 1, 8 or 16 (16-bit samples in host order)
    int pixelsPerLine = 0; // width
    int bytesPerLine = 0;  // stride of the data, padding included
    int lines = -1;        // height, or -1 when the scanner did not know it in advance
    std::vector<uint8_t> data;
};

// A scan packed for a native transfer, with what the image information tells of it.
struct PackedScan
{
    std::vector<uint8_t> dib;
    TW_IMAGEINFO info{};
};

// Packs one grey or RGB frame, or the red, green and blue frames of a three-pass scan, into a
// packed bitmap: 1-bit grey keeps 1 bit per pixel (a set bit is black), grey 8 bits with a
// grey table, colour 24 bits; 16-bit samples keep their high byte. Unknown heights are taken
// from the data; a last partial line is dropped. Fails, with a reason for the user, with
// NotSupported (other depths or formats, frames that cannot be combined), CannotDecode (no
// picture, an incomplete colour picture, impossible line sizes, no complete line) or TooLarge.
Result<PackedScan> PackScanAsDib(const std::vector<ScanFrame> &frames, double dpi);

// The largest packed bitmap made, in bytes.
constexpr uint64_t kMaxScanDibBytes = uint64_t(1) << 31;
