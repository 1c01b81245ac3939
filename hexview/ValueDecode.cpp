// SPDX-License-Identifier: MIT
#include "ValueDecode.h"

#include <charconv>
#include <cstring>

#include "TextFormat.h"

namespace valuedecode {

namespace {

// The width bytes as one unsigned number in the given order.
uint64 Assemble(const uint8* bytes, int32 width, bool littleEndian)
{
    uint64 value = 0;
    for (int32 i = 0; i < width; i++) {
        const uint8 byte = littleEndian ? bytes[width - 1 - i] : bytes[i];
        value = (value << 8) | byte;
    }
    return value;
}

bool Holds(const uint8* bytes, int32 count, int32 width)
{
    return bytes != nullptr && count >= width && (width == 1 || width == 2 || width == 4 || width == 8);
}

// The two's complement reading of the low width bytes of value.
int64 AsSigned(uint64 value, int32 width)
{
    if (width == 8) {
        int64 result;
        memcpy(&result, &value, sizeof(result));
        return result;
    }
    const int32 bits = width * 8;
    const uint64 sign = uint64(1) << (bits - 1);
    return value & sign ? int64(value) - (int64(1) << bits) : int64(value);
}

template <typename T>
std::string Shortest(T value)
{
    // Not a number has no sign worth showing.
    if (value != value)
        return "NaN";
    char text[64];
    auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string Position(off_t position)
{
    return textformat::Format("%lld [0x%llX]", (long long)position,
                              (unsigned long long)position);
}

std::string ByteHex(const uint8* bytes, int32 count)
{
    return Holds(bytes, count, 1) ? textformat::Format("%02X", bytes[0]) : std::string();
}

std::string ByteDecimal(const uint8* bytes, int32 count)
{
    return Holds(bytes, count, 1) ? std::to_string(bytes[0]) : std::string();
}

std::string ByteSigned(const uint8* bytes, int32 count)
{
    return Holds(bytes, count, 1) ? std::to_string(AsSigned(bytes[0], 1)) : std::string();
}

std::string ByteOctal(const uint8* bytes, int32 count)
{
    return Holds(bytes, count, 1) ? textformat::Format("%03o", bytes[0]) : std::string();
}

std::string ByteBinary(const uint8* bytes, int32 count)
{
    if (!Holds(bytes, count, 1))
        return std::string();
    std::string text(8, '0');
    for (int bit = 0; bit < 8; bit++)
        if (bytes[0] & (0x80 >> bit))
            text[size_t(bit)] = '1';
    return text;
}

std::string Unsigned(const uint8* bytes, int32 count, int32 width, bool littleEndian)
{
    if (!Holds(bytes, count, width))
        return std::string();
    return std::to_string(Assemble(bytes, width, littleEndian));
}

std::string Signed(const uint8* bytes, int32 count, int32 width, bool littleEndian)
{
    if (!Holds(bytes, count, width))
        return std::string();
    return std::to_string(AsSigned(Assemble(bytes, width, littleEndian), width));
}

std::string Float(const uint8* bytes, int32 count, int32 width, bool littleEndian)
{
    if ((width != 4 && width != 8) || !Holds(bytes, count, width))
        return std::string();
    const uint64 bits = Assemble(bytes, width, littleEndian);
    if (width == 4) {
        const uint32 narrow = uint32(bits);
        float value;
        memcpy(&value, &narrow, sizeof(value));
        return Shortest(value);
    }
    double value;
    memcpy(&value, &bits, sizeof(value));
    return Shortest(value);
}

std::string Utf8(const uint8* bytes, int32 count)
{
    if (bytes == nullptr || count <= 0)
        return std::string();
    const uint8 lead = bytes[0];
    int32 length;
    uint32 code;
    uint32 least;  // the smallest code point of that length: shorter forms are invalid
    if (lead < 0x80) {
        length = 1;
        code = lead;
        least = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        least = 0x10000;
    } else {
        return "invalid";
    }
    for (int32 i = 1; i < length; i++) {
        // The file ends before the character does.
        if (i >= count)
            return std::string();
        if ((bytes[i] & 0xC0) != 0x80)
            return "invalid";
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return "invalid";
    const std::string point = textformat::Format("U+%04X", code);
    // Control characters print as nothing; their code point says it all.
    if (code < 0x20 || (code >= 0x7F && code < 0xA0))
        return point;
    return std::string(reinterpret_cast<const char*>(bytes), size_t(length)) + "  " + point;
}

namespace {

// Columns of the number table, in characters: narrow enough for a new
// window's width.
constexpr int kLabelWidth = 10;
constexpr int kNumberWidth = 27;

std::string Pad(std::string text, int width)
{
    if (int(text.size()) < width)
        text.append(size_t(width - int(text.size())), ' ');
    return text;
}

std::string Pair(const std::string& a, const std::string& b)
{
    return a.empty() ? std::string() : a + " / " + b;
}

std::string Row(const char* label, const std::string& little, const std::string& big)
{
    std::string line = Pad(label, kLabelWidth) + Pad(little, kNumberWidth) + big;
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

}  // namespace

std::string PanelText(const Place& place, const uint8* bytes, int32 count)
{
    std::string text = "Mark " + Position(place.mark);
    text += "   File size ";
    text += place.filesize >= 0 ? Position(place.filesize) : std::string("unknown");
    text += textformat::Format("   Unwritten bytes %lld\n", (long long)place.unwritten);
    if (place.selstart >= 0 && place.selend >= place.selstart)
        text += "Selection " + Position(place.selstart) + " to " + Position(place.selend)
            + ", length " + Position(place.selend - place.selstart + 1) + "\n";
    else
        text += "Selection none\n";
    if (count > 0)
        text += "Byte 0x" + ByteHex(bytes, count) + " = " + ByteDecimal(bytes, count) + ", signed "
            + ByteSigned(bytes, count) + ", octal " + ByteOctal(bytes, count) + ", binary "
            + ByteBinary(bytes, count) + ", UTF-8 " + Utf8(bytes, count) + "\n";
    else
        text += "Byte\n";
    text += Row("", "LE unsigned / signed", "BE unsigned / signed") + "\n";
    for (int32 width : {2, 4}) {
        const std::string label = std::to_string(width * 8) + "-bit";
        text += Row(label.c_str(),
                    Pair(Unsigned(bytes, count, width, true), Signed(bytes, count, width, true)),
                    Pair(Unsigned(bytes, count, width, false), Signed(bytes, count, width, false)))
            + "\n";
    }
    // Two 64-bit numbers do not fit side by side: one row each.
    text += Row("64-bit", Unsigned(bytes, count, 8, true), Unsigned(bytes, count, 8, false)) + "\n";
    text += Row("  signed", Signed(bytes, count, 8, true), Signed(bytes, count, 8, false)) + "\n";
    text += Row("float", Float(bytes, count, 4, true), Float(bytes, count, 4, false)) + "\n";
    text += Row("double", Float(bytes, count, 8, true), Float(bytes, count, 8, false));
    return text;
}

}  // namespace valuedecode
