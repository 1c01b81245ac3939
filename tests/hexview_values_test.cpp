// SPDX-License-Identifier: MIT
// What the values panel says of the bytes at the mark: numbers of every
// width in both byte orders, floats, the byte's forms and the UTF-8
// character, for fixtures of known numbers and at the file's end.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ValueDecode.h"

namespace {

using namespace valuedecode;

// One run of bytes and the decimal text expected when it is read unsigned and signed in each byte
// order. The rows of kIntegers fill the fields by position, so a field moved here silently changes
// what each column means.
struct IntegerCase {
    const char* what;
    std::vector<uint8> bytes;
    int32 width;
    const char* littleUnsigned;
    const char* littleSigned;
    const char* bigUnsigned;
    const char* bigSigned;
};

// The expected texts follow from the byte order. For example {0x10, 0x27, 0x00, 0x00} is
// 0x00002710 = 10000 little-endian and 0x10270000 = 270991360 big-endian. {0x00, 0x80} is 0x8000
// little-endian, so 32768 or -32768, but 0x0080 = 128 big-endian, where the sign bit is clear and
// both readings agree.
const IntegerCase kIntegers[] = {
    {"16-bit counting bytes", {1, 2}, 2, "513", "513", "258", "258"},
    {"32-bit counting bytes", {1, 2, 3, 4}, 4, "67305985", "67305985", "16909060", "16909060"},
    {"64-bit counting bytes", {1, 2, 3, 4, 5, 6, 7, 8}, 8, "578437695752307201",
     "578437695752307201", "72623859790382856", "72623859790382856"},
    {"16-bit all ones", {0xFF, 0xFF}, 2, "65535", "-1", "65535", "-1"},
    {"32-bit all ones", {0xFF, 0xFF, 0xFF, 0xFF}, 4, "4294967295", "-1", "4294967295", "-1"},
    {"64-bit all ones", std::vector<uint8>(8, 0xFF), 8, "18446744073709551615", "-1",
     "18446744073709551615", "-1"},
    {"16-bit sign bit in one order only", {0x00, 0x80}, 2, "32768", "-32768", "128", "128"},
    {"32-bit smallest", {0x00, 0x00, 0x00, 0x80}, 4, "2147483648", "-2147483648", "128", "128"},
    {"64-bit smallest", {0, 0, 0, 0, 0, 0, 0, 0x80}, 8, "9223372036854775808",
     "-9223372036854775808", "128", "128"},
    {"a little-endian length field", {0x10, 0x27, 0x00, 0x00}, 4, "10000", "10000", "270991360",
     "270991360"},
    {"more bytes than the width: only the first count", {0x34, 0x12, 0xAA, 0xBB}, 2, "4660",
     "4660", "13330", "13330"},
};

// The last argument picks the byte order, true for little-endian. The number of bytes at hand and
// the width are passed apart, so the last row gives four bytes with a width of 2 and must decode
// 0x1234 = 4660 from the first two.
TEST(ValueDecode, IntegersInBothOrders)
{
    for (const IntegerCase& c : kIntegers) {
        const uint8* b = c.bytes.data();
        const int32 n = int32(c.bytes.size());
        EXPECT_EQ(Unsigned(b, n, c.width, true), c.littleUnsigned) << c.what;
        EXPECT_EQ(Signed(b, n, c.width, true), c.littleSigned) << c.what;
        EXPECT_EQ(Unsigned(b, n, c.width, false), c.bigUnsigned) << c.what;
        EXPECT_EQ(Signed(b, n, c.width, false), c.bigSigned) << c.what;
    }
}

// The results are compared as text, which lets NaN be checked although it equals no number, and
// tells minus zero from zero. For example 0xC0200000 has the sign bit set, exponent 128 - 127 = 1
// and fraction 1.25, so it reads -1.25 * 2 = -2.5.
TEST(ValueDecode, FloatsInBothOrders)
{
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        int32 width;
        bool little;
        const char* want;
    } cases[] = {
        {"1 little-endian", {0x00, 0x00, 0x80, 0x3F}, 4, true, "1"},
        {"1 big-endian", {0x3F, 0x80, 0x00, 0x00}, 4, false, "1"},
        {"-2.5", {0xC0, 0x20, 0x00, 0x00}, 4, false, "-2.5"},
        {"0.1 keeps its shortest form", {0xCD, 0xCC, 0xCC, 0x3D}, 4, true, "0.1"},
        {"infinity", {0x7F, 0x80, 0x00, 0x00}, 4, false, "inf"},
        {"minus infinity", {0xFF, 0x80, 0x00, 0x00}, 4, false, "-inf"},
        {"not a number", {0xFF, 0xFF, 0xFF, 0xFF}, 4, true, "NaN"},
        {"minus zero", {0x80, 0, 0, 0}, 4, false, "-0"},
        {"double 1.5 little-endian", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 8, true, "1.5"},
        {"double 1.5 big-endian", {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 8, false, "1.5"},
        {"double pi", {0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}, 8, true,
         "3.141592653589793"},
        {"double largest", {0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, false,
         "1.7976931348623157e+308"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Float(c.bytes.data(), int32(c.bytes.size()), c.width, c.little), c.want)
            << c.what;
}

// Checks the fixed widths of the forms: two upper-case hex digits, three octal digits and eight
// binary digits, all with leading zeros, while both decimal forms have none. The signed form is
// two's complement, so 0x80 is 128 - 256 = -128.
TEST(ValueDecode, TheBytesForms)
{
    struct Case {
        uint8 byte;
        const char *hex, *decimal, *sign, *octal, *binary;
    } cases[] = {
        {0x00, "00", "0", "0", "000", "00000000"},
        {0x41, "41", "65", "65", "101", "01000001"},
        {0x7F, "7F", "127", "127", "177", "01111111"},
        {0x80, "80", "128", "-128", "200", "10000000"},
        {0xFF, "FF", "255", "-1", "377", "11111111"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteHex(&c.byte, 1), c.hex);
        EXPECT_EQ(ByteDecimal(&c.byte, 1), c.decimal);
        EXPECT_EQ(ByteSigned(&c.byte, 1), c.sign);
        EXPECT_EQ(ByteOctal(&c.byte, 1), c.octal);
        EXPECT_EQ(ByteBinary(&c.byte, 1), c.binary);
    }
}

// The array holds eight bytes whatever count says, so count alone stands for the file's end. A
// decoder that ignored it would still find bytes to read, return text and fail here. With count 3,
// for example, the 16-bit values have text while the 32-bit and 64-bit ones are empty.
TEST(ValueDecode, AValueTheFileEndsInsideIsBlank)
{
    const uint8 bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int32 count = 0; count <= 8; count++) {
        for (int32 width : {2, 4, 8}) {
            for (bool little : {true, false}) {
                EXPECT_EQ(Unsigned(bytes, count, width, little).empty(), count < width)
                    << count << " bytes, width " << width;
                EXPECT_EQ(Signed(bytes, count, width, little).empty(), count < width);
            }
        }
        // Float follows the same rule, and each width is tried in one byte order only.
        EXPECT_EQ(Float(bytes, count, 4, true).empty(), count < 4);
        EXPECT_EQ(Float(bytes, count, 8, false).empty(), count < 8);
        // The one-byte forms are blank only when count is 0.
        EXPECT_EQ(ByteHex(bytes, count).empty(), count < 1);
        EXPECT_EQ(ByteBinary(bytes, count).empty(), count < 1);
    }
}

// There are three kinds of answer: the character with its code point, "invalid" for bytes that
// can't be a character, and an empty text when the bytes stop inside a sequence that is sound so
// far. E2 82 AC gives 0x2000 + 0x80 + 0x2C = U+20AC, and E2 82 alone gives the empty text.
TEST(ValueDecode, TheUtf8CharacterAtTheMark)
{
    struct Case {
        const char* what;
        std::vector<uint8> bytes;
        const char* want;
    } cases[] = {
        {"ASCII", {0x41, 0x42}, "A  U+0041"},
        {"two bytes", {0xC3, 0xA9}, "\xC3\xA9  U+00E9"},
        {"three bytes", {0xE2, 0x82, 0xAC}, "\xE2\x82\xAC  U+20AC"},
        {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, "\xF0\x9F\x98\x80  U+1F600"},
        {"a control character shows only its code point", {0x0A}, "U+000A"},
        {"delete", {0x7F}, "U+007F"},
        {"a C1 control", {0xC2, 0x85}, "U+0085"},
        {"a continuation byte", {0x80, 0x41}, "invalid"},
        {"a lead byte before an ASCII byte", {0xC3, 0x41}, "invalid"},
        {"overlong", {0xC0, 0x80}, "invalid"},
        {"overlong three bytes", {0xE0, 0x80, 0x80}, "invalid"},
        {"a surrogate", {0xED, 0xA0, 0x80}, "invalid"},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, "invalid"},
        {"never a lead byte", {0xFF}, "invalid"},
        {"the file ends inside it", {0xE2, 0x82}, ""},
        {"the file ends after its lead byte", {0xF0}, ""},
        {"no byte", {}, ""},
    };
    // For the row without bytes data() may be null, so Utf8 has to look at the count before it
    // reads.
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(c.bytes.data(), int32(c.bytes.size())), c.want) << c.what;
}

