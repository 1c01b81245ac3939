// SPDX-License-Identifier: MIT
// The program's directory, as argv[0] names it: read by the readme command.
#pragma once

#include <string>

// Empty, or ending in '/'. Written once by main before any other thread
// exists, and only read afterwards.
extern std::string path;

// argv[0] up to and including its last '/', or "" when it holds none. The
// whole directory is kept, however long it is.
std::string DirectoryOf(const char* argv0);
