// SPDX-License-Identifier: MIT
// The mouse: the mark on a primary press, a selection dragged from there
// (shown while the button is held, scrolling the page past the grid's top or
// bottom edge), Shift+click to extend a selection, colour marks with the
// other buttons, and the position under the pointer in the window's title.
#include <algorithm>
#include <cstdint>
#include <string>

#include "BHexView.h"
#include "HexLayout.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "MessageRunner.h"
#include "Messenger.h"
#include "PositionMath.h"
#include "TextFormat.h"
#include "Window.h"

namespace {

// How often a drag past the grid's edge scrolls the page, and how long the
// pointer stays past it before the first step: a drag that only crosses the
// edge on its way does not scroll.
constexpr bigtime_t kDragScrollInterval = 50000;
constexpr bigtime_t kDragScrollDelay = 250000;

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

HexLayout LayoutOf(const BHexView& view)
{
    return HexLayout{view.charwidth, view.lineheight, view.columns, view.rows,
                     view.addressextra};
}

ByteHit HitByte(const BHexView& view, BPoint where)
{
    HexLayout::Hit cell = LayoutOf(view).HitTest(where);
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

// Which way a drag scrolls the page with the pointer at y (-1 up, 1 down,
// 0 not at all), and how many pixels the pointer is past the grid's edge.
int32 ScrollDirection(const HexLayout& layout, float y, int32* distance)
{
    const int32 top = layout.RowTop(0);
    const int32 bottom = layout.RowTop(std::max(layout.rows, 1));
    // Held to a bound that any screen stays within, so that it converts.
    constexpr float kFar = 1e6f;
    if (y < float(top)) {
        *distance = int32(std::min(float(top) - y, kFar));
        return -1;
    }
    if (y >= float(bottom)) {
        *distance = int32(std::min(y - float(bottom), kFar)) + 1;
        return 1;
    }
    *distance = 0;
    return 0;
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
    if (!(buttons & B_PRIMARY_MOUSE_BUTTON)) {
        downcol = hit.column;
        downrow = hit.row;
        return;
    }
    // Shift extends the selection from its anchor, or from the mark when
    // the selection has none (or there is none).
    const bool extend = (modifiers() & B_SHIFT_KEY) != 0;
    if (extend) {
        // A selection made elsewhere (found, or set by a command) extends
        // from its start.
        if (selstart < 0)
            anchor = markpos;
        else if (selanchor == selstart || selanchor == selend)
            anchor = selanchor;
        else
            anchor = selstart;
    } else {
        anchor = hit.position;
    }
    keptselstart = selstart;
    keptselend = selend;
    selecting = true;
    entering = false;
    markpos = hit.position;
    downcol = -1;
    downrow = -1;
    dragging = true;
    dragpos = hit.position;
    refuseddirection = 0;
    // The drag goes on when the pointer leaves the view.
    SetMouseEventMask(B_POINTER_EVENTS);
    if (extend) {
        dragto(hit.position);
        repaint();
    }
}

void BHexView::MouseUp(BPoint where)
{
    ByteHit hit = HitByte(*this, where);
    if (dragging) {
        dragging = false;
        stopdragscroll();
        // Released off the bytes: the selection ends where the pointer last
        // was over them.
        const off_t end = hit.inside ? hit.position : dragpos;
        if (end >= 0 && end != anchor) {
            selstart = std::min(end, anchor);
            selend = std::max(end, anchor);
            selanchor = anchor;
            selecting = false;
        } else {
            selstart = keptselstart;
            selend = keptselend;
        }
        if (!hit.inside) {
            repaint();
            return;
        }
    }
    if (!hit.inside)
        return;
    if (hit.column == downcol && hit.row == downrow) {
        // Outside the file window there is no colour entry to step.
        if (hit.windowindex >= 0 && hit.windowindex < kFileWindowSize)
            StepColour(colors[hit.windowindex]);
    } else if (selecting && downpos != -1 && hit.position != downpos && anchor == downpos) {
        selstart = std::min(hit.position, downpos);
        selend = std::max(hit.position, downpos);
        selanchor = downpos;
        selecting = false;
    }
    repaint();
}

void BHexView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
    pointer = where;
    pointerinside = transit != B_EXITED_VIEW && transit != B_OUTSIDE_VIEW;
    if (transit == B_EXITED_VIEW && !dragging)
        selecting = false;
    showpointer();
    if (!dragging)
        return;

    ByteHit hit = HitByte(*this, where);
    const off_t before[2] = {selstart, selend};
    if (hit.inside)
        dragto(hit.position);
    int32 distance = 0;
    const int32 direction = ScrollDirection(LayoutOf(*this), where.y, &distance);
    scrolldistance = distance;
    if (direction != scrolldirection) {
        stopdragscroll();
        scrolldirection = direction;
        if (direction != 0 && direction != refuseddirection) {
            BMessage tick(kDragScrollTick);
            scrolltimer =
                std::make_shared<BMessageRunner>(BMessenger(this), &tick, kDragScrollDelay, 1);
        }
    }
    if (selstart != before[0] || selend != before[1])
        repaint();
}

void BHexView::dragto(off_t position)
{
    dragpos = position;
    if (position != anchor) {
        selstart = std::min(position, anchor);
        selend = std::max(position, anchor);
    } else {
        // Back on the pressed byte: nothing is being selected.
        selstart = keptselstart;
        selend = keptselend;
    }
}

void BHexView::dragscroll()
{
    scrolltimer.reset();
    if (!dragging || scrolldirection == 0 || columns <= 0 || rows <= 0)
        return;
    const int64 top = offset + showoffset;
    const int64 page = int64(columns) * rows;
    // Further out scrolls faster: twice as many lines for every line height
    // past the edge, at most sixteen pages a step.
    const int64 out = std::min<int64>(scrolldistance / std::max(lineheight, 1), 30);
    const int64 lines = std::clamp<int64>(int64(1) << out, 1, int64(rows) * 16);
    int64 newtop;
    if (scrolldirection < 0) {
        // Not before the start of the file, keeping the lines' alignment.
        newtop = std::max(top - lines * columns, top % columns);
    } else {
        // Not beyond the page that shows the file's last byte.
        const int64 size = std::max<int64>(FileSize(), 0);
        const int64 last = top + page >= size
            ? top
            : top + (size - (top + page) + columns - 1) / columns * columns;
        newtop = std::min(top + lines * columns, last);
    }
    if (newtop != top) {
        // The usual path: a changed file window is written back (after the
        // question unless AutoSave) before the page leaves it. "Cancel"
        // there keeps the page where it was.
        const off_t before = showoffset;
        showoffset = ClampShowOffset(offset, showoffset + (newtop - top));
        loadbuffer();
        if (savecancelled())
            showoffset = before;
    }
    const int64 moved = offset + showoffset;
    if (moved == top) {
        // At the file's start or end the selection reaches it. A page that
        // did not move otherwise (the question kept it where it was) stops
        // the following that way.
        if (newtop == top)
            dragto(scrolldirection < 0 ? 0 : std::max<int64>(FileSize() - 1, 0));
        refuseddirection = scrolldirection;
        repaint();
        return;
    }
    // The selection's end follows to the edge line, in the column it had.
    const int64 column =
        dragpos >= top ? (dragpos - top) % columns : ((dragpos - top) % columns + columns) % columns;
    int64 edge = scrolldirection < 0 ? moved + column : moved + (rows - 1) * int64(columns) + column;
    if (FileSize() > 0)
        edge = std::min<int64>(edge, FileSize() - 1);
    dragto(ClampToPosition(edge));
    repaint();
    BMessage tick(kDragScrollTick);
    scrolltimer = std::make_shared<BMessageRunner>(BMessenger(this), &tick, kDragScrollInterval, 1);
}

void BHexView::stopdragscroll()
{
    scrolltimer.reset();
    scrolldirection = 0;
}

void BHexView::showpointer()
{
    ByteHit hit = pointerinside ? HitByte(*this, pointer) : ByteHit();
    std::string title = hit.inside
        ? textformat::Format("%s (Mouse At %lld [0x%llX])", filename, (long long)hit.position,
                             (unsigned long long)hit.position)
        : std::string(filename);
    shownpointertitle = title;
    if (Window() != nullptr)
        Window()->SetTitle(title.c_str());
}

void BHexView::followpointer()
{
    // Only a pointer over the view names a byte; the title changes only
    // when the byte under it does.
    if (!pointerinside)
        return;
    ByteHit hit = HitByte(*this, pointer);
    std::string title = hit.inside
        ? textformat::Format("%s (Mouse At %lld [0x%llX])", filename, (long long)hit.position,
                             (unsigned long long)hit.position)
        : std::string(filename);
    if (title == shownpointertitle)
        return;
    shownpointertitle = title;
    if (Window() != nullptr)
        Window()->SetTitle(title.c_str());
}
