// SPDX-License-Identifier: MIT
// open-with against a session bus of the test's own and a stand-in for the
// program (this test, started again by open-with): launches at once start
// one program and every file reaches it, an owner of the name whose object
// is not there yet is asked again until it is, and a file that cannot be
// read is named on standard error while the others go.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentNames.h"
#include "SessionBusDaemon.h"
#include "TempFile.h"

extern char** environ;

namespace {

constexpr const char* kSignature = "application/x-vnd.QZ.OpenWithTest";
constexpr const char* kBusName = "QZ.OpenWithTest";
// Set for the stand-in: the file it writes down what it got in, and how
// long it owns the name before it serves Open.
constexpr const char* kRecordVariable = "OPENWITH_TEST_RECORD";
constexpr const char* kObjectDelayVariable = "OPENWITH_TEST_OBJECT_DELAY_MS";

// Several processes write to one record. Each line goes out in a single write at the file's end,
// so lines don't overwrite one another. A failure is silent and shows only as a line missing from
// the record.
void Append(const std::string& path, const std::string& line)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

// Reads only the list of URIs and leaves the options after it unread. The strings and their array
// belong to the caller of sd_bus_message_read_strv, so both are freed. The lines are recorded
// before the reply goes out, so a caller that has its reply can find them in the record.
int OnOpen(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    const std::string& record = *static_cast<const std::string*>(userdata);
    char** uris = nullptr;
    if (sd_bus_message_read_strv(message, &uris) >= 0 && uris) {
        for (char** each = uris; *each; each++) {
            Append(record, std::string("open ") + *each);
            free(*each);
        }
        free(uris);
    }
    return sd_bus_reply_method_return(message, nullptr);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Open", "asa{sv}", "", OnOpen, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// The stand-in: reads the inherited pipe as the program does, owns the
// name, serves Open after its delay, and ends when its record's folder
// holds "end" (or after a while).
[[noreturn]] void RunStandIn(const std::string& record)
{
    Append(record, "started " + std::to_string(getpid()));
    // The variable holds the number of an inherited descriptor. The list is read until its end,
    // which comes only once every writer has closed the pipe.
    if (const char* fd = getenv(platform::documents::kDocumentsFdVariable)) {
        std::string list;
        char buffer[4096];
        ssize_t n;
        while ((n = read(atoi(fd), buffer, sizeof buffer)) > 0)
            list.append(buffer, size_t(n));
        for (const std::string& uri : platform::documents::SplitUriList(list))
            Append(record, "pipe " + uri);
    }
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 || sd_bus_request_name(bus, kBusName, 0) < 0)
        _exit(1);
    const char* delay = getenv(kObjectDelayVariable);
    const auto serveFrom =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(delay ? atoi(delay) : 0);
    // A limit for the case that the test dies without leaving its "end" file.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // For a record "/t/record" this is "/t/end", the file that TearDown creates.
    const std::string end = record.substr(0, record.rfind('/')) + "/end";
    std::string path = platform::documents::ObjectPathFor(kBusName);
    bool serving = false;
    // The vtable takes a pointer to non-const data, and OnOpen reads the path through it; the copy
    // lives as long as the loop that calls OnOpen.
    std::string recordCopy = record;
    while (access(end.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < giveUp) {
        // The name is already owned at this point but the object is added only after the delay,
        // and once. Until then calls to Open find no object, which is the state that open-with has
        // to bear.
        if (!serving && std::chrono::steady_clock::now() >= serveFrom) {
            sd_bus_add_object_vtable(bus, nullptr, path.c_str(),
                                     platform::documents::kApplicationInterface, kVtable,
                                     &recordCopy);
            serving = true;
        }
        // Handles all that has arrived before waiting again. The wait is at most 10000
        // microseconds, so the "end" file and the delay are looked at about every 10 ms even on a
        // quiet bus.
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        sd_bus_wait(bus, 10000);
    }
    // Sends replies still queued, which _exit alone would drop.
    sd_bus_flush_close_unref(bus);
    _exit(0);
}

// Runs before the test's main when open-with started this program.
const bool kIsStandIn = [] {
    if (const char* record = getenv(kRecordVariable))
        RunStandIn(record);
    return false;
}();

// Found from the test's own place in the build: a test at /b/tests/t gives
// /b/tests/../platform/open-with. readlink adds no closing zero, so one byte is kept free for it.
std::string OpenWithPath()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    self[length] = 0;
    const std::string file = self;
    return file.substr(0, file.rfind('/')) + "/../platform/open-with";
}

std::string SelfPath()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, size_t(length)) : std::string();
}

// A file that doesn't exist gives no lines, so a record nobody has written yet reads as empty.
std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A started process and the reading end of its standard error. Whoever holds it must close errFd,
// either through Finish or directly; pid stays -1 if nothing was started.
struct Launch {
    pid_t pid = -1;
    int errFd = -1;
};

// The status stays -1 if the process didn't start or was ended by a signal, so it can't be taken
// for an exit status.
struct Result {
    int status = -1;
    std::string err;
};

