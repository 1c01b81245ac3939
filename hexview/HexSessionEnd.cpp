// SPDX-License-Identifier: MIT
// How a view's unsaved changes take part in the end of the desktop session:
// asked about while the user may be asked, written or kept in a recovery
// file when nobody may be.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BHexView.h"
#include "MenuItem.h"
#include "RecoveryFile.h"
#include "SessionEnd.h"

struct BHexView::SessionState {
    // The unsaved changes at one moment; equal to a later look when nothing
    // was typed, pasted, undone, written or reloaded since.
    struct Changes {
        bool any = false;
        off_t offset = 0;
        std::vector<uint64> marks;
        std::vector<uint8> bytes;
        bool operator==(const Changes&) const = default;
    };

    static Changes Of(const BHexView& view)
    {
        Changes now;
        now.any = view.changed;
        if (!now.any)
            return now;
        now.offset = view.offset;
        now.marks.assign(std::begin(view.marked), std::end(view.marked));
        if (view.data && view.len > 0)
            now.bytes.assign(view.data, view.data + std::min(view.len, kFileWindowSize));
        return now;
    }

    Changes answeredno;  // at the "No" of the session's question
    Changes kept;        // as they were last kept in a recovery file
    std::string keptwhere;
};

namespace {

// The file positions from the first to the last changed byte of the loaded
// ones; false when none is changed.
bool ChangedSpan(const uint64* marked, int32 len, off_t offset, off_t* first, off_t* end)
{
    const int32 count = std::min(len, kFileWindowSize);
    int32 low = -1, high = -1;
    for (int32 i = 0; i < count; i++) {
        if ((marked[i / 64] >> (i % 64)) & 1) {
            if (low < 0)
                low = i;
            high = i;
        }
    }
    if (low < 0)
        return false;
    *first = offset + low;
    *end = offset + high + 1;
    return true;
}

}  // namespace

int32 BHexView::AskBeforeSessionEnd()
{
    if (!session)
        session = std::make_shared<SessionState>();
    session->answeredno = {};
    if (!changed)
        return -1;
    if (autosaveitem && autosaveitem->IsMarked()) {
        savebuffer(true);
        if (!changed)
            return B_SESSION_SAVED;
        // The user cancelled the question about a replaced file.
        if (cancelled)
            return B_SESSION_CANCEL;
        // A failed AutoSave asks, as a close asks then.
    }
    const int32 answer = asksave();
    if (answer < 0) {
        // The display went while the session was ending: the changes are
        // kept as they are when the display goes.
        keepchanges();
        return changed ? B_SESSION_CANCEL : B_SESSION_SAVED;
    }
    if (answer == 0)
        return B_SESSION_CANCEL;
    if (answer == 1) {
        session->answeredno = SessionState::Of(*this);
        return B_SESSION_DISCARD;
    }
    writechanges();
    // Not written (the user has been told why), or the question about a
    // replaced file was cancelled: the session does not end over them.
    return changed ? B_SESSION_CANCEL : B_SESSION_SAVED;
}

void BHexView::DiscardForSessionEnd()
{
    if (!session || !session->answeredno.any)
        return;
    const bool same = SessionState::Of(*this) == session->answeredno;
    session->answeredno = {};
    // Typed after the answer: the user went on with them.
    if (!same)
        return;
    dropchanges();
    // The page shows what the file holds, as after any "No".
    reloadbuffer();
    repaint();
}

void BHexView::SettleUnattended(bool final)
{
    if (!changed)
        return;
    if (!session)
        session = std::make_shared<SessionState>();
    unattended = true;
    if (autosaveitem && autosaveitem->IsMarked()) {
        off_t first = 0, end = 0;
        const bool any = ChangedSpan(marked, len, offset, &first, &end);
        writechanges();
        if (any && !changed)
            fprintf(stderr,
                    "Nibblet: the changed bytes of \"%s\" from %lld[0x%llX] to %lld[0x%llX] are "
                    "written to it (AutoSave)\n",
                    filename, (long long)first, (unsigned long long)first, (long long)end,
                    (unsigned long long)end);
    }
    if (changed) {
        const SessionState::Changes now = SessionState::Of(*this);
        off_t first = 0, end = 0;
        bool kept = false;
        if (!ChangedSpan(marked, len, offset, &first, &end)) {
            kept = true;  // changes outside the loaded bytes: nothing to keep
        } else if (session->kept.any && now == session->kept) {
            // Kept already by an earlier end that the session went on from.
            kept = true;
            fprintf(stderr,
                    "Nibblet: the unsaved bytes of \"%s\" from %lld[0x%llX] to %lld[0x%llX] are "
                    "kept in %s\n",
                    filename, (long long)first, (unsigned long long)first, (long long)end,
                    (unsigned long long)end, session->keptwhere.c_str());
        } else {
            std::string where;
            kept = keeprecovery(filename, first, data + (first - offset), int32(end - first),
                                &where);
            if (kept) {
                session->kept = now;
                session->keptwhere = where;
            }
        }
        if (kept && final)
            dropchanges();
    }
    unattended = false;
}
