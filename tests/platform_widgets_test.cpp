// SPDX-License-Identifier: MIT
// The native parts of the layer, driven as a user drives them: menus and
// their shortcuts, marks and radio mode; text fields and buttons of a
// dialog; question boxes from window threads and the main thread; the open
// panel.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Alert.h"
#include "AlertDriver.h"
#include "Application.h"
#include "Button.h"
#include "FilePanel.h"
#include "Invoker.h"
#include "MenuBar.h"
#include "MenuDriver.h"
#include "MenuItem.h"
#include "OS.h"
#include "Messenger.h"
#include "PanelDriver.h"
#include "TempFile.h"
#include "TestDriver.h"
#include "Waits.h"
#include "TextControl.h"
#include "Window.h"

namespace {

// What a message said when it arrived, and where.
struct Received {
    uint32 what = 0;
    void* source = nullptr;
    bool hasWhen = false;
    bool onMainThread = false;
    std::vector<std::string> refs;
    bool hexMarkedThen = false;  // for radio menus: the mark seen by the handler
};

const std::thread::id gMainThread = std::this_thread::get_id();

Received Describe(BMessage* message)
{
    Received r;
    r.what = message->what;
    message->FindPointer("source", &r.source);
    int64 when = 0;
    r.hasWhen = message->FindInt64("when", &when) == B_OK && when > 0;
    r.onMainThread = std::this_thread::get_id() == gMainThread;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
        r.refs.push_back(ref.name);
    return r;
}

// Collects messages from whichever thread delivers them.
struct Inbox {
    std::mutex lock;
    std::vector<Received> messages;

    void Add(Received r)
    {
        std::lock_guard guard(lock);
        messages.push_back(std::move(r));
    }
    std::vector<Received> Snapshot()
    {
        std::lock_guard guard(lock);
        return messages;
    }
    size_t Count() { return Snapshot().size(); }
};

// A handler of the application, on the main thread.
class AppRecorder : public BHandler {
public:
    AppRecorder() : BHandler("recorder") { be_app->AddHandler(this); }
    ~AppRecorder() override { be_app->RemoveHandler(this); }
    void MessageReceived(BMessage* message) override { inbox.Add(Describe(message)); }
    Inbox inbox;
};

constexpr uint32 kOpen = FourCC('N', 'I', 'O', 'P');
constexpr uint32 kAutoSave = FourCC('N', 'I', 'A', 'S');
constexpr uint32 kTwo = FourCC('T', 'W', 'O', '!');
constexpr uint32 kOk = FourCC('F', 'S', 'O', 'K');

using testsupport::WaitGone;

void QuitWindow(BWindow* window)
{
    EXPECT_WAIT(testdriver::RunOnLooper(window, [window] { window->Quit(); }));
    EXPECT_WAIT(WaitGone(window));
}

// A window with a menu bar built as the editor builds its own: File with an
// item aimed at the application and one that shares its shortcut with a
// radio item; a radio menu with and without messages.
class MenuWindow : public BWindow {
public:
    explicit MenuWindow(AppRecorder* appTarget)
        : BWindow(BRect(60, 60, 459, 259), "menu window", B_TITLED_WINDOW, B_NOT_ZOOMABLE)
    {
        bar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar");
        auto* file = new BMenu("File");
        open = new BMenuItem("Open", new BMessage(kOpen), 'O');
        file->AddItem(open);
        open->SetTarget(appTarget, nullptr);
        file->AddSeparatorItem();
        autosave = new BMenuItem("AutoSave", new BMessage(kAutoSave), 'A');
        file->AddItem(autosave);
        bar->AddItem(file);

        auto* mode = new BMenu("Data Bytes");
        mode->SetRadioMode(true);
        ascii = new BMenuItem("Enter ASCII-Characters", nullptr, 'A');
        mode->AddItem(ascii);
        hex = new BMenuItem("Enter Hexadecimals", nullptr, 'H');
        mode->AddItem(hex);
        hex->SetMarked(true);
        two = new BMenuItem("Two", new BMessage(kTwo), '2');
        mode->AddItem(two);
        bar->AddItem(mode);

        AddChild(bar);
        barBoundsAfterAdd = bar->Bounds();
        barFrameAfterAdd = bar->Frame();
    }

    void MessageReceived(BMessage* message) override
    {
        Received r = Describe(message);
        r.hexMarkedThen = hex->IsMarked();
        if (message->what == kAutoSave || message->what == kTwo)
            inbox.Add(r);
        else
            BWindow::MessageReceived(message);
    }

