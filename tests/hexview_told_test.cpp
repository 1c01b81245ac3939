// SPDX-License-Identifier: MIT
// Refusals the user is told of: a byte typed past the file's end (once per
// window), and a copy from a file that can only be read, which copies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InterfaceDefs.h"
#include "hexview_harness.h"

namespace {

using hextest::HexWindow;
using testsupport::PatternByte;
using testsupport::ReadFile;

struct Told : ::testing::Test {
    testsupport::TempDir dir;
};

TEST_F(Told, AByteTypedPastTheEndIsToldOncePerWindow)
{
    const std::string path = dir.WritePattern("ten.bin", 10);
    for (int window = 0; window < 2; window++) {
        SCOPED_TRACE(window == 0 ? "first window" : "second window");
        HexWindow h(path);
        h.On([&] { h.view->markpos = 10; });
        testdriver::TypeText(h.window, "41");
        std::vector<std::string> told = h.Settle();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0], "A byte typed past the end of \"" + path + "\" is not stored: the file "
                           "ends at 10 [0xA]. It grows only through File > Set File Size.\n\n"
                           "This is told once for this window.");
        testdriver::TypeText(h.window, "4243");
        EXPECT_TRUE(h.Settle().empty()) << "told again";
        EXPECT_EQ(ReadFile(path).size(), 10u);
        EXPECT_FALSE(h.On([&] { return h.view->changed; }));
    }
}

TEST_F(Told, ACopyFromAFileThatCanOnlyBeReadCopiesItsBytes)
{
    const std::string path = dir.WritePattern("readonly.bin", 40000);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const int probe = open(path.c_str(), O_RDWR);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << "this user may write a file of mode 0444";
    }
    HexWindow h(path);
    h.Settle();
    // A range beyond the loaded bytes comes from the file itself.
    const std::vector<uint8> copied = h.On([&] {
        h.view->SetSelection(30000, 30009);
        h.view->CopySel();
        return std::vector<uint8>(h.view->intbuffer->data,
                                  h.view->intbuffer->data + h.view->intbuffer->len);
    });
    ASSERT_EQ(copied.size(), 10u);
    for (size_t i = 0; i < copied.size(); i++)
        EXPECT_EQ(copied[i], PatternByte(30000 + i)) << i;
}

}  // namespace
