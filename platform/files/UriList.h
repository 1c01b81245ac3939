// SPDX-License-Identifier: MIT
// Files named by a text/uri-list, as a file manager hands them over in a
// drop. A file name is bytes: the percent-encoding of each URL is decoded to
// bytes, never through a text form that could stand one name for another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The paths of the local file URLs in the list, in order. A URL is local
// when its scheme is "file" and its host is empty, "localhost" or
// ownHostName. Other URLs, comments, and paths that are not absolute or hold
// a NUL byte are left out.
std::vector<std::string> LocalPathsOfUriList(std::string_view list,
                                             const std::string& ownHostName);

// One URL's path in bytes, when it names a local file; false otherwise.
bool LocalPathOfUrl(std::string_view url, const std::string& ownHostName, std::string* path);

// The machine's own host name ("" when it has none).
std::string OwnHostName();

}  // namespace platform