    BMenuBar* bar;
    BMenuItem* open;
    BMenuItem* autosave;
    BMenuItem* ascii;
    BMenuItem* hex;
    BMenuItem* two;
    BRect barBoundsAfterAdd;
    BRect barFrameAfterAdd;
    Inbox inbox;
};

struct MenuFixture : ::testing::Test {
    void SetUp() override
    {
        window = new MenuWindow(&app);
        window->Show();
        ASSERT_WAIT(testdriver::WaitIdle(window));
    }
    void TearDown() override { QuitWindow(window); }

    AppRecorder app;
    MenuWindow* window = nullptr;
};

TEST_F(MenuFixture, BarTakesTheWindowWidthAndItsOwnHeightWhenAdded)
{
    // Final right after AddChild, as the editor lays out its view below it.
    EXPECT_EQ(window->barFrameAfterAdd.left, 0);
    EXPECT_EQ(window->barFrameAfterAdd.top, 0);
    EXPECT_EQ(window->barBoundsAfterAdd.right, 399);
    EXPECT_GE(window->barBoundsAfterAdd.bottom, 14);
    EXPECT_LE(window->barBoundsAfterAdd.bottom, 60);

    // The bar is on screen at the top: its pixels differ from the white of
    // the back buffer below it.
    testdriver::Picture shown = testdriver::GrabWindow(window);
    ASSERT_FALSE(shown.Empty());
    const rgb_color barPixel = shown.At(395, 2);
    EXPECT_FALSE(barPixel.red == 255 && barPixel.green == 255 && barPixel.blue == 255);

    testdriver::ResizeWindow(window, 500, 250);
    ASSERT_WAIT(testdriver::WaitUntil([this] {
        float right = 0;
        EXPECT_WAIT(testdriver::RunOnLooper(window, [&] { right = window->bar->Bounds().right; }));
        return right == 499;
    }));
    EXPECT_EQ(window->bar->Bounds().bottom, window->barBoundsAfterAdd.bottom);
}

TEST_F(MenuFixture, SharedShortcutReachesTheFirstItemWithSourceAndWhen)
{
    testdriver::Shortcut(window, 'A');
    ASSERT_WAIT(testdriver::WaitUntil([this] { return window->inbox.Count() == 1; }));
    ASSERT_WAIT(testdriver::WaitIdle(window));
    const Received r = window->inbox.Snapshot().front();
    EXPECT_EQ(r.what, kAutoSave);
    EXPECT_EQ(r.source, window->autosave);
    EXPECT_TRUE(r.hasWhen);
    EXPECT_FALSE(r.onMainThread) << "the window's message ran on the main thread";
    // The radio item with the same shortcut was not chosen.
    EXPECT_FALSE(window->ascii->IsMarked());
    EXPECT_TRUE(window->hex->IsMarked());
    EXPECT_EQ(app.inbox.Count(), 0u);
}

TEST_F(MenuFixture, ChoosingAnItemLeavesItsMarkToTheProgram)
{
    EXPECT_EQ(testdriver::NativeMark(window->hex), 1);
    EXPECT_EQ(testdriver::NativeMark(window->autosave), 0);
    // Marked from the window's thread, as the editor toggles AutoSave: the
    // mark holds at once, the menu follows.
    EXPECT_WAIT(testdriver::RunOnLooper(window, [this] { window->autosave->SetMarked(true); }));
    EXPECT_TRUE(window->autosave->IsMarked());
    EXPECT_WAIT(testdriver::WaitUntil(
        [this] { return testdriver::NativeMark(window->autosave) == 1; }));
    // Qt toggles a checked action by itself; neither the mark nor the menu
    // may follow.
    testdriver::Shortcut(window, 'A');
    ASSERT_WAIT(testdriver::WaitUntil([this] { return window->inbox.Count() == 1; }));
    testdriver::ProcessEvents(50);
    EXPECT_TRUE(window->autosave->IsMarked());
    EXPECT_EQ(testdriver::NativeMark(window->autosave), 1);
    EXPECT_WAIT(testdriver::RunOnLooper(window, [this] { window->autosave->SetMarked(false); }));
    testdriver::Shortcut(window, 'A');
    ASSERT_WAIT(testdriver::WaitUntil([this] { return window->inbox.Count() == 2; }));
    testdriver::ProcessEvents(50);
    EXPECT_FALSE(window->autosave->IsMarked());
    EXPECT_EQ(testdriver::NativeMark(window->autosave), 0);
}

TEST_F(MenuFixture, RadioChoiceMarksBeforePostingAndSilentItemsPostNothing)
{
    testdriver::Shortcut(window, '2');
    ASSERT_WAIT(testdriver::WaitUntil([this] { return window->inbox.Count() == 1; }));
    Received r = window->inbox.Snapshot().front();
    EXPECT_EQ(r.what, kTwo);
    EXPECT_EQ(r.source, window->two);
    EXPECT_FALSE(r.hexMarkedThen) << "the handler saw the old radio mark";
    EXPECT_TRUE(window->two->IsMarked());
    EXPECT_FALSE(window->hex->IsMarked());
    EXPECT_FALSE(window->ascii->IsMarked());
    EXPECT_EQ(testdriver::NativeMark(window->two), 1);
    EXPECT_EQ(testdriver::NativeMark(window->hex), 0);

    // An item without a message only moves the mark.
    testdriver::Shortcut(window, 'H');
    ASSERT_WAIT(testdriver::WaitUntil([this] { return window->hex->IsMarked(); }));
    ASSERT_WAIT(testdriver::WaitIdle(window));
    testdriver::ProcessEvents(50);
    EXPECT_FALSE(window->two->IsMarked());
    EXPECT_EQ(window->inbox.Count(), 1u);
    EXPECT_EQ(app.inbox.Count(), 0u);
}

TEST_F(MenuFixture, SetTargetSendsToTheApplicationInstead)
{
    testdriver::Shortcut(window, 'O');
    ASSERT_WAIT(testdriver::WaitUntil([this] { return app.inbox.Count() == 1; }));
    const Received r = app.inbox.Snapshot().front();
    EXPECT_EQ(r.what, kOpen);
    EXPECT_EQ(r.source, window->open);
    EXPECT_TRUE(r.onMainThread);
    ASSERT_WAIT(testdriver::WaitIdle(window));
    EXPECT_EQ(window->inbox.Count(), 0u);
}

TEST(Menu, EachWindowHasItsOwnShortcuts)
{
    AppRecorder app;
    auto* first = new MenuWindow(&app);
    auto* second = new MenuWindow(&app);
    first->Show();
    second->Show();
    ASSERT_WAIT(testdriver::WaitIdle(first));
    ASSERT_WAIT(testdriver::WaitIdle(second));
    testdriver::Shortcut(second, 'A');
    ASSERT_WAIT(testdriver::WaitUntil([&] { return second->inbox.Count() == 1; }));
    EXPECT_EQ(second->inbox.Snapshot().front().source, second->autosave);
    testdriver::Shortcut(first, 'A');
    ASSERT_WAIT(testdriver::WaitUntil([&] { return first->inbox.Count() == 1; }));
    EXPECT_EQ(first->inbox.Snapshot().front().source, first->autosave);
    EXPECT_EQ(second->inbox.Count(), 1u);
    QuitWindow(first);
    QuitWindow(second);
}

// A dialog as the editor's file dialogs are made: a text field with a
// divider, and an OK button.
class Dialog : public BWindow {
public:
    Dialog()
        : BWindow(BRect(200, 200, 380, 280), "dialog", B_MODAL_WINDOW, B_NOT_RESIZABLE)
    {
        field = new BTextControl(BRect(20, 10, 160, 30), "sizecontrol", "File Size", "1000",
                                 nullptr);
        field->SetDivider(60);
        AddChild(field);
        ok = new BButton(BRect(130, 50, 170, 70), "OKbtn", "OK", new BMessage(kOk));
        AddChild(ok);
        field->MakeFocus(true);
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == kOk) {
            Received r = Describe(message);
            textAtOk = field->Text();  // on the dialog's own thread
            inbox.Add(r);
            return;
        }
        BWindow::MessageReceived(message);
    }

