// SPDX-License-Identifier: MIT
// What a desktop does through X that xdotool cannot do for the tests.
//
// A drop made the way a file manager makes it: a drag source of our own on
// the X server speaking the XDND protocol to the target window, and handing
// over the text/uri-list when the target asks for it.
#pragma once

#include <string>

#include "Desktop.h"

namespace e2e {

// Drags the list onto the window and drops it at (x, y) in root
// coordinates. True once the target has finished the drop; false, with the
// reason in *error, when it refused or did not answer in time.
bool XdndDropUriList(WindowId target, int x, int y, const std::string& uriList,
                     std::string* error, int timeoutMs = 10000);

// Gives a spare key of the X server the character, for as long as the
// server runs, so that xdotool types it without mapping a key for each
// press: a client that has not seen such a passing mapping yet reads the
// key as nothing. Call it before the program starts. False when no key is
// spare.
bool MapSpareKeyTo(unsigned long keysym);

// A file URL for the path, every byte but the unreserved ones and '/'
// percent-encoded.
std::string PercentEncodedFileUrl(const std::string& path);

}  // namespace e2e
