// SPDX-License-Identifier: MIT
#include "FileUri.h"

namespace platform {

namespace {

// Converts between paths and file URIs byte by byte, and cuts a URI list into its entries.
// UriFromPath escapes what PathFromUri decodes, so a path without NUL bytes that starts with '/'
// survives the round trip. PathFromUri peels off the scheme, then the host, then decodes the rest,
// giving up at the first thing it cannot accept. The functions share no state.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

char Lower(char c)
{
    // Folds ASCII letters only, so the result does not depend on the locale.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::string UriFromPath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3);
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 0x7F: 0xE9 gives "%E9".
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

bool PathFromUri(std::string_view uri, const std::string& hostName, std::string* path)
{
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size() || !EqualsIgnoringCase(uri.substr(0, kScheme.size()), kScheme))
        return false;
    uri.remove_prefix(kScheme.size());
    if (uri.substr(0, 2) == "//") {
        uri.remove_prefix(2);
        const size_t slash = uri.find('/');
        if (slash == std::string_view::npos)
            return false;  // a host and no path
        const std::string_view host = uri.substr(0, slash);
        if (!host.empty() && !EqualsIgnoringCase(host, "localhost") &&
            (hostName.empty() || !EqualsIgnoringCase(host, hostName)))
            return false;  // a file of another machine
        // Keeps the slash that ended the host, as it is the path's first byte.
        uri.remove_prefix(slash);
    }
    if (uri.empty() || uri[0] != '/')
        return false;
    // Decoded into a local string, so *path stays untouched when a later byte is refused.
    std::string bytes;
    bytes.reserve(uri.size());
    for (size_t i = 0; i < uri.size(); i++) {
        const char c = uri[i];
        // Tests the raw byte, before decoding, so an escaped "%3F" still yields a '?' in the name.
        if (c == '?' || c == '#' || c == '\0')
            return false;
        if (c != '%') {
            bytes += c;
            continue;
        }
        if (uri.size() - i < 3)
            return false;
        const int high = HexValue(uri[i + 1]);
        const int low = HexValue(uri[i + 2]);
        if (high < 0 || low < 0)
            return false;
        const char byte = char(high * 16 + low);
        if (byte == '\0' || byte == '/')
            return false;
        // A decoded byte is not looked at again: "%2541" becomes "%41", not "A".
        bytes += byte;
        i += 2;
    }
    *path = std::move(bytes);
    return true;
}

std::vector<std::string> SplitUriList(std::string_view text)
{
    std::vector<std::string> uris;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // Without a final newline, find gives npos: the line was the whole rest, and emptying text
        // ends the loop. Otherwise end + 1 also drops the newline.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.front() != '#')
            uris.emplace_back(line);
    }
    return uris;
}

}  // namespace platform
