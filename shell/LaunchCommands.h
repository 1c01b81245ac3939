// Command lines for the platform's text editor and web browser. Whatever a
// path or address holds (blanks, quotes, $(...), backticks, newlines), the
// command interpreter hands it on as one argument and expands nothing in it.
#pragma once

#include <string>

// The argument in single quotes; each single quote inside becomes '\''.
std::string QuotedForShell(const std::string& argument);

// StyledEdit with the readme.txt of the program's directory.
std::string ReadmeCommand(const std::string& directory);

// NetPositive with the address.
std::string HomepageCommand(const std::string& address);
