// SPDX-License-Identifier: MIT
// File URIs as bytes, by one rule for every reader: the files dropped on a
// window, the files handed over by the launcher, and the launcher itself. A
// file name is bytes in no particular encoding, so it goes over
// percent-encoded and comes back byte for byte, never through a text form
// that could stand one name for another. Free of Qt, so that the launcher
// builds it without the layer.
//
// The rule: a URI names a file only when it can be read one way, since the
// file opened must be the one named.
//   - The scheme is "file" in any case, then "//" and a host that is empty,
//     "localhost" or this machine's name (in any case), then the path; or
//     "file:" and the path directly ("file:/p").
//   - The path is absolute. Every '%' starts an escape of two hex digits; an
//     escape of NUL or '/' names no file (no file name holds either, and an
//     escaped '/' would make one name of two).
//   - '?' and '#' name no file: a query or fragment is no part of a name, and
//     a name that holds them comes with them escaped. Leaving them out would
//     open another file than the one meant.
//   - Every other byte stands for itself, blanks and bytes beyond ASCII
//     included, as some senders write them unescaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file URI for a path: every byte but unreserved ones and '/' as %XX, so
// that any name, in any encoding, goes over as ASCII.
std::string UriFromPath(std::string_view path);

// The path bytes of a local file URI, decoded by the rule above; false
// when the URI names no file here. hostName is this machine's name ("" for
// none).
bool PathFromUri(std::string_view uri, const std::string& hostName, std::string* path);

// The URIs of a text/uri-list: one a line, lines ending in CR LF or LF,
// blanks and tabs around them dropped, empty lines and comment lines
// (starting with '#') left out.
std::vector<std::string> SplitUriList(std::string_view text);

}  // namespace platform
