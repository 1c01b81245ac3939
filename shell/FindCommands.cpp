// Edit > Find…, Find Next and Find Previous.
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"

void NibbletWindow::FindCommand(BMessage* message)
{
    (void)message;
}
