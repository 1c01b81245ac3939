// SPDX-License-Identifier: MIT
// Selections, keys and the values panel with the real pointer and keyboard
// on a real X server: a selection dragged past the window's bottom edge
// across three file windows, read back from the panel's own text through the
// desktop's clipboard; Shift+click, Home and Ctrl+Home, checked by the bytes
// on disk; and the panel on screen, which leaves the window exactly as it was
// once it is hidden again.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "EditorGrid.h"
#include "EditorSession.h"
#include "Pointer.h"
#include "ScreenPixels.h"
#include "TempFile.h"

using namespace e2e;

namespace {

constexpr long kFileWindow = 16384;
// The panel's height: ten lines of the fixed font and its margins.
constexpr int kPanelHeight = 10 * EditorGrid::kCellHeight + 10;

class ValuesE2E : public EditorSession {
protected:
    EditorGrid Measure(const WindowInfo& window)
    {
        std::string why;
        std::optional<EditorGrid> grid = EditorGrid::Measure(window.id, FilePath(), kReactMs, &why);
        EXPECT_TRUE(grid) << why << State();
        return *grid;
    }

    // The position the title reads out with the pointer at point.
    std::optional<long> PositionAt(const WindowInfo& window, ScreenPoint point)
    {
        if (!MovePointerTo(point))
            return std::nullopt;
        std::string title;
        std::optional<long> position;
        WaitForTitle(
            window.id,
            [&](const std::string& t) {
                position = ReadoutPosition(t, FilePath());
                return position.has_value();
            },
            kReactMs, &title);
        return position;
    }

    // The desktop clipboard's text, as another program reads it.
    static std::string Clipboard()
    {
        const ToolResult result = RunTool({"xclip", "-o", "-selection", "clipboard"}, 5000);
        return result.exitCode == 0 ? result.out : std::string();
    }

