// File positions are int32, but sums of positions and page sizes can pass
// 2^31; they are made in 64 bits and brought back into range here.
#pragma once

#include <cstdint>

#include "SupportDefs.h"

inline int32 ClampToInt32(int64 value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32(value);
}

// A file position: never negative, never beyond the last int32.
inline int32 ClampToPosition(int64 value)
{
    return value < 0 ? 0 : ClampToInt32(value);
}
