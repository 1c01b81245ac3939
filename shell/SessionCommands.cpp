// SPDX-License-Identifier: MIT
// The end of the desktop session, as an editor window takes part in it: its
// unsaved bytes are asked about, or written and kept without asking, by the
// hex view.
#include "BHexView.h"
#include "Message.h"
#include "NibbletWindow.h"
#include "SessionEnd.h"

void NibbletWindow::SessionCommand(BMessage* message)
{
    switch (message->what) {
        case B_SESSION_END_REQUESTED: {
            const int32 answer = hexview->AskBeforeSessionEnd();
            if (answer >= 0)
                message->AddInt32("answer", answer);
            break;
        }
        case B_SESSION_DISCARD_CHANGES:
            hexview->DiscardForSessionEnd();
            break;
        case B_SESSION_ENDS_UNATTENDED: {
            bool final = false;
            message->FindBool("final", &final);
            hexview->SettleUnattended(final);
            break;
        }
    }
}