    // The window's content area on screen.
    std::optional<ScreenImage> Grab(const WindowInfo& window)
    {
        const std::optional<Geometry> area = WindowGeometry(window.id);
        if (!area)
            return std::nullopt;
        return GrabScreen(area->x, area->y, area->width, area->height);
    }
};

TEST_F(ValuesE2E, ASelectionDraggedAcrossThreeFileWindowsReachesThePanelAndTheClipboard)
{
    const WindowInfo window = OpenEditor("drag.bin", 100000);
    ASSERT_FALSE(HasFailure());
    const EditorGrid grid = Measure(window);
    ASSERT_FALSE(HasFailure());
    const std::optional<Geometry> area = WindowGeometry(window.id);
    ASSERT_TRUE(area);

    PointAt(window, grid.HighDigit(5), 5);
    ASSERT_TRUE(PressButton(kPrimaryButton));
    PointAt(window, grid.HighDigit(grid.Columns() + 2), grid.Columns() + 2);
    // Far below the window: the page scrolls until the file's end shows.
    ASSERT_TRUE(MovePointerTo({area->x + 100, area->y + area->height + 250}));
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    // Back over the bytes: the scrolling stops, the title names the byte.
    const std::optional<long> end = PositionAt(window, grid.HighDigit(20));
    ASSERT_TRUE(end) << State();
    EXPECT_GT(*end, 2 * kFileWindow + 1000) << "the drag crossed three file windows";
    // Released off the window: the selection ends on the byte last under
    // the pointer.
    ASSERT_TRUE(MovePointerTo({area->x + 100, area->y + area->height + 40}));
    ASSERT_TRUE(ReleaseButton(kPrimaryButton));

    // The panel tells the selection; its text goes to the desktop's
    // clipboard with a click into it, Ctrl+A and Ctrl+C.
    KeysTo(window, {"ctrl+i"});
    ASSERT_TRUE(ClickAt({area->x + 40, area->y + area->height - kPanelHeight / 2}));
    ASSERT_TRUE(PressKeys({"ctrl+a", "ctrl+c"}));
    std::string text;
    EXPECT_TRUE(WaitUntil([&] {
        text = Clipboard();
        return text.find("Selection") != std::string::npos;
    }, kReactMs)) << text << State();
    const long length = *end - 5 + 1;
    const std::string want = "Selection 5 [0x5] to " + std::to_string(*end);
    EXPECT_NE(text.find(want), std::string::npos) << text;
    EXPECT_NE(text.find(", length " + std::to_string(length) + " "), std::string::npos) << text;
    // Keys reach the hex view again after the panel had them.
    ASSERT_TRUE(PressKeys({"ctrl+i"}));
    QuitUnchanged(window);
}

TEST_F(ValuesE2E, ShiftClickHomeAndCtrlHomeWithTheRealPointerAndKeys)
{
    const WindowInfo window = OpenEditor("shift.bin", 4096);
    ASSERT_FALSE(HasFailure());
    const EditorGrid grid = Measure(window);
    ASSERT_FALSE(HasFailure());
    const int columns = grid.Columns();

    // A click on 3, Shift+click on 40: 3 .. 40 selected, then copied and
    // pasted at 200.
    PointAt(window, grid.HighDigit(3), 3);
    ASSERT_TRUE(ClickAt(grid.HighDigit(3)));
    ASSERT_EQ(RunTool({"xdotool", "keydown", "shift"}).exitCode, 0);
    ASSERT_TRUE(ClickAt(grid.HighDigit(40)));
    ASSERT_EQ(RunTool({"xdotool", "keyup", "shift"}).exitCode, 0);
    ASSERT_TRUE(PressKeys({"ctrl+c"}));
    const int target = 12 * columns + 1;
    PointAt(window, grid.HighDigit(target), target);
    ASSERT_TRUE(ClickAt(grid.HighDigit(target)));
    ASSERT_TRUE(PressKeys({"ctrl+v"}));

    // End on that line, then a typed byte; Ctrl+Home and another.
    ASSERT_TRUE(PressKeys({"End"}));
    ASSERT_TRUE(TypeText("ab"));
    ASSERT_TRUE(PressKeys({"ctrl+Home"}));
    ASSERT_TRUE(TypeText("cd"));
    QuitAnsweringYes(window);
    ASSERT_FALSE(HasFailure());

    std::vector<uint8> expected = testsupport::Pattern(4096);
    const std::vector<uint8> original = expected;
    for (int i = 3; i <= 40; i++)
        expected[size_t(target + i - 3)] = original[size_t(i)];
    expected[size_t(13 * columns - 1)] = 0xAB;
    expected[0] = 0xCD;
    EXPECT_EQ(testsupport::FirstDifference(testsupport::ReadFile(FilePath()), expected), "");
}

TEST_F(ValuesE2E, ThePanelOnScreenAndTheWindowAsBeforeOnceItIsHidden)
{
    const WindowInfo window = OpenEditor("panel.bin", 4096);
    ASSERT_FALSE(HasFailure());
    const EditorGrid grid = Measure(window);
    ASSERT_FALSE(HasFailure());
    const std::optional<Geometry> area = WindowGeometry(window.id);
    ASSERT_TRUE(area);
    ASSERT_TRUE(MovePointerAway());
    ASSERT_TRUE(WaitForTitle(window.id, [&](const std::string& t) { return t == FilePath(); },
                             kReactMs));
    const std::optional<ScreenImage> before = Grab(window);
    ASSERT_TRUE(before);

    KeysTo(window, {"ctrl+i"});
    const int panelTop = area->y + area->height - kPanelHeight;
    auto panelChanged = [&](const ScreenImage& reference) {
        const std::optional<ScreenImage> now = Grab(window);
        if (!now)
            return false;
        int differing = 0;
        for (int y = panelTop; y < area->y + area->height; y++)
            for (int x = area->x; x < area->x + area->width; x++)
                differing += now->At(x, y) != reference.At(x, y);
        return differing > 200;
    };
    ASSERT_TRUE(WaitUntil([&] { return panelChanged(*before); }, kReactMs))
        << "no panel at the window's bottom" << State();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::optional<ScreenImage> shown = Grab(window);
    ASSERT_TRUE(shown);
    // The rows above the panel still show the same bytes in the same place
    // (the overview bar beside them is shorter now, and its map with it).
    const int keep = panelTop - 2 * EditorGrid::kCellHeight;
    for (int y = area->y; y < keep; y++)
        for (int x = area->x; x < grid.OverviewLeft(); x++)
            ASSERT_EQ(shown->At(x, y), before->At(x, y)) << "at " << x << "," << y;
    // The panel's text has dark glyphs on a light ground.
    int dark = 0;
    for (int y = panelTop; y < area->y + area->height; y++)
        for (int x = area->x; x < area->x + area->width; x++)
            dark += (shown->At(x, y) & 0xFF) < 0x60;
    EXPECT_GT(dark, 500) << "the panel shows no text";
    // A key changes the panel with the mark.
    ASSERT_TRUE(PressKeys({"Right"}));
    EXPECT_TRUE(WaitUntil([&] { return panelChanged(*shown); }, kReactMs))
        << "the panel did not follow the mark";
    ASSERT_TRUE(PressKeys({"Left"}));
    // Hidden again: the window is pixel for pixel what it was.
    ASSERT_TRUE(PressKeys({"ctrl+i"}));
    int differing = -1;
    EXPECT_TRUE(WaitUntil([&] {
        const std::optional<ScreenImage> now = Grab(window);
        if (!now)
            return false;
        differing = 0;
        for (size_t i = 0; i < now->rgb.size(); i++)
            differing += now->rgb[i] != before->rgb[i];
        return differing == 0;
    }, kReactMs)) << differing << " pixels differ from the window before the panel";
    QuitUnchanged(window);
}

}  // namespace