    BTextControl* field;
    BButton* ok;
    std::string textAtOk;
    Inbox inbox;
};

TEST(Controls, TypedTextIsReadOnTheDialogThreadAndOkPostsToTheDialog)
{
    auto* dialog = new Dialog;
    dialog->Show();
    ASSERT_WAIT(testdriver::WaitIdle(dialog));
    testdriver::ProcessEvents(50);

    std::string before;
    EXPECT_WAIT(testdriver::RunOnLooper(dialog, [&] { before = dialog->field->Text(); }));
    EXPECT_EQ(before, "1000");
    EXPECT_EQ(dialog->field->Divider(), 60);

    // The field has the focus with its text selected: typing replaces it.
    testdriver::TypeText(dialog, "4711");
    testdriver::ProcessEvents(20);
    std::string typed;
    EXPECT_WAIT(testdriver::RunOnLooper(dialog, [&] { typed = dialog->field->Text(); }));
    EXPECT_EQ(typed, "4711");

    testdriver::Click(dialog, BPoint(150, 60));
    ASSERT_WAIT(testdriver::WaitUntil([dialog] { return dialog->inbox.Count() == 1; }));
    const Received r = dialog->inbox.Snapshot().front();
    EXPECT_EQ(r.what, kOk);
    EXPECT_EQ(r.source, static_cast<BView*>(dialog->ok));
    EXPECT_FALSE(r.onMainThread);
    EXPECT_EQ(dialog->textAtOk, "4711");

    // Text set by the program shows in the field and reads back at once.
    EXPECT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->field->SetText("-5"); }));
    EXPECT_STREQ(dialog->field->Text(), "-5");
    QuitWindow(dialog);
}

