#include "FileAccess.h"

#include <unistd.h>

#include <cerrno>

namespace fileaccess {

bool SeekTo(int fd, int32 position)
{
    off_t target = off_t(int64(position));
    return lseek(fd, target, SEEK_SET) == target;
}

int32 ReadAt(int fd, int32 position, uint8* buffer, int32 count)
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

bool WriteAt(int fd, int32 position, const uint8* buffer, int32 count)
{
    if (!SeekTo(fd, position))
        return false;
    int32 done = 0;
    while (done < count) {
        ssize_t put = write(fd, buffer + done, size_t(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += int32(put);
    }
    return true;
}

}  // namespace fileaccess
