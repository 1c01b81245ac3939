// SPDX-License-Identifier: MIT
// Files of any size: sparse files around 2^31, 2^32 and far beyond, shown,
// edited, scrolled, copied and pasted at their last bytes, and grown or cut
// by the size dialog. The bytes that matter are written into the sparse
// files; everything else reads as zeros.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogCodes.h"
#include "FileSizeWindow.h"
#include "HexLayout.h"
#include "MessageCodes.h"
#include "TempFile.h"
#include "TextControl.h"
#include "hexview_harness.h"
#include "shell_harness.h"

namespace {

using hextest::HexWindow;
using hextest::Options;

// The cast comes before the shift: 1 << 31 in a 32-bit int would not give 2^31, and 1 << 32 would
// be undefined.
constexpr int64 kGiB = int64(1) << 30;
constexpr int64 k2G = int64(1) << 31;
constexpr int64 k4G = int64(1) << 32;

// The byte the tests write at a position of a sparse file.
uint8 Marker(int64 position)
{
    // The top bit is set, so a marker lies in 0x80 to 0xFE and differs both from the zeros of a
    // hole and from the 0x41 the tests type. Neighbouring positions differ as well, so a shift by
    // one byte shows. For 2^32 the sum is 30081882495, its remainder by 127 is 63, and the marker
    // is 0xBF.
    return uint8(0x80 | (position * 7 + position / 251) % 127);
}

// A sparse file of that size with markers around each of the given places;
// false when the file system refuses a file that large.
bool MakeSparse(const std::string& path, int64 size, const std::vector<int64>& places)
{
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    // Setting the length leaves a hole that reads as zeros, so even 1 TiB takes hardly any disk
    // space.
    bool ok = ftruncate(fd, off_t(size)) == 0;
    for (int64 place : places)
        for (int64 p = place - 400; ok && p < place + 400; p++)
            if (p >= 0 && p < size) {
                const uint8 byte = Marker(p);
                ok = pwrite(fd, &byte, 1, off_t(p)) == 1;
            }
    close(fd);
    // A file made only in part is removed, so a caller that goes on after false leaves nothing
    // behind.
    if (!ok)
        unlink(path.c_str());
    return ok;
}

// Returns -1 when the file cannot be opened or has no byte there, which keeps a position past the
// end apart from a zero byte. It reads through its own descriptor, so it sees what was written
// back and not what the view holds in memory.
int ByteOnDisk(const std::string& path, int64 position)
{
    const int fd = open(path.c_str(), O_RDONLY);
    uint8 byte = 0;
    const ssize_t got = fd >= 0 ? pread(fd, &byte, 1, off_t(position)) : -1;
    if (fd >= 0)
        close(fd);
    return got == 1 ? byte : -1;
}

int64 SizeOnDisk(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? int64(info.st_size) : -1;
}

// Draws one line of text as the view draws its header, as the reference of
// what the header must look like.
class TextView : public BView {
public:
    TextView(BRect frame, std::string text)
        : BView(frame, "reference", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fText(std::move(text))
    {
        SetFont(be_fixed_font);
    }
    void Draw(BRect) override
    {
        SetLowColor(255, 255, 255);
        FillRect(Bounds(), B_SOLID_LOW);
        SetHighColor(0, 0, 0);
        DrawString(fText.c_str(), BPoint(0, HexLayout::BaselineOffsetOf(*be_fixed_font)));
        // Set last, so a test that waits for it finds the text already drawn.
        drawn = true;
    }
    // Atomic because the window's thread sets it while the test's thread polls it.
    std::atomic<bool> drawn{false};

private:
    std::string fText;
};

// Whether the view's header line shows exactly the text.
::testing::AssertionResult HeaderShows(HexWindow& h, const std::string& text)
{
    // The text is drawn in a second window with the same font and baseline, and the two pictures
    // are compared pixel by pixel over the height of one line.
    const HexLayout layout = h.Layout();
    // Two cells wider than the text, so a header that goes on with further characters fails too.
    const int width = int(text.size() + 2) * layout.charwidth;
    auto* window = new BWindow(BRect(10, 10, 10 + width, 10 + 2 * layout.lineheight),
                               "reference", B_TITLED_WINDOW, 0);
    auto* view = new TextView(window->Bounds(), text);
    window->AddChild(view);
    window->Show();
    EXPECT_WAIT(testdriver::WaitUntil([view] { return view->drawn.load(); }));
    EXPECT_WAIT(testdriver::WaitIdle(window));
    // The picture is taken after the draw and before Quit, since the window has to exist for its
    // frame to be fetched.
    const testdriver::Picture reference = testdriver::PublishedFrame(window);
    EXPECT_WAIT(testdriver::RunOnLooper(window, [window] { window->Quit(); }));
    const testdriver::Picture shown = h.Frame();
    for (int y = 0; y < layout.lineheight; y++)
        for (int x = 0; x < width; x++)
            if (!hextest::SameColour(reference.At(x, y), shown.At(x, y)))
                return ::testing::AssertionFailure()
                       << "the header differs from \"" << text << "\" at (" << x << ", " << y
                       << ")";
    return ::testing::AssertionSuccess();
}

// Decimal and hex as the view writes them: 2^32 + 9 gives "4294967305 [0x100000009]". The casts
// make the argument types match the format whatever type int64 is.
std::string Readout(int64 position)
{
    char text[64];
    snprintf(text, sizeof text, "%lld [0x%llX]", (long long)position,
             (unsigned long long)position);
    return text;
}

// The page at position, with the mark on it, as Goto File Pos leaves it.
void GotoPosition(HexWindow& h, int64 position)
{
    h.On([&] {
        h.view->markpos = position;
        // The distance is taken from the offset before the reload, which may then change offset.
        // Draw comes last, because Layout() reports the grid that the last Draw left, including
        // the room for longer addresses.
        h.view->showoffset = position - h.view->offset;
        h.view->loadbuffer();
        h.view->Draw(h.view->Bounds());
    });
}

struct Size {
    const char* name;
    int64 size;
};

// The last positions of these files fall on both sides of the 32-bit limits: 2^31 - 2, then 2^31 -
// 1, the largest signed 32-bit value, then 2^32 + 9 and two far larger ones.
const Size kSizes[] = {
    {"2^31 - 1", k2G - 1},
    {"2^31", k2G},
    {"2^32 + 10", k4G + 10},
    {"5 GiB", 5 * kGiB},
    {"1 TiB", int64(1) << 40},
};

struct LargeFile : ::testing::Test {
    testsupport::TempDir dir;
};

TEST_F(LargeFile, TheLastByteIsShownReadOutTypedAndWrittenAlone)
{
    for (const Size& s : kSizes) {
        SCOPED_TRACE(s.name);
        const int64 last = s.size - 1;
        const std::string path = dir.Path() + "/last-" + std::to_string(s.size);
        // Places beyond the end of a smaller file are simply left out by MakeSparse, so one list
        // serves all sizes.
        if (!MakeSparse(path, s.size, {last, k2G, k4G})) {
            printf("skipped %s: the file system refuses a sparse file that large\n", s.name);
            // Goes on with the next size instead of skipping the whole test, so the sizes the file
            // system does take are still checked.
            continue;
        }
        HexWindow h(path, Options{.autosave = true});
        GotoPosition(h, last);
        EXPECT_EQ(h.On([&] { return h.view->offset; }), last);
        // The file window starts at the last byte, so just one byte is left to load.
        EXPECT_EQ(h.On([&] { return h.view->len; }), 1);
        EXPECT_EQ(h.On([&] { return h.view->data[0]; }), Marker(last));
        // Eight address digits up to 4 GiB, more beyond.
        EXPECT_EQ(h.Layout().extra, HexLayout::AddressDigits(last) - 8);
        // For files up to 4 GiB this expects plain 0, so the check above cannot pass there merely
        // because both sides come from AddressDigits.
        EXPECT_EQ(h.Layout().extra, s.size > k4G ? HexLayout::AddressDigits(last) - 8 : 0);
        EXPECT_TRUE(HeaderShows(h, "Current offset " + Readout(last)));

        // The pointer over the byte reads it out; a click marks it.
        // From another cell first: a pointer that has not moved reports
        // nothing.
        testdriver::MouseMove(h.window, h.HexPoint(5));
        testdriver::MouseMove(h.window, h.HexPoint(0));
        const std::string readout = path + " (Mouse At " + Readout(last) + ")";
        // The title changes on the window's thread some time after the pointer moves, so the test
        // waits for the text instead of reading it once.
        EXPECT_WAIT(testdriver::WaitUntil([&] { return readout == testsupport::TitleOf(h.window); }))
            << testsupport::TitleOf(h.window);
        // GotoPosition had already put the mark on the last byte. Moving it away means that only
        // the click can bring it back.
        h.On([&] { h.view->markpos = 0; });
        testdriver::Click(h.window, h.HexPoint(0));
        EXPECT_EQ(h.On([&] { return h.view->markpos; }), last);

        testdriver::TypeText(h.window, "41");
        h.On([&] { h.view->savebuffer(true); });
        EXPECT_EQ(ByteOnDisk(path, last), 0x41);
        // Both positions lie before the loaded window, which begins at the last byte, so their
        // markers show that the write-back touched nothing ahead of it.
        for (int64 p : {last - 1, last - 30})
            EXPECT_EQ(ByteOnDisk(path, p), Marker(p)) << p;
        // Overwriting the last byte must not lengthen the file, although the mark has moved past
        // the end.
        EXPECT_EQ(SizeOnDisk(path), s.size);
        unlink(path.c_str());
    }
}

TEST_F(LargeFile, PagesCrossTwoToThe31And32AndBack)
{
    for (const Size& s : kSizes) {
        SCOPED_TRACE(s.name);
        const std::string path = dir.Path() + "/pages-" + std::to_string(s.size);
        if (!MakeSparse(path, s.size, {k2G, k4G})) {
            printf("skipped %s: the file system refuses a sparse file that large\n", s.name);
            continue;
        }
        HexWindow h(path);
        const int64 page = h.Layout().PageSize();
        ASSERT_GT(page, 0);
        for (int64 boundary : {k2G, k4G}) {
            // Without a full page beyond the boundary there is nowhere to move to. The two
            // smallest files have no boundary that qualifies, and 2^32 + 10 crosses only 2^31.
            if (boundary + page > s.size)
                continue;
            SCOPED_TRACE(boundary);
            // Half a page before the boundary, so one page forward lands about half a page after
            // it. With 288 bytes to a page that is from 144 before to 144 after, well inside the
            // 400 bytes of markers.
            const int64 before = boundary - page / 2;
            GotoPosition(h, before);
            testdriver::KeyClick(h.window, B_PAGE_DOWN);
            const int64 after = before + page;
            EXPECT_EQ(h.On([&] { return h.view->markpos; }), after);
            // The buffer is indexed from offset, so the absolute position is made relative first;
            // the window need not start at the page's top.
            EXPECT_EQ(h.On([&] { return h.view->data[after - h.view->offset]; }), Marker(after));
            // With Shift the page itself moves past the boundary.
            const int64 top = h.On([&] { return h.view->offset + h.view->showoffset; });
            testdriver::KeyClick(h.window, B_PAGE_DOWN, B_SHIFT_KEY);
            EXPECT_EQ(h.On([&] { return h.view->offset + h.view->showoffset; }), top + page);
            EXPECT_GT(top + page, boundary);
            EXPECT_TRUE(HeaderShows(h, "Current offset " + Readout(top + page)));
            EXPECT_EQ(h.On([&] { return h.view->data[h.view->showoffset]; }), Marker(top + page));
            // The reverse order undoes both steps: Shift brings the page back, then Page Up moves
            // the mark to where it began and the page one line up with it, so the top equals
            // before again.
            testdriver::KeyClick(h.window, B_PAGE_UP, B_SHIFT_KEY);
            testdriver::KeyClick(h.window, B_PAGE_UP);
            EXPECT_EQ(h.On([&] { return h.view->markpos; }), before);
            EXPECT_EQ(h.On([&] { return h.view->data[before - h.view->offset]; }),
                      Marker(before));
            EXPECT_TRUE(HeaderShows(h, "Current offset " + Readout(before)));
        }
        unlink(path.c_str());
    }
}

TEST_F(LargeFile, CopyAndPasteAcrossTwoToThe32)
{
    for (const Size& s : kSizes) {
        // Smaller files have no bytes beyond 2^32 to copy or to paste over.
        if (s.size <= k4G)
            continue;
        SCOPED_TRACE(s.name);
        const std::string path = dir.Path() + "/paste-" + std::to_string(s.size);
        if (!MakeSparse(path, s.size, {k4G})) {
            printf("skipped %s: the file system refuses a sparse file that large\n", s.name);
            continue;
        }
        HexWindow h(path, Options{.autosave = true});
        // Eight bytes from 2^32 - 4 on, pasted over 2^32 - 30 .. 2^32 - 23.
        const int64 from = k4G - 4, to = k4G - 30;
        h.On([&] {
            h.view->selstart = from;
            // selend is the last byte selected, not the one after it, so + 7 makes eight bytes.
            h.view->selend = from + 7;
            h.view->CopySel();
            h.view->markpos = to;
            h.view->PasteInt();
            h.view->savebuffer(true);
        });
        EXPECT_EQ(h.On([&] { return h.view->intbuffer->len; }), 8);
        for (int64 i = 0; i < 8; i++)
            EXPECT_EQ(ByteOnDisk(path, to + i), Marker(from + i)) << i;
        // The bytes on both sides of the pasted range keep their markers, so the paste wrote
        // neither too much nor too early.
        EXPECT_EQ(ByteOnDisk(path, to + 8), Marker(to + 8));
        EXPECT_EQ(ByteOnDisk(path, to - 1), Marker(to - 1));
        // And the other way: bytes before 2^32 pasted over it.
        h.On([&] {
            // These eight bytes, 2^32 - 40 to 2^32 - 33, end before the range the first paste
            // changed, so they still hold their markers.
            h.view->selstart = to - 10;
            h.view->selend = to - 3;
            h.view->CopySel();
            // Pasting at 2^32 - 2 puts two bytes before the boundary and six after it, so a single
            // write has to cross it.
            h.view->markpos = k4G - 2;
            h.view->PasteInt();
            h.view->savebuffer(true);
        });
        for (int64 i = 0; i < 8; i++)
            EXPECT_EQ(ByteOnDisk(path, k4G - 2 + i), Marker(to - 10 + i)) << i;
        EXPECT_EQ(ByteOnDisk(path, k4G + 6), Marker(k4G + 6));
        // Pasting overwrites in place and inserts nothing.
        EXPECT_EQ(SizeOnDisk(path), s.size);
        unlink(path.c_str());
    }
}

// The size dialog on files beyond 4 GiB, through the editor window.
struct LargeFileSize : ::testing::Test {
    // Runs also after a failed assertion, so a dialog left open by one test does not stay for the
    // next.
    void TearDown() override { shelltest::CancelDialogs<FileSizeWindow>(kMsgDialogCancel); }

