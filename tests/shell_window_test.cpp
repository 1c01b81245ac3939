// SPDX-License-Identifier: MIT
// The editor window in a real window of the layer: title and flags, the
// menus, the view under the bar, AutoSave, Quit and closing, the window
// count and the last window's quit request, dropped files, and the
// Selection commands. The program's application here records quit requests
// instead of quitting, so that the last window's request can be seen.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Application.h"
#include "HandOver.h"
#include "MenuNative.h"
#include "MessageCodes.h"
#include "TempFile.h"
#include "WindowFrames.h"
#include "shell_harness.h"

namespace {

// Opens real editor windows, drives them with shortcuts, posted messages, menu choices and drops,
// and checks view state, menu marks, files on disk and the shared window count. The application
// object made in main refuses to quit and counts each request, so it outlives the last window of a
// test and serves the next one. The fixture notes that counter before a test and closes the
// windows still open after it. State owned by a window is mostly reached through Editor::On, while
// waits on idle loopers, on new windows or on closed ones come before the checks that depend on
// them.
class RecordingApp : public BApplication {
public:
    RecordingApp() : BApplication("application/x-vnd.QZ.Nibblet-test") {}
    bool QuitRequested() override
    {
        quitRequests++;
        // False refuses the request. With true the application would quit together with the first
        // test's last window, and later tests would have none to open windows in.
        return false;
    }
    // Atomic because the tests poll it while a request may still be on its way. It is never reset,
    // so a test has to compare it with an earlier reading.
    std::atomic<int> quitRequests{0};
};

// Points at the local object in main and is set before the tests run. The tests need it beside
// be_app because the counter exists only in the derived type.
RecordingApp* gApp = nullptr;

using shelltest::CloseAndWait;
using shelltest::Editor;
using shelltest::IsAlive;
using shelltest::NewWindows;
using shelltest::WaitGone;
using testsupport::PatternByte;
using testsupport::ReadFile;

// Shared state of the tests: a fresh directory with one pattern file, and the reading of the quit
// counter against which the test is measured.
struct WindowTest : ::testing::Test {
    void SetUp() override
    {
        // Every test starts with no editor window, as the program does.
        ASSERT_EQ(windows.load(), 0);
        // The last window of the test before posted its quit request; it
        // counts for that test, not this one.
        ASSERT_WAIT(testdriver::WaitIdle(be_app));
        // Read only after the application is idle. Taken earlier, the baseline could miss the
        // previous test's request, which would then be counted in this test.
        quitsBefore = gApp->quitRequests.load();
    }
    void TearDown() override
    {
        // Windows opened by a drop have no Editor that owns them, and a failed assertion can leave
        // others behind. They are closed here because the next SetUp demands a count of 0.
        for (NibbletWindow* window : testsupport::WindowsOfType<NibbletWindow>())
            CloseAndWait(window);
    }
    // Requests since SetUp. If the counter stood at 3 then and stands at 4 now, the result is 1.
    int QuitRequestsSinceStart() const { return gApp->quitRequests.load() - quitsBefore; }

