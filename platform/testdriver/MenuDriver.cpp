// SPDX-License-Identifier: MIT
#include "MenuDriver.h"

#include <QAction>
#include <QPointer>

#include "MenuItem.h"
#include "MenuNative.h"
#include "TestDriver.h"
#include "Window.h"

namespace testdriver {

int NativeMark(const BMenuItem* item)
{
    const auto* action = platform::ActionOf(item);
    if (!action)
        return -1;
    return action->isCheckable() && action->isChecked() ? 1 : 0;
}

bool ChooseItem(BWindow* window, BMenuItem* item)
{
    // The item belongs to the window's menu bar: read only while the window
    // is sure to live. The action is the main thread's own.
    QPointer<QAction> action;
    WithWindow(window, [&](BWindow*) { action = item ? platform::ActionOf(item) : nullptr; });
    if (!action)
        return false;
    action->trigger();
    return WaitIdle(window);
}

}  // namespace testdriver