// Looks for pieces of the text instead of comparing it whole, so wording elsewhere in the panel
// can change without breaking the test. The number of lines and their longest width are checked
// separately.
TEST(ValueDecode, ThePanelsText)
{
    // The same bytes serve several rows. The first four are 10000 as a little-endian integer. All
    // eight are the double 0x3FF8000000002710, which is 1.5 plus 10000 steps of 2^-52, about
    // 2.2204e-12, hence 1.5000000000022204.
    const uint8 bytes[8] = {0x10, 0x27, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F};
    // The selection fields keep their defaults here, and these must read as no selection.
    Place place;
    place.mark = 1234;
    place.filesize = 5000;
    place.unwritten = 3;
    std::string text = PanelText(place, bytes, 8);
    EXPECT_NE(text.find("Mark 1234 [0x4D2]"), std::string::npos) << text;
    EXPECT_NE(text.find("File size 5000 [0x1388]"), std::string::npos) << text;
    EXPECT_NE(text.find("Unwritten bytes 3"), std::string::npos) << text;
    EXPECT_NE(text.find("Selection none"), std::string::npos) << text;
    EXPECT_NE(text.find("32-bit    10000 / 10000"), std::string::npos) << text;
    EXPECT_NE(text.find("double    1.5000000000022204"), std::string::npos) << text;
    EXPECT_NE(text.find("Byte 0x10 = 16, signed 16, octal 020, binary 00010000, UTF-8 U+0010"),
              std::string::npos)
        << text;
    // Newlines separate the lines, so there is one fewer of them than lines; a newline at the end
    // would count as a further line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + 1, kPanelLines);
    // A new window's width shows every line whole.
    size_t from = 0;
    while (from < text.size()) {
        // The last line has no newline: find then gives npos, min turns it into the text's size,
        // and the next start lies past the end and stops the loop.
        const size_t to = std::min(text.find('\n', from), text.size());
        EXPECT_LE(to - from, 72u) << text.substr(from, to - from);
        from = to + 1;
    }

    // Both ends belong to the selection, so 10 to 20 has the length 20 - 10 + 1 = 11.
    place.selstart = 10;
    place.selend = 20;
    // A file size of -1 means that the size isn't known, and must not be shown as a number.
    place.filesize = -1;
    // Three bytes still hold a whole 16-bit value but not a 32-bit one, so one row keeps its
    // numbers and the next keeps only its label.
    text = PanelText(place, bytes, 3);
    EXPECT_NE(text.find("Selection 10 [0xA] to 20 [0x14], length 11 [0xB]"), std::string::npos)
        << text;
    EXPECT_NE(text.find("File size unknown"), std::string::npos) << text;
    EXPECT_NE(text.find("16-bit    10000 / 10000"), std::string::npos) << text;
    // A 32-bit value the file ends inside leaves its row blank.
    EXPECT_NE(text.find("\n32-bit\n"), std::string::npos) << text;
}

}  // namespace
