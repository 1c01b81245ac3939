// SPDX-License-Identifier: MIT
// Characters drawn from cells over a known background, and fills written by
// the canvas itself, look exactly as characters blended pixel by pixel and
// fills of the painter: the same hex dump (every byte value,
// several colours, the selection tint, cursor boxes drawn and erased) and
// characters on mixed backgrounds and across a view's edges, compared device
// pixel for device pixel at ratios 1, 1.5 and 2; bytes without a glyph as the dot.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "View.h"
#include "hexview_harness.h"

// The layer's switch to blending every glyph pixel by pixel and filling by
// the painter, meant for this comparison only, and how many glyphs the
// process has rendered; both defined beside the canvas.
namespace platform {
void SetReferenceDrawing(bool on);
size_t GlyphsRendered();
}

namespace {

constexpr double kRatios[] = {1, 1.5, 2};

// Where two pictures first differ and in how many pixels; empty when they
// are the same.
std::string Difference(const testdriver::Picture& a, const testdriver::Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and "
            + std::to_string(b.width) + "x" + std::to_string(b.height);
    size_t count = 0, first = 0;
    for (size_t i = 0; i < a.argb.size(); i++) {
        if (a.argb[i] != b.argb[i] && count++ == 0)
            first = i;
    }
    if (count == 0)
        return "";
    char text[160];
    snprintf(text, sizeof(text), "%zu pixels differ, first at device (%d, %d): %08X, not %08X",
             count, int(first % size_t(a.width)), int(first / size_t(a.width)),
             unsigned(b.argb[first]), unsigned(a.argb[first]));
    return text;
}

// How many pixels have exactly this colour.
size_t Count(const testdriver::Picture& picture, uint32 argb)
{
    size_t count = 0;
    for (uint32 pixel : picture.argb)
        count += pixel == argb;
    return count;
}

struct Pictures {
    testdriver::Picture reference;
    testdriver::Picture fast;
    testdriver::Picture fastAgain;  // from cells made by the first fast drawing
};

// Renders at the ratio the reference way, then twice the fast way (the
// second time from cells made by the first).
template <typename F>
Pictures RenderBothWays(BWindow* window, double ratio, F draw)
{
    Pictures pictures;
    testdriver::Picture* targets[] = {&pictures.reference, &pictures.fast, &pictures.fastAgain};
    for (int pass = 0; pass < 3; pass++) {
        platform::SetReferenceDrawing(pass == 0);
        // A new ratio starts with no glyphs rendered; the first pass renders them.
        if (pass == 0)
            testdriver::SetDevicePixelRatio(window, ratio);
        EXPECT_WAIT(testdriver::RunOnLooper(window, draw));
        EXPECT_WAIT(testdriver::WaitIdle(window));
        *targets[pass] = testdriver::PublishedFrame(window);
    }
    platform::SetReferenceDrawing(false);
    return pictures;
}

TEST(Glyphs, AHexDumpIsTheSameDrawnFromCellsAtEveryRatio)
{
    testsupport::TempDir dir;
    std::vector<uint8> bytes(288);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8(i < 256 ? i : 255 - i % 256);
    hextest::HexWindow h(dir.Write("all.bin", bytes));
    ASSERT_GE(h.Layout().columns * h.Layout().rows, 256);
    BHexView* view = h.view;

    auto draw = [view] {
        const uint8 colours[][3] = {{0, 0, 0},     {255, 0, 0},     {0, 160, 0},
                                    {0, 0, 255},   {128, 128, 128}, {200, 100, 50},
                                    {255, 255, 0}, {51, 136, 255}};
        for (int i = 0; i < 288; i++)
            for (int c = 0; c < 3; c++)
                view->colors[i][c] = colours[(i / 3) % 8][c];
        view->selstart = 40;
        view->selend = 130;
        view->markpos = 70;
        // Every pass starts from the same last cursor box: on the first
        // byte, whose character the erase draws again over itself.
        HexLayout layout{view->charwidth, view->lineheight, view->columns, view->rows};
        view->oldidx = 0;
        view->hxpos = layout.HexX(0);
        view->axpos = layout.CharX(0);
        view->ypos = layout.RowTop(0);
        view->Draw(view->Bounds());
        // The cursor moves within the selection, out of it and back: its
        // boxes are erased in the tint and in white and the characters under
        // them drawn again.
        for (int32 position : {71, 140, 129, 3}) {
            view->markpos = position;
            view->DrawMark();
        }
    };
    for (double ratio : kRatios) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        Pictures p = RenderBothWays(h.window, ratio, draw);
        ASSERT_FALSE(p.reference.Empty());
        EXPECT_EQ(p.reference.dpr, ratio);
        // The picture holds what the comparison is about.
        EXPECT_GT(Count(p.reference, 0xFF000000), 100u);       // black ink
        EXPECT_GT(Count(p.reference, 0xFF3388FF), 100u);       // the tint
        EXPECT_GT(Count(p.reference, 0xFFFF0000), 20u);        // red ink and boxes
        EXPECT_EQ(Difference(p.reference, p.fast), "");
        EXPECT_EQ(Difference(p.reference, p.fastAgain), "");
    }
}

