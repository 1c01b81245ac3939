// Edit > Undo and Redo, and Selection > Paste Desktop Clipboard to Mark.
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"

void NibbletWindow::UndoCommand(BMessage* message)
{
    (void)message;
}
