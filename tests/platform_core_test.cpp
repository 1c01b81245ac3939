// SPDX-License-Identifier: MIT
// The core of the layer: messages, loopers on their own threads, windows
// with views that draw into a published picture, input as the desktop
// delivers it, and quitting.
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Application.h"
#include "TestDriver.h"
#include "Waits.h"
#include "View.h"
#include "ViewPrivate.h"
#include "Window.h"

namespace {

// Adding twice under one name extends a single field, so the two refs sit at indices 0 and 1. The
// lookups tell three failures apart: no such name, an index past the end, and a field of another
// type.
TEST(Message, FieldsKeepTypeCountAndOrder)
{
    BMessage message(FourCC('T', 'E', 'S', 'T'));
    entry_ref first("/tmp/a"), second("/tmp/b");
    int dummy = 0;
    message.AddInt32("count", 7);
    message.AddPointer("source", &dummy);
    message.AddRef("refs", &first);
    message.AddRef("refs", &second);
    message.AddString("name", "x y");

    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo("refs", &type, &count), B_OK);
    EXPECT_EQ(type, B_REF_TYPE);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(message.GetInfo("missing", &type, &count), B_NAME_NOT_FOUND);

    entry_ref ref;
    ASSERT_EQ(message.FindRef("refs", 1, &ref), B_OK);
    EXPECT_EQ(ref.name, "/tmp/b");
    EXPECT_EQ(message.FindRef("refs", 2, &ref), B_BAD_INDEX);

    int32 value = 0;
    EXPECT_EQ(message.FindInt32("count", &value), B_OK);
    EXPECT_EQ(value, 7);
    void* pointer = nullptr;
    EXPECT_EQ(message.FindPointer("source", &pointer), B_OK);
    EXPECT_EQ(pointer, &dummy);
    // A field of another type is not found as this one, and the out value
    // stays untouched.
    value = 99;
    EXPECT_EQ(message.FindInt32("name", &value), B_BAD_TYPE);
    EXPECT_EQ(value, 99);
    // "name" already holds a string, and a field keeps the type it was first given, so the
    // mismatched add is refused.
    EXPECT_EQ(message.AddInt32("name", 1), B_BAD_TYPE);
}

// A window that records on which threads its hooks run and what reached it.
class RecordingWindow : public BWindow {
public:
    explicit RecordingWindow(BRect frame = BRect(100, 100, 299, 199))
        : BWindow(frame, "recording", B_TITLED_WINDOW, B_NOT_ZOOMABLE)
    {
    }

    // Runs on the window's thread while the test reads from the main thread, hence the lock. It is
    // held for the whole hook, the base call included, and std::mutex is not recursive, so nothing
    // reached from there may take it again. Only a message carrying both numbers is recorded; the
    // others go on to BWindow.
    void MessageReceived(BMessage* message) override
    {
        std::lock_guard guard(lock);
        threads.insert(std::this_thread::get_id());
        int32 sender = -1, sequence = -1;
        if (message->FindInt32("sender", &sender) == B_OK
            && message->FindInt32("sequence", &sequence) == B_OK)
            received.emplace_back(sender, sequence);
        else
            BWindow::MessageReceived(message);
    }

    bool QuitRequested() override
    {
        quitRequests++;
        return true;
    }

    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<std::pair<int32, int32>> received;
    // Static, because the count is read after the windows that raised it have gone, and atomic,
    // because two windows may raise it from their own threads. It carries over between tests, so a
    // test that checks it must reset it first.
    static inline std::atomic<int> quitRequests{0};
};

TEST(Looper, MessagesFromManyThreadsArriveInOrderPerSender)
{
    auto* window = new RecordingWindow;
    window->Show();
    constexpr int kSenders = 8, kEach = 500;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; s++) {
        // The sender number is captured by value, since s moves on while the threads are still
        // running.
        senders.emplace_back([window, s] {
            for (int i = 0; i < kEach; i++) {
                BMessage message(FourCC('S', 'E', 'Q', 'N'));
                message.AddInt32("sender", s);
                message.AddInt32("sequence", i);
                window->PostMessage(&message);
            }
        });
    }
    // Joining first means all 4000 posts have been made before the wait for idle starts. Otherwise
    // the window could look idle between two posts and the count below would fall short.
    for (std::thread& t : senders)
        t.join();
    ASSERT_WAIT(testdriver::WaitIdle(window));

    // next[s] is the sequence number due from sender s. Senders may interleave freely, but each
    // one's numbers must read 0, 1, 2 and so on; a 0 followed by a 2 fails because 1 was due.
    // Together with the size check this catches lost, repeated and swapped messages.
    std::vector<int32> next(kSenders, 0);
    {
        // The guard has a block of its own because the mutex belongs to the window: it must be
        // released before the window is told to quit below.
        std::lock_guard guard(window->lock);
        ASSERT_EQ(window->received.size(), size_t(kSenders * kEach));
        for (auto [sender, sequence] : window->received)
            EXPECT_EQ(sequence, next[size_t(sender)]++);
        EXPECT_EQ(window->threads.size(), 1u);
        EXPECT_EQ(window->threads.count(std::this_thread::get_id()), 0u)
            << "hooks ran on the main thread";
    }
    EXPECT_WAIT(testdriver::RunOnLooper(window, [window] { window->Quit(); }));
    // From here on the pointer serves only as an identity to ask about; the window behind it may
    // be gone already, so it must not be dereferenced.
    EXPECT_WAIT(testdriver::WaitUntil([window] {
        return !testdriver::IsAlive(window);
    }));
}

