// SPDX-License-Identifier: MIT
#include "NibbletApplication.h"

#include "AppDefs.h"
#include "HandOver.h"
#include "FilePanel.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"
#include "WindowFrames.h"

NibbletApplication::NibbletApplication() : BApplication(kNibbletSignature)
{
    openpanel = new BFilePanel(B_OPEN_PANEL, nullptr, nullptr, 0, true, nullptr, nullptr, false,
                               true);
    openpanel->SetPanelDirectory("/boot/home");
    opened = 0;
    panelonly = false;
}

NibbletApplication::~NibbletApplication()
{
    // The panel lives as long as the application.
    delete openpanel;
}

void NibbletApplication::ReadyToRun()
{
    // Files handed over at start open in place of the panel, which would
    // otherwise lie over them and take their keys. A start whose files
    // all failed shows it once the user has read why (kMsgNotOpenedTold).
    if (opened == 0 && windows.load() == 0)
        openpanel->Show();
}

void NibbletApplication::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgOpen:
            openpanel->Show();
            break;
        case kMsgNotOpenedTold:
            // The window that could not be made was to be the only one: the
            // user gets the panel to choose again, not an empty screen.
            if (windows.load() == 0) {
                panelonly = true;
                if (!openpanel->IsShowing())
                    openpanel->Show();
            }
            break;
        case B_CANCEL:
            // A confirmed choice arrives before the panel's B_CANCEL, so
            // only a panel dismissed before any file was opened ends the
            // program.
            if (opened == 0 || panelonly)
                PostMessage(B_QUIT_REQUESTED);
            break;
        default:
            BApplication::MessageReceived(message);
            break;
    }
}

bool NibbletApplication::QuitRequested()
{
    const BMessage* current = CurrentMessage();
    bool lastWindowClosed = false;
    if (current && current->what == B_QUIT_REQUESTED &&
        current->FindBool(kLastWindowClosedField, &lastWindowClosed) == B_OK && lastWindowClosed &&
        (windows.load() > 0 || DocumentsWaiting()))
        return false;
    return BApplication::QuitRequested();
}

void NibbletApplication::RefsReceived(BMessage* message)
{
    const int32 before = opened;
    OpenHandedOverFiles(message, [this] {
        opened++;
        return CascadedFrame(opened);
    });
    // A window was tried: should it fail too, its message shows the panel
    // again once read.
    if (opened != before)
        panelonly = false;
}