// Native views changed on the window's thread at run time: moved, resized,
// added, removed and deleted, and a menu item added late, all while the main
// thread does not serve its events.
class ShufflingWindow : public BWindow {
public:
    static constexpr uint32 kShuffle = FourCC('S', 'H', 'U', 'F');
    static constexpr uint32 kMoved = FourCC('M', 'O', 'V', 'D');
    static constexpr uint32 kAdded = FourCC('A', 'D', 'D', 'D');
    static constexpr uint32 kGone = FourCC('G', 'O', 'N', 'E');
    static constexpr uint32 kLate = FourCC('L', 'A', 'T', 'E');

    ShufflingWindow() : BWindow(BRect(100, 100, 399, 299), "shuffle", B_TITLED_WINDOW, 0)
    {
        bar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar");
        menu = new BMenu("File");
        menu->AddItem(new BMenuItem("Early", nullptr));
        bar->AddItem(menu);
        AddChild(bar);
        moved = new BButton(BRect(10, 40, 59, 59), "moved", "Moved", new BMessage(kMoved));
        AddChild(moved);
        gone = new BButton(BRect(10, 150, 59, 169), "gone", "Gone", new BMessage(kGone));
        AddChild(gone);
        field = new BTextControl(BRect(80, 40, 179, 59), "field", nullptr, "", nullptr);
        AddChild(field);
    }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
            case kShuffle: {
                moved->MoveTo(200, 120);
                moved->ResizeTo(79, 39);
                field->MoveTo(80, 90);
                field->ResizeTo(149, 19);
                field->SetText("shuffled");
                RemoveChild(gone);
                delete gone;
                added = new BButton(BRect(10, 80, 59, 99), "added", "Added", new BMessage(kAdded));
                AddChild(added);
                // A view that comes and goes before the main thread sees it.
                auto* brief = new BButton(BRect(10, 110, 59, 129), "brief", "Brief", nullptr);
                AddChild(brief);
                brief->MoveTo(20, 110);
                RemoveChild(brief);
                delete brief;
                late = new BMenuItem("Late", new BMessage(kLate), 'L');
                menu->AddItem(late);
                shuffled.set_value();
                return;
            }
            case kMoved:
            case kAdded:
            case kGone:
            case kLate:
                inbox.Add(Describe(message));
                return;
        }
        BWindow::MessageReceived(message);
    }

    BMenuBar* bar;
    BMenu* menu;
    BButton* moved;
    BButton* gone;
    BButton* added = nullptr;
    BTextControl* field;
    BMenuItem* late = nullptr;
    std::promise<void> shuffled;
    Inbox inbox;
};

TEST(Controls, NativeViewsChangedAtRunTimeNeverWaitForTheMainThread)
{
    auto* window = new ShufflingWindow;
    std::future<void> shuffled = window->shuffled.get_future();
    window->Show();
    ASSERT_TRUE(testdriver::WaitIdle(window));
    testdriver::ProcessEvents(20);

    // The main thread is busy until the window has done all of it.
    window->PostMessage(ShufflingWindow::kShuffle);
    ASSERT_EQ(shuffled.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the window thread waited for the main thread";
    testdriver::ProcessEvents(20);
    ASSERT_TRUE(testdriver::WaitIdle(window));

    BRect movedFrame, fieldFrame;
    testdriver::RunOnLooper(window, [&] {
        movedFrame = window->moved->Frame();
        fieldFrame = window->field->Frame();
    });
    EXPECT_EQ(movedFrame, BRect(200, 120, 279, 159));
    EXPECT_EQ(fieldFrame, BRect(80, 90, 229, 109));
    EXPECT_STREQ(window->field->Text(), "shuffled");

    // The widgets are where their views are now: the old place of the moved
    // button and the place of the removed one take no clicks.
    const auto count = [window](uint32 what) {
        size_t n = 0;
        for (const Received& r : window->inbox.Snapshot())
            n += r.what == what;
        return n;
    };
    testdriver::Click(window, BPoint(30, 50));
    testdriver::Click(window, BPoint(30, 160));
    ASSERT_TRUE(testdriver::WaitIdle(window));
    EXPECT_EQ(count(ShufflingWindow::kMoved), 0u);
    EXPECT_EQ(count(ShufflingWindow::kGone), 0u);
    testdriver::Click(window, BPoint(270, 150));
    testdriver::Click(window, BPoint(30, 90));
    ASSERT_TRUE(testdriver::WaitIdle(window));
    EXPECT_EQ(count(ShufflingWindow::kMoved), 1u);
    EXPECT_EQ(count(ShufflingWindow::kAdded), 1u);

    // The field takes typing at its new place.
    testdriver::Click(window, BPoint(220, 100));
    testdriver::KeyClick(window, B_END);
    testdriver::TypeText(window, "!");
    testdriver::ProcessEvents(20);
    std::string typed;
    testdriver::RunOnLooper(window, [&] { typed = window->field->Text(); });
    EXPECT_EQ(typed, "shuffled!");

    // The item added late is in the native menu, with its shortcut.
    EXPECT_TRUE(testdriver::ChooseItem(window, window->late));
    testdriver::Shortcut(window, 'L');
    ASSERT_TRUE(testdriver::WaitUntil([&] { return count(ShufflingWindow::kLate) == 2; }));
    QuitWindow(window);
}

// A window that asks a question on its own thread when told to.
class AskingWindow : public BWindow {
public:
    explicit AskingWindow(const char* title, BRect frame = BRect(100, 100, 299, 199))
        : BWindow(frame, title, B_TITLED_WINDOW, 0), fTitle(title)
    {
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == FourCC('A', 'S', 'K', '?')) {
            const std::string text = "Save " + fTitle + "?";
            answer = (new BAlert("", text.c_str(), "No", "Yes", nullptr, B_WIDTH_AS_USUAL,
                                 B_INFO_ALERT))
                         ->Go();
            return;
        }
        BWindow::MessageReceived(message);
    }

    std::atomic<int32> answer{-2};

private:
    std::string fTitle;
};

