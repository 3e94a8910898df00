// Reduced copies of a picture for the 50 % and 25 % zooms, folded the way StretchDib reduces
// (StretchMode::AndScans): each copy pixel is the AND of the colours of the factor x factor
// source pixels it stands for, so thin dark lines on a light ground stay.
#pragma once

#include "core/pictures/DibImage.h"

// A 32-bit top-down copy of (W / factor) x (H / factor) pixels (a last partial block is left
// out), each 0xFF000000 | the AND of its block's 0x00RRGGBB colours; the same values a
// StretchDib of whole blocks into a Format_RGB32 image gives. Null for a factor below 2, a
// picture smaller than one block, a depth StretchDib does not read, or memory that cannot be had.
// Large pictures are folded on the thread team.
CDibImage ReduceByAnd(const CDibImage &src, int factor);

// The same into out, whose memory is used again when it is such a copy of the same size
// already (a picture changed in place is folded again without asking for new memory). False
// where the copy above would be null; out is then null too.
bool ReduceByAnd(const CDibImage &src, int factor, CDibImage &out);
