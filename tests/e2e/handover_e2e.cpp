// SPDX-License-Identifier: MIT
// Files handed to the real program as the desktop hands them over: through
// open-with, on the session bus of the test (run-under-xvfb.sh gives every
// test program one), to the instance of that session only; names that a
// shell, an encoding or a line-based protocol would take apart reach the
// editor byte for byte (the editor's view opens exactly that file); and
// without any bus a new instance opens the file.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Desktop.h"
#include "HandOverTest.h"
#include "Program.h"
#include "TempFile.h"

using namespace e2e;

namespace {

// Which of the watched files some process has opened so far.
class OpenWatch {
public:
    OpenWatch() : fFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { close(fFd); }

    void Add(const std::string& path)
    {
        const int wd = inotify_add_watch(fFd, path.c_str(), IN_OPEN);
        EXPECT_GE(wd, 0) << path;
        fNames[wd] = path;
    }

    std::set<std::string> Opened()
    {
        alignas(inotify_event) char buffer[8192];
        ssize_t n;
        while ((n = read(fFd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (fNames.count(event->wd))
                    fOpened.insert(fNames[event->wd]);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return fOpened;
    }

private:
    int fFd;
    std::map<int, std::string> fNames;
    std::set<std::string> fOpened;
};

class HandOverE2E : public HandOverTest {
protected:
    // A second session's bus: a dbus-daemon of the test's own, listening
    // where it is told to or where it chooses.
    std::string StartSecondBus(const std::string& listen = std::string())
    {
        const std::string addressFile = fRoot.Path() + "/bus2.txt";
        std::vector<std::string> argv = {"dbus-daemon", "--session", "--nofork",
                                         "--print-address=1"};
        if (!listen.empty())
            argv.push_back("--address=" + listen);
        fSecondBus = Child::Start(argv, fEnvironment, addressFile);
        std::string address;
        EXPECT_TRUE(WaitUntil(
            [&] {
                address = ReadText(addressFile);
                return !address.empty() && address.back() == '\n';
            },
            kReactMs))
            << "dbus-daemon printed no address";
        if (!address.empty())
            address.pop_back();
        return address;
    }

    // Every process of the program, shown or not, with its state: one that
    // is stuck starting shows no window.
    std::string DescribePrograms() const
    {
        std::string text;
        DIR* folder = opendir("/proc");
        if (!folder)
            return text;
        while (const dirent* entry = readdir(folder)) {
            const pid_t pid = atoi(entry->d_name);
            if (pid <= 0 || !IsProgram(pid))
                continue;
            const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
            const size_t end = stat.rfind(')');
            text += "process " + std::to_string(pid) + ": state " +
                    (end == std::string::npos ? "?" : stat.substr(end + 2, 1)) + ", " +
                    std::to_string(CountEditorWindows(pid)) + " editor window(s), waiting in " +
                    ReadText("/proc/" + std::to_string(pid) + "/wchan") + "\n";
        }
        closedir(folder);
        return text;
    }

    std::unique_ptr<Child> fSecondBus;
};

TEST_F(HandOverE2E, FilesReachTheInstanceOfTheirOwnSessionByteForByte)
{
    const std::string secondBus = StartSecondBus();
    ASSERT_FALSE(secondBus.empty());
    const std::vector<std::string> otherSession =
        Environment({{"DBUS_SESSION_BUS_ADDRESS", secondBus}});
    const pid_t here = StartProgram(fEnvironment, "here");
    const pid_t there = StartProgram(otherSession, "there");
    ASSERT_FALSE(HasFailure());

    OpenWatch watch;
    std::vector<std::string> files;
    for (const char* name : {"two  blanks .bin", "quote ' and \" .bin", "$(touch made-by-shell)",
                             "new\nline.bin", "byte \xff\xfe.bin", "-starts-with-dash"}) {
        files.push_back(fRoot.WritePattern(std::string("home/") + name, 64));
        watch.Add(files.back());
    }
    // A missing file is named, and the others still go.
    std::vector<std::string> handed = files;
    handed.insert(handed.begin() + 2, fHome + "/not there.bin");
    const ToolResult result = OpenWith(fEnvironment, handed);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.err, "Nibblet: cannot open " + fHome + "/not there.bin: No such file or directory\n");

    EXPECT_TRUE(WaitUntil([&] { return CountEditorWindows(here) == files.size(); }, kReactMs))
        << DescribeWindows(here);
    EXPECT_TRUE(WaitUntil([&] { return watch.Opened().size() == files.size(); }, kReactMs))
        << "the editor opened " << watch.Opened().size() << " of the " << files.size() << " files";
    EXPECT_EQ(access((fHome + "/made-by-shell").c_str(), F_OK), -1) << "a shell read a name";

    // The instance of the other session saw nothing of it, and gets its own.
    EXPECT_EQ(CountEditorWindows(there), 0u) << DescribeWindows(there);
    const std::string theirs = fRoot.WritePattern("home/theirs.bin", 64);
    const ToolResult toThem = OpenWith(otherSession, {theirs});
    EXPECT_EQ(toThem.exitCode, 0) << toThem.err;
    EXPECT_TRUE(WaitForWindowNamed(there, theirs, kReactMs)) << DescribeWindows(there);
    EXPECT_EQ(CountEditorWindows(here), files.size()) << DescribeWindows(here);

    // No instance was started for any of it.
    for (WindowId window : AllVisibleWindows()) {
        std::optional<pid_t> pid = WindowPid(window);
        if (pid && IsProgram(*pid)) {
            EXPECT_TRUE(*pid == here || *pid == there) << "another program shows a window";
        }
    }
}

// The launcher finds the session bus where the program does: the runtime
// folder's "bus" when no address is set, and the first address that can be
// reached of several.
TEST_F(HandOverE2E, TheLauncherFindsTheBusThatTheProgramFinds)
{
    const std::string runtime = fRoot.Path() + "/run2";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_FALSE(StartSecondBus("unix:path=" + runtime + "/bus").empty());
    const std::vector<std::string> session =
        Environment({{"XDG_RUNTIME_DIR", runtime}, {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}});
    const pid_t running = StartProgram(session, "runtime");
    ASSERT_NE(running, 0);

    const std::string first = fRoot.WritePattern("home/by the runtime folder.bin", 64);
    const ToolResult one = OpenWith(session, {first});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(WaitForWindowNamed(running, first, kReactMs)) << DescribeWindows(running);

    const std::string second = fRoot.WritePattern("home/by the second address.bin", 64);
    const std::string addresses =
        "unix:path=" + fRoot.Path() + "/gone;unix:path=" + runtime + "/bus";
    const ToolResult two = OpenWith(
        Environment({{"XDG_RUNTIME_DIR", runtime}, {"DBUS_SESSION_BUS_ADDRESS", addresses}}),
        {second});
    EXPECT_EQ(two.exitCode, 0) << two.err;
    EXPECT_TRUE(WaitForWindowNamed(running, second, kReactMs)) << DescribeWindows(running);

    // No instance was started for either.
    for (WindowId window : AllVisibleWindows()) {
        std::optional<pid_t> pid = WindowPid(window);
        if (pid && IsProgram(*pid)) {
            EXPECT_EQ(*pid, running) << "another program shows a window";
        }
    }
}

// The editor window showing the file, in whichever instance shows it.
std::optional<WindowInfo> EditorWindowOf(const std::string& path)
{
    for (WindowId id : AllVisibleWindows()) {
        const std::optional<pid_t> pid = WindowPid(id);
        if (!pid)
            continue;
        for (const WindowInfo& window : VisibleWindows(*pid))
            if (window.id == id && window.name == path)
                return window;
    }
    return std::nullopt;
}

// The last window is closed in the same instant as the next file is handed
// over, again and again, beside busy loops: the file opens every time, in
// the ending instance's place or in a new one, and open-with says so with
// status 0.
TEST_F(HandOverE2E, AHandOverAsTheLastWindowClosesIsNeverLost)
{
    ASSERT_NE(StartProgram(fEnvironment, "race"), 0);
    std::string current = fRoot.WritePattern("home/race-0.bin", 64);
    const ToolResult first = OpenWith(fEnvironment, {current});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    for (int i = 0; i < 4; i++)
        load.emplace_back([&busy] {
            volatile unsigned spin = 0;
            while (busy.load(std::memory_order_relaxed))
                spin = spin + 1;
        });
    for (int round = 1; round <= 12 && !HasFailure(); round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::optional<WindowInfo> last;
        EXPECT_TRUE(WaitUntil([&] { return (last = EditorWindowOf(current)).has_value(); },
                              kReactMs))
            << current << " is not shown";
        if (!last)
            break;
        const std::string next =
            fRoot.WritePattern("home/race-" + std::to_string(round) + ".bin", 64);
        std::thread closer([&] { RequestClose(last->id); });
        const ToolResult handed = OpenWith(fEnvironment, {next});
        closer.join();
        EXPECT_EQ(handed.exitCode, 0) << handed.err;
        EXPECT_TRUE(WaitUntil([&] { return EditorWindowOf(next).has_value(); }, kReactMs))
            << "the file handed over as the last window closed was lost: " << handed.err;
        current = next;
    }
    busy = false;
    for (std::thread& thread : load)
        thread.join();
}

TEST_F(HandOverE2E, WithoutASessionBusANewInstanceOpensTheFile)
{
    const pid_t running = StartProgram(fEnvironment, "running");
    ASSERT_NE(running, 0);
    // A bus that is configured but cannot be reached, and none configured.
    const std::optional<std::string> noBus[] = {std::string("unix:path=") + fRoot.Path() + "/gone",
                                                std::nullopt};
    int round = 0;
    for (const std::optional<std::string>& address : noBus) {
        SCOPED_TRACE(address.value_or("no address"));
        const std::string file =
            fRoot.WritePattern("home/no bus " + std::to_string(round++) + " '$x'.bin", 64);
        const ToolResult result =
            OpenWith(Environment({{"DBUS_SESSION_BUS_ADDRESS", address}}), {file});
        ASSERT_EQ(result.exitCode, 0) << result.err;

        pid_t started = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (WindowId window : AllVisibleWindows()) {
                    std::optional<pid_t> pid = WindowPid(window);
                    if (pid && IsProgram(*pid) && WaitForWindowNamed(*pid, file, 0)) {
                        started = *pid;
                        return true;
                    }
                }
                return false;
            },
            kStartMs))
            << "no program showed " << file << "\n" << DescribePrograms()
            << "the instance on the bus said: " << ReadText(fRoot.Path() + "/running.err");
        EXPECT_NE(started, running) << "the file crossed to the instance on the bus";
        // Handed over, not given as an argument.
        const std::string cmdline = ReadText("/proc/" + std::to_string(started) + "/cmdline");
        EXPECT_EQ(cmdline, fBinary + std::string(1, '\0'));
        KillAdopted(started);
    }
    EXPECT_EQ(CountEditorWindows(running), 0u) << DescribeWindows(running);
}

}  // namespace
