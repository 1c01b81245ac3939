// SPDX-License-Identifier: MIT
// Entries of the file system, named by path.
#pragma once

#include <string>

#include "EntryRef.h"
#include "SupportDefs.h"

class BPath;

// What can be asked of an entry's node.
class BStatable {
public:
    virtual ~BStatable() = default;
    // A regular file: not a folder, device, pipe or socket.
    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;

private:
    // The path of the node asked about; NULL when there is none.
    virtual const char* StatPath() const = 0;
    // Whether a link at that path stands for the node it names.
    virtual bool StatFollowsLinks() const = 0;
};

class BEntry : public BStatable {
public:
    BEntry();
    // With traverse true a link is followed to the entry it names, link by
    // link, and the entry is that target.
    explicit BEntry(const entry_ref* ref, bool traverse = false);
    explicit BEntry(const char* path, bool traverse = false);

    status_t SetTo(const char* path, bool traverse = false);
    status_t InitCheck() const;
    bool Exists() const;
    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;

private:
    const char* StatPath() const override;
    bool StatFollowsLinks() const override;

    std::string fPath;  // absolute, without "." and ".." components
    status_t fInit = B_NO_INIT;
};
