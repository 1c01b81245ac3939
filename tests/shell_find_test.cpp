// SPDX-License-Identifier: MIT
// Edit > Find in real editor windows: the dialog as it opens, patterns it
// refuses, matches selected and shown the way Goto shows a position, the
// line after wrapping, the boxes for nothing found and for a failed read,
// and searches stopped by Escape, by closing the window and by a new search,
// with the keys typed meanwhile handled afterwards.
#include <cerrno>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "Button.h"
#include "CheckBox.h"
#include "DialogCodes.h"
#include "FileSearch.h"
#include "FindWindow.h"
#include "InterfaceDefs.h"
#include "MessageCodes.h"
#include "OverviewBar.h"
#include "RadioButton.h"
#include "StatusBar.h"
#include "StringView.h"
#include "TempFile.h"
#include "TextControl.h"
#include "ToldBoxes.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using shelltest::WaitGone;

std::vector<uint8> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8> bytes;
    for (int v : values)
        bytes.push_back(uint8(v));
    return bytes;
}

struct ViewState {
    int64 markpos, top, selstart, selend;
    bool operator==(const ViewState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ViewState& s)
{
    return out << "mark " << s.markpos << " top " << s.top << " selection " << s.selstart
               << ".." << s.selend;
}

// Reads that take their time, so that a search is still running when the
// test acts; or that fail after some blocks.
std::atomic<int> gReads{0};
std::atomic<int> gFailAfter{-1};
ssize_t SlowRead(int fd, void* buffer, size_t count, off_t offset)
{
    gReads++;
    usleep(20000);
    return pread(fd, buffer, count, offset);
}
ssize_t FailingRead(int fd, void* buffer, size_t count, off_t offset)
{
    if (gReads++ >= gFailAfter.load()) {
        errno = EIO;
        return -1;
    }
    return pread(fd, buffer, count, offset);
}

struct FindTest : ::testing::Test {
    void SetUp() override { gReads = 0; }
    void TearDown() override
    {
        SetFileSearchReader(nullptr);
        shelltest::CancelDialogs<FindWindow>(kMsgDialogCancel);
    }

    // A file of filler bytes with the bytes placed.
    std::string File(size_t size, const std::vector<std::pair<size_t, std::vector<uint8>>>& at)
    {
        std::vector<uint8> bytes(size, 0x11);
        for (const auto& [where, placed] : at)
            std::copy(placed.begin(), placed.end(), bytes.begin() + long(where));
        return dir.Write("find.bin", bytes);
    }

    FindWindow* OpenDialog(Editor& editor)
    {
        return shelltest::OpenDialog<FindWindow>(editor, kMsgFind, "Find");
    }

    // Types the pattern over the field's text, chooses the kind, and
    // presses Return.
    void FindThrough(FindWindow* dialog, const FindSettings& settings)
    {
        ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] {
            dialog->patterncontrol->SetText(settings.text.c_str());
            (settings.hex ? dialog->hexradio : dialog->textradio)->SetValue(B_CONTROL_ON);
            dialog->casecheck->SetValue(settings.matchCase);
            dialog->backwardscheck->SetValue(settings.backwards);
        }));
        testdriver::KeyClick(dialog, B_ENTER);
    }

    // Waits until the window's search has ended and everything it posted
    // has been handled; the boxes it told, answered.
    std::vector<std::string> WaitSearched(Editor& editor)
    {
        // First what starts the search, then its end.
        std::vector<std::string> told = testsupport::AnswerBoxesUntilIdle(editor.window);
        testsupport::WaitFor([&] { return !Running(editor); }, "the search to end", 20000);
        for (std::string& box : testsupport::AnswerBoxesUntilIdle(editor.window))
            told.push_back(std::move(box));
        return told;
    }

    bool Running(Editor& editor)
    {
        return editor.window->IsFinding();
    }

    ViewState StateOf(Editor& editor)
    {
        return editor.On([&] {
            BHexView* v = editor.View();
            return ViewState{v->markpos, v->offset + v->showoffset, v->selstart, v->selend};
        });
    }

    std::string LineOf(Editor& editor)
    {
        return editor.On([&] {
            auto* line = dynamic_cast<BStringView*>(editor.window->FindView("Findline"));
            return std::string(line ? line->Text() : "");
        });
    }

    shelltest::OtherWindowOpen another;
    testsupport::TempDir dir;
};

