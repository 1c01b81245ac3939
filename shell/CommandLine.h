// SPDX-License-Identifier: MIT
// What main prints, and which first argument asks for the help text or the
// version.
#pragma once

// Printed with "%s (-? for help)\n" on every start.
constexpr const char* kProgramName = "Nibblet V1.2";
constexpr const char* kHelpText = "   -?        This Help-Message\n";

// Whether argv[1] is exactly "-?", "-h" or "--help". Only the first argument
// counts, letter case included.
bool AsksForHelp(int argc, char** argv);

// Whether argv[1] is exactly "--version": the banner, which names the
// version, is then all the program prints.
bool AsksForVersion(int argc, char** argv);
