// SPDX-License-Identifier: MIT
// What the application and its launcher (platform/launchers/open-with.cpp)
// agree on to hand documents over: the bus name and object path that a
// signature gives, file URIs as bytes, and the variable that names an
// inherited pipe when there is no session bus. Free of Qt and inline, so
// that the launcher shares it without linking the layer.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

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

// A file URI for a path: every byte but unreserved ones and '/' as %XX, so
// that any name, in any encoding, goes over as ASCII.
inline std::string UriFromPath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path bytes of a local file URI, decoded exactly: "file:///p" or
// "file://localhost/p", or with this machine's name as the host. Anything
// else (another scheme or host, a broken escape, a NUL, a query or fragment,
// a path that is not absolute) names no file here: false.
inline bool PathFromUri(std::string_view uri, const std::string& hostName, std::string* path)
{
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size())
        return false;
    for (size_t i = 0; i < kScheme.size(); i++) {
        char c = uri[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != kScheme[i])
            return false;
    }
    uri.remove_prefix(kScheme.size());
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost" && (hostName.empty() || host != hostName))
        return false;
    uri.remove_prefix(slash);
    std::string bytes;
    for (size_t i = 0; i < uri.size(); i++) {
        const char c = uri[i];
        if (c == '?' || c == '#')
            return false;
        if (c != '%') {
            bytes += c;
            continue;
        }
        if (i + 2 >= uri.size())
            return false;
        const int high = HexValue(uri[i + 1]);
        const int low = HexValue(uri[i + 2]);
        if (high < 0 || low < 0)
            return false;
        bytes += char(high * 16 + low);
        i += 2;
    }
    if (bytes.empty() || bytes[0] != '/' || bytes.find('\0') != std::string::npos)
        return false;
    *path = std::move(bytes);
    return true;
}

// The URIs of a text/uri-list: one a line, lines ending in CR LF or LF,
// comment lines starting with '#'.
inline std::vector<std::string> SplitUriList(std::string_view text)
{
    std::vector<std::string> uris;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line[0] != '#')
            uris.emplace_back(line);
    }
    return uris;
}

}  // namespace platform::documents