TEST_F(FindTest, TheDialogOpensOverItsWindowWithTheLastPatternAndTheEntryMode)
{
    Editor editor(File(1000, {{10, Bytes({0xAB, 0xCD})}}), BRect(100, 100, 623, 392));
    FindWindow* dialog = OpenDialog(editor);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Type(), B_MODAL_WINDOW);
    EXPECT_NEAR(dialog->Frame().left, 361.5 - FindWindow::kWidth / 2, 0.5);
    EXPECT_NEAR(dialog->Frame().top, 246 - FindWindow::kHeight / 2, 0.5);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] {
        EXPECT_STREQ(dialog->patterncontrol->Text(), "");
        EXPECT_TRUE(dialog->patterncontrol->IsFocus());
        EXPECT_EQ(dialog->hexradio->Value(), B_CONTROL_ON);
        EXPECT_EQ(dialog->textradio->Value(), B_CONTROL_OFF);
        EXPECT_EQ(dialog->casecheck->Value(), B_CONTROL_OFF);
        EXPECT_FALSE(dialog->casecheck->IsEnabled()) << "hexadecimal bytes have no case";
        EXPECT_EQ(dialog->backwardscheck->Value(), B_CONTROL_OFF);
        EXPECT_TRUE(dialog->findbutton->IsDefault());
        EXPECT_STREQ(dialog->findbutton->Label(), "Find");
        EXPECT_STREQ(dialog->cancelbutton->Label(), "Cancel");
    }));
    FindThrough(dialog, {"ab cd", true, false, false});
    ASSERT_TRUE(WaitGone(dialog));
    EXPECT_TRUE(WaitSearched(editor).empty());
    EXPECT_EQ(StateOf(editor).selstart, 10);

    // In text entry the dialog starts with text, and keeps the last pattern.
    ASSERT_TRUE(editor.Choose("Enter ASCII-Characters"));
    dialog = OpenDialog(editor);
    ASSERT_NE(dialog, nullptr);
    ASSERT_WAIT(testdriver::RunOnLooper(dialog, [&] {
        EXPECT_STREQ(dialog->patterncontrol->Text(), "ab cd");
        EXPECT_EQ(dialog->textradio->Value(), B_CONTROL_ON);
        EXPECT_EQ(dialog->hexradio->Value(), B_CONTROL_OFF);
        EXPECT_TRUE(dialog->casecheck->IsEnabled());
    }));
    testdriver::KeyClick(dialog, B_ESCAPE);
    EXPECT_TRUE(WaitGone(dialog));
}

// The dialog's controls as the user works them: typed text, clicks on the
// choice and the check boxes, Return.
TEST_F(FindTest, TypedTextAndClickedChoicesAreWhatIsSearched)
{
    Editor editor(File(1000, {{300, {'m', 'i', 'X'}}, {600, {'M', 'i', 'X'}}}));
    FindWindow* dialog = OpenDialog(editor);
    ASSERT_NE(dialog, nullptr);
    testdriver::ProcessEvents(50);
    testdriver::TypeText(dialog, "MiX");
    // The middles of "Text" and then of "Match case", which "Text" enables.
    testdriver::Click(dialog, BPoint(190, 48));
    ASSERT_WAIT(testdriver::WaitIdle(dialog));
    testdriver::Click(dialog, BPoint(70, 72));
    ASSERT_WAIT(testdriver::WaitIdle(dialog));
    const FindSettings chosen = testsupport::RunOn(dialog, [&] { return dialog->Settings(); });
    EXPECT_EQ(chosen.text, "MiX");
    EXPECT_FALSE(chosen.hex);
    EXPECT_TRUE(chosen.matchCase);
    EXPECT_FALSE(chosen.backwards);
    // A click on a check box leaves the focus with it; Return still finds.
    testdriver::KeyClick(dialog, B_ENTER);
    ASSERT_TRUE(WaitGone(dialog));
    EXPECT_TRUE(WaitSearched(editor).empty());
    EXPECT_EQ(StateOf(editor), (ViewState{600, 600, 600, 602})) << "not the one of another case";
}