void Ask(BWindow* window)
{
    BMessage ask(FourCC('A', 'S', 'K', '?'));
    window->PostMessage(&ask);
}

TEST(Alert, FromAWindowThreadReturnsThePressedButtonInTheGivenOrder)
{
    auto* window = new AskingWindow("asking");
    window->Show();
    ASSERT_WAIT(testdriver::WaitIdle(window));

    struct Case {
        const char* how;
        int32 expected;
    };
    for (const Case& c : {Case{"click Yes", 1}, Case{"click No", 0}, Case{"Return", 1},
                          Case{"Escape", 0}}) {
        SCOPED_TRACE(c.how);
        window->answer = -2;
        Ask(window);
        EXPECT_EQ(testdriver::WaitForAlert(), "Save asking?");
        EXPECT_EQ(testdriver::AlertButtonsOnScreen(),
                  (std::vector<std::string>{"No", "Yes"}));
        testdriver::ProcessEvents(20);
        EXPECT_EQ(window->answer.load(), -2) << "Go() returned before the answer";
        const std::string how = c.how;
        if (how == "Return")
            ASSERT_WAIT(testdriver::AlertKey(B_ENTER));
        else if (how == "Escape")
            ASSERT_WAIT(testdriver::AlertKey(B_ESCAPE));
        else
            ASSERT_WAIT(testdriver::AnswerAlert(c.expected));
        ASSERT_WAIT(testdriver::WaitUntil([&] { return window->answer.load() != -2; }));
        EXPECT_EQ(window->answer.load(), c.expected);
        EXPECT_EQ(testdriver::CountAlerts(), 0);
    }
    QuitWindow(window);
}

// Keys answer only when meant for the box: Return and Escape, not repeated,
// and not while the user is still typing; the blank, letters and Tab never.
TEST(Alert, OnlyReturnAndEscapeMeantForTheBoxAnswerIt)
{
    auto* window = new AskingWindow("keys");
    auto* typedInto = new AskingWindow("typed into", BRect(400, 100, 599, 199));
    window->Show();
    typedInto->Show();
    ASSERT_WAIT(testdriver::WaitIdle(window));
    ASSERT_WAIT(testdriver::WaitIdle(typedInto));
    Ask(window);
    ASSERT_EQ(testdriver::WaitForAlert(), "Save keys?");

    struct Case {
        const char* what;
        uint32 key;
        bool repeat;
    };
    for (const Case& c : {Case{"blank", ' ', false}, Case{"letter", 'y', false},
                          Case{"Tab", B_TAB, false}, Case{"blank after Tab", ' ', false},
                          Case{"repeated Return", B_ENTER, true},
                          Case{"repeated Escape", B_ESCAPE, true}}) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(testdriver::AlertKey(c.key, 100, c.repeat));
        EXPECT_EQ(testdriver::CountAlerts(), 1);
        EXPECT_EQ(window->answer.load(), -2);
    }
    // Typing in another window, then Return at once: still typing.
    testdriver::ProcessEvents(600);
    testdriver::KeyClick(typedInto, 'x');
    ASSERT_WAIT(testdriver::WaitIdle(typedInto));
    EXPECT_FALSE(testdriver::AlertKey(B_ENTER, 100));
    EXPECT_EQ(testdriver::CountAlerts(), 1) << "Return while typing answered";
    // After a pause, Return on purpose answers "Yes".
    testdriver::ProcessEvents(600);
    ASSERT_WAIT(testdriver::AlertKey(B_ENTER));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return window->answer.load() != -2; }));
    EXPECT_EQ(window->answer.load(), 1);
    QuitWindow(window);
    QuitWindow(typedInto);
}

