// SPDX-License-Identifier: MIT
// The program ends when its last editor window closes: that window's close
// asks the application to quit, and Run() returns; closing an earlier one
// does not. Its own program, since the application quits.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Entry.h"
#include "Message.h"
#include "NibbletApplication.h"
#include "NibbletWindow.h"
#include "TempFile.h"
#include "TestDriver.h"
#include "TestProgram.h"
#include "Waits.h"

namespace {

// Opens two files as the desktop hands them over, then closes their windows
// one after the other as their close boxes do.
class ClosingApp : public NibbletApplication {
public:
    void ReadyToRun() override
    {
        BMessage refs(B_REFS_RECEIVED);
        for (const std::string& file : files) {
            entry_ref ref(file.c_str());
            refs.AddRef("refs", &ref);
        }
        RefsReceived(&refs);
        BWindow* first = testdriver::FindWindow(files[0].c_str());
        BWindow* second = testdriver::FindWindow(files[1].c_str());
        if (!first || !second)
            return;
        EXPECT_WAIT(testdriver::WaitIdle(first));
        EXPECT_WAIT(testdriver::WaitIdle(second));
        countAtStart = windows.load();

        EXPECT_TRUE(testdriver::PostToWindow(first, B_QUIT_REQUESTED));
        EXPECT_WAIT(testdriver::WaitUntil([&] { return testdriver::FindWindow(files[0].c_str()) == nullptr; }));
        testdriver::ProcessEvents(200);
        // Still running: the other window is there.
        secondAliveAfterFirst = testdriver::FindWindow(files[1].c_str()) == second;
        countAfterFirst = windows.load();
        EXPECT_TRUE(testdriver::PostToWindow(second, B_QUIT_REQUESTED));
    }

    std::vector<std::string> files;
    int countAtStart = -1;
    int countAfterFirst = -1;
    bool secondAliveAfterFirst = false;
};

TEST(LastWindow, ClosingTheLastEditorWindowEndsTheProgram)
{
    testsupport::TempDir dir;
    // Should Run() never return, the test ends here instead of hanging.
    alarm(testsupport::AlarmSeconds(60));
    ClosingApp app;
    app.files = {dir.WritePattern("first.bin", 100), dir.WritePattern("second.bin", 100)};
    app.Run();
    alarm(0);
    EXPECT_EQ(app.countAtStart, 2);
    EXPECT_TRUE(app.secondAliveAfterFirst);
    EXPECT_EQ(app.countAfterFirst, 1);
    EXPECT_EQ(windows.load(), 0);
    EXPECT_EQ(app.opened, 2);
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    return RUN_ALL_TESTS();
}
