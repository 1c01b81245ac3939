// SPDX-License-Identifier: MIT
// After the file has been cut under the page: the page moves back so that
// the new last byte is on it, rather than showing blank rows past the end.
#include "BHexView.h"
#include "PositionMath.h"

void BHexView::ShowFileEnd()
{
    const off_t size = FileSize();
    const off_t top = offset + showoffset;
    if (size < 0 || top < size || columns <= 0 || rows <= 0)
        return;
    // An empty file shows from position 0.
    off_t show = -offset;
    if (size > 0) {
        // Whole lines back from the old top, keeping its column, until the
        // last byte is on the bottom line.
        const off_t last = size - 1;
        const off_t lines = (top - last + columns - 1) / columns + (rows - 1);
        show = top - lines * off_t(columns) - offset;
    }
    showoffset = ClampShowOffset(offset, show);
    loadbuffer();
}
