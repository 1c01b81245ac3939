// Data Bytes > Show Overview: the overview bar at the hex view's right.
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"

void NibbletWindow::ToggleOverview(BMessage* message)
{
    (void)message;
}
