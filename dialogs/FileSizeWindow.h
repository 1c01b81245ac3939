// SPDX-License-Identifier: MIT
// The file size dialog: shows the file's size, grows the file with zero
// bytes or cuts it to the typed size on OK, and tells its editor window with
// 'FSRM' when it ends, however it ends.
#pragma once

#include <string>

#include "FileAccess.h"
#include "Messenger.h"
#include "NumberText.h"
#include "SupportDefs.h"
#include "Window.h"

class BHandler;
class BMessage;
class BTextControl;

class FileSizeWindow : public BWindow {
public:
    // Opens the file for reading and writing. When that fails the dialog
    // has nothing to do: its maker ends it with Quit() instead of showing
    // it (see HoldsFile).
    FileSizeWindow(BRect frame, const char* path, BWindow* parent);
    // Closes the file if it is still open and posts 'FSRM' to the parent,
    // unless Quit() has done so.
    ~FileSizeWindow() override;
    // Closes the file and posts 'FSRM' first, before the dialog leaves the
    // application's windows.
    void Quit() override;

    // 'FSOK' applies the typed size and closes; text that is no size leaves
    // the file and the dialog as they are. 'FSCA' only closes.
    void MessageReceived(BMessage* message) override;
    // Enter presses OK, Escape presses Cancel.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // Whether the constructor could open the file.
    bool HoldsFile() const { return file.IsOpen(); }

    BTextControl* textcontrol;
    BWindow* parentwindow;  // only compared: the window may have gone
    BMessenger parentmessenger;
    std::string filepath;  // the whole path, of any length
    fileaccess::FileDescriptor file;  // open for reading and writing while the dialog runs

private:
    // False when the text is no size the dialog can apply.
    bool TakeTypedSize();
    // False, with the user told and the file unchanged, when the file system
    // refuses the size.
    bool ApplySize(DialogNumber size);
    // Asks before the file is cut from cur to n bytes; true for "Cut".
    bool ConfirmCut(DialogNumber cur, DialogNumber n);
    // A message box on the dialog's thread.
    void Tell(const std::string& text);
    void CloseFile();
    // Closes the file and tells the parent, once.
    void TellParent();
    bool toldparent = false;
    // The file was made shorter: the editor window brings its end on the page.
    bool cutdone = false;
};
