// The picked points as a model: the slots with the table and fitting points computed from
// them under one calibration, replaced whole by each refresh.
#include "core/calibration/PickedPoints.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr CalibrationBox kBox{160, 480, 360, 120};
constexpr AxisSettings kUnit{0, 1, 0, 1, false, false};

} // namespace

TEST(PickedPoints, StartWithEverySlotFreeAndNoTable)
{
    const PickedPoints p;
    for (const Point &pt : p.ptRaw)
        EXPECT_EQ(pt, Point(-1, -1));
    EXPECT_EQ(p.nFitCount, 0);
    EXPECT_TRUE(p.rows.empty());
}

TEST(PickedPoints, TableAndFittingPointsComeFromTheSlotsUnderTheCalibration)
{
    std::vector<Point> slots(100, Point(-1, -1));
    slots[3] = Point(320, 240); // 0.5, 0.5
    slots[7] = Point(100, 240); // left of the box: listed, not fitted
    slots[9] = Point(400, 180); // 0.75, 0.75
    const PickedPoints p = TabulatePickedPoints(slots, kBox, kUnit);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(p.ptRaw[k], slots[size_t(k)]) << k;
    ASSERT_EQ(p.rows.size(), 3u);
    EXPECT_EQ(p.rows[1], (PointsRow{"1", "-0.187500", "0.500000", "100", "240"}));
    ASSERT_EQ(p.nFitCount, 2);
    EXPECT_EQ(p.dFitX[0], 0.5);
    EXPECT_EQ(p.dFitY[0], 0.5);
    EXPECT_EQ(p.dFitX[1], 0.75);
    EXPECT_EQ(p.dFitY[1], 0.75);

    // The same slots on a logarithmic X axis from 1 to 100: the fitting x is the exponent.
    const PickedPoints log = TabulatePickedPoints(p.ptRaw, kBox, AxisSettings{1, 100, 0, 1, true, false});
    ASSERT_EQ(log.nFitCount, 2);
    EXPECT_DOUBLE_EQ(log.dFitX[0], 1.0);
    EXPECT_EQ(log.rows[0][POINTS_COL_X], "10.000000");
}

TEST(PickedPoints, ARefreshReplacesTheWholeModel)
{
    std::vector<Point> slots(100, Point(-1, -1));
    slots[0] = Point(320, 240);
    slots[1] = Point(400, 180);
    PickedPoints p = TabulatePickedPoints(slots, kBox, kUnit);
    ASSERT_EQ(p.nFitCount, 2);
    // The second point freed and the axes reversed: nothing fits, one row remains.
    p.ptRaw[1] = Point(-1, -1);
    p = TabulatePickedPoints(p.ptRaw, kBox, AxisSettings{1, 0, 0, 1, false, false});
    EXPECT_EQ(p.nFitCount, 0);
    EXPECT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.ptRaw[0], Point(320, 240));
    EXPECT_EQ(p.ptRaw[1], Point(-1, -1));
}

TEST(PickedPoints, SlotsBeyondTheHundredthAreNotTaken)
{
    std::vector<Point> slots(120, Point(320, 240));
    const PickedPoints p = TabulatePickedPoints(slots, kBox, kUnit);
    EXPECT_EQ(p.rows.size(), 100u);
    EXPECT_EQ(p.nFitCount, 100);
    // Fewer slots than a model holds leave the rest free.
    const PickedPoints few = TabulatePickedPoints(std::vector<Point>{Point(320, 240)}, kBox, kUnit);
    EXPECT_EQ(few.ptRaw[0], Point(320, 240));
    EXPECT_EQ(few.ptRaw[1], Point(-1, -1));
    EXPECT_EQ(few.nFitCount, 1);
}
