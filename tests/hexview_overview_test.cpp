// SPDX-License-Identifier: MIT
// The overview bar's parts without a window: the thumb's geometry (its
// length and place for a page, the page for a pixel, and back), the
// classification of a sample's bytes and of a file's ranges with holes, and
// the map's thread (rows in order, rows done again after a write, cancel).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ByteClass.h"
#include "OverviewGeometry.h"
#include "OverviewMap.h"
#include "TempFile.h"
#include "Waits.h"

namespace {

constexpr off_t kTiB = off_t(1) << 40;

struct GeometryCase {
    const char* name;
    off_t fileSize;
    int64 page;
    int64 step;
    int32 track;
    int32 thumb;     // expected thumb length
    off_t lastTop;   // expected top of the last page
};

const std::vector<GeometryCase> kGeometryCases = {
    // Nothing to scroll: the thumb fills the track.
    {"empty file", 0, 256, 16, 300, 300, 0},
    {"one byte", 1, 256, 16, 300, 300, 0},
    {"exactly one page", 256, 256, 16, 300, 300, 0},
    // One line more than a page: the last page starts one line down.
    {"a page and a byte", 257, 256, 16, 300, 298, 16},
    {"half a page more", 384, 256, 16, 400, 266, 128},
    // The page's share would be below a pixel: the thumb keeps its least.
    {"1 TiB", kTiB, 16 * 20, 16, 300, 12, kTiB - 16 * 20},
    {"1 TiB on a tall track", kTiB, 16 * 20, 16, 4320, 12, kTiB - 16 * 20},
    {"1 TiB minus a byte", kTiB - 1, 16 * 20, 16, 300, 12, kTiB - 16 * 20},
    // A track shorter than the least thumb.
    {"track of 5 pixels", 1 << 20, 256, 16, 5, 5, (1 << 20) - 256},
    {"no track", 1 << 20, 256, 16, 0, 0, (1 << 20) - 256},
    // Lines of 15: the first line from which the page holds the last byte.
    {"100 MiB", 100 << 20, 15 * 19, 15, 277, 12, ((off_t(100) << 20) - 285 + 14) / 15 * 15},
};

TEST(OverviewGeometryTest, ThumbLengthAndBothEndsExactly)
{
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(c.name);
        const OverviewGeometry g(c.fileSize, c.page, c.step, c.track);
        EXPECT_EQ(g.ThumbLength(), c.thumb);
        EXPECT_EQ(g.LastTop(), c.lastTop);
        // The last page holds the last byte and starts on a line.
        EXPECT_EQ(g.LastTop() % c.step, 0);
        if (c.fileSize > c.page) {
            EXPECT_GE(g.LastTop() + c.page, c.fileSize);
            EXPECT_LT(g.LastTop(), c.fileSize);
        }
        // Position 0 at the top pixel, the last page at the bottom one, and
        // back; beyond either end the thumb stays at the end.
        EXPECT_EQ(g.ThumbTop(0), 0);
        EXPECT_EQ(g.ThumbTop(g.LastTop()), g.Span());
        EXPECT_EQ(g.ThumbTop(g.LastTop() + 12345), g.Span());
        EXPECT_EQ(g.ThumbTop(-5), 0);
        EXPECT_EQ(g.TopAt(0), 0);
        // A thumb as long as its track has no place to go.
        if (g.Span() > 0) {
            EXPECT_EQ(g.TopAt(g.Span()), g.LastTop());
            EXPECT_EQ(g.TopAt(g.Span() + 40), g.LastTop());
        }
        EXPECT_EQ(g.TopAt(-3), 0);
        // The thumb never leaves the track.
        EXPECT_GE(g.Span(), 0);
        EXPECT_LE(g.ThumbTop(g.LastTop() / 2) + g.ThumbLength(), c.track);
    }
}

