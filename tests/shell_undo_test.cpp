// SPDX-License-Identifier: MIT
// Undo and redo in real editor windows: typed bytes in both entry modes and
// pastes, with Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y; steps outside the file
// window after a write-back with "Yes" or AutoSave, after "No", around Set
// File Size; redo cleared by a new edit; a byte changed by another program
// before undo; the items enabled only when there is something to do; and the
// history's own rules (its bound, writes and drops) on their own.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SaveAnswers.h"

#include "DialogCodes.h"
#include "FileSizeWindow.h"
#include "MessageCodes.h"
#include "TempFile.h"
#include "TextControl.h"
#include "UndoHistory.h"
#include "shell_harness.h"

namespace {

using testsupport::kSaveNo;
using testsupport::kSaveYes;

using shelltest::Editor;
using testsupport::Pattern;
using testsupport::PatternByte;
using testsupport::ReadFile;

struct Undo : ::testing::Test {
    shelltest::OtherWindowOpen keepApplication;
    testsupport::TempDir dir;

    // Posts the message and answers the boxes that come with the answers
    // given, in order; no further box may come. Gives their texts.
    static std::vector<std::string> Post(Editor& e, BMessage message,
                                         const std::vector<int32>& answers = {})
    {
        std::vector<std::string> texts;
        EXPECT_TRUE(testdriver::PostToWindow(e.window, &message));
        for (int32 answer : answers) {
            texts.push_back(testdriver::WaitForAlert());
            EXPECT_WAIT(testdriver::AnswerAlert(answer));
            testsupport::WaitFor([] { return testdriver::CountAlerts() == 0; }, "the box to go");
        }
        EXPECT_WAIT(testdriver::WaitIdle(e.window));
        EXPECT_EQ(testdriver::CountAlerts(), 0) << "a box the test did not expect";
        return texts;
    }
    // File > Quit, answering the boxes; the window must go.
    static void Quit(Editor& e, const std::vector<int32>& answers = {})
    {
        EXPECT_TRUE(testdriver::PostToWindow(e.window, kMsgQuit));
        for (int32 answer : answers) {
            testdriver::WaitForAlert();
            EXPECT_WAIT(testdriver::AnswerAlert(answer));
        }
        EXPECT_TRUE(shelltest::WaitGone(e.window));
    }
    // Goto File Pos as its dialog ends with OK.
    static std::vector<std::string> Goto(Editor& e, int64 position,
                                         const std::vector<int32>& answers = {})
    {
        BMessage message(kMsgFilePosDone);
        message.AddInt64("pos", position);
        return Post(e, message, answers);
    }
    static void Type(Editor& e, const std::string& keys)
    {
        for (char key : keys)
            testdriver::KeyClick(e.window, uint8(key));
        EXPECT_WAIT(testdriver::WaitIdle(e.window));
    }
    static std::vector<uint8> Held(Editor& e, int64 position, int32 count)
    {
        return e.On([&] {
            BHexView* v = e.View();
            std::vector<uint8> bytes(static_cast<size_t>(count), 0);
            EXPECT_EQ(v->ReadShown(position, bytes.data(), count), count);
            return bytes;
        });
    }
    static bool Changed(Editor& e)
    {
        return e.On([&] { return e.View()->changed; });
    }
    // The items as the menu shows them: enabled or not.
    static std::pair<bool, bool> Items(Editor& e)
    {
        return e.On([&] {
            return std::make_pair(e.window->undoitem->IsEnabled(), e.window->redoitem->IsEnabled());
        });
    }
    // The pattern's bytes from..from + count - 1.
    static std::vector<uint8> Slice(size_t from, size_t count)
    {
        std::vector<uint8> bytes;
        for (size_t i = from; i < from + count; i++)
            bytes.push_back(PatternByte(i));
        return bytes;
    }
    static std::vector<uint8> With(std::vector<uint8> bytes, size_t at,
                                   const std::vector<uint8>& put)
    {
        for (size_t i = 0; i < put.size(); i++)
            bytes[at + i] = put[i];
        return bytes;
    }
};

// Typed bytes come back in either entry mode, one step a byte; redo takes
// them again, by either of its keys.
TEST_F(Undo, TypedBytesAreUndoneAndRedoneAByteAStep)
{
    struct Row {
        const char* name;
        bool hex;
        std::string keys;
        std::vector<uint8> typed;
        bool ctrlY;  // redo with Ctrl+Y, else Ctrl+Shift+Z
    };
    const Row rows[] = {
        {"one hexadecimal byte", true, "4f", {0x4F}, true},
        {"three hexadecimal bytes", true, "DEadBE", {0xDE, 0xAD, 0xBE}, false},
        {"characters", false, "Hi!", {'H', 'i', '!'}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.WritePattern(std::string(row.name) + ".bin", 1000);
        Editor e(path);
        if (!row.hex)
            testdriver::Shortcut(e.window, 'A');
        EXPECT_EQ(Items(e), std::make_pair(false, false));
        Goto(e, 300);
        Type(e, row.keys);
        const size_t n = row.typed.size();
        EXPECT_EQ(Held(e, 300, int32(n)), row.typed);
        EXPECT_EQ(Items(e), std::make_pair(true, false));

        for (size_t i = 0; i < n; i++)
            testdriver::Shortcut(e.window, 'Z');
        EXPECT_WAIT(testdriver::WaitIdle(e.window));
        EXPECT_EQ(Held(e, 300, int32(n)), Slice(300, n));
        // Every edit undone: nothing is left to write, and the mark is on
        // the first byte put back.
        EXPECT_FALSE(Changed(e));
        EXPECT_EQ(e.On([&] { return e.View()->markpos; }), 300);
        EXPECT_EQ(Items(e), std::make_pair(false, true));

        for (size_t i = 0; i < n; i++) {
            if (row.ctrlY)
                testdriver::Shortcut(e.window, 'Y');
            else
                testdriver::KeyClick(e.window, 'z', B_COMMAND_KEY | B_SHIFT_KEY);
        }
        EXPECT_WAIT(testdriver::WaitIdle(e.window));
        EXPECT_EQ(Held(e, 300, int32(n)), row.typed);
        EXPECT_TRUE(Changed(e));
        EXPECT_EQ(Items(e), std::make_pair(true, false));
        // The typed bytes are written at close; undo has not touched others.
        e.On([&] { e.View()->savebuffer(true); });
        EXPECT_EQ(ReadFile(path), With(Pattern(1000), 300, row.typed));
    }
}

TEST_F(Undo, APasteIsOneStep)
{
    const std::string path = dir.WritePattern("paste.bin", 1000);
    Editor e(path);
    e.On([&] { e.View()->SetSelection(0, 9); });
    testdriver::Shortcut(e.window, 'C');
    Goto(e, 500);
    testdriver::Shortcut(e.window, 'V');
    EXPECT_WAIT(testdriver::WaitIdle(e.window));
    const std::vector<uint8> pasted(Pattern(10));
    EXPECT_EQ(Held(e, 500, 10), pasted);
    testdriver::Shortcut(e.window, 'Z');
    EXPECT_WAIT(testdriver::WaitIdle(e.window));
    EXPECT_EQ(Held(e, 500, 10), Slice(500, 10));
    EXPECT_FALSE(Changed(e));
    testdriver::Shortcut(e.window, 'Y');
    EXPECT_WAIT(testdriver::WaitIdle(e.window));
    EXPECT_EQ(Held(e, 500, 10), pasted);
    EXPECT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), 1u);
}