TEST(Alert, BoxesOfTwoWindowsAreAnsweredInAnyOrder)
{
    auto* first = new AskingWindow("first");
    auto* second = new AskingWindow("second", BRect(400, 100, 599, 199));
    first->Show();
    second->Show();
    ASSERT_WAIT(testdriver::WaitIdle(first));
    ASSERT_WAIT(testdriver::WaitIdle(second));
    Ask(first);
    ASSERT_EQ(testdriver::WaitForAlert(), "Save first?");
    Ask(second);
    ASSERT_WAIT(testdriver::WaitUntil([] { return testdriver::CountAlerts() == 2; }));

    // The older box first: its window goes on while the other still waits.
    ASSERT_WAIT(testdriver::AnswerAlertAt(0, 1));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return first->answer.load() == 1; }));
    EXPECT_EQ(second->answer.load(), -2);
    ASSERT_WAIT(testdriver::AnswerAlert(0));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return second->answer.load() == 0; }));
    QuitWindow(first);
    QuitWindow(second);
}

// Asks on the main thread, as a window does when the application quits; the
// answer comes from a message handled inside the box's own loop.
class MainAsker : public BHandler {
public:
    MainAsker() : BHandler("asker") { be_app->AddHandler(this); }
    ~MainAsker() override { be_app->RemoveHandler(this); }

    void MessageReceived(BMessage* message) override
    {
        if (message->what == FourCC('A', 'S', 'K', '?')) {
            BMessage answerIt(FourCC('A', 'N', 'S', 'W'));
            be_app->PostMessage(&answerIt, this);
            answer = (new BAlert("", "Quit?", "No", "Yes"))->Go();
        } else if (message->what == FourCC('A', 'N', 'S', 'W')) {
            buttonsSeen = testdriver::AlertButtonsOnScreen();
            answered = testdriver::AnswerAlert(1);
        }
    }

    int32 answer = -2;
    bool answered = false;
    std::vector<std::string> buttonsSeen;
};

TEST(Alert, FromTheMainThreadReturnsThePressedButton)
{
    MainAsker asker;
    BMessage ask(FourCC('A', 'S', 'K', '?'));
    be_app->PostMessage(&ask, &asker);
    ASSERT_WAIT(testdriver::WaitUntil([&] { return asker.answer != -2; }));
    EXPECT_TRUE(asker.answered);
    EXPECT_EQ(asker.buttonsSeen, (std::vector<std::string>{"No", "Yes"}));
    EXPECT_EQ(asker.answer, 1);
    EXPECT_EQ(testdriver::CountAlerts(), 0);
}

// Counts the answers it gets.
class AnswerCounter : public BLooper {
public:
    AnswerCounter() : BLooper("answers") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == FourCC('T', 'O', 'L', 'D'))
            answers++;
        else
            BLooper::MessageReceived(message);
    }
    std::atomic<int> answers{0};
};

// A box that nobody waits for answers by its invoker, whose target may have
// gone by then: the answer reaches nothing, and nothing of the target is
// touched.
TEST(Alert, AnAnswerWhoseTargetHasGoneReachesNothing)
{
    constexpr uint32 kTold = FourCC('T', 'O', 'L', 'D');
    auto* counter = new AnswerCounter;
    const thread_id thread = counter->Run();
    (new BAlert("", "Told", "OK"))->Go(new BInvoker(new BMessage(kTold), counter));
    ASSERT_EQ(testdriver::WaitForAlert(), "Told");
    ASSERT_WAIT(testdriver::AnswerAlert(0));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return counter->answers.load() == 1; }));

    (new BAlert("", "Told again", "OK"))->Go(new BInvoker(new BMessage(kTold), counter));
    ASSERT_EQ(testdriver::WaitForAlert(), "Told again");
    // The target quits and is deleted before the answer.
    ASSERT_EQ(BMessenger(counter).SendMessage(B_QUIT_REQUESTED), B_OK);
    status_t ignored = 0;
    ASSERT_EQ(wait_for_thread(thread, &ignored), B_OK);
    ASSERT_WAIT(testdriver::AnswerAlert(0));
    testdriver::ProcessEvents(50);
    EXPECT_EQ(testdriver::CountAlerts(), 0);
}

