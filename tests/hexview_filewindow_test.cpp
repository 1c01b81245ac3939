// SPDX-License-Identifier: MIT
// The file window of a hex view in a real window: where it is reloaded, the
// save question with both answers, AutoSave, and what survives failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "hexview_harness.h"

namespace {

using hextest::HexWindow;
using hextest::Options;
using hextest::StdoutCapture;
using testsupport::PatternByte;
using testsupport::ReadFile;

struct FileWindow : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.WritePattern("data.bin", 40000);
};

struct Place {
    int64 offset, len, showoffset;
    bool operator==(const Place&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Place& p)
{
    return out << "offset " << p.offset << " len " << p.len << " showoffset " << p.showoffset;
}

Place PlaceOf(HexWindow& h)
{
    return h.On([&] { return Place{h.view->offset, h.view->len, h.view->showoffset}; });
}

// Asks loadbuffer for the page at showoffset and gives where the file window is.
Place LoadAt(HexWindow& h, int32 showoffset)
{
    h.On([&] {
        h.view->showoffset = showoffset;
        h.view->loadbuffer();
    });
    return PlaceOf(h);
}

TEST(HexViewState, ConstructionSetsTheStartValuesAndReadsNothing)
{
    std::string path = "/nowhere/" + std::string(700, 'n');  // longer than 511
    BMenuItem autosave("AutoSave", nullptr), hex("Enter Hexadecimals", nullptr);
    auto* view = new BHexView(BRect(0, 0, 99, 99), path.data(), &autosave, &hex);
    EXPECT_STREQ(view->Name(), "NibbletView");
    EXPECT_EQ(view->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
    EXPECT_EQ(view->Flags(), 0xA2000000u);
    EXPECT_EQ(view->ViewColor(), (rgb_color{231, 231, 231, 255}));
    EXPECT_EQ(std::string(view->filename), path);
    EXPECT_EQ(view->len, 0);
    EXPECT_EQ(view->offset, 0);
    EXPECT_NE(view->data, nullptr);
    EXPECT_EQ(view->columns, 1);
    EXPECT_EQ(view->rows, 1);
    EXPECT_EQ(view->showoffset, 0);
    EXPECT_EQ(view->markpos, 0);
    EXPECT_EQ(view->selstart, -1);
    EXPECT_EQ(view->selend, -1);
    EXPECT_EQ(view->downcol, -1);
    EXPECT_EQ(view->downrow, -1);
    EXPECT_EQ(view->downpos, -1);
    EXPECT_FALSE(view->entering);
    EXPECT_FALSE(view->selecting);
    EXPECT_EQ(view->hxpos, 0);
    EXPECT_EQ(view->axpos, -10);
    EXPECT_EQ(view->ypos, 0);
    EXPECT_EQ(view->oldidx, 0);
    ASSERT_NE(view->intbuffer, nullptr);
    EXPECT_EQ(view->intbuffer->len, 0);
    EXPECT_EQ(view->intbuffer->data, nullptr);
    EXPECT_EQ(view->autosaveitem, &autosave);
    EXPECT_EQ(view->hexitem, &hex);
    // Nothing changed yet: a write-back does nothing and asks nothing.
    view->savebuffer(false);
    EXPECT_EQ(testdriver::CountAlerts(), 0);
    delete view;
}

TEST_F(FileWindow, AttachingLoadsTheStartOfTheFile)
{
    HexWindow h(path);
    EXPECT_EQ(PlaceOf(h), (Place{0, 16384, 0}));
    EXPECT_EQ(h.On([&] { return h.view->markpos; }), 0);
    EXPECT_EQ(h.On([&] { return h.view->data[16383]; }), PatternByte(16383));
}

TEST_F(FileWindow, ReloadsOnlyWhenThePageLeavesTheLoadedBytes)
{
    HexWindow h(path);
    h.On([&] { h.view->colors[500][0] = 255; });
    int32 page = h.On([&] { return h.view->columns * h.view->rows; });

    // Inside the loaded bytes nothing moves and the colour mark stays.
    EXPECT_EQ(LoadAt(h, 1000), (Place{0, 16384, 1000}));
    EXPECT_EQ(LoadAt(h, 16384 - page), (Place{0, 16384, 16384 - page}));
    EXPECT_EQ(h.On([&] { return h.view->colors[500][0]; }), 255);

    // One byte further the page leaves the window: reloaded at its top.
    EXPECT_EQ(LoadAt(h, 16384 - page + 1), (Place{16384 - page + 1, 16384, 0}));
    EXPECT_EQ(h.On([&] { return h.view->colors[500][0]; }), 0);
    EXPECT_EQ(h.On([&] { return h.view->data[0]; }), PatternByte(size_t(16384 - page + 1)));

    // Before the start of the file: the reload starts at 0.
    EXPECT_EQ(LoadAt(h, -20000), (Place{0, 16384, 0}));
    // Past the end: fewer bytes, then none.
    EXPECT_EQ(LoadAt(h, 39000), (Place{39000, 1000, 0}));
    EXPECT_EQ(LoadAt(h, 5000), (Place{44000, 0, 0}));
}

TEST_F(FileWindow, ForcedReloadsAtTheSamePlaceClearTheColours)
{
    HexWindow h(path);
    ASSERT_EQ(LoadAt(h, 20000).offset, 20000);
    for (int force = 0; force < 2; force++) {
        h.On([&] {
            h.view->colors[7][1] = 255;
            if (force == 0)
                h.view->showoffset = -1;  // one byte earlier
            else
                h.view->len = 0;  // the same place
            h.view->loadbuffer();
        });
        EXPECT_EQ(PlaceOf(h), (Place{19999, 16384, 0}));
        EXPECT_EQ(h.On([&] { return h.view->colors[7][1]; }), 0);
    }
}

// Once the loaded bytes reach the end of the file, a page that starts
// inside them shows nothing the file window lacks: no reload, so no question
// and no lost colour marks, for a file shorter than a page and on the last
// page of a longer one. A page that starts past them reloads.
TEST_F(FileWindow, AFileWindowThatReachesTheEndReloadsOnlyWhenThePageLeavesIt)
{
    std::string small = dir.WritePattern("small.bin", 10);
    HexWindow h(small);
    EXPECT_EQ(PlaceOf(h), (Place{0, 10, 0}));
    h.On([&] {
        h.view->colors[3][2] = 255;
        h.view->data[3] = 0x33;
        h.view->markchanged(3, 1);
    });
    EXPECT_EQ(LoadAt(h, 0), (Place{0, 10, 0}));
    EXPECT_EQ(LoadAt(h, 9), (Place{0, 10, 9}));
    EXPECT_EQ(testdriver::CountAlerts(), 0);
    EXPECT_EQ(h.On([&] { return h.view->colors[3][2]; }), 255);
    EXPECT_TRUE(h.On([&] { return h.view->changed; }));
    // Past the loaded bytes the question comes, and "No" reloads.
    h.Start([&] {
        h.view->showoffset = 10;
        h.view->loadbuffer();
    });
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveNo));
    h.Idle();
    EXPECT_EQ(PlaceOf(h), (Place{10, 0, 0}));
    const std::vector<uint8> bytes = ReadFile(small);
    ASSERT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[3], PatternByte(3));

    HexWindow big(path);
    EXPECT_EQ(LoadAt(big, 39000), (Place{39000, 1000, 0}));
    big.On([&] { big.view->markchanged(0, 1); });
    EXPECT_EQ(LoadAt(big, 999), (Place{39000, 1000, 999}));
    EXPECT_EQ(testdriver::CountAlerts(), 0);
    big.On([&] { big.view->changed = false; });

    // A full file window that ends where the file ends.
    HexWindow exact(dir.WritePattern("exact.bin", 16384));
    exact.On([&] { exact.view->markchanged(0, 1); });
    EXPECT_EQ(LoadAt(exact, 16000), (Place{0, 16384, 16000}));
    EXPECT_EQ(testdriver::CountAlerts(), 0);
    exact.On([&] { exact.view->changed = false; });
}

