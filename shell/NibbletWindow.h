// SPDX-License-Identifier: MIT
// The editor window: the file's path as its title, a menu bar with the menus
// File, Edit, Selection, Data Bytes and Info, and one hex view below the bar,
// with the overview bar at its right and the values panel under it when
// they are shown. It
// dispatches the menu commands, opens windows for dropped files, keeps the
// program-wide count of editor windows and asks the application to quit
// when the last one closes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <memory>

#include "SupportDefs.h"
#include "Window.h"

class BHexView;
class BMenu;
class BMenuBar;
class BMenuItem;
class BMessage;
class BView;
class HexViewWatcher;
struct FindSettings;
struct FindState;

// Editor windows constructed whose QuitRequested has not run yet. Touched
// from several threads.
extern std::atomic<int32> windows;

class NibbletWindow : public BWindow {
public:
    // The creator shows the window.
    NibbletWindow(BRect frame, const char* path);
    ~NibbletWindow() override;

    void MessageReceived(BMessage* message) override;
    // While a search runs, Escape stops it and other keys wait for its end.
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    // Writes changed bytes back (after the question unless AutoSave is
    // marked), counts the window out and answers true; false, and the window
    // stays open, when the bytes could not be written and the user did not
    // drop them.
    bool QuitRequested() override;
    // For a window whose thread could not be started: counts it out and
    // deletes it, without asking the application to quit. True when no
    // editor window is left.
    bool Discard();

    BHexView* hexview;
    off_t oldshowoffset;    // the view's place while the file size dialog is open
    off_t oldbufferoffset;
    off_t pos;              // handed to the file position dialog and back

    // Items of the added menus, for their commands to mark or enable.
    BMenuItem* undoitem = nullptr;
    BMenuItem* redoitem = nullptr;
    BMenuItem* valuesitem = nullptr;
    BMenuItem* overviewitem = nullptr;

    // The range of Find's last match, first and last position; false, and
    // -1 in both, when there is none.
    bool LastMatch(off_t* first, off_t* last) const;
    // Whether a search of this window runs now; safe from any thread.
    bool IsFinding() const;

    // Places the hex view, the overview bar (at the right, beside the view)
    // and the values panel (under both, the window's whole width) for the
    // window's size; a part not shown takes no room. With neither shown the
    // view covers the whole window below the menu bar.
    void ArrangeViews();

private:
    BMenuBar* BuildMenuBar(BMenuItem** autosaveitem, BMenuItem** hexitem);
    BMenu* BuildEditMenu();

    // Added commands, each feature in a file of its own.
    // Find, Find Next, Find Previous (FindCommands.cpp).
    void FindCommand(BMessage* message);
    void OpenFindDialog();
    void StartFind(const FindSettings& settings);
    void FindProgress(BMessage* message);
    void FindDone(BMessage* message);
    void StopFind();
    // Puts the view (a line or a progress bar; null: none) at the bottom.
    void ShowFindLine(BView* line);

    // Undo, Redo, Paste Desktop Clipboard to Mark (UndoCommands.cpp).
    void UndoCommand(BMessage* message);
    // Undo and Redo are enabled while there is something to undo or redo.
    void WatchUndo();
    // After a copy: the internal buffer's bytes go to the desktop's
    // clipboard too.
    void CopyToDesktop();
    std::unique_ptr<HexViewWatcher> undowatcher;

    // The end of the desktop session (SessionCommands.cpp).
    void SessionCommand(BMessage* message);

    // Show Values (ValuesCommands.cpp).
    void ToggleValues(BMessage* message);

    // Show Overview (OverviewCommands.cpp).
    void ToggleOverview(BMessage* message);
    // Adds or removes the overview bar and arranges the views for it.
    void SetOverviewShown(bool shown);
    // The last match of a search as a tick on the bar, when both are there.
    void ShowMatchOnOverview();

    BView* menubar = nullptr;
    BView* valuespanel = nullptr;   // under the hex view while shown
    BView* overviewbar = nullptr;   // right of the hex view while shown
    BView* findline = nullptr;      // at the very bottom while shown
    std::unique_ptr<FindState> findstate;

    void ToggleMark(BMessage* message);
    void OpenDroppedFiles(BMessage* message);
    void OpenFileSizeDialog();
    // cut: the dialog made the file shorter.
    void RestoreAfterFileSize(bool cut);
    void OpenFilePosDialog();
    void MoveMarkToPos();
    void Unselect();
};
