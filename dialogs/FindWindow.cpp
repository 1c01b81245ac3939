// SPDX-License-Identifier: MIT
#include "FindWindow.h"

#include "AppDefs.h"
#include "Button.h"
#include "CheckBox.h"
#include "DialogCodes.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "RadioButton.h"
#include "StringView.h"
#include "TextControl.h"

namespace {

// Stays inside the dialog: both radio buttons send it to the window, and only MessageReceived acts
// on it.
constexpr uint32 kMsgModeChosen = FourCC('F', 'D', 'M', 'D');
constexpr uint32 kFollow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kFlags = B_WILL_DRAW | B_NAVIGABLE;

}  // namespace

FindWindow::FindWindow(BRect frame, const FindSettings& settings, BWindow* parent)
    : BWindow(frame, "Find", B_MODAL_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE)
{
    // Without a parent the messenger keeps its default state, with no target; Find() ignores the
    // result of its send and closes the dialog either way.
    if (parent)
        parentmessenger = BMessenger(parent);

    patterncontrol = new BTextControl(BRect(10, 10, 310, 32), "Patterncntrol", "Find",
                                      settings.text.c_str(), nullptr, kFollow, kFlags);
    // The label takes 40 of the field's 300 units, so the text begins at x = 10 + 40 = 50, in line
    // with the radio buttons and check boxes below.
    patterncontrol->SetDivider(40);
    AddChild(patterncontrol);

    hexradio = new BRadioButton(BRect(50, 38, 160, 58), "Hexradio", "Hex bytes",
                                new BMessage(kMsgModeChosen), kFollow, kFlags);
    textradio = new BRadioButton(BRect(170, 38, 280, 58), "Textradio", "Text",
                                 new BMessage(kMsgModeChosen), kFollow, kFlags);
    // Both have the same parent, and that makes them one group: turning one on turns its sibling
    // off.
    AddChild(hexradio);
    AddChild(textradio);
    (settings.hex ? hexradio : textradio)->SetValue(B_CONTROL_ON);

    // The check boxes carry no message: their state is read by Settings() when it is needed.
    casecheck = new BCheckBox(BRect(50, 62, 160, 82), "Casecheck", "Match case", nullptr,
                              kFollow, kFlags);
    backwardscheck = new BCheckBox(BRect(170, 62, 280, 82), "Backwardscheck", "Backwards",
                                   nullptr, kFollow, kFlags);
    casecheck->SetValue(settings.matchCase ? B_CONTROL_ON : B_CONTROL_OFF);
    // Only disabled, not cleared: the tick is still there when the user goes back to text.
    casecheck->SetEnabled(!settings.hex);
    backwardscheck->SetValue(settings.backwards ? B_CONTROL_ON : B_CONTROL_OFF);
    AddChild(casecheck);
    AddChild(backwardscheck);

    problemline = new BStringView(BRect(10, 86, 310, 118), "Problemline", "", kFollow);
    AddChild(problemline);

    cancelbutton = new BButton(BRect(10, 124, 80, 146), "Cancelbtn", "Cancel",
                               new BMessage(kMsgDialogCancel), kFollow, kFlags);
    findbutton = new BButton(BRect(240, 124, 310, 146), "Findbtn", "Find",
                             new BMessage(kMsgDialogOK), kFollow, kFlags);
    findbutton->MakeDefault(true);
    AddChild(cancelbutton);
    AddChild(findbutton);

    // The text is selected, so that typing replaces the last pattern.
    patterncontrol->MakeFocus(true);
}

// Hexadecimal is read as "text is not chosen", so one radio button decides the mode. The case flag
// is reported as ticked even in hexadecimal mode, where its box is disabled.
FindSettings FindWindow::Settings() const
{
    FindSettings settings;
    settings.text = patterncontrol->Text();
    settings.hex = textradio->Value() == B_CONTROL_OFF;
    settings.matchCase = casecheck->Value() == B_CONTROL_ON;
    settings.backwards = backwardscheck->Value() == B_CONTROL_ON;
    return settings;
}

// The parse here only decides whether the pattern is readable. The message carries the text and
// flags as typed, not the parsed pattern, so its receiver has to parse them itself.
void FindWindow::Find()
{
    const FindSettings settings = Settings();
    const ParsedPattern parsed = ParseFindSettings(settings);
    if (!parsed.ok) {
        problemline->SetText(parsed.error.c_str());
        return;
    }
    BMessage run(kMsgFindRun);
    run.AddString("text", settings.text.c_str());
    run.AddBool("hex", settings.hex);
    run.AddBool("matchcase", settings.matchCase);
    run.AddBool("backwards", settings.backwards);
    parentmessenger.SendMessage(&run);
    // Comes last: quitting destroys the window, and with it the messenger and the controls used
    // above.
    Quit();
}

void FindWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    const char* bytes = nullptr;
    // Exactly one byte is wanted: an empty string or a character of several UTF-8 bytes goes on to
    // the normal dispatch.
    if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK && bytes &&
        bytes[0] != '\0' && bytes[1] == '\0') {
        if (bytes[0] == B_ENTER) {
            // Invoking the button sends its own message, so a key takes the same path through
            // MessageReceived as a click.
            findbutton->Invoke();
            return;
        }
        if (bytes[0] == B_ESCAPE) {
            cancelbutton->Invoke();
            return;
        }
    }
    BWindow::DispatchMessage(message, handler);
}

void FindWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgDialogOK:
            Find();
            break;
        case kMsgDialogCancel:
            Quit();
            break;
        case kMsgModeChosen:
            // Case is a question of letters: hexadecimal bytes have none.
            casecheck->SetEnabled(textradio->Value() == B_CONTROL_ON);
            // The complaint was about the pattern as read in the previous mode, so it no longer
            // applies.
            problemline->SetText("");
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}
