// SPDX-License-Identifier: MIT
// Basic types and status codes shared by every kit.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives the fixed-width integers short names and builds the status, type-code and time types on
// them, with the constants that go with each. FourCC() stands before the type codes because their
// enum evaluates it while compiling.
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef uint32 type_code;
typedef int64 bigtime_t;

enum : status_t {
    B_OK = 0,
    B_ERROR = -1,
    // The lowest int32, written as a subtraction because 2147483648 itself does not fit in one.
    // Every code except B_OK is negative.
    B_NO_MEMORY = -2147483647 - 1,
    B_BAD_VALUE = -2147483647 + 4,
    B_BAD_INDEX = -2147483647 + 8,
    B_NAME_NOT_FOUND = -2147483647 + 10,
    B_BAD_TYPE = -2147483647 + 11,
    B_TIMED_OUT = -2147483647 + 13,
    B_BAD_THREAD_ID = -2147483647 + 20,
    B_BAD_HANDLER = -2147483647 + 30,
    B_ENTRY_NOT_FOUND = -2147483647 + 40,
    B_NO_INIT = -2147483647 + 50,
};

// Four-character codes, most significant character first, as in 'NIOP'.
constexpr uint32 FourCC(char a, char b, char c, char d)
{
    // Going through uint8 keeps a negative char from spreading its sign over the higher bytes.
    // 'R', 'E', 'C', 'T' gives 0x52454354.
    return (uint32(uint8(a)) << 24) | (uint32(uint8(b)) << 16) | (uint32(uint8(c)) << 8)
        | uint32(uint8(d));
}

enum : type_code {
    B_ANY_TYPE = FourCC('A', 'N', 'Y', 'T'),
    B_BOOL_TYPE = FourCC('B', 'O', 'O', 'L'),
    B_INT32_TYPE = FourCC('L', 'O', 'N', 'G'),
    B_INT64_TYPE = FourCC('L', 'L', 'N', 'G'),
    B_FLOAT_TYPE = FourCC('F', 'L', 'O', 'T'),
    B_POINTER_TYPE = FourCC('P', 'N', 'T', 'R'),
    B_POINT_TYPE = FourCC('B', 'P', 'N', 'T'),
    B_RECT_TYPE = FourCC('R', 'E', 'C', 'T'),
    B_REF_TYPE = FourCC('R', 'R', 'E', 'F'),
    B_STRING_TYPE = FourCC('C', 'S', 'T', 'R'),
    B_MIME_TYPE = FourCC('M', 'I', 'M', 'E'),
};