TEST_F(FileWindow, TheQuestionNamesThePathAndTheRangeHeld)
{
    struct Case {
        size_t size;
        int32 at;
        const char* range;
    } cases[] = {
        {70000, 43776, "   from 43776[0xAB00] to 60160[0xEB00])"},
        {100, 0, "   from 0[0x0] to 100[0x64])"},
    };
    for (const Case& c : cases) {
        std::string file = dir.WritePattern("question" + std::to_string(c.at), c.size);
        HexWindow h(file);
        LoadAt(h, c.at);
        h.Start([&] {
            h.view->markchanged(0, 1);
            h.view->savebuffer(false);
        });
        std::string text = testdriver::WaitForAlert();
        EXPECT_EQ(text, "Content of this buffer changed...\nSave changes ?\n( \"" + file + "\"\n"
                            + c.range);
        EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveNo));
        h.Idle();
    }
}

// Only the bytes marked as typed or pasted are written: a byte that differs
// in memory but was not changed by the user stays as the file has it, so
// another window's edit of the same file is not undone.
TEST_F(FileWindow, YesWritesOnlyTheChangedBytesAtTheirPlace)
{
    HexWindow h(path);
    LoadAt(h, 20000);
    h.Start([&] {
        h.view->data[0] = 0xA1;
        h.view->data[16383] = 0xA2;
        h.view->data[5] = 0xEE;  // not typed
        h.view->markchanged(0, 1);
        h.view->markchanged(16383, 1);
        h.view->savebuffer(false);
    });
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveYes));
    h.Idle();
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));

    std::vector<uint8> bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 40000u);
    for (size_t i = 0; i < bytes.size(); i++) {
        uint8 expected = i == 20000 ? 0xA1 : i == 36383 ? 0xA2 : PatternByte(i);
        ASSERT_EQ(bytes[i], expected) << "at " << i;
    }
}

