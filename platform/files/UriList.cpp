// SPDX-License-Identifier: MIT
#include "UriList.h"

#include <unistd.h>

#include <climits>

#include "DocumentNames.h"

namespace platform {

namespace {

using documents::HexValue;

// "%XX" becomes the byte XX; a '%' without two hex digits stays as it is,
// as lenient URL readers keep it.
std::string PercentDecoded(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(char(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

bool LocalPathOfUrl(std::string_view url, const std::string& ownHostName, std::string* path)
{
    url = Trimmed(url);
    constexpr std::string_view kScheme = "file:";
    if (url.size() < kScheme.size() || !EqualsIgnoringCase(url.substr(0, kScheme.size()), kScheme))
        return false;
    std::string_view rest = url.substr(kScheme.size());
    // The query and the fragment are no part of a file's name; a name that
    // holds '?' or '#' has them encoded.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string host = PercentDecoded(rest.substr(0, slash));
        if (!host.empty() && !EqualsIgnoringCase(host, "localhost") &&
            !(!ownHostName.empty() && EqualsIgnoringCase(host, ownHostName)))
            return false;  // a file of another machine
        if (slash == std::string_view::npos)
            return false;
        rest.remove_prefix(slash);
    }
    std::string decoded = PercentDecoded(rest);
    if (decoded.empty() || decoded[0] != '/' || decoded.find('\0') != std::string::npos)
        return false;
    *path = std::move(decoded);
    return true;
}

std::vector<std::string> LocalPathsOfUriList(std::string_view list, const std::string& ownHostName)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string_view::npos)
            end = list.size();
        const std::string_view line = Trimmed(list.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        std::string path;
        if (LocalPathOfUrl(line, ownHostName, &path))
            paths.push_back(std::move(path));
    }
    return paths;
}

std::string OwnHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

}  // namespace platform
