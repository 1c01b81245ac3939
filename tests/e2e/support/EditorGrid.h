// SPDX-License-Identifier: MIT
// Where the bytes of an editor window lie on the screen. The window's title
// reads out the file position under the pointer ("PATH (Mouse At N [0xN])",
// the plain path elsewhere), so the grid can be found from outside: the
// cells are 7 x 14 pixels, the header is text line 0 of the view and data row
// r is text line r + 2, and only the view's top edge, the bottom of the menu
// bar, is measured with the pointer rather than assumed.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Desktop.h"
#include "Pointer.h"

namespace e2e {

std::optional<std::string> WindowTitle(WindowId window);

// The title that shows position under the pointer for the file at path.
std::string ReadoutTitle(const std::string& path, long position);
// The position that the title reads out for that path; nullopt for any
// other title, the plain path among them.
std::optional<long> ReadoutPosition(const std::string& title, const std::string& path);

// Polls the title until accept takes it, at most timeoutMs; *last gets the
// title seen last.
bool WaitForTitle(WindowId window, const std::function<bool(const std::string&)>& accept,
                  int timeoutMs, std::string* last = nullptr);
// Moves the pointer there and waits for the title to read expected.
bool PointAndWaitForTitle(WindowId window, ScreenPoint point, const std::string& expected,
                          int timeoutMs, std::string* last = nullptr);

class EditorGrid {
public:
    static constexpr int kCellWidth = 7;
    static constexpr int kCellHeight = 14;
    // The overview bar, shown in every new window, takes this many pixels
    // at the window's right edge; the view is narrower by them.
    static constexpr int kOverviewWidth = 16;

    // Measures the grid of the editor window that shows path and still
    // shows its file from position 0. Moves the pointer; leaves it parked
    // away from all windows with the title back at the plain path. On
    // failure *why says what the title did instead.
    static std::optional<EditorGrid> Measure(WindowId window, const std::string& path,
                                             int timeoutMs, std::string* why,
                                             bool overviewShown = true);

    int Columns() const { return fColumns; }
    // The overview bar's left edge on the screen, and the window's content
    // area (the bar runs from ViewTop() to its bottom).
    int OverviewLeft() const { return fArea.x + fArea.width - kOverviewWidth; }
    const Geometry& Area() const { return fArea; }
    int Rows() const { return fRows; }
    // Screen y of the view's top edge, and its distance from the top of the
    // window's content area: the menu bar's bottom coordinate.
    int ViewTop() const { return fViewTop; }
    int MenuBarBottom() const { return fViewTop - fArea.y; }

    // The middle of a cell of the byte at display index (0: top left).
    ScreenPoint HighDigit(int index) const;
    ScreenPoint LowDigit(int index) const;
    ScreenPoint BlankAfter(int index) const;
    ScreenPoint Character(int index) const;
    // A cell of the header line, above the first data row.
    ScreenPoint Header() const;

private:
    EditorGrid(Geometry area, int viewTop, int columns, int rows)
        : fArea(area), fViewTop(viewTop), fColumns(columns), fRows(rows) {}
    // The middle of cell `cell` of text line `line`.
    ScreenPoint Cell(int cell, int line) const;

    Geometry fArea;
    int fViewTop;
    int fColumns;
    int fRows;
};

}  // namespace e2e