// A file cut by another program is not made longer: the changed bytes that
// now lie past its end are not written, and the user is told which.
TEST_F(FileWindow, ChangedBytesPastTheEndOfTheFileAreNotWrittenAndTheUserIsTold)
{
    std::string small = dir.WritePattern("small.bin", 200);
    HexWindow h(small, Options{.autosave = true});
    ASSERT_EQ(truncate(small.c_str(), 100), 0);
    h.Start([&] {
        h.view->data[99] = 0x55;
        h.view->data[150] = 0x66;
        h.view->markchanged(99, 1);
        h.view->markchanged(150, 2);
        h.view->savebuffer(true);
    });
    const std::string text = testdriver::WaitForAlert();
    EXPECT_NE(text.find("\"" + small + "\" from 150 [0x96] on (2 in all) were not written"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ends at 100 [0x64]"), std::string::npos) << text;
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    h.Idle();
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
    std::vector<uint8> bytes = ReadFile(small);
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(bytes[99], 0x55);
}

TEST_F(FileWindow, NoDropsTheChangesAndTheNextReloadReadsTheFile)
{
    HexWindow h(path);
    h.Start([&] {
        h.view->data[5] = 0xEE;
        h.view->markchanged(5, 1);
        h.view->showoffset = -1;
        h.view->loadbuffer();  // asks before the reload
    });
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveNo));
    h.Idle();
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
    EXPECT_EQ(h.On([&] { return h.view->data[5]; }), PatternByte(5));
    EXPECT_EQ(ReadFile(path)[5], PatternByte(5));
}

TEST_F(FileWindow, AutoSaveWritesWithoutAsking)
{
    HexWindow h(path, Options{.autosave = true});
    h.On([&] {
        h.view->data[5] = 0xEE;
        h.view->markchanged(5, 1);
        h.view->showoffset = 30000;
        h.view->loadbuffer();
    });
    EXPECT_EQ(testdriver::CountAlerts(), 0);
    EXPECT_EQ(ReadFile(path)[5], 0xEE);
    EXPECT_EQ(PlaceOf(h), (Place{30000, 10000, 0}));
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
}

TEST_F(FileWindow, NoDescriptorStaysOpen)
{
    int before = testsupport::CountOpenDescriptors(dir.Path());
    {
        HexWindow h(path, Options{.autosave = true});
        for (int32 at : {100, 20000, -5, 39990}) {
            h.On([&] {
                h.view->data[0] ^= 1;
                h.view->markchanged(0, 1);
                h.view->showoffset = at;
                h.view->loadbuffer();
                delete h.view->loadbufferfrom(5, 10);
            });
            EXPECT_EQ(testsupport::CountOpenDescriptors(dir.Path()), before);
        }
    }
}

