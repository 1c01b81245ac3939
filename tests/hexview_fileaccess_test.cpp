// SPDX-License-Identifier: MIT
// Opening the user's file: which paths open, for what, and how the
// descriptor is held: never on a standard descriptor, never inherited by a
// started program, closed exactly once.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "FileAccess.h"
#include "TempFile.h"

namespace {

using fileaccess::FileDescriptor;

static_assert(!std::is_copy_constructible_v<FileDescriptor>);
static_assert(!std::is_copy_assignable_v<FileDescriptor>);
static_assert(std::is_nothrow_move_constructible_v<FileDescriptor>);

bool IsOpenNumber(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

bool ClosesOnExec(const FileDescriptor& fd)
{
    const int flags = fcntl(fd.Get(), F_GETFD);
    return flags != -1 && (flags & FD_CLOEXEC) != 0;
}

std::string RunningProgram()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

struct Case {
    const char* what;
    std::string path;
    bool opens;
    int writeerror;  // for OpenForView: 0 when the descriptor may write
    int error;       // errno of a failed open
};

TEST(OpenForView, OpensForWritingWhereItCanForReadingWhereOnlyThatIsOfferedElseFails)
{
    testsupport::TempDir dir;
    const std::string file = dir.Write("file.bin", {1, 2, 3});
    const std::string readonly = dir.Write("readonly.bin", {4, 5, 6});
    ASSERT_EQ(chmod(readonly.c_str(), 0444), 0);
    const std::string folder = dir.Path() + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string program = RunningProgram();
    ASSERT_FALSE(program.empty());

    const Case cases[] = {
        {"a file", file, true, 0, 0},
        // Root may write a file of any mode.
        {"a file of mode 0444", readonly, true, geteuid() == 0 ? 0 : EACCES, 0},
        // A running program's file refuses writing even to root.
        {"a running program", program, true, ETXTBSY, 0},
        {"a missing file", dir.Path() + "/missing", false, 0, ENOENT},
        {"a folder", folder, false, 0, EISDIR},
        {"an empty path", "", false, 0, ENOENT},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        int writeerror = -1;
        errno = 0;
        const FileDescriptor fd = fileaccess::OpenForView(each.path.c_str(), &writeerror);
        const int error = errno;
        ASSERT_EQ(fd.IsOpen(), each.opens);
        if (!each.opens) {
            EXPECT_EQ(fd.Get(), -1);
            EXPECT_EQ(error, each.error);
            continue;
        }
        EXPECT_GT(fd.Get(), STDERR_FILENO);
        EXPECT_EQ(writeerror, each.writeerror);
        EXPECT_TRUE(ClosesOnExec(fd));
        const int mode = fcntl(fd.Get(), F_GETFL) & O_ACCMODE;
        EXPECT_EQ(mode, each.writeerror == 0 ? O_RDWR : O_RDONLY);
        uint8 first = 0;
        EXPECT_EQ(fileaccess::ReadAt(fd.Get(), 0, &first, 1), 1);
    }
}

// A moved descriptor has one owner; a closed one is never closed again,
// even once another file has taken its number.
TEST(FileDescriptor, IsClosedExactlyOnceByItsLastOwner)
{
    testsupport::TempDir dir;
    const std::string file = dir.Write("file.bin", {1});
    int number = -1;
    {
        FileDescriptor first = fileaccess::Open(file.c_str(), O_RDONLY);
        ASSERT_TRUE(first);
        number = first.Get();
        FileDescriptor second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(first.Get(), -1);
        FileDescriptor third;
        third = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_EQ(third.Get(), number);
        EXPECT_TRUE(IsOpenNumber(number));
    }
    EXPECT_FALSE(IsOpenNumber(number));

    FileDescriptor later;
    {
        FileDescriptor closed = fileaccess::Open(file.c_str(), O_RDONLY);
        ASSERT_TRUE(closed);
        EXPECT_TRUE(closed.Close());
        EXPECT_FALSE(closed);
        later = fileaccess::Open(file.c_str(), O_RDONLY);
        ASSERT_TRUE(later);
    }
    EXPECT_TRUE(IsOpenNumber(later.Get())) << "closed by an owner that had closed already";

    const int given = later.Release();
    EXPECT_FALSE(later);
    EXPECT_TRUE(IsOpenNumber(given));
    close(given);

    // Descriptor 0 is never taken for a file: holding it closes nothing.
    const bool stdinOpen = IsOpenNumber(STDIN_FILENO);
    { FileDescriptor zero(0); EXPECT_FALSE(zero); }
    EXPECT_EQ(IsOpenNumber(STDIN_FILENO), stdinOpen);
}

// In a child started with its standard descriptors closed, as a desktop may
// start a program: the file lands above them, and filling them at the start
// puts /dev/null there. The child's exit status names the check that failed.
TEST(Open, AFileNeverLandsOnAClosedStandardDescriptor)
{
    testsupport::TempDir dir;
    const std::string file = dir.Write("file.bin", {0x5A});
    struct stat null;
    ASSERT_EQ(stat("/dev/null", &null), 0);
    const char* path = file.c_str();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe after fork in a process with threads.
        close(STDIN_FILENO);
        {
            FileDescriptor fd = fileaccess::Open(path, O_RDWR);
            if (!fd)
                _exit(10);
            if (fd.Get() <= STDERR_FILENO)
                _exit(11);
            if (IsOpenNumber(STDIN_FILENO))
                _exit(12);
            uint8 byte = 0;
            if (pread(fd.Get(), &byte, 1, 0) != 1 || byte != 0x5A)
                _exit(13);
            if ((fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC) == 0)
                _exit(14);
        }
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        if (!fileaccess::FillStandardDescriptors())
            _exit(20);
        for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; standard++) {
            struct stat info;
            if (fstat(standard, &info) != 0 || info.st_rdev != null.st_rdev)
                _exit(21 + standard);
            // Started programs get them as their own.
            if (fcntl(standard, F_GETFD) & FD_CLOEXEC)
                _exit(24);
        }
        FileDescriptor fd = fileaccess::Open(path, O_RDONLY);
        if (fd.Get() <= STDERR_FILENO)
            _exit(25);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Filling leaves every standard descriptor that is open as it is.
TEST(Open, FillingTheStandardDescriptorsChangesNoneThatIsOpen)
{
    struct stat before[3];
    bool open[3];
    for (int standard = 0; standard < 3; standard++)
        open[standard] = fstat(standard, &before[standard]) == 0;
    fileaccess::FillStandardDescriptors();
    for (int standard = 0; standard < 3; standard++) {
        SCOPED_TRACE(standard);
        struct stat after;
        ASSERT_EQ(fstat(standard, &after), 0);
        if (open[standard]) {
            EXPECT_EQ(after.st_ino, before[standard].st_ino);
            EXPECT_EQ(after.st_dev, before[standard].st_dev);
        }
    }
}

}  // namespace
