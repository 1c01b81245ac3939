// SPDX-License-Identifier: MIT
// Once the display has gone, nobody can answer a question: every question box
// that waits, and every one asked later, gives -1 at once, and every window is
// asked to quit on its own thread while the main thread serves what the
// windows' last steps need of it. Then every thread ends for certain: a
// window that says no quits all the same, and threads the program spawned
// are joined. The loss stays for the rest of the process, so these tests
// have a program of their own.
#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "Alert.h"
#include "Application.h"
#include "DisplayLoss.h"
#include "Lifecycle.h"
#include "MenuBar.h"
#include "Message.h"
#include "OS.h"
#include "TestDriver.h"
#include "Threads.h"
#include "Waits.h"
#include "Window.h"

namespace {

constexpr uint32 kAsk = FourCC('A', 'S', 'K', '?');

std::atomic<int32> gAskedAnswer{-2};
std::atomic<int32> gQuitAnswer{-2};
std::atomic<int> gQuitsAsked{0};

// Asks a question when told to, and again when it is asked to quit, as an
// editor window with changed bytes does.
class AskingWindow : public BWindow {
public:
    AskingWindow(const char* title, BRect frame) : BWindow(frame, title, B_TITLED_WINDOW, 0)
    {
        // A native part whose going needs the main thread.
        AddChild(new BMenuBar(BRect(0, 0, 0, 0), "bar"));
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == kAsk) {
            gAskedAnswer = (new BAlert("", "Save?", "No", "Yes"))->Go();
            return;
        }
        BWindow::MessageReceived(message);
    }

    bool QuitRequested() override
    {
        gQuitsAsked++;
        gQuitAnswer = (new BAlert("", "Save on quit?", "No", "Yes"))->Go();
        return true;
    }
};

// A window that will not go when asked, as one whose bytes cannot be kept.
class RefusingWindow : public BWindow {
public:
    explicit RefusingWindow(BRect frame) : BWindow(frame, "refusing", B_TITLED_WINDOW, 0) {}
    bool QuitRequested() override { return false; }
};

std::atomic<int32> gThreadAnswer{-2};

int32 AskingThread(void*)
{
    gThreadAnswer = (new BAlert("", "From a thread?", "No", "Yes"))->Go();
    return 0;
}

bool IsAlive(BWindow* window)
{
    return testdriver::IsAlive(window);
}

TEST(DisplayLost, QuestionsGiveMinusOneAndEveryWindowQuitsWithoutTheDisplay)
{
    auto* asking = new AskingWindow("asking", BRect(50, 50, 249, 149));
    auto* idle = new AskingWindow("idle", BRect(300, 50, 499, 149));
    auto* refusing = new RefusingWindow(BRect(550, 50, 749, 149));
    asking->Show();
    idle->Show();
    refusing->Show();
    ASSERT_WAIT(testdriver::WaitIdle(asking));
    ASSERT_WAIT(testdriver::WaitIdle(idle));
    ASSERT_WAIT(testdriver::WaitIdle(refusing));
    BMessage ask(kAsk);
    asking->PostMessage(&ask);
    ASSERT_EQ(testdriver::WaitForAlert(), "Save?");
    const thread_id thread = spawn_thread(AskingThread, "asking thread", B_NORMAL_PRIORITY,
                                          nullptr);
    ASSERT_EQ(resume_thread(thread), B_OK);
    ASSERT_WAIT(testdriver::WaitUntil([] { return testdriver::CountAlerts() == 2; }));
    testdriver::ProcessEvents(20);
    ASSERT_EQ(gAskedAnswer.load(), -2) << "Go returned before the answer";

    EXPECT_TRUE(platform::EndAfterDisplayLoss(10000)) << "a window did not answer";
    EXPECT_TRUE(platform::DisplayLost());
    // The waiting question gave -1; the ones each window asked as it quit,
    // later, gave -1 at once.
    EXPECT_EQ(gAskedAnswer.load(), -1);
    EXPECT_EQ(gQuitsAsked.load(), 2);
    EXPECT_EQ(gQuitAnswer.load(), -1);
    EXPECT_FALSE(IsAlive(asking));
    EXPECT_FALSE(IsAlive(idle));
    // Nothing is left running as the toolkit ends the program: the window
    // that said no has quit, the asking thread has its -1 and is joined.
    EXPECT_FALSE(IsAlive(refusing));
    EXPECT_EQ(gThreadAnswer.load(), -1);
    EXPECT_EQ(platform::CountThreads(platform::ThreadKind::kAll), 0);

    // A question on the main thread asks nothing either.
    EXPECT_EQ((new BAlert("", "Main?", "No", "Yes"))->Go(), -1);
}

}  // namespace
