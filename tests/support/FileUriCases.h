// SPDX-License-Identifier: MIT
// File URIs as senders write them, each with the file it names (or none):
// one table for every reader of file URIs, the drop and the hand-over.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Pairs a URI with the decoded path a reader must produce, or with nullopt where it must refuse.
// The builder returns a fresh table on each call, made of fixed rows, one long generated row and,
// if a host name is given, a row for that host. Paths are raw bytes, not necessarily UTF-8.
struct FileUriCase {
    std::string what;
    std::string uri;
    std::optional<std::string> path;  // nullopt: names no file here
};

// HOST is this machine's name, as the reader is given it.
inline std::vector<FileUriCase> FileUriCases(const std::string& host)
{
    std::string longUri = "file:///long/";
    std::string longPath = "/long/";
    // Each round adds four characters to the URI and two to the path, giving 20016 and 10009 in
    // the end. That is beyond Linux's PATH_MAX of 4096, so the row tests decoding, not opening.
    for (int i = 0; i < 5000; i++) {
        longUri += "%41 ";
        longPath += "A ";
    }
    longUri += "end";
    longPath += "end";
    // Each escape is decoded once: "100%25%23%3F" becomes "100%#?", and the '%' that appears
    // starts no new escape. A bad escape refuses the whole URI rather than passing through as
    // text.
    std::vector<FileUriCase> cases = {
        {"blanks escaped", "file:///tmp/a%20b%20%20c", "/tmp/a b  c"},
        {"blanks as they are", "file:///tmp/a b", "/tmp/a b"},
        {"an escaped '%', '#' and '?'", "file:///tmp/100%25%23%3F", "/tmp/100%#?"},
        {"bytes that are no UTF-8, escaped in either case", "file:///tmp/x%FF%fe.bin",
         "/tmp/x\xFF\xFE.bin"},
        {"bytes that are no UTF-8, as they are", "file:///tmp/raw\xFF\x80.bin",
         "/tmp/raw\xFF\x80.bin"},
        {"UTF-8 as it is", "file:///tmp/\xc3\xbc.bin", "/tmp/\xc3\xbc.bin"},
        {"the replacement character's own bytes", "file:///tmp/x%EF%BF%BD",
         "/tmp/x\xEF\xBF\xBD"},
        {"localhost in any case", "file://LocalHost/a", "/a"},
        {"the scheme in any case", "FILE:///b", "/b"},
        {"no host part", "file:/c/d", "/c/d"},
        {"very long", longUri, longPath},
        {"an escaped '/' joins two names", "file:///a%2Fb", std::nullopt},
        {"an escaped '/' in small letters", "file:///a%2fb", std::nullopt},
        {"an escaped NUL", "file:///tmp/a%00b", std::nullopt},
        {"a '%' without digits", "file:///tmp/100%.bin", std::nullopt},
        {"an escape cut off", "file:///tmp/a%2", std::nullopt},
        {"an escape of no hex digits", "file:///tmp/a%zz", std::nullopt},
        {"a query", "file:///tmp/a?b", std::nullopt},
        {"a fragment", "file:///tmp/a#b", std::nullopt},
        {"another machine's file", "file://elsewhere/etc/passwd", std::nullopt},
        {"a host and no path", "file://localhost", std::nullopt},
        {"nothing after the scheme", "file://", std::nullopt},
        {"an escaped host", "file://%2Fa", std::nullopt},
        {"a relative path", "file:relative/name", std::nullopt},
        {"a path without a scheme", "/tmp/plain", std::nullopt},
        {"another scheme", "https://example.invalid/x", std::nullopt},
    };
    if (!host.empty())
        cases.push_back({"this machine's name", "file://" + host + "/e", "/e"});
    return cases;
}

}  // namespace testsupport
