// SPDX-License-Identifier: MIT
// Handlers and loopers are known by who they are, not where they are: a
// messenger or an invoker aimed at one that has gone never reaches a new one
// made at its address. And threads end for certain: at the end every looper
// thread and every spawned thread is joined, and one that does not end is
// named, never left behind.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <mutex>
#include <new>

#include <gtest/gtest.h>

#include "Alert.h"
#include "Handler.h"
#include "Invoker.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "TestDriver.h"
#include "Threads.h"

namespace {

constexpr uint32 kHello = FourCC('H', 'E', 'L', 'O');

class CountingHandler : public BHandler {
public:
    CountingHandler() : BHandler("counting") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kHello)
            hellos++;
        else
            BHandler::MessageReceived(message);
    }
    std::atomic<int> hellos{0};
};

// A looper that counts, made each time in the same storage: the next one
// takes the address of the last.
class SameSpotLooper : public BLooper {
public:
    SameSpotLooper() : BLooper("same spot") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what == kHello)
            hellos++;
        else
            BLooper::MessageReceived(message);
    }

    static void* operator new(size_t size)
    {
        EXPECT_LE(size, sizeof(storage));
        gone = false;
        return storage;
    }
    static void operator delete(void*) { gone = true; }

    std::atomic<int> hellos{0};
    alignas(std::max_align_t) static inline unsigned char storage[1024];
    static inline std::atomic<bool> gone{true};
};

// Waits until everything posted to the looper so far has been handled.
bool Flush(BLooper* looper)
{
    return testdriver::RunOnLooper(looper, [] {});
}

// A looper with a counting handler that goes and is made again in the same
// storage, at the same address.
class HandlerIdentity : public testing::Test {
protected:
    void SetUp() override
    {
        looper->Run();
        ASSERT_TRUE(testdriver::RunOnLooper(looper, [this] {
            old = new (storage) CountingHandler;
            looper->AddHandler(old);
        }));
    }
    void TearDown() override
    {
        EXPECT_TRUE(testdriver::RunOnLooper(looper, [this] {
            if (CountingHandler* last = renewed ? renewed : old)
                last->~CountingHandler();
            looper->Quit();
        }));
    }
    // The handler goes, and a new one is made in its place, at its address.
    void Renew()
    {
        ASSERT_TRUE(testdriver::RunOnLooper(looper, [this] {
            old->~CountingHandler();
            renewed = new (storage) CountingHandler;
            looper->AddHandler(renewed);
        }));
        ASSERT_EQ(static_cast<void*>(renewed), static_cast<void*>(storage));
    }

    BLooper* looper = new BLooper("handlers");
    alignas(CountingHandler) unsigned char storage[sizeof(CountingHandler)];
    CountingHandler* old = nullptr;
    CountingHandler* renewed = nullptr;
};

TEST_F(HandlerIdentity, AMessengerToAGoneHandlerMissesTheNewOneAtItsAddress)
{
    const BMessenger toOld(old);
    ASSERT_EQ(toOld.SendMessage(kHello), B_OK);
    ASSERT_TRUE(Flush(looper));
    EXPECT_EQ(old->hellos.load(), 1);

    ASSERT_NO_FATAL_FAILURE(Renew());

    // The old messenger is told its handler is gone, and what it sends does
    // not reach the new one.
    EXPECT_FALSE(toOld.IsTargetAlive());
    toOld.SendMessage(kHello);
    ASSERT_TRUE(Flush(looper));
    EXPECT_EQ(renewed->hellos.load(), 0);
    const BMessenger toNew(renewed);
    EXPECT_FALSE(toOld == toNew);
    EXPECT_TRUE(toNew == BMessenger(renewed));
    EXPECT_TRUE(toNew.IsTargetAlive());
    ASSERT_EQ(toNew.SendMessage(kHello), B_OK);
    ASSERT_TRUE(Flush(looper));
    EXPECT_EQ(renewed->hellos.load(), 1);
}

