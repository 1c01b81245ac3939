// SPDX-License-Identifier: MIT
// The program's entry: records the program's directory, prints the banner,
// answers the help options and --version or runs the application. Other arguments are
// never opened: files come from the open panel, the desktop and drops.
#include <cstdio>

#include "CommandLine.h"
#include "FileAccess.h"
#include "NibbletApplication.h"
#include "ProgramPath.h"

int main(int argc, char** argv)
{
    // Started with a standard descriptor closed, the program would give its
    // number to the next file it opens.
    fileaccess::FillStandardDescriptors();
    path = DirectoryOf(argc > 0 ? argv[0] : nullptr);
    printf("%s (-? for help)\n", kProgramName);
    if (AsksForHelp(argc, argv)) {
        printf("%s", kHelpText);
        return 0;
    }
    if (AsksForVersion(argc, argv))
        return 0;
    NibbletApplication* application = new NibbletApplication();
    application->Run();
    delete application;
    return 0;
}