// Drawing and the mouse agree: a pixel leads to a page whose thumb is drawn
// at that pixel (with at least one line per pixel), and a page's pixel leads
// back to that page (with fewer lines than pixels).
TEST(OverviewGeometryTest, PixelsAndPagesAreInversePairs)
{
    struct Case {
        off_t fileSize;
        int64 page;
        int64 step;
        int32 track;
    };
    const std::vector<Case> cases = {
        {kTiB, 320, 16, 300},       {kTiB, 320, 16, 1081},     {kTiB - 7, 304, 19, 777},
        {100 << 20, 285, 15, 277}, {5LL << 30, 1024, 64, 999}, {4096, 256, 16, 300},
        {300, 32, 8, 300},          {257, 256, 16, 300},       {1 << 20, 16384, 128, 13},
    };
    for (const Case& c : cases) {
        const OverviewGeometry g(c.fileSize, c.page, c.step, c.track);
        SCOPED_TRACE(std::to_string(c.fileSize) + " bytes, track " + std::to_string(c.track));
        const int64 lines = g.LastTop() / c.step;
        if (lines >= g.Span()) {
            for (int32 y = 0; y <= g.Span(); y++) {
                const off_t top = g.TopAt(y);
                ASSERT_EQ(top % c.step, 0) << y;
                ASSERT_EQ(g.ThumbTop(top), y) << "pixel " << y << " top " << top;
                // And it is the first page drawn there.
                if (top > 0) {
                    ASSERT_LT(g.ThumbTop(top - c.step), y) << y;
                }
            }
        } else {
            for (off_t top = 0; top <= g.LastTop(); top += c.step) {
                ASSERT_EQ(g.TopAt(g.ThumbTop(top)), top) << "top " << top;
            }
        }
        // Every row of the map stands for its share, in order, and a
        // position's row starts at or before it.
        for (int32 y = 0; y < c.track; y++) {
            ASSERT_LE(g.RowStart(y), g.RowStart(y + 1));
            const off_t start = g.RowStart(y);
            if (start < c.fileSize && g.RowStart(y + 1) > start) {
                ASSERT_EQ(g.RowOf(start), y);
            }
        }
        EXPECT_EQ(g.RowStart(c.track), c.fileSize);
        EXPECT_EQ(g.RowOf(c.fileSize - 1), c.track - 1);
        EXPECT_EQ(g.RowStart(g.RowOf(0)), 0);
    }
}

std::vector<uint8> RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 engine(seed);
    std::vector<uint8> bytes(n);
    for (uint8& b : bytes)
        b = uint8(engine());
    return bytes;
}

std::vector<uint8> TextBytes(size_t n)
{
    const char* words = "The quick brown fox jumps over the lazy dog.\n\tLorem ipsum 0123456789; ";
    std::vector<uint8> bytes(n);
    for (size_t i = 0; i < n; i++)
        bytes[i] = uint8(words[i % strlen(words)]);
    return bytes;
}

ByteCounts CountsOf(const std::vector<uint8>& bytes)
{
    ByteCounts counts;
    counts.Add(bytes.data(), bytes.size());
    return counts;
}

TEST(ByteClassTest, SamplesClassifyByWhatTheyHold)
{
    std::vector<uint8> mixed = RandomBytes(32768, 1);
    mixed.resize(65536, 0);  // half random, half zeros: about 5 bits a byte
    std::vector<uint8> nearlyZero(65536, 0);
    nearlyZero[1000] = 1;
    std::vector<uint8> machineCode(65536);
    for (size_t i = 0; i < machineCode.size(); i++)
        machineCode[i] = uint8((i % 7) * 37 + (i % 3));  // few values, not text
    std::vector<uint8> textWithBinary = TextBytes(65536);
    for (size_t i = 0; i < textWithBinary.size(); i += 10)
        textWithBinary[i] = 0xC3;  // one in ten: still mostly text
    std::vector<uint8> halfText = TextBytes(65536);
    for (size_t i = 0; i < halfText.size(); i += 2)
        halfText[i] = 0x01;

    struct Case {
        const char* name;
        std::vector<uint8> bytes;
        ByteClass expected;
    };
    const std::vector<Case> cases = {
        {"zeros", std::vector<uint8>(65536, 0), ByteClass::Zero},
        {"one zero byte", std::vector<uint8>(1, 0), ByteClass::Zero},
        {"text", TextBytes(65536), ByteClass::Text},
        {"a short line", TextBytes(40), ByteClass::Text},
        {"text with a tenth binary", textWithBinary, ByteClass::Text},
        {"half text", halfText, ByteClass::Binary},
        {"random", RandomBytes(65536, 7), ByteClass::Random},
        {"random, 4 KiB", RandomBytes(4096, 8), ByteClass::Random},
        {"mixed random and zeros", mixed, ByteClass::Binary},
        {"zeros with one byte", nearlyZero, ByteClass::Binary},
        {"machine code", machineCode, ByteClass::Binary},
        {"nothing", {}, ByteClass::Hole},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Classify(CountsOf(c.bytes)), c.expected) << c.name;

    EXPECT_NEAR(EntropyOf(CountsOf(RandomBytes(1 << 20, 3))), 8.0, 0.01);
    EXPECT_EQ(EntropyOf(CountsOf(std::vector<uint8>(100, 0x55))), 0.0);
    EXPECT_NEAR(EntropyOf(CountsOf(mixed)), 5.0, 0.05);
}

