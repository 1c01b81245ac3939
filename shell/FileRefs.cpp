// SPDX-License-Identifier: MIT
#include "FileRefs.h"

#include "Entry.h"
#include "Message.h"
#include "Path.h"

// Walks the references from the highest index down to 0, resolves each to a path and hands it over
// at once. The path belongs to a BPath local to that round, so a callback that keeps it must copy
// it.
void ForEachFileLastFirst(const BMessage* message, const std::function<void(const char* path)>& open)
{
    type_code type = 0;
    int32 count = 0;
    if (message->GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE)
        return;
    for (int32 index = count - 1; index >= 0; index--) {
        entry_ref ref;
        if (message->FindRef("refs", index, &ref) != B_OK)
            continue;
        // The entry lives only while this reference is handled.
        BEntry entry(&ref, true);
        BPath filePath;
        if (!entry.IsFile() || entry.GetPath(&filePath) != B_OK || !filePath.Path())
            continue;
        open(filePath.Path());
    }
}
