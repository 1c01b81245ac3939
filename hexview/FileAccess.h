// SPDX-License-Identifier: MIT
// Positioned reads and writes of an open file, shared by the file window and
// the copy buffer. Positions are 64-bit file positions.
#pragma once

#include <sys/types.h>

#include <string>

#include "SupportDefs.h"

namespace fileaccess {

// The descriptor of an open file, closed exactly once: when it goes, when
// Close or Reset is called, or by whoever Release hands it to. It moves but
// is never copied, so no two owners can close the same number.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fFd(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fFd(other.Release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { Reset(); }

    // 0 or less is no file: descriptor 0 is the standard input.
    bool IsOpen() const { return fFd > 0; }
    explicit operator bool() const { return IsOpen(); }
    // The number, for the system's calls; -1 when nothing is open.
    int Get() const { return IsOpen() ? fFd : -1; }
    // Gives the number up without closing it.
    int Release();
    // Closes what is held and takes fd in its place.
    void Reset(int fd = -1);
    // Closes what is held; false, with errno set, when close reports an
    // error (the descriptor is gone all the same).
    bool Close();

private:
    int fFd = -1;
};

// Opens path with flags (O_RDWR, O_RDONLY ...) and always O_CLOEXEC, so that
// no program the editor starts inherits the file. The file never takes one
// of the standard descriptors 0, 1 or 2, even when one of them is closed: a
// message printed to the standard output must never land in it. Holds no
// descriptor on failure, with errno set.
FileDescriptor Open(const char* path, int flags);

// Opens path for reading and writing, or, when writing is refused (mode,
// read-only mount, a file the kernel offers only for reading), for reading
// alone, so that its bytes can still be shown. Holds no descriptor on
// failure, with errno that of the read-write open; *writeerror is 0 for a
// descriptor that may write, else the errno of the refused open.
FileDescriptor OpenForView(const char* path, int* writeerror);

// Puts /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed, so that no file opened later takes its number. For the start of
// the program, before anything else opens a file; false when one of them
// could not be filled.
bool FillStandardDescriptors();

// Seeks to position from the start of the file; false when that fails.
bool SeekTo(int fd, off_t position);
// Reads up to count bytes at position into buffer. Gives the number of
// bytes read, 0 when the seek or the first read fails; it stops early only
// at the end of the file or at an error.
int32 ReadAt(int fd, off_t position, uint8* buffer, int32 count);
// Writes all count bytes at position, again after a short write; false,
// with errno set, when the seek fails or a write stores nothing.
bool WriteAt(int fd, off_t position, const uint8* buffer, int32 count);

// The system's words for an errno value; safe on any thread.
std::string Reason(int error);

}  // namespace fileaccess
