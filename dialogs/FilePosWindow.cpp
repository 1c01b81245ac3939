// SPDX-License-Identifier: MIT
#include "FilePosWindow.h"

#include <cstdio>

#include "DialogCodes.h"
#include "Message.h"
#include "NumberDialogLayout.h"
#include "NumberText.h"
#include "TextControl.h"

FilePosWindow::FilePosWindow(BRect frame, DialogNumber* position, BWindow* parent)
    : BWindow(frame, "Set File Pos", B_MODAL_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      textcontrol(nullptr), parentwindow(parent), posptr(position), typedpos(0), typed(false)
{
    // Made on the editor window's thread, which opens the dialog.
    if (parent)
        parentmessenger = BMessenger(parent);
    char text[24];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(posptr ? *posptr : 0));

    textcontrol = AddNumberControls(this, "Poscntrol", "File Pos", text);
}

FilePosWindow::~FilePosWindow()
{
    TellParent();
}

void FilePosWindow::Quit()
{
    // Whoever sees the dialog gone finds the editor window told already.
    TellParent();
    BWindow::Quit();
}

void FilePosWindow::TellParent()
{
    if (toldparent)
        return;
    toldparent = true;
    // The typed position travels in the message: the editor window may be
    // gone by now, and then the post fails and nothing of it is touched.
    BMessage done(kMsgFilePosDone);
    if (typed)
        done.AddInt64("pos", int64(typedpos));
    parentmessenger.SendMessage(&done);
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
            typedpos = DialogNumber(ReadTypedNumber(textcontrol->Text()).value);
            typed = posptr != nullptr;
            Quit();
            break;
        }
        default:
            BWindow::MessageReceived(message);
            break;
    }
}
