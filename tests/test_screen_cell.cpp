// The screen pixel under the pointer, as the window and the page both find it.
#include "pc/pc_pointer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the mapping of a host position to a cell: position / size * cells, rounded down and held
// within 0 to cells - 1. For example, 333.3 of 1000 over 200 cells is 66.66 and gives 66. A NaN,
// or a size of zero or less, gives 0.
TEST(ScreenCell, HostPositionsToScreenPixelsClampedToThePicture) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double position, size;
        int cells, expected;
    };
    const Case cases[] = {
        {0, 640, 320, 0},       {1.9, 640, 320, 0},  {2, 640, 320, 1},       {639.9, 640, 320, 319},
        {640, 640, 320, 319},   {-0.5, 640, 320, 0}, {-1e30, 640, 320, 0},   {1e30, 640, 320, 319},
        {nan, 640, 320, 0},     {100, 0, 320, 0},    {100, -5, 320, 0},      {100, nan, 320, 0},
        {199.5, 200, 200, 199}, {50, 100, 200, 100}, {333.3, 1000, 200, 66},
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine::ScreenCellAt(c.position, c.size, c.cells), c.expected)
            << c.position << " of " << c.size;
}

} // namespace
