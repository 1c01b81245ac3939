// SPDX-License-Identifier: MIT
// The application's widget style: the toolkit's own, with one difference in
// how it loads, none in what it draws.
#pragma once

class QStyle;

namespace platform {

// The style for the application over base (which it takes): icons of the
// toolkit's own style that it reads from PNG files are read as PNG at once.
// The toolkit's reader would first load every image format plugin to ask
// whether one of them reads such a file (about 0.3 MiB, at the first menu
// bar: its extension button has one of these icons).
QStyle* MakeAppStyle(QStyle* base);

}  // namespace platform