    // Types the size into the dialog and presses OK; the boxes told.
    std::vector<std::string> Apply(shelltest::Editor& editor, const std::string& size)
    {
        auto* dialog =
            shelltest::OpenDialog<FileSizeWindow>(editor, kMsgFileSize, "Set File Size");
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return {};
        EXPECT_WAIT(testdriver::RunOnLooper(
            dialog, [&] { dialog->textcontrol->SetText(size.c_str()); }));
        EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogOK));
        // A size applied closes the dialog; one refused keeps it and tells.
        std::vector<std::string> told;
        EXPECT_WAIT(testdriver::WaitUntil(
            [&] { return !shelltest::IsAlive(dialog) || testdriver::CountAlerts() > 0; }, 30000));
        // A cut asks first, and is answered "Cut"; a box after that tells.
        if (testdriver::CountAlerts() > 0
            && testdriver::WaitForAlert().rfind("Cut \"", 0)
                   == 0) {
            EXPECT_WAIT(testdriver::AnswerAlert(1));
            EXPECT_WAIT(testdriver::WaitUntil(
                [&] { return !shelltest::IsAlive(dialog) || testdriver::CountAlerts() > 0; },
                30000));
        }
        if (testdriver::CountAlerts() > 0) {
            told.push_back(testdriver::WaitForAlert());
            EXPECT_WAIT(testdriver::AnswerAlert(0));
        }
        if (shelltest::IsAlive(dialog)) {
            EXPECT_TRUE(testdriver::PostToWindow(dialog, kMsgDialogCancel));
        }
        EXPECT_TRUE(shelltest::WaitGone(dialog));
        EXPECT_WAIT(testdriver::WaitIdle(editor.window));
        return told;
    }

