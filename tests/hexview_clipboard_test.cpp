// SPDX-License-Identifier: MIT
// Copy and paste through the internal buffer, in a real window: what a copy
// holds, where a paste lands, when it re-anchors the file window, and what it
// never does (grow the file, paste more than the file window).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hexview_harness.h"

namespace {

using hextest::HexWindow;
using hextest::Options;
using testsupport::PatternByte;
using testsupport::ReadFile;

struct Clipboard : ::testing::Test {
    testsupport::TempDir dir;

    static void Select(HexWindow& h, int32 first, int32 last)
    {
        h.On([&] {
            h.view->selstart = first;
            h.view->selend = last;
        });
    }
    static std::vector<uint8> Held(HexWindow& h, int32 from, int32 count)
    {
        return h.On([&] {
            return std::vector<uint8>(h.view->data + from, h.view->data + from + count);
        });
    }
    static std::vector<uint8> Pattern(size_t from, size_t count)
    {
        std::vector<uint8> bytes;
        for (size_t i = from; i < from + count; i++)
            bytes.push_back(PatternByte(i));
        return bytes;
    }
};

TEST_F(Clipboard, ACopyPastTheEndOfTheFileHoldsWhatExists)
{
    HexWindow h(dir.WritePattern("small.bin", 100));
    Select(h, 90, 120);
    int draws = h.Draws();
    h.On([&] { h.view->CopySel(); });
    EXPECT_EQ(h.On([&] { return h.view->intbuffer->offset; }), 90);
    ASSERT_EQ(h.On([&] { return h.view->intbuffer->len; }), 10);
    EXPECT_EQ(h.On([&] {
        return std::vector<uint8>(h.view->intbuffer->data, h.view->intbuffer->data + 10);
    }), Pattern(90, 10));
    // Copy neither repaints nor marks anything changed.
    EXPECT_EQ(h.Draws(), draws);
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
}

TEST_F(Clipboard, ACopyOfMoreThanTheFileWindowPastesNothing)
{
    std::string path = dir.WritePattern("big.bin", 100000);
    HexWindow h(path);
    Select(h, 0, 20000);
    h.On([&] { h.view->CopySel(); });
    EXPECT_EQ(h.On([&] { return h.view->intbuffer->len; }), 20001);
    int draws = h.Draws();
    h.On([&] {
        h.view->markpos = 50000;
        h.view->PasteInt();
    });
    EXPECT_EQ(h.Draws(), draws);
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
    EXPECT_EQ(h.On([&] { return h.view->offset; }), 0);
}

// A paste that stores no byte (an empty buffer, a copy of nothing, a mark
// where the file has no byte) leaves the window unchanged: nothing is asked.
TEST_F(Clipboard, APasteThatStoresNoByteChangesNothingAndAsksNothing)
{
    for (int pastecase = 0; pastecase < 3; pastecase++) {
        SCOPED_TRACE(pastecase);
        std::string path = dir.WritePattern("file.bin", 1000);
        HexWindow h(path);
        if (pastecase == 1) {
            // A copy with nothing selected: one byte at -1, which the file does
            // not have.
            h.On([&] { h.view->CopySel(); });
            EXPECT_EQ(h.On([&] { return h.view->intbuffer->len; }), 0);
            h.On([&] { h.view->PasteSelToMark(); });
            EXPECT_FALSE(h.On([&] { return h.view->changed; }));
        }
        if (pastecase == 2) {
            Select(h, 0, 9);
            h.On([&] {
                h.view->CopySel();
                h.view->markpos = 1000;  // just past the file's last byte
            });
        }
        int draws = h.Draws();
        h.On([&] { h.view->PasteInt(); });
        EXPECT_GT(h.Draws(), draws);
        EXPECT_FALSE(h.On([&] { return h.view->changed; }));
        EXPECT_EQ(Held(h, 0, 1000), Pattern(0, 1000));
        h.On([&] { h.view->savebuffer(false); });
        EXPECT_EQ(testdriver::CountAlerts(), 0);
        EXPECT_EQ(ReadFile(path), Pattern(0, 1000));
    }
}

TEST_F(Clipboard, APasteNearTheEndKeepsTheFilesLength)
{
    std::string path = dir.WritePattern("small.bin", 100);
    HexWindow h(path, Options{.autosave = true});
    Select(h, 0, 19);
    h.On([&] {
        h.view->CopySel();
        h.view->markpos = 90;
        h.view->PasteInt();
        h.view->savebuffer(true);
    });
    // The mark is shown at the top left.
    EXPECT_EQ(h.On([&] { return h.view->offset + h.view->showoffset; }), 90);
    std::vector<uint8> expected = Pattern(0, 100);
    for (size_t i = 0; i < 10; i++)
        expected[90 + i] = PatternByte(i);
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(Clipboard, APasteInsideTheLoadedBytesAsksNothingAndKeepsTheScroll)
{
    HexWindow h(dir.WritePattern("big.bin", 100000));
    testdriver::TypeText(h.window, "41");  // the window now holds a change
    Select(h, 0, 9);
    h.On([&] {
        h.view->showoffset = 32;
        h.view->CopySel();
        h.view->markpos = 50;
        h.view->PasteInt();
    });
    EXPECT_EQ(testdriver::CountAlerts(), 0);
    EXPECT_EQ(h.On([&] { return h.view->showoffset; }), 32);
    std::vector<uint8> pasted = Pattern(0, 10);
    pasted[0] = 0x41;  // the copy holds the unsaved change
    EXPECT_EQ(Held(h, 50, 10), pasted);
}

TEST_F(Clipboard, APasteAcrossTheEndOfTheLoadedBytesReanchorsAtTheMark)
{
    std::string path = dir.WritePattern("big.bin", 100000);
    HexWindow h(path);
    Select(h, 0, 99);
    h.On([&] {
        h.view->CopySel();
        h.view->data[0] = 0xEE;  // an unsaved change of the old place
        h.view->markchanged(0, 1);
        h.view->markpos = 16300;
    });
    h.Start([&] { h.view->PasteInt(); });
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveNo));  // "No" drops the old change first
    h.Idle();
    EXPECT_EQ(h.On([&] { return h.view->offset; }), 16300);
    EXPECT_EQ(h.On([&] { return h.view->showoffset; }), 0);
    EXPECT_EQ(Held(h, 0, 100), Pattern(0, 100));
    EXPECT_TRUE(h.On([&] { return h.view->changed; }));
    EXPECT_EQ(ReadFile(path)[0], PatternByte(0));
}

