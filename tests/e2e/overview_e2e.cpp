// SPDX-License-Identifier: MIT
// The overview bar with real X input and the pixels the X server shows: the
// thumb dragged with the pointer to the middle of a 100 MiB file puts the
// page there (the byte typed next is written within a page of the middle),
// and a file of a zero third, a text third and a random third shows three
// bands in three colours, in that order.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorGrid.h"
#include "EditorSession.h"
#include "OverviewGeometry.h"
#include "ScreenPixels.h"
#include "TempFile.h"

using namespace e2e;

namespace {

constexpr int kWaitMs = 10000;

// The map's colours as 0xRRGGBB.
constexpr uint32_t kZero = 0x968250;
constexpr uint32_t kText = 0x40A860;
constexpr uint32_t kRandom = 0xE26628;
constexpr uint32_t kBinary = 0x9664C8;

class OverviewE2E : public EditorSession {
protected:
    // The grid, measured with the pointer; fails the test without one.
    std::optional<EditorGrid> Grid(const WindowInfo& editor)
    {
        std::string why;
        std::optional<EditorGrid> grid = EditorGrid::Measure(editor.id, FilePath(), kWaitMs, &why);
        EXPECT_TRUE(grid) << why << State();
        return grid;
    }

    // The bar's track: its top on the screen and its height.
    static int TrackTop(const EditorGrid& grid) { return grid.ViewTop(); }
    static int TrackHeight(const EditorGrid& grid)
    {
        return grid.Area().y + grid.Area().height - grid.ViewTop();
    }
};

TEST_F(OverviewE2E, TheThumbDraggedToTheMiddlePutsThePageThere)
{
    constexpr off_t kSize = off_t(100) << 20;
    WindowInfo editor = OpenEditor("hundred.bin", size_t(kSize));
    ASSERT_FALSE(HasFailure());
    std::optional<EditorGrid> grid = Grid(editor);
    ASSERT_TRUE(grid);

    // The thumb's top can take the pixels 0 .. span; the middle one stands
    // for the middle of the file when span is even. An odd span is made even
    // by a window one pixel higher.
    auto geometryOf = [&](const EditorGrid& g) {
        return OverviewGeometry(kSize, int64(g.Columns()) * g.Rows(), g.Columns(), TrackHeight(g));
    };
    if (geometryOf(*grid).Span() % 2 != 0) {
        const ToolResult resized =
            RunTool({"xdotool", "windowsize", std::to_string(editor.id),
                     std::to_string(grid->Area().width), std::to_string(grid->Area().height + 1)},
                    kWaitMs);
        ASSERT_EQ(resized.exitCode, 0) << resized.err;
        const int height = grid->Area().height + 1;
        ASSERT_TRUE(WaitUntil(
            [&] {
                const std::optional<Geometry> now = WindowGeometry(editor.id);
                return now && now->height == height;
            },
            kWaitMs))
            << State();
        grid = Grid(editor);
        ASSERT_TRUE(grid);
    }
    const OverviewGeometry geometry = geometryOf(*grid);
    ASSERT_EQ(geometry.Span() % 2, 0);
    const int page = grid->Columns() * grid->Rows();
    const int x = grid->OverviewLeft() + 8;
    const int grab = geometry.ThumbLength() / 2;
    const int middle = geometry.Span() / 2;

    // Pressed on the thumb at the top, dragged down in steps and released
    // with the thumb's top on the middle pixel.
    ASSERT_TRUE(MovePointerTo({x, TrackTop(*grid) + grab}));
    ASSERT_TRUE(PressButton(kPrimaryButton));
    for (int step = 1; step <= 4; step++)
        ASSERT_TRUE(MovePointerTo({x, TrackTop(*grid) + grab + middle * step / 4}));
    ASSERT_TRUE(ReleaseButton(kPrimaryButton));

    // The page starts where that pixel stands: the title reads it out over
    // the first byte of the page.
    const off_t top = geometry.TopAt(middle);
    PointAt(editor, grid->HighDigit(0), long(top));
    ASSERT_FALSE(HasFailure());
    EXPECT_LE(top, kSize / 2);
    EXPECT_GT(top + page, kSize / 2);

    // The mark went with the page: the byte typed is written there.
    TypeTo(editor, "41");
    QuitAnsweringYes(editor);
    const int fd = open(FilePath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> around(size_t(4 * page));
    const off_t from = kSize / 2 - 2 * page;
    ASSERT_EQ(pread(fd, around.data(), around.size(), from), ssize_t(around.size()));
    close(fd);
    int changed = 0;
    for (size_t i = 0; i < around.size(); i++) {
        const off_t position = from + off_t(i);
        if (around[i] == testsupport::PatternByte(size_t(position)))
            continue;
        changed++;
        EXPECT_EQ(position, top);
        EXPECT_EQ(around[i], 0x41);
        EXPECT_LE(std::llabs(position - kSize / 2), page);
    }
    EXPECT_EQ(changed, 1);
}

TEST_F(OverviewE2E, ThreeThirdsShowThreeBandsInOrder)
{
    constexpr size_t kThird = 2 << 20;
    std::vector<uint8_t> bytes(3 * kThird, 0);
    const std::string words = "The map shows what the file holds, row by row.\n";
    for (size_t i = 0; i < kThird; i++)
        bytes[kThird + i] = uint8_t(words[i % words.size()]);
    std::mt19937 engine(7);
    for (size_t i = 0; i < kThird; i++)
        bytes[2 * kThird + i] = uint8_t(engine());
    const std::string path = HomePath() + "/thirds.bin";
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    const WindowInfo editor = OpenEditorOn(path);
    ASSERT_FALSE(HasFailure());
    const std::optional<EditorGrid> grid = Grid(editor);
    ASSERT_TRUE(grid);
    const int track = TrackHeight(*grid);
    const int x = grid->OverviewLeft() + 8;
    const int top = TrackTop(*grid);
    // Below the thumb, which stands at the top.
    const int from = OverviewGeometry::kMinThumb + 2;

    std::optional<ScreenImage> shown;
    auto column = [&](int row) { return shown->At(x, top + row); };
    const bool mapped = WaitUntil(
        [&] {
            shown = GrabScreen(x, top, 1, track);
            return shown && column(track / 6 + from) == kZero && column(track / 2) == kText
                   && column(5 * track / 6) == kRandom;
        },
        kWaitMs);
    ASSERT_TRUE(shown) << "the screen cannot be read";
    ASSERT_TRUE(mapped) << std::hex << "rows at a sixth, a half and five sixths read "
                        << column(track / 6 + from) << ", " << column(track / 2) << ", "
                        << column(5 * track / 6);
    // Down the track: zeros, then text, then random, each a band; only a row
    // that holds the end of one third and the start of the next may be of
    // neither (mixed bytes).
    const uint32_t bands[] = {kZero, kText, kRandom};
    int band = 0;
    for (int row = from; row < track; row++) {
        const uint32_t c = column(row);
        if (band < 2 && c == bands[band + 1])
            band++;
        else if (c == kBinary && band < 2 && column(row + 1) == bands[band + 1])
            continue;
        else
            ASSERT_EQ(c, bands[band]) << std::hex << "row " << std::dec << row;
    }
    EXPECT_EQ(band, 2);
}

}  // namespace
