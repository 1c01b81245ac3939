// SPDX-License-Identifier: MIT
// The end of the desktop session as a session manager brings it: the real
// program registers with a small XSMP manager of the test's own (libSM), which
// asks it to save itself for a logout, lets it interact or not, and ends it.
// Real keys at the real save question; bytes checked on disk, in recovery
// files and on standard error.
#include <X11/SM/SM.h>
#include <dirent.h>
#include <sys/wait.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "Desktop.h"
#include "EditorGrid.h"
#include "EditorSession.h"
#include "Pointer.h"
#include "TempFile.h"
#include "XsmpManager.h"

using namespace e2e;

namespace {

constexpr size_t kFileSize = 4096;  // more than the window shows: typing asks nothing

std::vector<uint8> Pattern(size_t size)
{
    std::vector<uint8> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = testsupport::PatternByte(i);
    return bytes;
}

std::vector<uint8> Typed(uint8 first)
{
    std::vector<uint8> bytes = Pattern(kFileSize);
    bytes[0] = first;
    return bytes;
}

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

// How many lines of the text hold what.
int CountLines(const std::string& text, const std::string& what)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.substr(start, end - start).find(what) != std::string::npos)
            count++;
        start = end + 1;
    }
    return count;
}

class SessionE2E : public EditorSession {
protected:
    void SetUp() override
    {
        EditorSession::SetUp();
        fManager = std::make_unique<XsmpManager>();
        ASSERT_FALSE(fManager->Address().empty()) << fManager->Error();
        AddEnvironment("SESSION_MANAGER=" + fManager->Address());
    }
    void TearDown() override
    {
        EditorSession::TearDown();
        fManager.reset();
    }

    std::string RecoveryFolder() const { return Home() + "/.local/state/Nibblet/recovery"; }

    // Opens the file (the first: starts the program, which then registers
    // with the manager), marks AutoSave when asked and types "hex" over
    // byte 0; gives the window once it has handled the keys.
    WindowInfo OpenTyped(const std::string& name, const std::string& hex, bool autosave)
    {
        const WindowInfo window = Program() ? OpenAnother(name, kFileSize)
                                            : OpenEditor(name, kFileSize);
        if (HasFailure())
            return window;
        EXPECT_TRUE(fManager->WaitFor(
            [](const XsmpManager::Heard& heard) { return heard.registered; }, kReactMs))
            << "the program did not register with the session manager" << State();
        if (autosave)
            ChooseAutoSave(window);
        TypeTo(window, hex);
        const std::string path = Home() + "/" + name;
        std::string why;
        const std::optional<EditorGrid> grid = EditorGrid::Measure(window.id, path, kReactMs, &why);
        EXPECT_TRUE(grid) << why << State();
        if (grid) {
            // Once the title reads out the byte under the pointer, the keys
            // typed before have been handled.
            std::string title;
            EXPECT_TRUE(PointAndWaitForTitle(window.id, grid->HighDigit(3), ReadoutTitle(path, 3),
                                             kReactMs, &title))
                << "the title reads \"" << title << "\"" << State();
            MovePointerAway();
        }
        return window;
    }

    // The save question, once it has the keyboard focus.
    std::optional<WindowInfo> WaitForQuestion()
    {
        const std::optional<WindowInfo> question = WaitForWindow(
            Pid(),
            [](const WindowInfo& each) {
                return !each.name.empty() && each.name[0] != '/' && each.name != "Open";
            },
            kReactMs);
        if (question) {
            EXPECT_TRUE(WaitUntil([&] { return FocusedWindow() == question->id; }, kReactMs))
                << "the question did not get the focus" << State();
        }
        return question;
    }

    bool WindowShown(const WindowInfo& window)
    {
        for (const WindowInfo& each : VisibleWindows(Pid()))
            if (each.id == window.id)
                return true;
        return false;
    }

    // After the manager's Die the program ends by itself, with status 0.
    void ExpectEndsAfterDie()
    {
        fManager->Die();
        const std::optional<int> status = Program()->WaitForExit(kReactMs * 3);
        ASSERT_TRUE(status) << "the session ended, yet the program runs on" << State();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << DescribeStatus(*status) << State();
    }

    void EndWithoutInteraction(bool saveFirst);

    std::unique_ptr<XsmpManager> fManager;
};

bool Saved(const XsmpManager::Heard& heard)
{
    return heard.savesDone > 0;
}

// A logout: the manager lets the program interact, the save question comes
// up, and Escape (Cancel) cancels the logout. Nothing is written, dropped or
// closed: closing the window later asks again, and Yes then writes.
TEST_F(SessionE2E, EscapeAtTheLogoutsQuestionCancelsTheLogout)
{
    const WindowInfo window = OpenTyped("cancelled.bin", "41", false);
    ASSERT_FALSE(HasFailure());
    fManager->SaveYourself(SmSaveBoth, true, SmInteractStyleAny);
    const std::optional<WindowInfo> question = WaitForQuestion();
    ASSERT_TRUE(question) << "the logout asked nothing" << State();
    // Escape answers only after a pause in the typing.
    WaitUntil([] { return false; }, 700);
    ASSERT_TRUE(PressKeys({"Escape"}));
    ASSERT_TRUE(fManager->WaitFor(Saved, kReactMs)) << "the logout waits for ever" << State();

    const XsmpManager::Heard heard = fManager->Snapshot();
    EXPECT_EQ(heard.interactRequests, 1);
    EXPECT_EQ(heard.interactsDone, 1);
    EXPECT_TRUE(heard.cancelShutdown) << "the logout was not cancelled";
    fManager->ShutdownCancelled();
    EXPECT_TRUE(WaitUntilGone(Pid(), question->id, kReactMs)) << State();
    EXPECT_TRUE(WindowShown(window)) << State();
    EXPECT_FALSE(ProgramEnded());
    EXPECT_EQ(testsupport::ReadFile(FilePath()), Pattern(kFileSize));
    EXPECT_TRUE(FilesIn(RecoveryFolder()).empty());

    QuitAnsweringYes(window);
    EXPECT_EQ(testsupport::ReadFile(FilePath()), Typed(0x41));
}

