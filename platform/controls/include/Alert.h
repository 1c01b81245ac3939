// SPDX-License-Identifier: MIT
// A question box with up to three buttons, in the order given: the last is
// the default (Return), the first answers Escape and the box's close box.
// A button may have a key of its own (SetShortcut), shown underlined in its
// label. No other key answers, nor a repeated key, nor any key while the user
// is still typing; a click on a button always does. A close request for the
// window that asks is taken by that window after the answer.
#pragma once

#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "SupportDefs.h"

class BInvoker;

class BAlert {
public:
    BAlert(const char* title, const char* text, const char* button0,
           const char* button1 = nullptr, const char* button2 = nullptr,
           button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
    ~BAlert();

    // Shows the box, waits for the answer and deletes the alert. Gives the
    // index of the pressed button (its close box answers as the escape
    // button), or -1 when the question could not be asked or answered: the
    // box went with its window, or the display has gone (then at once, also
    // for a box that is waiting).
    // On a window's thread the window publishes its picture first and keeps
    // its lock; on the main thread the box runs a nested event loop.
    int32 Go();
    // Shows the box and returns at once; the alert is deleted once it is
    // answered. The invoker, which the alert takes over, is then invoked
    // with its message and "which", the index of the pressed button (-1
    // when the box went otherwise). Nothing waits: this is how the main
    // thread tells the user something.
    status_t Go(BInvoker* invoker);

    // The key (a letter or digit, either case) that answers with the
    // button at index. Set before Go.
    void SetShortcut(int32 index, char key);
    // Which button Return answers (the last unless said otherwise) and which
    // Escape and the close box answer (the first unless said otherwise).
    void SetDefaultButton(int32 index);
    void SetEscapeButton(int32 index);

    const char* Title() const { return fTitle.c_str(); }
    const char* Text() const { return fText.c_str(); }
    int32 CountButtons() const { return int32(fButtons.size()); }

private:
    std::string fTitle;
    std::string fText;
    std::vector<std::string> fButtons;
    std::vector<char> fShortcuts;  // per button; 0 for none
    int32 fDefault = -1;           // -1: the last button
    int32 fEscape = -1;            // -1: the first button
    alert_type fType;
};