TEST_F(FileWindow, AFileThatCannotBeOpenedShowsNoBytesAndSaysSoAtEveryTry)
{
    // Mode bits do not stop root; a folder cannot be opened for writing.
    StdoutCapture capture;
    HexWindow h(dir.Path());
    testsupport::ExpectToldNotRead(h.told, dir.Path());
    EXPECT_EQ(PlaceOf(h).len, 0);
    LoadAt(h, 0);
    LoadAt(h, 0);
    // The user was told once; the log says so at every try.
    EXPECT_TRUE(h.Settle().empty());
    std::string out = capture.Take();
    EXPECT_EQ(hextest::CountOccurrences(out, "buffernicht gelesen(" + dir.Path() + ",-1)\n"), 3)
        << out;
}

TEST_F(FileWindow, AFailedReloadKeepsTheCallersShowoffset)
{
    std::string file = dir.WritePattern("vanishing.bin", 40000);
    HexWindow h(file);
    ASSERT_EQ(unlink(file.c_str()), 0);
    StdoutCapture capture;
    h.On([&] {
        h.view->showoffset = -7;
        h.view->loadbuffer();
    });
    capture.Take();
    testsupport::ExpectToldNotRead(h.Settle(), file);
    EXPECT_EQ(PlaceOf(h), (Place{0, 16384, -7}));
}

TEST_F(FileWindow, MessagesToTheViewAreLogged)
{
    HexWindow h(path);
    StdoutCapture capture;
    BMessage message(FourCC('A', 'B', 'C', 'D'));
    EXPECT_WAIT(testdriver::PostAndWait(h.window, &message, h.view));
    EXPECT_NE(capture.Take().find("MSG an View: ABCD\n"), std::string::npos);
}

// Faults mended: a write-back that fails keeps the edit, both in `changed`
// and in memory, instead of reporting success and dropping it.

// The user is told of every failed write-back, with the system's reason;
// the edit stays.
std::string AnswerTheMessage()
{
    const std::string text = testdriver::WaitForAlert();
    EXPECT_NE(text, "") << "no message came";
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    return text;
}

TEST_F(FileWindow, AWriteThatStoresNothingKeepsTheChange)
{
    // /dev/full reads as zeros and refuses every write.
    HexWindow h("/dev/full", Options{.autosave = true});
    ASSERT_EQ(PlaceOf(h), (Place{0, 16384, 0}));
    StdoutCapture capture;
    h.Start([&] {
        h.view->data[0] = 0x77;
        h.view->markchanged(0, 1);
        h.view->savebuffer(true);
    });
    EXPECT_EQ(AnswerTheMessage(),
              "The changes to \"/dev/full\" were not written:\nNo space left on device\n\n"
              "They are kept in the window.");
    h.Idle();
    EXPECT_TRUE(h.On([&] { return h.view->changed; }));
    // The page leaves the window, but the edit is not replaced, and the
    // user is told again.
    h.Start([&] {
        h.view->showoffset = 20000;
        h.view->loadbuffer();
    });
    EXPECT_NE(AnswerTheMessage().find("No space left on device"), std::string::npos);
    h.Idle();
    EXPECT_EQ(PlaceOf(h), (Place{0, 16384, 20000}));
    EXPECT_EQ(h.On([&] { return h.view->data[0]; }), 0x77);
    EXPECT_EQ(hextest::CountOccurrences(capture.Take(), "buffer nicht geschrieben\n"), 2);
}

TEST_F(FileWindow, ASeekThatFailsKeepsTheChange)
{
    std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    HexWindow h(fifo, Options{.autosave = true});
    EXPECT_EQ(PlaceOf(h).len, 0);  // no seek, so nothing is read either
    StdoutCapture capture;
    h.Start([&] {
        h.view->len = 10;
        h.view->markchanged(0, 10);
        h.view->savebuffer(true);
    });
    EXPECT_NE(AnswerTheMessage().find("Illegal seek"), std::string::npos);
    h.Idle();
    EXPECT_TRUE(h.On([&] { return h.view->changed; }));
    EXPECT_NE(capture.Take().find("buffer nicht geschrieben\n"), std::string::npos);
}

