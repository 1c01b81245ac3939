// SPDX-License-Identifier: MIT
// The layer's side of the style's parts.
#pragma once

namespace platform {

// Main thread: renders the style's parts for the device pixel ratio unless
// they are kept already. A window's native form does it when it is made.
void PrepareStyleParts(double ratio);

}  // namespace platform
