// SPDX-License-Identifier: MIT
#include "ValuesPanel.h"

#include "Font.h"
#include "HexLayout.h"
#include "ValueDecode.h"

namespace {

// Room around the text inside the field.
constexpr float kMargins = 10;

}  // namespace

ValuesPanel::ValuesPanel(BRect windowBounds, BHexView* view)
    : BTextView(BRect(windowBounds.left, windowBounds.bottom - Height(), windowBounds.right,
                      windowBounds.bottom),
                "ValuesPanel", BRect(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW)
{
    // The number columns line up in the fixed font.
    SetFont(be_fixed_font, B_FONT_ALL);
    MakeEditable(false);
    MakeSelectable(true);
    if (view != nullptr)
        HexViewChanged(view);
}

float ValuesPanel::Height()
{
    return float(valuedecode::kPanelLines * HexLayout::LineHeightOf(*be_fixed_font)) + kMargins;
}

void ValuesPanel::HexViewChanged(BHexView* view)
{
    uint8 bytes[valuedecode::kBytesRead];
    const int32 count = view->ReadShown(view->markpos, bytes, valuedecode::kBytesRead);
    valuedecode::Place place;
    place.mark = view->markpos;
    place.filesize = view->FileSize();
    place.unwritten = view->UnwrittenCount();
    place.selstart = view->selstart;
    place.selend = view->selend;
    std::string text = valuedecode::PanelText(place, bytes, count);
    // The field is told only of a change: each telling costs the desktop a
    // layout of the text, and a selection the user made stays.
    if (text == shown)
        return;
    shown = std::move(text);
    SetText(shown.c_str());
}