// An edit written back when the page left its file window is undone there:
// the page goes back, the old bytes are a change to write, and writing them
// leaves the file as it was.
TEST_F(Undo, AWrittenEditIsUndoneWhereItIsAndWrittenAgain)
{
    struct Row {
        const char* name;
        bool autosave;
        // Answer when leaving the step's window after the undo; -1: the
        // window is closed there instead.
        int32 leaveAnswer;
    };
    const Row rows[] = {
        {"Yes, then closed with Yes", false, -1},
        {"AutoSave, then closed", true, -1},
        {"Yes, and the undo answered No", false, kSaveNo},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.WritePattern("across.bin", 100000);
        const std::vector<uint8> before = ReadFile(path);
        Editor e(path);
        if (row.autosave)
            e.Choose("AutoSave");
        Goto(e, 10);
        Type(e, "AABB");
        const std::vector<int32> asked =
            row.autosave ? std::vector<int32>{} : std::vector<int32>{kSaveYes};
        Goto(e, 60000, asked);
        EXPECT_EQ(ReadFile(path), With(before, 10, {0xAA, 0xBB}));
        EXPECT_EQ(e.On([&] { return e.View()->offset; }), 60000);

        // The window at 60000 holds no change: nothing is asked on the way.
        Post(e, BMessage(kMsgUndo));
        Post(e, BMessage(kMsgUndo));
        EXPECT_LE(e.On([&] { return e.View()->offset; }), 10);
        EXPECT_EQ(e.On([&] { return e.View()->markpos; }), 10);
        EXPECT_EQ(Held(e, 10, 2), std::vector<uint8>({before[10], before[11]}));
        // The file still holds the edit: the undo is a change to write.
        EXPECT_TRUE(Changed(e));
        if (row.leaveAnswer < 0) {
            Quit(e, row.autosave ? std::vector<int32>{} : std::vector<int32>{kSaveYes});
            EXPECT_EQ(ReadFile(path), before);
            continue;
        }
        // "No": the undos never reached the file, so the edits count as done
        // again, and can be undone later.
        Goto(e, 60000, {row.leaveAnswer});
        EXPECT_EQ(ReadFile(path), With(before, 10, {0xAA, 0xBB}));
        EXPECT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), 2u);
        EXPECT_EQ(Items(e), std::make_pair(true, false));
    }
}