    testsupport::TempDir dir;
    // Must stay below dir: members are initialised in the order they are declared, and this one
    // writes its file through dir.
    std::string path = dir.WritePattern("data.bin", 2000);
    int quitsBefore = 0;
};

// One row of the menu table; a null label is a separator.
struct ItemRow {
    const char* label;
    uint32 what;  // 0: the item has no message
    // 0 means that the item has no shortcut; its modifiers are then expected to be 0 as well.
    char shortcut;
    uint32 extra = 0;     // modifiers beside the Command key
    // 0 means no function key. Find Next and Find Previous share number 3 and differ only in
    // functionModifiers.
    int32 function = 0;   // a function key instead of a character
    uint32 functionModifiers = 0;
};

// One menu of the bar. Separators are rows of items too, so a row's index is the item's index in
// the real menu.
struct MenuRow {
    const char* title;
    bool radio;
    std::vector<ItemRow> items;
};

// The expected menus, compared by position. File, for example, has eight rows, three of them
// separators, so an item added to the program needs its row at the same place here, or the counts
// and all later rows fail.
const std::vector<MenuRow> kMenuTable = {
    {"File",
     false,
     {{"Open", kMsgOpen, 'O'},
      {nullptr, 0, 0},
      {"Set File Size", kMsgFileSize, 'S'},
      {"Goto File Pos", kMsgFilePos, 'G'},
      {nullptr, 0, 0},
      {"AutoSave", kMsgAutoSave, 0},  // Ctrl+A belongs to character entry
      {nullptr, 0, 0},
      {"Quit", kMsgQuit, 'X'}}},
    {"Edit",
     false,
     {{"Undo", kMsgUndo, 'Z'},
      {"Redo", kMsgRedo, 'Z', B_SHIFT_KEY},
      {nullptr, 0, 0},
      {"Find…", kMsgFind, 'F'},
      {"Find Next", kMsgFindNext, 0, 0, 3},
      {"Find Previous", kMsgFindPrevious, 0, 0, 3, B_SHIFT_KEY}}},
    {"Selection",
     false,
     {{"Copy Selection to internal Buffer", kMsgCopySel, 'C'},
      {nullptr, 0, 0},
      {"Paste Selection to Mark", kMsgPasteSel, 'M'},
      {"Paste internal Buffer to Mark", kMsgPasteInt, 'V'},
      {"Paste Desktop Clipboard to Mark", kMsgPasteClipboard, 'V', B_SHIFT_KEY},
      {nullptr, 0, 0},
      {"Unselect", kMsgUnselect, 'U'}}},
    {"Data Bytes",
     true,
     {{"Enter ASCII-Characters", 0, 'A'},
      {"Enter Hexadecimals", 0, 'H'},
      {nullptr, 0, 0},
      {"Show Values", kMsgShowValues, 'I'},
      {"Show Overview", kMsgShowOverview, 'B'}}},
    {"Info", false, {{"readme.txt", kMsgReadme, 'R'}, {"Brightwander Homepage", kMsgHomepage, 'P'}}},
};

TEST_F(WindowTest, TitleFlagsFrameAndTheViewBelowTheMenuBar)
{
    // Width is right minus left, 598 - 75 = 523, and height is 367 - 75 = 292. These are the
    // dimensions that the cascaded frames further down have as well.
    const BRect frame(75, 75, 598, 367);
    Editor editor(path, frame);
    NibbletWindow* window = editor.window;
    EXPECT_EQ(windows.load(), 1);
    EXPECT_EQ(testsupport::TitleOf(window), path);
    EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
    EXPECT_EQ(window->Flags(), uint32(B_NOT_ZOOMABLE));
    EXPECT_EQ(window->Frame(), frame);

    // All views are read in one call, so the frames belong to the same state of the window. A
    // failing ASSERT in here leaves only the lambda; the test body goes on after it.
    editor.On([&] {
        BMenuBar* bar = window->KeyMenuBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_STREQ(bar->Name(), "MenuBar");
        EXPECT_EQ(bar->ResizingMode(), uint32(0x1214));
        EXPECT_EQ(bar->Layout(), B_ITEMS_IN_ROW);
        // The bar has a height of its own and the window's width.
        const BRect bar_bounds = bar->Bounds();
        EXPECT_GT(bar_bounds.bottom, 0);
        EXPECT_EQ(bar_bounds.right, window->Bounds().right);

        BHexView* view = window->hexview;
        ASSERT_NE(view, nullptr);
        const BRect bounds = window->Bounds();
        // The top edge lies on the bar's bottom coordinate, not one below;
        // the overview bar, shown in every new window, takes the right 16
        // pixels beside it.
        EXPECT_EQ(view->Frame(), BRect(bounds.left, bar_bounds.bottom, bounds.right - 16,
                                       bounds.bottom));
        BView* overview = window->FindView("OverviewBar");
        ASSERT_NE(overview, nullptr);
        // Edges are inclusive pixels. With a right bound of 523 the hex view ends at 507 and this
        // bar covers 508 to 523, which is 16 columns with no gap and no overlap.
        EXPECT_EQ(overview->Frame(), BRect(bounds.right - 15, bar_bounds.bottom, bounds.right,
                                           bounds.bottom));
        EXPECT_EQ(window->CurrentFocus(), view);
        EXPECT_STREQ(view->filename, path.c_str());
        // Compares pointers, not labels: the view must hold the very items of this menu bar, since
        // it looks at their marks to learn the mode.
        EXPECT_EQ(view->autosaveitem, bar->FindItem("AutoSave"));
        EXPECT_EQ(view->hexitem, bar->FindItem("Enter Hexadecimals"));
        // The view was attached and loaded its file.
        EXPECT_EQ(view->len, 2000);
        EXPECT_EQ(view->data[5], PatternByte(5));
    });
}

TEST_F(WindowTest, MenusHoldEveryItemOfTheTableInOrder)
{
    Editor editor(path);
    editor.On([&] {
        BMenuBar* bar = editor.window->KeyMenuBar();
        // Stops here on a wrong count, so that ItemAt in the loop is not asked for a menu that
        // does not exist.
        ASSERT_EQ(bar->CountItems(), int32(kMenuTable.size()));
        for (size_t m = 0; m < kMenuTable.size(); m++) {
            const MenuRow& row = kMenuTable[m];
            BMenu* menu = bar->ItemAt(int32(m))->Submenu();
            ASSERT_NE(menu, nullptr) << row.title;
            EXPECT_STREQ(menu->Name(), row.title);
            EXPECT_STREQ(bar->ItemAt(int32(m))->Label(), row.title);
            EXPECT_EQ(menu->Layout(), B_ITEMS_IN_COLUMN) << row.title;
            // Data Bytes is a radio menu although it also holds Show Values and Show Overview.
            // Those two are toggles, and their marks stand beside that of the entry mode.
            EXPECT_EQ(menu->IsRadioMode(), row.radio) << row.title;
            // Checked before the rows are walked, for the same reason as the number of menus: each
            // index below must have an item.
            ASSERT_EQ(menu->CountItems(), int32(row.items.size())) << row.title;
            for (size_t i = 0; i < row.items.size(); i++) {
                const ItemRow& expected = row.items[i];
                BMenuItem* item = menu->ItemAt(int32(i));
                SCOPED_TRACE(std::string(row.title) + " item " + std::to_string(i));
                if (!expected.label) {
                    EXPECT_TRUE(item->IsSeparator());
                    // A separator has no label, message or shortcut to compare, so the rest of the
                    // row is skipped.
                    continue;
                }
                EXPECT_FALSE(item->IsSeparator());
                EXPECT_STREQ(item->Label(), expected.label);
                EXPECT_EQ(item->Command(), expected.what);
                EXPECT_EQ(item->Message() != nullptr, expected.what != 0);
                // Starts at a value that no row expects. If Shortcut left the argument untouched,
                // the comparison would fail instead of passing by chance with 0.
                uint32 modifiers = 0xFFFF;
                EXPECT_EQ(item->Shortcut(&modifiers), expected.shortcut);
                // Modifiers 0: the Command key alone; none without a shortcut.
                EXPECT_EQ(modifiers,
                          expected.shortcut ? uint32(B_COMMAND_KEY) | expected.extra : 0u);
                uint32 functionModifiers = 0xFFFF;
                EXPECT_EQ(item->FunctionKey(&functionModifiers), expected.function);
                EXPECT_EQ(functionModifiers, expected.functionModifiers);
                // Only "Enter Hexadecimals" and "Show Overview" start marked.
                EXPECT_EQ(item->IsMarked(), strcmp(expected.label, "Enter Hexadecimals") == 0
                                                || strcmp(expected.label, "Show Overview") == 0);
                BLooper* looper = nullptr;
                BHandler* handler = item->Target(&looper);
                // Open is the one row aimed at the application instead of the window. For it only
                // the handler is compared, not the looper.
                if (expected.what == kMsgOpen) {
                    EXPECT_EQ(handler, static_cast<BHandler*>(be_app));
                } else {
                    // The default target: the window that holds the bar.
                    EXPECT_EQ(handler, static_cast<BHandler*>(editor.window));
                    EXPECT_EQ(looper, static_cast<BLooper*>(editor.window));
                }
            }
        }
    });
}

TEST_F(WindowTest, AutoSaveTogglesItsMarkAndNoKeyReachesIt)
{
    Editor editor(path);
    EXPECT_FALSE(editor.Marked("AutoSave"));
    ASSERT_TRUE(editor.Choose("AutoSave"));
    EXPECT_TRUE(editor.Marked("AutoSave"));
    ASSERT_TRUE(editor.Choose("AutoSave"));
    EXPECT_FALSE(editor.Marked("AutoSave"));
    EXPECT_TRUE(editor.Marked("Enter Hexadecimals"));
    EXPECT_FALSE(editor.Marked("Enter ASCII-Characters"));

    // Ctrl+A selects character entry, harmlessly; AutoSave stays off.
    testdriver::Shortcut(editor.window, 'A');
    EXPECT_FALSE(editor.Marked("AutoSave"));
    EXPECT_TRUE(editor.Marked("Enter ASCII-Characters"));
    EXPECT_FALSE(editor.Marked("Enter Hexadecimals"));
    // Pressed again on purpose: a radio item that is already marked has to stay marked, where a
    // toggle such as AutoSave would lose its mark.
    testdriver::Shortcut(editor.window, 'A');
    EXPECT_FALSE(editor.Marked("AutoSave"));
    EXPECT_TRUE(editor.Marked("Enter ASCII-Characters"));
    // The shortcut itself is no byte typed.
    EXPECT_FALSE(editor.On([&] { return editor.View()->changed; }));

    // A message without its menu item changes nothing.
    ASSERT_TRUE(editor.Command(kMsgAutoSave));
    EXPECT_FALSE(editor.Marked("AutoSave"));
    // Each window has its own mark.
    Editor other(path, BRect(100, 100, 623, 392));
    // The second window shows the same file, so a mark kept per file instead of per window would
    // show up in the first one.
    ASSERT_TRUE(other.Choose("AutoSave"));
    EXPECT_TRUE(other.Marked("AutoSave"));
    EXPECT_FALSE(editor.Marked("AutoSave"));
}

TEST_F(WindowTest, EntryModeItemsAreRadioAndSendNothing)
{
    Editor editor(path);
    BMenuItem* ascii = editor.Item("Enter ASCII-Characters");
    // Chosen as the native menu chooses it, on the main thread.
    platform::MenuAccess::Chosen(ascii);
    // An empty call that has to come back from the window first, so that the marks are read after
    // the work that the choice may have queued there.
    editor.On([] {});
    EXPECT_TRUE(editor.Marked("Enter ASCII-Characters"));
    EXPECT_FALSE(editor.Marked("Enter Hexadecimals"));
    testdriver::Shortcut(editor.window, 'H');
    EXPECT_TRUE(editor.Marked("Enter Hexadecimals"));
    EXPECT_FALSE(editor.Marked("Enter ASCII-Characters"));
    // In ASCII mode a typed character is the byte itself: the view reads
    // the mark the window gave it.
    platform::MenuAccess::Chosen(ascii);
    testdriver::KeyClick(editor.window, 'z');
    // The mark is at 0 in a new window, so the character replaces byte 0. In hexadecimal mode 'z'
    // would be no digit at all.
    EXPECT_EQ(editor.On([&] { return editor.View()->data[0]; }), uint8('z'));
}

TEST_F(WindowTest, QuitClosesOnlyItsWindowAndTheLastOneAsksTheApplicationToQuit)
{
    // On the heap so that the object can be deleted in the middle of the test, while the second
    // window is still open.
    auto* first = new Editor(path);
    Editor second(path, BRect(100, 100, 623, 392));
    EXPECT_EQ(windows.load(), 2);

    testdriver::Shortcut(first->window, 'X');
    EXPECT_TRUE(WaitGone(first->window));
    EXPECT_EQ(windows.load(), 1);
    EXPECT_TRUE(IsAlive(second.window));
    // A request that must not come cannot be waited for, so the test gives a wrong one 100 ms to
    // arrive before it checks for 0.
    testdriver::ProcessEvents(100);
    EXPECT_EQ(QuitRequestsSinceStart(), 0);
    delete first;  // already gone

    ASSERT_WAIT(testdriver::RunOnLooper(second.window, [] {}));
    EXPECT_TRUE(testdriver::PostToWindow(second.window, kMsgQuit));
    EXPECT_TRUE(WaitGone(second.window));
    EXPECT_EQ(windows.load(), 0);
    EXPECT_WAIT(testdriver::WaitUntil([&] { return QuitRequestsSinceStart() == 1; }));
    // The wait above ends as soon as the count is 1. This pause lets a second, surplus request
    // show itself before the exact check.
    testdriver::ProcessEvents(100);
    EXPECT_EQ(QuitRequestsSinceStart(), 1);
}

// Six windows drop the shared count while they close side by side. Only the one that brings it to
// 0 may ask the application to quit, so two requests, or none, mean that the decrement and the
// test for 0 came apart.
TEST_F(WindowTest, WindowsClosedFromManyThreadsAtOnceAskToQuitOnce)
{
    std::vector<NibbletWindow*> opened;
    for (int i = 0; i < 6; i++) {
        opened.push_back(new NibbletWindow(CascadedFrame(i + 1), path.c_str()));
        opened.back()->Show();
    }
    EXPECT_EQ(windows.load(), 6);
    // The quit messages are all posted before any window is waited for. Posting and waiting in a
    // single loop would close the windows one after another and test no overlap.
    for (NibbletWindow* window : opened)
        EXPECT_TRUE(testdriver::PostToWindow(window, kMsgQuit));
    for (NibbletWindow* window : opened)
        EXPECT_TRUE(WaitGone(window));
    EXPECT_EQ(windows.load(), 0);
    testdriver::ProcessEvents(100);
    EXPECT_EQ(QuitRequestsSinceStart(), 1);
}

// One way to close a window: what is done before it, which answer is given, and what the file must
// hold afterwards.
struct CloseCase {
    const char* name;
    bool type;      // type the byte 0x41 first
    bool autosave;  // mark AutoSave first
    int answer;     // button for the question; -1: no question expected
    uint8 expected; // byte 0 on disk afterwards
};

TEST_F(WindowTest, ClosingWritesBackAfterTheQuestionOrWithAutoSave)
{
    const CloseCase cases[] = {
        {"typed, Yes", true, false, testsupport::kSaveYes, 0x41},
        {"typed, No", true, false, testsupport::kSaveNo, PatternByte(0)},
        {"typed, AutoSave", true, true, -1, 0x41},
        {"unchanged", false, false, -1, PatternByte(0)},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file, so bytes written by one case cannot make the next one pass.
        const std::string file = dir.WritePattern(std::string("close-") + c.name, 100);
        auto* editor = new Editor(file);
        NibbletWindow* window = editor->window;
        if (c.autosave) {
            EXPECT_TRUE(editor->Choose("AutoSave"));
        }
        // A new window starts in hexadecimal entry, so the two digits 4 and 1 together make the
        // single byte 0x41 at position 0.
        if (c.type) {
            testdriver::KeyClick(window, '4');
            testdriver::KeyClick(window, '1');
        }
        testdriver::CloseWindow(window);
        // With -1 nothing is answered, and the window has to close by itself; the count of alerts
        // below confirms that no question is left on screen.
        if (c.answer >= 0) {
            const std::string question = testdriver::WaitForAlert();
            EXPECT_NE(question.find(file), std::string::npos) << question;
            EXPECT_WAIT(testdriver::AnswerAlert(c.answer));
        }
        EXPECT_TRUE(WaitGone(window));
        EXPECT_EQ(testdriver::CountAlerts(), 0);
        // Read only after the window is gone, when the write-back of the closing window is over.
        const std::vector<uint8> bytes = ReadFile(file);
        ASSERT_EQ(bytes.size(), 100u);
        EXPECT_EQ(bytes[0], c.expected);
        // The neighbouring byte keeps its pattern in all four cases, so the write-back changed no
        // more than what was typed.
        EXPECT_EQ(bytes[1], PatternByte(1));
        delete editor;
    }
}

TEST_F(WindowTest, DroppedFolderAndFileOpenOnlyTheFile)
{
    const std::string folder = dir.Path() + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string other = dir.WritePattern("other.bin", 300);
    Editor editor(path);
    const std::vector<BWindow*> before = testdriver::Windows();
    // Taken before the drop, because the new window's place in the cascade follows from the number
    // of windows open at that moment, here 1.
    const int32 n = be_app->CountWindows();

    shelltest::StdoutCapture capture;
    testdriver::DropFiles(editor.window, {folder, other}, BPoint(200, 150));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return NewWindows(before).size() == 1; }));
    // The wait above is content with the first new window. The extra time would let a window for
    // the folder appear and break the count of 1 below.
    testdriver::ProcessEvents(200);
    const std::string output = capture.Take();

    std::vector<BWindow*> added = NewWindows(before);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(testsupport::TitleOf(added[0]), other);
    EXPECT_EQ(added[0]->Frame(), CascadedFrame(n));
    // Two entries are dropped but the line is printed once, for the file; the folder is passed
    // over before anything is printed.
    EXPECT_EQ(shelltest::CountOccurrences(output, "im entry\n"), 1) << output;
    EXPECT_EQ(windows.load(), 2);
}

