// SPDX-License-Identifier: MIT
#include "NumberDialogLayout.h"

#include "AppDefs.h"
#include "Button.h"
#include "DialogCodes.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "TextControl.h"
#include "Window.h"

// The button names are a contract with PressButtonForKey, which finds them by name. Once added,
// the field belongs to the dialog; the caller gets a pointer for reading it, not for deleting.
BTextControl* AddNumberControls(BWindow* dialog, const char* name, const char* label,
                                const char* text)
{
    auto* field = new BTextControl(BRect(20, 10, 160, 30), name, label, text, nullptr,
                                   B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    // Of the field's 140 units, 60 go to the label and 80 remain for the number.
    field->SetDivider(60);
    dialog->AddChild(field);
    dialog->AddChild(new BButton(BRect(130, 50, 170, 70), "OKbtn", "OK",
                                 new BMessage(kMsgDialogOK), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                 B_WILL_DRAW | B_NAVIGABLE));
    dialog->AddChild(new BButton(BRect(10, 50, 50, 70), "Cancelbtn", "Cancel",
                                 new BMessage(kMsgDialogCancel), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                 B_WILL_DRAW | B_NAVIGABLE));
    // Needs the field to be in the window already, as a view without a window cannot take the
    // focus.
    field->MakeFocus(true);
    return field;
}

bool PressButtonForKey(BWindow* dialog, BMessage* message)
{
    const char* bytes = nullptr;
    if (message->what != B_KEY_DOWN || message->FindString("bytes", &bytes) != B_OK || !bytes)
        return false;
    const char* name = nullptr;
    if (bytes[0] == B_ENTER && bytes[1] == '\0')
        name = "OKbtn";
    else if (bytes[0] == B_ESCAPE && bytes[1] == '\0')
        name = "Cancelbtn";
    // Null for other keys, and also when the dialog has no such button, as when FileSizeWindow
    // could not open its file and added no controls. The caller then dispatches the key normally.
    auto* button = name ? dynamic_cast<BButton*>(dialog->FindView(name)) : nullptr;
    if (!button)
        return false;
    button->Invoke();
    return true;
}
