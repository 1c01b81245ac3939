// SPDX-License-Identifier: MIT
// Making the desktop's application object, which connects to the display.
#pragma once

class QApplication;

namespace platform {

// Without a display to connect to, the program ends here with status 1 and
// one line on standard error, instead of Qt's abort; what it printed on
// standard output before is kept.
QApplication* StartNativeApplication(int& argc, char** argv);

}  // namespace platform
