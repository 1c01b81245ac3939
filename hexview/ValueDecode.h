// SPDX-License-Identifier: MIT
// What the values panel says about the bytes at the mark, as plain text:
// the mark's place, the file's size, the selection, and the bytes from the
// mark on read as numbers of every common width and order, as floats and as
// a UTF-8 character. Nothing here knows of windows or views.
#pragma once

#include <sys/types.h>

#include <string>

#include "SupportDefs.h"

namespace valuedecode {

// The most bytes from the mark that any value reads.
constexpr int32 kBytesRead = 8;

// A position as "1234 [0x4D2]".
std::string Position(off_t position);

// The byte forms; blank when no byte is there.
std::string ByteHex(const uint8* bytes, int32 count);
std::string ByteDecimal(const uint8* bytes, int32 count);
std::string ByteSigned(const uint8* bytes, int32 count);
std::string ByteOctal(const uint8* bytes, int32 count);
std::string ByteBinary(const uint8* bytes, int32 count);

// An integer of width bytes (2, 4 or 8) from the first bytes; blank when
// fewer than width bytes are there, for the file ends inside it.
std::string Unsigned(const uint8* bytes, int32 count, int32 width, bool littleEndian);
std::string Signed(const uint8* bytes, int32 count, int32 width, bool littleEndian);
// An IEEE float of width bytes (4 or 8), in its shortest exact form.
std::string Float(const uint8* bytes, int32 count, int32 width, bool littleEndian);

// The UTF-8 character that starts at the first byte: the character itself
// where it prints, with its code point ("A  U+0041"); "invalid" when the
// bytes are no UTF-8 character; blank when the file ends inside it.
std::string Utf8(const uint8* bytes, int32 count);

// Where the mark stands and what is selected, for the panel's head.
struct Place {
    off_t mark = 0;
    off_t filesize = -1;   // -1 when not known
    int64 unwritten = 0;   // changed bytes not yet written to the file
    off_t selstart = -1;   // -1, -1: nothing selected
    off_t selend = -1;
};

// The whole text of the panel: count bytes (up to kBytesRead) read from the
// mark on, as the user sees them.
std::string PanelText(const Place& place, const uint8* bytes, int32 count);
// Text lines that PanelText gives, for the panel's height.
constexpr int32 kPanelLines = 10;

}  // namespace valuedecode
