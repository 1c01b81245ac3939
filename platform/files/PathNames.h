// SPDX-License-Identifier: MIT
// How entries and paths are spelled: absolute, without "." and ".."
// components, double or trailing slashes.
#pragma once

#include <string>

#include "SupportDefs.h"

namespace platform {

// The path made absolute (relative to the working folder) and normalised.
// The folder part is resolved by the file system when it exists, so that ".."
// after a linked folder means what it means to the kernel; the last
// component itself is kept, a link included. B_ENTRY_NOT_FOUND when the
// folder does not exist (the path is then normalised by its spelling alone).
std::string NormalizePath(const std::string& path, status_t* error);

// The folder part of an absolute, normalised path ("/" for "/x").
std::string ParentOf(const std::string& path);

}  // namespace platform
