// The file position dialog: shows a file position, stores the typed one
// into its editor window's pos on OK, and tells the editor window with
// 'FPRM' when it ends, however it ends.
#pragma once

#include "NumberText.h"
#include "SupportDefs.h"
#include "Window.h"

class BHandler;
class BMessage;
class BTextControl;

class FilePosWindow : public BWindow {
public:
    // position: the editor window's pos, shown now and set on OK.
    FilePosWindow(BRect frame, DialogNumber* position, BWindow* parent);
    // Posts 'FPRM' to the parent.
    ~FilePosWindow() override;

    // 'FSOK' stores the typed position, 'FSCA' only closes.
    void MessageReceived(BMessage* message) override;
    // Enter presses OK, Escape presses Cancel.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    BTextControl* textcontrol;
    BWindow* parentwindow;
    DialogNumber* posptr;
};
