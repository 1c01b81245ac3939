// The editor window: the file's path as its title, a menu bar with the menus
// File, Selection, Data Bytes and Info, and one hex view below the bar. It
// dispatches the menu commands, opens windows for dropped files, keeps the
// program-wide count of editor windows and asks the application to quit
// when the last one closes.
#pragma once

#include <sys/types.h>

#include <atomic>

#include "SupportDefs.h"
#include "Window.h"

class BHexView;
class BMenuBar;
class BMenuItem;
class BMessage;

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

private:
    BMenuBar* BuildMenuBar(BMenuItem** autosaveitem, BMenuItem** hexitem);
    void ToggleMark(BMessage* message);
    void OpenDroppedFiles(BMessage* message);
    void OpenFileSizeDialog();
    void RestoreAfterFileSize();
    void OpenFilePosDialog();
    void MoveMarkToPos();
    void Unselect();
};