// A view that paints one character per cell and records its input.
class ProbeView : public BView {
public:
    ProbeView(BRect frame)
        : BView(frame, "probe", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FULL_UPDATE_ON_RESIZE)
    {
        SetFont(be_fixed_font);
    }

    // The flag starts out true, so the test that expects false passes only if this hook has run,
    // and on a thread other than the main one.
    void AttachedToWindow() override { attachedOnMain = std::this_thread::get_id() == mainThread; }

    // Set while the program's static data is initialised, on the thread that goes on to run
    // main().
    static inline std::thread::id mainThread = std::this_thread::get_id();

    // The shapes and colours are fixed because the picture test samples them by coordinate; moving
    // one here means changing the numbers there. The white fill comes first, so that every pixel
    // no shape covers compares as plain background.
    void Draw(BRect) override
    {
        draws++;
        drawnWidth = Bounds().Width();
        SetLowColor(255, 255, 255);
        FillRect(Bounds(), B_SOLID_LOW);
        SetHighColor(255, 0, 0);
        DrawChar('M', BPoint(10, 30));
        SetHighColor(0, 0, 255);
        DrawChar(char(0x07), BPoint(30, 30));  // no printable character
        SetHighColor(0, 160, 0);
        FillRect(BRect(50, 20, 59, 29));
        StrokeRect(BRect(70, 20, 79, 29));
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        // Built from pointer and length, so a key of several bytes stays one entry. The modifiers
        // are read in the same hook, which keeps keys[i] and keyModifiers[i] a pair.
        keys.emplace_back(bytes, size_t(numBytes));
        keyModifiers.push_back(modifiers());
    }

    void MouseDown(BPoint where) override
    {
        // The hook is given only the position, so the buttons come from the message the window is
        // handling at the moment. The count stays 0 if that message has no such field.
        int32 buttons = 0;
        Window()->CurrentMessage()->FindInt32("buttons", &buttons);
        downs.emplace_back(where, buttons);
    }

    void MouseUp(BPoint where) override { ups.push_back(where); }

    void MouseMoved(BPoint, uint32 transit, const BMessage*) override
    {
        transits.push_back(transit);
    }

    std::atomic<bool> attachedOnMain{true};
    // Atomic because tests poll it from the main thread while the window's thread draws. The
    // vectors below have no such protection and are read through OnWindow() instead.
    std::atomic<int> draws{0};
    float drawnWidth = 0;
    std::vector<std::string> keys;
    std::vector<uint32> keyModifiers;
    std::vector<std::pair<BPoint, int32>> downs;
    std::vector<BPoint> ups;
    std::vector<uint32> transits;
};

struct ProbeFixture : ::testing::Test {
    void SetUp() override
    {
        window = new BWindow(BRect(50, 50, 249, 149), "probe window", B_TITLED_WINDOW, 0);
        view = new ProbeView(BRect(0, 10, 199, 99));
        window->AddChild(view);
        // The tests send their keys to the window, not to a view, so the probe needs the focus to
        // receive them.
        view->MakeFocus(true);
        window->Show();
        ASSERT_WAIT(testdriver::WaitIdle(window));
        // The tests look at the published picture and count redraws, so none may start before the
        // first Draw().
        ASSERT_WAIT(testdriver::WaitUntil([this] { return view->draws.load() > 0; }));
    }

    void TearDown() override
    {
        EXPECT_WAIT(testdriver::RunOnLooper(window, [w = window] { w->Quit(); }));
        // Waits until the title no longer leads to this window, since the next test opens another
        // under the same title. The pointer is only compared, never followed.
        EXPECT_WAIT(testdriver::WaitUntil([w = window] { return testdriver::FindWindow("probe window") != w; }));
    }

