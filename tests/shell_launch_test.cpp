// SPDX-License-Identifier: MIT
// Launching the text editor and the web browser: the quoting of their
// command lines, the launcher thread, and the readme and home page commands
// of a real editor window reaching a fake desktop opener, through the real
// StyledEdit and NetPositive launchers, as exactly one argument and without
// a descriptor of the user's file.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DialogCodes.h"
#include "FileSizeWindow.h"
#include "Homepage.h"
#include "LaunchCommands.h"
#include "MessageCodes.h"
#include "OS.h"
#include "ProgramPath.h"
#include "QZsystem.h"
#include "TempFile.h"
#include "TestDriver.h"
#include "shell_harness.h"

namespace {

std::string SourceDir()
{
    std::string file = __FILE__;
    return file.substr(0, file.rfind('/'));  // .../tests
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the command interpreter makes of the command line: the output of
// printf '%s' with the quoted text.
std::string ThroughShell(const std::string& text)
{
    const std::string command = "printf '%s' " + QuotedForShell(text);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "<popen failed>";
    std::string output;
    char buffer[256];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    pclose(pipe);
    return output;
}

const std::vector<std::string> kAwkward = {
    "",
    "plain",
    "with blanks  inside",
    "it's",
    "''",
    "'",
    "a'\\''b",
    "$(touch pwned)",
    "`touch pwned`",
    "$HOME and ${PATH}",
    "line\nbreak\n",
    "tab\there",
    "\"double\" \\back\\",
    "; rm -rf nothing & | > <",
    "*?[a]~!#",
};

TEST(Quoting, SingleQuotesWithEachQuoteWrittenAsFourCharacters)
{
    EXPECT_EQ(QuotedForShell("abc"), "'abc'");
    EXPECT_EQ(QuotedForShell(""), "''");
    EXPECT_EQ(QuotedForShell("it's"), "'it'\\''s'");
    EXPECT_EQ(ReadmeCommand("/opt/My Apps/"), "StyledEdit '/opt/My Apps/readme.txt'");
    EXPECT_EQ(ReadmeCommand(""), "StyledEdit 'readme.txt'");
    EXPECT_EQ(HomepageCommand("https://x.invalid/?a=1&b='2'"),
              "NetPositive 'https://x.invalid/?a=1&b='\\''2'\\'''");
}

// A launcher in the program's directory is run from there, by its path; one
// that is not there, not a file or not executable, by its name on PATH.
TEST(Quoting, LaunchersAreRunFromTheProgramsDirectoryWhenThere)
{
    testsupport::TempDir dir;
    const std::string with = dir.Path() + "/it's here/";
    const std::string without = dir.Path() + "/empty/";
    const std::string unusable = dir.Path() + "/unusable/";
    for (const std::string& folder : {with, without, unusable})
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::ofstream(with + "StyledEdit") << "#!/bin/sh\n";
    ASSERT_EQ(chmod((with + "StyledEdit").c_str(), 0755), 0);
    std::ofstream(unusable + "StyledEdit") << "#!/bin/sh\n";  // not executable
    ASSERT_EQ(mkdir((unusable + "NetPositive").c_str(), 0755), 0);  // a folder
    EXPECT_EQ(ReadmeCommand(with), QuotedForShell(with + "StyledEdit") + " " +
                                       QuotedForShell(with + "readme.txt"));
    EXPECT_EQ(ReadmeCommand(without), "StyledEdit " + QuotedForShell(without + "readme.txt"));
    EXPECT_EQ(ReadmeCommand(unusable), "StyledEdit " + QuotedForShell(unusable + "readme.txt"));
    EXPECT_EQ(HomepageCommand("https://x.invalid/", unusable), "NetPositive 'https://x.invalid/'");
    // A build without a home page of its own opens the guide.
    EXPECT_EQ(HomepageCommand("", without), "NetPositive " + QuotedForShell(without + "readme.txt"));
}

TEST(Quoting, TheShellHandsEveryTextOnUnchangedAndRunsNothingInIt)
{
    testsupport::TempDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    for (const std::string& text : kAwkward)
        EXPECT_EQ(ThroughShell(text), text) << text;
    // A long text: the quoting has no length limit of its own (the kernel
    // takes up to 128 KiB in one argument of sh -c).
    const std::string longText = std::string(50000, 'x') + "'" + std::string(50000, 'y');
    EXPECT_TRUE(ThroughShell(longText) == longText);
    EXPECT_NE(access("pwned", F_OK), 0);
    ASSERT_EQ(chdir(previous), 0);
}

// The names of this process's threads.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.')
                continue;
            std::string name = ReadText(std::string("/proc/self/task/") + entry->d_name + "/comm");
            if (!name.empty() && name.back() == '\n')
                name.pop_back();
            names.push_back(name);
        }
        closedir(tasks);
    }
    return names;
}

