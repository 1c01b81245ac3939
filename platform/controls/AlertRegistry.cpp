// SPDX-License-Identifier: MIT
#include "AlertRegistry.h"

#include <algorithm>

namespace platform {

namespace {
// Never destroyed, as the layer's other registries: the boxes go with the
// desktop's objects, which may outlive the program's static objects.
std::vector<OpenAlert>& gAlerts = *new std::vector<OpenAlert>;
}

void RegisterAlert(QMessageBox* box, const std::vector<QAbstractButton*>& buttons)
{
    OpenAlert alert;
    alert.box = box;
    for (QAbstractButton* button : buttons)
        alert.buttons.emplace_back(button);
    gAlerts.push_back(std::move(alert));
}

void UnregisterAlert(QMessageBox* box)
{
    std::erase_if(gAlerts, [box](const OpenAlert& alert) { return !alert.box || alert.box == box; });
}

std::vector<OpenAlert> OpenAlerts()
{
    std::erase_if(gAlerts, [](const OpenAlert& alert) { return !alert.box; });
    return gAlerts;
}

}  // namespace platform
