// The mouse: the mark on a primary press, a selection on its release
// elsewhere, colour marks with the other buttons, and the position under the
// pointer in the window's title.
#include <cstdint>
#include <string>

#include "BHexView.h"
#include "HexLayout.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "PositionMath.h"
#include "TextFormat.h"
#include "Window.h"

namespace {

// The byte under a point: its cell on the page, its window index and its
// file position.
struct ByteHit {
    bool inside = false;
    int32 column = -1;
    int32 row = -1;
    int64 windowindex = -1;
    off_t position = -1;
};

// Steps a colour through black, red, green, yellow, blue, magenta, cyan and
// white: a three-digit binary count with red as the lowest digit.
void StepColour(uint8* colour)
{
    for (int component = 0; component < 3; component++) {
        if (colour[component] == 0) {
            colour[component] = 255;
            return;
        }
        colour[component] = 0;
    }
}

ByteHit HitByte(const BHexView& view, BPoint where)
{
    HexLayout layout{view.charwidth, view.lineheight, view.columns, view.rows,
                     view.addressextra};
    HexLayout::Hit cell = layout.HitTest(where);
    ByteHit hit;
    if (!cell.inside)
        return hit;
    int64 windowindex = view.showoffset + cell.index;
    int64 position = view.offset + windowindex;
    // A cell before the start of the file (after a failed reload) or past
    // the last position the view names holds no byte to point at.
    if (position < 0 || position > kLastPosition)
        return hit;
    hit.inside = true;
    hit.column = cell.column;
    hit.row = cell.row;
    hit.windowindex = windowindex;
    hit.position = position;
    return hit;
}

}  // namespace

void BHexView::MouseDown(BPoint where)
{
    // A press that does not say which buttons it holds counts as primary.
    int32 buttons = B_PRIMARY_MOUSE_BUTTON;
    BWindow* window = Window();
    BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
    if (message == nullptr || message->FindInt32("buttons", &buttons) != B_OK)
        buttons = B_PRIMARY_MOUSE_BUTTON;

    ByteHit hit = HitByte(*this, where);
    if (!hit.inside) {
        downpos = -1;
        downcol = -1;
        downrow = -1;
        return;
    }
    downpos = hit.position;
    if (buttons & B_PRIMARY_MOUSE_BUTTON) {
        selecting = true;
        entering = false;
        markpos = hit.position;
        downcol = -1;
        downrow = -1;
    } else {
        downcol = hit.column;
        downrow = hit.row;
    }
}

void BHexView::MouseUp(BPoint where)
{
    ByteHit hit = HitByte(*this, where);
    if (!hit.inside)
        return;
    if (hit.column == downcol && hit.row == downrow) {
        // Outside the file window there is no colour entry to step.
        if (hit.windowindex >= 0 && hit.windowindex < kFileWindowSize)
            StepColour(colors[hit.windowindex]);
    } else if (selecting && downpos != -1 && hit.position != downpos) {
        selstart = hit.position < downpos ? hit.position : downpos;
        selend = hit.position < downpos ? downpos : hit.position;
        selecting = false;
    }
    repaint();
}

void BHexView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
    if (transit == B_EXITED_VIEW)
        selecting = false;
    ByteHit hit = HitByte(*this, where);
    std::string title = hit.inside
        ? textformat::Format("%s (Mouse At %lld [0x%llX])", filename, (long long)hit.position,
                             (unsigned long long)hit.position)
        : std::string(filename);
    if (Window() != nullptr)
        Window()->SetTitle(title.c_str());
}
