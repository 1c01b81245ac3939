// SPDX-License-Identifier: MIT
#include "OverviewBar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "InterfaceDefs.h"
#include "Message.h"
#include "OverviewMap.h"
#include "StyleParts.h"
#include "Window.h"

namespace {

// Rows of the map have finished on its thread.
constexpr uint32 kMapRows = FourCC('N', 'I', 'O', 'M');

// The map leaves the track's edges to the track.
constexpr float kMapInset = 3;
// Ticks are this many pixels high, across the whole bar.
constexpr int32 kTickHeight = 2;
// Colour marks beyond this many distinct rows are not all shown.
constexpr size_t kMaxMarkTicks = 256;

bool PrimaryHeld(const BWindow* window, bool whenUnknown)
{
    const BMessage* message = window ? window->CurrentMessage() : nullptr;
    int32 buttons = 0;
    if (!message || message->FindInt32("buttons", &buttons) != B_OK)
        return whenUnknown;
    return (buttons & B_PRIMARY_MOUSE_BUTTON) != 0;
}

}  // namespace

OverviewBar::OverviewBar(BRect frame, BHexView* view)
    : BView(frame, "OverviewBar", B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM,
            B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE | B_FRAME_EVENTS),
      fView(view)
{
    SetViewColor(make_color(200, 200, 200));
}

OverviewBar::~OverviewBar()
{
    // The hex view may be gone already (a window's views go in order); the
    // map's thread is stopped and waited for here at the latest.
    fMap.reset();
}

void OverviewBar::AttachedToWindow()
{
    fSelf = BMessenger(this, Window());
    if (!fView)
        return;
    fView->AddWatcher(this);
    BMessenger self = fSelf;
    fMap = std::make_unique<OverviewMap>(fView->filename,
                                         [self] { self.SendMessage(kMapRows); });
    fViewChanged = fView->changed;
    fChangedFirst = fView->offset;
    fChangedEnd = fView->offset + fView->len;
    StartMap();
}

void OverviewBar::DetachedFromWindow()
{
    if (fView)
        fView->RemoveWatcher(this);
    // Closing the window (or hiding the bar) cancels what is left to map.
    fMap.reset();
    fDragging = false;
}

int32 OverviewBar::TrackHeight() const
{
    return std::max<int32>(0, Bounds().IntegerHeight() + 1);
}

off_t OverviewBar::PageTop() const
{
    return fView ? fView->offset + fView->showoffset : 0;
}

off_t OverviewBar::FileBytes() const
{
    return fView ? std::max<off_t>(fView->FileSize(), 0) : 0;
}

OverviewGeometry OverviewBar::Geometry() const
{
    const int64 columns = fView ? std::max<int64>(fView->columns, 1) : 1;
    const int64 rows = fView ? std::max<int64>(fView->rows, 1) : 1;
    return OverviewGeometry(FileBytes(), columns * rows, columns, TrackHeight());
}

void OverviewBar::StartMap()
{
    if (!fMap)
        return;
    fMap->Start(FileBytes(), TrackHeight());
    fMap->Collect(fRows);
}

bool OverviewBar::MapComplete() const
{
    return fMap && fMap->Complete() && fRows.size() == size_t(fMap->Rows())
        && std::none_of(fRows.begin(), fRows.end(),
                        [](ByteClass c) { return c == ByteClass::Unknown; });
}

size_t OverviewBar::MapMemory() const
{
    return (fMap ? fMap->MemoryBytes() : 0) + fRows.capacity();
}

bool OverviewBar::ColourOf(ByteClass kind, rgb_color* colour)
{
    switch (kind) {
        case ByteClass::Zero:
            *colour = kZeroColour;
            return true;
        case ByteClass::Text:
            *colour = kTextColour;
            return true;
        case ByteClass::Random:
            *colour = kRandomColour;
            return true;
        case ByteClass::Binary:
            *colour = kBinaryColour;
            return true;
        default:
            return false;
    }
}

OverviewBar::Shown OverviewBar::WhatToShow() const
{
    Shown shown;
    if (!fView)
        return shown;
    const OverviewGeometry geometry = Geometry();
    shown.thumbTop = geometry.ThumbTop(PageTop());
    shown.thumbLength = geometry.ThumbLength();
    shown.pressed = fDragging;
    if (geometry.Track() == 0 || FileBytes() == 0)
        return shown;

    auto addRange = [&](off_t first, off_t last, rgb_color colour) {
        if (first < 0 || last < first || first >= FileBytes())
            return;
        const int32 y0 = geometry.RowOf(first);
        const int32 y1 = geometry.RowOf(last);
        for (int32 y = y0; y <= y1; y += kTickHeight)
            shown.ticks.emplace_back(y, colour);
    };
    addRange(fView->selstart, fView->selend, kSelectionColour);

    // Colour marks live in the file window; black is none. Most of the time
    // there are none, which a pass over the colours a word at a time finds
    // out without looking at each byte (this runs after every key).
    const int32 held = std::clamp<int32>(fView->len, 0, kFileWindowSize);
    const uint8* colours = &fView->colors[0][0];
    const size_t bytes = size_t(held) * 3;
    uint64 any = 0;
    size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        uint64 word;
        memcpy(&word, colours + at, sizeof word);
        any |= word;
    }
    for (; at < bytes; at++)
        any |= colours[at];
    size_t marks = 0;
    for (int32 i = 0; any != 0 && i < held && marks < kMaxMarkTicks; i++) {
        const uint8* c = fView->colors[i];
        if ((c[0] | c[1] | c[2]) == 0)
            continue;
        const rgb_color colour = make_color(c[0], c[1], c[2]);
        const int32 y = geometry.RowOf(fView->offset + i);
        if (!shown.ticks.empty() && shown.ticks.back().first == y
            && shown.ticks.back().second == colour)
            continue;
        shown.ticks.emplace_back(y, colour);
        marks++;
    }
    addRange(fMatchFirst, fMatchLast, kMatchColour);
    return shown;
}

