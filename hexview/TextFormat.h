// SPDX-License-Identifier: MIT
// printf-style formatting into a string of whatever length the result needs,
// for texts that hold a path of any length.
#pragma once

#include <string>

namespace textformat {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace textformat