TEST_F(WindowTest, ThreeDroppedFilesOpenLastFirstInCascadedFrames)
{
    Editor editor(path);
    Editor second(path, BRect(100, 100, 623, 392));
    const std::vector<std::string> files = {dir.WritePattern("one.bin", 10),
                                            dir.WritePattern("two.bin", 20),
                                            dir.WritePattern("three.bin", 30)};
    const std::vector<BWindow*> before = testdriver::Windows();
    ASSERT_EQ(be_app->CountWindows(), 2);

    testdriver::DropFiles(editor.window, files, BPoint(200, 150));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return NewWindows(before).size() == 3; }));
    std::vector<BWindow*> added = NewWindows(before);
    // With two windows open the first new one lies at (100, 100, 623, 392).
    const BRect expected[] = {BRect(100, 100, 623, 392), BRect(125, 125, 648, 417),
                              BRect(150, 150, 673, 442)};
    // The list is walked from its end: added[0] is three.bin at (100, 100), added[1] is two.bin at
    // (125, 125) and added[2] is one.bin at (150, 150).
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(testsupport::TitleOf(added[i]), files[2 - i]) << i;
        EXPECT_EQ(added[i]->Frame(), expected[i]) << i;
        EXPECT_EQ(added[i]->Frame().Width(), 523);
        EXPECT_EQ(added[i]->Frame().Height(), 292);
    }
    EXPECT_EQ(windows.load(), 5);
}

