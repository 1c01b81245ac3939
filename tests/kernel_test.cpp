// SPDX-License-Identifier: MIT
// Threads of the kernel kit, and the platform's text editor and web browser
// started through system() on such a thread, as the editor launches them.
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Looper.h"
#include "OS.h"
#include "TempFile.h"
#include "TestDriver.h"
#include "Waits.h"

namespace {

// Filled by the spawned thread and read by the test. The plain fields are written before done is
// set and may be read only after done is seen or the thread has been waited for. The start values
// can't pass for results: -100 lies outside the range of nice values, and -1 is no thread's id.
struct Probe {
    std::atomic<bool> ran{false};
    std::atomic<bool> done{false};
    char name[16] = {};
    int nice = -100;
    thread_id self = -1;
};

// Sets ran first, so that a start too early is noticed, and done last, so that the other fields
// are complete by then. The return value 42 is what wait_for_thread must hand back.
int32 ProbeThread(void* data)
{
    auto* probe = static_cast<Probe*>(data);
    probe->ran = true;
    pthread_getname_np(pthread_self(), probe->name, sizeof probe->name);
    errno = 0;
    // Linux keeps a nice value for each thread, so the kernel's id of this thread is asked for,
    // not that of the process.
    probe->nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    probe->self = find_thread(nullptr);
    probe->done = true;
    return 42;
}

// Waits through the test driver, so that the main thread serves its events.
void WaitDone(const Probe& probe)
{
    ASSERT_WAIT(testdriver::WaitUntil([&] { return probe.done.load(); }));
}

// Spawning must leave the thread at rest until resume_thread. The second name shows the limit of
// Linux thread names, 15 characters and the closing zero: "a name longer than fifteen" is cut to
// "a name longer t".
TEST(Threads, RunOnlyOnceResumedWithTheirNameAndPriority)
{
    // The test may itself run with a changed nice value, so the threads are compared with this one
    // and not with 0.
    const int ownNice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
    struct Case {
        const char* name;
        int32 priority;
        const char* shownName;
        bool nicer;
    };
    for (const Case& c : {Case{"ownthreadsystem", B_LOW_PRIORITY, "ownthreadsystem", true},
                          Case{"a name longer than fifteen", B_NORMAL_PRIORITY,
                               "a name longer t", false}}) {
        SCOPED_TRACE(c.name);
        Probe probe;
        const thread_id thread = spawn_thread(ProbeThread, c.name, c.priority, &probe);
        ASSERT_GT(thread, 0);
        // Gives a thread that wrongly started by itself time to set ran before it is checked.
        testdriver::ProcessEvents(50);
        EXPECT_FALSE(probe.ran.load()) << "ran before resume_thread";
        ASSERT_EQ(resume_thread(thread), B_OK);
        WaitDone(probe);
        status_t exitValue = 0;
        ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);
        EXPECT_EQ(exitValue, 42);
        EXPECT_STREQ(probe.name, c.shownName);
        EXPECT_EQ(probe.self, thread);
        // A higher nice value means a lower priority, so the low-priority thread must show a
        // greater number than the test's own.
        if (c.nicer)
            EXPECT_GT(probe.nice, ownNice);
        else
            EXPECT_EQ(probe.nice, ownNice);
    }
}