// A file of holes and runs of data, made as a sparse file.
class SparseFile {
public:
    explicit SparseFile(const std::string& path) : fPath(path)
    {
        fFd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    ~SparseFile()
    {
        if (fFd >= 0)
            close(fFd);
    }
    void Put(off_t at, const std::vector<uint8>& bytes)
    {
        ASSERT_EQ(pwrite(fFd, bytes.data(), bytes.size(), at), ssize_t(bytes.size()));
    }
    void SetSize(off_t size) { ASSERT_EQ(ftruncate(fFd, size), 0); }
    int Fd() const { return fFd; }
    // Whether the file system keeps the holes (SEEK_HOLE finds one at 0).
    bool HasHoleAtStart() const { return lseek(fFd, 0, SEEK_HOLE) == 0; }

private:
    std::string fPath;
    int fFd = -1;
};

TEST(ByteClassTest, RangesOfASparseFileSkipTheirHoles)
{
    testsupport::TempDir dir;
    SparseFile file(dir.Path() + "/sparse.bin");
    constexpr off_t kMiB = 1 << 20;
    // hole | random | hole | zeros written | text | hole to 64 MiB
    file.Put(4 * kMiB, RandomBytes(size_t(kMiB), 5));
    file.Put(8 * kMiB, std::vector<uint8>(size_t(kMiB), 0));
    file.Put(9 * kMiB, TextBytes(size_t(kMiB)));
    file.SetSize(64 * kMiB);
    if (!file.HasHoleAtStart())
        GTEST_SKIP() << "this file system keeps no holes";

    std::vector<uint8> scratch(OverviewMap::kPiece);
    auto classify = [&](off_t first, off_t count) {
        return ClassifyRange(file.Fd(), first, count, OverviewMap::kSampleLimit, scratch.data(),
                             scratch.size());
    };
    struct Case {
        const char* name;
        off_t first;
        off_t count;
        ByteClass expected;
    };
    const std::vector<Case> cases = {
        {"all hole", 0, 4 * kMiB, ByteClass::Hole},
        {"the hole at the end", 10 * kMiB, 54 * kMiB, ByteClass::Hole},
        {"random data", 4 * kMiB, kMiB, ByteClass::Random},
        // The sample is spread over the data alone: the holes around the
        // random run do not make it zeros.
        {"random among holes", 0, 8 * kMiB, ByteClass::Random},
        {"zeros that were written", 8 * kMiB, kMiB, ByteClass::Zero},
        {"text", 9 * kMiB, kMiB, ByteClass::Text},
        {"text among holes", 9 * kMiB, 55 * kMiB, ByteClass::Text},
        {"a few bytes of text", 9 * kMiB + 100, 20, ByteClass::Text},
        {"nothing", 0, 0, ByteClass::Hole},
        {"past the end", 70 * kMiB, kMiB, ByteClass::Hole},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classify(c.first, c.count), c.expected) << c.name;
}

// Waits until the map has every row, collecting them.
std::vector<ByteClass> Finished(OverviewMap& map)
{
    std::vector<ByteClass> rows;
    testsupport::WaitFor([&] {
        map.Collect(rows);
        return map.Complete();
    }, "the map to be complete");
    map.Collect(rows);
    return rows;
}

TEST(OverviewMapTest, RowsInOrderOfTheFileAndRedoneAfterAWrite)
{
    testsupport::TempDir dir;
    std::vector<uint8> bytes(300 * 1024, 0);
    const std::vector<uint8> text = TextBytes(100 * 1024);
    const std::vector<uint8> random = RandomBytes(100 * 1024, 9);
    std::copy(text.begin(), text.end(), bytes.begin() + 100 * 1024);
    std::copy(random.begin(), random.end(), bytes.begin() + 200 * 1024);
    const std::string path = dir.Write("thirds.bin", bytes);

    std::atomic<int> told{0};
    OverviewMap map(path, [&] { told++; });
    map.Start(off_t(bytes.size()), 90);
    std::vector<ByteClass> rows = Finished(map);
    ASSERT_EQ(rows.size(), 90u);
    for (int y = 0; y < 90; y++) {
        const ByteClass expected =
            y < 30 ? ByteClass::Zero : y < 60 ? ByteClass::Text : ByteClass::Random;
        EXPECT_EQ(rows[size_t(y)], expected) << "row " << y;
    }
    EXPECT_GT(told.load(), 0);
    EXPECT_LE(map.MemoryBytes(), 64u * 1024);

    // Text written over the first zeros: only those rows are done again.
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, text.data(), 10 * 1024, 0), 10 * 1024);
        close(fd);
    }
    std::vector<ByteClass> before = rows;
    map.Redo(0, 10 * 1024);
    rows = Finished(map);
    for (int y = 0; y < 90; y++) {
        const ByteClass expected = y < 3 ? ByteClass::Text : before[size_t(y)];
        EXPECT_EQ(rows[size_t(y)], expected) << "row " << y;
    }

    // A new layout maps the file anew onto its rows.
    map.Start(off_t(bytes.size()), 3);
    rows = Finished(map);
    EXPECT_EQ(rows, (std::vector<ByteClass>{ByteClass::Binary, ByteClass::Text,
                                            ByteClass::Random}));
}

