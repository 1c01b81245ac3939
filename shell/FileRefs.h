// SPDX-License-Identifier: MIT
// The files a message names in its "refs": what the open panel, the desktop
// and a drop hand over.
#pragma once

#include <functional>

class BMessage;

// Calls open with the full path of every reference that is a file (links
// followed), the last reference first. References that cannot be read, are
// no file, or have no path are skipped; a message without "refs" of the ref
// type calls nothing.
void ForEachFileLastFirst(const BMessage* message, const std::function<void(const char* path)>& open);