// A logout answered with Y writes the bytes while the logout waits; the
// windows stay until the manager ends the program, which then asks nothing
// and ends. The program asks not to be started again at the next login.
TEST_F(SessionE2E, YAtTheLogoutsQuestionWritesAndTheEndAsksNoMore)
{
    const WindowInfo window = OpenTyped("written.bin", "41", false);
    ASSERT_FALSE(HasFailure());
    fManager->SaveYourself(SmSaveBoth, true, SmInteractStyleAny);
    const std::optional<WindowInfo> question = WaitForQuestion();
    ASSERT_TRUE(question) << "the logout asked nothing" << State();
    // The key answers after a pause in the typing, as a user's does.
    WaitUntil([] { return false; }, 700);
    ASSERT_TRUE(PressKeys({"y"}));
    ASSERT_TRUE(fManager->WaitFor(Saved, kReactMs)) << "the logout waits for ever" << State();

    const XsmpManager::Heard heard = fManager->Snapshot();
    EXPECT_FALSE(heard.cancelShutdown);
    EXPECT_TRUE(heard.saveSuccess);
    EXPECT_EQ(testsupport::ReadFile(FilePath()), Typed(0x41));
    EXPECT_TRUE(WindowShown(window)) << "the window went before the session ended" << State();
    const auto hint = heard.properties.find(SmRestartStyleHint);
    ASSERT_NE(hint, heard.properties.end());
    ASSERT_EQ(hint->second.size(), 1u);
    ASSERT_FALSE(hint->second[0].empty());
    EXPECT_EQ(int(hint->second[0][0]), SmRestartNever);

    ExpectEndsAfterDie();
    EXPECT_TRUE(Boxes().empty());
    EXPECT_TRUE(FilesIn(RecoveryFolder()).empty());
}

// A logout that lets nobody be asked (saveFirst), or an end without any
// save first: no question; AutoSave's bytes are written, the rest kept in a
// recovery file, each told in a line on standard error; the program ends
// with the session, and keeps nothing twice.
void SessionE2E::EndWithoutInteraction(bool saveFirst)
{
    const WindowInfo autosaved = OpenTyped("autosaved.bin", "41", true);
    ASSERT_FALSE(HasFailure());
    const std::string autosavedPath = FilePath();
    const WindowInfo kept = OpenTyped("kept.bin", "42", false);
    ASSERT_FALSE(HasFailure());
    const std::string keptPath = Home() + "/kept.bin";

    if (saveFirst) {
        fManager->SaveYourself(SmSaveBoth, true, SmInteractStyleNone);
        ASSERT_TRUE(fManager->WaitFor(Saved, kReactMs)) << State();
        EXPECT_EQ(fManager->Snapshot().interactRequests, 0);
        EXPECT_TRUE(Boxes().empty()) << "asked without interaction" << State();
        EXPECT_EQ(testsupport::ReadFile(autosavedPath), Typed(0x41));
        EXPECT_EQ(FilesIn(RecoveryFolder()).size(), 1u) << State();
        // The session may still go on: the window keeps its changes too.
        EXPECT_TRUE(WindowShown(kept));
    }
    ExpectEndsAfterDie();

    EXPECT_EQ(testsupport::ReadFile(autosavedPath), Typed(0x41));
    EXPECT_EQ(testsupport::ReadFile(keptPath), Pattern(kFileSize));
    const std::vector<std::string> files = FilesIn(RecoveryFolder());
    ASSERT_EQ(files.size(), 1u) << State();
    EXPECT_NE(files[0].find("/kept.bin."), std::string::npos) << files[0];
    EXPECT_EQ(testsupport::ReadFile(files[0]), std::vector<uint8>{0x42});
    const std::string errors = ErrorOutput();
    EXPECT_EQ(CountLines(errors, "\"" + autosavedPath + "\" from 0[0x0] to 1[0x1] are written"), 1)
        << errors;
    // Told at the save and again at the end, of the one file.
    EXPECT_EQ(CountLines(errors, "\"" + keptPath + "\" from 0[0x0] to 1[0x1] are kept in " +
                                     files[0]),
              saveFirst ? 2 : 1)
        << errors;
}

TEST_F(SessionE2E, ALogoutWithoutInteractionWritesAutoSaveAndKeepsTheRest)
{
    EndWithoutInteraction(true);
}

TEST_F(SessionE2E, AnEndWithoutAnySaveWritesAutoSaveAndKeepsTheRest)
{
    EndWithoutInteraction(false);
}

}  // namespace
