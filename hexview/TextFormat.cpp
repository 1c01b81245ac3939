// SPDX-License-Identifier: MIT
#include "TextFormat.h"

#include <cstdarg>
#include <cstdio>

namespace textformat {

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args.
    va_list again;
    va_copy(again, args);
    int size = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    // An empty result or a format error returns an empty string.
    if (size > 0) {
        text.resize(size_t(size));
        vsnprintf(text.data(), size_t(size) + 1, format, again);
    }
    va_end(again);
    return text;
}

}  // namespace textformat
