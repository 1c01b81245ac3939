/*
 * Builds each command line from a program name and one quoted argument.
 */
#include "LaunchCommands.h"

std::string QuotedForShell(const std::string& argument)
{
    std::string quoted;
    quoted.reserve(argument.size() + 2);
    quoted += '\'';
    for (char c : argument) {
        // Nothing can be escaped inside single quotes, so the quoting closes, adds \' and reopens:
        // a'b becomes 'a'\''b'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string ReadmeCommand(const std::string& directory)
{
    // No separator is put in, so the directory must already end with one.
    return "StyledEdit " + QuotedForShell(directory + "readme.txt");
}

std::string HomepageCommand(const std::string& address)
{
    return "NetPositive " + QuotedForShell(address);
}
