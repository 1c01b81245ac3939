// SPDX-License-Identifier: MIT
// The hand-over under the loads a desktop, a script or an attacker can put
// on it, against the real program on the test's own session bus: Open calls
// as large as the bus lets through, one and eight at once, must leave the
// editor answering the next `nibblet FILE` at once; and hundreds of files
// handed over give hundreds of windows, every one of them on the screen.
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BusCall.h"
#include "ChildProcess.h"
#include "Desktop.h"
#include "HandOverTest.h"
#include "Program.h"
#include "TempFile.h"
#include "TimeScale.h"

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

// The box the editor shows, once, for Open calls it refuses as too large.
constexpr const char* kRefusedTitle = "Not opened";
constexpr const char* kTooLarge = "org.freedesktop.DBus.Error.LimitsExceeded";
// How soon the next hand-over must be answered once a huge one was.
constexpr int kAnsweredSoonMs = 1000;
// A bound for calls that carry tens of MiB through the bus.
constexpr int kHugeCallMs = 60000;

class HandOverLoadE2E : public HandOverTest {
protected:
    // The program, once it owns its name. The instance of the test before
    // may hold the name for a moment after it was ended: this one would then
    // not take it, and the files would go to an instance started for them.
    pid_t StartOwner(const std::string& tag)
    {
        EXPECT_TRUE(WaitUntil([] { return BusNameOwner() == 0; }, kReactMs))
            << "an earlier instance still holds the name";
        const pid_t pid = StartProgram(fEnvironment, tag);
        if (pid == 0)
            return 0;
        EXPECT_TRUE(WaitUntil([&] { return BusNameOwner() == pid; }, kStartMs))
            << "the program never took its name on the bus: " << BusNameOwner() << " has it";
        return pid;
    }

    // count names of about 600 bytes each, of files that do not exist.
    BusCallResult HugeOpen(size_t count)
    {
        const std::string prefix = "file://" + fHome + "/huge/" + std::string(580, 'x');
        return CallOpen(count, [&](size_t i) { return prefix + std::to_string(i); },
                        kHugeCallMs);
    }

    size_t CountWindowsNamed(pid_t pid, const std::string& name)
    {
        size_t count = 0;
        for (const WindowInfo& window : VisibleWindows(pid))
            count += window.name == name;
        return count;
    }

    // `nibblet FILE` after a huge call was answered: status 0, answered
    // within a second of it (times the time scale), and the file's window
    // shows.
    void ExpectAnsweredSoonAfter(pid_t pid, Clock::time_point answeredAt, const std::string& tag)
    {
        const std::string file = fRoot.WritePattern("home/" + tag + ".bin", 64);
        const ToolResult handed = Nibblet({file});
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - answeredAt);
        EXPECT_EQ(handed.exitCode, 0) << handed.err;
        EXPECT_LE(took.count(), testdriver::Scaled(kAnsweredSoonMs))
            << "nibblet FILE was answered " << took.count() << " ms after the huge call";
        EXPECT_TRUE(WaitForWindowNamed(pid, file, kReactMs)) << DescribeWindows(pid);
    }
};

// One Open of 105,000 names (63 MiB, about what the bus lets through) is
// refused with an error that says why, the user is told in a box, and the
// editor takes the next file at once; a second such call is refused the same
// way without another box.
TEST_F(HandOverLoadE2E, AHugeOpenIsRefusedAndTheNextFileIsTakenAtOnce)
{
    const pid_t pid = StartOwner("huge");
    ASSERT_NE(pid, 0);
    for (int round = 1; round <= 2; round++) {
        SCOPED_TRACE("huge call " + std::to_string(round));
        const BusCallResult huge = HugeOpen(105000);
        ASSERT_TRUE(huge.connected) << huge.errorMessage;
        EXPECT_GT(huge.bytes, size_t(62) << 20);
        EXPECT_FALSE(huge.answered);
        EXPECT_EQ(huge.errorName, kTooLarge) << huge.errorMessage;
        EXPECT_NE(huge.errorMessage.find("too large"), std::string::npos) << huge.errorMessage;
        ExpectAnsweredSoonAfter(pid, huge.answeredAt, "after-huge-" + std::to_string(round));
    }
    EXPECT_TRUE(WaitForWindowNamed(pid, kRefusedTitle, kReactMs)) << DescribeWindows(pid);
    EXPECT_EQ(CountWindowsNamed(pid, kRefusedTitle), 1u) << DescribeWindows(pid);
    EXPECT_EQ(CountEditorWindows(pid), 2u) << DescribeWindows(pid);
}