// Covers the edges of a thread's life: a second resume, a wait after the end, ids that belong to
// no thread, a missing thread function, and a wait for a thread still at rest.
TEST(Threads, WaitingAfterTheEndAndForUnknownThreads)
{
    Probe probe;
    const thread_id thread = spawn_thread(ProbeThread, "ender", B_NORMAL_PRIORITY, &probe);
    ASSERT_EQ(resume_thread(thread), B_OK);
    EXPECT_NE(resume_thread(thread), B_OK) << "resumed twice";
    WaitDone(probe);
    testdriver::ProcessEvents(20);
    // The value is still there once the thread has ended.
    status_t exitValue = 0;
    EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
    EXPECT_EQ(exitValue, 42);

    EXPECT_EQ(wait_for_thread(-5, &exitValue), B_BAD_THREAD_ID);
    EXPECT_EQ(resume_thread(-5), B_BAD_THREAD_ID);
    EXPECT_LT(spawn_thread(nullptr, "none", B_NORMAL_PRIORITY, nullptr), 0);

    // Waiting for a thread that was never resumed starts it.
    Probe idle;
    // The thread can be found by its name before it has run. Nothing resumes it, so ran can only
    // become true through the wait below, which also keeps idle alive until the thread has ended.
    const thread_id sleeper = spawn_thread(ProbeThread, "sleeper", B_LOW_PRIORITY, &idle);
    EXPECT_EQ(find_thread("sleeper"), sleeper);
    EXPECT_EQ(wait_for_thread(sleeper, &exitValue), B_OK);
    EXPECT_TRUE(idle.ran.load());
}

// Run gives the id of the looper's thread, and find_thread(nullptr) called on that thread must
// give the same one. The looper is ended by Quit on its own thread, not deleted here.
TEST(Threads, ALooperThreadIsFoundAsTheLoopersThread)
{
    auto* looper = new BLooper("finder");
    const thread_id thread = looper->Run();
    ASSERT_GE(thread, 0);
    thread_id found = -1;
    EXPECT_WAIT(testdriver::RunOnLooper(looper, [&found] { found = find_thread(nullptr); }));
    EXPECT_EQ(found, thread);
    EXPECT_WAIT(testdriver::RunOnLooper(looper, [looper] { looper->Quit(); }));
}

// The launchers of the platform's text editor and web browser, with a fake
// desktop opener on PATH that records the arguments it was given.
struct LauncherFixture : ::testing::Test {
    // Writes the fake opener and saves PATH, but leaves PATH as it is; each test sets the one it
    // needs.
    void SetUp() override
    {
        // The launchers are taken from the source tree, two levels above this source file, so the
        // tree must still be where it was at compile time.
        launchers = std::filesystem::path(__FILE__).parent_path().parent_path() / "platform"
            / "launchers";
        bin = dir.Path() + "/bin";
        log = dir.Path() + "/log";
        std::filesystem::create_directory(bin);
        std::ofstream opener(bin + "/xdg-open");
        // The script writes the number of arguments on a line, then each argument followed by a
        // zero byte, which no argument can contain. It writes to a ".part" file and renames that,
        // so once the log exists it is complete.
        opener << "#!/bin/sh\n"
                  "{ printf '%s\\n' \"$#\"; for a; do printf '%s\\0' \"$a\"; done; } > \""
               << log << ".part\"\n"
               << "mv \"" << log << ".part\" \"" << log << "\"\n";
        // Closing writes the script out before a launcher can run it.
        opener.close();
        chmod((bin + "/xdg-open").c_str(), 0755);
        if (const char* path = getenv("PATH"))
            oldPath = path;
    }

    // PATH belongs to the whole process, so a changed one would reach the tests that follow.
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    // The opener's arguments, once it has run.
    std::vector<std::string> Recorded()
    {
        // The text returned here equals no expected argument, so the caller's comparison fails and
        // shows the reason.
        if (!testdriver::WaitUntil([this] { return std::filesystem::exists(log); }))
            return {"<opener did not run>"};
        std::ifstream in(log, std::ios::binary);
        std::string count;
        std::getline(in, count);
        std::vector<std::string> args;
        std::string arg;
        // Splitting at zero bytes keeps an argument with a line break in one piece.
        while (std::getline(in, arg, '\0'))
            args.push_back(arg);
        EXPECT_EQ(count, std::to_string(args.size()));
        // With the log gone, the next call waits for its own launch instead of reading this one
        // again.
        std::filesystem::remove(log);
        return args;
    }

