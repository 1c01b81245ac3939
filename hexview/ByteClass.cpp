// SPDX-License-Identifier: MIT
#include "ByteClass.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

void ByteCounts::Add(const uint8* bytes, size_t size)
{
    // Four tables side by side, so that runs of one value do not wait on
    // their own increments.
    uint32 part[4][256] = {};
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        part[0][bytes[i]]++;
        part[1][bytes[i + 1]]++;
        part[2][bytes[i + 2]]++;
        part[3][bytes[i + 3]]++;
    }
    for (; i < size; i++)
        part[0][bytes[i]]++;
    for (int value = 0; value < 256; value++)
        count[size_t(value)] +=
            uint64(part[0][value]) + part[1][value] + part[2][value] + part[3][value];
    total += size;
}

double EntropyOf(const ByteCounts& counts)
{
    if (counts.total == 0)
        return 0;
    const double total = double(counts.total);
    double bits = 0;
    for (uint64 n : counts.count) {
        if (n == 0)
            continue;
        const double p = double(n) / total;
        bits -= p * std::log2(p);
    }
    return bits;
}

ByteClass Classify(const ByteCounts& counts)
{
    if (counts.total == 0)
        return ByteClass::Hole;
    if (counts.count[0] == counts.total)
        return ByteClass::Zero;
    uint64 printable = counts.count['\t'] + counts.count['\n'] + counts.count['\r'];
    for (int c = 0x20; c < 0x7F; c++)
        printable += counts.count[size_t(c)];
    if (double(printable) >= kTextShare * double(counts.total))
        return ByteClass::Text;
    if (EntropyOf(counts) > kHighEntropy)
        return ByteClass::Random;
    return ByteClass::Binary;
}

namespace {

// A run of data between holes.
struct Extent {
    off_t first = 0;
    off_t end = 0;  // exclusive
};

// More runs than this in one range are taken as one: the sample is spread
// over the first ones and the rest as if it were all data (reading a hole
// gives zeros, which is what it holds).
constexpr int kMaxExtents = 64;
// A sample is read in at most this many pieces.
constexpr int64 kMaxPieces = 64;

// The runs of data in first .. end - 1; none when it is all hole.
int FindExtents(int fd, off_t first, off_t end, Extent* extents)
{
    int found = 0;
    off_t at = first;
    while (at < end) {
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            // ENXIO: no data from here to the end of the file. Anything
            // else: the file system cannot tell, so all of it counts as data.
            if (errno != ENXIO) {
                extents[found++] = Extent{at, end};
            }
            break;
        }
        if (data >= end)
            break;
        off_t hole = lseek(fd, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = end;
        if (found == kMaxExtents - 1)
            hole = end;
        extents[found++] = Extent{data, hole};
        at = hole;
    }
    return found;
}

// Reads and counts count bytes at position, in pieces of the scratch size.
bool CountAt(int fd, off_t position, int64 count, uint8* scratch, size_t scratchSize,
             ByteCounts& counts)
{
    while (count > 0) {
        const size_t want = size_t(std::min<int64>(count, int64(scratchSize)));
        const ssize_t got = pread(fd, scratch, want, position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        counts.Add(scratch, size_t(got));
        position += got;
        count -= got;
    }
    return true;
}

}  // namespace

ByteClass ClassifyRange(int fd, off_t first, off_t count, int64 sampleLimit, uint8* scratch,
                        size_t scratchSize)
{
    if (count <= 0 || scratchSize == 0)
        return ByteClass::Hole;
    Extent extents[kMaxExtents];
    const int found = FindExtents(fd, first, first + count, extents);
    int64 data = 0;
    for (int i = 0; i < found; i++)
        data += extents[i].end - extents[i].first;
    if (data == 0)
        return ByteClass::Hole;

    ByteCounts counts;
    if (data <= sampleLimit) {
        for (int i = 0; i < found; i++)
            CountAt(fd, extents[i].first, extents[i].end - extents[i].first, scratch, scratchSize,
                    counts);
        return Classify(counts);
    }

    // Pieces of one scratch buffer each, spread evenly over the data as if
    // its runs lay end to end.
    const int64 piece = std::min<int64>(int64(scratchSize), sampleLimit);
    const int64 pieces = std::clamp<int64>(sampleLimit / piece, 1, kMaxPieces);
    struct Piece {
        off_t position;
        int64 size;
    } chosen[kMaxPieces];
    int extent = 0;
    int64 before = 0;  // data in the runs before extents[extent]
    for (int64 k = 0; k < pieces; k++) {
        const int64 at = int64((unsigned __int128)(uint64)k * (uint64)data / (uint64)pieces);
        while (extent < found - 1 && at >= before + (extents[extent].end - extents[extent].first)) {
            before += extents[extent].end - extents[extent].first;
            extent++;
        }
        const off_t position = extents[extent].first + (at - before);
        chosen[k] = Piece{position, std::min<int64>(piece, extents[extent].end - position)};
        // From a disk the pieces come faster asked for all at once than one
        // after the other; from the page cache this costs next to nothing.
        if (chosen[k].size > 0)
            posix_fadvise(fd, position, chosen[k].size, POSIX_FADV_WILLNEED);
    }
    for (int64 k = 0; k < pieces; k++)
        if (chosen[k].size > 0)
            CountAt(fd, chosen[k].position, chosen[k].size, scratch, scratchSize, counts);
    return Classify(counts);
}