// Starts a program without waiting for it, so that several can run at once. The first argument is
// the path to run and isn't looked up on PATH.
Launch Start(const std::vector<std::string>& args)
{
    int err[2];
    Launch launch;
    // Close-on-exec keeps the pipe's own descriptors out of children, also those of later
    // launches. The copy made on descriptor 2 isn't marked so and remains open in the child.
    if (pipe2(err, O_CLOEXEC) != 0)
        return launch;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    if (posix_spawn(&launch.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        launch.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While this process kept the writing end open, the read loop in Finish would not come to an
    // end.
    close(err[1]);
    launch.errFd = err[0];
    return launch;
}

Result Finish(const Launch& launch)
{
    Result result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(launch.errFd, buffer, sizeof buffer)) > 0)
        result.err.append(buffer, size_t(n));
    close(launch.errFd);
    int status = 0;
    if (launch.pid > 0 && waitpid(launch.pid, &status, 0) == launch.pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

class OpenWithTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(access(OpenWithPath().c_str(), X_OK), 0) << OpenWithPath();
        // The stand-ins that open-with starts detached come to us.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        fBus = bustest::StartSessionBus();
        ASSERT_GT(fBus, 0) << "no dbus-daemon";
        fRecord = fDir.Path() + "/record";
        setenv(kRecordVariable, fRecord.c_str(), 1);
    }

    void TearDown() override
    {
        // Every stand-in ends once it sees the end; then the bus goes, and
        // all of them are reaped.
        Append(fDir.Path() + "/end", "");
        if (fBus > 0)
            kill(fBus, SIGTERM);
        while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
        }
        fBus = -1;
        unsetenv(kRecordVariable);
        unsetenv(kObjectDelayVariable);
        // Keeps later connections of this process away from the bus that was just stopped.
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    }

    std::string File(const std::string& name)
    {
        return fDir.WritePattern(name, 16);
    }

    std::vector<std::string> Recorded(const std::string& kind)
    {
        std::vector<std::string> found;
        for (const std::string& line : Lines(fRecord)) {
            if (line.rfind(kind + " ", 0) == 0)
                found.push_back(line.substr(kind.size() + 1));
        }
        return found;
    }

    // The files that reached the stand-in by the pipe or by Open.
    std::vector<std::string> Delivered()
    {
        std::vector<std::string> uris = Recorded("pipe");
        for (const std::string& uri : Recorded("open"))
            uris.push_back(uri);
        std::vector<std::string> paths;
        for (const std::string& uri : uris) {
            std::string path;
            // A URI that can't be turned into a path is left out, which then shows as a missing
            // file.
            if (platform::PathFromUri(uri, "", &path))
                paths.push_back(path);
        }
        // The order of arrival isn't fixed, so the paths are sorted. Duplicates stay, so a file
        // delivered twice fails the comparison.
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    testsupport::TempDir fDir;
    std::string fRecord;
    pid_t fBus = -1;
};

// All six are started before the first is waited for, so that they compete to start the program.
// Whether a file came by the pipe or by Open doesn't matter here. The blanks in the names also
// test the way through a URI and back.
TEST_F(OpenWithTest, LaunchesAtOnceStartOneProgramAndEveryFileReachesIt)
{
    std::vector<Launch> launches;
    std::vector<std::string> files;
    for (int i = 0; i < 6; i++) {
        files.push_back(File("at once " + std::to_string(i) + ".bin"));
        launches.push_back(Start({OpenWithPath(), SelfPath(), kSignature, files.back()}));
    }
    for (const Launch& launch : launches) {
        const Result result = Finish(launch);
        EXPECT_EQ(result.status, 0) << result.err;
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Delivered(), files);
    EXPECT_EQ(Recorded("started").size(), 1u) << "launches at once started more than one program";
}

TEST_F(OpenWithTest, AnOwnerWithoutItsObjectYetIsAskedAgainUntilItServes)
{
    // The stand-in owns the name at once and serves Open only later, as a
    // program does while it starts.
    setenv(kObjectDelayVariable, "400", 1);
    // Started directly and not through open-with, so it is the one program that may appear in the
    // record.
    const Launch standIn = Start({SelfPath()});
    ASSERT_GT(standIn.pid, 0);
    close(standIn.errFd);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    sd_bus* bus = nullptr;
    ASSERT_GE(sd_bus_open_user(&bus), 0);
    // Asks the bus itself until the name has an owner. If open-with ran earlier it would find no
    // owner and start a program, which is another case. The attempts are 5 ms apart and end after
    // 10 seconds.
    while (std::chrono::steady_clock::now() < giveUp) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int owned = 0;
        if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                               kBusName) >= 0)
            sd_bus_message_read(reply, "b", &owned);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (owned)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sd_bus_flush_close_unref(bus);
    ASSERT_EQ(Recorded("started").size(), 1u);

    const std::string file = File("asked again.bin");
    const Result result = Finish(Start({OpenWithPath(), SelfPath(), kSignature, file}));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Recorded("open").size(), 1u) << "the file did not come by Open";
    EXPECT_EQ(Delivered(), std::vector<std::string>{file});
    EXPECT_EQ(Recorded("started").size(), 1u) << "a second program was started";
}

TEST_F(OpenWithTest, AFileThatCannotBeReadIsNamedAndTheOthersGo)
{
    const std::string file = File("readable.bin");
    // The line break in the name must appear in the message as \012, its octal value, so that the
    // message stays on one line.
    const std::string missing = fDir.Path() + "/missing\n.bin";
    const Result result = Finish(Start({OpenWithPath(), SelfPath(), kSignature, missing, file}));
    EXPECT_EQ(result.status, 1) << "a file left out is a failure";
    // Messages begin with the file name of the program to be started, not with that of open-with.
    const std::string program = SelfPath().substr(SelfPath().rfind('/') + 1);
    EXPECT_NE(result.err.find(program + ": cannot open " + fDir.Path() + "/missing\\012.bin: "),
              std::string::npos)
        << result.err;
    EXPECT_EQ(Delivered(), std::vector<std::string>{file});
}

}  // namespace