// A dropped name is bytes: names that are no UTF-8, and the U+FFFD that
// they would read as, each open their own file.
TEST_F(WindowTest, DroppedNamesOpenExactlyTheirOwnFile)
{
    // A decoder that replaces bad bytes would turn the 0xFF of the first name into EF BF BD, which
    // is the second name. Both files exist, so such a mix-up opens the wrong one and the title
    // shows it.
    const std::vector<std::string> files = {dir.WritePattern("x\xFF.bin", 10),
                                            dir.WritePattern("x\xEF\xBF\xBD.bin", 20),
                                            dir.WritePattern("caf\xE9.bin", 30)};
    Editor editor(path);
    for (const std::string& file : files) {
        // Taken anew for each file, since the windows of the earlier files stay open and would
        // otherwise count as new.
        const std::vector<BWindow*> before = testdriver::Windows();
        testdriver::DropFiles(editor.window, {file}, BPoint(200, 150));
        ASSERT_WAIT(testdriver::WaitUntil([&] { return NewWindows(before).size() == 1; }))
            << file;
        EXPECT_EQ(testsupport::TitleOf(NewWindows(before)[0]), file);
    }
    // The bytes given raw, as some file managers send them, and a file of
    // another machine, which is none of ours.
    const std::vector<BWindow*> before = testdriver::Windows();
    // The first entry has an empty host and names a local file. The second puts the host elsewhere
    // before the path of a file that does exist here, so ignoring the host would open a second
    // window.
    testdriver::DropUriList(editor.window,
                            "file://" + files[0] + "\r\nfile://elsewhere" + files[1] + "\r\n",
                            BPoint(200, 150));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return NewWindows(before).size() == 1; }));
    testdriver::ProcessEvents(100);
    ASSERT_EQ(NewWindows(before).size(), 1u);
    EXPECT_EQ(testsupport::TitleOf(NewWindows(before)[0]), files[0]);
}

