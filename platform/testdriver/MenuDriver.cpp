#include "MenuDriver.h"

#include <QAction>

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
    auto* action = item ? platform::ActionOf(item) : nullptr;
    if (!action)
        return false;
    action->trigger();
    return WaitIdle(window);
}

}  // namespace testdriver
