// SPDX-License-Identifier: MIT
// Files dropped on an editor window open as every hand-over does, on the
// application's thread: the windows of the program are made there only.
#pragma once

class BMessage;

// Any thread: passes the drop's "refs" to the application, which opens one
// editor window per file (OpenHandedOverFiles), cascading from the windows
// there are by then.
void OpenDroppedFilesOnApplication(const BMessage* message);
