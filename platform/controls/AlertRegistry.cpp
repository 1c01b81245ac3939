// SPDX-License-Identifier: MIT
#include "AlertRegistry.h"

#include <algorithm>

#include "ThreadChecks.h"

namespace platform {

namespace {
// Never destroyed, outside the platform's context: the boxes go with the
// desktop's objects, which may outlive the application. No lock:
// only the main thread, where the boxes live, touches it.
std::vector<OpenAlert>& gAlerts = *new std::vector<OpenAlert>;
}

void RegisterAlert(QMessageBox* box, const std::vector<QAbstractButton*>& buttons)
{
    AssertMainThread();
    OpenAlert alert;
    alert.box = box;
    for (QAbstractButton* button : buttons)
        alert.buttons.emplace_back(button);
    gAlerts.push_back(std::move(alert));
}

void UnregisterAlert(QMessageBox* box)
{
    AssertMainThread();
    std::erase_if(gAlerts, [box](const OpenAlert& alert) { return !alert.box || alert.box == box; });
}

std::vector<OpenAlert> OpenAlerts()
{
    AssertMainThread();
    std::erase_if(gAlerts, [](const OpenAlert& alert) { return !alert.box; });
    return gAlerts;
}

}  // namespace platform
