// SPDX-License-Identifier: MIT
// The save question's three answers, given with the keys a user presses:
// "Cancel" (Escape, the question's close box) undoes what asked, "No" (N)
// drops the changes, "Yes" (Y, Return) writes them. Whatever asked, Cancel
// leaves the window, its changes, the mark and the page as they were.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AlertDriver.h"
#include "InterfaceDefs.h"
#include "DialogCodes.h"
#include "MessageCodes.h"
#include "TempFile.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using shelltest::IsAlive;
using shelltest::WaitGone;
using testsupport::PatternByte;
using testsupport::ReadFile;

// How the user answers the question.
enum class Answer { ClickCancel, Escape, CloseBox, KeyN, KeyY, Return };

// Gives the answer once the question is up. The pause first: a key typed
// into the window a moment before counts as typing, which no key answers.
bool Give(Answer answer)
{
    if (testdriver::WaitForAlert().empty())
        return false;
    if (answer != Answer::ClickCancel && answer != Answer::CloseBox)
        testdriver::ProcessEvents(600);
    switch (answer) {
        case Answer::ClickCancel:
            return testdriver::AnswerAlert(testsupport::kSaveCancel);
        case Answer::Escape:
            return testdriver::AlertKey(B_ESCAPE);
        case Answer::CloseBox:
            return testdriver::CloseAlert();
        case Answer::KeyN:
            return testdriver::AlertKey('n');
        case Answer::KeyY:
            return testdriver::AlertKey('y');
        case Answer::Return:
            return testdriver::AlertKey(B_ENTER);
    }
    return false;
}

struct SaveQuestion : ::testing::Test {
    // The test's windows never bring the count to 0.
    shelltest::OtherWindowOpen other;
    testsupport::TempDir dir;
};

struct Place {
    off_t mark, show, offset;
    bool changed;
    bool operator==(const Place&) const = default;
};

Place PlaceOf(Editor& editor)
{
    return editor.On([&] {
        BHexView* v = editor.View();
        return Place{v->markpos, v->showoffset, v->offset, v->changed};
    });
}

std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << "mark " << p.mark << ", page " << p.offset << "+" << p.show
               << (p.changed ? ", changed" : ", clean");
}

TEST_F(SaveQuestion, OffersCancelNoAndYesWithTheKeysOfNoAndYesShown)
{
    const std::string file = dir.WritePattern("labels.bin", 100);
    Editor editor(file);
    testdriver::TypeText(editor.window, "41");
    testdriver::CloseWindow(editor.window);
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_EQ(testdriver::AlertButtonsOnScreen(),
              (std::vector<std::string>{"Cancel", "No", "Yes"}));
    EXPECT_EQ(testdriver::AlertButtonKey(0), "");
    EXPECT_EQ(testdriver::AlertButtonKey(1), "N");
    EXPECT_EQ(testdriver::AlertButtonKey(2), "Y");
    ASSERT_TRUE(Give(Answer::Escape));
    EXPECT_TRUE(IsAlive(editor.window));
}