TEST(OverviewMapTest, FewerBytesThanRowsAndAFileThatCannotBeRead)
{
    testsupport::TempDir dir;
    const std::string path = dir.Write("tiny.bin", {0, 0, 'a', 'b'});
    OverviewMap map(path, [] {});
    map.Start(4, 10);
    const std::vector<ByteClass> rows = Finished(map);
    ASSERT_EQ(rows.size(), 10u);
    // Every row shows a byte: rows 0 to 4 the zeros, the rest the letters.
    for (int y = 0; y < 10; y++)
        EXPECT_EQ(rows[size_t(y)], y < 5 ? ByteClass::Zero : ByteClass::Text) << y;

    OverviewMap missing(dir.Path() + "/gone.bin", [] {});
    missing.Start(1000, 10);
    for (ByteClass c : Finished(missing))
        EXPECT_EQ(c, ByteClass::Hole);
}

TEST(OverviewMapTest, GoingAwayCancelsTheRowsLeft)
{
    testsupport::TempDir dir;
    // Rows of 64 KiB of data each, many of them: far more work than the
    // time the map is given.
    const std::string path = dir.WritePattern("big.bin", 64 << 20);
    std::atomic<int> told{0};
    auto map = std::make_unique<OverviewMap>(path, [&] { told++; });
    map->Start(64 << 20, 100000);
    const auto start = std::chrono::steady_clock::now();
    map.reset();
    // The thread stopped after at most its row under way.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // A new layout drops the rows of the old one: they never come back as
    // rows of the new one.
    OverviewMap other(path, [] {});
    other.Start(64 << 20, 100000);
    other.Start(64 << 20, 4);
    const std::vector<ByteClass> rows = Finished(other);
    EXPECT_EQ(rows.size(), 4u);
}

}  // namespace
