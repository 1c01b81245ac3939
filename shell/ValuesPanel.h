// SPDX-License-Identifier: MIT
// The values panel under the hex view: the mark's place, the file's size,
// the unwritten bytes, the selection, and the bytes from the mark on read as
// numbers, floats and a character. It hears after every drawing of the view,
// so it changes in the same frame as the mark, the selection or a typed
// byte; its text can be selected and copied.
#pragma once

#include <string>

#include "BHexView.h"
#include "TextView.h"

class ValuesPanel : public BTextView, public HexViewWatcher {
public:
    // A panel as wide as the window's bounds and as high as its text needs,
    // at their bottom.
    ValuesPanel(BRect windowBounds, BHexView* view);

    // The height a panel takes.
    static float Height();

    void HexViewChanged(BHexView* view) override;

private:
    std::string shown;
};
