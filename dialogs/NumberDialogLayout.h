// SPDX-License-Identifier: MIT
// The layout both dialogs share: a labelled number field over "Cancel" and
// "OK", in a dialog of 180 x 80, and the keys that press those buttons.
#pragma once

class BMessage;
class BTextControl;
class BWindow;

// Adds the field (named, labelled, holding the text) and the two buttons to
// the dialog, gives the field the focus, and gives the field back.
BTextControl* AddNumberControls(BWindow* dialog, const char* name, const char* label,
                                const char* text);

// Enter presses OK and Escape presses Cancel, as in every dialog of the
// desktop. A focused button takes Enter itself, so that Enter on Cancel
// cancels. True when the message was such a key and has been handled.
bool PressButtonForKey(BWindow* dialog, BMessage* message);
