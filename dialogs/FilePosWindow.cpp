#include "FilePosWindow.h"

#include <cstdio>

#include "DialogCodes.h"
#include "DialogParent.h"
#include "Message.h"
#include "NumberDialogLayout.h"
#include "NumberText.h"
#include "TextControl.h"

FilePosWindow::FilePosWindow(BRect frame, DialogNumber* position, BWindow* parent)
    : BWindow(frame, "Set File Pos", B_MODAL_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      textcontrol(nullptr), parentwindow(parent), posptr(position)
{
    char text[24];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(posptr ? *posptr : 0));

    textcontrol = AddNumberControls(this, "Poscntrol", "File Pos", text);
}

FilePosWindow::~FilePosWindow()
{
    dialogparent::PostToParent(parentwindow, kMsgFilePosDone);
}

void FilePosWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (!PressButtonForKey(this, message))
        BWindow::DispatchMessage(message, handler);
}

void FilePosWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgDialogCancel:
            Quit();
            break;
        case kMsgDialogOK: {
            // Leniently read: the leading number counts, a number beyond the
            // range reads as the nearest limit, text without one as 0.
            const DialogNumber typed = DialogNumber(ReadTypedNumber(textcontrol->Text()).value);
            // pos lives in the editor window: write it only while that
            // window is there.
            if (posptr)
                dialogparent::WithParent(parentwindow, [this, typed] { *posptr = typed; });
            Quit();
            break;
        }
        default:
            BWindow::MessageReceived(message);
            break;
    }
}
