// SPDX-License-Identifier: MIT
// File positions are 64-bit. The view keeps them, and the top of its page,
// within bounds far beyond any file, so that a position plus a window index,
// a page or a file window is always a valid 64-bit sum.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>

#include "SupportDefs.h"

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

// The last file position the view names: 2^32 below the top of the range.
constexpr off_t kLastPosition = INT64_MAX - (off_t(1) << 32);
// How far before the start of the file the page may begin (after a failed
// reload, a window index may stay negative).
constexpr off_t kFirstTop = -(off_t(1) << 32);

// a + b, held at the ends of the 64-bit range instead of overflowing.
inline int64 SaturatingAdd(int64 a, int64 b)
{
    int64 sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// A file position: never negative, never beyond kLastPosition.
inline off_t ClampToPosition(int64 value)
{
    return std::clamp<int64>(value, 0, kLastPosition);
}

// A window index for the top of the page of a file window at offset
// (0 .. kLastPosition): offset + the index stays within kFirstTop ..
// kLastPosition.
inline off_t ClampShowOffset(off_t offset, int64 show)
{
    return std::clamp<int64>(show, kFirstTop - offset, kLastPosition - offset);
}
