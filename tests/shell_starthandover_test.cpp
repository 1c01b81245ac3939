// Files that a launcher hands to the program it starts, on the inherited
// pipe: their windows open before the open panel is even made, and the panel
// still comes after them, as at every start. Its own program, since the
// documents must be there when the application is made.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FilePanel.h"
#include "NibbletApplication.h"
#include "NibbletWindow.h"
#include "PanelDriver.h"
#include "TempFile.h"
#include "LiveWindows.h"
#include "TestDriver.h"
#include "TestProgram.h"

namespace {

constexpr const char* kDocumentsFdVariable = "NIBBLET_DOCUMENTS_FD";

std::string UriFromPath(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            char escape[4];
            snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

// Hands the files over as open-with does for a program it starts: a pipe
// with their URIs, written and closed, named in the environment.
bool HandOverAtStart(const std::vector<std::string>& paths)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    std::string list;
    for (const std::string& path : paths)
        list += UriFromPath(path) + "\r\n";
    const bool written = write(ends[1], list.data(), list.size()) == ssize_t(list.size());
    close(ends[1]);
    setenv(kDocumentsFdVariable, std::to_string(ends[0]).c_str(), 1);
    return written;
}

class WatchedApp : public NibbletApplication {
public:
    void RefsReceived(BMessage* message) override
    {
        refsSeen++;
        panelMadeBefore = testdriver::PanelExists();
        panelAskedFor = openpanel->IsShowing();
        NibbletApplication::RefsReceived(message);
    }

    void ReadyToRun() override
    {
        panelShown = testdriver::WaitForPanel();
        for (BWindow* window : testdriver::Windows())
            testdriver::WithWindow(window, [this](BWindow* live) {
                if (dynamic_cast<NibbletWindow*>(live) && live->IsRunning() && !live->IsHidden())
                    titles.push_back(testsupport::TitleOf(live));
            });
        PostMessage(B_QUIT_REQUESTED);
    }

    int refsSeen = 0;
    bool panelMadeBefore = true;
    bool panelAskedFor = false;
    bool panelShown = false;
    std::vector<std::string> titles;
};

testsupport::TempDir* gDir = nullptr;

TEST(StartHandOver, TheFilesWindowsOpenBeforeThePanelIsMadeAndThePanelStillComes)
{
    const std::string first = gDir->WritePattern("first.bin", 100);
    const std::string second = gDir->WritePattern("second.bin", 200);
    ASSERT_TRUE(HandOverAtStart({first, second}));
    // Should Run() never return, the test ends here instead of hanging.
    alarm(testsupport::AlarmSeconds(60));
    WatchedApp app;
    EXPECT_EQ(getenv(kDocumentsFdVariable), nullptr);
    EXPECT_FALSE(testdriver::PanelExists()) << "the panel was made before the files were opened";
    app.Run();
    alarm(0);

    EXPECT_EQ(app.refsSeen, 1);
    EXPECT_FALSE(app.panelMadeBefore) << "the panel was made before the files' windows";
    EXPECT_TRUE(app.panelAskedFor) << "the panel counts as shown from the start";
    EXPECT_EQ(app.opened, 2);
    EXPECT_TRUE(app.panelShown) << "no panel came after the files' windows";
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
