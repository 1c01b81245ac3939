// Numbers typed into the dialogs: read as strtol reads them with base 10
// (leading white space and a sign allowed, reading stops at the first
// character that is not a digit), then held to the signed 32-bit range.
#pragma once

#include "SupportDefs.h"

// The number at the start of the text, or 0 when there is none; a number
// beyond the 32-bit range reads as the nearest 32-bit limit. Gives whether
// the text began with a number at all.
bool ReadInt32(const char* text, int32* value);
