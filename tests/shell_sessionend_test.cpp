// SPDX-License-Identifier: MIT
// The end of the desktop session with real editor windows: while the session
// manager lets the user be asked, each window with changes asks its usual
// save question and the end waits for the answers; Cancel in any window
// cancels the end with nothing dropped; without interaction, AutoSave's
// bytes are written and the rest kept in recovery files, told on standard
// error. The manager's answers come through a stand-in; the questions, the
// keys and the files are real.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AlertDriver.h"
#include "InterfaceDefs.h"
#include "Repeating.h"
#include "SessionEnding.h"
#include "TempFile.h"
#include "shell_harness.h"

namespace {

using shelltest::Editor;
using shelltest::IsAlive;
using testsupport::PatternByte;
using testsupport::ReadFile;

// The session manager's side of the talk.
struct Manager : platform::SessionManagerAnswers {
    explicit Manager(bool interaction) : interaction(interaction) {}
    bool AllowsInteraction() override
    {
        asked++;
        return interaction;
    }
    void Cancel() override { cancelled++; }

    bool interaction;
    int asked = 0;
    int cancelled = 0;
};

// How the user answers one question.
struct Reply {
    enum How { Click, Key } how;
    uint32 value;  // the button, or the key
    // Runs as the question is up, before the answer.
    std::function<void()> before;
};
Reply Click(int32 button, std::function<void()> before = {})
{
    return {Reply::Click, uint32(button), std::move(before)};
}
Reply Key(uint32 key)
{
    return {Reply::Key, key, {}};
}

// A user at the desktop while the end waits: answers the questions as they
// come up, in order, and notes their texts. Questions beyond the replies are
// noted and left open (the test then fails on the count).
class User {
public:
    explicit User(std::vector<Reply> replies)
        : fReplies(std::move(replies)), fRepeat(20, [this] { Look(); })
    {
    }
    std::vector<std::string> questions;

private:
    void Look()
    {
        if (testdriver::CountAlerts() == 0) {
            fSeen = false;
            return;
        }
        if (!fSeen) {
            fSeen = true;
            fSince = std::chrono::steady_clock::now();
            questions.push_back(testdriver::WaitForAlert(0));
        }
        if (fNext >= fReplies.size())
            return;
        const Reply& reply = fReplies[fNext];
        if (reply.how == Reply::Key) {
            // Keys answer after a pause in the typing only.
            if (std::chrono::steady_clock::now() - fSince < std::chrono::milliseconds(700))
                return;
        }
        fNext++;
        if (reply.before)
            reply.before();
        bool answered = reply.how == Reply::Click ? testdriver::AnswerAlert(int32(reply.value))
                                                  : testdriver::AlertKey(reply.value);
        EXPECT_TRUE(answered) << "the question stayed: " << questions.back();
        fSeen = false;
    }

    std::vector<Reply> fReplies;
    size_t fNext = 0;
    bool fSeen = false;
    std::chrono::steady_clock::time_point fSince;
    testdriver::Repeating fRepeat;
};

// Sets an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : fName(name)
    {
        if (const char* old = getenv(name))
            fOld = old, fHad = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (fHad)
            setenv(fName, fOld.c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    const char* fName;
    std::string fOld;
    bool fHad = false;
};

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    return names;
}

struct SessionEnd : ::testing::Test {
    shelltest::OtherWindowOpen other;
    testsupport::TempDir dir;

    // An editor on a file of 100 pattern bytes whose byte 0 the user typed
    // over with value (none: left clean).
    std::unique_ptr<Editor> Open(const std::string& name, const char* typed, bool autosave = false)
    {
        auto editor = std::make_unique<Editor>(dir.WritePattern(name, 100));
        if (autosave) {
            EXPECT_TRUE(editor->Choose("AutoSave"));
        }
        if (typed) {
            testdriver::TypeText(editor->window, typed);
            EXPECT_WAIT(testdriver::WaitIdle(editor->window));
        }
        return editor;
    }