// Edits answered "No" never reached the file: they leave the history.
TEST_F(Undo, EditsAnsweredNoLeaveTheHistory)
{
    const std::string path = dir.WritePattern("no.bin", 100000);
    Editor e(path);
    Goto(e, 20000);
    Type(e, "11");
    Goto(e, 10, {kSaveNo});
    Type(e, "2233");
    Goto(e, 60000, {kSaveNo});
    EXPECT_EQ(ReadFile(path), Pattern(100000));
    EXPECT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), 0u);
    EXPECT_EQ(Items(e), std::make_pair(false, false));
    // Nothing to undo: the key does nothing.
    Post(e, BMessage(kMsgUndo));
    EXPECT_EQ(e.On([&] { return e.View()->offset; }), 60000);
}

// Only the steps of the dropped window leave: a written one stays.
TEST_F(Undo, ANoDropsOnlyTheStepsNotWritten)
{
    const std::string path = dir.WritePattern("mixed.bin", 100000);
    Editor e(path);
    Goto(e, 10);
    Type(e, "11");
    Goto(e, 60000, {kSaveYes});
    Type(e, "22");
    Goto(e, 30000, {kSaveNo});
    EXPECT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), 1u);
    Post(e, BMessage(kMsgUndo));
    EXPECT_EQ(Held(e, 10, 1), std::vector<uint8>({PatternByte(10)}));
    Quit(e, {kSaveYes});
    EXPECT_EQ(ReadFile(path), Pattern(100000));
}

