// SPDX-License-Identifier: MIT
#include "FindPattern.h"

#include <cstdio>

#include "HexDigits.h"

namespace {

// Line breaks are not blanks: in a hexadecimal pattern they are refused like any other stray
// character.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

ParsedPattern Refuse(std::string error)
{
    ParsedPattern result;
    result.error = std::move(error);
    return result;
}

// The character at i as the user typed it: a whole UTF-8 sequence.
std::string CharacterAt(std::string_view text, size_t i)
{
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence. Taking them along keeps the message
    // from showing half a character.
    size_t end = i + 1;
    while (end < text.size() && (uint8(text[end]) & 0xC0) == 0x80)
        end++;
    return std::string(text.substr(i, end - i));
}

}  // namespace

// The caller must supply at least Size() bytes; no length is checked here.
bool FindPattern::Matches(const uint8* bytes) const
{
    for (size_t i = 0; i < value.size(); i++)
        if ((bytes[i] & mask[i]) != value[i])
            return false;
    return true;
}

bool FindPattern::MatchesZeros() const
{
    for (size_t i = 0; i < value.size(); i++)
        if (value[i] != 0)
            return false;
    return true;
}

// Stops at the first mistake and returns only its message, without the bytes read so far. Blanks
// are skipped between bytes but not inside one: "CAFE" and "0xCA FE" give the same two bytes, "C
// A" is refused.
ParsedPattern ParseHexPattern(std::string_view text)
{
    ParsedPattern result;
    FindPattern& pattern = result.pattern;
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            i++;
            continue;
        }
        // A prefix stands before a pair, never alone.
        if (text[i] == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
            if (i >= text.size() || IsBlank(text[i]))
                return Refuse("\"0x\" must be followed by two hexadecimal digits.");
        }
        const char first = text[i];
        if (first == '?') {
            if (i + 1 >= text.size() || text[i + 1] != '?')
                return Refuse("\"?\" stands for a whole byte only as \"??\".");
            // Under mask 0 the comparison yields 0 for any byte, so the value must be 0 as well.
            pattern.value.push_back(0);
            pattern.mask.push_back(0);
            i += 2;
            continue;
        }
        const int high = HexDigitValue(first);
        if (high < 0)
            return Refuse("\"" + CharacterAt(text, i) +
                          "\" is no hexadecimal digit: type pairs such as CA FE, or ?? for any "
                          "byte.");
        if (i + 1 >= text.size() || IsBlank(text[i + 1]))
            return Refuse("A byte takes two hexadecimal digits: \"" + std::string(1, first) +
                          "\" stands alone.");
        const int low = HexDigitValue(text[i + 1]);
        if (low < 0) {
            if (text[i + 1] == '?')
                return Refuse("\"?\" stands for a whole byte only as \"??\".");
            return Refuse("\"" + CharacterAt(text, i + 1) +
                          "\" is no hexadecimal digit: type pairs such as CA FE, or ?? for any "
                          "byte.");
        }
        // "CA" gives 12 * 16 + 10 = 202.
        pattern.value.push_back(uint8(high * 16 + low));
        pattern.mask.push_back(0xFF);
        i += 2;
    }
    // Reached with no bytes when the text is empty or all blanks.
    if (pattern.value.empty())
        return Refuse("Type the bytes to find, as pairs of hexadecimal digits.");
    result.ok = true;
    return result;
}

ParsedPattern ParseTextPattern(std::string_view text, bool matchCase)
{
    if (text.empty())
        return Refuse("Type the text to find.");
    ParsedPattern result;
    // Works on bytes, not characters: those of a non-ASCII letter get the full mask, so such
    // letters match only in the case typed.
    for (char c : text) {
        const uint8 byte = uint8(c);
        const bool letter = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
        // Upper and lower case differ in one bit only.
        const uint8 mask = (letter && !matchCase) ? 0xDF : 0xFF;
        // Masked here because Matches masks only the file's byte: "a" (0x61) is kept as 0x41,
        // which both 0x61 and 0x41 give under 0xDF.
        result.pattern.value.push_back(byte & mask);
        result.pattern.mask.push_back(mask);
    }
    result.ok = true;
    return result;
}

// matchCase plays no part for hexadecimal, and the direction is not part of the pattern: whoever
// starts the search must pass backwards on.
ParsedPattern ParseFindSettings(const FindSettings& settings)
{
    return settings.hex ? ParseHexPattern(settings.text)
                        : ParseTextPattern(settings.text, settings.matchCase);
}