// Closing: Cancel keeps the window and its changes; No closes without
// writing; Yes writes and closes.
TEST_F(SaveQuestion, EachAnswerToTheQuestionOfAClose)
{
    struct Case {
        const char* name;
        Answer answer;
        bool closes;
        uint8 expected;  // byte 0 on disk afterwards
    };
    const Case cases[] = {
        {"Cancel clicked", Answer::ClickCancel, false, PatternByte(0)},
        {"Escape", Answer::Escape, false, PatternByte(0)},
        {"the question's close box", Answer::CloseBox, false, PatternByte(0)},
        {"N", Answer::KeyN, true, PatternByte(0)},
        {"Y", Answer::KeyY, true, 0x41},
        {"Return", Answer::Return, true, 0x41},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.WritePattern(std::string("close-") + c.name, 100);
        auto* editor = new Editor(file);
        testdriver::TypeText(editor->window, "41");
        testdriver::CloseWindow(editor->window);
        ASSERT_TRUE(Give(c.answer)) << testdriver::DescribeAlerts();
        if (c.closes) {
            EXPECT_TRUE(WaitGone(editor->window));
            editor->window = nullptr;
        } else {
            testdriver::ProcessEvents(200);
            ASSERT_TRUE(IsAlive(editor->window)) << "the window closed after Cancel";
            EXPECT_EQ(testdriver::CountAlerts(), 0);
            EXPECT_TRUE(editor->On([&] { return editor->View()->changed; }));
            EXPECT_EQ(editor->On([&] { return editor->View()->data[0]; }), 0x41);
        }
        EXPECT_EQ(ReadFile(file)[0], c.expected);
        EXPECT_EQ(ReadFile(file)[1], PatternByte(1));
        if (!c.closes) {
            // Asked again, the question comes again.
            testdriver::CloseWindow(editor->window);
            ASSERT_TRUE(Give(Answer::KeyY));
            EXPECT_TRUE(WaitGone(editor->window));
            editor->window = nullptr;
            EXPECT_EQ(ReadFile(file)[0], 0x41);
        }
        delete editor;
    }
}

// Leaving the file window asks; Cancel keeps the mark and the page where
// they were, with the change, whichever way the page was to move.
TEST_F(SaveQuestion, CancelKeepsMarkAndPageWhereverThePageWasToGo)
{
    // Each moves on until the question comes; gives the place just before
    // the step that asked.
    using Leave = std::function<Place(Editor&)>;
    auto pressUntilAsked = [](uint32 key, uint32 modifiers) {
        return [key, modifiers](Editor& e) {
            Place last = PlaceOf(e);
            for (int i = 0; i < 3000; i++) {
                last = PlaceOf(e);
                testdriver::KeyClick(e.window, key, modifiers);
                if (testdriver::CountAlerts() > 0)
                    break;
            }
            return last;
        };
    };
    struct Case {
        const char* name;
        Leave leave;
    };
    const Case cases[] = {
        {"Goto", [](Editor& e) {
             const Place last = PlaceOf(e);
             BMessage goto30000(kMsgFilePosDone);
             goto30000.AddInt64("pos", 30000);
             EXPECT_TRUE(testdriver::PostToWindow(e.window, &goto30000));
             return last;
         }},
        {"Page Down", pressUntilAsked(B_PAGE_DOWN, 0)},
        {"Down", pressUntilAsked(B_DOWN_ARROW, 0)},
        {"Shift+Page Down", pressUntilAsked(B_PAGE_DOWN, B_SHIFT_KEY)},
        {"the wheel", [](Editor& e) {
             const Place last = PlaceOf(e);
             // Far more lines down than the file window holds.
             testdriver::Wheel(e.window, BPoint(100, 100), -120 * 2000);
             return last;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.WritePattern(std::string("leave-") + c.name, 50000);
        Editor editor(file);
        testdriver::TypeText(editor.window, "41");
        ASSERT_TRUE(PlaceOf(editor).changed);
        const Place before = c.leave(editor);
        ASSERT_TRUE(Give(Answer::Escape)) << testdriver::DescribeAlerts();
        ASSERT_WAIT(testdriver::WaitIdle(editor.window));
        EXPECT_EQ(PlaceOf(editor), before);
        EXPECT_EQ(editor.On([&] { return editor.View()->data[0]; }), 0x41);
        EXPECT_EQ(ReadFile(file)[0], PatternByte(0));
        // The next step asks again, and Yes writes and moves on.
        c.leave(editor);
        ASSERT_TRUE(Give(Answer::KeyY)) << testdriver::DescribeAlerts();
        ASSERT_WAIT(testdriver::WaitIdle(editor.window));
        EXPECT_EQ(ReadFile(file)[0], 0x41);
        EXPECT_FALSE(PlaceOf(editor).changed);
        EXPECT_NE(PlaceOf(editor).offset, 0);
    }
}

}  // namespace
