// Positioned reads and writes of an open file, shared by the file window and
// the copy buffer. Positions are int32 file positions; the seek gets them as
// 64-bit values sign-extended from 32 bits.
#pragma once

#include "SupportDefs.h"

namespace fileaccess {

// Seeks to position from the start of the file; false when that fails.
bool SeekTo(int fd, int32 position);
// Reads up to count bytes at position into buffer. Gives the number of
// bytes read, 0 when the seek or the first read fails; it stops early only
// at the end of the file or at an error.
int32 ReadAt(int fd, int32 position, uint8* buffer, int32 count);
// Writes all count bytes at position; false when the seek fails or fewer
// bytes were stored.
bool WriteAt(int fd, int32 position, const uint8* buffer, int32 count);

}  // namespace fileaccess