TEST_F(FileWindow, AFileThatCannotBeOpenedForTheWriteBackKeepsTheEditUntilItCan)
{
    std::string file = dir.WritePattern("moved.bin", 40000);
    std::string aside = file + ".aside";
    HexWindow h(file);
    StdoutCapture capture;
    ASSERT_EQ(rename(file.c_str(), aside.c_str()), 0);
    h.Start([&] {
        h.view->data[9] = 0x99;
        h.view->markchanged(9, 1);
        h.view->showoffset = 30000;
        h.view->loadbuffer();
    });
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveYes));  // Yes, but the file is gone
    EXPECT_NE(AnswerTheMessage().find("No such file or directory"), std::string::npos);
    h.Idle();
    EXPECT_EQ(PlaceOf(h), (Place{0, 16384, 30000}));
    EXPECT_TRUE(h.On([&] { return h.view->changed; }));
    EXPECT_EQ(h.On([&] { return h.view->data[9]; }), 0x99);

    // Once the file is back the question comes again and the edit is written.
    ASSERT_EQ(rename(aside.c_str(), file.c_str()), 0);
    h.Start([&] { h.view->loadbuffer(); });
    ASSERT_NE(testdriver::WaitForAlert(), "");
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveYes));
    h.Idle();
    EXPECT_EQ(ReadFile(file)[9], 0x99);
    EXPECT_EQ(PlaceOf(h), (Place{30000, 10000, 0}));
    EXPECT_EQ(hextest::CountOccurrences(capture.Take(), "buffer nicht geschrieben\n"), 1);
}

TEST_F(FileWindow, APathLongerThan511CharactersIsKeptWhole)
{
    // Nested folders give a path of more than 600 characters.
    std::string folder = dir.Path();
    for (int i = 0; i < 4; i++) {
        folder += "/" + std::string(150, char('a' + i));
        ASSERT_TRUE(std::filesystem::create_directory(folder));
    }
    std::string file = folder + "/file.bin";
    ASSERT_GT(file.size(), 600u);
    {
        FILE* out = fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        for (size_t i = 0; i < 100; i++)
            fputc(PatternByte(i), out);
        fclose(out);
    }
    HexWindow h(file);
    EXPECT_EQ(PlaceOf(h).len, 100);
    h.Start([&] {
        h.view->data[1] = 0x11;
        h.view->markchanged(1, 1);
        h.view->savebuffer(false);
    });
    std::string text = testdriver::WaitForAlert();
    EXPECT_NE(text.find("( \"" + file + "\"\n   from 0[0x0] to 100[0x64])"), std::string::npos);
    EXPECT_WAIT(testdriver::AnswerAlert(testsupport::kSaveYes));
    h.Idle();
    EXPECT_EQ(ReadFile(file)[1], 0x11);
}

}  // namespace

namespace {

// A file the kernel offers only for reading refuses read-and-write access
// even to root: the view opens it for reading and shows its bytes. A typed
// or pasted byte is not stored, and the user is told once why.
TEST_F(FileWindow, AFileThatCanOnlyBeReadShowsItsBytesAndStoresNoEdit)
{
    const char* path = "/sys/devices/system/cpu/online";
    const int probe = open(path, O_RDWR);
    if (probe >= 0) {
        close(probe);
        GTEST_SKIP() << path << " can be opened for writing here";
    }
    if (errno != EACCES || access(path, R_OK) != 0)
        GTEST_SKIP() << path << " cannot be read here";
    const std::vector<uint8> onDisk = ReadFile(path);
    ASSERT_FALSE(onDisk.empty());
    HexWindow h(path);
    EXPECT_EQ(PlaceOf(h), (Place{0, int32(onDisk.size()), 0}));
    EXPECT_EQ(h.On([&] { return std::vector<uint8>(h.view->data, h.view->data + h.view->len); }),
              onDisk);

    testdriver::TypeText(h.window, "41");
    const std::string text = testdriver::WaitForAlert();
    EXPECT_EQ(text, std::string("\"") + path + "\" can only be read:\nPermission denied\n\n"
                        "Typed and pasted bytes are not stored.");
    EXPECT_WAIT(testdriver::AnswerAlert(0));
    h.Idle();
    testdriver::TypeText(h.window, "42");
    h.On([&] {
        h.view->selstart = 1;
        h.view->selend = 2;
        h.view->CopySel();
        h.view->markpos = 0;
        h.view->PasteInt();
    });
    EXPECT_EQ(testdriver::CountAlerts(), 0) << "told more than once";
    EXPECT_FALSE(h.On([&] { return h.view->changed; }));
    EXPECT_EQ(h.On([&] { return h.view->data[0]; }), onDisk[0]);
}

}  // namespace
