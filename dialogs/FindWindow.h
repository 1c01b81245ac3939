// SPDX-License-Identifier: MIT
// The Find dialog: the pattern (the last one of its editor window, selected),
// hexadecimal bytes or text, "Match case" for text, "Backwards", "Cancel" and
// "Find". Find reads the pattern first: one that cannot be read keeps the
// dialog open with a line that says what is wrong. A good one goes to the
// editor window, which searches, and the dialog closes.
#pragma once

#include "FindPattern.h"
#include "Messenger.h"
#include "Window.h"

class BButton;
class BCheckBox;
class BHandler;
class BMessage;
class BRadioButton;
class BStringView;
class BTextControl;

class FindWindow : public BWindow {
public:
    // The dialog's size; its frame is centred on the editor window.
    static constexpr float kWidth = 320;
    static constexpr float kHeight = 154;

    // On the editor window's thread.
    FindWindow(BRect frame, const FindSettings& settings, BWindow* parent);

    // Find, Cancel, and the choice of hexadecimal bytes or text.
    void MessageReceived(BMessage* message) override;
    // Return presses Find, Escape presses Cancel.
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    // What the controls say now.
    FindSettings Settings() const;

    BTextControl* patterncontrol;
    BRadioButton* hexradio;
    BRadioButton* textradio;
    BCheckBox* casecheck;
    BCheckBox* backwardscheck;
    BStringView* problemline;  // what is wrong with the pattern
    BButton* findbutton;
    BButton* cancelbutton;

private:
    void Find();

    BMessenger parentmessenger;
};
