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

// A dbus-daemon of the test's own, its address in the environment; its
// process, or -1.
inline pid_t StartSessionBus()
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string address;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(out[0]);
    if (address.empty())
        return -1;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return pid;
}

}  // namespace bustest