// A drop is a hand-over too: at most kMaxWindowsPerHandOver windows, and one
// message, shown without holding up the window that took the drop.
TEST_F(WindowTest, ADropOfManyFilesOpensABoundedNumberOfWindows)
{
    const std::string file = dir.WritePattern("dropped many.bin", 10);
    Editor editor(path);
    const std::vector<BWindow*> before = testdriver::Windows();
    const int32 count = windows.load();
    // The same file is named 65 times, one more than the limit of 64. Each mention counts as a
    // file of its own, so 64 windows show it and one mention is left over.
    testdriver::DropFiles(editor.window,
                          std::vector<std::string>(size_t(kMaxWindowsPerHandOver) + 1, file),
                          BPoint(200, 150));
    ASSERT_WAIT(testdriver::WaitUntil(
        [&] { return NewWindows(before).size() == size_t(kMaxWindowsPerHandOver); }));
    EXPECT_EQ(testdriver::WaitForAlert(),
              "1 of the 65 files handed over was not opened: one hand-over opens at most 64 "
              "windows.");
    // The window that took the drop goes on while the message is up.
    BMessage probe(B_SIMPLE_DATA);
    // The probe carries no files and opens nothing. It only has to be handled while the alert is
    // still unanswered, which is why the answer comes after it.
    EXPECT_WAIT(testdriver::PostAndWait(editor.window, &probe));
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    EXPECT_EQ(windows.load(), count + kMaxWindowsPerHandOver);
    // The list is computed once, before the first window closes, so closing the windows does not
    // disturb the loop.
    for (BWindow* window : NewWindows(before))
        shelltest::CloseAndWait(window);
    EXPECT_EQ(windows.load(), count);
}

