// SPDX-License-Identifier: MIT
#include "NumberText.h"

namespace {

// The blanks strtol skips in the C locale, whatever locale the desktop set.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

}  // namespace

TypedNumber ReadTypedNumber(const char* text)
{
    TypedNumber result;
    if (!text)
        return result;
    const char* at = text;
    while (IsBlank(*at))
        at++;
    bool negative = false;
    if (*at == '+' || *at == '-')
        negative = *at++ == '-';
    if (DigitValue(*at, 10) < 0)
        return result;
    result.found = true;

    int base = 10;
    if (at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && DigitValue(at[2], 16) >= 0) {
        base = 16;
        at += 2;
    }
    // The largest magnitude of the range is that of the lowest number. One
    // beyond it stands for every larger one, so that nothing wraps.
    constexpr uint64 kLargest = uint64(-(kDialogNumberMin + 1)) + 1;
    uint64 magnitude = 0;
    for (int digit; (digit = DigitValue(*at, base)) >= 0; at++) {
        if (magnitude > (kLargest - uint64(digit)) / uint64(base))
            magnitude = kLargest + 1;
        else
            magnitude = magnitude * uint64(base) + uint64(digit);
    }
    while (IsBlank(*at))
        at++;
    result.whole = *at == '\0';

    const uint64 limit = negative ? kLargest : uint64(kDialogNumberMax);
    result.inRange = magnitude <= limit;
    const uint64 held = result.inRange ? magnitude : limit;
    // The lowest number has no positive counterpart: negate one less.
    if (!negative)
        result.value = int64(held);
    else if (held > 0)
        result.value = -int64(held - 1) - 1;
    return result;
}