// Undos of written edits, then a new edit there (which clears redo), then
// "No": the file still holds the edits, so they are the steps to undo, and
// undoing them asks nothing, since no other program wrote there. The "No"
// comes from a page move, or before Set File Size, which then cuts.
TEST_F(Undo, ANoAfterUndosAndANewEditKeepsTheWrittenEdits)
{
    struct Row {
        const char* name;
        off_t cutTo;  // -1: the page moves instead
    };
    const Row rows[] = {
        {"a page move", -1},
        {"Set File Size, cut", 50000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.WritePattern("undone.bin", 100000);
        const size_t size = row.cutTo < 0 ? 100000 : size_t(row.cutTo);
        Editor e(path);
        Goto(e, 10);
        Type(e, "AABB");
        Goto(e, 60000, {kSaveYes});
        Post(e, BMessage(kMsgUndo));
        Post(e, BMessage(kMsgUndo));
        ASSERT_EQ(e.On([&] { return e.View()->markpos; }), 10);
        Type(e, "CC");
        ASSERT_EQ(Items(e), std::make_pair(true, false));

        if (row.cutTo < 0) {
            Goto(e, 60000, {kSaveNo});
        } else {
            const std::vector<BWindow*> before = testdriver::Windows();
            Post(e, BMessage(kMsgFileSize), {kSaveNo});
            FileSizeWindow* dialog = shelltest::WaitForNewDialog<FileSizeWindow>(before);
            ASSERT_NE(dialog, nullptr);
            const std::string text = std::to_string(row.cutTo);
            ASSERT_WAIT(testdriver::RunOnLooper(
                dialog, [&] { dialog->textcontrol->SetText(text.c_str()); }));
            EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
            EXPECT_EQ(testdriver::WaitForAlert().rfind("Cut \"", 0), 0u);
            EXPECT_WAIT(testdriver::AnswerAlert(1));
            EXPECT_TRUE(shelltest::WaitGone(dialog));
            EXPECT_WAIT(testdriver::WaitUntil([&] { return e.window->sizeDone.load() >= 1; }));
            EXPECT_WAIT(testdriver::WaitIdle(e.window));
        }
        const std::vector<uint8> written = With(Pattern(size), 10, {0xAA, 0xBB});
        ASSERT_EQ(ReadFile(path), written);
        EXPECT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), 2u);
        EXPECT_EQ(Items(e), std::make_pair(true, false));

        // No box may come on the way (Post checks).
        Post(e, BMessage(kMsgUndo));
        Post(e, BMessage(kMsgUndo));
        EXPECT_EQ(Held(e, 10, 2), Slice(10, 2));
        EXPECT_EQ(Items(e), std::make_pair(false, true));
        Quit(e, {kSaveYes});
        EXPECT_EQ(ReadFile(path), Pattern(size));
    }
}

// Set File Size is no step: steps at or past the new end go, one across it
// keeps its part before it.
TEST_F(Undo, StepsPastANewEndOfTheFileAreForgotten)
{
    const std::string path = dir.WritePattern("size.bin", 1000);
    Editor e(path);
    e.On([&] { e.View()->SetSelection(0, 19); });
    testdriver::Shortcut(e.window, 'C');
    Goto(e, 100);
    Type(e, "01");
    Goto(e, 900);
    Type(e, "02");
    Goto(e, 490);
    testdriver::Shortcut(e.window, 'V');
    EXPECT_WAIT(testdriver::WaitIdle(e.window));
    e.On([&] { e.View()->savebuffer(true); });
    ASSERT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), 3u);

    // The dialog's part: the file cut, then the window's restore.
    ASSERT_EQ(truncate(path.c_str(), 500), 0);
    e.On([&] {
        e.window->oldshowoffset = 0;
        e.window->oldbufferoffset = 0;
    });
    Post(e, BMessage(kMsgFileSizeDone));
    const UndoHistory& history = e.View()->History();
    EXPECT_EQ(e.On([&] { return history.CountUndo(); }), 2u);
    EXPECT_EQ(e.On([&] { return history.NextUndo()->position; }), 490);
    EXPECT_EQ(e.On([&] { return history.NextUndo()->before.size(); }), 10u);

    Post(e, BMessage(kMsgUndo));
    Post(e, BMessage(kMsgUndo));
    Post(e, BMessage(kMsgUndo));
    EXPECT_EQ(Items(e), std::make_pair(false, true));
    e.On([&] { e.View()->savebuffer(true); });
    EXPECT_EQ(ReadFile(path), Pattern(500));
}

TEST_F(Undo, ANewEditClearsRedo)
{
    const std::string path = dir.WritePattern("redo.bin", 1000);
    Editor e(path);
    Type(e, "1122");
    testdriver::Shortcut(e.window, 'Z');
    EXPECT_WAIT(testdriver::WaitIdle(e.window));
    EXPECT_EQ(Items(e), std::make_pair(true, true));
    Type(e, "33");
    EXPECT_EQ(Items(e), std::make_pair(true, false));
    testdriver::Shortcut(e.window, 'Y');
    EXPECT_WAIT(testdriver::WaitIdle(e.window));
    EXPECT_EQ(Held(e, 0, 3), std::vector<uint8>({0x11, 0x33, PatternByte(2)}));
}

