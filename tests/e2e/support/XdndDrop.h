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

// A file URL for the path, every byte but the unreserved ones and '/'
// percent-encoded.
std::string PercentEncodedFileUrl(const std::string& path);

}  // namespace e2e
