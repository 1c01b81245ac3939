// SPDX-License-Identifier: MIT
// Files named by a text/uri-list, as a file manager hands them over in a
// drop, read by the rule of every file URI (FileUri.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The paths of the local file URLs in the list, in order. URLs that name no
// file here (PathFromUri) and comments are left out.
std::vector<std::string> LocalPathsOfUriList(std::string_view list,
                                             const std::string& ownHostName);

// One URL's path in bytes, when it names a local file; false otherwise.
bool LocalPathOfUrl(std::string_view url, const std::string& ownHostName, std::string* path);

// The machine's own host name ("" when it has none).
std::string OwnHostName();

}  // namespace platform
