// SPDX-License-Identifier: MIT
#include "LaunchCommands.h"

#include <sys/stat.h>
#include <unistd.h>

// Each command line is a launcher, a blank and one quoted argument. Directory and file name are
// joined as they stand, so a directory must be empty or end in '/'.
std::string QuotedForShell(const std::string& argument)
{
    std::string quoted;
    quoted.reserve(argument.size() + 2);
    quoted += '\'';
    for (char c : argument) {
        // The quoting closes, adds an escaped quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string LauncherCommand(const std::string& directory, const std::string& name)
{
    if (!directory.empty()) {
        const std::string program = directory + name;
        struct stat info;
        // Directories can pass X_OK too, so S_ISREG rules them out.
        if (stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(program.c_str(), X_OK) == 0)
            return QuotedForShell(program);
    }
    // Returned unquoted, so the name must be a plain word.
    return name;
}

std::string ReadmeCommand(const std::string& directory)
{
    return LauncherCommand(directory, "StyledEdit") + " " + QuotedForShell(directory + "readme.txt");
}

std::string HomepageCommand(const std::string& address, const std::string& directory)
{
    const std::string page = address.empty() ? directory + "readme.txt" : address;
    return LauncherCommand(directory, "NetPositive") + " " + QuotedForShell(page);
}
