// SPDX-License-Identifier: MIT
// The keyboard: moving the mark or scrolling the page, and typing bytes over
// the byte under the mark.
#include <cctype>

#include "BHexView.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "PositionMath.h"

namespace {

bool IsNavigationKey(uint8 key)
{
    switch (key) {
        case B_PAGE_UP:
        case B_PAGE_DOWN:
        case B_LEFT_ARROW:
        case B_RIGHT_ARROW:
        case B_UP_ARROW:
        case B_DOWN_ARROW:
            return true;
        default:
            return false;
    }
}

// How far a navigation key moves the mark (or, with Shift, the page).
int64 NavigationStep(uint8 key, int32 columns, int32 rows)
{
    int64 page = int64(columns) * rows;
    switch (key) {
        case B_PAGE_UP:
            return -page;
        case B_PAGE_DOWN:
            return page;
        case B_LEFT_ARROW:
            return -1;
        case B_RIGHT_ARROW:
            return 1;
        case B_UP_ARROW:
            return -int64(columns);
        case B_DOWN_ARROW:
            return columns;
        default:
            return 0;
    }
}

bool IsLineKey(uint8 key)
{
    return key == B_HOME || key == B_END;
}

}  // namespace

void BHexView::KeyDown(const char* bytes, int32 numBytes)
{
    if (bytes == nullptr || numBytes <= 0)
        return;
    uint8 key = uint8(bytes[0]);

    // Home and End move the mark within its line, with Ctrl to the file's
    // first or last byte; in either entry mode they store nothing.
    if (numBytes == 1 && IsLineKey(key)) {
        entering = false;
        const bool wholefile = (modifiers() & B_COMMAND_KEY) != 0;
        if (wholefile) {
            const off_t size = FileSize();
            if (key == B_HOME)
                GotoPosition(0);
            else if (size >= 0)
                GotoPosition(size > 0 ? size - 1 : 0);
            return;
        }
        if (columns <= 0)
            return;
        // Lines begin where the page's lines do, whatever their alignment.
        const int64 top = offset + showoffset;
        const int64 into = markpos - top;
        const int64 line = into >= 0 ? into / columns : -((-into + columns - 1) / columns);
        const int64 first = top + line * columns;
        int64 target = first;
        if (key == B_END) {
            target = first + columns - 1;
            // The file's last line ends at its last byte.
            const off_t size = FileSize();
            if (size > 0 && first < size && target >= size)
                target = size - 1;
        }
        markpos = ClampToPosition(target);
        ShowMark();
        return;
    }

    if (numBytes == 1 && IsNavigationKey(key)) {
        int64 step = NavigationStep(key, columns, rows);
        if (modifiers() & B_SHIFT_KEY) {
            // Scroll the page; the mark and a pending digit stay.
            const off_t before = showoffset;
            showoffset = ClampShowOffset(offset, SaturatingAdd(showoffset, step));
            loadbuffer();
            // "Cancel" at the save question: the page stays where it was.
            if (savecancelled())
                showoffset = before;
            else
                repaint();
        } else {
            // The backward keys stop at 0; the forward keys have no limit
            // but the last file position the view names.
            const off_t before = markpos;
            markpos = ClampToPosition(SaturatingAdd(markpos, step));
            ShowMark();
            if (savecancelled())
                markpos = before;
            else
                entering = false;
        }
    }

    bool hexmode = hexitem == nullptr || hexitem->IsMarked();
    if (hexmode) {
        // A character of more than one byte is never a digit.
        if (numBytes != 1)
            return;
        int ch = tolower(key);
        if (ch >= 'a' && ch <= 'f')
            enterbyte(uint8(ch - 'a' + 10));
        else if (ch >= '0' && ch <= '9')
            enterbyte(uint8(ch - '0'));
    } else if (!IsNavigationKey(key)) {
        // Of a character of several bytes only the lead byte is stored.
        enterbyte(key);
    }
}

void BHexView::ShowMark()
{
    off_t oldoffset = offset;
    off_t oldshowoffset = showoffset;

    // The page moves by whole lines until it holds the mark. Without a
    // positive column count no step reaches the mark: the page stays.
    // The two steps are counted rather than looped, so that a mark far from
    // the page costs no more than one near it.
    if (columns > 0) {
        int64 page = int64(columns) * rows;
        int64 show = showoffset;
        if (markpos < offset + show) {
            int64 lines = (offset + show - markpos + columns - 1) / columns;
            show -= lines * columns;
        }
        if (markpos >= offset + show + page) {
            int64 lines = (markpos - offset - show - page) / columns + 1;
            show += lines * columns;
        }
        showoffset = ClampShowOffset(offset, show);
    }
    loadbuffer();
    // "Cancel" at the save question: the page stays, and the caller puts the
    // mark back; the picture has not changed.
    if (savecancelled()) {
        showoffset = oldshowoffset;
        return;
    }

    if (offset == oldoffset && showoffset == oldshowoffset)
        DrawMark();
    else
        repaint();
}

void BHexView::enterbyte(unsigned char value)
{
    bool hexmode = hexitem == nullptr || hexitem->IsMarked();
    if (hexmode && !entering) {
        enteredbyte = value;
        entering = true;
        return;
    }
    if (hexmode)
        enteredbyte = uint8(enteredbyte * 16 + value);
    else {
        enteredbyte = value;
        entering = true;
    }
    dumpenteredbyte();
    entering = false;
}

bool BHexView::bringmarkintowindow()
{
    int64 index = markpos - offset;
    if (index < 0 || index >= kFileWindowSize) {
        // As the paste does: show the mark at the top left, which reloads
        // the file window there.
        const off_t before = showoffset;
        showoffset = ClampShowOffset(offset, index);
        loadbuffer();
        if (savecancelled()) {
            showoffset = before;
            return false;
        }
        index = markpos - offset;
    }
    return data != nullptr && index >= 0 && index < kFileWindowSize;
}

void BHexView::dumpenteredbyte()
{
    if (!entering)
        return;
    if (!bringmarkintowindow()) {
        // The file window cannot hold the mark (the reload failed): the byte
        // is dropped rather than written outside the window.
        enteredbyte = 0;
        entering = false;
        repaint();
        return;
    }
    int64 index = markpos - offset;
    // Where the file has no byte, or the file can only be read, nothing is
    // stored: the file grows only through its size dialog, and nothing is
    // asked when nothing would be written.
    if (index >= len || !maystore()) {
        enteredbyte = 0;
        entering = false;
        repaint();
        if (index >= len)
            tellpastend();
        return;
    }
    recordedit(index, &enteredbyte, 1);
    data[index] = enteredbyte;
    markchanged(int32(index), 1);
    enteredbyte = 0;
    entering = false;
    const off_t typedat = markpos;
    if (markpos < kLastPosition)
        markpos++;
    ShowMark();
    // The byte is stored; "Cancel" when the mark would leave the file window
    // keeps the mark on it.
    if (savecancelled())
        markpos = typedat;
    repaint();
}

void BHexView::AttachedToWindow()
{
    ShowMark();
    repaint();
}
