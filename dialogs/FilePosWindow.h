// SPDX-License-Identifier: MIT
// The file position dialog: shows a file position, and tells the editor
// window with 'FPRM' when it ends, however it ends; after OK the message
// carries the typed position as int64 "pos".
#pragma once

#include "Messenger.h"
#include "NumberText.h"
#include "SupportDefs.h"
#include "Window.h"

class BHandler;
class BMessage;
class BTextControl;

class FilePosWindow : public BWindow {
public:
    // position: the editor window's pos, shown now. On the editor
    // window's thread.
    FilePosWindow(BRect frame, DialogNumber* position, BWindow* parent);
    // Posts 'FPRM' to the parent, when it is still there, unless Quit() has
    // done so.
    ~FilePosWindow() override;
    // Posts 'FPRM' first, before the dialog leaves the application's windows.
    void Quit() override;

    // 'FSOK' stores the typed position, 'FSCA' only closes.
    void MessageReceived(BMessage* message) override;
    // Enter presses OK, Escape presses Cancel.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    BTextControl* textcontrol;
    BWindow* parentwindow;  // only compared: the window may have gone
    BMessenger parentmessenger;
    DialogNumber* posptr;   // read in the constructor only
    DialogNumber typedpos;  // what OK took
    bool typed;

private:
    // Posts 'FPRM', once.
    void TellParent();
    bool toldparent = false;
};