// Restores an environment variable when it goes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : fName(name)
    {
        if (const char* old = getenv(name))
            fOld = std::make_unique<std::string>(old);
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (fOld)
            setenv(fName, fOld->c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    const char* fName;
    std::unique_ptr<std::string> fOld;
};

struct PanelFixture : ::testing::Test {
    void SetUp() override
    {
        first = dir.Write("first.bin", {1});
        second = dir.Write("second file.bin", {2});
        BMessenger messenger(&app);
        windowsBefore = be_app->CountWindows();
        panel = std::make_unique<BFilePanel>(B_OPEN_PANEL, &messenger);
        panel->SetPanelDirectory(dir.Path().c_str());
    }

    std::vector<uint32> Codes()
    {
        std::vector<uint32> codes;
        for (const Received& r : app.inbox.Snapshot())
            codes.push_back(r.what);
        return codes;
    }

    testsupport::TempDir dir;
    std::string first, second;
    AppRecorder app;
    int32 windowsBefore = 0;
    std::unique_ptr<BFilePanel> panel;
};

TEST_F(PanelFixture, CountsAsAWindowFromItsConstruction)
{
    EXPECT_EQ(be_app->CountWindows(), windowsBefore + 1);
    EXPECT_FALSE(panel->IsShowing());
    panel.reset();
    EXPECT_EQ(be_app->CountWindows(), windowsBefore);
}

TEST_F(PanelFixture, ConfirmedChoiceSendsRefsThenCancel)
{
    panel->Show();
    EXPECT_TRUE(panel->IsShowing());
    ASSERT_WAIT(testdriver::ChooseInPanel({first, second}));
    ASSERT_WAIT(testdriver::WaitUntil([this] { return app.inbox.Count() >= 2; }));
    testdriver::ProcessEvents(50);
    EXPECT_EQ(Codes(), (std::vector<uint32>{B_REFS_RECEIVED, B_CANCEL}));
    EXPECT_EQ(app.inbox.Snapshot().front().refs, (std::vector<std::string>{first, second}));
    EXPECT_FALSE(panel->IsShowing());

    // Shown again, it still works; one file is one reference.
    panel->Show();
    ASSERT_WAIT(testdriver::ChooseInPanel({second}));
    ASSERT_WAIT(testdriver::WaitUntil([this] { return app.inbox.Count() >= 4; }));
    EXPECT_EQ(app.inbox.Snapshot()[2].refs, (std::vector<std::string>{second}));
}

// The panel opens wide enough for its list's columns, and stores nothing in
// the user's settings when it goes.
TEST_F(PanelFixture, OpensWideEnoughForItsColumnsAndStoresNothing)
{
    const std::string config = std::string(getenv("HOME")) + "/.config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    panel->Show();
    ASSERT_WAIT(testdriver::WaitForPanel());
    std::string cut = "never looked";
    EXPECT_WAIT(testdriver::WaitUntil([&] {
        cut = testdriver::PanelColumnsCut();
        return cut.empty();
    })) << cut;
    ASSERT_WAIT(testdriver::DismissPanel());
    panel.reset();
    testdriver::ProcessEvents(50);
    EXPECT_NE(access((config + "/QtProject.conf").c_str(), F_OK), 0)
        << "the panel stored its state";
}

TEST_F(PanelFixture, DismissingSendsCancelAlone)
{
    panel->Show();
    ASSERT_WAIT(testdriver::DismissPanel());
    ASSERT_WAIT(testdriver::WaitUntil([this] { return app.inbox.Count() >= 1; }));
    testdriver::ProcessEvents(50);
    EXPECT_EQ(Codes(), (std::vector<uint32>{B_CANCEL}));
    EXPECT_FALSE(panel->IsShowing());
}

// A window's thread drives the panel without waiting for the main thread,
// which here waits for it: calls that waited would never return.
TEST_F(PanelFixture, DrivenFromAnotherThreadItWaitsForNobodyAndStillWorks)
{
    ASSERT_EQ(mkdir((dir.Path() + "/other").c_str(), 0755), 0);
    const std::string inOther = dir.Write("other/third.bin", {3});
    std::thread([this] {
        panel->SetPanelDirectory((dir.Path() + "/other").c_str());
        panel->Show();
        EXPECT_TRUE(panel->IsShowing());
    }).join();
    // The folder set first is the one shown: a bare name is found there.
    ASSERT_TRUE(testdriver::ChooseInPanel({"third.bin"}));
    ASSERT_TRUE(testdriver::WaitUntil([this] { return app.inbox.Count() >= 2; }));
    EXPECT_EQ(app.inbox.Snapshot().front().refs, (std::vector<std::string>{inOther}));

    std::thread([this] { panel->Show(); }).join();
    ASSERT_TRUE(testdriver::WaitForPanel());
    std::thread([this] {
        panel->Hide();
        EXPECT_FALSE(panel->IsShowing());
    }).join();
    ASSERT_TRUE(testdriver::WaitUntil([this] { return app.inbox.Count() >= 3; }));
    testdriver::ProcessEvents(50);
    EXPECT_EQ(Codes(), (std::vector<uint32>{B_REFS_RECEIVED, B_CANCEL, B_CANCEL}));
    EXPECT_FALSE(panel->IsShowing());
}

TEST_F(PanelFixture, PlatformHomeIsTheUsersHome)
{
    ASSERT_EQ(mkdir((dir.Path() + "/docs").c_str(), 0755), 0);
    const std::string inDocs = dir.Write("docs/note.txt", {'x'});
    ScopedEnv home("HOME", dir.Path());
    panel->SetPanelDirectory("/boot/home/docs");
    panel->Show();
    // A bare name is looked up in the panel's folder.
    ASSERT_WAIT(testdriver::ChooseInPanel({"note.txt"}));
    ASSERT_WAIT(testdriver::WaitUntil([this] { return app.inbox.Count() >= 1; }));
    EXPECT_EQ(app.inbox.Snapshot().front().refs, (std::vector<std::string>{inDocs}));
}

}  // namespace

