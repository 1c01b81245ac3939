// SPDX-License-Identifier: MIT
// The application's widget style: the toolkit's own, with one difference in
// how it loads, none in what it draws.
#pragma once

class QStyle;

namespace platform {

// The style for the application over base (which it takes): the icons of
// the menu bar's extension button, which the toolkit's style reads from PNG
// files as every menu bar is made, are read as PNG when first drawn. The
// toolkit's reader would first load every image format plugin to ask whether
// one of them reads such a file (about 0.3 MiB, at the first menu bar).
QStyle* MakeAppStyle(QStyle* base);

}  // namespace platform