TEST_F(FindTest, APatternThatCannotBeReadKeepsTheDialogOpenAndSaysWhy)
{
    Editor editor(File(1000, {{500, Bytes({0xCA, 0xFE})}}));
    const ViewState before = StateOf(editor);
    FindWindow* dialog = OpenDialog(editor);
    ASSERT_NE(dialog, nullptr);
    const struct {
        FindSettings settings;
        const char* says;
    } cases[] = {
        {{"", true}, "Type the bytes"},
        {{"CAF", true}, "\"F\" stands alone"},
        {{"CA FG", true}, "\"G\" is no hexadecimal digit"},
        {{"", false}, "Type the text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.text);
        FindThrough(dialog, c.settings);
        ASSERT_WAIT(testdriver::WaitIdle(dialog));
        ASSERT_TRUE(testdriver::IsAlive(dialog));
        const std::string line =
            testsupport::RunOn(dialog, [&] { return std::string(dialog->problemline->Text()); });
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
    }
    EXPECT_EQ(StateOf(editor), before) << "nothing is searched";
    testdriver::KeyClick(dialog, B_ESCAPE);
    EXPECT_TRUE(WaitGone(dialog));
    EXPECT_EQ(StateOf(editor), before);
}

TEST_F(FindTest, AMatchIsSelectedWithTheMarkOnItsFirstByteAndShownAtTheTop)
{
    const auto magic = Bytes({0xDE, 0xAD, 0xBE, 0xEF});
    const std::string path =
        File(100000, {{3000, magic}, {50000, magic}, {70000, {'N', 'i', 'B', 'b', 'L', 'e'}}});
    Editor editor(path);
    struct Step {
        const char* what;
        FindSettings settings;
        ViewState expected;  // markpos -1: not found, nothing moves
        bool wrapped;
    } steps[] = {
        {"hex, forward", {"de ad be ef", true}, {3000, 3000, 3000, 3003}, false},
        {"the next one, beyond the file window", {"0xDE0xAD ?? EF", true},
         {50000, 50000, 50000, 50003}, false},
        {"text in either case", {"nibble", false}, {70000, 70000, 70000, 70005}, false},
        {"text with its case", {"NIBBLE", false, true}, {-1, 0, 0, 0}, false},
        {"backwards", {"DEADBEEF", true, false, true}, {50000, 50000, 50000, 50003}, false},
        {"backwards again", {"DEADBEEF", true, false, true}, {3000, 3000, 3000, 3003}, false},
        {"backwards around the end", {"DEADBEEF", true, false, true},
         {50000, 50000, 50000, 50003}, true},
        {"the text as hex, forward", {"4e 69 42 62 4c 65", true}, {70000, 70000, 70000, 70005},
         false},
        {"forward around the end to the start", {"DEADBEEF", true}, {3000, 3000, 3000, 3003},
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const ViewState before = StateOf(editor);
        FindWindow* dialog = OpenDialog(editor);
        ASSERT_NE(dialog, nullptr);
        FindThrough(dialog, step.settings);
        ASSERT_TRUE(WaitGone(dialog));
        const std::vector<std::string> told = WaitSearched(editor);
        if (step.expected.markpos < 0) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].rfind("Not found: \"" + step.settings.text + "\"", 0), 0u)
                << told[0];
            EXPECT_EQ(StateOf(editor), before) << "nothing found moves nothing";
            continue;
        }
        EXPECT_TRUE(told.empty()) << told.front();
        EXPECT_EQ(StateOf(editor), step.expected);
        EXPECT_EQ(!LineOf(editor).empty(), step.wrapped) << LineOf(editor);
        off_t first = -1, last = -1;
        EXPECT_TRUE(editor.On([&] { return editor.window->LastMatch(&first, &last); }));
        EXPECT_EQ(first, step.expected.selstart);
        EXPECT_EQ(last, step.expected.selend);
        // The overview bar ticks the same range.
        editor.On([&] {
            auto* bar = dynamic_cast<OverviewBar*>(editor.window->FindView("OverviewBar"));
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->MatchFirst(), first);
            EXPECT_EQ(bar->MatchLast(), last);
        });
    }
}

// Bytes typed but not saved are searched as the user sees them; Find Next
// and Find Previous search again from the mark without the dialog.
TEST_F(FindTest, FindNextAndPreviousSearchTheBytesAsTheUserSeesThem)
{
    Editor editor(File(40000, {{100, Bytes({0xAB, 0xCD})}, {20000, Bytes({0xAB, 0xCD})}}));
    // No pattern yet: Find Next asks for one.
    const std::vector<BWindow*> before = testdriver::Windows();
    ASSERT_TRUE(editor.Command(kMsgFindNext));
    FindWindow* dialog = shelltest::WaitForNewDialog<FindWindow>(before);
    ASSERT_NE(dialog, nullptr);
    FindThrough(dialog, {"AB CD", true});
    ASSERT_TRUE(WaitGone(dialog));
    EXPECT_TRUE(WaitSearched(editor).empty());
    EXPECT_EQ(StateOf(editor).markpos, 100);

    // Typed over the next match's place, unsaved: abcd at 1000.
    ASSERT_TRUE(editor.On([&] {
        editor.View()->showoffset = 0;
        return true;
    }));
    editor.On([&] { editor.View()->GotoPosition(1000); });
    testdriver::TypeText(editor.window, "abcd");
    ASSERT_TRUE(editor.On([&] { return editor.View()->changed; }));
    editor.On([&] { editor.View()->GotoPosition(100); });

    ASSERT_TRUE(editor.Command(kMsgFindNext));
    EXPECT_TRUE(WaitSearched(editor).empty());
    EXPECT_EQ(StateOf(editor), (ViewState{1000, 1000, 1000, 1001})) << "the unsaved match";
    ASSERT_TRUE(editor.Command(kMsgFindPrevious));
    EXPECT_TRUE(WaitSearched(editor).empty());
    EXPECT_EQ(StateOf(editor), (ViewState{100, 100, 100, 101}));
    // Leaving the changed file window asks; "No" drops the typed bytes.
    ASSERT_TRUE(editor.On([&] { return editor.View()->changed; }));
}