namespace {

// Qt's panel names files by text: a name that is no UTF-8 reads as U+FFFD
// there, as the user sees it. The choice must reach the one file shown, by
// its bytes, or nothing at all.
TEST_F(PanelFixture, NamesThatAreNoTextOpenTheirOwnFileOrNothing)
{
    struct Case {
        const char* what;
        std::string folder;
        std::vector<std::string> names;  // the folder's files
        std::string chosen;              // as the panel shows it, typed
        std::string expected;            // the reference sent; "" for none
    };
    const std::vector<Case> cases = {
        {"invalid UTF-8 alone", "ff", {"x\xFF.bin"}, "x\xEF\xBF\xBD.bin", "x\xFF.bin"},
        {"Latin-1 alone", "latin", {"caf\xE9.bin"}, "caf\xEF\xBF\xBD.bin", "caf\xE9.bin"},
        {"the replacement character's own bytes alone", "fffd", {"x\xEF\xBF\xBD.bin"},
         "x\xEF\xBF\xBD.bin", "x\xEF\xBF\xBD.bin"},
        {"two that show alike", "pair", {"x\xFF.bin", "x\xEF\xBF\xBD.bin", "plain.bin"},
         "x\xEF\xBF\xBD.bin", ""},
        {"a plain name beside them", "pair", {}, "plain.bin", "plain.bin"},
    };
    panel->Show();
    size_t expectedMessages = 0;
    for (const Case& c : cases) {
        const std::string folder = dir.Path() + "/" + c.folder;
        mkdir(folder.c_str(), 0755);
        for (const std::string& name : c.names)
            dir.Write(c.folder + "/" + name, {7});
        if (!panel->IsShowing())
            panel->Show();
        // The last folder said which of its names the panel cannot list.
        while (testdriver::TakePanelMessage(300).find("are not listed") != std::string::npos) {
        }
        // A refused choice leaves the panel up: no need to wait long for it
        // to go.
        const bool chosen =
            testdriver::ChooseInPanel({folder + "/" + c.chosen}, c.expected.empty() ? 1000 : 5000);
        if (c.expected.empty()) {
            EXPECT_FALSE(chosen) << c.what;
            // The folders shown so far each said which of their names the
            // panel cannot list; the refusal comes after those.
            std::string message = testdriver::TakePanelMessage();
            for (int told = 0; told < 4 && message.find("are not listed") != std::string::npos;
                 told++)
                message = testdriver::TakePanelMessage();
            EXPECT_NE(message.find("Nothing was opened"), std::string::npos) << c.what << message;
            EXPECT_NE(message.find("2 files"), std::string::npos) << c.what << message;
            EXPECT_TRUE(panel->IsShowing()) << c.what << ": the panel stays for another choice";
            testdriver::ProcessEvents(100);
            EXPECT_EQ(app.inbox.Count(), expectedMessages) << c.what << ": something was sent";
            continue;
        }
        ASSERT_TRUE(chosen) << c.what;
        expectedMessages += 2;
        ASSERT_WAIT(testdriver::WaitUntil([&] { return app.inbox.Count() >= expectedMessages; }))
            << c.what;
        const Received refs = app.inbox.Snapshot()[expectedMessages - 2];
        EXPECT_EQ(refs.what, uint32(B_REFS_RECEIVED)) << c.what;
        EXPECT_EQ(refs.refs, (std::vector<std::string>{folder + "/" + c.expected})) << c.what;
    }
}

}  // namespace
