// SPDX-License-Identifier: MIT
#include "Entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "Path.h"
#include "PathNames.h"

namespace {

// As many links in a row as the kernel follows before it gives up.
constexpr int kMaxLinks = 40;

// Replaces *path link by link until it names something that is not a link. A path that lstat
// cannot find also ends the walk with B_OK, so a dangling link yields its missing target as long
// as that target's folder exists.
status_t FollowLinks(std::string* path)
{
    for (int hops = 0; hops < kMaxLinks; hops++) {
        struct stat info;
        if (lstat(path->c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return B_OK;
        // A link may report size 0, hence the fallback of 255. The extra byte reveals truncation:
        // when readlink fills the whole buffer, the target may be longer than what was read.
        std::vector<char> target(size_t(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = readlink(path->c_str(), target.data(), target.size());
        if (length < 0 || size_t(length) >= target.size())
            return B_ERROR;
        std::string next(target.data(), size_t(length));
        // A relative target counts from the link's own folder: if /a/b holds "../c", next becomes
        // "/a/../c", which NormalizePath turns into "/c" when /a is a plain folder.
        if (next.empty() || next[0] != '/')
            next = platform::ParentOf(*path) + "/" + next;
        status_t error;
        *path = platform::NormalizePath(next, &error);
        if (error != B_OK)
            return error;  // a link into a folder that does not exist
    }
    return B_ERROR;  // a loop of links
}

}  // namespace

bool BStatable::IsFile() const
{
    struct stat info;
    const char* path = StatPath();
    if (!path)
        return false;
    const int result = StatFollowsLinks() ? stat(path, &info) : lstat(path, &info);
    return result == 0 && S_ISREG(info.st_mode);
}

bool BStatable::IsDirectory() const
{
    struct stat info;
    const char* path = StatPath();
    if (!path)
        return false;
    const int result = StatFollowsLinks() ? stat(path, &info) : lstat(path, &info);
    return result == 0 && S_ISDIR(info.st_mode);
}

bool BStatable::IsSymLink() const
{
    struct stat info;
    const char* path = StatPath();
    // Uses lstat whatever StatFollowsLinks says, since stat would report on the target.
    return path && lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

BEntry::BEntry() = default;

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
    if (ref)
        SetTo(ref->name.c_str(), traverse);
    else
        fInit = B_BAD_VALUE;
}

BEntry::BEntry(const char* path, bool traverse)
{
    SetTo(path, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    // Cleared first so that a failed call leaves no old path behind; fPath is filled only together
    // with B_OK.
    fPath.clear();
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    status_t error;
    std::string normalized = platform::NormalizePath(path, &error);
    if (error == B_OK && traverse)
        error = FollowLinks(&normalized);
    if (error != B_OK)
        return fInit = error;
    fPath = std::move(normalized);
    return fInit = B_OK;
}

status_t BEntry::InitCheck() const
{
    return fInit;
}

bool BEntry::Exists() const
{
    struct stat info;
    // With lstat, a link whose target is missing still exists.
    return fInit == B_OK && lstat(fPath.c_str(), &info) == 0;
}

status_t BEntry::GetPath(BPath* path) const
{
    if (!path)
        return B_BAD_VALUE;
    if (fInit != B_OK)
        return fInit;
    return path->SetTo(fPath.c_str());
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (!ref)
        return B_BAD_VALUE;
    if (fInit != B_OK)
        return fInit;
    // The ref's name carries the whole path, which the entry_ref constructor hands back to SetTo.
    ref->name = fPath;
    return B_OK;
}

const char* BEntry::StatPath() const
{
    return fInit == B_OK ? fPath.c_str() : nullptr;
}

bool BEntry::StatFollowsLinks() const
{
    // A traversed entry already is the link's target; an untraversed one is
    // the link itself.
    return false;
}