int CountThreadsNamed(const std::string& name)
{
    int count = 0;
    for (const std::string& each : ThreadNames())
        count += each == name;
    return count;
}

TEST(Launcher, RunsEachCommandOnALowPriorityThreadOfItsOwnAndReturnsAtOnce)
{
    testsupport::TempDir dir;
    const std::string go = dir.Path() + "/go";
    const std::string ran = dir.Path() + "/ran";
    // Both commands wait for the test: QZsystem must have returned first.
    const std::string command = "until [ -e " + QuotedForShell(go) + " ]; do sleep 0.02; done; "
                                "nice >> " + QuotedForShell(ran);
    QZsystem(command.c_str());
    QZsystem(command.c_str());
    EXPECT_WAIT(testdriver::WaitUntil([] { return CountThreadsNamed("ownthreadsystem") == 2; }));
    EXPECT_GE(find_thread("ownthreadsystem"), 0);

    std::ofstream(go).put('1');
    EXPECT_WAIT(testdriver::WaitUntil([] { return CountThreadsNamed("ownthreadsystem") == 0; }));
    // Each command ran once, at the low priority: nice 10 or nicer.
    std::istringstream lines(ReadText(ran));
    int count = 0;
    for (int nice; lines >> nice; count++)
        EXPECT_GE(nice, 10);
    EXPECT_EQ(count, 2);
}

// A desktop opener on PATH that writes down its arguments, one file each.
struct FakeOpener : ::testing::Test {
    static void SetUpTestSuite()
    {
        bin = new testsupport::TempDir();
        record = bin->Path() + "/record";
        const std::string script = bin->Path() + "/xdg-open";
        std::ofstream out(script);
        out << "#!/bin/sh\n"
               "dir=" << QuotedForShell(record) << "\n"
               "n=0\n"
               "for a in \"$@\"; do n=$((n+1)); printf '%s' \"$a\" > \"$dir/arg$n\"; done\n"
               "printf '%s' \"$n\" > \"$dir/count\"\n"
               "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$dir/descriptors\"\n"
               "touch \"$dir/done\"\n";
        out.close();
        chmod(script.c_str(), 0755);
        const char* old = getenv("PATH");
        // Absolute: the tests change the working folder, and the source
        // folder may be named relative to it (a compiler cache's base folder).
        char* found = realpath((SourceDir() + "/../platform/launchers").c_str(), nullptr);
        const std::string launchers = found ? found : SourceDir() + "/../platform/launchers";
        free(found);
        setenv("PATH", (bin->Path() + ":" + launchers + ":" + (old ? old : "/usr/bin:/bin")).c_str(),
               1);
    }
    static void TearDownTestSuite() { delete bin; }

    void SetUp() override { ASSERT_EQ(mkdir(record.c_str(), 0755), 0); }
    void TearDown() override { std::system(("rm -rf " + QuotedForShell(record)).c_str()); }

    // The arguments the opener got, once it has run.
    std::vector<std::string> Arguments()
    {
        if (!testdriver::WaitUntil([] { return access((record + "/done").c_str(), F_OK) == 0; },
                                   10000))
            return {"<the opener never ran>"};
        std::vector<std::string> arguments;
        const int count = atoi(ReadText(record + "/count").c_str());
        for (int i = 1; i <= count; i++)
            arguments.push_back(ReadText(record + "/arg" + std::to_string(i)));
        return arguments;
    }

    static testsupport::TempDir* bin;
    static std::string record;
    testsupport::TempDir dir;
    shelltest::OtherWindowOpen another;
};

testsupport::TempDir* FakeOpener::bin = nullptr;
std::string FakeOpener::record;

