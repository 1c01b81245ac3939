// SPDX-License-Identifier: MIT
// A range of a file's bytes held in memory: the hex view's file window and
// its internal buffer are both BBuffers.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

// The most bytes of a file that a hex view holds at once.
constexpr int32 kFileWindowSize = 16384;

class BBuffer {
public:
    BBuffer();
    ~BBuffer();

    BBuffer(const BBuffer&) = delete;
    BBuffer& operator=(const BBuffer&) = delete;

    // Whether the count bytes from file position first all lie inside the
    // valid bytes held. An empty range at offset + len counts as inside.
    bool containswhole(off_t first, off_t count) const;
    // False only for a range that begins before the bytes held and ends
    // after them.
    bool containspart(off_t first, off_t count) const;
    // A new buffer with the count bytes at file position first of this
    // buffer's file; the caller owns it. Its len counts only bytes that
    // really are the file's bytes at first .. first + len - 1, and never
    // more than an int32 can count: memory holds no more at once.
    BBuffer* loadbufferfrom(off_t first, off_t count);

    // Replaces the path; a null path makes it empty.
    void setfilename(const char* path);

    // The fields, in this order. data comes from malloc and is released
    // with free by the destructor.
    uint8* data;
    off_t offset;  // file position of data[0]
    bool changed;  // the bytes held differ from the file
    int32 len;     // valid bytes in data, all of them read from the file
    // The file's whole path as a NUL-terminated C string of any length,
    // owned by the buffer (malloc); never null, empty in a buffer made by
    // loadbufferfrom. Read it as a const char*; change it only through
    // setfilename.
    char* filename;
};
