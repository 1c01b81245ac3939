// SPDX-License-Identifier: MIT
// The view's ways in for commands beyond its own menus: find, undo, the
// values panel and the overview bar move the mark, select and read through
// these, never by writing the view's fields themselves.
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "BHexView.h"
#include "FileAccess.h"

void BHexView::GotoPosition(off_t position)
{
    const off_t oldmark = markpos;
    const off_t oldshow = showoffset;
    markpos = position;
    showoffset = position - offset;
    loadbuffer();
    // "Cancel" at the save question: the mark and the page stay.
    if (savecancelled()) {
        markpos = oldmark;
        showoffset = oldshow;
    }
    Draw(BRect(0, 0, 0, 0));
}

void BHexView::SetSelection(off_t first, off_t last)
{
    if (first < 0 || last < first) {
        first = -1;
        last = -1;
    }
    selstart = first;
    selend = last;
    Draw(Bounds());
}

int32 BHexView::ReadShown(off_t first, uint8* buffer, int32 count) const
{
    if (first < 0 || count <= 0)
        return 0;
    // Bytes before the file window, then those in it, then those after it.
    int32 done = 0;
    const off_t windowEnd = offset + len;
    fileaccess::FileDescriptor file;
    auto fromFile = [&](off_t at, int32 want) {
        if (!file)
            file = fileaccess::Open(filename, O_RDONLY);
        return file ? fileaccess::ReadAt(file.Get(), at, buffer + done, want) : 0;
    };
    if (first < offset) {
        const int32 want = int32(std::min<off_t>(count, offset - first));
        const int32 got = fromFile(first, want);
        done += got;
        if (got < want)
            return done;
    }
    const off_t at = first + done;
    if (done < count && at >= offset && at < windowEnd) {
        const int32 want = int32(std::min<off_t>(count - done, windowEnd - at));
        memcpy(buffer + done, data + (at - offset), size_t(want));
        done += want;
    }
    if (done < count)
        done += fromFile(first + done, count - done);
    return done;
}

void BHexView::AddWatcher(HexViewWatcher* watcher)
{
    if (watcher && std::find(watchers.begin(), watchers.end(), watcher) == watchers.end())
        watchers.push_back(watcher);
}

void BHexView::RemoveWatcher(HexViewWatcher* watcher)
{
    watchers.erase(std::remove(watchers.begin(), watchers.end(), watcher), watchers.end());
}

void BHexView::tellwatchers()
{
    // A copy: a watcher may remove itself while it hears.
    const std::vector<HexViewWatcher*> now = watchers;
    for (HexViewWatcher* watcher : now)
        watcher->HexViewChanged(this);
}
