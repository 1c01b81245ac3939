// SPDX-License-Identifier: MIT
// The lines of a read-only text view, drawn by the view on its window's
// thread where the desktop's field would show them.
#pragma once

#include <string>
#include <vector>

#include "TextViewState.h"

class BView;

namespace platform {

// Draws the lines; with the lines drawn before, only those that changed
// (all of them when their number changed).
void DrawTextLines(BView* view, const std::vector<std::string>& lines,
                   const std::vector<std::string>* before = nullptr);

}  // namespace platform
