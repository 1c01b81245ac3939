// SPDX-License-Identifier: MIT
// How threads talk: every interaction is a post to a queue, messengers fail
// cleanly once their target has gone, the application quits by asking its
// windows one by one, and the main thread waits without polling.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Application.h"
#include "MainThread.h"
#include "Messenger.h"
#include "TestDriver.h"
#include "View.h"
#include "Window.h"

namespace {

constexpr uint32 kHello = FourCC('H', 'E', 'L', 'O');
constexpr uint32 kDropView = FourCC('D', 'R', 'O', 'P');
constexpr uint32 kBusy = FourCC('B', 'U', 'S', 'Y');

bool Gone(BWindow* window)
{
    auto all = testdriver::Windows();
    return std::find(all.begin(), all.end(), window) == all.end();
}

// Counts what reaches it; a message after it has gone would be a use after
// free, which the sanitizer reports.
class CountingView : public BView {
public:
    CountingView() : BView(BRect(0, 0, 9, 9), "counting", B_FOLLOW_NONE, 0) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kHello)
            hellos++;
        else
            BView::MessageReceived(message);
    }
    std::atomic<int> hellos{0};
};

// Holds its lock in a message until released, and then tells the main
// thread with a call; takes its view away on request.
class BusyWindow : public BWindow {
public:
    BusyWindow() : BWindow(BRect(10, 10, 109, 109), "busy", B_TITLED_WINDOW, B_NOT_ZOOMABLE)
    {
        view = new CountingView;
        AddChild(view);
    }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
            case kBusy: {
                std::unique_lock guard(lock);
                busy = true;
                changed.notify_all();
                changed.wait(guard, [this] { return released; });
                busy = false;
                platform::RunOnMainAsync([this] { done = true; });
                break;
            }
            case kDropView:
                RemoveChild(view);
                delete view;
                view = nullptr;
                break;
            default:
                BWindow::MessageReceived(message);
        }
    }

    void WaitUntilBusy()
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [this] { return busy; });
    }

    void Release()
    {
        std::lock_guard guard(lock);
        released = true;
        changed.notify_all();
    }

    CountingView* view;
    std::mutex lock;
    std::condition_variable changed;
    bool busy = false;
    bool released = false;
    std::atomic<bool> done{false};  // on the main thread, after a busy message
};

TEST(Messenger, PostingToAGoneTargetFailsCleanly)
{
    auto* window = new BusyWindow;
    window->Show();
    ASSERT_TRUE(testdriver::WaitIdle(window));
    BMessenger toWindow(window);
    BMessenger toView;
    ASSERT_TRUE(testdriver::RunOnLooper(window, [&] { toView = BMessenger(window->view); }));
    ASSERT_TRUE(toWindow.IsValid());
    ASSERT_TRUE(toView.IsValid());

    // The view goes before the message to it arrives: the window drops the
    // message instead of handing it to what is left of the view.
    ASSERT_EQ(window->PostMessage(kDropView), B_OK);
    EXPECT_EQ(toView.SendMessage(kHello), B_OK);
    ASSERT_TRUE(testdriver::WaitIdle(window));

    // The window goes: both messengers fail, touching nothing of it.
    EXPECT_TRUE(toWindow.IsTargetAlive());
    ASSERT_EQ(toWindow.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(testdriver::WaitUntil([window] { return Gone(window); }));
    ASSERT_TRUE(testdriver::WaitUntil([&] { return !toWindow.IsTargetAlive(); }));
    EXPECT_EQ(toWindow.SendMessage(kHello), B_ERROR);
    EXPECT_EQ(toView.SendMessage(kHello), B_ERROR);
    BMessage message(kHello);
    EXPECT_EQ(toWindow.SendMessage(&message), B_ERROR);
    EXPECT_EQ(BMessenger().SendMessage(kHello), B_BAD_HANDLER);
}

// Answers the quit as it is told, and logs when it was asked and answered.
std::mutex gLogLock;
std::vector<std::string> gLog;

void Log(const std::string& line)
{
    std::lock_guard guard(gLogLock);
    gLog.push_back(line);
}

std::vector<std::string> TakeLog()
{
    std::lock_guard guard(gLogLock);
    return std::exchange(gLog, {});
}

class AnsweringWindow : public BWindow {
public:
    AnsweringWindow(const char* name, bool yes)
        : BWindow(BRect(10, 10, 109, 109), name, B_TITLED_WINDOW, B_NOT_ZOOMABLE),
          fName(name),
          answer(yes)
    {
    }

    bool QuitRequested() override
    {
        Log("ask " + fName);
        // Some work before the answer, so that a question asked of the next
        // window meanwhile would show in the log.
        for (int i = 0; i < 100; i++)
            std::this_thread::yield();
        const bool yes = answer.load();
        Log(std::string(yes ? "yes " : "no ") + fName);
        return yes;
    }

    std::string fName;
    std::atomic<bool> answer;
};

// Waits until the application has handled everything posted to it so far.
void FlushApplication()
{
    std::atomic<bool> reached{false};
    platform::RunOnMainInTurn([&reached] { reached = true; });
    ASSERT_TRUE(testdriver::WaitUntil([&reached] { return reached.load(); }));
}

TEST(Application, QuitAsksTheWindowsInOrderOneAtATimeAndStopsAtTheFirstNo)
{
    TakeLog();
    auto* first = new AnsweringWindow("first", true);
    auto* second = new AnsweringWindow("second", false);
    auto* third = new AnsweringWindow("third", true);
    for (BWindow* window : {static_cast<BWindow*>(first), static_cast<BWindow*>(second),
                            static_cast<BWindow*>(third)}) {
        window->Show();
        ASSERT_TRUE(testdriver::WaitIdle(window));
    }

    be_app->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(testdriver::WaitUntil([first] { return Gone(first); }));
    ASSERT_TRUE(testdriver::WaitIdle(second));
    // The second's reply, and whatever it would have started, has been
    // handled; the third has had the chance to run a question it got.
    FlushApplication();
    FlushApplication();
    ASSERT_TRUE(testdriver::WaitIdle(third));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"ask first", "yes first", "ask second",
                                                   "no second"}));
    EXPECT_FALSE(Gone(second));
    EXPECT_FALSE(Gone(third));

    // Asked again, the windows left say yes and go, in their order.
    second->answer = true;
    be_app->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(testdriver::WaitUntil([=] { return Gone(second) && Gone(third); }));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"ask second", "yes second", "ask third",
                                                   "yes third"}));
    // The last window's going brings the request once more, which finds no
    // window and quits; a window made before it was handled would be asked.
    FlushApplication();
}

