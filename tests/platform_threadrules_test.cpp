// SPDX-License-Identifier: MIT
// The thread rules are checked where they apply: a call planted on the wrong
// thread ends the program with the function, the rule and the thread named,
// instead of racing. Each case runs in a child process of its own (a death
// test) that starts the program again up to the planted call.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Application.h"
#include "LooperChecks.h"
#include "MainThread.h"
#include "PlatformContext.h"
#include "TestDriver.h"
#include "ThreadChecks.h"
#include "View.h"
#include "Window.h"

#ifdef NIBBLET_THREAD_CHECKS

namespace {

constexpr uint32 kHold = FourCC('H', 'O', 'L', 'D');

// Holds its lock in a message until released.
class HoldingWindow : public BWindow {
public:
    HoldingWindow() : BWindow(BRect(10, 10, 109, 109), "holding", B_TITLED_WINDOW, 0)
    {
        view = new BView(BRect(0, 0, 49, 49), "inner", B_FOLLOW_NONE, B_WILL_DRAW);
        AddChild(view);
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kHold) {
            BWindow::MessageReceived(message);
            return;
        }
        std::unique_lock guard(fLock);
        fHolding = true;
        fChanged.notify_all();
        fChanged.wait(guard, [this] { return fReleased; });
    }

    void Release()
    {
        std::lock_guard guard(fLock);
        fReleased = true;
        fChanged.notify_all();
    }

    void WaitUntilHolding()
    {
        std::unique_lock guard(fLock);
        fChanged.wait(guard, [this] { return fHolding; });
    }

    BView* view;

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fHolding = false;
    bool fReleased = false;
};

HoldingWindow* ShownWindow()
{
    auto* window = new HoldingWindow;
    window->Show();
    EXPECT_TRUE(testdriver::WaitIdle(window));
    return window;
}

class ThreadRules : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// What the message names: the function, the rule and a thread.
constexpr const char* kBroken = "thread rule broken: ";

}  // namespace

TEST_F(ThreadRules, TheMainThreadsWorkOnAnotherThreadIsCaught)
{
    EXPECT_DEATH(
        {
            std::thread other([] {
                pthread_setname_np(pthread_self(), "planted");
                platform::ServeEventsUntil([] { return true; });
            });
            other.join();
        },
        std::string(kBroken) + "ServeEventsUntil runs on the main thread only \\(called on "
                               "thread \"planted\"\\)");
}

TEST_F(ThreadRules, AViewTouchedWithoutItsWindowsLockIsCaught)
{
    // The window runs: its views belong to whoever holds its lock, and the
    // test's thread does not.
    EXPECT_DEATH(
        {
            HoldingWindow* window = ShownWindow();
            window->view->AddChild(new BView(BRect(0, 0, 9, 9), "late", B_FOLLOW_NONE, 0));
        },
        std::string(kBroken) + "AddChild needs the looper's lock");
    EXPECT_DEATH(
        {
            HoldingWindow* window = ShownWindow();
            window->view->FillRect(BRect(0, 0, 9, 9));
        },
        std::string(kBroken) + "FillRect needs the looper's lock");
    EXPECT_DEATH(
        {
            HoldingWindow* window = ShownWindow();
            window->FindView("inner");
        },
        std::string(kBroken) + "FindView needs the looper's lock");
}

TEST_F(ThreadRules, TheLoopsOwnStepsOnAnotherThreadAreCaught)
{
    // Even with the lock: dispatching is the window thread's alone.
    EXPECT_DEATH(
        {
            HoldingWindow* window = ShownWindow();
            std::thread other([window] {
                pthread_setname_np(pthread_self(), "planted");
                window->Lock();
                BMessage message(B_MOUSE_MOVED);
                window->DispatchMessage(&message, window);
            });
            other.join();
        },
        std::string(kBroken) + "DispatchMessage runs on the looper's own thread only \\(called "
                               "on thread \"planted\"\\)");
}

TEST_F(ThreadRules, TheMainThreadWaitingForAWindowsLockIsCaught)
{
    // The wait that would have served every desktop event inside it.
    EXPECT_DEATH(
        {
            HoldingWindow* window = ShownWindow();
            window->PostMessage(kHold);
            window->WaitUntilHolding();
            window->Lock();
        },
        std::string(kBroken) + "BLooper::Lock on the main thread found the lock held");
}

// The same calls made as the rules say pass.
TEST_F(ThreadRules, CallsOnTheirOwnThreadPass)
{
    HoldingWindow* window = ShownWindow();
    EXPECT_TRUE(testdriver::RunOnLooper(window, [window] {
        platform::AssertOnLooperThread(window);
        platform::AssertLockedBy(window);
        window->view->FillRect(BRect(0, 0, 9, 9));
        EXPECT_EQ(window->FindView("inner"), window->view);
    }));
    platform::AssertMainThread();
    // A window that never ran is built by whoever made it, without a lock.
    auto* idle = new HoldingWindow;
    EXPECT_EQ(idle->FindView("inner"), idle->view);
    idle->Lock();
    idle->Quit();
    window->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(testdriver::WaitUntil([window] { return !testdriver::IsAlive(window); }));
}

TEST_F(ThreadRules, LockWithTimeoutOnTheMainThreadDoesNotWait)
{
    HoldingWindow* window = ShownWindow();
    window->PostMessage(kHold);
    window->WaitUntilHolding();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(window->LockWithTimeout(10'000'000), B_TIMED_OUT);
    // Ten seconds asked for: an answer well within them did not wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    window->Release();
    window->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(testdriver::WaitUntil([window] { return !testdriver::IsAlive(window); }));
}

#endif  // NIBBLET_THREAD_CHECKS

// The registries of loopers and windows live in the platform's context,
// which ends with the application, once every looper thread has been
// joined. Each case ends the test program's own application in a child
// process (a death test), as the end of main would.
class PlatformContextLife : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void EndApplication() { be_app->~BApplication(); }
};

TEST_F(PlatformContextLife, ALooperMadeAfterTheApplicationIsCaught)
{
    EXPECT_DEATH(
        {
            EndApplication();
            new BLooper("late");
        },
        "BLooper: the platform's context is used outside the application's life");
}

TEST_F(PlatformContextLife, WindowsThatRanAreJoinedAndOneThatNeverRanMayGoLater)
{
    // A shown window's thread ends before the context does; a window that
    // never ran has left the registries with the context, and its deletion
    // afterwards does not reach them.
    EXPECT_EXIT(
        {
            auto* shown = new BWindow(BRect(10, 10, 109, 109), "shown", B_TITLED_WINDOW, 0);
            shown->Show();
            if (!testdriver::WaitIdle(shown))
                _exit(2);
            auto* idle = new BWindow(BRect(10, 10, 109, 109), "idle", B_TITLED_WINDOW, 0);
            EndApplication();
            delete idle;
            _exit(platform::PlatformContext::Exists() ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
