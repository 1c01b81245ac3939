// SPDX-License-Identifier: MIT
// A file beyond 4 GiB, edited with real keys on a real X server: the file is
// handed over as the desktop does, Goto File Pos takes a hexadecimal position
// past 2^32, and the byte typed there is the only one written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EditorSession.h"

using namespace e2e;

namespace {

constexpr int64_t kFiveGiB = int64_t(5) << 30;
constexpr int64_t kSize = kFiveGiB + 4096;

// The bytes written into the sparse file around 5 GiB and its start.
uint8_t Marker(int64_t position)
{
    return uint8_t(0x80 | (position * 7 + position / 251) % 127);
}

const std::vector<int64_t> kProbes = {0, 1, 100, kFiveGiB - 300, kFiveGiB - 1, kFiveGiB + 1,
                                      kFiveGiB + 2, kFiveGiB + 300, kSize - 1};

int ByteAt(int fd, int64_t position)
{
    uint8_t byte = 0;
    return pread(fd, &byte, 1, off_t(position)) == 1 ? byte : -1;
}

class LargeFileE2E : public EditorSession {};

TEST_F(LargeFileE2E, AByteTypedAtFiveGiBIsTheOnlyOneWritten)
{
    const std::string path = HomePath() + "/five.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, off_t(kSize)) != 0) {
        close(fd);
        GTEST_SKIP() << "the file system refuses a sparse file of 5 GiB";
    }
    for (int64_t p : kProbes) {
        const uint8_t byte = Marker(p);
        ASSERT_EQ(pwrite(fd, &byte, 1, off_t(p)), 1);
    }
    const uint8_t old = 0x11;
    ASSERT_EQ(pwrite(fd, &old, 1, off_t(kFiveGiB)), 1);
    close(fd);

    const WindowInfo editor = OpenEditorOn(path);
    ASSERT_FALSE(HasFailure());
    GotoText(editor, "0x140000000");
    TypeTo(editor, "41");
    QuitAnsweringYes(editor);

    const int check = open(path.c_str(), O_RDONLY);
    ASSERT_GE(check, 0);
    EXPECT_EQ(ByteAt(check, kFiveGiB), 0x41);
    for (int64_t p : kProbes)
        EXPECT_EQ(ByteAt(check, p), Marker(p)) << "at " << p;
    struct stat info;
    ASSERT_EQ(fstat(check, &info), 0);
    EXPECT_EQ(int64_t(info.st_size), kSize);
    close(check);
}

}  // namespace
