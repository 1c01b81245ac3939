// SPDX-License-Identifier: MIT
// What the application and its launcher (platform/launchers/open-with.cpp)
// agree on to hand documents over: the bus name and object path that a
// signature gives, file URIs as bytes (FileUri.h), and the variable that
// names an inherited pipe when there is no session bus. Free of Qt, so that
// the launcher shares it without linking the layer.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FileUri.h"

namespace platform::documents {

// The desktop's interface for handing documents to an application.
constexpr const char* kApplicationInterface = "org.freedesktop.Application";

// Set by the launcher for a program it starts without a session bus: the
// number of an inherited descriptor to read a text/uri-list from until its
// end.
constexpr const char* kDocumentsFdVariable = "NIBBLET_DOCUMENTS_FD";

// The well-known bus name of a signature: "application/x-vnd.QZ.Nibblet"
// gives "QZ.Nibblet". The MIME type's "application/" and the platform's
// vendor mark "x-vnd." go; what is left is the vendor's reverse name. Every
// character that a bus name element cannot hold becomes '_' (hyphens too:
// they are discouraged, and object paths cannot hold them), and an element
// that would start with a digit gets a '_' in front. "" when fewer than two
// elements remain or the name would be longer than a bus allows.
inline std::string BusNameFor(std::string_view signature)
{
    for (std::string_view prefix : {"application/", "x-vnd."}) {
        if (signature.substr(0, prefix.size()) == prefix)
            signature.remove_prefix(prefix.size());
    }
    std::string name;
    int elements = 0;
    bool atStart = true;
    for (char c : signature) {
        if (c == '.') {
            if (atStart)
                continue;  // no empty elements
            name += '.';
            atStart = true;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (atStart) {
            elements++;
            if (digit)
                name += '_';
        }
        name += (letter || digit) ? c : '_';
        atStart = false;
    }
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (elements < 2 || name.size() > 255)
        return std::string();
    return name;
}

// The object path the convention gives a bus name: "QZ.Nibblet" is served
// at "/QZ/Nibblet".
inline std::string ObjectPathFor(const std::string& busName)
{
    std::string path = "/" + busName;
    for (char& c : path) {
        if (c == '.')
            c = '/';
    }
    return path;
}

// File URIs, by the rule every reader of them follows.
using platform::PathFromUri;
using platform::SplitUriList;
using platform::UriFromPath;

}  // namespace platform::documents
