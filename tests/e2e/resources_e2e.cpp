// SPDX-License-Identifier: MIT
// Running short of resources never ends the program: the real program under
// an address-space limit, handed one file 1500 times from the desktop. It
// opens a bounded number of windows, says once how many files it did not
// open, and a byte typed before into another window is still written when
// that window closes.
//
// AddressSanitizer reserves terabytes of address space for itself, so no
// limit on it can hold: under the sanitizers these tests are skipped, and
// they run in a build without them.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Program.h"
#include "Desktop.h"
#include "TempFile.h"

using namespace e2e;

namespace {

constexpr const char* kNotOpenedTitle = "Files not opened";
// Slower than elsewhere: the program works near its limits.
constexpr int kSlowReactMs = 30000;
constexpr int kMaxWindows = 64;  // the program's bound for one hand-over
// The limit under which the program once aborted: 3 GB of address space.
constexpr const char* kAddressSpace = "3000000000";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool IsEditorWindow(const WindowInfo& window)
{
    return !window.name.empty() && window.name[0] == '/';
}

// A field of /proc/PID/status ("Threads", "VmRSS" ...), as its text.
std::string StatusField(pid_t pid, const std::string& field)
{
    std::istringstream lines(ReadText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(field + ":", 0) == 0) {
            const size_t start = line.find_first_not_of(" \t", field.size() + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return std::string();
}

class ResourcesE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (kSanitized)
            GTEST_SKIP() << "an address-space limit cannot hold under AddressSanitizer; this "
                            "test runs in a build without the sanitizers";
        ASSERT_TRUE(FindProgram(&fBinary, &fOpenWith));
        fHome = fRoot.Path() + "/home";
        const std::string runtime = fRoot.Path() + "/run";
        ASSERT_EQ(mkdir(fHome.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        fEnvironment = EnvironmentWith(SessionFolders(fHome, runtime, fRoot.Path() + "/"));
        fStderr = fRoot.Path() + "/stderr.txt";
        MovePointerAway();
    }

    pid_t Pid() const { return fProgram ? fProgram->Pid() : 0; }

    std::string State() const
    {
        std::string text = "\n" + std::to_string(EditorCount()) + " editor windows";
        if (fProgram) {
            std::optional<int> status = fProgram->WaitForExit(0);
            text += status ? "\nthe program " + DescribeStatus(*status) : "\nthe program runs";
        }
        const std::string errors = ReadText(fStderr);
        if (!errors.empty())
            text += "\nprogram's stderr:\n" +
                    errors.substr(errors.size() > 3000 ? errors.size() - 3000 : 0);
        return text;
    }

    size_t EditorCount() const
    {
        size_t count = 0;
        for (const WindowInfo& window : VisibleWindows(Pid()))
            count += IsEditorWindow(window);
        return count;
    }

    ToolResult HandOver(const std::vector<std::string>& files)
    {
        std::vector<std::string> argv = {fOpenWith, fBinary, kSignature};
        argv.insert(argv.end(), files.begin(), files.end());
        return RunTool(argv, kStartMs, &fEnvironment);
    }

    // Hands one file over 1500 times while a byte typed into another window
    // waits to be written; checks that the program says once what it did
    // not open (expectedText on its standard error) and writes the byte on
    // closing. tightenBy, when not 0, limits the running program's address
    // space to what it uses now plus that much, just before the hand-over.
    void HandOver1500(uint64_t tightenBy, const std::string& expectedText, size_t* editorsSeen)
    {
        const std::string typed = fRoot.WritePattern("home/typed.bin", 4096);
        const std::string many = fRoot.WritePattern("home/many.bin", 4096);
        std::vector<std::string> argv = {fBinary};
        if (!tightenBy)
            argv = {"prlimit", std::string("--as=") + kAddressSpace, fBinary};
        fProgram = Child::Start(argv, fEnvironment, fRoot.Path() + "/stdout.txt", fStderr);
        ASSERT_TRUE(fProgram);
        std::optional<WindowInfo> panel = WaitForWindowNamed(Pid(), kPanelTitle, kStartMs);
        ASSERT_TRUE(panel) << "no open panel appeared" << State();

        // A window with a byte typed into it, before the big hand-over.
        ASSERT_EQ(HandOver({typed}).exitCode, 0) << State();
        std::optional<WindowInfo> editor = WaitForWindowNamed(Pid(), typed, kSlowReactMs);
        ASSERT_TRUE(editor) << State();
        ASSERT_TRUE(FocusWindow(editor->id)) << State();
        ASSERT_TRUE(TypeText("41"));
        if (tightenBy) {
            const uint64_t used = strtoull(StatusField(Pid(), "VmSize").c_str(), nullptr, 10) << 10;
            ASSERT_GT(used, 0u);
            const std::string limit = std::to_string(used + tightenBy);
            ASSERT_EQ(RunTool({"prlimit", "--pid", std::to_string(Pid()), "--as=" + limit}).exitCode,
                      0);
        }

        const ToolResult handed = HandOver(std::vector<std::string>(1500, many));
        EXPECT_EQ(handed.exitCode, 0) << "open-with: " << handed.err << State();
        std::optional<WindowInfo> told = WaitForWindowNamed(Pid(), kNotOpenedTitle, kSlowReactMs);
        ASSERT_TRUE(told) << "nothing said that files were not opened" << State();
        ASSERT_FALSE(fProgram->HasEnded()) << State();
        WaitUntil([&] { return EditorCount() >= size_t(kMaxWindows) + 1; }, 3000);
        const size_t editors = EditorCount();
        *editorsSeen = editors;
        EXPECT_LE(editors, size_t(kMaxWindows) + 1) << State();
        EXPECT_NE(ReadText(fStderr).find(expectedText), std::string::npos) << State();
        int messages = 0;
        for (const WindowInfo& window : VisibleWindows(Pid()))
            messages += window.name == kNotOpenedTitle;
        EXPECT_EQ(messages, 1) << "one message for the whole hand-over" << State();
        printf("figures: %zu editor windows, %s threads, VmRSS %s, VmPeak %s\n", editors,
               StatusField(Pid(), "Threads").c_str(), StatusField(Pid(), "VmRSS").c_str(),
               StatusField(Pid(), "VmPeak").c_str());

        // Windows still coming up may have taken the focus: the user clicks
        // the message.
        ASSERT_TRUE(FocusWindow(told->id)) << State();
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), told->id, kSlowReactMs)) << State();

        // The typed byte is written when its window closes (Yes to the
        // question).
        ASSERT_TRUE(FocusWindow(editor->id)) << State();
        ASSERT_TRUE(PressKeys({"ctrl+x"}));
        std::optional<WindowInfo> question = WaitForWindow(
            Pid(),
            [](const WindowInfo& w) {
                return !IsEditorWindow(w) && w.name != kPanelTitle && w.name != kNotOpenedTitle;
            },
            kSlowReactMs);
        ASSERT_TRUE(question) << "closing with a changed byte asked nothing" << State();
        ASSERT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kSlowReactMs))
            << State();
        ASSERT_TRUE(PressKeys({"Return"}));
        ASSERT_TRUE(WaitUntilGone(Pid(), editor->id, kSlowReactMs)) << State();
        const std::vector<uint8> bytes = testsupport::ReadFile(typed);
        ASSERT_EQ(bytes.size(), 4096u);
        EXPECT_EQ(bytes[0], 0x41);
        EXPECT_EQ(bytes[1], testsupport::PatternByte(1));
        EXPECT_FALSE(fProgram->HasEnded()) << State();
    }

    testsupport::TempDir fRoot;
    std::string fHome;
    std::string fBinary;
    std::string fOpenWith;
    std::string fStderr;
    std::vector<std::string> fEnvironment;
    std::unique_ptr<Child> fProgram;
};


// Under 3 GB the program once aborted, with 2000 threads on their way: now
// the hand-over opens its 64 windows and says that the rest were not opened.
TEST_F(ResourcesE2E, AHandOverOf1500FilesUnder3GBOpens64WindowsAndSaysSo)
{
    size_t editors = 0;
    HandOver1500(0, "1436 of the 1500 files handed over were not opened", &editors);
    EXPECT_EQ(editors, size_t(kMaxWindows) + 1);
}

// With little address space left, a window that cannot be made is skipped
// with a message, before the program is so short of memory that it could
// not go on.
TEST_F(ResourcesE2E, WithTheAddressSpaceNearlyUsedUpWindowsAreSkippedWithAMessage)
{
    size_t editors = 0;
    HandOver1500(256u << 20, "No window could be made for", &editors);
    EXPECT_LT(editors, size_t(kMaxWindows) + 1);
}

}  // namespace
