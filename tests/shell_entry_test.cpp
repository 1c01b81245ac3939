// SPDX-License-Identifier: MIT
// The program's entry: the directory taken from argv[0], which first
// arguments ask for help, and the real program started with them: banner,
// help text, exit status, and a normal start for everything else.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CommandLine.h"
#include "ProgramPath.h"
#include "TempFile.h"
#include "TestDriver.h"
#include "Waits.h"

extern char** environ;

namespace {

const std::string kBanner = "Nibblet V1.2 (-? for help)\n";
const std::string kHelp = "   -?        This Help-Message\n";

TEST(ProgramPath, IsArgvZeroUpToItsLastSlash)
{
    const std::string longDirectory = "/" + std::string(3000, 'd') + "/deeper/";
    struct Case {
        std::string argv0, expected;
    } cases[] = {
        {"/boot/apps/Nibblet/Nibblet", "/boot/apps/Nibblet/"},
        {"./Nibblet", "./"},
        {"Nibblet", ""},
        {"/Nibblet", "/"},
        {"", ""},
        {"dir/", "dir/"},
        // Longer than any fixed buffer the directory might have had.
        {longDirectory + "Nibblet", longDirectory},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectoryOf(c.argv0.c_str()), c.expected) << c.argv0.substr(0, 40);
    EXPECT_EQ(DirectoryOf(nullptr), "");
}

TEST(CommandLine, OnlyTheExactHelpOptionsInFirstPlaceAskForHelp)
{
    struct Case {
        std::vector<std::string> arguments;  // after argv[0]
        bool help;
    } cases[] = {
        {{"-?"}, true},
        {{"-h"}, true},
        {{"--help"}, true},
        {{"-?", "file.bin"}, true},
        {{"-H"}, false},
        {{"-help"}, false},
        {{"--HELP"}, false},
        {{"-?x"}, false},
        {{""}, false},
        {{"file.bin", "-?"}, false},  // a help option in second place
        {{}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"Nibblet"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        EXPECT_EQ(AsksForHelp(int(storage.size()), argv.data()), c.help)
            << (c.arguments.empty() ? "(none)" : c.arguments[0]);
    }
}

// The program built beside this test: <build>/tests/x_test -> <build>/shell/Nibblet.
std::string ProgramBinary()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    self[length] = 0;
    std::string directory = DirectoryOf(self);
    return directory + "../shell/Nibblet";
}

struct Started {
    pid_t pid = -1;
    int output = -1;  // read end of the program's standard output
};

Started Start(const std::vector<std::string>& arguments)
{
    Started started;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return started;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    std::vector<std::string> storage = {ProgramBinary()};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (posix_spawn(&started.pid, storage[0].c_str(), &actions, nullptr, argv.data(), environ)
        != 0)
        started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    started.output = pipeEnds[0];
    return started;
}

// Waits for the process to end; its exit status, or -1 when it did not end
// normally in time.
int WaitForExit(pid_t pid, int timeoutMs)
{
    int status = 0;
    bool ended = testdriver::WaitUntil(
        [&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    close(fd);
    return text;
}

// Whether the process has its own handler for SIGTERM: the application
// object is made, and a SIGTERM now ends it through a quit request.
bool CatchesTerm(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = strtoull(line.c_str() + 7, nullptr, 16);
            return (mask >> (SIGTERM - 1)) & 1;
        }
    }
    return false;
}

TEST(ProgramStart, HelpOptionsPrintBannerAndHelpAndEndWithZero)
{
    ASSERT_EQ(access(ProgramBinary().c_str(), X_OK), 0) << ProgramBinary();
    for (const char* option : {"-?", "-h", "--help"}) {
        SCOPED_TRACE(option);
        Started program = Start({option, "some-file.bin"});
        ASSERT_GT(program.pid, 0);
        EXPECT_EQ(WaitForExit(program.pid, 20000), 0);
        EXPECT_EQ(ReadAll(program.output), kBanner + kHelp);
    }
}

TEST(ProgramStart, VersionPrintsTheBannerAloneAndEndsWithZero)
{
    Started program = Start({"--version", "-?"});
    ASSERT_GT(program.pid, 0);
    EXPECT_EQ(WaitForExit(program.pid, 20000), 0);
    EXPECT_EQ(ReadAll(program.output), kBanner);
}

TEST(ProgramStart, OtherFirstArgumentsStartTheApplication)
{
    testsupport::TempDir dir;
    const std::string file = dir.WritePattern("named.bin", 10);
    for (std::string first : {"-H", "-help", "--HELP", "-?x", "--Version", file.c_str()}) {
        SCOPED_TRACE(first);
        Started program = Start({first, "-?"});
        ASSERT_GT(program.pid, 0);
        // It runs until asked to quit: the application object is there.
        ASSERT_WAIT(testdriver::WaitUntil([&] { return CatchesTerm(program.pid); }, 20000));
        EXPECT_EQ(waitpid(program.pid, nullptr, WNOHANG), 0);
        kill(program.pid, SIGTERM);
        EXPECT_EQ(WaitForExit(program.pid, 20000), 0);
        // The banner alone: no help text, whatever came second.
        EXPECT_EQ(ReadAll(program.output), kBanner);
    }
}

}  // namespace
