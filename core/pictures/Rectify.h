// Straightening a picture over raw bitmap memory: the four-point mapping of a quadrilateral
// onto the picture inside a white border, and the affine deskew by the picture's axes. Both
// read the source and write a target of the same size, depth and pitch in place; the target
// keeps its own colour table. Integer truncations follow a fixed order of operations (a
// step divided first, then multiplied by the index), which decides single pixels, so the
// arithmetic below is meant literally.
#pragma once

#include "core/base/Geometry.h"
#include "core/base/Result.h"
#include "core/pictures/DibTypes.h"
#include "core/pictures/RowProgress.h"

// Order of the four corners of the mapping.
enum CornerIndex { CORNER_LT = 0, CORNER_RT = 1, CORNER_RB = 2, CORNER_LB = 3 };
// Order of the affine deskew's points.
enum AffinePointIndex { AFFINE_Y_AXIS = 0, AFFINE_ORIGIN = 1, AFFINE_X_AXIS = 2, AFFINE_CENTER = 3 };

// Where the line through (x1, y1) and (x2, y2) meets the line through (x3, y3) and (x4, y4).
// A vertical line is met at its x. Two slopes with the same integer part count as parallel
// (so do two vertical lines): false and (0, 0). The intercepts are the means over both
// defining points, and the point is truncated toward zero (saturated at the int range).
bool IntersectLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, Point *pt);

// How far a pass came. Both passes fail with NotSupported, touching nothing, when source and
// target differ in size or depth, one has no memory, or the depth is not one they work on.
struct RectifyPass
{
    bool stopped = false; // by the abort poll: rows 0 .. rows - 1 are new, the rest as they were
    int rows = 0;         // rows of the target written, from the top
};

// Border d = min(W / 12, H / 12) painted white; inner pixel (i, j) takes the colour of the
// source where line T(i)-B(i) between the top and bottom edges meets line L(j)-R(j) between
// the left and right edges, or white where the lines do not meet inside the picture. Colours
// are copied (a palette target takes the nearest colour of its own table; 16 bits as 5-5-5;
// the fourth byte of a 32-bit target is kept). corners: LT, RT, RB, LB. Progress is the
// share of inner rows begun. Large pictures are spread over WorkerThreadCount() threads.
Result<RectifyPass> TransformFourPoint(const ConstDibBits &src, const DibBits &dst, const Point corners[4],
                                       const ProgressFn &progress = {});

// Rotates (and shears) the source about the centre so that the X axis (origin to X-axis
// point) and the Y axis (Y-axis point to origin) become level and upright. Pixels are copied
// as raw bits; a pixel whose source lies outside the picture becomes all zero bits. Depths
// other than 1, 4, 8, 24 and 32 leave the target's pixels alone. points: Y-axis point,
// origin, X-axis point, centre. Progress is the share of rows begun. abort is asked once for
// every row, in order, on the calling thread; when it answers true for row r, the pass stops
// with rows 0 .. r new and the rest as they were (the question may come while row r is still
// being written: no row below it is begun before the answer).
Result<RectifyPass> TransformAffine(const ConstDibBits &src, const DibBits &dst, const Point points[4],
                                    const ProgressFn &progress = {}, const AbortFn &abort = {});
