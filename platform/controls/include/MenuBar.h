// SPDX-License-Identifier: MIT
// The menu bar: a native bar at the top of the window. With resizeToFit it
// takes the window's width and its own height when it is added.
#pragma once

#include "Menu.h"

class BMenuBar : public BMenu {
public:
    BMenuBar(BRect frame, const char* name,
             uint32 resizingMode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);
    ~BMenuBar() override;
};
