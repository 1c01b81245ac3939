// SPDX-License-Identifier: MIT
// The application object as the program makes it: the open panel at start,
// one cascaded editor window per chosen or handed-over file (the last
// reference first), what is skipped, and the Open command. This program's
// application is the real NibbletApplication.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandOver.h"
#include "NibbletApplication.h"
#include "PanelDriver.h"
#include "TempFile.h"
#include "WindowFrames.h"
#include "shell_harness.h"

namespace {

NibbletApplication* gApp = nullptr;

using shelltest::NewWindows;

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? buffer : path;
}

std::vector<NibbletWindow*> EditorWindows()
{
    return testsupport::WindowsOfType<NibbletWindow>();
}

struct ApplicationTest : ::testing::Test {
    // Hands the application a B_REFS_RECEIVED message, as the desktop does,
    // and gives the windows it opened.
    std::vector<BWindow*> Hand(const std::vector<std::string>& paths, size_t expected)
    {
        return shelltest::HandRefs(paths, expected, 50);
    }

    static testsupport::TempDir* dir;
    // Windows of the tests stay open between them: closing the last one would
    // end the application.
    static shelltest::OtherWindowOpen* another;
};

testsupport::TempDir* ApplicationTest::dir = nullptr;
shelltest::OtherWindowOpen* ApplicationTest::another = nullptr;

TEST_F(ApplicationTest, ThePanelAtStartOpensOneCascadedWindowPerChosenFile)
{
    const std::vector<std::string> files = {RealPath(dir->WritePattern("a.bin", 10)),
                                            RealPath(dir->WritePattern("b.bin", 20)),
                                            RealPath(dir->WritePattern("c.bin", 30))};
    ASSERT_WAIT(testdriver::WaitForPanel());
    const std::vector<BWindow*> before = testdriver::Windows();
    ASSERT_WAIT(testdriver::ChooseInPanel(files));
    ASSERT_WAIT(testdriver::WaitUntil([&] { return NewWindows(before).size() == 3; }));
    // The panel's B_CANCEL follows its choice; nothing quits.
    testdriver::ProcessEvents(300);
    std::vector<BWindow*> added = NewWindows(before);
    ASSERT_EQ(added.size(), 3u);
    const BRect frames[] = {BRect(75, 75, 598, 367), BRect(100, 100, 623, 392),
                            BRect(125, 125, 648, 417)};
    std::set<std::string> titles;
    for (size_t i = 0; i < added.size(); i++) {
        ASSERT_TRUE(testsupport::IsOfType<NibbletWindow>(added[i]));
        EXPECT_EQ(added[i]->Frame(), frames[i]) << i;
        titles.insert(testsupport::TitleOf(added[i]));
    }
    EXPECT_EQ(titles, std::set<std::string>(files.begin(), files.end()));
    EXPECT_EQ(gApp->opened, 3);
    for (BWindow* window : added)
        EXPECT_TRUE(shelltest::IsAlive(window));
}

TEST_F(ApplicationTest, HandedOverFilesOpenLastReferenceFirst)
{
    const std::vector<std::string> files = {RealPath(dir->WritePattern("x.bin", 10)),
                                            RealPath(dir->WritePattern("y.bin", 20)),
                                            RealPath(dir->WritePattern("z.bin", 30))};
    const int32 k = gApp->opened;
    std::vector<BWindow*> added = Hand(files, 3);
    ASSERT_EQ(added.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(testsupport::TitleOf(added[i]), files[2 - i]) << i;
        EXPECT_EQ(added[i]->Frame(), CascadedFrame(k + int32(i) + 1)) << i;
    }
    EXPECT_EQ(gApp->opened, k + 3);
}