    static std::string Path(Editor& editor)
    {
        return editor.On([&] { return std::string(editor.View()->filename); });
    }
    static bool Changed(Editor& editor)
    {
        return editor.On([&] { return editor.View()->changed; });
    }
    // Byte 0 as the window shows it.
    static uint8 Shown(Editor& editor)
    {
        return editor.On([&] {
            uint8 byte = 0;
            editor.View()->ReadShown(0, &byte, 1);
            return byte;
        });
    }
    static uint8 OnDisk(Editor& editor) { return ReadFile(Path(editor)).at(0); }
};

// A window without changes is not asked; "Yes" writes, "No" drops once every
// window has answered, and the windows stay open: the session ends after.
TEST_F(SessionEnd, AsksEachWindowWithChangesAndEndsAfterYesAndNo)
{
    auto yes = Open("yes.bin", "41");
    auto clean = Open("clean.bin", nullptr);
    auto no = Open("no.bin", "42");
    Manager manager(true);
    User user({Click(testsupport::kSaveYes), Key('n')});

    EXPECT_TRUE(platform::CommitSessionData(manager));

    ASSERT_EQ(user.questions.size(), 2u) << testdriver::DescribeAlerts();
    EXPECT_NE(user.questions[0].find(Path(*yes)), std::string::npos) << user.questions[0];
    EXPECT_NE(user.questions[1].find(Path(*no)), std::string::npos) << user.questions[1];
    EXPECT_EQ(manager.cancelled, 0);
    EXPECT_EQ(OnDisk(*yes), 0x41);
    EXPECT_FALSE(Changed(*yes));
    EXPECT_EQ(OnDisk(*no), PatternByte(0));
    EXPECT_FALSE(Changed(*no));
    EXPECT_EQ(Shown(*no), PatternByte(0)) << "the view still shows the dropped byte";
    for (Editor* editor : {yes.get(), clean.get(), no.get()})
        EXPECT_TRUE(IsAlive(editor->window));
}

// Cancel, clicked or Escape, in any window cancels the end: a "No" given
// before it drops nothing, and the windows after it are not asked.
TEST_F(SessionEnd, CancelInAnyWindowCancelsTheEndAndKeepsEveryChange)
{
    struct Case {
        const char* name;
        std::vector<Reply> replies;
        size_t asked;
    };
    const Case cases[] = {
        {"Cancel clicked at the first", {Click(testsupport::kSaveCancel)}, 1},
        {"No, then Escape", {Key('n'), Key(B_ESCAPE)}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = Open(std::string("first-") + c.name, "41");
        auto second = Open(std::string("second-") + c.name, "42");
        Manager manager(true);
        User user(c.replies);

        EXPECT_FALSE(platform::CommitSessionData(manager));

        EXPECT_EQ(user.questions.size(), c.asked);
        EXPECT_EQ(manager.cancelled, 1);
        for (Editor* editor : {first.get(), second.get()}) {
            EXPECT_TRUE(IsAlive(editor->window));
            EXPECT_TRUE(Changed(*editor));
            EXPECT_EQ(OnDisk(*editor), PatternByte(0));
        }
        EXPECT_EQ(Shown(*first), 0x41);
        EXPECT_EQ(Shown(*second), 0x42);
    }
}

// Bytes typed into a window after its "No", while a later window asks, are
// the user's going on with it: they are not dropped.
TEST_F(SessionEnd, BytesTypedAfterTheNoStay)
{
    auto first = Open("typed-after.bin", "41");
    auto second = Open("asks-later.bin", "42");
    Manager manager(true);
    User user({Key('n'), Click(testsupport::kSaveYes, [&] {
                   testdriver::TypeText(first->window, "43");
                   EXPECT_WAIT(testdriver::WaitIdle(first->window));
               })});

    EXPECT_TRUE(platform::CommitSessionData(manager));

    EXPECT_EQ(user.questions.size(), 2u);
    EXPECT_TRUE(Changed(*first));
    EXPECT_EQ(Shown(*first), 0x41);
    EXPECT_EQ(OnDisk(*first), PatternByte(0));
    EXPECT_EQ(OnDisk(*second), 0x42);
}

// With AutoSave the window writes without a question, as it does when it
// closes; a "Yes" that cannot write (the file has gone) tells why and
// cancels the end, since the bytes are nowhere but in the window.
TEST_F(SessionEnd, AutoSaveWritesUnaskedAndAFailedWriteCancelsTheEnd)
{
    auto autosaved = Open("autosaved.bin", "41", true);
    auto gone = Open("gone.bin", "42");
    const std::string gonePath = Path(*gone);
    ASSERT_EQ(unlink(gonePath.c_str()), 0);
    Manager manager(true);
    User user({Click(testsupport::kSaveYes), Click(0)});

    EXPECT_FALSE(platform::CommitSessionData(manager));

    ASSERT_EQ(user.questions.size(), 2u) << "only the window without AutoSave asks";
    EXPECT_NE(user.questions[0].find(gonePath), std::string::npos);
    EXPECT_NE(user.questions[1].find("were not written"), std::string::npos) << user.questions[1];
    EXPECT_EQ(manager.cancelled, 1);
    EXPECT_EQ(OnDisk(*autosaved), 0x41);
    EXPECT_FALSE(Changed(*autosaved));
    EXPECT_TRUE(Changed(*gone));
    // Leaving, the user drops them (the harness answers "No").
}

// Without interaction nothing is asked: AutoSave's bytes are written, the
// rest is kept in a recovery file, one line on standard error for each file,
// and the windows keep their changes, as the session may go on. A second
// such end keeps nothing twice.
TEST_F(SessionEnd, WithoutInteractionWritesAutoSaveAndKeepsTheRestInARecoveryFile)
{
    const std::string state = dir.Path() + "/state";
    ScopedEnv xdg("XDG_STATE_HOME", state);
    const std::string recovery = state + "/Nibblet/recovery";
    auto autosaved = Open("unattended-autosaved.bin", "41", true);
    auto kept = Open("unattended-kept.bin", "42");
    auto clean = Open("unattended-clean.bin", nullptr);
    Manager manager(false);
    User user({});

    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::CommitSessionData(manager));
    const std::string told = testing::internal::GetCapturedStderr();

    EXPECT_EQ(manager.asked, 1);
    EXPECT_TRUE(user.questions.empty()) << user.questions.front();
    EXPECT_EQ(OnDisk(*autosaved), 0x41);
    EXPECT_EQ(OnDisk(*kept), PatternByte(0));
    EXPECT_EQ(OnDisk(*clean), PatternByte(0));
    const std::vector<std::string> files = FilesIn(recovery);
    ASSERT_EQ(files.size(), 1u) << told;
    EXPECT_EQ(ReadFile(files[0]), std::vector<uint8>{0x42});
    EXPECT_EQ(shelltest::CountOccurrences(told, "\n"), 2) << told;
    EXPECT_NE(told.find("\"" + Path(*autosaved) + "\" from 0[0x0] to 1[0x1] are written"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("\"" + Path(*kept) + "\" from 0[0x0] to 1[0x1] are kept in " + files[0]),
              std::string::npos)
        << told;
    EXPECT_TRUE(Changed(*kept));
    EXPECT_EQ(Shown(*kept), 0x42);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::CommitSessionData(manager));
    const std::string again = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FilesIn(recovery).size(), 1u);
    EXPECT_NE(again.find("are kept in " + files[0]), std::string::npos) << again;
}

}  // namespace