TEST(Identity, AMessengerToAGoneLooperMissesTheNewOneAtItsAddress)
{
    auto* first = new SameSpotLooper;
    first->Run();
    const BMessenger toFirst(first);
    ASSERT_EQ(toFirst.SendMessage(kHello), B_OK);
    ASSERT_TRUE(Flush(first));
    EXPECT_EQ(first->hellos.load(), 1);
    ASSERT_EQ(toFirst.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(testdriver::WaitUntil([] { return SameSpotLooper::gone.load(); }));

    auto* second = new SameSpotLooper;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->Run();
    EXPECT_FALSE(toFirst.IsTargetAlive());
    EXPECT_EQ(toFirst.SendMessage(kHello), B_ERROR);
    const BMessenger toSecond(second);
    EXPECT_FALSE(toFirst == toSecond);
    ASSERT_TRUE(Flush(second));
    EXPECT_EQ(second->hellos.load(), 0);

    ASSERT_EQ(toSecond.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(testdriver::WaitUntil([] { return SameSpotLooper::gone.load(); }));
}

TEST_F(HandlerIdentity, AnInvokerAimedAtAGoneTargetMissesTheNewOneAtItsAddress)
{
    BInvoker toHandler(new BMessage(kHello), old);
    ASSERT_EQ(toHandler.Invoke(), B_OK);
    ASSERT_TRUE(Flush(looper));
    EXPECT_EQ(old->hellos.load(), 1);

    ASSERT_NO_FATAL_FAILURE(Renew());
    EXPECT_EQ(toHandler.Target(), nullptr);
    EXPECT_NE(toHandler.Invoke(), B_OK);
    ASSERT_TRUE(Flush(looper));
    EXPECT_EQ(renewed->hellos.load(), 0);

    // Aimed at a looper, the same: the next looper in its storage gets
    // nothing.
    auto* first = new SameSpotLooper;
    first->Run();
    BInvoker toLooper(new BMessage(kHello), nullptr, first);
    ASSERT_EQ(toLooper.Invoke(), B_OK);
    ASSERT_TRUE(Flush(first));
    EXPECT_EQ(first->hellos.load(), 1);
    ASSERT_EQ(BMessenger(first).SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(testdriver::WaitUntil([] { return SameSpotLooper::gone.load(); }));
    auto* second = new SameSpotLooper;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->Run();
    EXPECT_EQ(toLooper.Target(), nullptr);
    EXPECT_NE(toLooper.Invoke(), B_OK);
    ASSERT_TRUE(Flush(second));
    EXPECT_EQ(second->hellos.load(), 0);
    ASSERT_EQ(BMessenger(second).SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(testdriver::WaitUntil([] { return SameSpotLooper::gone.load(); }));
}

// Stays in its message until released: its thread does not end on request.
class StuckLooper : public BLooper {
public:
    StuckLooper() : BLooper("stuck looper") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what != kHello) {
            BLooper::MessageReceived(message);
            return;
        }
        std::unique_lock guard(lock);
        stuck = true;
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
    }
    std::mutex lock;
    std::condition_variable changed;
    bool stuck = false;
    bool released = false;
};

TEST(ThreadEnd, EveryLooperThreadEndsAndIsJoinedAtTheEnd)
{
    auto* looper = new SameSpotLooper;
    looper->Run();
    ASSERT_TRUE(Flush(looper));
    // Asked to end, as the application does last, it ends and is joined.
    testdriver::EndLooperThreads(60000);
    EXPECT_TRUE(SameSpotLooper::gone.load());
}

TEST(ThreadEndDeathTest, ALooperThreadThatDoesNotEndIsNamedAndEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* looper = new StuckLooper;
            looper->Run();
            looper->PostMessage(kHello);
            {
                std::unique_lock guard(looper->lock);
                looper->changed.wait(guard, [looper] { return looper->stuck; });
            }
            testdriver::EndLooperThreads(200);
        },
        "looper thread [0-9]+ \"stuck looper\" did not end");
}

// A spawned thread held until released, as a worker that has lost its way.
struct Held {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
};

int32 HeldThread(void* data)
{
    auto* held = static_cast<Held*>(data);
    std::unique_lock guard(held->lock);
    held->started = true;
    held->changed.notify_all();
    held->changed.wait(guard, [held] { return held->released; });
    return 0;
}

std::atomic<int32> gThreadAnswer{-2};
std::atomic<bool> gUnstartedRan{false};
std::atomic<bool> gWorkerDone{false};

int32 AskingThread(void*)
{
    gThreadAnswer = (new BAlert("", "Nobody answers this", "No", "Yes"))->Go();
    return 0;
}

int32 MarkingThread(void*)
{
    gUnstartedRan = true;
    return 0;
}

int32 SlowWorker(void*)
{
    snooze(100000);
    gWorkerDone = true;
    return 0;
}

// The end of the application in a process of its own: it ends with 0 only
// when every thread has been joined, each as it should have ended.
TEST(ThreadEndDeathTest, EverySpawnedThreadEndsAndIsJoinedAtTheEnd)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A question on a thread of its own, which nobody answers.
            const thread_id asking = spawn_thread(AskingThread, "asking", B_NORMAL_PRIORITY,
                                                  nullptr);
            resume_thread(asking);
            testdriver::WaitForAlert();
            // A thread spawned and never resumed, and a worker still busy.
            spawn_thread(MarkingThread, "never resumed", B_NORMAL_PRIORITY, nullptr);
            resume_thread(spawn_thread(SlowWorker, "slow worker", B_NORMAL_PRIORITY, nullptr));
            testdriver::EndAllThreads(60000);
            fprintf(stderr, "answer %d, never resumed ran %d, worker done %d, threads left %d\n",
                    int(gThreadAnswer.load()), int(gUnstartedRan.load()),
                    int(gWorkerDone.load()), platform::CountThreads(platform::ThreadKind::kAll));
            fflush(stderr);
            _exit(0);
        },
        testing::ExitedWithCode(0),
        "answer -1, never resumed ran 0, worker done 1, threads left 0");
}

TEST(ThreadEndDeathTest, ASpawnedThreadThatDoesNotEndIsNamedAndEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            auto* held = new Held;
            resume_thread(spawn_thread(HeldThread, "stuck worker", B_NORMAL_PRIORITY, held));
            {
                std::unique_lock guard(held->lock);
                held->changed.wait(guard, [held] { return held->started; });
            }
            testdriver::EndAllThreads(200);
        },
        "thread [0-9]+ \"stuck worker\" did not end");
}

}  // namespace