void OverviewBar::Repaint()
{
    Draw(Bounds());
    fDrawn = true;
}

void OverviewBar::Draw(BRect)
{
    fShown = WhatToShow();
    const BRect bounds = Bounds();
    DrawStylePart(this, B_SCROLL_TRACK_PART, bounds);

    // The map, a run of rows of one colour at a time.
    const int32 track = TrackHeight();
    if (fRows.size() == size_t(track)) {
        int32 y = 0;
        while (y < track) {
            rgb_color colour;
            if (!ColourOf(fRows[size_t(y)], &colour)) {
                y++;
                continue;
            }
            int32 end = y + 1;
            while (end < track && fRows[size_t(end)] == fRows[size_t(y)])
                end++;
            SetHighColor(colour);
            FillRect(BRect(bounds.left + kMapInset, float(y), bounds.right - kMapInset,
                           float(end - 1)));
            y = end;
        }
    }

    for (const auto& [y, colour] : fShown.ticks) {
        SetHighColor(colour);
        FillRect(BRect(bounds.left, float(y),
                       bounds.right, float(std::min(y + kTickHeight - 1, track - 1))));
    }

    if (fShown.thumbLength > 0) {
        const BRect thumb(bounds.left + 1, float(fShown.thumbTop), bounds.right - 1,
                          float(fShown.thumbTop + fShown.thumbLength - 1));
        DrawStylePart(this, fShown.pressed ? B_SCROLL_THUMB_PRESSED_PART : B_SCROLL_THUMB_PART,
                      thumb, kThumbOpacity);
    }
}

void OverviewBar::HexViewChanged(BHexView* view)
{
    if (view != fView || !fView)
        return;
    // The unsaved bytes have gone (written, or dropped by the user): their
    // rows are mapped again from the file.
    if (fViewChanged && !fView->changed && fMap)
        fMap->Redo(fChangedFirst, fChangedEnd);
    fViewChanged = fView->changed;
    if (fViewChanged) {
        fChangedFirst = fView->offset;
        fChangedEnd = fView->offset + fView->len;
    }
    // A file of another size (Set File Size) is mapped anew.
    if (fMap && FileBytes() != fMap->FileSize())
        StartMap();
    if (!fDrawn || !(WhatToShow() == fShown))
        Repaint();
}

void OverviewBar::SetMatch(off_t first, off_t last)
{
    fMatchFirst = first;
    fMatchLast = last;
    Repaint();
}

void OverviewBar::FrameResized(float, float)
{
    // Another height is another map.
    if (fMap && TrackHeight() != fMap->Rows())
        StartMap();
}

void OverviewBar::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMapRows:
            if (fMap && fMap->Collect(fRows))
                Repaint();
            return;
        case B_MOUSE_WHEEL_CHANGED:
            // The wheel over the bar scrolls the page as over the view.
            if (fView)
                fView->MessageReceived(message);
            return;
        default:
            BView::MessageReceived(message);
    }
}

void OverviewBar::MouseDown(BPoint where)
{
    if (!fView || !PrimaryHeld(Window(), true))
        return;
    const OverviewGeometry geometry = Geometry();
    const int32 thumbTop = geometry.ThumbTop(PageTop());
    if (where.y >= float(thumbTop) && where.y < float(thumbTop + geometry.ThumbLength())) {
        fDragging = true;
        fGrab = where.y - float(thumbTop);
        SetMouseEventMask(B_POINTER_EVENTS);
        Repaint();
        return;
    }
    // A click in the track pages toward it, as Page Up and Page Down do.
    const off_t top = PageTop();
    const int64 page = std::max<int64>(1, int64(std::max(fView->columns, 1)) * fView->rows);
    off_t target;
    if (where.y < float(thumbTop))
        target = std::max<off_t>(0, top - page);
    else
        target = std::min<off_t>(std::max(geometry.LastTop(), top), top + page);
    if (target != top)
        fView->GotoPosition(target);
}

void OverviewBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fDragging)
        return;
    // The release may have gone elsewhere (to a question box).
    if (!PrimaryHeld(Window(), true)) {
        EndDrag();
        return;
    }
    MoveThumbTo(where.y);
}

void OverviewBar::MouseUp(BPoint)
{
    if (fDragging)
        EndDrag();
}

void OverviewBar::MoveThumbTo(float y)
{
    const OverviewGeometry geometry = Geometry();
    const int32 thumbTop = std::clamp<int32>(int32(std::floor(y - fGrab)), 0, geometry.Span());
    const off_t target = geometry.TopAt(thumbTop);
    if (target == PageTop())
        return;
    fView->GotoPosition(target);
    // The page stayed (the user kept the unsaved bytes where they are, or
    // the file could not be read there): the drag ends rather than ask
    // again at every move.
    if (PageTop() != target)
        EndDrag();
}

void OverviewBar::EndDrag()
{
    fDragging = false;
    Repaint();
}
