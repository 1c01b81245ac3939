// SPDX-License-Identifier: MIT
#include "FileAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fileaccess {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int FileDescriptor::Release()
{
    const int fd = Get();
    fFd = -1;
    return fd;
}

void FileDescriptor::Reset(int fd)
{
    if (fd == fFd)
        return;
    const int saved = errno;
    Close();
    // Closing what is given up says nothing about what comes next.
    errno = saved;
    fFd = fd;
}

bool FileDescriptor::Close()
{
    const int fd = fFd;
    fFd = -1;
    if (fd <= 0)
        return true;
    // On Linux the descriptor is released even when close fails (EINTR
    // included): closing again could close a file another thread has just
    // opened under the same number.
    return close(fd) == 0;
}

FileDescriptor Open(const char* path, int flags)
{
    int fd;
    do
        fd = open(path, flags | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return FileDescriptor();
    if (fd > STDERR_FILENO)
        return FileDescriptor(fd);
    // A standard descriptor was closed and the file took its number: move
    // it above them, where no message to the standard output reaches it.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return FileDescriptor(moved);
}

FileDescriptor OpenForView(const char* path, int* writeerror)
{
    *writeerror = 0;
    FileDescriptor fd = Open(path, O_RDWR);
    if (fd)
        return fd;
    const int error = errno;
    if (error != EACCES && error != EPERM && error != EROFS && error != ETXTBSY) {
        errno = error;
        return fd;
    }
    // Without O_NONBLOCK a pipe would block here until a writer comes.
    fd = Open(path, O_RDONLY | O_NONBLOCK);
    errno = error;
    if (fd)
        *writeerror = error;
    return fd;
}

bool FillStandardDescriptors()
{
    bool filled = true;
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; standard++) {
        if (fcntl(standard, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is the closed one: the ones below it are
        // open by now. No O_CLOEXEC: started programs get them as theirs.
        const int fd = open("/dev/null", O_RDWR);
        if (fd != standard) {
            if (fd >= 0)
                close(fd);
            filled = false;
        }
    }
    return filled;
}

bool SeekTo(int fd, off_t position)
{
    off_t target = position;
    off_t reached = lseek(fd, target, SEEK_SET);
    // Some devices take every seek and stay at 0.
    if (reached >= 0 && reached != target)
        errno = ESPIPE;
    return reached == target;
}

int32 ReadAt(int fd, off_t position, uint8* buffer, int32 count)
{
    if (count <= 0 || !SeekTo(fd, position))
        return 0;
    int32 done = 0;
    while (done < count) {
        ssize_t got = read(fd, buffer + done, size_t(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += int32(got);
    }
    return done;
}

bool WriteAt(int fd, off_t position, const uint8* buffer, int32 count)
{
    if (!SeekTo(fd, position))
        return false;
    int32 done = 0;
    while (done < count) {
        ssize_t put = write(fd, buffer + done, size_t(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = EIO;
        if (put <= 0)
            return false;
        done += int32(put);
    }
    return true;
}

std::string Reason(int error)
{
    char buffer[256];
    // The GNU strerror_r gives its text, in the buffer or a constant one.
    return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace fileaccess
