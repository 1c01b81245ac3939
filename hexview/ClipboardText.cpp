// SPDX-License-Identifier: MIT
#include "ClipboardText.h"

#include <cctype>

#include "HexDigits.h"

namespace clipboardtext {

namespace {

// Turns bytes into hexadecimal pairs and pasted text back into bytes, where BytesOfText reads word
// by word between these separators.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '\f' || c == '\v';
}

}  // namespace

std::string HexPairs(const uint8* bytes, size_t count)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    // Without this, 3 * count - 1 would wrap round for no bytes.
    if (count == 0)
        return text;
    // Two bytes need 5 characters; the blanks are already in place and the loop writes only the
    // digits.
    text.resize(3 * count - 1, ' ');
    for (size_t i = 0; i < count; i++) {
        text[3 * i] = digits[bytes[i] >> 4];
        text[3 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

std::vector<uint8> BytesOfText(const std::string& text)
{
    std::vector<uint8> bytes;
    bool pairs = true;
    size_t at = 0;
    while (pairs && at < text.size()) {
        if (IsSeparator(text[at])) {
            at++;
            continue;
        }
        // One word: "0x" maybe, then an even count of digits.
        if (text[at] == '0' && at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X'))
            at += 2;
        size_t digits = 0;
        while (at + digits < text.size() && HexDigitValue(text[at + digits]) >= 0)
            digits++;
        const bool wordends = at + digits == text.size() || IsSeparator(text[at + digits]);
        // One bad word, such as "ABC" or a bare "0x", makes the whole text count as plain, and the
        // bytes gathered so far are dropped.
        if (digits == 0 || digits % 2 != 0 || !wordends) {
            pairs = false;
            break;
        }
        for (size_t i = 0; i < digits; i += 2)
            bytes.push_back(uint8(HexDigitValue(text[at + i]) * 16 + HexDigitValue(text[at + i + 1])));
        at += digits;
    }
    // Text of separators alone gathers no bytes and is also returned as it stands.
    if (pairs && !bytes.empty())
        return bytes;
    return std::vector<uint8>(text.begin(), text.end());
}

}  // namespace clipboardtext
