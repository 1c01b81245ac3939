// SPDX-License-Identifier: MIT
// The name of a file system entry, as messages carry it. The files kit reads
// the entry it names (Entry.h); every kit can pass one on.
#pragma once

#include <string>

// Names an entry by its absolute path.
struct entry_ref {
    std::string name;  // the absolute path

    entry_ref() = default;
    explicit entry_ref(const char* path) : name(path ? path : "") {}
    bool operator==(const entry_ref&) const = default;
};