TEST_F(WindowTest, DropsWithoutFilesOpenNothingAndPrintNothing)
{
    const std::string folder = dir.Path() + "/only-a-folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    Editor editor(path);
    const std::vector<BWindow*> before = testdriver::Windows();

    shelltest::StdoutCapture capture;
    testdriver::DropFiles(editor.window, {folder}, BPoint(200, 150));
    // Three messages of the type a drop uses, each lacking a usable file in another way: no refs
    // at all, refs holding a string, and a ref to a file that does not exist.
    BMessage noRefs(B_SIMPLE_DATA);
    ASSERT_WAIT(testdriver::PostAndWait(editor.window, &noRefs));
    BMessage wrongType(B_SIMPLE_DATA);
    wrongType.AddString("refs", path.c_str());
    ASSERT_WAIT(testdriver::PostAndWait(editor.window, &wrongType));
    BMessage missing(B_SIMPLE_DATA);
    entry_ref gone((dir.Path() + "/no-such-file").c_str());
    missing.AddRef("refs", &gone);
    ASSERT_WAIT(testdriver::PostAndWait(editor.window, &missing));
    // Leaves time for a late window or a late line of output; without it the checks for nothing
    // could pass too early.
    testdriver::ProcessEvents(200);
    const std::string output = capture.Take();

    EXPECT_TRUE(NewWindows(before).empty());
    EXPECT_EQ(output.find("im entry"), std::string::npos) << output;
    EXPECT_EQ(windows.load(), 1);
}

