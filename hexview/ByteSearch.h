// SPDX-License-Identifier: MIT
// Finds a pattern in bytes held in memory, at the speed of memory: a vector
// scan compares two bytes of the pattern (masked, so that wildcards and
// letters of either case cost nothing extra) at 32 places at once, and only
// the places where both agree are compared whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FindPattern.h"

class ByteMatcher {
public:
    explicit ByteMatcher(const FindPattern& pattern);

    size_t Size() const { return fPattern.Size(); }
    // The start of the first (or last) match lying wholly inside
    // bytes[0 .. size), or -1 when there is none.
    int64_t FindFirst(const uint8_t* bytes, size_t size) const;
    int64_t FindLast(const uint8_t* bytes, size_t size) const;

private:
    bool MatchesAt(const uint8_t* bytes) const;

    FindPattern fPattern;
    bool fExact = true;      // every mask is 0xFF: memcmp compares
    bool fAnchored = false;  // some byte is not a wildcard
    size_t fFirstAnchor = 0;  // positions in the pattern the scan compares
    size_t fSecondAnchor = 0;
};
