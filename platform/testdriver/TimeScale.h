// SPDX-License-Identifier: MIT
// One factor for every time bound of the tests: NIBBLET_TEST_TIME_SCALE in
// the environment (default 1) multiplies each timeout and settle time, so
// that a slow or loaded machine gets more time everywhere at once instead
// of failing at whichever bound is tightest. No Qt: the end-to-end tests'
// support, which makes no application object, uses it too.
#pragma once

#include <climits>
#include <cstdlib>

namespace testdriver {

// The factor; read once. A value that is no positive number counts as 1.
inline double TimeScale()
{
    static const double scale = [] {
        const char* text = getenv("NIBBLET_TEST_TIME_SCALE");
        if (!text || !*text)
            return 1.0;
        char* end = nullptr;
        const double value = strtod(text, &end);
        return end && *end == '\0' && value > 0 && value < 1e6 ? value : 1.0;
    }();
    return scale;
}

// Milliseconds times the factor; a negative bound (none) stays as it is.
inline int Scaled(int ms)
{
    if (ms <= 0)
        return ms;
    const double scaled = double(ms) * TimeScale();
    return scaled >= double(INT_MAX) ? INT_MAX : scaled < 1 ? 1 : int(scaled);
}

}  // namespace testdriver