    // Reads view state on the window's thread.
    template <typename F>
    auto OnWindow(F f)
    {
        // The result is made empty first and then assigned on the window's thread, so f must
        // return a type that allows both. If f did not run, the caller gets the empty value.
        decltype(f()) result{};
        EXPECT_WAIT(testdriver::RunOnLooper(window, [&] { result = f(); }));
        return result;
    }

    BWindow* window = nullptr;
    ProbeView* view = nullptr;
};

// Both corners are included. Red, green and blue must match exactly and alpha is ignored, so one
// fully covered pixel of a glyph is enough, while blended edge pixels do not count.
bool HasColorNear(const testdriver::Picture& picture, int x0, int y0, int x1, int y1,
                  rgb_color wanted)
{
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            rgb_color c = picture.At(x, y);
            if (c.red == wanted.red && c.green == wanted.green && c.blue == wanted.blue)
                return true;
        }
    return false;
}

TEST_F(ProbeFixture, HooksRunOnTheWindowThreadAndThePictureIsPublished)
{
    EXPECT_FALSE(view->attachedOnMain.load());
    testdriver::Picture picture = testdriver::PublishedFrame(window);
    ASSERT_FALSE(picture.Empty());
    // The picture's size is in device pixels: with a ratio of 2, the 200 by 100 window gives 400
    // by 200. The positions sampled below stay in window coordinates.
    EXPECT_EQ(picture.width, int(200 * picture.dpr));
    EXPECT_EQ(picture.height, int(100 * picture.dpr));
    // The view sits 10 pixels down: its (50, 20) is the window's (50, 30).
    EXPECT_EQ(picture.At(50, 30), (rgb_color{0, 160, 0, 255}));
    // Rectangles include their right and bottom edges: the fill to (59, 29) in the view ends at
    // (59, 39) in the window, and column 60 is background again.
    EXPECT_EQ(picture.At(59, 39), (rgb_color{0, 160, 0, 255}));
    EXPECT_EQ(picture.At(60, 39), (rgb_color{255, 255, 255, 255}));
    // A stroked rectangle: its edges only.
    EXPECT_EQ(picture.At(70, 30), (rgb_color{0, 160, 0, 255}));
    EXPECT_EQ(picture.At(79, 39), (rgb_color{0, 160, 0, 255}));
    EXPECT_EQ(picture.At(74, 34), (rgb_color{255, 255, 255, 255}));
    // The red 'M' lies in its cell above the baseline at (10, 30): 7 wide,
    // 11 up.
    EXPECT_TRUE(HasColorNear(picture, 10, 40 - 11, 16, 39, rgb_color{255, 0, 0, 255}));
    EXPECT_FALSE(HasColorNear(picture, 0, 10, 9, 99, rgb_color{255, 0, 0, 255}));
    // Byte 7 shows as a blue '.', near the baseline.
    EXPECT_TRUE(HasColorNear(picture, 30, 36, 36, 40, rgb_color{0, 0, 255, 255}));
    // The rows higher up must hold no blue: a taller glyph in place of the dot would reach into
    // them.
    EXPECT_FALSE(HasColorNear(picture, 30, 28, 36, 33, rgb_color{0, 0, 255, 255}));
}

TEST_F(ProbeFixture, KeysArriveAsTheirBytesWithModifiers)
{
    testdriver::KeyClick(window, 'a');
    testdriver::KeyClick(window, B_LEFT_ARROW);
    testdriver::KeyClick(window, B_PAGE_DOWN, B_SHIFT_KEY);
    testdriver::KeyClick(window, B_BACKSPACE);
    testdriver::KeyClick(window, B_ENTER);
    testdriver::TypeText(window, "\xC3\xA9");  // e acute, two bytes
    auto keys = OnWindow([this] { return view->keys; });
    auto mods = OnWindow([this] { return view->keyModifiers; });
    // Six inputs, six calls: the two-byte character must arrive in one KeyDown(), or there would
    // be seven.
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0], "a");
    EXPECT_EQ(keys[1], "\x1C");
    EXPECT_EQ(keys[2], "\x0C");
    // Masked, so that other modifier bits in the value do not matter.
    EXPECT_EQ(mods[2] & B_SHIFT_KEY, uint32(B_SHIFT_KEY));
    EXPECT_EQ(mods[1] & B_SHIFT_KEY, 0u);
    EXPECT_EQ(keys[3], "\x08");
    EXPECT_EQ(keys[4], "\x0A");
    EXPECT_EQ(keys[5], "\xC3\xA9");
}

