// SPDX-License-Identifier: MIT
// Find's parts without a window: reading what the user typed as a pattern,
// the vector scan held against a plain byte-by-byte search, and searching
// files: across block and slice edges, in unsaved bytes, at the file's ends,
// backwards, around the end, in sparse files, on read errors and when
// cancelled.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ByteSearch.h"
#include "FileSearch.h"
#include "FindPattern.h"
#include "TempFile.h"

namespace {

using testsupport::TempDir;

// Takes ints and cuts each to its low 8 bits, so rows can write 0xCA without a cast. The result is
// a vector even where it is stored with auto.
std::vector<uint8> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8> bytes;
    for (int v : values)
        bytes.push_back(uint8(v));
    return bytes;
}

FindPattern Hex(const std::string& text)
{
    // A refused text is only reported, since an ASSERT cannot be used in a function that returns a
    // value. The caller still gets whatever pattern the parser left.
    ParsedPattern parsed = ParseHexPattern(text);
    EXPECT_TRUE(parsed.ok) << text << ": " << parsed.error;
    return parsed.pattern;
}

FindPattern Text(const std::string& text, bool matchCase)
{
    // The parser's ok is not looked at here, so callers must pass text that is not empty. The
    // refusal of empty text is checked on ParseTextPattern itself.
    return ParseTextPattern(text, matchCase).pattern;
}

// --- patterns ---------------------------------------------------------

struct HexCase {
    const char* text;
    std::vector<uint8> value;  // empty: refused
    std::vector<uint8> mask;
    const char* error = "";    // part of the refusal
};

TEST(FindPatternTest, HexPatternsReadAsTheUserMeantThem)
{
    // Digits pair up from the left and a blank ends a pair: "CAF" gives CA and leaves F alone,
    // while in "C AFE" the C is already alone. The é takes two bytes in UTF-8, and the message has
    // to quote both, not half a character.
    const HexCase cases[] = {
        {"CAFE", Bytes({0xCA, 0xFE}), Bytes({0xFF, 0xFF})},
        {"ca fe", Bytes({0xCA, 0xFE}), Bytes({0xFF, 0xFF})},
        {"0xCA 0xFE", Bytes({0xCA, 0xFE}), Bytes({0xFF, 0xFF})},
        {"0XcA0xfE", Bytes({0xCA, 0xFE}), Bytes({0xFF, 0xFF})},
        {"  00\t7f  ", Bytes({0x00, 0x7F}), Bytes({0xFF, 0xFF})},
        {"DE ?? BE ??", Bytes({0xDE, 0, 0xBE, 0}), Bytes({0xFF, 0, 0xFF, 0})},
        {"??", Bytes({0}), Bytes({0})},
        {"", {}, {}, "Type the bytes"},
        {"   ", {}, {}, "Type the bytes"},
        {"CAF", {}, {}, "\"F\" stands alone"},
        {"C AFE", {}, {}, "\"C\" stands alone"},
        {"CAFG", {}, {}, "\"G\" is no hexadecimal digit"},
        {"ZZ", {}, {}, "\"Z\" is no hexadecimal digit"},
        {"CA é", {}, {}, "\"é\" is no hexadecimal digit"},
        {"A?", {}, {}, "\"??\""},
        {"?", {}, {}, "\"??\""},
        {"0x", {}, {}, "\"0x\" must be followed"},
        {"0x CA", {}, {}, "\"0x\" must be followed"},
    };
    for (const HexCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedPattern parsed = ParseHexPattern(c.text);
        EXPECT_EQ(parsed.ok, !c.value.empty());
        if (c.value.empty()) {
            // Searching for an empty text would succeed with whatever message came, so a row that
            // expects a refusal has to fill in error.
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
            continue;
        }
        EXPECT_EQ(parsed.pattern.value, c.value);
        EXPECT_EQ(parsed.pattern.mask, c.mask);
    }
}

