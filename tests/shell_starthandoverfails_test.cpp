// SPDX-License-Identifier: MIT
// Files handed over at start for which no window can be made: the user
// reads why and then gets the open panel, whose dismissal ends the program.
// Its own program, since the documents must be there when the application is
// made and the application quits.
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

TEST(StartHandOver, WhenNoWindowCanBeMadeThePanelComesAfterTheMessageAndItsDismissalEnds)
{
    const std::string file = gDir->WritePattern("refused.bin", 100);
    ASSERT_TRUE(HandOverAtStart({file}));
    alarm(testsupport::AlarmSeconds(60));
    testdriver::RefuseThreadStarts(1);
    WatchedApp app;
    app.refuseWindows = true;
    app.Run();
    testdriver::RefuseThreadStarts(0);
    alarm(0);

    EXPECT_EQ(app.refsSeen, 1);
    EXPECT_NE(app.told.find("refused.bin\": the system has no threads or memory left for it. "
                            "It was not opened."),
              std::string::npos)
        << app.told;
    EXPECT_TRUE(app.answered);
    EXPECT_TRUE(app.panelShown) << "nothing was left on screen";
    EXPECT_TRUE(app.dismissed);
    EXPECT_EQ(windows.load(), 0);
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
