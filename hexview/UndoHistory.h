// SPDX-License-Identifier: MIT
// The edits of one window, for undo and redo: every change of bytes (a typed
// byte, a paste) is a step with its file position and the bytes before and
// after it. The history lives in memory only and holds a bounded amount of
// step data; the oldest steps go first.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <deque>
#include <vector>

#include "SupportDefs.h"

struct UndoStep {
    uint64 serial = 0;  // tells a step apart from one made later at its place
    off_t position = 0;
    std::vector<uint8> before;
    std::vector<uint8> after;  // as many bytes as before
    // The file holds the step's new bytes: it was written back while done
    // (or never written back while undone, then false).
    bool infile = false;

    off_t End() const { return position + off_t(before.size()); }
};

class UndoHistory {
public:
    // Old and new bytes together, and a fixed cost per step for what holds
    // them.
    static constexpr size_t kDefaultLimit = size_t(64) << 20;
    static constexpr size_t kStepOverhead = 96;

    explicit UndoHistory(size_t limit = kDefaultLimit) : fLimit(limit) {}

    // A new change of count bytes at position; the steps undone before it
    // can no longer be redone. One whose undo has not reached the file yet
    // is kept aside: the file still holds it done.
    void Record(off_t position, const uint8* before, const uint8* after, int32 count);

    bool CanUndo() const { return fDone > 0; }
    bool CanRedo() const { return fDone < fSteps.size(); }
    // The step the next undo or redo takes back or makes again; NULL when
    // there is none.
    const UndoStep* NextUndo() const { return CanUndo() ? &fSteps[fDone - 1] : nullptr; }
    const UndoStep* NextRedo() const { return CanRedo() ? &fSteps[fDone] : nullptr; }
    // The next undo or redo has been made.
    void Undone();
    void Redone();

    // The changed bytes of the file range first .. end - 1 have been written
    // to the file: it now holds what the steps there say.
    void Written(off_t first, off_t end);
    // The changed bytes of the range were dropped unwritten (the save
    // question's "No"): the file holds what it held at the last write. A
    // step done since then leaves the history; one undone since then counts
    // as done again, since its undo never reached the file, also when a new
    // edit had cleared it from redo.
    void Dropped(off_t first, off_t end);
    // The file now ends at size: no step keeps bytes at or past it.
    void Truncated(off_t size);

    size_t CountUndo() const { return fDone; }
    size_t CountRedo() const { return fSteps.size() - fDone; }
    // Step data held now, by the measure of the limit.
    size_t Bytes() const { return fBytes; }
    size_t Limit() const { return fLimit; }

private:
    static size_t Cost(const UndoStep& step) { return 2 * step.before.size() + kStepOverhead; }
    void Erase(size_t index);
    // The step keeps its bytes before size only.
    void Shorten(UndoStep& step, off_t size);

    std::deque<UndoStep> fSteps;  // oldest first
    // Steps cleared from redo by a new edit before their undo was written,
    // oldest first: a drop brings them back as done.
    std::vector<UndoStep> fShelved;
    size_t fDone = 0;             // fSteps[0 .. fDone - 1] are done
    size_t fBytes = 0;
    size_t fLimit;
    uint64 fSerial = 0;
};