// A byte that another program wrote since the edit is not overwritten
// unasked; the question says why.
TEST_F(Undo, AByteChangedByAnotherProgramIsOverwrittenOnlyAfterAsking)
{
    struct Row {
        const char* name;
        int32 answer;  // 0 "Cancel", 1 "Undo Anyway"
        uint8 shown;
        bool changed;
    };
    const Row rows[] = {
        {"Cancel", 0, 0x77, false},
        {"Undo Anyway", 1, PatternByte(11), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.WritePattern("other.bin", 100000);
        Editor e(path);
        e.Choose("AutoSave");
        Goto(e, 10);
        Type(e, "AABB");
        Goto(e, 60000);
        // Another program writes over the second typed byte.
        const int fd = open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        const uint8 theirs = 0x77;
        ASSERT_EQ(pwrite(fd, &theirs, 1, 11), 1);
        close(fd);

        const std::vector<std::string> asked = Post(e, BMessage(kMsgUndo), {row.answer});
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("another program at 11 [0xB]"), std::string::npos) << asked[0];
        EXPECT_EQ(Held(e, 11, 1), std::vector<uint8>({row.shown}));
        EXPECT_EQ(Changed(e), row.changed);
        EXPECT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), row.answer == 1 ? 1u : 2u);
        // The first typed byte is the file's still: undone without asking.
        if (row.answer == 1) {
            Post(e, BMessage(kMsgUndo));
            Quit(e);
            EXPECT_EQ(ReadFile(path), Pattern(100000));
        }
    }
}

// Bytes that another program cut from the file cannot be put back: the
// window says so and forgets the steps there, and undo goes on before them.
TEST_F(Undo, AStepInBytesAnotherProgramCutIsToldAndForgotten)
{
    const std::string path = dir.WritePattern("cut.bin", 100000);
    Editor e(path);
    e.Choose("AutoSave");
    Goto(e, 10);
    Type(e, "11");
    Goto(e, 50000);
    Type(e, "22");
    Goto(e, 80000);
    ASSERT_EQ(truncate(path.c_str(), 20000), 0);
    const std::vector<std::string> told = Post(e, BMessage(kMsgUndo), {0});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("now ends at 20000"), std::string::npos) << told[0];
    EXPECT_EQ(e.On([&] { return e.View()->History().CountUndo(); }), 1u);
    Post(e, BMessage(kMsgUndo));
    Quit(e);
    EXPECT_EQ(ReadFile(path), Pattern(20000));
}

// Redo's second key is Ctrl+Y, and no two items of the window share a key.
TEST_F(Undo, CtrlYIsRedosSecondKeyAndNoKeyIsShared)
{
    Editor e(dir.WritePattern("keys.bin", 100));
    e.On([&] {
        uint32 modifiers = 0;
        EXPECT_EQ(e.window->redoitem->SecondShortcut(&modifiers), 'Y');
        EXPECT_EQ(modifiers, uint32(B_COMMAND_KEY));
        std::vector<std::pair<char, uint32>> keys;
        BMenuBar* bar = e.window->KeyMenuBar();
        for (int32 m = 0; m < bar->CountItems(); m++) {
            BMenu* menu = bar->ItemAt(m)->Submenu();
            for (int32 i = 0; menu && i < menu->CountItems(); i++) {
                BMenuItem* item = menu->ItemAt(i);
                uint32 first = 0, second = 0;
                if (const char c = item->Shortcut(&first))
                    keys.emplace_back(char(toupper(c)), first);
                if (const char c = item->SecondShortcut(&second))
                    keys.emplace_back(char(toupper(c)), second);
            }
        }
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    });
}

// --- The history on its own ----------------------------------------------

UndoStep Step(const UndoHistory& history, bool undo)
{
    const UndoStep* step = undo ? history.NextUndo() : history.NextRedo();
    return step ? *step : UndoStep{};
}

