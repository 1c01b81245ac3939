// SPDX-License-Identifier: MIT
// Real editor windows for the shell's and the dialogs' tests: made on the main
// thread as the application makes them, shown, and closed through their
// QuitRequested so that the window count stays true.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <source_location>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "Application.h"
#include "BHexView.h"
#include "SaveAnswers.h"
#include "Entry.h"
#include "LiveWindows.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuDriver.h"
#include "MenuItem.h"
#include "Message.h"
#include "NibbletWindow.h"
#include "OverviewBar.h"
#include "Output.h"
#include "TestDriver.h"
#include "TestProgram.h"
#include "Waits.h"
#include "Window.h"

namespace shelltest {

using testdriver::IsAlive;
using testsupport::IsOfType;
using testsupport::TitleOf;
using testsupport::WindowsOfType;

// Whether the window goes within the time: a question, which the caller
// checks (a window that must stay is asked this too).
inline bool WaitGone(BWindow* window, int timeoutMs = 5000)
{
    return testdriver::WaitUntil([window] { return !IsAlive(window); }, timeoutMs);
}

// The windows made after the given snapshot, oldest first.
inline std::vector<BWindow*> NewWindows(const std::vector<BWindow*>& before)
{
    std::vector<BWindow*> added;
    for (BWindow* window : testdriver::Windows())
        if (std::find(before.begin(), before.end(), window) == before.end())
            added.push_back(window);
    return added;
}

// Asks the window to close as its close box does, answering a save question
// with "No", and waits until it has gone and the application has handled
// what its going posted. The last editor window's close asks the application
// to quit, and a quit that waited for the window to go comes again just as
// it goes: left queued, it would close the next window the test opens.
inline void CloseAndWait(BWindow* window)
{
    if (!testdriver::PostToWindow(window, B_QUIT_REQUESTED))
        return;  // gone already
    const bool gone = testsupport::WaitFor(
        [window] {
            if (testdriver::CountAlerts() > 0) {
                EXPECT_WAIT(testsupport::DeclineAlert());
            }
            return !IsAlive(window);
        },
        "a window asked to close to go");
    if (gone) {
        EXPECT_WAIT(testdriver::WaitIdle(be_app));
    }
}

// Counts one more editor window for as long as it lives, so that closing the
// test's own windows never brings the count to 0 (which would ask the test
// program's application to quit).
struct OtherWindowOpen {
    OtherWindowOpen() { windows.fetch_add(1); }
    ~OtherWindowOpen() { windows.fetch_sub(1); }
};

// An editor window that counts the dialogs' reports it has handled.
class ObservedWindow : public NibbletWindow {
public:
    using NibbletWindow::NibbletWindow;
    void MessageReceived(BMessage* message) override
    {
        NibbletWindow::MessageReceived(message);
        if (message->what == FourCC('F', 'S', 'R', 'M'))
            sizeDone++;
        else if (message->what == FourCC('F', 'P', 'R', 'M'))
            posDone++;
    }
    std::atomic<int> sizeDone{0};
    std::atomic<int> posDone{0};
};

// One editor window on a file.
class Editor {
public:
    explicit Editor(const std::string& path, BRect frame = BRect(75, 75, 598, 367))
    {
        window = new ObservedWindow(frame, path.c_str());
        window->Show();
        EXPECT_WAIT(testdriver::WaitIdle(window));
    }
    ~Editor() { CloseAndWait(window); }

    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // Runs f on the window's thread and gives its result.
    template <typename F>
    auto On(F f, std::source_location here = std::source_location::current())
    {
        return testsupport::RunOn(window, f, here);
    }

    BHexView* View() const { return window->hexview; }

    // Posts a command and waits until it has been handled.
    bool Command(uint32 what)
    {
        BMessage message(what);
        return testdriver::PostAndWait(window, &message);
    }

    BMenuItem* Item(const char* label)
    {
        return On([&] { return window->KeyMenuBar()->FindItem(label); });
    }

    bool Marked(const char* label)
    {
        return On([&] { return window->KeyMenuBar()->FindItem(label)->IsMarked(); });
    }

    // Waits until the overview bar, when it is shown, has mapped the whole
    // file: until then its thread opens the file now and then.
    bool WaitMapped()
    {
        return testsupport::WaitFor(
            [this] {
                return On([this] {
                    auto* bar = dynamic_cast<OverviewBar*>(window->FindView("OverviewBar"));
                    return !bar || bar->MapComplete();
                });
            },
            "the overview bar's map to be complete");
    }

    // Chooses the menu item as a click on it does, and waits until the
    // window has handled it.
    bool Choose(const char* label) { return testdriver::ChooseItem(window, Item(label)); }

    ObservedWindow* window = nullptr;
};

// Hands the files to the application in one B_REFS_RECEIVED, as the desktop
// does, and gives the windows that appeared: waits for the expected number,
// then settleMs more for any beyond it.
inline std::vector<BWindow*> HandRefs(const std::vector<std::string>& paths, size_t expected,
                                      int settleMs)
{
    const std::vector<BWindow*> before = testdriver::Windows();
    BMessage message(B_REFS_RECEIVED);
    for (const std::string& path : paths) {
        entry_ref ref(path.c_str());
        message.AddRef("refs", &ref);
    }
    EXPECT_WAIT(testdriver::PostAndWait(be_app, &message));
    testsupport::WaitFor([&] { return NewWindows(before).size() >= expected; },
                         std::to_string(expected) + " new windows", 2000);
    testdriver::ProcessEvents(settleMs);
    return NewWindows(before);
}

// The dialog of type Dialog that opened since the snapshot, once it has
// handled its first messages; null, and the test fails, when none appeared.
template <typename Dialog>
Dialog* WaitForNewDialog(const std::vector<BWindow*>& before)
{
    Dialog* dialog = nullptr;
    testsupport::WaitFor(
        [&] {
            const std::vector<Dialog*> dialogs = WindowsOfType<Dialog>(NewWindows(before));
            dialog = dialogs.empty() ? nullptr : dialogs.front();
            return dialog != nullptr;
        },
        "a new dialog");
    if (dialog) {
        EXPECT_WAIT(testdriver::WaitIdle(dialog));
    }
    return dialog;
}

// Sends the command that opens a dialog of type Dialog and gives that
// dialog, shown and with the title expected; null, and the test fails, when
// none appeared.
template <typename Dialog>
Dialog* OpenDialog(Editor& editor, uint32 command, const char* title)
{
    const std::vector<BWindow*> before = testdriver::Windows();
    if (!editor.Command(command))
        return nullptr;
    Dialog* dialog = WaitForNewDialog<Dialog>(before);
    if (dialog) {
        EXPECT_EQ(TitleOf(dialog), title);
    }
    return dialog;
}

// Sends cancel to every dialog of type Dialog still open and waits until
// they are gone: one that a failed test left open would be found by the next.
template <typename Dialog>
void CancelDialogs(uint32 cancel)
{
    for (Dialog* dialog : WindowsOfType<Dialog>())
        if (testdriver::PostToWindow(dialog, cancel))
            testsupport::WaitGone(dialog);
}

using testsupport::CountOccurrences;
using testsupport::StdoutCapture;

}  // namespace shelltest
