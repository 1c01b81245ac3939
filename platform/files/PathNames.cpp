// SPDX-License-Identifier: MIT
#include "PathNames.h"

#include <limits.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace platform {

namespace {

std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::unique_ptr<char, decltype(&free)> cwd(getcwd(nullptr, 0), &free);
    // Without a working folder the base is the root; "x" then gives "//x", whose empty component
    // Lexical() drops.
    std::string base = cwd ? cwd.get() : "/";
    return base + "/" + path;
}

// By spelling alone: ".." above the root stays at the root. A folder's
// trailing slash, which lexically_normal keeps, goes ("//" too).
std::string Lexical(const std::string& absolute)
{
    std::string result = std::filesystem::path(absolute).lexically_normal().native();
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result.empty() ? "/" : result;
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Resolve(const std::string& path, std::string* resolved)
{
    std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    if (!real)
        return false;
    *resolved = real.get();
    return true;
}

}  // namespace

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NormalizePath(const std::string& path, status_t* error)
{
    // The spelling decides which component is the last one: "a/b/.." names a.
    const std::string lexical = Lexical(Absolute(path));
    std::string original = Absolute(path);
    while (original.size() > 1 && original.back() == '/')
        original.pop_back();
    const std::string lastPart = original.substr(original.rfind('/') + 1);

    std::string resolved;
    if (lastPart == "." || lastPart == ".." || lexical == "/") {
        // The last component is a folder reached by name: resolve it whole.
        if (Resolve(original, &resolved)) {
            *error = B_OK;
            return resolved;
        }
        *error = B_ENTRY_NOT_FOUND;
        return lexical;
    }
    std::string folder = original.substr(0, original.rfind('/'));
    if (folder.empty())
        folder = "/";
    // The folder test is needed because realpath() also succeeds on a regular file, and
    // "/a/file/x" would then pass as an entry inside that file.
    if (IsFolder(folder) && Resolve(folder, &resolved)) {
        *error = B_OK;
        // A root folder adds nothing here, or "/x" would come back as "//x".
        return (resolved == "/" ? "" : resolved) + "/" + lastPart;
    }
    *error = B_ENTRY_NOT_FOUND;
    return lexical;
}

}  // namespace platform
