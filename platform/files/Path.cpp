// SPDX-License-Identifier: MIT
#include "Path.h"

#include "PathNames.h"

status_t BPath::SetTo(const char* path)
{
    fPath.clear();
    if (!path || !*path)
        return fInit = B_BAD_VALUE;
    // A path need not exist; a missing folder only means that it is
    // normalised by its spelling.
    status_t ignored;
    fPath = platform::NormalizePath(path, &ignored);
    return fInit = B_OK;
}

const char* BPath::Leaf() const
{
    if (fInit != B_OK)
        return nullptr;
    return fPath.c_str() + fPath.rfind('/') + 1;
}
