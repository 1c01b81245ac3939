// What the desktop shows of menu items. Main thread.
#pragma once

class BMenuItem;

namespace testdriver {

// 1 when the item's native entry shows a check mark, 0 when not, -1 when the
// item has no native entry.
int NativeMark(const BMenuItem* item);

}  // namespace testdriver
