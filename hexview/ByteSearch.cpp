// SPDX-License-Identifier: MIT
#include "ByteSearch.h"

#include <immintrin.h>

#include <cstring>

namespace {

// Searches a block of memory for a masked pattern by testing two of its bytes, the anchors, at
// many starting places at once and comparing the whole pattern only where both agree. The
// ByteMatcher constructor picks the anchors once; FindFirst and FindLast turn them into Anchor
// values, work out how many starts fit and hand both to the AVX2 or the SSE2 scan, as the
// processor allows. The scans call back into MatchesAt to confirm a place. An anchor agrees where
// (byte & mask) == value, so a value with bits outside its mask never agrees.
struct Anchor {
    size_t at;
    uint8_t value;
    uint8_t mask;
};

// The places i in [from, to) (candidate starts) where both anchors agree,
// handed to found in rising order until it answers true; the place or -1.
template <typename Found>
__attribute__((target("avx2"))) int64_t ScanForwardAvx2(const uint8_t* bytes, size_t from,
                                                         size_t to, Anchor a, Anchor b,
                                                         Found found)
{
    const __m256i va = _mm256_set1_epi8(char(a.value));
    const __m256i ma = _mm256_set1_epi8(char(a.mask));
    const __m256i vb = _mm256_set1_epi8(char(b.value));
    const __m256i mb = _mm256_set1_epi8(char(b.mask));
    size_t i = from;
    // The loads reach up to byte i + 31 + at, which stays inside the buffer because the callers
    // pass to = size - m + 1 and at is below m. Fewer than 32 remaining starts are left to the
    // single steps below.
    for (; i + 32 <= to; i += 32) {
        const __m256i da =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + a.at));
        const __m256i db =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + b.at));
        const __m256i ea = _mm256_cmpeq_epi8(_mm256_and_si256(da, ma), va);
        const __m256i eb = _mm256_cmpeq_epi8(_mm256_and_si256(db, mb), vb);
        // Bit k stands for the start i + k, so taking the lowest set bit first keeps the rising
        // order.
        uint32_t bits = uint32_t(_mm256_movemask_epi8(_mm256_and_si256(ea, eb)));
        while (bits) {
            const size_t at = i + size_t(__builtin_ctz(bits));
            if (found(at))
                return int64_t(at);
            bits &= bits - 1;
        }
    }
    for (; i < to; i++)
        if ((bytes[i + a.at] & a.mask) == a.value && (bytes[i + b.at] & b.mask) == b.value &&
            found(i))
            return int64_t(i);
    return -1;
}

// Takes the blocks from the end of the range downwards and the bits of each from the top, so the
// first place that found accepts is the last match. With from = 0 and to = 70 the blocks start at
// 38 and 6, and places 5 to 0 are left to the single steps.
template <typename Found>
__attribute__((target("avx2"))) int64_t ScanBackwardAvx2(const uint8_t* bytes, size_t from,
                                                          size_t to, Anchor a, Anchor b,
                                                          Found found)
{
    const __m256i va = _mm256_set1_epi8(char(a.value));
    const __m256i ma = _mm256_set1_epi8(char(a.mask));
    const __m256i vb = _mm256_set1_epi8(char(b.value));
    const __m256i mb = _mm256_set1_epi8(char(b.mask));
    size_t end = to;
    for (; end >= from + 32; end -= 32) {
        const size_t i = end - 32;
        const __m256i da =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + a.at));
        const __m256i db =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i + b.at));
        const __m256i ea = _mm256_cmpeq_epi8(_mm256_and_si256(da, ma), va);
        const __m256i eb = _mm256_cmpeq_epi8(_mm256_and_si256(db, mb), vb);
        uint32_t bits = uint32_t(_mm256_movemask_epi8(_mm256_and_si256(ea, eb)));
        while (bits) {
            // The loop condition keeps bits from being zero, for which __builtin_clz has no
            // defined result.
            const int top = 31 - __builtin_clz(bits);
            const size_t at = i + size_t(top);
            if (found(at))
                return int64_t(at);
            bits &= ~(uint32_t(1) << top);
        }
    }
    // end is one past the next place to try; testing it before lowering it keeps the unsigned
    // value from wrapping when from is 0.
    while (end > from) {
        const size_t i = --end;
        if ((bytes[i + a.at] & a.mask) == a.value && (bytes[i + b.at] & b.mask) == b.value &&
            found(i))
            return int64_t(i);
    }
    return -1;
}

// The same with 16 places at once, for processors without AVX2.
template <typename Found>
int64_t ScanForwardSse2(const uint8_t* bytes, size_t from, size_t to, Anchor a, Anchor b,
                        Found found)
{
    const __m128i va = _mm_set1_epi8(char(a.value));
    const __m128i ma = _mm_set1_epi8(char(a.mask));
    const __m128i vb = _mm_set1_epi8(char(b.value));
    const __m128i mb = _mm_set1_epi8(char(b.mask));
    size_t i = from;
    for (; i + 16 <= to; i += 16) {
        const __m128i da = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + a.at));
        const __m128i db = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + b.at));
        const __m128i ea = _mm_cmpeq_epi8(_mm_and_si128(da, ma), va);
        const __m128i eb = _mm_cmpeq_epi8(_mm_and_si128(db, mb), vb);
        uint32_t bits = uint32_t(_mm_movemask_epi8(_mm_and_si128(ea, eb)));
        while (bits) {
            const size_t at = i + size_t(__builtin_ctz(bits));
            if (found(at))
                return int64_t(at);
            bits &= bits - 1;
        }
    }
    for (; i < to; i++)
        if ((bytes[i + a.at] & a.mask) == a.value && (bytes[i + b.at] & b.mask) == b.value &&
            found(i))
            return int64_t(i);
    return -1;
}

