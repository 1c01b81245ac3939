// SPDX-License-Identifier: MIT
// A field of text: here read-only and selectable, so that what it shows can
// be selected and copied with the desktop's own keys and menu. The text is
// laid out in the view's font; lines are not wrapped.
#pragma once

#include <memory>

#include "View.h"

class BTextView : public BView {
public:
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
              uint32 flags = B_WILL_DRAW);
    ~BTextView() override;

    // Safe from any thread.
    void SetText(const char* text);
    const char* Text() const;
    int32 TextLength() const;
    // Whether the user may change the text; read-only until made editable.
    void MakeEditable(bool editable = true);
    bool IsEditable() const;
    // Whether the user may select (and so copy) the text.
    void MakeSelectable(bool selectable = true);
    bool IsSelectable() const;
    // The selection as byte offsets into Text(), as the user left it.
    void GetSelection(int32* start, int32* finish) const;
    void SelectAll();

    // A read-only text that fits is drawn by the view; the desktop's field
    // over it shows the user's selection.
    void Draw(BRect updateRect) override;
    void FrameResized(float newWidth, float newHeight) override;

private:
    void DrawText(bool whole);

    struct Private;
    std::unique_ptr<Private> fPriv;
};