TEST_F(FakeOpener, ReadmeOfAnyProgramDirectoryReachesTheEditorAsOneArgument)
{
    const std::string file = dir.WritePattern("data.bin", 100);
    shelltest::Editor editor(file);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const std::vector<std::string> names = {
        "plain", "with blanks", "it's", "$(touch pwned)", "`touch pwned`", "new\nline",
        "all of it: 'q' $(touch pwned) `touch pwned` \"x\"\n;&|",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string directory = dir.Path() + "/" + name + "/";
        ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
        std::ofstream(directory + "readme.txt") << "readme\n";
        // The program's directory, as main takes it from argv[0].
        path = DirectoryOf((directory + "Nibblet").c_str());
        testdriver::Shortcut(editor.window, 'R');
        EXPECT_EQ(Arguments(), std::vector<std::string>{directory + "readme.txt"});
        std::system(("rm -f " + QuotedForShell(record) + "/*").c_str());
    }
    EXPECT_NE(access("pwned", F_OK), 0);
    ASSERT_EQ(chdir(previous), 0);
    path.clear();
}

// The launcher beside the program is the one that runs, and it gets the
// PATH the program was given, unchanged.
TEST_F(FakeOpener, TheLauncherBesideTheProgramRunsWithTheUsersPath)
{
    const std::string file = dir.WritePattern("data.bin", 100);
    shelltest::Editor editor(file);
    const std::string directory = dir.Path() + "/the 'program' $(folder)/";
    ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);
    std::ofstream(directory + "readme.txt") << "readme\n";
    const std::string launcher = directory + "StyledEdit";
    std::ofstream(launcher) << "#!/bin/sh\n"
                               "dir=" << QuotedForShell(record) << "\n"
                               "printf '%s' \"$1\" > \"$dir/arg1\"\n"
                               "printf '%s' \"$PATH\" > \"$dir/path\"\n"
                               "printf 1 > \"$dir/count\"\n"
                               "touch \"$dir/done\"\n";
    ASSERT_EQ(chmod(launcher.c_str(), 0755), 0);
    path = directory;
    testdriver::Shortcut(editor.window, 'R');
    EXPECT_EQ(Arguments(), std::vector<std::string>{directory + "readme.txt"});
    EXPECT_EQ(ReadText(record + "/path"), getenv("PATH"));
    path.clear();
}

TEST_F(FakeOpener, HomepageReachesTheBrowserAsOneArgument)
{
    const std::string file = dir.WritePattern("data.bin", 100);
    shelltest::Editor editor(file);
    ASSERT_TRUE(editor.Command(kMsgHomepage));
    EXPECT_EQ(Arguments(), std::vector<std::string>{*homepage ? homepage : "readme.txt"});
}

// The size dialog holds the user's file open for as long as it is shown;
// a browser started meanwhile, through the real launcher, has no descriptor
// of it among its own.
TEST_F(FakeOpener, AProgramStartedWhileTheFileIsOpenDoesNotInheritIt)
{
    const std::string file = dir.WritePattern("held-open.bin", 100);
    shelltest::Editor editor(file);
    FileSizeWindow* dialog =
        shelltest::OpenDialog<FileSizeWindow>(editor, kMsgFileSize, "Set File Size");
    ASSERT_NE(dialog, nullptr);
    // The overview bar's map reads the file for a moment after it opens.
    editor.WaitMapped();
    ASSERT_EQ(testsupport::CountOpenDescriptors(dir.Path()), 1) << "the dialog holds no file";

    ASSERT_TRUE(editor.Command(kMsgHomepage));
    EXPECT_EQ(Arguments(), std::vector<std::string>{*homepage ? homepage : "readme.txt"});
    const std::string descriptors = ReadText(record + "/descriptors");
    EXPECT_NE(descriptors.find("/dev/null"), std::string::npos) << descriptors;
    EXPECT_EQ(descriptors.find("held-open.bin"), std::string::npos) << descriptors;

    shelltest::CancelDialogs<FileSizeWindow>(kMsgDialogCancel);
    editor.WaitMapped();
    EXPECT_EQ(testsupport::CountOpenDescriptors(dir.Path()), 0);
}

}  // namespace
