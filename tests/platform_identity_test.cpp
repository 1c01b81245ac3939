// SPDX-License-Identifier: MIT
// Handlers and loopers are known by who they are, not where they are: a
// messenger to one that has gone never reaches a new one made at its
// address. And they end for certain: at the end every looper thread is
// joined, and one that does not end is named, never left behind.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

#include <gtest/gtest.h>

#include "Handler.h"
#include "Looper.h"
#include "Message.h"
#include "Messenger.h"
#include "TestDriver.h"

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

TEST(Identity, AMessengerToAGoneHandlerMissesTheNewOneAtItsAddress)
{
    auto* looper = new BLooper("handlers");
    looper->Run();
    alignas(CountingHandler) unsigned char storage[sizeof(CountingHandler)];
    CountingHandler* old = nullptr;
    ASSERT_TRUE(testdriver::RunOnLooper(looper, [&] {
        old = new (storage) CountingHandler;
        looper->AddHandler(old);
    }));
    const BMessenger toOld(old);
    ASSERT_EQ(toOld.SendMessage(kHello), B_OK);
    ASSERT_TRUE(Flush(looper));
    EXPECT_EQ(old->hellos.load(), 1);

    // The handler goes, and a new one is made in its place, at its address.
    CountingHandler* renewed = nullptr;
    ASSERT_TRUE(testdriver::RunOnLooper(looper, [&] {
        old->~CountingHandler();
        renewed = new (storage) CountingHandler;
        looper->AddHandler(renewed);
    }));
    ASSERT_EQ(static_cast<void*>(renewed), static_cast<void*>(storage));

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

    ASSERT_TRUE(testdriver::RunOnLooper(looper, [&] {
        renewed->~CountingHandler();
        looper->Quit();
    }));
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

}  // namespace
