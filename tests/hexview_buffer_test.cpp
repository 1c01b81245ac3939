// SPDX-License-Identifier: MIT
// BBuffer: the range tests and copying any range of a file into a new
// buffer, from memory when it lies inside the bytes held, else from the file.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BBuffer.h"
#include "TempFile.h"

namespace {

using testsupport::PatternByte;

// A buffer that holds len bytes of the file at offset, as a file window does.
std::unique_ptr<BBuffer> Holding(const std::string& path, int32 offset, int32 len)
{
    auto buffer = std::make_unique<BBuffer>();
    buffer->setfilename(path.c_str());
    buffer->offset = offset;
    buffer->len = len;
    buffer->data = static_cast<uint8*>(malloc(kFileWindowSize));
    for (int32 i = 0; i < len; i++)
        buffer->data[i] = PatternByte(size_t(offset + i));
    return buffer;
}

TEST(BBuffer, StartsEmpty)
{
    BBuffer buffer;
    EXPECT_EQ(buffer.data, nullptr);
    EXPECT_EQ(buffer.offset, 0);
    EXPECT_FALSE(buffer.changed);
    EXPECT_EQ(buffer.len, 0);
    ASSERT_NE(buffer.filename, nullptr);
    EXPECT_STREQ(buffer.filename, "");
}

TEST(BBuffer, RangeTests)
{
    BBuffer buffer;
    buffer.offset = 1000;
    buffer.len = 100;
    struct Case {
        int32 first, count;
        bool whole, part;
    } cases[] = {
        {1000, 100, true, true},   // exactly the bytes held
        {1099, 2, false, true},    // crosses the end
        {999, 1, false, true},     // just before
        {1100, 0, true, true},     // empty, at the end
        {1110, 5, false, true},    // wholly after
        {995, 2, false, true},     // wholly before
        {999, 102, false, false},  // begins before and ends after
        {1050, 10, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buffer.containswhole(c.first, c.count), c.whole) << c.first << "+" << c.count;
        EXPECT_EQ(buffer.containspart(c.first, c.count), c.part) << c.first << "+" << c.count;
    }
}

TEST(BBuffer, RangeTestsDoNotOverflowNearTheLastPosition)
{
    BBuffer buffer;
    buffer.offset = INT32_MAX - 10;
    buffer.len = 100;  // offset + len passes 2^31
    EXPECT_TRUE(buffer.containswhole(INT32_MAX - 5, 50));
    EXPECT_FALSE(buffer.containswhole(INT32_MAX - 5, INT32_MAX));
    EXPECT_TRUE(buffer.containspart(INT32_MAX, INT32_MAX));
}

TEST(BBuffer, KeepsAPathOfAnyLength)
{
    std::string path = "/tmp/" + std::string(2000, 'p');
    BBuffer buffer;
    buffer.setfilename(path.c_str());
    EXPECT_EQ(std::string(buffer.filename), path);
}

struct LoadBufferFrom : ::testing::Test {
    testsupport::TempDir dir;
    std::string path = dir.WritePattern("file", 1000);
};

TEST_F(LoadBufferFrom, ARangeInsideTheBytesHeldComesFromMemoryWithItsChanges)
{
    auto window = Holding(path, 100, 500);
    window->data[50] = 0xEE;  // an edit not yet written back
    window->changed = true;
    std::unique_ptr<BBuffer> copy(window->loadbufferfrom(140, 20));
    EXPECT_EQ(copy->offset, 140);
    ASSERT_EQ(copy->len, 20);
    EXPECT_FALSE(copy->changed);
    EXPECT_STREQ(copy->filename, "");
    EXPECT_EQ(copy->data[0], PatternByte(140));
    EXPECT_EQ(copy->data[10], 0xEE);
}

TEST_F(LoadBufferFrom, ARangePartlyOutsideComesWholeFromTheFile)
{
    auto window = Holding(path, 100, 500);
    window->data[0] = 0xEE;  // not in the copy: the range is read from the file
    window->changed = true;
    std::unique_ptr<BBuffer> copy(window->loadbufferfrom(90, 20));
    ASSERT_EQ(copy->len, 20);
    for (int32 i = 0; i < 20; i++)
        EXPECT_EQ(copy->data[i], PatternByte(size_t(90 + i)));
}

TEST_F(LoadBufferFrom, ARangePastTheEndOfTheFileHoldsWhatExists)
{
    auto window = Holding(path, 0, 0);
    std::unique_ptr<BBuffer> copy(window->loadbufferfrom(990, 50));
    EXPECT_EQ(copy->offset, 990);
    ASSERT_EQ(copy->len, 10);
    EXPECT_EQ(copy->data[9], PatternByte(999));

    std::unique_ptr<BBuffer> beyond(window->loadbufferfrom(5000, 50));
    EXPECT_EQ(beyond->len, 0);
}

TEST_F(LoadBufferFrom, FailuresGiveABufferThatHoldsNoByte)
{
    auto window = Holding(path, 0, 0);
    // Nothing selected asks for one byte at -1: no byte of the file is there.
    std::unique_ptr<BBuffer> before(window->loadbufferfrom(-1, 1));
    EXPECT_EQ(before->len, 0);
    std::unique_ptr<BBuffer> straddling(window->loadbufferfrom(-5, 10));
    EXPECT_EQ(straddling->len, 0);
    std::unique_ptr<BBuffer> empty(window->loadbufferfrom(10, 0));
    EXPECT_EQ(empty->len, 0);
    std::unique_ptr<BBuffer> negative(window->loadbufferfrom(10, -3));
    EXPECT_EQ(negative->len, 0);

    // A count as large as a position can be only takes what the file has.
    std::unique_ptr<BBuffer> huge(window->loadbufferfrom(0, INT32_MAX));
    EXPECT_EQ(huge->len, 1000);

    // A file that cannot be opened for reading and writing (a folder; mode
    // bits do not stop root) and one that does not exist.
    auto folder = Holding(dir.Path(), 0, 0);
    std::unique_ptr<BBuffer> fromFolder(folder->loadbufferfrom(0, 10));
    EXPECT_EQ(fromFolder->len, 0);
    auto missing = Holding(dir.Path() + "/missing", 0, 0);
    std::unique_ptr<BBuffer> fromMissing(missing->loadbufferfrom(0, 10));
    EXPECT_EQ(fromMissing->len, 0);
}

TEST_F(LoadBufferFrom, LeavesNoDescriptorOpen)
{
    auto window = Holding(path, 0, 0);
    int before = testsupport::CountOpenDescriptors(dir.Path());
    for (int i = 0; i < 20; i++)
        delete window->loadbufferfrom(i * 10, 30);
    EXPECT_EQ(testsupport::CountOpenDescriptors(dir.Path()), before);
}

}  // namespace
