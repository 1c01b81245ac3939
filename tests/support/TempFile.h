// SPDX-License-Identifier: MIT
// Files for tests: made in a private temporary folder, read back from disk.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "SupportDefs.h"

namespace testsupport {

// A folder of its own under $TMPDIR, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return fPath; }
    // Writes a file of these bytes into the folder and gives its path.
    std::string Write(const std::string& name, const std::vector<uint8>& bytes) const;
    // A file of n bytes where byte i is (i * 7 + 3) & 0xFF.
    std::string WritePattern(const std::string& name, size_t n) const;
    // A file of size zero bytes, all of it a hole; empty when the file system
    // refuses that size.
    std::string WriteSparse(const std::string& name, off_t size) const;

private:
    std::string fPath;
};

std::vector<uint8> ReadFile(const std::string& path);
uint8 PatternByte(size_t i);
// The bytes of a pattern file of that size.
std::vector<uint8> Pattern(size_t size);
// Where two files' bytes first differ, said for a failure message; empty
// when they are the same.
std::string FirstDifference(const std::vector<uint8>& actual, const std::vector<uint8>& expected);
// How many descriptors the process has open now on files inside the folder.
// Only those: the desktop's libraries open and close others as they please.
int CountOpenDescriptors(const std::string& folder);

}  // namespace testsupport