TEST_F(FindTest, AFailedReadIsToldWithTheFileAndTheSystemsReason)
{
    const std::string path = File(64 << 20, {{(64 << 20) - 10, Bytes({0xAB})}});
    Editor editor(path);
    const ViewState before = StateOf(editor);
    gFailAfter = 2;
    SetFileSearchReader(FailingRead);
    BMessage run(kMsgFindRun);
    run.AddString("text", "AB");
    run.AddBool("hex", true);
    ASSERT_WAIT(testdriver::PostAndWait(editor.window, &run));
    const std::vector<std::string> told = WaitSearched(editor);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("\"" + path + "\" could not be read:\nInput/output error", 0), 0u)
        << told[0];
    EXPECT_EQ(StateOf(editor), before);
    // Each of the threads side by side may have begun one more block.
    EXPECT_LE(gReads.load(), 3 + 2 * kFindThreads) << "the search read on after the error";
}

// A search that takes long: its progress shows; Escape stops it and keys
// typed meanwhile act afterwards; a new search replaces it; closing the
// window stops it.
TEST_F(FindTest, ALongSearchShowsItsProgressAndStopsWhenAsked)
{
    const std::string path = File(64 << 20, {{(64 << 20) - 10, Bytes({0xAB, 0xCD})}});
    SetFileSearchReader(SlowRead);
    auto* editor = new Editor(path);
    const ViewState before = StateOf(*editor);
    auto start = [&](const char* pattern) {
        BMessage run(kMsgFindRun);
        run.AddString("text", pattern);
        run.AddBool("hex", true);
        ASSERT_WAIT(testdriver::PostAndWait(editor->window, &run));
    };
    auto progress = [&] {
        return editor->On([&] {
            auto* bar = dynamic_cast<BStatusBar*>(editor->window->FindView("Findprogress"));
            return bar ? bar->Text() + " | " + bar->TrailingText() : std::string();
        });
    };

    start("AB CD");
    testsupport::WaitFor([&] { return !progress().empty(); }, "the progress line");
    const std::string shown = progress();
    EXPECT_NE(shown.find("Searching at "), std::string::npos) << shown;
    EXPECT_NE(shown.find("MB/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("%"), std::string::npos) << shown;
    // Hexadecimal entry: the two digits wait for the search and then land
    // at the mark, which the stopped search left where it was.
    testdriver::KeyClick(editor->window, '4');
    testdriver::KeyClick(editor->window, '2');
    EXPECT_TRUE(editor->On([&] { return !editor->View()->changed; })) << "a key did not wait";
    testdriver::KeyClick(editor->window, B_ESCAPE);
    EXPECT_FALSE(Running(*editor));
    EXPECT_WAIT(testdriver::WaitIdle(editor->window));
    EXPECT_TRUE(progress().empty());
    EXPECT_EQ(StateOf(*editor), (ViewState{before.markpos + 1, before.top, -1, -1}));
    EXPECT_EQ(editor->On([&] { return int(editor->View()->data[0]); }), 0x42);
    EXPECT_TRUE(testsupport::AnswerBoxesUntilIdle(editor->window).empty());
    const int readsAfterStop = gReads.load();
    testdriver::ProcessEvents(200);
    EXPECT_EQ(gReads.load(), readsAfterStop) << "the search read on after Escape";

    // A second search replaces the first: only its match counts.
    editor->On([&] { editor->View()->GotoPosition(0); });
    start("AB CD");
    start("11 11 11");
    EXPECT_TRUE(WaitSearched(*editor).empty());
    EXPECT_EQ(StateOf(*editor).selend - StateOf(*editor).selstart, 2);

    start("AB CD");
    testsupport::WaitFor([&] { return !progress().empty(); }, "the progress line");
    // Answered "No" for the typed byte.
    delete editor;
    const int readsAfterClose = gReads.load();
    testdriver::ProcessEvents(200);
    EXPECT_EQ(gReads.load(), readsAfterClose) << "the search read on after its window closed";
}

}  // namespace
