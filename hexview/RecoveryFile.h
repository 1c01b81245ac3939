// SPDX-License-Identifier: MIT
// Keeps bytes that could not be written back to their file, because the
// question whether to write them could not be asked (the display has gone),
// in a file of their own: the user's typing outlives the session.
#pragma once

#include <string>

#include "SupportDefs.h"

// Writes count bytes, which belong at position of the file filename, into a
// new recovery file and says so on standard error, naming the edited file,
// the positions and the recovery file. The file appears whole or not at all
// and never replaces another. True when it was kept; *where (when given)
// gets its path.
//
// The folder is Nibblet/recovery under $XDG_STATE_HOME, or ~/.local/state,
// made for the user alone (0700); each file is the user's alone (0600), and
// its name is made from the edited file's name, the program's process id and
// the position.
bool keeprecovery(const char* filename, int64 position, const uint8* bytes, int32 count,
                  std::string* where);
