// SPDX-License-Identifier: MIT
// The window registry as the application asks it (ApplicationPrivate.h).
#pragma once

#include "ApplicationPrivate.h"

namespace platform {

const ApplicationWindows& WindowsOfApplication();

}  // namespace platform