    shelltest::OtherWindowOpen another;
    testsupport::TempDir dir;
};

TEST_F(LargeFileSize, A5GiBFileGrowsByOneByteAndIsCutTo2To32Plus1)
{
    const std::string path = dir.Path() + "/five.bin";
    if (!MakeSparse(path, 5 * kGiB, {5 * kGiB - 1, k4G}))
        GTEST_SKIP() << "the file system refuses a sparse file of 5 GiB";
    shelltest::Editor editor(path);
    EXPECT_TRUE(Apply(editor, std::to_string(5 * kGiB + 1)).empty());
    EXPECT_EQ(SizeOnDisk(path), 5 * kGiB + 1);
    // ByteOnDisk gives -1 past the end, so 0 here proves that the added byte exists and is zero.
    EXPECT_EQ(ByteOnDisk(path, 5 * kGiB), 0);
    EXPECT_EQ(ByteOnDisk(path, 5 * kGiB - 1), Marker(5 * kGiB - 1));
    // The dialog takes hex as well. 0x100000001 is 2^32 + 1; kept in 32 bits it would be 1, and
    // the file would be cut to a single byte.
    EXPECT_TRUE(Apply(editor, "0x100000001").empty());
    EXPECT_EQ(SizeOnDisk(path), k4G + 1);
    // Position 2^32 is the last byte left after the cut, and it keeps its marker.
    EXPECT_EQ(ByteOnDisk(path, k4G), Marker(k4G));
}

