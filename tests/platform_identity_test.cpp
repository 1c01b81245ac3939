// SPDX-License-Identifier: MIT
// Handlers and loopers are known by who they are, not where they are: a
// messenger to one that has gone never reaches a new one made at its
// address.
#include <atomic>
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

}  // namespace
