// SPDX-License-Identifier: MIT
// What a stretch of a file holds, as the overview bar colours it: a hole of a
// sparse file, zeros, mostly printable text, bytes of high entropy
// (compressed or encrypted), or other binary. Classified from a count of
// each byte value in a sample of the stretch.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>

#include "SupportDefs.h"

enum class ByteClass : uint8 {
    Unknown = 0,  // not classified yet
    Hole,
    Zero,
    Text,
    Random,  // over kHighEntropy bits a byte
    Binary,
};

// Counts of each byte value.
struct ByteCounts {
    std::array<uint64, 256> count{};
    uint64 total = 0;

    void Add(const uint8* bytes, size_t size);
};

// Above this many bits a byte a sample counts as compressed or encrypted.
constexpr double kHighEntropy = 7.2;
// At least this share of printable characters (and tab, line feed, carriage
// return) makes text.
constexpr double kTextShare = 0.85;

// The Shannon entropy of the counts, in bits a byte (0 for no bytes).
double EntropyOf(const ByteCounts& counts);
// The class of a sample; a sample of no bytes is a hole.
ByteClass Classify(const ByteCounts& counts);

// The class of the file's bytes first .. first + count - 1, read through the
// descriptor from at most sampleLimit bytes spread evenly over the data in
// that range: holes (found with SEEK_DATA and SEEK_HOLE) are not read. A
// range with no data in it is a hole. scratch is the reading buffer, of
// scratchSize bytes.
ByteClass ClassifyRange(int fd, off_t first, off_t count, int64 sampleLimit, uint8* scratch,
                        size_t scratchSize);
