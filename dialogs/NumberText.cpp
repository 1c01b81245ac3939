#include "NumberText.h"

#include <cstdlib>

bool ReadInt32(const char* text, int32* value)
{
    *value = 0;
    if (!text)
        return false;
    char* end = nullptr;
    const long number = strtol(text, &end, 10);
    if (end == text)
        return false;
    // long is wider than int32 here: clamp as strtol itself clamps to long.
    if (number > long(INT32_MAX))
        *value = INT32_MAX;
    else if (number < long(INT32_MIN))
        *value = INT32_MIN;
    else
        *value = int32(number);
    return true;
}
