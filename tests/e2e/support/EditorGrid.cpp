// SPDX-License-Identifier: MIT
#include "EditorGrid.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ChildProcess.h"

namespace e2e {

namespace {

// Finds the byte cells of an editor window from outside, by moving the pointer and reading the
// window's title through xdotool. Measure works out the column count from the window's width,
// probes titles to find the view's top edge, and passes both to a private constructor. The point
// methods then turn a byte's display index into a screen point through Cell. ReadoutTitle and
// ReadoutPosition are each other's inverse and tie titles to file positions.
constexpr int kToolTimeoutMs = 5000;

bool AllOf(const std::string& text, int (*test)(int))
{
    // Without this an empty string would pass, and a title with no digits between its brackets
    // would get as far as strtol.
    if (text.empty())
        return false;
    // The ctype functions are undefined for negative values, which a plain char above 0x7F can be,
    // hence the cast.
    for (char c : text)
        if (!test(static_cast<unsigned char>(c)))
            return false;
    return true;
}

}  // namespace

// An empty title comes back as an empty string; nullopt means that xdotool itself failed, for
// instance because the window is gone.
std::optional<std::string> WindowTitle(WindowId window)
{
    const ToolResult result =
        RunTool({"xdotool", "getwindowname", std::to_string(window)}, kToolTimeoutMs);
    if (result.exitCode != 0)
        return std::nullopt;
    // xdotool ends its output with a newline that is not part of the title. Left in, it would make
    // every comparison with a path fail.
    std::string title = result.out;
    if (!title.empty() && title.back() == '\n')
        title.pop_back();
    return title;
}

std::string ReadoutTitle(const std::string& path, long position)
{
    char numbers[64];
    // Position 26 gives " (Mouse At 26 [0x1A])". The hex half holds the low 32 bits only, so
    // 4294967297 reads 0x1 beside its full decimal. The longest text is 45 characters, well within
    // the buffer.
    snprintf(numbers, sizeof numbers, " (Mouse At %ld [0x%lX])", position,
             static_cast<unsigned long>(static_cast<unsigned int>(position)));
    return path + numbers;
}

std::optional<long> ReadoutPosition(const std::string& title, const std::string& path)
{
    const std::string prefix = path + " (Mouse At ";
    if (title.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string rest = title.substr(prefix.size());
    const size_t blank = rest.find(" [0x");
    // The 6 counts " [0x" and "])", so the length computed for hex below cannot go under zero. For
    // "26 [0x1A])" blank is 2, decimal is "26" and hex is the 2 characters from index 6.
    if (blank == std::string::npos || rest.size() < blank + 6 ||
        rest.substr(rest.size() - 2) != "])")
        return std::nullopt;
    const std::string decimal = rest.substr(0, blank);
    const std::string hex = rest.substr(blank + 4, rest.size() - 2 - blank - 4);
    // Ten digits at most keep the number within a 64-bit long.
    if (!AllOf(decimal, isdigit) || !AllOf(hex, isxdigit) || decimal.size() > 10)
        return std::nullopt;
    const long position = strtol(decimal.c_str(), nullptr, 10);
    // Both numbers must name the same position: anything else is no readout.
    if (ReadoutTitle(path, position) != title)
        return std::nullopt;
    return position;
}

bool WaitForTitle(WindowId window, const std::function<bool(const std::string&)>& accept,
                  int timeoutMs, std::string* last)
{
    // Kept outside the lambda so that the last title read survives a timeout and can be reported.
    // It stays empty if no title could be read at all.
    std::string seen;
    const bool ok = WaitUntil(
        [&] {
            std::optional<std::string> title = WindowTitle(window);
            if (!title)
                return false;
            seen = *title;
            return accept(seen);
        },
        timeoutMs, 20);
    if (last)
        *last = seen;
    return ok;
}

bool PointAndWaitForTitle(WindowId window, ScreenPoint point, const std::string& expected,
                          int timeoutMs, std::string* last)
{
    // When the pointer cannot be moved, *last keeps what the caller put there.
    if (!MovePointerTo(point))
        return false;
    return WaitForTitle(
        window, [&](const std::string& title) { return title == expected; }, timeoutMs, last);
}

std::optional<EditorGrid> EditorGrid::Measure(WindowId window, const std::string& path,
                                              int timeoutMs, std::string* why,
                                              bool overviewShown)
{
    // Every failure parks the pointer too, so that a failed measurement does not leave a readout
    // in the title.
    auto fail = [&](const std::string& text) -> std::optional<EditorGrid> {
        if (why)
            *why = text;
        MovePointerAway();
        return std::nullopt;
    };
    const std::optional<Geometry> area = WindowGeometry(window);
    if (!area)
        return fail("the window has no geometry");
    // As many byte columns as the view's width holds: a row takes 10 + 4 *
    // columns cells. The view's bounds are one pixel less wide than the
    // pixels it covers, and the overview bar takes its own beside it.
    const int viewWidth = area->width - 1 - (overviewShown ? kOverviewWidth : 0);
    // A byte takes three cells in the hex part (two digits and a blank) and one in the character
    // part. A window 600 wide with the bar has a view of 583 pixels, 83 whole cells, and so (83 -
    // 10) / 4 = 18 columns.
    const int columns = (viewWidth / kCellWidth - 10) / 4;
    // The search below needs byte column 1 as its reference beside column 0.
    if (columns < 2)
        return fail("the window is too narrow for two byte columns: " + Describe(*area));

    // Holds the title seen last through the whole measurement: probe compares against it, and the
    // failure messages quote it.
    std::string title;
    if (!MovePointerAway()
        || !WaitForTitle(window, [&](const std::string& t) { return t == path; }, timeoutMs,
                         &title))
        return fail("with the pointer away the title reads \"" + title + "\", not the path");

    // Every move here lands on a cell that reads out a different title than
    // the move before, so a changed title proves that the move was handled.
    auto probe = [&](int column, int y, std::string* result) {
        // A copy, because WaitForTitle overwrites title while the lambda still compares with the
        // old one.
        const std::string before = title;
        if (!MovePointerTo({area->x + (10 + 3 * column) * kCellWidth + kCellWidth / 2, y}))
            return false;
        if (!WaitForTitle(window, [&](const std::string& t) { return t != before; }, timeoutMs,
                          &title))
            return false;
        *result = title;
        return true;
    };

    // Half way down the window lies inside the data rows for any menu bar
    // lower than a third of the window.
    const int deep = area->y + area->height / 2;
    std::string deepTitle;
    if (!probe(0, deep, &deepTitle))
        return fail("the title did not change with the pointer over byte column 0 at y " +
                    std::to_string(deep) + "; it reads \"" + title + "\"");
    const std::optional<long> deepPosition = ReadoutPosition(deepTitle, path);
    // With the file shown from position 0, byte column 0 holds multiples of the column count. This
    // checks the computed count as well: row 10 of 18 columns starts at 180, which 17 does not
    // divide.
    if (!deepPosition || *deepPosition % columns != 0)
        return fail("over byte column 0 at y " + std::to_string(deep) + " the title reads \"" +
                    deepTitle + "\", no position of that column");
    const long deepRow = *deepPosition / columns;

    // The top pixel line of that data row lies in (deep - 14, deep]: halve
    // the range, going back to byte column 1 of the deep row between probes.
    int above = deep - kCellHeight;  // in the row before
    int inside = deep;               // in the deep row
    // Invariant: y inside lies in the deep row and y above in an earlier line. With the row's top
    // at 288 and deep at 300, the range (286, 300] shrinks through 293, 289, 287 and 288 until
    // inside is 288.
    while (inside - above > 1) {
        const int middle = (above + inside) / 2;
        std::string reference;
        std::string result;
        if (!probe(1, deep, &reference) || ReadoutPosition(reference, path) != *deepPosition + 1)
            return fail("over byte column 1 at y " + std::to_string(deep) + " the title reads \"" +
                        title + "\", not position " + std::to_string(*deepPosition + 1));
        if (!probe(0, middle, &result))
            return fail("the title did not change with the pointer at y " +
                        std::to_string(middle) + "; it reads \"" + title + "\"");
        const std::optional<long> position = ReadoutPosition(result, path);
        // The line before shows a smaller position, or none at all when the deep row is data row 0
        // and the header region lies above it. Both move the lower bound.
        if (position && *position >= *deepPosition)
            inside = middle;
        else
            above = middle;
    }
    const int viewTop = inside - int(deepRow + 2) * kCellHeight;
    if (viewTop < area->y || viewTop >= area->y + area->height / 3)
        return fail("the view's top edge would lie at y " + std::to_string(viewTop) +
                    ", outside the upper third of the window " + Describe(*area));
    // Counts whole rows only: a row cut off by the window's bottom edge is dropped by the
    // division, and the 2 takes off the lines above the data.
    const int rows = (area->y + area->height - viewTop) / kCellHeight - 2;

    if (!MovePointerAway()
        || !WaitForTitle(window, [&](const std::string& t) { return t == path; }, timeoutMs,
                         &title))
        return fail("with the pointer away again the title reads \"" + title + "\"");
    return EditorGrid(*area, viewTop, columns, rows);
}

ScreenPoint EditorGrid::Cell(int cell, int line) const
{
    // The half cells add 3 and 7 pixels, which keeps the point clear of the borders to the
    // neighbouring cells.
    return {fArea.x + cell * kCellWidth + kCellWidth / 2,
            fViewTop + line * kCellHeight + kCellHeight / 2};
}

ScreenPoint EditorGrid::HighDigit(int index) const
{
    return Cell(10 + 3 * (index % fColumns), 2 + index / fColumns);
}

ScreenPoint EditorGrid::LowDigit(int index) const
{
    return Cell(11 + 3 * (index % fColumns), 2 + index / fColumns);
}

ScreenPoint EditorGrid::BlankAfter(int index) const
{
    return Cell(12 + 3 * (index % fColumns), 2 + index / fColumns);
}

ScreenPoint EditorGrid::Character(int index) const
{
    // The character part starts right after the last byte's blank: with 18 columns at cell 64, so
    // index 20 has its character in cell 66.
    return Cell(10 + 3 * fColumns + index % fColumns, 2 + index / fColumns);
}

ScreenPoint EditorGrid::Header() const
{
    return Cell(12, 0);
}

}  // namespace e2e