    // The command line quoted for the shell as the editor quotes it.
    static std::string Quoted(const std::string& text)
    {
        // Inside single quotes the shell takes all but the quote itself literally. A quote
        // therefore closes the text, adds an escaped quote and opens it again: it's becomes
        // 'it'\''s'.
        std::string out = "'";
        for (char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    testsupport::TempDir dir;
    std::filesystem::path launchers;
    std::string bin, log, oldPath;
};

TEST_F(LauncherFixture, HandTheirArgumentOnAsOneArgument)
{
    // The fake opener's folder comes first, so it is found before a desktop opener of the machine.
    setenv("PATH", (bin + ":" + launchers.string() + ":/usr/bin:/bin").c_str(), 1);
    // Blanks, a quote, command substitutions, a line break, and the shell's & and $. A launcher
    // that expanded or split its argument would record something else, or leave a file named
    // "pwned".
    const std::string tricky[] = {
        "/opt/my apps/Nibblet/readme.txt",
        "/opt/it's/readme.txt",
        "/opt/$(touch pwned)/`touch pwned`/readme.txt",
        "/opt/two\nlines/readme.txt",
        "https://example.invalid/a?b=1&c=$HOME",
    };
    for (const char* launcher : {"StyledEdit", "NetPositive"}) {
        for (const std::string& argument : tricky) {
            SCOPED_TRACE(std::string(launcher) + " " + argument);
            const std::string command = std::string(launcher) + " " + Quoted(argument);
            EXPECT_EQ(system(command.c_str()), 0);
            EXPECT_EQ(Recorded(), std::vector<std::string>{argument});
        }
    }
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/pwned"));

    // A name that begins with '-' is no option of the opener.
    EXPECT_EQ(system("StyledEdit --help"), 0);
    EXPECT_EQ(Recorded(), std::vector<std::string>{"./--help"});
}

// Without an opener the launchers print nothing and end with status 3, which
// the editor tells the user as "nothing was opened".
TEST_F(LauncherFixture, EndWithStatus3AndPrintNothingWithoutAnOpener)
{
    const std::string out = dir.Path() + "/out";
    setenv("PATH", (launchers.string() + ":/usr/bin:/bin").c_str(), 1);
    std::filesystem::remove(bin + "/xdg-open");
    // The system folders stay on PATH for the launchers' own needs, so an opener installed there
    // would be found and the case can't be set up.
    if (system("command -v xdg-open >/dev/null 2>&1") == 0)
        GTEST_SKIP() << "this machine has a desktop opener of its own";
    for (const char* launcher : {"StyledEdit", "NetPositive"}) {
        SCOPED_TRACE(launcher);
        const std::string command = std::string(launcher) + " /tmp/x >'" + out + "' 2>&1";
        const int status = system(command.c_str());
        // WEXITSTATUS has a meaning only for a process that ended by itself.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_EQ(std::filesystem::file_size(out), 0u);
    }
}

// The editor's launch: system() on a spawned low-priority thread that nobody
// waits for.
struct Launch {
    std::string command;
    std::atomic<bool> done{false};
};

// Setting done is the thread's last use of the Launch, which lives on the test's stack.
int32 LaunchThread(void* data)
{
    auto* launch = static_cast<Launch*>(data);
    [[maybe_unused]] int status = system(launch->command.c_str());
    launch->done = true;
    return 0;
}

TEST_F(LauncherFixture, StartThroughSystemOnASpawnedThread)
{
    setenv("PATH", (bin + ":" + launchers.string() + ":/usr/bin:/bin").c_str(), 1);
    Launch launch;
    launch.command = "StyledEdit " + Quoted("/a b/readme.txt");
    const thread_id thread = spawn_thread(LaunchThread, "ownthreadsystem", B_LOW_PRIORITY, &launch);
    ASSERT_GT(thread, 0);
    ASSERT_EQ(resume_thread(thread), B_OK);
    EXPECT_EQ(Recorded(), std::vector<std::string>{"/a b/readme.txt"});
    // The opener's record can appear before system() returns, so the test waits for done too;
    // otherwise launch could be destroyed while the thread still uses it.
    ASSERT_WAIT(testdriver::WaitUntil([&] { return launch.done.load(); }));
}

}  // namespace
