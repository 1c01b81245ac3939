// SPDX-License-Identifier: MIT
// Bytes as the desktop's clipboard carries them as text, and back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SupportDefs.h"

namespace clipboardtext {

// The most text that a copy puts on the desktop's clipboard: 16 MiB.
constexpr size_t kMostText = size_t(16) << 20;

// How many bytes fit in kMostText as hexadecimal pairs with blanks between.
constexpr size_t kMostBytes = (kMostText + 1) / 3;

// "DE AD BE EF": upper-case pairs, one blank between them.
std::string HexPairs(const uint8* bytes, size_t count);

// The bytes that text stands for: when it is all hexadecimal pairs (between
// blanks, newlines and commas; a pair or a run of pairs may begin with
// "0x"), those bytes; else its own UTF-8 bytes.
std::vector<uint8> BytesOfText(const std::string& text);

}  // namespace clipboardtext