TEST_F(Clipboard, APastePastTheEndOfTheFileWindowReloadsAtTheMarkAllTheSame)
{
    HexWindow h(dir.WritePattern("big.bin", 100000), Options{.autosave = true});
    Select(h, 0, 999);
    h.On([&] {
        h.view->CopySel();
        h.view->markpos = 16000;  // the display from here fits, the 1000 bytes do not
        h.view->PasteInt();
    });
    EXPECT_EQ(h.On([&] { return h.view->offset; }), 16000);
    EXPECT_EQ(h.On([&] { return h.view->showoffset; }), 0);
    EXPECT_EQ(Held(h, 0, 1000), Pattern(0, 1000));
}

TEST_F(Clipboard, APasteThatCrossesTheEndOfTheFileDropsTheRest)
{
    std::string path = dir.WritePattern("medium.bin", 10000);
    HexWindow h(path, Options{.autosave = true});
    Select(h, 0, 5999);
    h.On([&] {
        h.view->CopySel();
        h.view->markpos = 5000;
        h.view->PasteInt();
    });
    // The display from the mark fits in the loaded bytes: no reload.
    EXPECT_EQ(h.On([&] { return h.view->offset; }), 0);
    EXPECT_EQ(h.On([&] { return h.view->showoffset; }), 5000);
    h.On([&] { h.view->savebuffer(true); });
    std::vector<uint8> expected = Pattern(0, 10000);
    for (size_t i = 0; i < 5000; i++)
        expected[5000 + i] = PatternByte(i);
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(Clipboard, PasteSelectionOntoAnOverlappingTargetUsesTheOldBytesAndKeepsTheBuffer)
{
    HexWindow h(dir.WritePattern("big.bin", 100000));
    Select(h, 100, 104);
    h.On([&] { h.view->CopySel(); });
    BBuffer* before = h.On([&] { return h.view->intbuffer; });
    Select(h, 10, 29);
    h.On([&] {
        h.view->markpos = 20;
        h.view->PasteSelToMark();
    });
    EXPECT_EQ(Held(h, 20, 20), Pattern(10, 20));
    EXPECT_EQ(Held(h, 10, 10), Pattern(10, 10));
    EXPECT_EQ(h.On([&] { return h.view->intbuffer; }), before);
    EXPECT_EQ(h.On([&] {
        return std::vector<uint8>(h.view->intbuffer->data, h.view->intbuffer->data + 5);
    }), Pattern(100, 5));
    EXPECT_EQ(h.On([&] { return std::pair{h.view->selstart, h.view->selend}; }),
              (std::pair<off_t, off_t>{10, 29}));
}

// A selection reaching far past the file's end pastes the bytes it has in
// the file, however long it is; one with more bytes in the file than a paste
// takes is not pasted at all.
TEST_F(Clipboard, PasteSelectionCountsOnlyTheSelectedBytesTheFileHas)
{
    const std::string path = dir.WritePattern("short.bin", 20000);
    struct Case {
        int32 first, last;
        bool pasted;
    } cases[] = {{19990, 60000, true}, {1000, 60000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        HexWindow h(path);
        Select(h, c.first, c.last);
        h.On([&] {
            h.view->markpos = 5;
            h.view->PasteSelToMark();
        });
        EXPECT_EQ(Held(h, 5, 10), c.pasted ? Pattern(19990, 10) : Pattern(5, 10));
        EXPECT_EQ(h.On([&] { return h.view->changed; }), c.pasted);
    }
}

}  // namespace