// A view in the fixed font whose every drawing starts on white.
class WhiteView : public BView {
public:
    WhiteView(BRect frame, const char* name, uint32 resizingMode)
        : BView(frame, name, resizingMode, B_WILL_DRAW)
    {
        SetFont(be_fixed_font);
    }

    void Draw(BRect) override
    {
        SetLowColor(255, 255, 255);
        FillRect(Bounds(), B_SOLID_LOW);
        DrawOnWhite();
    }

    virtual void DrawOnWhite() = 0;
};

// Characters on a background that changes within their cells, over each
// other, over lines, and cut by the view's edges.
class MixedView : public WhiteView {
public:
    explicit MixedView(BRect frame) : WhiteView(frame, "mixed", B_FOLLOW_NONE) {}
    void DrawOnWhite() override
    {
        // A band of tint that starts in the middle of a line of text, and a
        // column of it across the characters.
        SetLowColor(51, 136, 255);
        FillRect(BRect(0, 20, Bounds().right, 33), B_SOLID_LOW);
        FillRect(BRect(40, 0, 43, Bounds().bottom), B_SOLID_LOW);
        SetHighColor(0, 0, 0);
        StrokeLine(BPoint(0, 52), BPoint(Bounds().right, 52));
        const rgb_color colours[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 128, 0, 255}};
        for (int line = 0; line < 6; line++) {
            SetHighColor(colours[line % 3]);
            // Lines start left of the view and end right of it, and the
            // last one hangs over the bottom edge.
            float baseline = float(11 + line * 9);
            for (int i = 0; i < 40; i++) {
                float x = float(-5 + i * (line % 2 ? 7 : 4));
                DrawChar(char(33 + (i * 7 + line * 13) % 94), BPoint(x, baseline));
            }
        }
        SetHighColor(0, 0, 255);
        DrawString("Edge", BPoint(Bounds().right - 12, Bounds().bottom + 4));
    }
};

TEST(Glyphs, CharactersOnMixedBackgroundsAndAcrossEdgesAreTheSame)
{
    auto* window = new BWindow(BRect(20, 20, 219, 99), "mixed glyphs", B_TITLED_WINDOW, 0);
    // An inner view, so that its edges clip inside the window's picture.
    auto* view = new MixedView(BRect(13, 7, 171, 61));
    window->AddChild(view);
    window->Show();
    ASSERT_WAIT(testdriver::WaitIdle(window));
    for (double ratio : kRatios) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        Pictures p = RenderBothWays(window, ratio, [view] { view->Draw(view->Bounds()); });
        ASSERT_FALSE(p.reference.Empty());
        EXPECT_GT(Count(p.reference, 0xFFFF0000), 20u);
        EXPECT_EQ(Difference(p.reference, p.fast), "");
        EXPECT_EQ(Difference(p.reference, p.fastAgain), "");
    }
    EXPECT_WAIT(testdriver::RunOnLooper(window, [window] { window->Quit(); }));
}

// Bytes without a glyph of their own show as the dot, drawn from one picture
// of it: the same pixels as '.' itself, in every colour and at every ratio.
class DotsView : public WhiteView {
public:
    explicit DotsView(BRect frame) : WhiteView(frame, "dots", B_FOLLOW_ALL_SIDES) {}

