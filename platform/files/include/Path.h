// SPDX-License-Identifier: MIT
// An absolute path.
#pragma once

#include <string>

#include "SupportDefs.h"

class BPath {
public:
    BPath() = default;
    explicit BPath(const char* path) { SetTo(path); }

    status_t SetTo(const char* path);
    status_t InitCheck() const { return fInit; }
    // The path, or NULL when the object holds none.
    const char* Path() const { return fInit == B_OK ? fPath.c_str() : nullptr; }
    // The last component.
    const char* Leaf() const;

private:
    std::string fPath;
    status_t fInit = B_NO_INIT;
};
