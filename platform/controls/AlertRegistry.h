// SPDX-License-Identifier: MIT
// The question boxes that are open now, for the test driver. Main thread
// only.
#pragma once

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include <vector>

namespace platform {

struct OpenAlert {
    QPointer<QMessageBox> box;
    std::vector<QPointer<QAbstractButton>> buttons;  // in the alert's order
};

void RegisterAlert(QMessageBox* box, const std::vector<QAbstractButton*>& buttons);
void UnregisterAlert(QMessageBox* box);
// Oldest first; boxes that have gone are left out.
std::vector<OpenAlert> OpenAlerts();

}  // namespace platform
