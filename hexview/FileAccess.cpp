#include "FileAccess.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fileaccess {

int OpenForView(const char* path, int* writeerror)
{
    *writeerror = 0;
    int fd = open(path, O_RDWR);
    if (fd > 0)
        return fd;
    const int error = errno;
    if (fd == 0)
        close(fd);
    if (fd == 0 || (error != EACCES && error != EPERM && error != EROFS && error != ETXTBSY)) {
        errno = error;
        return -1;
    }
    // Without O_NONBLOCK a pipe would block here until a writer comes.
    fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd <= 0) {
        if (fd == 0)
            close(fd);
        errno = error;
        return -1;
    }
    *writeerror = error;
    return fd;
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
