// SPDX-License-Identifier: MIT
#include "ProgramPath.h"

#include <cstring>

// The directory is cut from argv[0] as text, with no disk lookup.
std::string path;

std::string DirectoryOf(const char* argv0)
{
    if (!argv0)
        return std::string();
    const char* lastSlash = strrchr(argv0, '/');
    if (!lastSlash)
        return std::string();
    // For "/bin/app" the last slash is at 4, so 5 characters stay.
    return std::string(argv0, size_t(lastSlash - argv0) + 1);
}
