// SPDX-License-Identifier: MIT
// What Find looks for: a run of bytes, each compared under a mask, so that
// one comparison covers exact bytes, any byte (mask 0) and ASCII letters of
// either case (the case bit masked off). Read from what the user typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SupportDefs.h"

struct FindPattern {
    // A byte b matches position i when (b & mask[i]) == value[i]; value is
    // kept already masked.
    std::vector<uint8> value;
    std::vector<uint8> mask;

    size_t Size() const { return value.size(); }
    bool Matches(const uint8* bytes) const;
    // Whether a run of zero bytes (a hole of a sparse file) can match.
    bool MatchesZeros() const;
};

struct ParsedPattern {
    bool ok = false;
    FindPattern pattern;
    std::string error;  // what is wrong, in words for the user
};

// Pairs of hexadecimal digits in either case, each may carry a "0x" prefix,
// blanks between pairs optional; "??" is any byte.
ParsedPattern ParseHexPattern(std::string_view text);
// The text's own bytes (UTF-8); without matchCase ASCII letters match in
// either case.
ParsedPattern ParseTextPattern(std::string_view text, bool matchCase);

// What the Find dialog asks for, and what Find Next searches again.
struct FindSettings {
    std::string text;
    bool hex = true;         // hexadecimal pairs; otherwise text
    bool matchCase = false;  // text only
    bool backwards = false;
};

ParsedPattern ParseFindSettings(const FindSettings& settings);
