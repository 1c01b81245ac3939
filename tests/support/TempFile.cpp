// SPDX-License-Identifier: MIT
#include "TempFile.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

// Makes temporary folders, fills them with known bytes and inspects what is on disk or still open.
// A TempDir owns its folder from construction to destruction, so paths it hands out are of use
// only while it lives. The pattern functions share one formula, so expected bytes can be computed
// without reading a file.
TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/nibblet-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the string holds the real folder name only after this
    // call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    fPath = pattern;
}

TempDir::~TempDir()
{
    // The overload taking an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(fPath, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8>& bytes) const
{
    std::string path = fPath + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

uint8 PatternByte(size_t i)
{
    // Starts 3, 10, 17 and wraps at index 37, where 262 becomes 6. As 7 is odd, 256 bytes in a row
    // hold each value once, and the pattern then repeats.
    return uint8((i * 7 + 3) & 0xFF);
}

std::vector<uint8> Pattern(size_t size)
{
    std::vector<uint8> bytes(size);
    for (size_t i = 0; i < size; i++)
        bytes[i] = PatternByte(i);
    return bytes;
}

std::string FirstDifference(const std::vector<uint8>& actual, const std::vector<uint8>& expected)
{
    // Comparing sizes first keeps the loop below within both vectors.
    if (actual.size() != expected.size())
        return "the file has " + std::to_string(actual.size()) + " bytes, not " +
               std::to_string(expected.size());
    for (size_t i = 0; i < actual.size(); i++)
        if (actual[i] != expected[i])
            return "byte " + std::to_string(i) + " is " + std::to_string(actual[i]) + ", not " +
                   std::to_string(expected[i]);
    return "";
}

std::string TempDir::WritePattern(const std::string& name, size_t n) const
{
    std::vector<uint8> bytes(n);
    for (size_t i = 0; i < n; i++)
        bytes[i] = PatternByte(i);
    return Write(name, bytes);
}

std::string TempDir::WriteSparse(const std::string& name, off_t size) const
{
    const std::string path = Write(name, {});
    return truncate(path.c_str(), size) == 0 ? path : std::string();
}

std::vector<uint8> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

int CountOpenDescriptors(const std::string& folder)
{
    // Descriptors name the files by their real paths.
    std::error_code canonicalError;
    const std::filesystem::path real = std::filesystem::weakly_canonical(folder, canonicalError);
    // The closing slash keeps a sibling out: "/tmp/a/" does not match a file in "/tmp/ab".
    const std::string prefix = (canonicalError ? folder : real.string()) + "/";
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::error_code error;
            const std::string target =
                std::filesystem::read_symlink(std::string("/proc/self/fd/") + entry->d_name, error)
                    .string();
            // A descriptor whose link cannot be read is skipped; sockets and pipes have targets
            // such as "pipe:[123]", which do not match the folder.
            if (!error && target.compare(0, prefix.size(), prefix) == 0)
                count++;
        }
        closedir(dir);
    }
    return count;
}

}  // namespace testsupport