TEST_F(WindowTest, SelectionCommandsRunTheViewsOperations)
{
    Editor editor(path);
    BHexView* view = editor.View();
    // Both ends belong to the selection, so 4 to 7 is four bytes.
    editor.On([&] {
        view->selstart = 4;
        view->selend = 7;
    });
    // Ctrl+C: copy into the internal buffer.
    testdriver::Shortcut(editor.window, 'C');
    editor.On([&] {
        ASSERT_NE(view->intbuffer, nullptr);
        ASSERT_EQ(view->intbuffer->len, 4);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(view->intbuffer->data[i], PatternByte(4 + size_t(i)));
        view->markpos = 20;
    });
    ASSERT_TRUE(editor.Command(kMsgPasteInt));
    editor.On([&] {
        // The four bytes land at 20 to 23, from the mark onwards.
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(view->data[20 + i], PatternByte(4 + size_t(i)));
        EXPECT_TRUE(view->changed);
        // A different selection from the one copied: bytes 40 and 41 go to 50 and 51. Had the
        // command pasted the internal buffer, the bytes of 4 and 5 would stand there.
        view->selstart = 40;
        view->selend = 41;
        view->markpos = 50;
    });
    ASSERT_TRUE(editor.Command(kMsgPasteSel));
    editor.On([&] {
        EXPECT_EQ(view->data[50], PatternByte(40));
        EXPECT_EQ(view->data[51], PatternByte(41));
        // The internal buffer keeps what was copied.
        EXPECT_EQ(view->intbuffer->len, 4);
        EXPECT_EQ(view->intbuffer->data[0], PatternByte(4));
        view->changed = false;  // nothing to ask when the window closes
    });
}

