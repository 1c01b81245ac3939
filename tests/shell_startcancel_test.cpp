// SPDX-License-Identifier: MIT
// Dismissing the open panel at start, before any file was opened, ends the
// application: Run() returns. Its own program, since the application quits.
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "NibbletApplication.h"
#include "PanelDriver.h"
#include "TestProgram.h"

namespace {

// Dismisses the panel as soon as the application runs.
class DismissingApp : public NibbletApplication {
public:
    void ReadyToRun() override
    {
        NibbletApplication::ReadyToRun();
        dismissed = testdriver::DismissPanel();
    }
    bool dismissed = false;
};

TEST(Start, DismissingThePanelBeforeAnyFileEndsTheProgram)
{
    // Should Run() never return, the test ends here instead of hanging.
    alarm(testsupport::AlarmSeconds(60));
    DismissingApp app;
    app.Run();
    alarm(0);
    EXPECT_TRUE(app.dismissed);
    EXPECT_EQ(app.opened, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::InitTestProgram(&argc, argv);
    return RUN_ALL_TESTS();
}
