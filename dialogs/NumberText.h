// SPDX-License-Identifier: MIT
// Numbers typed into the dialogs. Every address on screen is hexadecimal, so
// a number may be given in hexadecimal after "0x" or "0X"; otherwise it is
// decimal, leading zeros included ("010" is ten).
#pragma once

#include <limits>

#include "SupportDefs.h"

// The file positions and sizes the dialogs work with: signed 64-bit, as the
// file calls take them.
using DialogNumber = int64;

// What the text holds, read as a number of DialogNumber's range.
struct TypedNumber {
    // The text starts with a number: after blanks and a sign, a decimal
    // digit ("0x" alone is the number 0, followed by an "x").
    bool found = false;
    // Nothing but blanks follows the number.
    bool whole = false;
    // The number lies inside DialogNumber's range.
    bool inRange = false;
    // The number, held to the range (the nearest limit when it lies
    // beyond); 0 when none was found.
    int64 value = 0;
};

TypedNumber ReadTypedNumber(const char* text);

constexpr int64 kDialogNumberMin = std::numeric_limits<DialogNumber>::min();
constexpr int64 kDialogNumberMax = std::numeric_limits<DialogNumber>::max();
