// SPDX-License-Identifier: MIT
// Started by the session bus for a call to its name, as the desktop starts an
// application whose entry is DBusActivatable: the Open with the file comes
// once the program owns its name, here well after the loop's first turn. The
// file's window opens and the open panel neither is made nor shows. Its own
// program, with a session bus of its own, since the application quits.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TempFile.h"
#include "TestProgram.h"
#include "shell_bus_harness.h"
#include "shell_start_harness.h"

extern char** environ;

namespace {

using bustest::OpenWith;
using bustest::StartSessionBus;
using starttest::WatchedApp;

testsupport::TempDir* gDir = nullptr;

TEST(StartByTheBus, TheFileOfTheCallThatStartedItOpensWithoutThePanel)
{
    const pid_t bus = StartSessionBus();
    ASSERT_GT(bus, 0) << "no dbus-daemon";
    // What the bus sets for a program it starts.
    setenv("DBUS_STARTER_BUS_TYPE", "session", 1);
    const std::string file = gDir->WritePattern("activated.bin", 100);
    alarm(testsupport::AlarmSeconds(60));
    WatchedApp app;

    // The Open comes late, from the desktop's launcher, which finds the
    // name owned and calls it.
    int launcherStatus = -1;
    std::thread desktop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string launcher = OpenWith();
        std::string program = "/bin/false";
        std::string signature = kNibbletSignature;
        std::string path = file;
        char* argv[] = {launcher.data(), program.data(), signature.data(), path.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv, environ) == 0)
            waitpid(pid, &launcherStatus, 0);
    });
    app.Run();
    desktop.join();
    alarm(0);
    kill(bus, SIGTERM);
    waitpid(bus, nullptr, 0);

    EXPECT_TRUE(WIFEXITED(launcherStatus) && WEXITSTATUS(launcherStatus) == 0)
        << "the launcher did not hand the file over";
    EXPECT_EQ(app.refsSeen, 1);
    EXPECT_EQ(app.opened, 1);
    EXPECT_FALSE(app.panelAskedFor) << "the panel was shown over the file's window";
    EXPECT_FALSE(app.panelMade) << "the panel was made although a file was handed over";
    ASSERT_EQ(app.titles.size(), 1u);
    EXPECT_NE(app.titles[0].find("activated.bin"), std::string::npos) << app.titles[0];
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    gDir = new testsupport::TempDir();
    const int result = RUN_ALL_TESTS();
    delete gDir;
    return result;
}