// Handles one message with a wait of the main thread inside: for a window
// that is busy to say it is done (the main thread never waits for a
// window's lock itself).
class WaitingHandler : public BHandler {
public:
    WaitingHandler() : BHandler("waiting") { be_app->AddHandler(this); }
    ~WaitingHandler() override { be_app->RemoveHandler(this); }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == kHello) {
            nextSeen = true;
            return;
        }
        if (message->what != kBusy)
            return;
        BMessage next(kHello);
        be_app->PostMessage(&next, this);
        const long rounds = platform::MainWaitRounds();
        platform::ServeEventsUntil([this] { return window->done.load(); });
        roundsInside = platform::MainWaitRounds() - rounds;
        nextInside = nextSeen.load();
        callInside = callServed.load();
        done = true;
    }

    BusyWindow* window = nullptr;
    std::atomic<bool> callServed{false};
    std::atomic<bool> nextSeen{false};
    bool nextInside = true;
    bool callInside = false;
    long roundsInside = -1;
    std::atomic<bool> done{false};
};

TEST(MainThread, AWaitForABusyWindowServesCallsNotTheNextMessageAndDoesNotPoll)
{
    auto* window = new BusyWindow;
    window->Show();
    ASSERT_TRUE(testdriver::WaitIdle(window));
    WaitingHandler handler;
    handler.window = window;

    window->PostMessage(kBusy);
    window->WaitUntilBusy();
    // Another thread, a while later, asks the main thread for a call, which
    // lets the window go on; the window's own call then ends the wait.
    std::thread helper([&handler, window] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        platform::RunOnMainAsync([&handler, window] {
            handler.callServed = true;
            window->Release();
        });
    });
    BMessage busy(kBusy);
    be_app->PostMessage(&busy, &handler);
    // Waited for as the program waits, without the test driver's look every
    // millisecond, whose timer would also wake the wait inside.
    ASSERT_TRUE(platform::ServeEventsUntil([&handler] { return handler.done.load(); }, 5000));
    helper.join();

    EXPECT_TRUE(handler.callInside) << "the layer's call waited for the window";
    EXPECT_FALSE(handler.nextInside) << "the next message was handled inside the wait";
    // Woken by the two calls, and by little else: a wait that
    // looked every millisecond would have gone round about a hundred times.
    EXPECT_GE(handler.roundsInside, 1);
    EXPECT_LE(handler.roundsInside, 10);
    EXPECT_TRUE(testdriver::WaitUntil([&handler] { return handler.nextSeen.load(); }));

    window->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(testdriver::WaitUntil([window] { return Gone(window); }));
}

// Many posts while the main thread is busy wake it with one desktop event.
TEST(MainThread, PostsInABurstWakeTheMainThreadOnce)
{
    std::atomic<int> ran{0};
    std::atomic<bool> hold{true};
    platform::RunOnMainAsync([&hold] {
        while (hold.load())
            std::this_thread::yield();
    });
    const long before = platform::MainWakeups();
    std::thread poster([&] {
        for (int i = 0; i < 1000; i++)
            platform::RunOnMainAsync([&ran] { ran++; });
        hold = false;
    });
    ASSERT_TRUE(testdriver::WaitUntil([&ran] { return ran.load() == 1000; }));
    poster.join();
    // The holding call kept the queue awake: the burst needed no wake of
    // its own, beyond the desktop event per batch that lets input in.
    EXPECT_LE(platform::MainWakeups() - before, 1000 / 64 + 2);
}

}  // namespace