// Tells whether the window's picture holds at least one pixel of the selection colour. The match
// is exact, so a blended or slightly different shade does not count.
bool ShowsTint(BWindow* window)
{
    const testdriver::Picture picture = testdriver::PublishedFrame(window);
    // The size is divided by dpr to loop in window coordinates: a picture 1048 pixels wide at a
    // dpr of 2 is read at x from 0 to 523.
    for (int y = 0; y < int(picture.height / picture.dpr); y++)
        for (int x = 0; x < int(picture.width / picture.dpr); x++) {
            const rgb_color c = picture.At(x, y);
            if (c.red == 51 && c.green == 136 && c.blue == 255)
                return true;
        }
    return false;
}

TEST_F(WindowTest, UnselectClearsTheSelectionAndRepaints)
{
    Editor editor(path);
    // Sets the fields directly and then draws by hand, because assigning to them does not repaint
    // anything.
    editor.On([&] {
        editor.View()->selstart = 2;
        editor.View()->selend = 9;
        editor.View()->Draw(editor.View()->Bounds());
    });
    ASSERT_WAIT(testdriver::WaitIdle(editor.window));
    // The tint has to be seen first; otherwise its absence after Unselect would prove nothing.
    ASSERT_TRUE(ShowsTint(editor.window));

    testdriver::Shortcut(editor.window, 'U');
    // -1 at both ends is the state without a selection.
    EXPECT_EQ(editor.On([&] { return editor.View()->selstart; }), -1);
    EXPECT_EQ(editor.On([&] { return editor.View()->selend; }), -1);
    EXPECT_FALSE(ShowsTint(editor.window));
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    // Lives on main's stack until the last test has returned. Its constructor makes it be_app,
    // which SetUp and the windows rely on.
    RecordingApp app;
    gApp = &app;
    return RUN_ALL_TESTS();
}
