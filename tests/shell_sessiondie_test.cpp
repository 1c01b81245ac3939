// SPDX-License-Identifier: MIT
// The session manager ends the program without asking: no question is shown
// from then on (one that waits gives -1), every editor window writes what
// AutoSave covers and keeps the rest in a recovery file, says so on
// standard error, and the program quits. The end stays for the rest of the
// process, so this test has a program of its own.
#include <dirent.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Alert.h"
#include "MenuDriver.h"
#include "SessionEnding.h"
#include "TempFile.h"
#include "shell_harness.h"

namespace {

using shelltest::IsAlive;
using testsupport::PatternByte;
using testsupport::ReadFile;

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

NibbletWindow* OpenTyped(const std::string& path, const char* typed)
{
    auto* window = new NibbletWindow(BRect(75, 75, 598, 367), path.c_str());
    window->Show();
    EXPECT_WAIT(testdriver::WaitIdle(window));
    testdriver::TypeText(window, typed);
    EXPECT_WAIT(testdriver::WaitIdle(window));
    return window;
}

TEST(SessionDie, EveryWindowWritesOrKeepsItsBytesAndTheProgramQuits)
{
    testsupport::TempDir dir;
    const std::string state = dir.Path() + "/state";
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string recovery = state + "/Nibblet/recovery";
    const std::string autosavedPath = dir.WritePattern("die-autosaved.bin", 100);
    const std::string keptPath = dir.WritePattern("die-kept.bin", 100);
    const std::string askingPath = dir.WritePattern("die-asking.bin", 100);

    NibbletWindow* autosaved = OpenTyped(autosavedPath, "41");
    BMenuItem* item = testsupport::RunOn(autosaved, [&] {
        return autosaved->KeyMenuBar()->FindItem("AutoSave");
    });
    ASSERT_TRUE(testdriver::ChooseItem(autosaved, item));
    NibbletWindow* kept = OpenTyped(keptPath, "42");
    // A window whose save question is up as the session ends.
    NibbletWindow* asking = OpenTyped(askingPath, "43");
    testdriver::CloseWindow(asking);
    ASSERT_NE(testdriver::WaitForAlert(), "");

    testing::internal::CaptureStderr();
    platform::EndSessionUnattended();
    const bool gone = testdriver::WaitUntil([&] {
        return !IsAlive(autosaved) && !IsAlive(kept) && !IsAlive(asking);
    });
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gone) << "a window stayed";
    EXPECT_EQ(testdriver::CountAlerts(), 0);

    EXPECT_EQ(ReadFile(autosavedPath).at(0), 0x41);
    EXPECT_EQ(ReadFile(keptPath).at(0), PatternByte(0));
    EXPECT_EQ(ReadFile(askingPath).at(0), PatternByte(0));
    const std::vector<std::string> files = FilesIn(recovery);
    ASSERT_EQ(files.size(), 2u) << told;
    for (const std::string& file : files)
        EXPECT_EQ(ReadFile(file).size(), 1u) << file;
    const auto toldOnce = [&told](const std::string& path, const char* what) {
        return shelltest::CountOccurrences(told, "\"" + path + "\" from 0[0x0] to 1[0x1] " + what);
    };
    EXPECT_EQ(toldOnce(autosavedPath, "are written"), 1) << told;
    EXPECT_EQ(toldOnce(keptPath, "are kept in "), 1) << told;
    EXPECT_EQ(toldOnce(askingPath, "are kept in "), 1) << told;

    // A question asked now is not shown.
    EXPECT_EQ((new BAlert("", "Later?", "No", "Yes"))->Go(), -1);
}

}  // namespace
