// SPDX-License-Identifier: MIT
// What the process writes to standard output, for tests of what it tells.
#pragma once

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// Collects what the process writes to standard output meanwhile.
class StdoutCapture {
public:
    StdoutCapture()
    {
        fflush(stdout);
        testing::internal::CaptureStdout();
    }
    std::string Take()
    {
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

inline int CountOccurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        count++;
    return count;
}

}  // namespace testsupport
