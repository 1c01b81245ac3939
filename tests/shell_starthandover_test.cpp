// SPDX-License-Identifier: MIT
// Files that a launcher hands to the program it starts, on the inherited
// pipe: their windows open, and the open panel is neither made nor shown.
// Its own program, since the documents must be there when the application
// is made.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "TempFile.h"
#include "TestProgram.h"
#include "shell_start_harness.h"

namespace {

using starttest::HandOverAtStart;
using starttest::kDocumentsFdVariable;
using starttest::WatchedApp;

testsupport::TempDir* gDir = nullptr;

TEST(StartHandOver, TheFilesWindowsOpenAndNoPanelComes)
{
    const std::string first = gDir->WritePattern("first.bin", 100);
    const std::string second = gDir->WritePattern("second.bin", 200);
    ASSERT_TRUE(HandOverAtStart({first, second}));
    // Should Run() never return, the test ends here instead of hanging.
    alarm(testsupport::AlarmSeconds(60));
    WatchedApp app;
    EXPECT_EQ(getenv(kDocumentsFdVariable), nullptr);
    app.Run();
    alarm(0);

    EXPECT_EQ(app.refsSeen, 1);
    EXPECT_EQ(app.opened, 2);
    EXPECT_FALSE(app.panelAskedFor) << "the panel was shown over the files' windows";
    EXPECT_FALSE(app.panelMade) << "the panel was made although files were handed over";
    ASSERT_EQ(app.titles.size(), 2u);
    for (const std::string& title : app.titles)
        EXPECT_TRUE(title.find("first.bin") != std::string::npos ||
                    title.find("second.bin") != std::string::npos)
            << title;
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    gDir = new testsupport::TempDir();
    const int result = RUN_ALL_TESTS();
    delete gDir;
    return result;
}
