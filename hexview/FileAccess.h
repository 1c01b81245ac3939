// Positioned reads and writes of an open file, shared by the file window and
// the copy buffer. Positions are 64-bit file positions.
#pragma once

#include <sys/types.h>

#include <string>

#include "SupportDefs.h"

namespace fileaccess {

// Opens path for reading and writing, or, when writing is refused (mode,
// read-only mount, a file the kernel offers only for reading), for reading
// alone, so that its bytes can still be shown. Gives the descriptor, or a
// value of 0 or less on failure; *writeerror is 0 for a descriptor that may
// write, else the errno of the refused open.
int OpenForView(const char* path, int* writeerror);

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