TEST_F(ProbeFixture, MouseGoesToTheViewInItsCoordinatesWithButtonsAndTransit)
{
    testdriver::MouseMove(window, BPoint(20, 40));
    testdriver::MouseDown(window, BPoint(20, 40), B_SECONDARY_MOUSE_BUTTON);
    testdriver::MouseUp(window, BPoint(25, 45), B_SECONDARY_MOUSE_BUTTON);
    testdriver::MouseMove(window, BPoint(20, 5));  // above the view
    auto downs = OnWindow([this] { return view->downs; });
    auto ups = OnWindow([this] { return view->ups; });
    auto transits = OnWindow([this] { return view->transits; });
    ASSERT_EQ(downs.size(), 1u);
    // The view starts 10 down, so window (20, 40) becomes view (20, 30), and the release at (25,
    // 45) becomes (25, 35).
    EXPECT_EQ(downs[0].first, BPoint(20, 30));
    EXPECT_EQ(downs[0].second, int32(B_SECONDARY_MOUSE_BUTTON));
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0], BPoint(25, 35));
    // Only the first and last transits are fixed; moves within the view may add others between
    // them. The assertion also keeps front() and back() off an empty vector.
    ASSERT_GE(transits.size(), 2u);
    EXPECT_EQ(transits.front(), uint32(B_ENTERED_VIEW));
    EXPECT_EQ(transits.back(), uint32(B_EXITED_VIEW));
}

TEST_F(ProbeFixture, ResizingFollowsTheModesAndRepaints)
{
    const int before = view->draws.load();
    testdriver::ResizeWindow(window, 300, 150);
    EXPECT_GT(view->draws.load(), before);
    // The window grows by 100 and 50, and the view's right and bottom edges follow, from 199 to
    // 299 and from 99 to 149, while its top stays at 10.
    EXPECT_EQ(OnWindow([this] { return view->Frame(); }), BRect(0, 10, 299, 149));
    EXPECT_EQ(window->Bounds(), BRect(0, 0, 299, 149));
    testdriver::Picture picture = testdriver::PublishedFrame(window);
    EXPECT_EQ(picture.width, int(300 * picture.dpr));
}

TEST(Application, QuitAsksEveryWindowOnceAlsoWhenOneIsClosingAlready)
{
    RecordingWindow::quitRequests = 0;
    auto* first = new RecordingWindow(BRect(10, 10, 109, 109));
    auto* second = new RecordingWindow(BRect(20, 20, 119, 119));
    first->Show();
    second->Show();
    EXPECT_WAIT(testdriver::WaitIdle(first));
    EXPECT_WAIT(testdriver::WaitIdle(second));
    // The user closes the first window while the application quits.
    EXPECT_TRUE(testdriver::PostToWindow(first, B_QUIT_REQUESTED));
    // The application asks by message and reply: the quit has gone through
    // once every window has gone.
    be_app->PostMessage(B_QUIT_REQUESTED);
    EXPECT_WAIT(testdriver::WaitUntil([] { return testdriver::Windows().empty(); }));
    // Two windows, two questions: the first is asked both by its own close and by the
    // application's quit, yet must count only once.
    EXPECT_EQ(RecordingWindow::quitRequests.load(), 2);
    // The last window's going brings the request once more, which quits.
    EXPECT_WAIT(testdriver::WaitIdle(be_app));
}

}  // namespace

namespace {

// The quit that a signal or the last window posts is handled inside the
// dispatch of a posted message; the windows it asks may still need the main
// thread while they go (their native parts are taken down there).
TEST(Application, PostedQuitClosesWindowsThatNeedTheMainThreadToGo)
{
    // A view with a stand-in for a desktop widget that does nothing.
    class NativeProbe : public BView {
    public:
        NativeProbe() : BView(BRect(0, 0, 9, 9), "native", B_FOLLOW_NONE, 0)
        {
            platform::ViewAccess::SetNative(this, std::make_shared<Part>());
        }

    private:
        struct Part : platform::NativePart {
            std::function<void(platform::NativeWindow*)> MakeAttach(BView*) override
            {
                // A function that does nothing rather than an empty std::function, which would
                // throw when called.
                return [](platform::NativeWindow*) {};
            }
            void Detach() override {}
            void SetGeometry(const QRect&) override {}
        };
    };
    auto* window = new BWindow(BRect(30, 30, 129, 129), "posted quit", B_TITLED_WINDOW, 0);
    window->AddChild(new NativeProbe);
    window->Show();
    ASSERT_WAIT(testdriver::WaitIdle(window));
    be_app->PostMessage(B_QUIT_REQUESTED);
    // This wait occupies the main thread, which the window needs in order to go. If handling the
    // quit blocked that thread until the window had gone, each would wait for the other and the
    // condition would never come true.
    EXPECT_WAIT(testdriver::WaitUntil(
        [window] {
            return !testdriver::IsAlive(window);
        },
        5000));
}

}  // namespace
