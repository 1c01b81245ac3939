// SPDX-License-Identifier: MIT
// What the tests of the document hand-over share: a session of folders of
// the test's own on the test's session bus (run-under-xvfb.sh gives every
// test program one), the program started in it, open-with called as the
// start script calls it, and the start script itself in a folder laid out as
// an installed program's.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Desktop.h"
#include "Program.h"
#include "TempFile.h"

namespace e2e {

// The editor windows of the process: those named after a file's path.
inline size_t CountEditorWindows(pid_t pid)
{
    size_t count = 0;
    for (const WindowInfo& window : VisibleWindows(pid))
        count += !window.name.empty() && window.name[0] == '/';
    return count;
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FindProgram(&fBinary, &fOpenWith));
        ASSERT_FALSE(Getenv("DBUS_SESSION_BUS_ADDRESS").empty())
            << "no session bus: run under run-under-xvfb.sh";
        fHome = fRoot.Path() + "/home";
        ASSERT_EQ(mkdir(fHome.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((fRoot.Path() + "/run").c_str(), 0700), 0);
        fEnvironment = Environment({});
        MovePointerAway();
    }

    void TearDown() override
    {
        fPrograms.clear();
        for (WindowId window : AllVisibleWindows()) {
            std::optional<pid_t> pid = WindowPid(window);
            if (pid && *pid != getpid())
                KillAdopted(*pid);
        }
    }

    // The session of the test, with some variables changed.
    std::vector<std::string> Environment(
        std::map<std::string, std::optional<std::string>> changes) const
    {
        auto all = SessionFolders(fHome, fRoot.Path() + "/run", fRoot.Path() + "/");
        for (const auto& [name, value] : changes)
            all[name] = value;
        return EnvironmentWith(all);
    }

    // Starts the program in a session and waits for its open panel.
    pid_t StartProgram(const std::vector<std::string>& environment, const std::string& tag)
    {
        auto program = StartWindowedProgram(fBinary, environment,
                                            fRoot.Path() + "/" + tag + ".out",
                                            fRoot.Path() + "/" + tag + ".err", kStartMs);
        EXPECT_TRUE(program) << "cannot start " << fBinary;
        if (!program)
            return 0;
        const pid_t pid = program->Pid();
        fPrograms.push_back(std::move(program));
        EXPECT_TRUE(WaitForWindowNamed(pid, kPanelTitle, kStartMs))
            << "no open panel" << DescribeWindows(pid)
            << ReadText(fRoot.Path() + "/" + tag + ".err");
        return pid;
    }

    ToolResult OpenWith(const std::vector<std::string>& environment,
                        const std::vector<std::string>& files)
    {
        std::vector<std::string> argv = {fOpenWith, fBinary, kSignature};
        argv.insert(argv.end(), files.begin(), files.end());
        return RunTool(argv, kStartMs, &environment);
    }

    // `nibblet FILE...` in the test's session, as the user types it: the
    // start script (NIBBLET_START_SCRIPT) in a folder with the program and
    // open-with beside it, as an installed program has them.
    ToolResult Nibblet(const std::vector<std::string>& files)
    {
        if (fInstalled.empty()) {
            const std::string folder = fRoot.Path() + "/lib/nibblet";
            const std::string script = ReadText(Getenv("NIBBLET_START_SCRIPT"));
            EXPECT_FALSE(script.empty()) << "NIBBLET_START_SCRIPT names no start script";
            EXPECT_EQ(mkdir((fRoot.Path() + "/lib").c_str(), 0755), 0);
            EXPECT_EQ(mkdir(folder.c_str(), 0755), 0);
            EXPECT_TRUE(WriteExecutable(folder + "/nibblet", script));
            EXPECT_EQ(symlink(fBinary.c_str(), (folder + "/Nibblet").c_str()), 0);
            EXPECT_EQ(symlink(fOpenWith.c_str(), (folder + "/open-with").c_str()), 0);
            fInstalled = folder + "/nibblet";
        }
        std::vector<std::string> argv = {fInstalled};
        argv.insert(argv.end(), files.begin(), files.end());
        return RunTool(argv, kStartMs, &fEnvironment);
    }

    bool IsProgram(pid_t pid) const
    {
        char target[4096] = {};
        const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target,
                                   sizeof target - 1);
        char* resolved = realpath(fBinary.c_str(), nullptr);
        const bool same = n > 0 && resolved && std::string(target, size_t(n)) == resolved;
        free(resolved);
        return same;
    }

    testsupport::TempDir fRoot;
    std::string fHome;
    std::string fBinary;
    std::string fOpenWith;
    std::string fInstalled;
    std::vector<std::string> fEnvironment;
    std::vector<std::unique_ptr<Child>> fPrograms;
};

}  // namespace e2e