template <typename Found>
int64_t ScanBackwardSse2(const uint8_t* bytes, size_t from, size_t to, Anchor a, Anchor b,
                         Found found)
{
    const __m128i va = _mm_set1_epi8(char(a.value));
    const __m128i ma = _mm_set1_epi8(char(a.mask));
    const __m128i vb = _mm_set1_epi8(char(b.value));
    const __m128i mb = _mm_set1_epi8(char(b.mask));
    size_t end = to;
    for (; end >= from + 16; end -= 16) {
        const size_t i = end - 16;
        const __m128i da = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + a.at));
        const __m128i db = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + b.at));
        const __m128i ea = _mm_cmpeq_epi8(_mm_and_si128(da, ma), va);
        const __m128i eb = _mm_cmpeq_epi8(_mm_and_si128(db, mb), vb);
        uint32_t bits = uint32_t(_mm_movemask_epi8(_mm_and_si128(ea, eb)));
        while (bits) {
            // Only bits 0 to 15 can be set here, but they sit in a 32-bit word, so the highest is
            // still 31 minus the leading zeros.
            const int top = 31 - __builtin_clz(bits);
            const size_t at = i + size_t(top);
            if (found(at))
                return int64_t(at);
            bits &= ~(uint32_t(1) << top);
        }
    }
    while (end > from) {
        const size_t i = --end;
        if ((bytes[i + a.at] & a.mask) == a.value && (bytes[i + b.at] & b.mask) == b.value &&
            found(i))
            return int64_t(i);
    }
    return -1;
}

bool HasAvx2()
{
    // The processor is asked on the first call only; later searches reuse the answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Zero bytes are the most common in binary files: an anchor on another byte
// lets fewer places through to the whole comparison.
bool IsCommon(uint8_t value, uint8_t mask)
{
    // A partly masked byte is never held to be common, even when its value is 0.
    return mask == 0xFF && (value == 0x00 || value == 0xFF);
}

}  // namespace

ByteMatcher::ByteMatcher(const FindPattern& pattern) : fPattern(pattern)
{
    const size_t size = fPattern.Size();
    bool haveFirst = false;
    for (size_t i = 0; i < size; i++) {
        if (fPattern.mask[i] != 0xFF)
            fExact = false;
        if (fPattern.mask[i] == 0)
            continue;
        fAnchored = true;
        // The first byte that is no wildcard is taken, and given up only while it is common and a
        // later one is not. For 00 00 4D 5A the anchor moves from 0 to 2 and stays there; the
        // second anchor then becomes 3.
        if (!haveFirst || (IsCommon(fPattern.value[fFirstAnchor], fPattern.mask[fFirstAnchor]) &&
                           !IsCommon(fPattern.value[i], fPattern.mask[i]))) {
            fFirstAnchor = i;
            haveFirst = true;
        }
    }
    // The second anchor: the last byte that is no wildcard and differs from
    // the first, so that the two filter apart.
    fSecondAnchor = fFirstAnchor;
    for (size_t i = size; i-- > 0;) {
        if (fPattern.mask[i] == 0 || i == fFirstAnchor)
            continue;
        // Set before the comparison, so that a pattern of equal bytes still gets two different
        // positions: 41 41 41 ends with anchors 0 and 1. With a single usable byte both anchors
        // stay the same.
        fSecondAnchor = i;
        if (fPattern.value[i] != fPattern.value[fFirstAnchor] ||
            fPattern.mask[i] != fPattern.mask[fFirstAnchor])
            break;
    }
}

// The caller must have Size() readable bytes at this address; the limit on starts in FindFirst and
// FindLast ensures it.
bool ByteMatcher::MatchesAt(const uint8_t* bytes) const
{
    if (fExact)
        return memcmp(bytes, fPattern.value.data(), fPattern.Size()) == 0;
    return fPattern.Matches(bytes);
}

int64_t ByteMatcher::FindFirst(const uint8_t* bytes, size_t size) const
{
    const size_t m = fPattern.Size();
    if (m == 0 || size < m)
        return -1;
    // The check above keeps this subtraction from wrapping. 100 bytes and a pattern of 4 give 97
    // starts, 0 to 96.
    const size_t starts = size - m + 1;
    // A pattern of wildcards alone matches anywhere, so the first start is the answer and no
    // anchor is needed.
    if (!fAnchored)
        return 0;
    const Anchor a{fFirstAnchor, fPattern.value[fFirstAnchor], fPattern.mask[fFirstAnchor]};
    const Anchor b{fSecondAnchor, fPattern.value[fSecondAnchor], fPattern.mask[fSecondAnchor]};
    auto whole = [&](size_t at) { return MatchesAt(bytes + at); };
    return HasAvx2() ? ScanForwardAvx2(bytes, 0, starts, a, b, whole)
                     : ScanForwardSse2(bytes, 0, starts, a, b, whole);
}

int64_t ByteMatcher::FindLast(const uint8_t* bytes, size_t size) const
{
    const size_t m = fPattern.Size();
    if (m == 0 || size < m)
        return -1;
    const size_t starts = size - m + 1;
    // For wildcards alone the last match is the last start that fits, size - m.
    if (!fAnchored)
        return int64_t(starts - 1);
    const Anchor a{fFirstAnchor, fPattern.value[fFirstAnchor], fPattern.mask[fFirstAnchor]};
    const Anchor b{fSecondAnchor, fPattern.value[fSecondAnchor], fPattern.mask[fSecondAnchor]};
    auto whole = [&](size_t at) { return MatchesAt(bytes + at); };
    return HasAvx2() ? ScanBackwardAvx2(bytes, 0, starts, a, b, whole)
                     : ScanBackwardSse2(bytes, 0, starts, a, b, whole);
}
