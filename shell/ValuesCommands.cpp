// SPDX-License-Identifier: MIT
// Data Bytes > Show Values: the values panel under the hex view.
#include "BHexView.h"
#include "MenuItem.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"
#include "ValuesPanel.h"

void NibbletWindow::ToggleValues(BMessage* message)
{
    (void)message;
    if (valuesitem == nullptr)
        return;
    const bool show = !valuesitem->IsMarked();
    valuesitem->SetMarked(show);
    if (show && valuespanel == nullptr) {
        auto* panel = new ValuesPanel(Bounds(), hexview);
        valuespanel = panel;
        AddChild(panel);
        hexview->AddWatcher(panel);
    } else if (!show && valuespanel != nullptr) {
        auto* panel = static_cast<ValuesPanel*>(valuespanel);
        hexview->RemoveWatcher(panel);
        RemoveChild(panel);
        delete panel;
        valuespanel = nullptr;
    }
    // The grid follows the new height as on a resize; the drawing tells the
    // panel what to show.
    ArrangeViews();
    hexview->Draw(hexview->Bounds());
}