TEST(UndoHistoryRules, TheOldestStepsGoFirstBeyondTheBound)
{
    struct Row {
        size_t steps, bytes, limit;
    };
    const Row rows[] = {
        {10, 1, 5 * (2 + UndoHistory::kStepOverhead)},
        {100, 16384, 8 * (2 * 16384 + UndoHistory::kStepOverhead)},
        // One step beyond the bound on its own is kept alone.
        {3, 1000, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.steps);
        UndoHistory history(row.limit);
        std::vector<uint8> bytes(row.bytes);
        for (size_t i = 0; i < row.steps; i++)
            history.Record(off_t(i * row.bytes), bytes.data(), bytes.data(), int32(row.bytes));
        const size_t cost = 2 * row.bytes + UndoHistory::kStepOverhead;
        const size_t kept = std::max<size_t>(1, std::min(row.steps, row.limit / cost));
        EXPECT_EQ(history.CountUndo(), kept);
        EXPECT_EQ(history.Bytes(), kept * cost);
        // The newest are the ones kept.
        EXPECT_EQ(Step(history, true).position, off_t((row.steps - 1) * row.bytes));
    }
    EXPECT_EQ(UndoHistory().Limit(), size_t(64) << 20);
}

TEST(UndoHistoryRules, WritesAndDropsDecideWhatTheFileHolds)
{
    const uint8 a = 1, b = 2;
    UndoHistory history;
    history.Record(10, &a, &b, 1);
    history.Record(20, &a, &b, 1);
    history.Written(0, 16384);
    // An undo dropped unwritten: the file still holds the step, so it counts
    // as done again.
    history.Undone();
    history.Dropped(0, 16384);
    EXPECT_EQ(history.CountUndo(), 2u);
    EXPECT_EQ(history.CountRedo(), 0u);

    // A step of another window, undone and redone but never written, goes
    // when that window is dropped; the others stay.
    history.Record(30000, &a, &b, 1);
    history.Undone();
    history.Redone();
    history.Dropped(20000, 36384);
    EXPECT_EQ(history.CountUndo(), 2u);
    EXPECT_EQ(Step(history, true).position, 20);

    // An undone step that was never written stays undone when dropped.
    history.Undone();
    history.Written(0, 16384);
    history.Redone();
    history.Undone();
    history.Dropped(0, 16384);
    EXPECT_EQ(history.CountUndo(), 1u);
    EXPECT_EQ(history.CountRedo(), 1u);

    // A new edit clears redo; a cut file keeps what lies before its end.
    std::vector<uint8> old(100, 0), now(100, 9);
    history.Record(50, old.data(), now.data(), 100);
    EXPECT_EQ(history.CountRedo(), 0u);
    history.Truncated(60);
    EXPECT_EQ(history.CountUndo(), 2u);
    EXPECT_EQ(Step(history, true).before.size(), 10u);
    history.Truncated(10);
    EXPECT_EQ(history.CountUndo(), 0u);
    EXPECT_EQ(history.Bytes(), 0u);
}

// A written edit undone, then cleared from redo by a new edit: a drop of the
// window brings it back as the newest step, a write-back forgets it, and a
// cut keeps what lies before the new end.
TEST(UndoHistoryRules, AnUndoClearedFromRedoWaitsForTheWriteBack)
{
    struct Row {
        const char* name;
        bool written;
        off_t cut;  // -1: none
        size_t undo;
        off_t next;
        size_t size;
    };
    const Row rows[] = {
        {"dropped", false, -1, 2, 20, 4},
        {"cut, then dropped", false, 22, 2, 20, 2},
        {"written, then dropped", true, -1, 2, 30, 1},
    };
    const uint8 a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UndoHistory history;
        history.Record(10, a, b, 1);
        history.Record(20, a, b, 4);
        history.Written(0, 16384);
        history.Undone();
        history.Record(30, a, b, 1);
        EXPECT_EQ(history.CountRedo(), 0u);
        if (row.written)
            history.Written(0, 16384);
        if (row.cut >= 0)
            history.Truncated(row.cut);
        history.Dropped(0, 16384);
        EXPECT_EQ(history.CountUndo(), row.undo);
        EXPECT_EQ(history.CountRedo(), 0u);
        EXPECT_EQ(Step(history, true).position, row.next);
        EXPECT_EQ(Step(history, true).before.size(), row.size);
        EXPECT_TRUE(Step(history, true).infile);
    }
}

}  // namespace
