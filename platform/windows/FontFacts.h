// SPDX-License-Identifier: MIT
// What the drawing of text needs to know of a font, measured once for the
// whole process: a window's thread that finds its font measured already
// builds no font engine of its own to measure it again.
#pragma once

#include "Font.h"

namespace platform {

struct FontFacts {
    int index = 0;  // the font's number in this process, from 0
    int ascent = 0;
    int descent = 0;
    int leading = 0;
    // The advance of every printable ASCII character when all have the same
    // one and a line of them is as wide as their sum (a fixed font); else 0.
    int advance = 0;
};

// Measured on the thread that first asks; the same object for the life of
// the process.
const FontFacts& FactsOf(const BFont& font);

}  // namespace platform
