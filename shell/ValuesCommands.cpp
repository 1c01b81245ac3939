// Data Bytes > Show Values: the values panel under the hex view.
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"

void NibbletWindow::ToggleValues(BMessage* message)
{
    (void)message;
}
