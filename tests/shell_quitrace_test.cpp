// SPDX-License-Identifier: MIT
// A file handed over on the bus in the instant the last window closes: its
// Open is taken after that window has asked the application to quit and
// before the application has begun quitting. The quit must not close the
// window the file is about to get: the file opens and the program stays. The
// interleaving is forced: the main thread, busy, lets the quit wait in the
// application's queue while the bus service takes the Open. Its own program,
// with a session bus of its own, since the application quits.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Entry.h"
#include "Message.h"
#include "NibbletApplication.h"
#include "NibbletWindow.h"
#include "TempFile.h"
#include "TestDriver.h"
#include "TestProgram.h"
#include "TimeScale.h"
#include "Waits.h"
#include "shell_bus_harness.h"

extern char** environ;

namespace {

constexpr uint32 kMsgLook = FourCC('l', 'o', 'o', 'k');

// Polls without serving the main thread's events or queue.
bool SpinUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(testdriver::Scaled(timeoutMs));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class RacingApp : public NibbletApplication {
public:
    void ReadyToRun() override
    {
        BMessage refs(B_REFS_RECEIVED);
        const entry_ref ref(first.c_str());
        refs.AddRef("refs", &ref);
        RefsReceived(&refs);
        BWindow* window = testdriver::FindWindow(first.c_str());
        if (!window)
            return;
        EXPECT_WAIT(testdriver::WaitIdle(window));

        // The last window closes; its quit waits in the application's queue,
        // behind this.
        EXPECT_TRUE(testdriver::PostToWindow(window, B_QUIT_REQUESTED));
        lastWindowClosed = SpinUntil([] { return windows.load() == 0; }, 10000);
        // The request is posted in the window's next step.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        // The file is handed over now, as the desktop's launcher hands it
        // over; the bus service takes its Open before anything of the queue.
        launcher = std::thread([this] {
            std::string program = bustest::OpenWith();
            std::string never = "/bin/false";  // no second instance
            std::string signature = kNibbletSignature;
            std::string path = second;
            char* argv[] = {program.data(), never.data(), signature.data(), path.data(), nullptr};
            pid_t pid = -1;
            if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0)
                waitpid(pid, &launcherStatus, 0);
        });
        QObject* service = QDBusConnection::sessionBus().objectRegisteredAt("/QZ/Nibblet");
        ASSERT_NE(service, nullptr) << "the application serves no hand-over";
        takenBeforeQuit = SpinUntil(
            [&] {
                QCoreApplication::sendPostedEvents(service, 0);
                return DocumentsWaiting();
            },
            20000);
    }

    void RefsReceived(BMessage* message) override
    {
        NibbletApplication::RefsReceived(message);
        if (++refsSeen == 2)
            PostMessage(kMsgLook);
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kMsgLook) {
            NibbletApplication::MessageReceived(message);
            return;
        }
        // Whatever the quit would do has been done by then.
        testdriver::ProcessEvents(500);
        BWindow* window = testdriver::FindWindow(second.c_str());
        secondStayed = window != nullptr && testdriver::IsAlive(window);
        if (window)
            testdriver::PostToWindow(window, B_QUIT_REQUESTED);
    }

    std::string first;
    std::string second;
    std::thread launcher;
    int launcherStatus = -1;
    bool lastWindowClosed = false;
    bool takenBeforeQuit = false;
    int refsSeen = 0;
    bool secondStayed = false;
};

TEST(QuitRace, AFileHandedOverAsTheLastWindowQuitsOpensAndTheProgramStays)
{
    const pid_t bus = bustest::StartSessionBus();
    ASSERT_GT(bus, 0) << "no dbus-daemon";
    testsupport::TempDir dir;
    alarm(testsupport::AlarmSeconds(90));
    {
        RacingApp app;
        app.first = dir.WritePattern("closing.bin", 100);
        app.second = dir.WritePattern("handed over.bin", 100);
        app.Run();
        if (app.launcher.joinable())
            app.launcher.join();
        alarm(0);
        EXPECT_TRUE(app.lastWindowClosed) << "the last window did not close";
        EXPECT_TRUE(app.takenBeforeQuit) << "the Open was not taken while the quit waited";
        EXPECT_TRUE(WIFEXITED(app.launcherStatus) && WEXITSTATUS(app.launcherStatus) == 0)
            << "the launcher was not told that the file was taken";
        EXPECT_EQ(app.refsSeen, 2);
        EXPECT_TRUE(app.secondStayed) << "the file handed over lost its window to the quit";
        EXPECT_EQ(windows.load(), 0);
    }
    kill(bus, SIGTERM);
    waitpid(bus, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    return RUN_ALL_TESTS();
}
