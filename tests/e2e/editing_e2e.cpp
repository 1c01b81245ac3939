// SPDX-License-Identifier: MIT
// Editing with the real mouse on a real X server: a range selected by
// dragging over the dump, copied with the shortcut, pasted at a byte clicked
// elsewhere, and the window closed with "Yes"; the bytes on disk tell whether
// every step reached the right bytes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorGrid.h"
#include "EditorSession.h"
#include "Pointer.h"
#include "TempFile.h"

using namespace e2e;

namespace {

constexpr size_t kFileSize = 4096;  // more than a page: nothing here reloads

using EditingE2E = EditorSession;

TEST_F(EditingE2E, DragSelectCopyClickElsewhereAndPasteWritesTheRangeThere)
{
    const WindowInfo window = OpenEditor("drag.bin", kFileSize);
    ASSERT_FALSE(HasFailure());
    std::string why;
    const std::optional<EditorGrid> grid =
        EditorGrid::Measure(window.id, FilePath(), kReactMs, &why);
    ASSERT_TRUE(grid) << why << State();
    const int columns = grid->Columns();
    ASSERT_GE(columns, 8) << "the window shows too few bytes a row";

    // Press on the high digit of a byte in the third row, drag upwards and
    // release on the character of a byte in the first row: the selection
    // runs from the smaller position to the larger, both included, across
    // rows and across both areas of the dump.
    const int first = 5;
    const int last = 2 * columns + 3;
    PointAt(window, grid->HighDigit(last), last);
    ASSERT_TRUE(PressButton(kPrimaryButton));
    PointAt(window, grid->Character(first), first);
    ASSERT_TRUE(ReleaseButton(kPrimaryButton));
    ASSERT_TRUE(PressKeys({"ctrl+c"}));

    // A click puts the mark on another byte and keeps the selection; the
    // shortcut pastes the copy there. A second click and paste, on the blank
    // after a byte's digits, shows that the internal buffer stays filled.
    const int target = 8 * columns + 2;
    ASSERT_LT(target / columns, grid->Rows()) << "the window shows too few rows";
    PointAt(window, grid->LowDigit(target), target);
    ASSERT_TRUE(PressButton(kPrimaryButton));
    ASSERT_TRUE(ReleaseButton(kPrimaryButton));
    ASSERT_TRUE(PressKeys({"ctrl+v"}));
    const int second = 4 * columns + 7;
    PointAt(window, grid->BlankAfter(second), second);
    ASSERT_TRUE(PressButton(kPrimaryButton));
    ASSERT_TRUE(ReleaseButton(kPrimaryButton));
    ASSERT_TRUE(PressKeys({"ctrl+v"}));

    QuitAnsweringYes(window);
    ASSERT_FALSE(HasFailure());

    std::vector<uint8> expected(kFileSize);
    for (size_t i = 0; i < kFileSize; i++)
        expected[i] = testsupport::PatternByte(i);
    const std::vector<uint8> original = expected;
    for (int i = 0; i <= last - first; i++) {
        expected[size_t(target + i)] = original[size_t(first + i)];
        expected[size_t(second + i)] = original[size_t(first + i)];
    }
    const std::vector<uint8> onDisk = testsupport::ReadFile(FilePath());
    ASSERT_EQ(onDisk.size(), kFileSize) << "the paste changed the file's length";
    for (size_t i = 0; i < kFileSize; i++)
        if (onDisk[i] != expected[i]) {
            ADD_FAILURE() << "byte " << i << " is " << int(onDisk[i]) << ", not "
                          << int(expected[i]) << " (positions " << first << ".." << last
                          << " copied to " << target << " and " << second << ")";
            break;
        }
}

}  // namespace
