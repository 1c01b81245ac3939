// SPDX-License-Identifier: MIT
// The overview bar at the hex view's right: a scroll bar whose thumb shows
// the page's place and share of the file, and whose track is a map of what
// the file holds (holes, zeros, text, high entropy, other binary), with
// ticks for colour marks, the selection and the last match found. Dragging
// the thumb moves the page; a click in the track pages toward it. Every move
// goes through the hex view's Goto path, so that a changed file window is
// written back or asked about as it is for any other move.
#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "BHexView.h"
#include "ByteClass.h"
#include "GraphicsDefs.h"
#include "Messenger.h"
#include "OverviewGeometry.h"
#include "View.h"

class OverviewMap;

class OverviewBar : public BView, public HexViewWatcher {
public:
    // The bar's width in pixels.
    static constexpr int32 kWidth = 16;
    // The map's colours, each readable on a light and on a dark track. A
    // hole has none: the track shows through.
    static constexpr rgb_color kZeroColour = make_color(150, 130, 80);
    static constexpr rgb_color kTextColour = make_color(64, 168, 96);
    static constexpr rgb_color kRandomColour = make_color(226, 102, 40);
    static constexpr rgb_color kBinaryColour = make_color(150, 100, 200);
    static constexpr rgb_color kSelectionColour = make_color(51, 136, 255);
    static constexpr rgb_color kMatchColour = make_color(255, 214, 0);
    // The thumb lets the map show through it.
    static constexpr float kThumbOpacity = 0.6f;

    // frame: where the bar starts; the window places it. view: the hex view
    // it shows and moves, which outlives the bar's time in the window.
    OverviewBar(BRect frame, BHexView* view);
    ~OverviewBar() override;

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void FrameResized(float width, float height) override;
    void MessageReceived(BMessage* message) override;

    // After every drawing of the hex view.
    void HexViewChanged(BHexView* view) override;

    // The last match of a search, shown as a tick; -1, -1 for none.
    void SetMatch(off_t first, off_t last);
    off_t MatchFirst() const { return fMatchFirst; }
    off_t MatchLast() const { return fMatchLast; }

    // The colour of a map row, or none (false) for a hole or a row not yet
    // done.
    static bool ColourOf(ByteClass kind, rgb_color* colour);

    // For tests and benchmarks: the map's rows as the bar shows them, whether
    // the map is complete, and the memory it holds.
    const std::vector<ByteClass>& MapRows() const { return fRows; }
    bool MapComplete() const;
    size_t MapMemory() const;
    OverviewGeometry Geometry() const;

private:
    // What the bar shows; drawn again only when it changes.
    struct Shown {
        int32 thumbTop = -1;
        int32 thumbLength = -1;
        bool pressed = false;
        std::vector<std::pair<int32, rgb_color>> ticks;
        bool operator==(const Shown&) const = default;
    };

    int32 TrackHeight() const;
    off_t PageTop() const;
    off_t FileBytes() const;
    Shown WhatToShow() const;
    void StartMap();
    void Repaint();
    void MoveThumbTo(float y);
    void EndDrag();

    BHexView* fView;
    std::unique_ptr<OverviewMap> fMap;
    BMessenger fSelf;
    std::vector<ByteClass> fRows;
    Shown fShown;
    bool fDrawn = false;

    // A drag of the thumb: where in the thumb it was taken.
    bool fDragging = false;
    float fGrab = 0;

    // The hex view's file window while it held unsaved bytes: when they go,
    // those rows of the map are done again.
    bool fViewChanged = false;
    off_t fChangedFirst = 0;
    off_t fChangedEnd = 0;

    off_t fMatchFirst = -1;
    off_t fMatchLast = -1;
};
