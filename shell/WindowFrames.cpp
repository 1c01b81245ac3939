/*
 * Computes window frames by arithmetic alone, without consulting the screen.
 */
#include "WindowFrames.h"

BRect CascadedFrame(int32 k)
{
    const float step = float(25.0 * double(k));
    return BRect(step + 50, step + 50, step + 573, step + 342);
}

BRect CenteredDialogFrame(BRect parent)
{
    const float cx = (parent.left + parent.right) * 0.5f;
    const float cy = (parent.top + parent.bottom) * 0.5f;
    // Half of 180 x 80 each way: centre (361.5, 246) gives left 271.5, top 206.
    return BRect(cx - 90, cy - 40, cx + 90, cy + 40);
}