TEST_F(ApplicationTest, FoldersAndUnreadableReferencesOpenNothing)
{
    const std::string folder = RealPath(dir->Path()) + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string target = RealPath(dir->WritePattern("target.bin", 10));
    const std::string link = RealPath(dir->Path()) + "/link-to-target";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    const int32 k = gApp->opened;

    EXPECT_TRUE(Hand({folder}, 0).empty());
    EXPECT_TRUE(Hand({RealPath(dir->Path()) + "/missing.bin"}, 0).empty());
    EXPECT_EQ(gApp->opened, k);
    BMessage wrongType(B_REFS_RECEIVED);
    wrongType.AddString("refs", target.c_str());
    const std::vector<BWindow*> before = testdriver::Windows();
    EXPECT_WAIT(testdriver::PostAndWait(be_app, &wrongType));
    BMessage none(B_REFS_RECEIVED);
    EXPECT_WAIT(testdriver::PostAndWait(be_app, &none));
    testdriver::ProcessEvents(100);
    EXPECT_TRUE(NewWindows(before).empty());
    EXPECT_EQ(gApp->opened, k);

    // With a folder in between, the file still opens; a link is followed.
    std::vector<BWindow*> added = Hand({link, folder}, 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(testsupport::TitleOf(added[0]), target);
    EXPECT_EQ(added[0]->Frame(), CascadedFrame(k + 1));
    EXPECT_EQ(gApp->opened, k + 1);
}

TEST_F(ApplicationTest, OpenShowsThePanelAgainAndDismissingItKeepsTheProgramRunning)
{
    std::vector<NibbletWindow*> editors = EditorWindows();
    ASSERT_FALSE(editors.empty());
    testdriver::Shortcut(editors.front(), 'O');
    ASSERT_WAIT(testdriver::WaitForPanel());
    ASSERT_WAIT(testdriver::DismissPanel());
    testdriver::ProcessEvents(300);
    for (NibbletWindow* editor : editors)
        EXPECT_TRUE(shelltest::IsAlive(editor));
}

TEST_F(ApplicationTest, WindowsOpenedLaterStillCascadeAfterAllEarlierOnes)
{
    std::vector<NibbletWindow*> editors = EditorWindows();
    ASSERT_GE(editors.size(), 2u);
    for (size_t i = 1; i < editors.size(); i++)
        shelltest::CloseAndWait(editors[i]);
    const int32 k = gApp->opened;
    std::vector<BWindow*> added = Hand({RealPath(dir->WritePattern("later.bin", 10))}, 1);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->Frame(), CascadedFrame(k + 1));
    // With four opened before it, the fifth lies at (175, 175, 698, 467).
    EXPECT_EQ(CascadedFrame(5), BRect(175, 175, 698, 467));
}

// One hand-over naming a file many times (a script, a careless selection)
// opens at most kMaxWindowsPerHandOver windows and says once how many files
// it did not open.
TEST_F(ApplicationTest, AHandOverOpensABoundedNumberOfWindowsAndSaysHowManyItDidNot)
{
    const std::string file = RealPath(dir->WritePattern("many.bin", 10));
    const int32 before = windows.load();
    const std::vector<std::string> paths(kMaxWindowsPerHandOver + 6, file);
    std::vector<BWindow*> added = Hand(paths, size_t(kMaxWindowsPerHandOver));
    EXPECT_EQ(added.size(), size_t(kMaxWindowsPerHandOver));
    EXPECT_EQ(windows.load(), before + kMaxWindowsPerHandOver);
    const std::string message = testdriver::WaitForAlert();
    EXPECT_EQ(message, "6 of the 70 files handed over were not opened: one hand-over opens at "
                       "most 64 windows.");
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    testdriver::ProcessEvents(100);
    EXPECT_EQ(testdriver::CountAlerts(), 0) << "one message for the whole hand-over";
    for (BWindow* window : added)
        shelltest::CloseAndWait(window);
    EXPECT_EQ(windows.load(), before);
}

// A window whose thread cannot be made is skipped with a message, and the
// rest of the hand-over with it; the counts stay true, and the windows open
// before go on.
TEST_F(ApplicationTest, AWindowThatCannotBeMadeIsSkippedWithAMessage)
{
    const std::vector<std::string> files = {RealPath(dir->WritePattern("t1.bin", 10)),
                                            RealPath(dir->WritePattern("t2.bin", 20)),
                                            RealPath(dir->WritePattern("t3.bin", 30))};
    const std::vector<NibbletWindow*> open = EditorWindows();
    const int32 count = windows.load();
    const int32 shown = be_app->CountWindows();
    // The last reference opens first; the second window cannot be made.
    std::vector<BWindow*> added = Hand({files[2]}, 1);
    ASSERT_EQ(added.size(), 1u);
    testdriver::RefuseThreadStarts(1);
    std::vector<BWindow*> more = Hand({files[0], files[1]}, 0);
    testdriver::RefuseThreadStarts(0);
    EXPECT_TRUE(more.empty());
    const std::string message = testdriver::WaitForAlert();
    EXPECT_EQ(message, "No window could be made for \"" + files[1] +
                           "\": the system has no threads or memory left for it. It and 1 more "
                           "file were not opened.");
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    EXPECT_EQ(windows.load(), count + 1);
    EXPECT_EQ(be_app->CountWindows(), shown + 1);
    for (NibbletWindow* editor : open)
        EXPECT_TRUE(shelltest::IsAlive(editor));

    // Threads to be had again, the same files open.
    more = Hand({files[0], files[1]}, 2);
    EXPECT_EQ(more.size(), 2u);
    more.push_back(added[0]);
    for (BWindow* window : more)
        shelltest::CloseAndWait(window);
    EXPECT_EQ(windows.load(), count);
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    // The program's application, which shows its open panel as its loop
    // first turns: nothing was handed over.
    NibbletApplication app;
    app.ReadyToRun();
    gApp = &app;
    ApplicationTest::dir = new testsupport::TempDir();
    ApplicationTest::another = new shelltest::OtherWindowOpen();
    const int result = RUN_ALL_TESTS();
    for (NibbletWindow* editor : EditorWindows())
        shelltest::CloseAndWait(editor);
    delete ApplicationTest::another;
    delete ApplicationTest::dir;
    return result;
}
