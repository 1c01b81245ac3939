// SPDX-License-Identifier: MIT
// The internal buffer: copy the selection into it, paste it (or the
// selection itself) over the bytes from the mark on. A paste overwrites in
// place and never makes the file longer.
#include <algorithm>
#include <cstring>

#include "BHexView.h"
#include "PositionMath.h"
#include "TextFormat.h"

namespace {

// Bytes in the selection. With nothing selected (-1, -1) this asks for the
// one byte at position -1, which the file does not have.
off_t SelectionLength(off_t selstart, off_t selend)
{
    return SaturatingAdd(selend - selstart, 1);
}

// The most bytes a copy takes into memory.
constexpr off_t kCopyLimit = off_t(256) << 20;

}  // namespace

void BHexView::CopySel()
{
    const off_t length = SelectionLength(selstart, selend);
    if (selstart >= 0 && length > kCopyLimit) {
        // The internal buffer keeps what it held.
        tell("Not copied",
             textformat::Format("The selection of %lld bytes is too large to copy: the internal "
                                "buffer holds at most %lld bytes.",
                                (long long)length, (long long)kCopyLimit));
        return;
    }
    delete intbuffer;
    intbuffer = nullptr;
    intbuffer = loadbufferfrom(selstart, SelectionLength(selstart, selend));
}

void BHexView::PasteInt()
{
    paste(intbuffer);
}

void BHexView::PasteSelToMark()
{
    // The selection is copied before the paste can move the file window, so
    // an overlapping target receives the selection's old bytes.
    // A selection whose bytes in the file are more than any paste takes is
    // not read at all. The part past the file's end reads as nothing, so
    // only what lies before it counts.
    off_t inFile = SelectionLength(selstart, selend);
    if (selstart >= 0 && filesize >= 0)
        inFile = std::min<off_t>(inFile, std::max<off_t>(0, filesize - selstart));
    if (inFile > kFileWindowSize)
        return;
    BBuffer* aside = intbuffer;
    intbuffer = nullptr;
    intbuffer = loadbufferfrom(selstart, SelectionLength(selstart, selend));
    paste(intbuffer);
    delete intbuffer;
    intbuffer = aside;
}

void BHexView::paste(const BBuffer* source)
{
    int32 count = source != nullptr ? source->len : 0;
    if (count > kFileWindowSize)
        return;

    // Bytes past the file's end are not pasted: a file window that reaches
    // the end already holds every place a byte will go.
    auto fitsInWindow = [&]() {
        int64 target = markpos - offset;
        if (data == nullptr || target < 0)
            return false;
        return (atend && target <= len) || target + count <= kFileWindowSize;
    };
    if (!containswhole(markpos, count)) {
        // Show the mark at the top left; the file window is reloaded there
        // when the display from the mark does not fit in the loaded bytes.
        const off_t before = showoffset;
        showoffset = ClampShowOffset(offset, markpos - offset);
        loadbuffer();
        // The display fitted but the pasted bytes would pass the end of the
        // file window: reload at the mark all the same.
        if (!savecancelled() && !fitsInWindow())
            reloadbuffer();
        // "Cancel" at the save question: nothing is pasted, the page stays.
        if (savecancelled()) {
            showoffset = before;
            return;
        }
    }
    if (fitsInWindow()) {
        int64 target = markpos - offset;
        int64 stored = std::min<int64>(count, int64(len) - target);
        if (stored > 0 && maystore()) {
            recordedit(target, source->data, int32(stored));
            memcpy(data + target, source->data, size_t(stored));
            markchanged(int32(target), int32(stored));
        }
    }
    repaint();
}
