// SPDX-License-Identifier: MIT
// Where new editor windows go: 25 pixels on for each, and back to the first
// place, 25 pixels further right per round, before a frame would leave the
// screen's available area, so that every window's menu bar can be reached.
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "Rect.h"
#include "WindowFrames.h"

namespace {

bool Inside(BRect frame, BRect area)
{
    return frame.left >= area.left && frame.top >= area.top && frame.right <= area.right
           && frame.bottom <= area.bottom;
}

TEST(CascadedFrames, ThreeHundredWindowsStayOnTheScreen)
{
    struct Case {
        const char* name;
        BRect area;
        int perRound;        // places down before the first return
        size_t fewestPlaces;  // of the 300 windows, at different places
    } cases[] = {
        {"1920 x 1080", BRect(0, 0, 1919, 1079), 29, 290},
        {"1920 x 1080 below a panel of 30", BRect(0, 30, 1919, 1079), 29, 290},
        {"800 x 600", BRect(0, 0, 799, 599), 9, 9},
        {"a second screen to the right", BRect(1920, 0, 3199, 1023), 27, 130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::pair<float, float>> places;
        for (int32 k = 1; k <= 300; k++) {
            const BRect frame = CascadedFrame(k, c.area);
            EXPECT_TRUE(Inside(frame, c.area)) << "window " << k << " at " << frame.left << ", "
                                               << frame.top;
            EXPECT_EQ(frame.Width(), 523);
            EXPECT_EQ(frame.Height(), 292);
            places.insert({frame.left, frame.top});
        }
        // The first round as before; the next starts at the first place, 25
        // pixels right.
        const BRect first = CascadedFrame(1, c.area);
        EXPECT_EQ(CascadedFrame(2, c.area).top, first.top + 25);
        EXPECT_EQ(CascadedFrame(c.perRound, c.area).top, first.top + 25 * (c.perRound - 1));
        EXPECT_EQ(CascadedFrame(c.perRound + 1, c.area).top, first.top);
        if (c.fewestPlaces > size_t(c.perRound)) {
            EXPECT_EQ(CascadedFrame(c.perRound + 1, c.area).left, first.left + 25);
        }
        // Rounds shift right until they would leave the area too; the places
        // are as many as the area has room for, not a few piled up.
        EXPECT_GE(places.size(), c.fewestPlaces);
    }
    // On a screen as large as the first round needs, the places are those of
    // the plain cascade.
    EXPECT_EQ(CascadedFrame(1, BRect(0, 0, 1919, 1079)), BRect(75, 75, 598, 367));
    EXPECT_EQ(CascadedFrame(5, BRect(0, 0, 1919, 1079)), BRect(175, 175, 698, 467));
}

}  // namespace
