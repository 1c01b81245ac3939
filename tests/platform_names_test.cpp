// SPDX-License-Identifier: MIT
// File names are bytes: what a drop's text/uri-list names, decoded to the
// bytes of each file, whatever the bytes are.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UriList.h"

namespace {

using platform::LocalPathsOfUriList;

struct UriCase {
    const char* what;
    std::string list;
    std::vector<std::string> paths;
};

TEST(UriList, PercentEncodingBecomesTheBytesOfTheName)
{
    const std::vector<UriCase> cases = {
        {"invalid UTF-8", "file:///tmp/x%FF.bin\r\n", {"/tmp/x\xFF.bin"}},
        {"the replacement character's own bytes", "file:///tmp/x%EF%BF%BD.bin\r\n",
         {"/tmp/x\xEF\xBF\xBD.bin"}},
        {"Latin-1", "file:///tmp/caf%E9.bin", {"/tmp/caf\xE9.bin"}},
        {"bytes given raw", "file:///tmp/raw\xFF\xFE.bin\r\n", {"/tmp/raw\xFF\xFE.bin"}},
        {"lower-case hex and blanks", "file:///tmp/a%20b%ff", {"/tmp/a b\xFF"}},
        {"a '%' without hex digits stays", "file:///tmp/100%.bin", {"/tmp/100%.bin"}},
        {"an encoded '%', '#' and '?'", "file:///tmp/%25%23%3F", {"/tmp/%#?"}},
        {"query and fragment are no part of the name", "file:///tmp/a?b#c", {"/tmp/a"}},
        {"localhost and the own host", "file://localhost/a\nfile://thishost/b\nFILE:///c",
         {"/a", "/b", "/c"}},
        {"the order stays, comments go", "# comment\r\nfile:///one\r\n\r\nfile:///two\r\n",
         {"/one", "/two"}},
        {"another machine's file", "file://elsewhere/etc/passwd", {}},
        {"not a file", "https://example.invalid/x\nfile:relative\nfile://", {}},
        {"a NUL byte names no file", "file:///tmp/a%00b", {}},
    };
    for (const UriCase& c : cases)
        EXPECT_EQ(LocalPathsOfUriList(c.list, "thishost"), c.paths) << c.what;
}

}  // namespace
