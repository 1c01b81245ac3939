// The layout both dialogs share: a labelled number field over "Cancel" and
// "OK", in a dialog of 180 x 80.
#pragma once

class BTextControl;
class BWindow;

// Adds the field (named, labelled, holding the text) and the two buttons to
// the dialog, gives the field the focus, and gives the field back.
BTextControl* AddNumberControls(BWindow* dialog, const char* name, const char* label,
                                const char* text);
