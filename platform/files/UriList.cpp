// SPDX-License-Identifier: MIT
#include "UriList.h"

#include <unistd.h>

#include <climits>

#include "FileUri.h"

namespace platform {

// Hands each URL to PathFromUri, so a single URL and the entries of a list are judged alike.
// Callers supply the host name, which OwnHostName can fetch.
bool LocalPathOfUrl(std::string_view url, const std::string& ownHostName, std::string* path)
{
    return PathFromUri(url, ownHostName, path);
}

std::vector<std::string> LocalPathsOfUriList(std::string_view list, const std::string& ownHostName)
{
    std::vector<std::string> paths;
    for (const std::string& uri : SplitUriList(list)) {
        std::string path;
        if (PathFromUri(uri, ownHostName, &path))
            paths.push_back(std::move(path));
    }
    return paths;
}

std::string OwnHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so name is terminated even if cut.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

}  // namespace platform
