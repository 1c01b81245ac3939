// SPDX-License-Identifier: MIT
// Opening the editor windows for the files of one hand-over: a choice in the
// open panel, documents from the desktop, or files dropped on a window. One
// hand-over opens a bounded number of windows, and a window that cannot be
// made (no thread or memory left) is skipped: the program never aborts for
// want of resources, and the windows already open keep their bytes. What
// was not opened is told once per hand-over, in a message box and on
// standard error.
#pragma once

#include <functional>
#include <string>

#include "Rect.h"
#include "SupportDefs.h"

class BMessage;

// The most windows one hand-over opens.
constexpr int32 kMaxWindowsPerHandOver = 64;

// Opens one editor window per file of "refs", the last reference first (as
// ForEachFileLastFirst), at most kMaxWindowsPerHandOver of them. nextFrame is
// called just before each window is made and gives its frame. Runs on the
// application's thread (the main thread) only; never waits for the user.
void OpenHandedOverFiles(const BMessage* message, const std::function<BRect()>& nextFrame);

// Text of the message about files not opened, for the number of files
// handed over, how many were opened, and the file whose window could not be
// made ("" when every window that was tried could).
std::string NotOpenedText(int32 files, int32 opened, const std::string& failedPath);
