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
    openpanel->Show();
}

NibbletApplication::~NibbletApplication()
{
    // The panel lives as long as the application.
    delete openpanel;
}

void NibbletApplication::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgOpen:
            openpanel->Show();
            break;
        case kMsgNotOpenedTold:
            // The window that could not be made was the last one.
            if (windows.load() == 0)
                PostMessage(B_QUIT_REQUESTED);
            break;
        case B_CANCEL:
            // A confirmed choice arrives before the panel's B_CANCEL, so
            // only a panel dismissed before any file was opened ends the
            // program.
            if (opened == 0)
                PostMessage(B_QUIT_REQUESTED);
            break;
        default:
            BApplication::MessageReceived(message);
            break;
    }
}

void NibbletApplication::RefsReceived(BMessage* message)
{
    OpenHandedOverFiles(message, [this] {
        opened++;
        return CascadedFrame(opened);
    });
}
