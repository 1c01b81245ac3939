// SPDX-License-Identifier: MIT
// The program's windows as a native Wayland client (run-under-weston.sh: a
// headless weston, no X display): a file handed over through open-with on
// the session bus arrives, and its editor window is shown by the compositor
// with the file's bytes in it; the program itself runs there too.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QWindow>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "Application.h"
#include "DocumentBus.h"
#include "Handler.h"
#include "Message.h"
#include "TempFile.h"
#include "shell_harness.h"

extern char** environ;

using namespace shelltest;

namespace {

constexpr const char* kSignature = "application/x-vnd.QZ.Nibblet-wayland-test";

class Recorder : public BHandler {
public:
    Recorder() : BHandler("recorder") { be_app->AddHandler(this); }
    ~Recorder() override { be_app->RemoveHandler(this); }
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard guard(fLock);
        fPaths.clear();
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
            fPaths.push_back(ref.name);
        fCount++;
    }
    int Count() const { return fCount.load(); }
    std::vector<std::string> Paths() const
    {
        std::lock_guard guard(fLock);
        return fPaths;
    }

private:
    mutable std::mutex fLock;
    std::vector<std::string> fPaths;
    std::atomic<int> fCount{0};
};

// Runs open-with to its end while the main thread serves events (the
// hand-over is answered there); its exit status, or -1.
int RunOpenWith(const std::vector<std::string>& arguments)
{
    const char* openWith = getenv("NIBBLET_OPEN_WITH");
    if (!openWith)
        return -1;
    std::vector<std::string> all = {openWith};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& each : all)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, openWith, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (!testdriver::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

QWindow* NativeWindowTitled(const std::string& title)
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->title().toStdString() == title)
            return window;
    }
    return nullptr;
}

TEST(Wayland, AHandedOverFileShowsItsBytesInANativeWindow)
{
    ASSERT_EQ(QGuiApplication::platformName().toStdString(), "wayland");

    // Two files that differ in their first byte alone.
    testsupport::TempDir folder;
    std::vector<uint8> bytes(4096);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = testsupport::PatternByte(i);
    const std::string first = folder.Write("first file.bin", bytes);
    bytes[0] = uint8(bytes[0] ^ 0x5A);
    const std::string second = folder.Write("second.bin", bytes);

    // The hand-over, on the session bus, as the desktop's Open With does it.
    Recorder recorder;
    platform::documents::DocumentBus service(kSignature, be_app, &recorder);
    ASSERT_TRUE(service.OwnsName());
    EXPECT_EQ(RunOpenWith({"/bin/false", kSignature, first}), 0);
    ASSERT_WAIT(testdriver::WaitUntil([&] { return recorder.Count() == 1; }));
    ASSERT_EQ(recorder.Paths(), std::vector<std::string>{first});

    OtherWindowOpen counted;
    Editor shown(first);
    Editor changed(second);
    QWindow* native = nullptr;
    ASSERT_WAIT(testdriver::WaitUntil([&] {
        native = NativeWindowTitled(first);
        return native && native->isExposed();
    }, 10000)) << "the compositor never showed the window";
    // The overview bars' maps are complete, so that both pictures are final.
    shown.WaitMapped();
    changed.WaitMapped();
    ASSERT_WAIT(testdriver::WaitIdle(shown.window));
    ASSERT_WAIT(testdriver::WaitIdle(changed.window));

    const testdriver::Picture picture = testdriver::PublishedFrame(shown.window);
    const testdriver::Picture other = testdriver::PublishedFrame(changed.window);
    const testdriver::Picture screen = testdriver::GrabWindow(shown.window);
    ASSERT_FALSE(picture.Empty());
    ASSERT_EQ(picture.width, other.width);
    ASSERT_EQ(picture.height, other.height);
    const int viewTop = int(shown.On([&] { return shown.View()->Frame().top; }));
    const int viewLeft = int(shown.On([&] { return shown.View()->Frame().left; }));

    // Text is drawn, and the one changed byte changes the picture only in
    // the first data row (text line 2 of 14-pixel lines): the bytes shown
    // are the file's.
    int black = 0;
    int differing = 0;
    bool outsideFirstRow = false;
    const int width = int(picture.width / picture.dpr);
    const int height = int(picture.height / picture.dpr);
    for (int y = viewTop; y < height; y++) {
        for (int x = viewLeft; x < width; x++) {
            const rgb_color a = picture.At(x, y);
            const rgb_color b = other.At(x, y);
            black += a.red == 0 && a.green == 0 && a.blue == 0;
            if (a.red != b.red || a.green != b.green || a.blue != b.blue) {
                differing++;
                outsideFirstRow = outsideFirstRow || y < viewTop + 28 || y >= viewTop + 42;
            }
        }
    }
    EXPECT_GT(black, 1000) << "no text drawn";
    EXPECT_GT(differing, 0) << "the changed byte does not show";
    EXPECT_FALSE(outsideFirstRow) << "the pictures differ beyond the first data row";

    // What the window shows is that picture (below the line where the
    // native menu bar draws its edge).
    ASSERT_FALSE(screen.Empty());
    int mismatched = 0;
    for (int y = viewTop + 1; y < height && y < int(screen.height / screen.dpr); y++) {
        for (int x = viewLeft; x < width && x < int(screen.width / screen.dpr); x++) {
            const rgb_color a = picture.At(x, y);
            const rgb_color b = screen.At(x, y);
            mismatched += a.red != b.red || a.green != b.green || a.blue != b.blue;
        }
    }
    EXPECT_EQ(mismatched, 0) << "the window shows something else than its picture";
}

// The program itself, started as the desktop starts it: it runs on the
// compositor, names its desktop entry as its windows' app_id (read from the
// requests it sends, which the Wayland library writes out), takes a file
// handed over on the bus (its view reads it), and ends with status 0 on
// SIGTERM.
TEST(Wayland, TheProgramRunsOnTheCompositorAndTakesAHandOver)
{
    const char* program = getenv("NIBBLET_BINARY");
    ASSERT_TRUE(program && *program);
    testsupport::TempDir folder;
    const std::string file = folder.WritePattern("handed over.bin", 4096);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);

    const std::string errors = folder.Path() + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT, 0600);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = -1;
    setenv("WAYLAND_DEBUG", "1", 1);
    ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
    unsetenv("WAYLAND_DEBUG");
    posix_spawn_file_actions_destroy(&actions);

    // The program owns its name before the file is handed over: open-with
    // would otherwise start a second instance for it, and the signal below
    // could reach this one before it is ready to end on it (it takes the
    // name after it has set out to hear it).
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    ASSERT_WAIT(testdriver::WaitUntil(
        [&] { return bus->servicePid(QStringLiteral("QZ.Nibblet")).value() == uint(pid); },
        30000))
        << "the program never took its name on the bus";
    EXPECT_EQ(RunOpenWith({program, "application/x-vnd.QZ.Nibblet", file}), 0);
    char events[4096];
    EXPECT_WAIT(testdriver::WaitUntil([&] { return read(watch, events, sizeof events) > 0; },
                                      20000))
        << "the program did not open the file";
    close(watch);
    std::string trace;
    EXPECT_WAIT(testdriver::WaitUntil([&] {
        trace = ReadText(errors);
        return trace.find(".set_app_id(\"QZ.Nibblet\")") != std::string::npos;
    }, 10000)) << "no window named the desktop entry QZ.Nibblet as its app_id: "
               << trace.substr(0, 3000);

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_WAIT(testdriver::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                      20000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status;
}

}  // namespace