    void DrawOnWhite() override
    {
        const char unprintable[] = {'\x00', '\x1F', '\x7F', '\x80', '\xFF'};
        const rgb_color colours[] = {{0, 0, 0, 255}, {200, 0, 0, 255}};
        for (int row = 0; row < 2; row++) {
            SetHighColor(colours[row]);
            for (int i = 0; i < 5; i++) {
                DrawChar(unprintable[i], BPoint(float(10 + 10 * i), float(20 + 30 * row)));
                DrawChar('.', BPoint(float(90 + 10 * i), float(20 + 30 * row)));
            }
        }
    }
};

TEST(Glyphs, BytesWithoutAGlyphDrawExactlyAsTheDot)
{
    auto* window = new BWindow(BRect(20, 20, 179, 89), "dots", B_TITLED_WINDOW, 0);
    auto* view = new DotsView(window->Bounds());
    window->AddChild(view);
    window->Show();
    ASSERT_WAIT(testdriver::WaitIdle(window));
    for (double ratio : kRatios) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        testdriver::SetDevicePixelRatio(window, ratio);
        EXPECT_WAIT(testdriver::RunOnLooper(window, [view] { view->Draw(view->Bounds()); }));
        EXPECT_WAIT(testdriver::WaitIdle(window));
        const testdriver::Picture picture = testdriver::PublishedFrame(window);
        ASSERT_FALSE(picture.Empty());
        // Each dot of the left group against the '.' 80 logical pixels to
        // its right, over the whole height of both rows.
        const int shift = int(80 * ratio);
        size_t differ = 0, ink = 0;
        for (int y = 0; y < picture.height; y++) {
            for (int x = 0; x < int(60 * ratio) && x + shift < picture.width; x++) {
                const uint32 left = picture.argb[size_t(y) * size_t(picture.width) + size_t(x)];
                const uint32 right =
                    picture.argb[size_t(y) * size_t(picture.width) + size_t(x + shift)];
                differ += left != right;
                ink += left != 0xFFFFFFFF;
            }
        }
        EXPECT_EQ(differ, 0u);
        EXPECT_GT(ink, 10u);
    }
    EXPECT_WAIT(testdriver::RunOnLooper(window, [window] { window->Quit(); }));
}

// Every window draws from the process's glyphs: a second window of the same
// bytes renders none (its thread builds no font engine for them) and shows
// the first one's pixels; at a ratio new to both, the first window to draw
// renders the glyphs and the other again none.
TEST(Glyphs, ASecondWindowRendersNoGlyphsAndShowsTheFirstOnesPixels)
{
    testsupport::TempDir dir;
    std::vector<uint8> bytes(256);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8(i);
    const std::string path = dir.Write("shared.bin", bytes);
    hextest::HexWindow first(path);
    ASSERT_WAIT(testdriver::WaitIdle(first.window));
    const size_t rendered = platform::GlyphsRendered();
    EXPECT_GT(rendered, 0u);

    hextest::HexWindow second(path);
    ASSERT_WAIT(testdriver::WaitIdle(second.window));
    EXPECT_EQ(platform::GlyphsRendered(), rendered);
    const testdriver::Picture a = testdriver::PublishedFrame(first.window);
    ASSERT_FALSE(a.Empty());
    EXPECT_GT(Count(a, 0xFF000000), 100u);
    EXPECT_EQ(Difference(a, testdriver::PublishedFrame(second.window)), "");

    // A ratio no other test draws at.
    testdriver::SetDevicePixelRatio(second.window, 1.75);
    ASSERT_WAIT(testdriver::WaitIdle(second.window));
    const size_t atNewRatio = platform::GlyphsRendered();
    EXPECT_GT(atNewRatio, rendered);
    testdriver::SetDevicePixelRatio(first.window, 1.75);
    ASSERT_WAIT(testdriver::WaitIdle(first.window));
    EXPECT_EQ(platform::GlyphsRendered(), atNewRatio);
    const testdriver::Picture b = testdriver::PublishedFrame(first.window);
    EXPECT_EQ(b.dpr, 1.75);
    EXPECT_EQ(Difference(b, testdriver::PublishedFrame(second.window)), "");
}

}  // namespace
