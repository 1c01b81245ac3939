// SPDX-License-Identifier: MIT
// File names are bytes: every name goes into a file URI and comes back byte
// for byte, and a URI names a file only when it can be read one way. The
// drop's reader (a text/uri-list) and the hand-over's (each URI, and the
// list on the pipe) follow the same rule.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentNames.h"
#include "FileUri.h"
#include "FileUriCases.h"
#include "UriList.h"

namespace {

using testsupport::FileUriCase;
using testsupport::FileUriCases;

TEST(FileUri, EveryReaderTakesAUriByTheSameRule)
{
    const std::string host = "thishost";
    std::string list = "# a comment line\r\n\r\n";
    std::vector<std::string> named;
    for (const FileUriCase& c : FileUriCases(host)) {
        SCOPED_TRACE(c.what);
        std::string path = "untouched";
        EXPECT_EQ(platform::PathFromUri(c.uri, host, &path), c.path.has_value());
        EXPECT_EQ(path, c.path.value_or("untouched")) << "a URI that names no file set a path";
        // The drop: the URL alone, and as a line of a list with blanks
        // around it.
        std::string dropped;
        EXPECT_EQ(platform::LocalPathOfUrl(c.uri, host, &dropped), c.path.has_value());
        EXPECT_EQ(platform::LocalPathsOfUriList(" " + c.uri + " \r\n", host),
                  c.path ? std::vector<std::string>{*c.path} : std::vector<std::string>{});
        list += c.uri + (list.size() % 2 ? "\n" : "\r\n");
        if (c.path)
            named.push_back(*c.path);
    }
    // The whole table as one list: the files it names, in order.
    EXPECT_EQ(platform::LocalPathsOfUriList(list, host), named);
    std::vector<std::string> handedOver;
    for (const std::string& uri : platform::documents::SplitUriList(list)) {
        std::string path;
        if (platform::documents::PathFromUri(uri, host, &path))
            handedOver.push_back(path);
    }
    EXPECT_EQ(handedOver, named);
    // Without a name of its own, the machine has only localhost.
    std::string path;
    EXPECT_FALSE(platform::PathFromUri("file://thishost/a", "", &path));
    EXPECT_TRUE(platform::PathFromUri("file://localhost/a", "", &path));
    EXPECT_EQ(path, "/a");
}

TEST(FileUri, EveryNameGoesOverAsASCIIAndComesBackByteForByte)
{
    std::string everyByte = "/";
    for (int c = 1; c < 256; c++) {
        if (c != '/')
            everyByte += char(c);
    }
    const std::vector<std::string> paths = {
        "/",
        "/home/u/plain.bin",
        "/home/u/with blanks  and\ttab.bin",
        "/home/u/new\nline\r.bin",
        "/home/u/not utf-8 \xff\xfe\x80.bin",
        "/home/u/percent %41 %2F %00 %zz # ? + .bin",
        "relative/name",
        everyByte,
        std::string(70000, 'x').insert(0, "/"),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path.substr(0, 60));
        const std::string uri = platform::UriFromPath(path);
        for (unsigned char c : uri)
            ASSERT_TRUE(c > 0x20 && c < 0x7F) << "not plain ASCII: " << uri;
        std::string back;
        const bool named = platform::PathFromUri(uri, "", &back);
        // A relative name gives a URI that names no file: the launcher
        // makes every name absolute first.
        EXPECT_EQ(named, path[0] == '/');
        if (named) {
            EXPECT_EQ(back, path);
        }
    }
}

TEST(FileUri, AListIsSplitIntoItsLines)
{
    EXPECT_EQ(platform::SplitUriList("file:///a\r\n# note\r\n\n  file:///b \t\nfile:///c"),
              (std::vector<std::string>{"file:///a", "file:///b", "file:///c"}));
    EXPECT_EQ(platform::SplitUriList(""), std::vector<std::string>{});
    EXPECT_EQ(platform::SplitUriList("\r\n\r\n#\r\n"), std::vector<std::string>{});
}

}  // namespace
