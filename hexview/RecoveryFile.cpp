// SPDX-License-Identifier: MIT
#include "RecoveryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A base name longer than this is cut, so that the suffixes still fit in a
// file name.
constexpr size_t kNameKept = 150;
// Files of the same name are never replaced: the next free number is taken.
constexpr int kMaxTries = 1000;

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return std::string();
}

// Only an absolute $XDG_STATE_HOME counts; a relative one is to be ignored.
std::string StateFolder()
{
    const char* state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return state;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/.local/state";
}

// Makes every missing folder of path, each for the user alone.
bool MakeFolders(const std::string& path)
{
    for (size_t slash = 1; slash <= path.size(); slash++) {
        if (slash < path.size() && path[slash] != '/')
            continue;
        const std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string BaseName(const char* filename)
{
    std::string name = filename ? filename : "";
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.empty())
        name = "file";
    if (name.size() > kNameKept)
        name.resize(kNameKept);
    return name;
}

bool WriteAll(int fd, const uint8* bytes, int32 count)
{
    int32 done = 0;
    while (done < count) {
        const ssize_t put = write(fd, bytes + done, size_t(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += int32(put);
    }
    return true;
}

// Gives the written temporary file its final name, unless that name is
// taken. False with errno EEXIST when it is.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the exclusive rename: a hard link never replaces
    // either.
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

// Writes the bytes under a temporary name, makes them durable, then gives
// them a free name of the form stem.recovery, stem-2.recovery ...
bool KeepIn(const std::string& folder, const std::string& stem, const uint8* bytes, int32 count,
            std::string* kept)
{
    std::string temporary = folder + "/." + stem + ".XXXXXX";
    // Not inherited by a program the editor starts meanwhile.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes, count) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        ok = false;
        for (int n = 1; n <= kMaxTries && !ok; n++) {
            const std::string name = folder + "/" + stem +
                                     (n == 1 ? std::string() : "-" + std::to_string(n)) +
                                     ".recovery";
            if (RenameNoReplace(temporary, name)) {
                *kept = name;
                ok = true;
            } else if (errno != EEXIST) {
                break;
            }
        }
        saved = errno;
    }
    if (!ok) {
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    // The new name lasts only once the folder is on disk too.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

}  // namespace

bool keeprecovery(const char* filename, int64 position, const uint8* bytes, int32 count,
                  std::string* where)
{
    const int64 end = position + (count > 0 ? count : 0);
    const std::string state = StateFolder();
    const std::string folder = state.empty() ? std::string() : state + "/Nibblet/recovery";
    std::string kept;
    bool ok = false;
    int error = ENOENT;
    if (!folder.empty() && bytes && count >= 0) {
        if (MakeFolders(folder)) {
            const std::string stem = BaseName(filename) + "." + std::to_string(long(getpid())) +
                                     "." + std::to_string((long long)position);
            ok = KeepIn(folder, stem, bytes, count, &kept);
        }
        error = errno;
    }
    if (ok) {
        fprintf(stderr,
                "Nibblet: the unsaved bytes of \"%s\" from %lld[0x%llX] to %lld[0x%llX] are "
                "kept in %s\n",
                filename ? filename : "", (long long)position, (unsigned long long)position,
                (long long)end, (unsigned long long)end, kept.c_str());
    } else {
        fprintf(stderr,
                "Nibblet: the unsaved bytes of \"%s\" from %lld[0x%llX] to %lld[0x%llX] could "
                "not be kept in %s: %s\n",
                filename ? filename : "", (long long)position, (unsigned long long)position,
                (long long)end, (unsigned long long)end,
                folder.empty() ? "a recovery folder (no home folder)" : folder.c_str(),
                strerror(error));
    }
    if (ok && where)
        *where = kept;
    return ok;
}