TEST(FindPatternTest, TextMatchesLettersOfEitherCaseUnlessMatchCase)
{
    // The same text is parsed both ways, so each row shows what the case switch alone changes.
    const FindPattern any = Text("Ab1é", false);
    const FindPattern exact = Text("Ab1é", true);
    // In UTF-8 é ends in 0xA9 and É in 0x89. They differ only by 0x20, just as 'a' and 'A' do, so
    // folding bytes that are not ASCII letters would make them match. 0x82 shares its low five
    // bits with 'B' and 'b' but is neither. Its literal is split in two because the escape would
    // otherwise take in the digit 1 that follows.
    struct {
        const char* bytes;
        bool matchesAny, matchesExact;
    } cases[] = {
        {"Ab1é", true, true},   {"aB1é", true, false}, {"AB1é", true, false},
        {"ab1É", false, false},  // only ASCII letters fold
        {"Ab!é", false, false},  // '1' and '!' differ in the case bit
        {"A\x82" "1é", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Matches gets a pointer and no length, so a row shorter than the pattern could be read
        // past its end. Hence an ASSERT, and rows that all have the five bytes of "Ab1é".
        ASSERT_EQ(strlen(c.bytes), any.Size());
        EXPECT_EQ(any.Matches(reinterpret_cast<const uint8*>(c.bytes)), c.matchesAny);
        EXPECT_EQ(exact.Matches(reinterpret_cast<const uint8*>(c.bytes)), c.matchesExact);
    }
    EXPECT_FALSE(ParseTextPattern("", false).ok);
    EXPECT_FALSE(any.MatchesZeros());
    // A pattern matches zeros when each of its bytes is either 00 or a wildcard. One fixed byte
    // such as 01 rules it out, and it is this answer that tells whether holes in a file may be
    // skipped.
    EXPECT_TRUE(Hex("00 ?? 00").MatchesZeros());
    EXPECT_FALSE(Hex("00 ?? 01").MatchesZeros());
}

// --- the scan in memory ------------------------------------------------

int64_t NaiveFirst(const FindPattern& p, const std::vector<uint8>& hay)
{
    // The sizes are added, not subtracted, because hay.size() - p.Size() would wrap around to a
    // huge number for a haystack shorter than the pattern. With 2 bytes and a pattern of 3, 0 + 3
    // <= 2 fails at once and the result is -1.
    for (size_t i = 0; i + p.Size() <= hay.size(); i++)
        if (p.Matches(hay.data() + i))
            return int64_t(i);
    return -1;
}

int64_t NaiveLast(const FindPattern& p, const std::vector<uint8>& hay)
{
    // The test comes before the decrement, so the body sees hay.size() down to 0 and the unsigned
    // index is not used after it wraps. Places too near the end are passed over by the check
    // below. An empty haystack gives one round with i = 0 and then -1.
    for (size_t i = hay.size() + 1; i-- > 0;)
        if (i + p.Size() <= hay.size() && p.Matches(hay.data() + i))
            return int64_t(i);
    return -1;
}

// Every kind of pattern on many small haystacks of few byte values, so that
// candidates and near misses fall on every lane, at the ends and in the
// scalar tails.
TEST(ByteMatcherTest, AgreesWithAPlainSearchEverywhere)
{
    // The fixed seed gives the same haystacks in each run, so the round number in a failure is
    // enough to find the haystack again.
    std::mt19937 random(7);
    // The shapes differ on purpose: a single byte, repeated bytes, wildcards inside, in front and
    // throughout, folded and exact letters, and eleven bytes of which only the first and last are
    // fixed.
    const std::vector<FindPattern> patterns = {
        Hex("41"),          Hex("41 42"),        Hex("00 00 41"),    Hex("41 ?? 41"),
        Hex("?? 42"),       Hex("?? ?? ??"),     Hex("41 41 41 41"), Text("aBa", false),
        Text("ab", true),   Text("b", false),    Hex("42 ?? ?? ?? ?? ?? ?? ?? ?? ?? 41"),
    };
    // With five values a given pair such as 41 42 comes up at about one place in 25, so short
    // haystacks hold both matches and near misses. Upper and lower case letters exercise folding,
    // and 0x00 the patterns with zeros.
    const uint8 alphabet[] = {0x00, 'A', 'B', 'a', 'b'};
    for (int round = 0; round < 400; round++) {
        // Lengths run from 0 to 99, so empty haystacks and ones shorter than the pattern occur
        // too. For those both searches must give -1.
        std::vector<uint8> hay(random() % 100);
        for (uint8& b : hay)
            b = alphabet[random() % 5];
        for (const FindPattern& p : patterns) {
            const ByteMatcher matcher(p);
            ASSERT_EQ(matcher.FindFirst(hay.data(), hay.size()), NaiveFirst(p, hay))
                << "round " << round << " pattern of " << p.Size();
            ASSERT_EQ(matcher.FindLast(hay.data(), hay.size()), NaiveLast(p, hay))
                << "round " << round << " pattern of " << p.Size();
        }
    }
}

// --- files ---------------------------------------------------------------

// A file of filler bytes (0x11, which no pattern below holds) with the given
// bytes placed.
struct Placed {
    off_t at;
    std::vector<uint8> bytes;
};

std::string WriteFile(const TempDir& dir, size_t size, const std::vector<Placed>& placed)
{
    std::vector<uint8> bytes(size, 0x11);
    // Nothing checks the bounds: at plus the number of bytes must not exceed size. Where two
    // entries overlap, the later one wins.
    for (const Placed& p : placed)
        std::copy(p.bytes.begin(), p.bytes.end(), bytes.begin() + p.at);
    return dir.Write("data.bin", bytes);
}

FileSearchResult Search(FileSearchRequest request)
{
    // The flag stays false and no progress is asked for, so the search ends only by a match, by
    // having looked everywhere or by an error.
    std::atomic<bool> cancel{false};
    return SearchFile(request, cancel, nullptr);
}

struct FileCase {
    const char* what;
    size_t size;
    std::vector<Placed> placed;
    FindPattern pattern;
    // Where the search starts. A match that begins exactly here counts as the last candidate, so
    // it is reported only after wrapping.
    off_t mark;
    bool backwards;
    SearchEnd end;
    // Where the match begins, also when searching backwards; -1 without a match.
    off_t position;
    size_t blockSize = kFindBlockSize;
    // Unsaved bytes that take the place of the file's from this offset on; empty means there are
    // none.
    Placed overlay = {0, {}};
};

TEST(FileSearchTest, FindsWhatTheUserSeesWhereverItLies)
{
    const auto AB = Bytes({0xAB, 0xCD, 0xEF, 0x01});
    // With a block size of 64, a match at 62 covers 62 to 65 and so lies on both sides of the edge
    // at 64; 16382 does the same at 16384. An overlay of 00 at 302 turns AB CD EF 01 at 300 into
    // AB CD 00 01, which hides the match, while 02 at 303 completes AB CD EF 02. The row with four
    // bytes 11 asks for the filler itself in a file of three, so only the length rules out a
    // match.
    const FileCase cases[] = {
        {"hex ahead of the mark", 5000, {{3000, AB}}, Hex("AB CD EF 01"), 10, false,
         SearchEnd::Found, 3000},
        {"wildcards", 5000, {{3000, AB}}, Hex("AB ?? ?? 01"), 10, false, SearchEnd::Found, 3000},
        {"text in either case", 5000, {{700, {'h', 'E', 'x', 'Y'}}}, Text("HeXy", false), 0,
         false, SearchEnd::Found, 700},
        {"text with its case only", 5000, {{700, {'h', 'E', 'x', 'Y'}}, {900, {'H', 'e', 'X', 'y'}}},
         Text("HeXy", true), 0, false, SearchEnd::Found, 900},
        {"across a block's edge", 1000, {{62, AB}}, Hex("AB CD EF 01"), 0, false,
         SearchEnd::Found, 62, 64},
        {"across a block's edge backwards", 1000, {{62, AB}}, Hex("AB CD EF 01"), 999, true,
         SearchEnd::Found, 62, 64},
        {"across the file window's edge", 40000, {{16382, AB}}, Hex("ABCDEF01"), 0, false,
         SearchEnd::Found, 16382},
        {"at position 0, after wrapping", 5000, {{0, AB}}, Hex("AB CD"), 0, false,
         SearchEnd::FoundAfterWrap, 0},
        {"at position 0 backwards", 5000, {{0, AB}}, Hex("AB CD"), 100, true, SearchEnd::Found,
         0},
        {"ending at the last byte", 5000, {{4996, AB}}, Hex("AB CD EF 01"), 0, false,
         SearchEnd::Found, 4996},
        {"the last byte alone", 5000, {{4999, {0x99}}}, Hex("99"), 4000, false,
         SearchEnd::Found, 4999},
        {"overlapping matches: the next one starts inside", 5000,
         {{100, {0x77, 0x77, 0x77, 0x77}}}, Hex("77 77 77"), 100, false, SearchEnd::Found, 101},
        {"backwards: the nearest before the mark", 5000, {{100, AB}, {200, AB}, {300, AB}},
         Hex("AB CD"), 300, true, SearchEnd::Found, 200},
        {"forward: the nearest after the mark", 5000, {{100, AB}, {200, AB}, {300, AB}},
         Hex("AB CD"), 100, false, SearchEnd::Found, 200},
        {"wrapping forward", 5000, {{100, AB}}, Hex("AB CD"), 3000, false,
         SearchEnd::FoundAfterWrap, 100},
        {"wrapping backwards", 5000, {{3000, AB}}, Hex("AB CD"), 100, true,
         SearchEnd::FoundAfterWrap, 3000},
        {"the only match under the mark: found again after wrapping", 5000, {{100, AB}},
         Hex("AB CD"), 100, false, SearchEnd::FoundAfterWrap, 100},
        {"not found", 5000, {{100, AB}}, Hex("AB CE"), 0, false, SearchEnd::NotFound, -1},
        {"a pattern longer than the file", 3, {}, Hex("11 11 11 11"), 0, false,
         SearchEnd::NotFound, -1},
        {"the nearest of many blocks' matches", 5000, {{1000, AB}, {2000, AB}, {3000, AB}},
         Hex("AB CD"), 0, false, SearchEnd::Found, 1000, 64},
        {"the nearest of many blocks' matches, backwards", 5000,
         {{1000, AB}, {2000, AB}, {3000, AB}}, Hex("AB CD"), 4999, true, SearchEnd::Found, 3000,
         64},
        {"in unsaved bytes", 40000, {}, Hex("AB CD EF 01"), 0, false, SearchEnd::Found, 20010,
         kFindBlockSize, {20010, AB}},
        {"unsaved bytes across a block's edge", 1000, {}, Hex("AB CD EF 01"), 0, false,
         SearchEnd::Found, 62, 64, {62, AB}},
        {"unsaved bytes hide the file's match", 5000, {{300, AB}}, Hex("AB CD EF 01"), 0, false,
         SearchEnd::NotFound, -1, kFindBlockSize, {302, Bytes({0x00})}},
        {"unsaved bytes join the file's into a match", 5000, {{300, AB}}, Hex("AB CD EF 02"), 0,
         false, SearchEnd::Found, 300, kFindBlockSize, {303, Bytes({0x02})}},
    };
    // One reader, and several side by side: the same match.
    for (int threads : {1, 3})
    for (const FileCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
        // A new folder for each row, because WriteFile uses the same name each time.
        TempDir dir;
        FileSearchRequest request;
        request.threads = threads;
        request.path = WriteFile(dir, c.size, c.placed);
        request.pattern = c.pattern;
        request.mark = c.mark;
        request.backwards = c.backwards;
        request.blockSize = c.blockSize;
        request.overlayOffset = c.overlay.at;
        request.overlay = c.overlay.bytes;
        const FileSearchResult result = Search(request);
        // Compared as ints so that a failure prints plain numbers.
        EXPECT_EQ(int(result.end), int(c.end));
        EXPECT_EQ(result.position, c.position);
    }
}

// A sparse file of 1 TiB: data only where written. Patterns that cannot
// match zeros skip the holes, also when the match reaches into one or
// stands on the user's unsaved bytes inside one.
TEST(FileSearchTest, SkipsTheHolesOfASparseFile)
{
    TempDir dir;
    // The cast comes before the shift: a plain int 1 shifted by 40 would not fit.
    const off_t size = off_t(1) << 40;
    const std::string path = dir.Path() + "/sparse.bin";
    {
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Growing the file this way stores no data. What is not written below stays a hole and
        // reads as zeros.
        ASSERT_EQ(ftruncate(fd, size), 0);
        const uint8 near[] = {0xFE, 0xED, 0xFA};
        // Three bytes at size - 6 leave three zeros up to the end of the file, so FE ED FA 00 00
        // 00 matches right up to the last byte.
        ASSERT_EQ(pwrite(fd, near, 3, size - 6), 3);
        const uint8 middle[] = {0x41};
        // A single data byte in the middle: 00 00 41 has to begin two bytes earlier, in the hole,
        // which a search of the data alone would miss.
        ASSERT_EQ(pwrite(fd, middle, 1, size / 2), 1);
        close(fd);
    }
    struct {
        const char* what;
        FindPattern pattern;
        off_t mark;
        bool backwards;
        SearchEnd end;
        off_t position;
        // For the typed byte the file has only hole around size / 4. The 42 comes from the overlay
        // and both zeros from the hole, so the match begins one byte before the overlay.
        Placed overlay = {0, {}};
    } cases[] = {
        {"3 bytes before the end", Hex("FE ED FA"), 0, false, SearchEnd::Found, size - 6},
        {"backwards from the start, around the end", Hex("FE ED FA"), 0, true,
         SearchEnd::FoundAfterWrap, size - 6},
        {"reaching into the hole after the data", Hex("FE ED FA 00 00 00"), 0, false,
         SearchEnd::Found, size - 6},
        {"reaching back into the hole before the data", Hex("00 00 41"), 0, false,
         SearchEnd::Found, size / 2 - 2},
        {"reaching back, backwards", Hex("00 00 41"), size - 1, true, SearchEnd::Found,
         size / 2 - 2},
        {"not there", Hex("FE ED FB"), 0, false, SearchEnd::NotFound, -1},
        {"typed into a hole, unsaved", Hex("00 42 00"), 0, false, SearchEnd::Found,
         size / 4 - 1, {size / 4, Bytes({0x42})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileSearchRequest request;
        request.path = path;
        request.pattern = c.pattern;
        request.mark = c.mark;
        request.backwards = c.backwards;
        request.overlayOffset = c.overlay.at;
        request.overlay = c.overlay.bytes;
        std::atomic<bool> cancel{false};
        // Keeps the last count reported. It is a plain variable, so this relies on progress calls
        // that do not overlap and are over when SearchFile returns.
        off_t read = 0;
        const FileSearchResult result =
            SearchFile(request, cancel, [&](const SearchProgress& p) { read = p.bytesRead; });
        EXPECT_EQ(int(result.end), int(c.end));
        EXPECT_EQ(result.position, c.position);
        // A few blocks around the data, never the holes.
        EXPECT_LT(read, off_t(64) << 20);
    }
}

// Zeros can match: the holes are searched as the zeros they read as.
TEST(FileSearchTest, FindsZerosInAHole)
{
    TempDir dir;
    const std::string path = dir.Path() + "/holes.bin";
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8 << 20), 0);
    // The first MiB is data and the other seven are hole. Only the last 0x11, at 1048575, is
    // followed by zeros, so the single match starts in the data and ends in the hole.
    const std::vector<uint8> ones(1 << 20, 0x11);
    ASSERT_EQ(pwrite(fd, ones.data(), ones.size(), 0), ssize_t(ones.size()));
    close(fd);
    FileSearchRequest request;
    request.path = path;
    request.pattern = Hex("11 00 ?? 00");
    EXPECT_EQ(Search(request).position, off_t(1 << 20) - 1);
}

// Reads that fail after the first blocks; the errno of the failure.
std::atomic<int> gReadsLeft{0};
ssize_t FailingRead(int fd, void* buffer, size_t count, off_t offset)
{
    // fetch_sub gives the count before the call: starting from 3, the calls see 3, 2 and 1 and
    // read, and the fourth sees 0 and fails, as do those after it. The counter is atomic because
    // several readers may call at once, and global because pread's parameters leave no room to
    // pass it.
    if (gReadsLeft.fetch_sub(1) <= 0) {
        errno = EIO;
        return -1;
    }
    return pread(fd, buffer, count, offset);
}

TEST(FileSearchTest, AReadErrorMidwayEndsTheSearchWithTheSystemsReason)
{
    TempDir dir;
    FileSearchRequest request;
    // Fourteen whole blocks of 64 bytes lie before the one that holds position 900, so three reads
    // from the start of the file do not reach the match.
    request.path = WriteFile(dir, 1000, {{900, Bytes({0xAB})}});
    request.pattern = Hex("AB");
    request.blockSize = 64;
    request.readAt = FailingRead;
    gReadsLeft = 3;
    const FileSearchResult result = Search(request);
    EXPECT_EQ(int(result.end), int(SearchEnd::Failed));
    EXPECT_EQ(result.error, EIO);
    EXPECT_LE(gReadsLeft.load(), 0) << "the error came before the first blocks were read";

    request.path = dir.Path() + "/missing.bin";
    // The counter is used up by now, so FailingRead would answer EIO. Without it the error can
    // only be the one for the missing file.
    request.readAt = nullptr;
    const FileSearchResult missing = Search(request);
    EXPECT_EQ(int(missing.end), int(SearchEnd::Failed));
    EXPECT_EQ(missing.error, ENOENT);
}

// A cancel is seen before the next block: nothing more is read.
TEST(FileSearchTest, ACancelStopsBeforeTheNextBlock)
{
    TempDir dir;
    FileSearchRequest request;
    request.path = WriteFile(dir, 100000, {{99000, Bytes({0xAB})}});
    request.pattern = Hex("AB");
    request.blockSize = 1024;
    // With a single reader no other block is under way when the flag is set, which makes the exact
    // count below possible.
    request.threads = 1;
    std::atomic<bool> cancel{false};
    int blocks = 0;
    const FileSearchResult result = SearchFile(request, cancel, [&](const SearchProgress& p) {
        EXPECT_LE(p.covered, p.total);
        // The flag is set from inside the fifth progress call, before the search can go on. A
        // sixth block would raise the count to 6, and the match at 99000 lies more than ninety
        // blocks in, so it cannot end the search first.
        if (++blocks == 5)
            cancel = true;
    });
    EXPECT_EQ(int(result.end), int(SearchEnd::Cancelled));
    EXPECT_EQ(blocks, 5);
}

}  // namespace
