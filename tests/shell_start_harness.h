// SPDX-License-Identifier: MIT
// Files handed to the program at start as a launcher hands them to a program
// it starts, and an application that notes what the start showed.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "FilePanel.h"
#include "LiveWindows.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletApplication.h"
#include "NibbletWindow.h"
#include "PanelDriver.h"
#include "TestDriver.h"

namespace starttest {

constexpr const char* kDocumentsFdVariable = "NIBBLET_DOCUMENTS_FD";

// Hands the files over as open-with does for a program it starts: a pipe
// with their URIs, written and closed, named in the environment.
inline bool HandOverAtStart(const std::vector<std::string>& paths)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    std::string list;
    for (const std::string& path : paths)
        list += testdriver::FileUrl(path) + "\r\n";
    const bool written = write(ends[1], list.data(), list.size()) == ssize_t(list.size());
    close(ends[1]);
    setenv(kDocumentsFdVariable, std::to_string(ends[0]).c_str(), 1);
    return written;
}

// What the start showed, seen as its loop first turns; then it quits.
class WatchedApp : public NibbletApplication {
public:
    void RefsReceived(BMessage* message) override
    {
        refsSeen++;
        NibbletApplication::RefsReceived(message);
    }

    void ReadyToRun() override
    {
        NibbletApplication::ReadyToRun();
        if (refuseWindows) {
            // The user reads why; the panel comes with the answer.
            told = testdriver::WaitForAlert();
            answered = testdriver::AnswerAlert(0);
            return;
        }
        // Time enough for a panel that would come.
        testdriver::ProcessEvents(500);
        panelMade = testdriver::PanelExists();
        panelAskedFor = openpanel->IsShowing();
        for (BWindow* window : testdriver::Windows())
            testdriver::WithWindow(window, [this](BWindow* live) {
                if (dynamic_cast<NibbletWindow*>(live) && live->IsRunning() && !live->IsHidden())
                    titles.push_back(testsupport::TitleOf(live));
            });
        PostMessage(B_QUIT_REQUESTED);
    }

    void MessageReceived(BMessage* message) override
    {
        NibbletApplication::MessageReceived(message);
        if (message->what == kMsgNotOpenedTold) {
            panelShown = testdriver::WaitForPanel();
            dismissed = panelShown && testdriver::DismissPanel();
        }
    }

    bool refuseWindows = false;
    int refsSeen = 0;
    bool panelMade = true;
    bool panelAskedFor = true;
    std::string told;
    bool answered = false;
    bool panelShown = false;
    bool dismissed = false;
    std::vector<std::string> titles;
};

}  // namespace starttest
