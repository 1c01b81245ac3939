// SPDX-License-Identifier: MIT
#include "UndoHistory.h"

#include <algorithm>

namespace {

bool Overlaps(const UndoStep& step, off_t first, off_t end)
{
    return step.position < end && step.End() > first;
}

}  // namespace

void UndoHistory::Record(off_t position, const uint8* before, const uint8* after, int32 count)
{
    if (count <= 0 || before == nullptr || after == nullptr)
        return;
    // The redo steps go, newest first; those still done in the file wait
    // for the write-back that decides.
    const size_t at = fShelved.size();
    while (fSteps.size() > fDone) {
        if (fSteps.back().infile) {
            fShelved.insert(fShelved.begin() + std::ptrdiff_t(at), std::move(fSteps.back()));
            fSteps.pop_back();
        } else {
            Erase(fSteps.size() - 1);
        }
    }
    UndoStep step;
    step.serial = ++fSerial;
    step.position = position;
    step.before.assign(before, before + count);
    step.after.assign(after, after + count);
    fBytes += Cost(step);
    fSteps.push_back(std::move(step));
    fDone = fSteps.size();
    // The oldest go first; the newest step stays even when it alone passes
    // the limit.
    while (fBytes > fLimit && fSteps.size() > 1)
        Erase(0);
    while (fBytes > fLimit && !fShelved.empty()) {
        fBytes -= Cost(fShelved.front());
        fShelved.erase(fShelved.begin());
    }
}

void UndoHistory::Undone()
{
    if (CanUndo())
        fDone--;
}

void UndoHistory::Redone()
{
    if (CanRedo())
        fDone++;
}

void UndoHistory::Written(off_t first, off_t end)
{
    for (size_t i = 0; i < fSteps.size(); i++)
        if (Overlaps(fSteps[i], first, end))
            fSteps[i].infile = i < fDone;
    // Their undo has reached the file now: they are gone for good.
    for (size_t i = fShelved.size(); i-- > 0;) {
        if (Overlaps(fShelved[i], first, end)) {
            fBytes -= Cost(fShelved[i]);
            fShelved.erase(fShelved.begin() + std::ptrdiff_t(i));
        }
    }
}

void UndoHistory::Dropped(off_t first, off_t end)
{
    // Undone in memory only: the file still holds them done. They lie just
    // above the done steps, as every undo takes the newest.
    while (fDone < fSteps.size() && fSteps[fDone].infile && Overlaps(fSteps[fDone], first, end))
        fDone++;
    for (size_t i = fSteps.size(); i-- > 0;) {
        const UndoStep& step = fSteps[i];
        if (!Overlaps(step, first, end))
            continue;
        const bool done = i < fDone;
        // Done but never written, or (out of order) undone but never
        // written: what the step says of the file no longer holds.
        if (done != step.infile)
            Erase(i);
    }
    // The undos that a new edit had cleared from redo were dropped too: the
    // file holds those steps done, as the newest. What was recorded after
    // them no longer matches the file and cannot be redone.
    bool restore = false;
    for (const UndoStep& step : fShelved)
        restore = restore || Overlaps(step, first, end);
    if (!restore)
        return;
    while (fSteps.size() > fDone)
        Erase(fSteps.size() - 1);
    for (size_t i = 0; i < fShelved.size();) {
        if (Overlaps(fShelved[i], first, end)) {
            fSteps.push_back(std::move(fShelved[i]));
            fShelved.erase(fShelved.begin() + std::ptrdiff_t(i));
        } else {
            i++;
        }
    }
    fDone = fSteps.size();
}

void UndoHistory::Truncated(off_t size)
{
    for (size_t i = fSteps.size(); i-- > 0;) {
        UndoStep& step = fSteps[i];
        if (step.End() <= size)
            continue;
        if (step.position >= size) {
            Erase(i);
            continue;
        }
        Shorten(step, size);
    }
    for (size_t i = fShelved.size(); i-- > 0;) {
        if (fShelved[i].position >= size) {
            fBytes -= Cost(fShelved[i]);
            fShelved.erase(fShelved.begin() + std::ptrdiff_t(i));
        } else if (fShelved[i].End() > size) {
            Shorten(fShelved[i], size);
        }
    }
}

void UndoHistory::Shorten(UndoStep& step, off_t size)
{
    const size_t keep = size_t(size - step.position);
    fBytes -= Cost(step);
    step.before.resize(keep);
    step.after.resize(keep);
    fBytes += Cost(step);
}

void UndoHistory::Erase(size_t index)
{
    fBytes -= Cost(fSteps[index]);
    fSteps.erase(fSteps.begin() + std::ptrdiff_t(index));
    if (index < fDone)
        fDone--;
}
