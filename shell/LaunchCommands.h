// SPDX-License-Identifier: MIT
// Command lines for the platform's text editor and web browser. Whatever a
// path or address holds (blanks, quotes, $(...), backticks, newlines), the
// command interpreter hands it on as one argument and expands nothing in it.
#pragma once

#include <string>

// The argument in single quotes; each single quote inside becomes '\''.
std::string QuotedForShell(const std::string& argument);

// A launcher of ours as a command: the program in the program's directory
// when it is there, else its bare name, which the command interpreter looks
// up on PATH. The programs it starts get the user's PATH as it is.
std::string LauncherCommand(const std::string& directory, const std::string& name);

// StyledEdit with the readme.txt of the program's directory.
std::string ReadmeCommand(const std::string& directory);

// NetPositive (of the program's directory, as LauncherCommand) with the
// address, or with the readme.txt of the program's directory when the
// address is empty.
std::string HomepageCommand(const std::string& address, const std::string& directory = "");
