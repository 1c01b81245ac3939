// SPDX-License-Identifier: MIT
#include "AlertRegistry.h"

#include <algorithm>

#include "PlatformContext.h"
#include "ThreadChecks.h"

namespace platform {

namespace {

// In the platform's context; the boxes are held weakly, as they go with the
// desktop's objects. No lock: only the main thread, where the boxes live,
// touches it.
struct AlertList : PlatformContext::Part {
    std::vector<OpenAlert> alerts;
};

std::vector<OpenAlert>& Alerts(const char* function = __builtin_FUNCTION())
{
    return PlatformContext::Get<AlertList>(function).alerts;
}

}  // namespace

void RegisterAlert(QMessageBox* box, const std::vector<QAbstractButton*>& buttons)
{
    AssertMainThread();
    OpenAlert alert;
    alert.box = box;
    for (QAbstractButton* button : buttons)
        alert.buttons.emplace_back(button);
    Alerts().push_back(std::move(alert));
}

void UnregisterAlert(QMessageBox* box)
{
    AssertMainThread();
    std::erase_if(Alerts(), [box](const OpenAlert& alert) { return !alert.box || alert.box == box; });
}

std::vector<OpenAlert> OpenAlerts()
{
    AssertMainThread();
    std::vector<OpenAlert>& alerts = Alerts();
    std::erase_if(alerts, [](const OpenAlert& alert) { return !alert.box; });
    return alerts;
}

}  // namespace platform
