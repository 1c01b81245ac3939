// SPDX-License-Identifier: MIT
#include "WindowFrames.h"

#include <algorithm>
#include <cstdint>

#include "Screen.h"

namespace {

constexpr double kStep = 25;
constexpr double kWidth = 523;
constexpr double kHeight = 292;
constexpr double kFirst = 75;  // the first place, left and top

}  // namespace

BRect CascadedFrame(int32 k, BRect area)
{
    // Places are counted from k = 1; earlier ones continue the line upwards,
    // as the plain formula does.
    if (k < 1 || area.Width() <= 0 || area.Height() <= 0) {
        const double step = kStep * double(k);
        return BRect(float(step + 50), float(step + 50), float(step + 50 + kWidth),
                     float(step + 50 + kHeight));
    }
    // How many places down one round holds before a frame would leave the
    // area at the bottom, and how many rounds fit before one would leave it
    // at the right; at least one of each.
    const double firstLeft = std::max(kFirst, double(area.left));
    const double firstTop = std::max(kFirst, double(area.top));
    const int64_t down = int64_t(std::max(0.0, (double(area.bottom) - firstTop - kHeight) / kStep));
    const int64_t across =
        int64_t(std::max(0.0, (double(area.right) - firstLeft - kWidth) / kStep));
    // Each place of a round is also a step to the right.
    const int64_t perRound = std::min(down, across) + 1;
    const int64_t rounds = across - (perRound - 1) + 1;
    const int64_t i = int64_t(k) - 1;
    const int64_t place = i % perRound;
    const int64_t round = (i / perRound) % rounds;
    const double left = firstLeft + kStep * double(place + round);
    const double top = firstTop + kStep * double(place);
    return BRect(float(left), float(top), float(left + kWidth), float(top + kHeight));
}

BRect CascadedFrame(int32 k)
{
    return CascadedFrame(k, BScreen().AvailableFrame());
}

BRect CenteredDialogFrame(BRect parent)
{
    const float cx = (parent.left + parent.right) * 0.5f;
    const float cy = (parent.top + parent.bottom) * 0.5f;
    // Half of 180 x 80 each way: centre (361.5, 246) gives left 271.5, top 206.
    return BRect(cx - 90, cy - 40, cx + 90, cy + 40);
}
