// SPDX-License-Identifier: MIT
// Data Bytes > Show Overview: the overview bar at the hex view's right.
#include "BHexView.h"
#include "MenuItem.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"
#include "OverviewBar.h"

void NibbletWindow::ToggleOverview(BMessage* message)
{
    (void)message;
    // The item is the window's own, whether the menu or its key sent this.
    overviewitem->SetMarked(!overviewitem->IsMarked());
    SetOverviewShown(overviewitem->IsMarked());
    // The view's grid follows its new width at once.
    hexview->Draw(hexview->Bounds());
}

void NibbletWindow::SetOverviewShown(bool shown)
{
    if (shown == (overviewbar != nullptr))
        return;
    if (shown) {
        BRect frame = Bounds();
        frame.left = frame.right - float(OverviewBar::kWidth - 1);
        frame.top = menubar->Bounds().bottom;
        overviewbar = new OverviewBar(frame, hexview);
        AddChild(overviewbar);
        ShowMatchOnOverview();
    } else {
        BView* bar = overviewbar;
        overviewbar = nullptr;
        RemoveChild(bar);
        delete bar;
    }
    ArrangeViews();
}

void NibbletWindow::ShowMatchOnOverview()
{
    off_t first = -1;
    off_t last = -1;
    if (!overviewbar || !LastMatch(&first, &last))
        return;
    static_cast<OverviewBar*>(overviewbar)->SetMatch(first, last);
}
