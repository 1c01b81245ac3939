// SPDX-License-Identifier: MIT
// Undo and redo: a step's old (or new) bytes are put back as if typed, in
// the file window and marked, so that the write-back rules decide what
// reaches the file. A byte that then equals the file's is no change at all.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Alert.h"
#include "BHexView.h"
#include "FileAccess.h"
#include "PositionMath.h"
#include "TextFormat.h"

void BHexView::recordedit(int64 index, const uint8* bytes, int32 count)
{
    if (data == nullptr || index < 0 || count <= 0 || index + count > kFileWindowSize)
        return;
    history.Record(offset + index, data + index, bytes, count);
}

void BHexView::Undo()
{
    restorestep(true);
}

void BHexView::Redo()
{
    restorestep(false);
}

void BHexView::FileSizeChanged()
{
    // The file itself says where it ends: the reload that came before may
    // have been skipped (a page without rows) or have failed.
    struct stat info;
    if (stat(filename, &info) == 0 && S_ISREG(info.st_mode))
        history.Truncated(off_t(info.st_size));
}

void BHexView::PasteBytes(const uint8* bytes, int32 count)
{
    if (bytes == nullptr || count <= 0)
        return;
    BBuffer source;
    source.data = static_cast<uint8*>(malloc(size_t(count)));
    if (source.data == nullptr)
        return;
    memcpy(source.data, bytes, size_t(count));
    source.len = count;
    source.offset = markpos;
    paste(&source);
}

void BHexView::restorestep(bool undo)
{
    auto next = [&] { return undo ? history.NextUndo() : history.NextRedo(); };
    const UndoStep* first = next();
    if (first == nullptr)
        return;
    const uint64 serial = first->serial;
    const off_t position = first->position;
    const int64 count = int64(first->before.size());
    // The write-back that moving the page brings may change the history (its
    // "No" drops steps): the step must still be the one chosen.
    auto step = [&]() -> const UndoStep* {
        const UndoStep* now = next();
        return now != nullptr && now->serial == serial ? now : nullptr;
    };
    auto inside = [&] {
        return data != nullptr && position >= offset && position + count <= offset + int64(len);
    };

    // Like a move of the mark, this drops a digit typed halfway.
    entering = false;
    if (inside()) {
        markpos = position;
        ShowMark();
    }
    if (step() != nullptr && !inside()) {
        // The file window is read where it holds the step with room before
        // it, so that undoing the bytes typed before it needs no second
        // reload (and no second question); then the mark goes to the step.
        const off_t anchor = std::max<off_t>(
            0, std::max<off_t>(position - kFileWindowSize / 2, position + count - kFileWindowSize));
        GotoPosition(anchor);
        // The page went there, but the step passes the end of the file
        // window kept: it is read again from there.
        if (step() != nullptr && !inside() && offset + showoffset == anchor)
            reloadbuffer();
        if (step() != nullptr && inside()) {
            markpos = position;
            ShowMark();
        } else if (step() != nullptr && offset + showoffset == anchor && filesize >= 0
                   && position + count > filesize) {
            // The page went there, but another program has cut the file
            // since: the step's bytes are gone, and so is every step there.
            history.Truncated(filesize);
            repaint();
            tell(undo ? "Not undone" : "Not redone",
                 textformat::Format("\"%s\" now ends at %lld [0x%llX], before the bytes of this "
                                    "edit: they cannot be put back.",
                                    filename, (long long)filesize,
                                    (unsigned long long)filesize));
            return;
        }
    }
    // The page did not move (the question was cancelled, the file could not
    // be read), or the history changed meanwhile.
    const UndoStep* chosen = step();
    if (chosen == nullptr || !inside())
        return;

    const int64 index = position - offset;
    const std::vector<uint8>& expected = undo ? chosen->after : chosen->before;
    const std::vector<uint8>& restored = undo ? chosen->before : chosen->after;

    // What the file holds now: a byte that is not changed in the window and
    // differs from what the step left there was written by another program.
    std::vector<uint8> ondisk(size_t(count), 0);
    int32 got = 0;
    {
        fileaccess::FileDescriptor file = fileaccess::Open(filename, O_RDONLY);
        if (!file) {
            const int error = errno;
            tell(undo ? "Not undone" : "Not redone",
                 textformat::Format("\"%s\" could not be read:\n%s", filename,
                                    fileaccess::Reason(error).c_str()));
            return;
        }
        got = fileaccess::ReadAt(file.Get(), position, ondisk.data(), int32(count));
    }
    int64 firstother = -1, lastother = -1;
    for (int64 i = 0; i < count; i++) {
        if (ismarked(int32(index + i)))
            continue;
        if (i >= got || ondisk[size_t(i)] != expected[size_t(i)]) {
            if (firstother < 0)
                firstother = i;
            lastother = i;
        }
    }
    if (firstother >= 0) {
        const long long from = position + firstother, to = position + lastother;
        std::string question = textformat::Format(
            "\"%s\" has been changed by another program at %lld [0x%llX]%s since this edit "
            "was made.\n\n%s puts back the bytes %s, over the other program's.",
            filename, from, (unsigned long long)from,
            from == to ? ""
                       : textformat::Format(" to %lld [0x%llX]", to, (unsigned long long)to).c_str(),
            undo ? "Undo" : "Redo", undo ? "from before the edit" : "of the edit");
        alert = new BAlert(undo ? "Undo" : "Redo", question.c_str(), "Cancel",
                           undo ? "Undo Anyway" : "Redo Anyway", nullptr, B_WIDTH_AS_USUAL,
                           B_WARNING_ALERT);
        const int32 answer = alert->Go();
        alert = nullptr;
        if (answer != 1 || step() == nullptr || !inside())
            return;
    }
    if (!maystore())
        return;

    memcpy(data + index, restored.data(), size_t(count));
    for (int64 i = 0; i < count; i++) {
        const int32 at = int32(index + i);
        if (i < got && ondisk[size_t(i)] == restored[size_t(i)])
            marked[at / 64] &= ~(uint64(1) << (at % 64));
        else
            marked[at / 64] |= uint64(1) << (at % 64);
    }
    changed = false;
    for (uint64 word : marked)
        changed = changed || word != 0;
    if (undo)
        history.Undone();
    else
        history.Redone();
    // The page already shows the step: only the bytes and the mark change.
    markpos = position;
    repaint();
}