// Eight Open calls of 60 MiB each at once: a file handed over while they
// pass is taken, every one of them is refused, and the file handed over after
// them is taken at once.
TEST_F(HandOverLoadE2E, EightHugeOpensAtOnceLeaveTheEditorAnswering)
{
    const pid_t pid = StartOwner("eight");
    ASSERT_NE(pid, 0);
    std::vector<BusCallResult> results(8);
    std::vector<std::thread> callers;
    for (BusCallResult& result : results)
        callers.emplace_back([this, &result] { result = HugeOpen(100000); });
    const std::string meanwhile = fRoot.WritePattern("home/meanwhile.bin", 64);
    const ToolResult handed = Nibblet({meanwhile});
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(handed.exitCode, 0) << "a file handed over among the huge calls: " << handed.err;
    EXPECT_TRUE(WaitForWindowNamed(pid, meanwhile, kReactMs)) << DescribeWindows(pid);

    Clock::time_point last{};
    for (const BusCallResult& result : results) {
        ASSERT_TRUE(result.connected) << result.errorMessage;
        EXPECT_GT(result.bytes, size_t(59) << 20);
        EXPECT_EQ(result.errorName, kTooLarge) << result.errorMessage;
        last = std::max(last, result.answeredAt);
    }
    ExpectAnsweredSoonAfter(pid, last, "after-eight");
    EXPECT_EQ(CountWindowsNamed(pid, kRefusedTitle), 1u) << DescribeWindows(pid);
}

// 300 files, handed over 60 at a time (one hand-over opens at most 64
// windows): 300 windows, each inside the screen, no two in the same place.
TEST_F(HandOverLoadE2E, ThreeHundredFilesGiveThreeHundredWindowsOnTheScreen)
{
    constexpr int kFiles = 300;
    constexpr int kPerHandOver = 60;
    const pid_t pid = StartOwner("many");
    ASSERT_NE(pid, 0);
    const std::optional<Geometry> screen = ScreenGeometry();
    ASSERT_TRUE(screen);
    for (int first = 0; first < kFiles; first += kPerHandOver) {
        std::vector<std::string> files;
        for (int i = first; i < first + kPerHandOver; i++)
            files.push_back(fRoot.WritePattern("home/many-" + std::to_string(i) + ".bin", 64));
        const ToolResult handed = Nibblet(files);
        ASSERT_EQ(handed.exitCode, 0) << "files " << first << "..: " << handed.err;
    }
    size_t shown = 0;
    EXPECT_TRUE(WaitUntil([&] { return (shown = CountEditorWindows(pid)) == size_t(kFiles); },
                          4 * kStartMs, 500))
        << shown << " of " << kFiles << " windows shown"
        << (fPrograms.back()->HasEnded() ? "; the program has ended" : "") << "\n"
        << ReadText(fRoot.Path() + "/many.err").substr(0, 4000);

    std::set<std::pair<int, int>> places;
    for (const WindowInfo& window : VisibleWindows(pid)) {
        if (window.name.empty() || window.name[0] != '/')
            continue;
        const std::optional<Geometry> frame = WindowGeometry(window.id);
        ASSERT_TRUE(frame) << window.name;
        EXPECT_TRUE(frame->x >= 0 && frame->y >= 0 && frame->x + frame->width <= screen->width &&
                    frame->y + frame->height <= screen->height)
            << window.name << " at " << Describe(*frame) << " leaves the screen "
            << Describe(*screen);
        places.insert({frame->x, frame->y});
    }
    EXPECT_EQ(places.size(), shown) << "windows lie exactly on top of each other";
}

}  // namespace
