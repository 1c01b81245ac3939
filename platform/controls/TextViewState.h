// SPDX-License-Identifier: MIT
// What a text view's two sides share: the text, its marks and the user's
// selection, under a lock that both threads take, so that the window's thread
// never waits for the main thread to read them.
//
// A read-only text that fits the view is drawn by the view itself, on the
// window's thread, in the same picture as the rest of the window: the
// desktop's field over it then shows only the user's selection, and takes
// the text only when the user starts to select. A field that lays out and
// paints every change would cost the main thread more than the rest of the
// window's frame.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Font.h"
#include "Rect.h"

namespace platform {

struct TextViewState {
    std::mutex lock;
    std::string text;
    bool editable = false;
    bool selectable = true;
    bool drawn = false;  // the view draws the text; the field shows a selection
    bool fieldSelects = false;  // the user has a selection in the field
    int32 selectionStart = 0;  // bytes into text
    int32 selectionEnd = 0;
};

// Where the desktop's field puts its text: this far in from its edges.
constexpr float kTextMargin = 4;

std::vector<std::string> TextLines(const std::string& text);

// Whether the lines, in the font, fit a view of these bounds without
// scrolling.
bool TextFits(const std::vector<std::string>& lines, const BFont& font, const BRect& bounds);

}  // namespace platform
