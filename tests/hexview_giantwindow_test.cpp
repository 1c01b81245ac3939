// SPDX-License-Identifier: MIT
// A window sized far past every screen (12000 x 12000, a picture of 576 MB
// were it whole) keeps a picture no larger than a screen can show, and once
// back at a normal size it draws its bytes again. (Larger sizes cost the
// toolkit's own backing store seconds of filling memory, which a loaded
// machine cannot give within the driver's bounds.)
#include <string>

#include <gtest/gtest.h>

#include "hexview_harness.h"

namespace {

using hextest::HexWindow;

TEST(GiantWindow, APictureIsBoundedAndDrawsAgainAtANormalSize)
{
    testsupport::TempDir dir;
    const std::string path = dir.WritePattern("giant.bin", 4096);
    HexWindow h(path);
    const rgb_color black = make_color(0, 0, 0, 255);
    auto digitsShown = [&] {
        const BPoint digit = h.HexPoint(0);
        const testdriver::Picture picture = h.Frame();
        return !picture.Empty()
               && hextest::AnyPixel(picture,
                                    BRect(digit.x - 3, digit.y - 5, digit.x + 9, digit.y + 5),
                                    black);
    };
    ASSERT_TRUE(digitsShown()) << "no digits before the resize";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        testdriver::ResizeWindow(h.window, 12000, 12000);
        h.Settle();
        const testdriver::Picture giant = h.Frame();
        EXPECT_LE(giant.width, 8192);
        EXPECT_LE(giant.height, 8192);
        EXPECT_TRUE(digitsShown()) << "the giant window shows no digits";
        testdriver::ResizeWindow(h.window, 523, 292);
        h.Settle();
        const testdriver::Picture normal = h.Frame();
        EXPECT_LE(normal.width, int(524 * normal.dpr) + 1);
        EXPECT_LE(normal.height, int(293 * normal.dpr) + 1);
        EXPECT_TRUE(digitsShown()) << "back at 523 x 292 the window draws no digits";
    }
}

}  // namespace
