// SPDX-License-Identifier: MIT
#include "BBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "FileAccess.h"

namespace {

// Stands in for the path when no memory could be had for a copy, so that
// filename is always a valid C string. Never freed and never written.
char sEmptyName[1] = {0};

}  // namespace

BBuffer::BBuffer()
    : data(nullptr), offset(0), changed(false), len(0), filename(sEmptyName)
{
}

BBuffer::~BBuffer()
{
    if (data != nullptr)
        free(data);
    if (filename != sEmptyName)
        free(filename);
}

void BBuffer::setfilename(const char* path)
{
    if (filename != sEmptyName)
        free(filename);
    filename = sEmptyName;
    if (path == nullptr || path[0] == '\0')
        return;
    size_t size = strlen(path) + 1;
    char* copy = static_cast<char*>(malloc(size));
    if (copy == nullptr)
        return;
    memcpy(copy, path, size);
    filename = copy;
}

bool BBuffer::containswhole(off_t first, off_t count) const
{
    // Both sides are compared as distances from offset, so that no sum of
    // a position and a count can pass the 64-bit range.
    if (first < offset)
        return false;
    const uint64 from = uint64(first) - uint64(offset);
    return count <= 0 ? from <= uint64(len) : from <= uint64(len) && uint64(count) <= uint64(len) - from;
}

bool BBuffer::containspart(off_t first, off_t count) const
{
    if (offset <= first)
        return true;
    // first lies before offset: the range ends inside when it ends no later
    // than the held bytes do.
    const uint64 before = uint64(offset) - uint64(first);
    return count <= 0 ? true : uint64(count) <= before + uint64(len);
}

BBuffer* BBuffer::loadbufferfrom(off_t first, off_t count)
{
    BBuffer* copy = new BBuffer();
    copy->offset = first;
    // len grows only by bytes that really are the file's bytes from first on.
    copy->len = 0;
    if (count <= 0)
        return copy;

    if (containswhole(first, count)) {
        // Unsaved changes in memory are part of the copy.
        copy->data = static_cast<uint8*>(malloc(size_t(count)));
        if (copy->data == nullptr)
            return copy;
        memcpy(copy->data, data + (first - offset), size_t(count));
        copy->len = int32(count);
        return copy;
    }

    // No byte of the file lies before position 0, so such a range holds
    // none: data[0] would have to be the byte at file position first.
    if (first < 0)
        return copy;

    // Reading is all a copy does: a file that can only be read copies too.
    const fileaccess::FileDescriptor file = fileaccess::Open(filename, O_RDONLY);
    if (!file)
        return copy;
    // Take memory only for the bytes the file has from first on, so that a
    // huge selection past the end of the file asks for no more than exists.
    int64 wanted = std::min<int64>(count, INT32_MAX);
    struct stat info;
    if (fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode))
        wanted = std::clamp<int64>(int64(info.st_size) - first, 0, wanted);
    if (wanted > 0) {
        copy->data = static_cast<uint8*>(malloc(size_t(wanted)));
        if (copy->data != nullptr)
            copy->len = fileaccess::ReadAt(file.Get(), first, copy->data, int32(wanted));
    }
    return copy;
}
