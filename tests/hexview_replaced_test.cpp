// SPDX-License-Identifier: MIT
// A file replaced on disk under the view (a rename over its path) is noticed
// at the write-back: the user chooses whether the changed bytes go into the
// new file, into a recovery file, or nowhere yet. A file cut or grown in
// place is the same file and is written as before.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AlertDriver.h"
#include "InterfaceDefs.h"
#include "hexview_harness.h"

namespace {

using hextest::HexWindow;
using testsupport::PatternByte;
using testsupport::ReadFile;

struct Replaced : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.WritePattern("data.bin", 1000);

    // The new file put over the path as an editor or a compiler saves: a
    // rename of a file of 1000 bytes of 0x5A.
    void ReplaceByRename()
    {
        const std::string other = dir.Path() + "/data.bin.new";
        FILE* file = fopen(other.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const std::vector<uint8> bytes(1000, 0x5A);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
    }

    // Changes byte 3 to 0x41 as typing does.
    void TypeOverByte3(HexWindow& h)
    {
        h.On([&] {
            h.view->data[3] = 0x41;
            h.view->markchanged(3, 1);
        });
    }
};

std::vector<std::string> RecoveryFiles()
{
    std::vector<std::string> found;
    const char* state = getenv("XDG_STATE_HOME");
    const char* home = getenv("HOME");
    const std::string folder = (state && *state ? std::string(state)
                                                : std::string(home ? home : "") + "/.local/state")
                               + "/Nibblet/recovery";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        found.push_back(entry.path().string());
    return found;
}

TEST_F(Replaced, TheWriteBackAsksWhereTheChangedBytesGo)
{
    enum class How { Escape, KeyW, KeyK, Return };
    struct Case {
        const char* name;
        How how;
        bool written;  // into the new file
        bool kept;     // in a recovery file
    };
    const Case cases[] = {
        {"Escape: Cancel", How::Escape, false, false},
        {"W: write into the new file", How::KeyW, true, false},
        {"K: keep in a recovery file", How::KeyK, false, true},
        {"Return: keep, the default", How::Return, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path = dir.WritePattern(std::string("replaced-") + std::to_string(int(c.how)), 1000);
        HexWindow h(path);
        TypeOverByte3(h);
        ReplaceByRename();
        const size_t keptBefore = RecoveryFiles().size();
        h.Start([&] { h.view->savebuffer(true); });
        const std::string question = testdriver::WaitForAlert();
        EXPECT_EQ(question, "\"" + path + "\" was replaced on disk since it was read.\n\nWrite "
                                          "your 1 changed byte into the new file, or keep it in "
                                          "a recovery file?");
        EXPECT_EQ(testdriver::AlertButtonsOnScreen(),
                  (std::vector<std::string>{"Cancel", "Write into New File",
                                            "Keep in Recovery File"}));
        switch (c.how) {
            case How::Escape:
                EXPECT_WAIT(testdriver::AlertKey(B_ESCAPE));
                break;
            case How::KeyW:
                EXPECT_WAIT(testdriver::AlertKey('w'));
                break;
            case How::KeyK:
                EXPECT_WAIT(testdriver::AlertKey('k'));
                break;
            case How::Return:
                EXPECT_WAIT(testdriver::AlertKey(B_ENTER));
                break;
        }
        std::vector<std::string> told = h.Settle();
        const std::vector<uint8> bytes = ReadFile(path);
        ASSERT_EQ(bytes.size(), 1000u);
        EXPECT_EQ(bytes[3], c.written ? 0x41 : 0x5A);
        EXPECT_EQ(bytes[4], 0x5A) << "a byte the user did not type was written";
        EXPECT_EQ(RecoveryFiles().size(), keptBefore + (c.kept ? 1 : 0));
        if (c.kept) {
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].rfind("Your changes to \"" + path + "\" are kept in\n", 0), 0u)
                << told[0];
        } else {
            EXPECT_TRUE(told.empty());
        }
        const bool cancelled = !c.written && !c.kept;
        EXPECT_EQ(h.On([&] { return h.view->changed; }), cancelled);
        EXPECT_EQ(h.On([&] { return h.view->savecancelled(); }), cancelled);
        if (c.written) {
            // The new file is the view's file now: the next write asks nothing.
            TypeOverByte3(h);
            h.On([&] { h.view->data[4] = 0x42; h.view->markchanged(4, 1); });
            h.On([&] { h.view->savebuffer(true); });
            EXPECT_EQ(ReadFile(path)[4], 0x42);
        }
    }
}

// A file cut or grown in place is the same file: nothing is asked, and the
// typed byte is written as before.
TEST_F(Replaced, AFileCutOrGrownInPlaceIsNotReplaced)
{
    for (const off_t size : {off_t(500), off_t(5000)}) {
        SCOPED_TRACE(size);
        path = dir.WritePattern("sized-" + std::to_string(size), 1000);
        HexWindow h(path);
        TypeOverByte3(h);
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        h.On([&] { h.view->savebuffer(true); });
        EXPECT_EQ(testdriver::CountAlerts(), 0);
        EXPECT_EQ(ReadFile(path)[3], 0x41);
        EXPECT_EQ(ReadFile(path).size(), size_t(size));
    }
}

}  // namespace
