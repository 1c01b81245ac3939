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

#include "SupportDefs.h"
#include "Window.h"

class BHexView;
class BMenu;
class BMenuBar;
class BMenuItem;
class BMessage;
class BView;

// Editor windows constructed whose QuitRequested has not run yet. Touched
// from several threads.
extern std::atomic<int32> windows;

class NibbletWindow : public BWindow {
public:
    // The creator shows the window.
    NibbletWindow(BRect frame, const char* path);
    ~NibbletWindow() override;

    void MessageReceived(BMessage* message) override;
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

    // Undo, Redo, Paste Desktop Clipboard to Mark (UndoCommands.cpp).
    void UndoCommand(BMessage* message);

    // Show Values (ValuesCommands.cpp).
    void ToggleValues(BMessage* message);

    // Show Overview (OverviewCommands.cpp).
    void ToggleOverview(BMessage* message);

    BView* menubar = nullptr;
    BView* valuespanel = nullptr;   // under the hex view while shown
    BView* overviewbar = nullptr;   // right of the hex view while shown

    void ToggleMark(BMessage* message);
    void OpenDroppedFiles(BMessage* message);
    void OpenFileSizeDialog();
    // cut: the dialog made the file shorter.
    void RestoreAfterFileSize(bool cut);
    void OpenFilePosDialog();
    void MoveMarkToPos();
    void Unselect();
};
