#include "MenuDriver.h"

#include <QAction>

#include "MenuItem.h"

namespace testdriver {

int NativeMark(const BMenuItem* item)
{
    const auto* action = static_cast<const QAction*>(item->_NativeAction());
    if (!action)
        return -1;
    return action->isCheckable() && action->isChecked() ? 1 : 0;
}

}  // namespace testdriver
