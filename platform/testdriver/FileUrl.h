// SPDX-License-Identifier: MIT
// A file URL for a path, every byte but the unreserved ones and '/'
// percent-encoded, as file managers write names that are no UTF-8. Header
// only: end-to-end tests use it without linking the test driver.
#pragma once

#include <string>

namespace testdriver {

inline std::string PercentEncodedFileUrl(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            url.push_back(char(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 0xF]);
        }
    }
    return url;
}

}  // namespace testdriver