TEST_F(LargeFileSize, A1TiBGrowOfAnEmptyFileStaysSparse)
{
    const std::string path = dir.Write("empty.bin", {});
    shelltest::Editor editor(path);
    EXPECT_TRUE(Apply(editor, std::to_string(int64(1) << 40)).empty());
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // A length still at 0 is taken as the file system's refusal, and the checks below would then
    // say nothing.
    if (info.st_size == 0)
        GTEST_SKIP() << "the file system refuses a sparse file of 1 TiB";
    EXPECT_EQ(int64(info.st_size), int64(1) << 40);
    // No zero block was written: a few blocks at most.
    EXPECT_LT(int64(info.st_blocks) * 512, 1 << 20);
}

TEST_F(LargeFileSize, SizesBeyondWhatTheFileSystemAllowsAreRefusedAndTold)
{
    const std::string path = dir.WritePattern("small.bin", 1000);
    // The largest 64-bit size. Some file systems take it (tmpfs keeps it as
    // one big hole): there is nothing to refuse then.
    {
        const std::string probe = dir.WritePattern("probe.bin", 1);
        const bool taken = truncate(probe.c_str(), off_t(INT64_MAX)) == 0;
        unlink(probe.c_str());
        if (taken)
            GTEST_SKIP() << "the file system takes a file of " << INT64_MAX << " bytes";
    }
    shelltest::Editor editor(path);
    const std::vector<std::string> told = Apply(editor, std::to_string(INT64_MAX));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("could not be given the size " + std::to_string(INT64_MAX)),
              std::string::npos)
        << told[0];
    EXPECT_EQ(SizeOnDisk(path), 1000);
    const std::vector<std::string> beyond = Apply(editor, "0x10000000000000000");
    ASSERT_EQ(beyond.size(), 1u);
    EXPECT_NE(beyond[0].find("is too large"), std::string::npos) << beyond[0];
    EXPECT_EQ(SizeOnDisk(path), 1000);
}

}  // namespace
