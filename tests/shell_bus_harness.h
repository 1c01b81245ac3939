// SPDX-License-Identifier: MIT
// A session bus of the test program's own, and the launcher built beside the
// test, for tests whose application takes its name on that bus.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "ProgramPath.h"
#include "SessionBusDaemon.h"

namespace bustest {

// The launcher built beside this test: <build>/tests/x_test ->
// <build>/platform/open-with.
inline std::string OpenWith()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    self[length] = 0;
    return DirectoryOf(self) + "../platform/open-with";
}

}  // namespace bustest
