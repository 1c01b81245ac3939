// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <cstring>

// Both tests check argc and the pointers before any strcmp, so a missing first argument gives
// false instead of a null dereference.
bool AsksForHelp(int argc, char** argv)
{
    if (argc < 2 || !argv || !argv[1])
        return false;
    const char* first = argv[1];
    return strcmp(first, "-?") == 0 || strcmp(first, "-h") == 0 || strcmp(first, "--help") == 0;
}

bool AsksForVersion(int argc, char** argv)
{
    return argc >= 2 && argv && argv[1] && strcmp(argv[1], "--version") == 0;
}
