// SPDX-License-Identifier: MIT
// What cmake --install makes of the program: a folder of its own with the
// launchers, a start script that leaves PATH as it is, a command in bin, the
// readme with the documentation, a desktop entry that the desktop's
// validator accepts, the bus's service file and the icon, for a prefix whose
// name holds characters that need quoting.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LaunchCommands.h"
#include "ProgramPath.h"
#include "TempFile.h"
#include "TestDriver.h"
#include "Waits.h"

extern char** environ;

namespace {

std::string BuildDir()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    self[length] = 0;
    return DirectoryOf(self) + "..";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsExecutable(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Runs the command line through the shell and gives its output and status.
// Standard error goes nowhere unless the command line sends it elsewhere.
std::pair<std::string, int> RunShell(const std::string& command)
{
    FILE* pipe = popen(("exec 2>/dev/null; " + command).c_str(), "r");
    if (!pipe)
        return {"", -1};
    std::string output;
    char buffer[512];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, count);
    const int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The value of a key of the desktop entry's [Desktop Entry] group.
std::string EntryValue(const std::string& entry, const std::string& key)
{
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

// The first argument of an Exec value, unquoted as the desktop does: the
// string escapes first, then the quoting.
std::string FirstExecArgument(const std::string& exec)
{
    std::string unescaped;
    for (size_t i = 0; i < exec.size(); i++) {
        if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') {
            unescaped += '\\';
            i++;
        } else {
            unescaped += exec[i];
        }
    }
    if (unescaped.empty() || unescaped[0] != '"')
        return unescaped.substr(0, unescaped.find(' '));
    std::string argument;
    for (size_t i = 1; i < unescaped.size(); i++) {
        if (unescaped[i] == '\\' && i + 1 < unescaped.size())
            argument += unescaped[++i];
        else if (unescaped[i] == '"')
            break;
        else
            argument += unescaped[i];
    }
    return argument;
}

struct Installed : ::testing::Test {
    static void SetUpTestSuite()
    {
        root = new testsupport::TempDir();
        prefix = root->Path() + "/my pre'fix $x";
        installStatus = RunShell("cmake --install " + QuotedForShell(BuildDir()) + " --prefix "
                                 + QuotedForShell(prefix))
                            .second;
    }
    static void TearDownTestSuite() { delete root; }

    static testsupport::TempDir* root;
    static std::string prefix;
    static int installStatus;
};

testsupport::TempDir* Installed::root = nullptr;
std::string Installed::prefix;
int Installed::installStatus = -1;

TEST_F(Installed, TheProgramHasAFolderOfItsOwn)
{
    ASSERT_EQ(installStatus, 0);
    const std::string folder = prefix + "/lib/nibblet/";
    for (const char* program : {"Nibblet", "nibblet", "StyledEdit", "NetPositive"})
        EXPECT_TRUE(IsExecutable(folder + program)) << program;
    EXPECT_NE(ReadText(folder + "readme.txt").find("Nibblet"), std::string::npos);
    EXPECT_TRUE(IsExecutable(prefix + "/bin/nibblet"));
    EXPECT_NE(ReadText(prefix + "/share/icons/hicolor/scalable/apps/nibblet.svg").find("<svg"),
              std::string::npos);
}

TEST_F(Installed, TheDesktopEntryOpensAnyFileWithTheStartScriptOverTheBus)
{
    ASSERT_EQ(installStatus, 0);
    // Entries started over the bus are named after the bus name.
    const std::string path = prefix + "/share/applications/QZ.Nibblet.desktop";
    const std::string entry = ReadText(path);
    ASSERT_FALSE(entry.empty());
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(EntryValue(entry, "Type"), "Application");
    EXPECT_EQ(EntryValue(entry, "Name"), "Nibblet");
    EXPECT_EQ(EntryValue(entry, "MimeType"), "application/octet-stream;");
    EXPECT_EQ(EntryValue(entry, "Icon"), "nibblet");
    EXPECT_EQ(EntryValue(entry, "DBusActivatable"), "true");
    EXPECT_EQ(EntryValue(entry, "StartupWMClass"), "Nibblet");
    const std::string exec = EntryValue(entry, "Exec");
    EXPECT_EQ(FirstExecArgument(exec), prefix + "/lib/nibblet/nibblet") << exec;
    EXPECT_EQ(exec.substr(exec.size() - 3), " %F") << exec;

    // The desktop's own check: no errors and no warnings (it prints
    // nothing then).
    const auto [report, status] =
        RunShell("desktop-file-validate " + QuotedForShell(path) + " 2>&1");
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(report, "");

    // The bus starts the same script for the same name, its Exec read as a
    // shell reads it.
    const std::string service = ReadText(prefix + "/share/dbus-1/services/QZ.Nibblet.service");
    EXPECT_EQ(service.rfind("[D-BUS Service]\n", 0), 0u) << service;
    EXPECT_EQ(EntryValue(service, "Name"), "QZ.Nibblet");
    EXPECT_EQ(RunShell("printf %s " + EntryValue(service, "Exec")).first,
              prefix + "/lib/nibblet/nibblet");
}

TEST_F(Installed, TheCommandAnswersTheHelpOption)
{
    ASSERT_EQ(installStatus, 0);
    const auto [output, status] = RunShell(QuotedForShell(prefix + "/bin/nibblet") + " -?");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "Nibblet V1.2 (-? for help)\n   -?        This Help-Message\n"
                      "   FILE...   Opens the files, in the Nibblet of this desktop or a new one\n");
    const auto [version, versionStatus] =
        RunShell(QuotedForShell(prefix + "/bin/nibblet") + " --version");
    EXPECT_EQ(versionStatus, 0);
    EXPECT_EQ(version, "Nibblet V1.2 (-? for help)\n");
}

bool CatchesTerm(pid_t pid)
{
    std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (strtoull(line.c_str() + 7, nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

TEST_F(Installed, TheStartedProgramFindsItsLaunchersAndItsReadme)
{
    ASSERT_EQ(installStatus, 0);
    const std::string script = prefix + "/bin/nibblet";
    char* argv[] = {const_cast<char*>(script.c_str()), nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(posix_spawn(&pid, script.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_WAIT(testdriver::WaitUntil([&] { return CatchesTerm(pid); }, 20000));

    // The program runs from its folder, with the caller's PATH.
    char exe[PATH_MAX];
    const ssize_t length =
        readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    ASSERT_GT(length, 0);
    exe[length] = 0;
    char folder[PATH_MAX];
    ASSERT_NE(realpath((prefix + "/lib/nibblet").c_str(), folder), nullptr);
    EXPECT_EQ(std::string(exe), std::string(folder) + "/Nibblet");
    const std::string environment = ReadText("/proc/" + std::to_string(pid) + "/environ");
    const std::string expected = std::string("PATH=") + getenv("PATH") + std::string("\0", 1);
    EXPECT_TRUE(environment.rfind(expected, 0) == 0
                || environment.find(std::string("\0", 1) + expected) != std::string::npos)
        << "the program's PATH is not the caller's";
    const std::string cmdline = ReadText("/proc/" + std::to_string(pid) + "/cmdline");
    // argv[0] names the folder, where the Info menu finds readme.txt.
    EXPECT_EQ(DirectoryOf(cmdline.c_str()) + "readme.txt", std::string(folder) + "/readme.txt");

    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_WAIT(testdriver::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20000));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Processes whose program is the given file.
std::vector<pid_t> ProcessesOf(const std::string& program)
{
    std::vector<pid_t> found;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = pid_t(atoi(entry->d_name));
            if (pid <= 0)
                continue;
            char exe[PATH_MAX];
            const std::string link = std::string("/proc/") + entry->d_name + "/exe";
            const ssize_t length = readlink(link.c_str(), exe, sizeof exe - 1);
            if (length > 0 && std::string(exe, size_t(length)) == program)
                found.push_back(pid);
        }
        closedir(proc);
    }
    return found;
}

// "Open With" as the desktop runs it, and as a user types it: the start
// script with the files, which reach an editor started for them. Here there
// is no session bus (the tests have none), so the files go over the pipe
// the new editor inherits. A missing file is named, and the others open.
TEST_F(Installed, TheCommandHandsItsFilesToAnEditorStartedForThem)
{
    ASSERT_EQ(installStatus, 0);
    char folder[PATH_MAX];
    ASSERT_NE(realpath((prefix + "/lib/nibblet").c_str(), folder), nullptr);
    const std::string program = std::string(folder) + "/Nibblet";

    const std::string file = root->WritePattern("handed over 'x'.bin", 100);
    const std::string missing = root->Path() + "/not there.bin";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN), 0);

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The editor outlives the command: it must not hold the command's output.
    const auto [errors, status] =
        RunShell(QuotedForShell(prefix + "/bin/nibblet") + " " + QuotedForShell(missing) + " " +
                 QuotedForShell(file) + " 2>&1 >/dev/null");
    EXPECT_EQ(status, 1) << "a missing file must show in the status";
    EXPECT_EQ(errors, "Nibblet: cannot open " + missing + ": No such file or directory\n");

    // The editor's view reads the file when its window opens.
    char events[4096];
    EXPECT_WAIT(testdriver::WaitUntil([&] { return read(watch, events, sizeof events) > 0; },
                                      20000));
    close(watch);

    const std::vector<pid_t> editors = ProcessesOf(program);
    EXPECT_EQ(editors.size(), 1u);
    for (pid_t pid : editors)
        kill(pid, SIGTERM);
    EXPECT_WAIT(testdriver::WaitUntil([&] { return ProcessesOf(program).empty(); }, 20000));
}

// Started where there is no display at all: the banner, one line that says
// so, and status 1 instead of an abort.
TEST_F(Installed, WithoutADisplayTheProgramSaysSoAndEndsWithStatusOne)
{
    ASSERT_EQ(installStatus, 0);
    const std::string errors = root->Path() + "/no-display.txt";
    for (const char* platform : {"xcb", "wayland", ""}) {
        SCOPED_TRACE(platform);
        const auto [output, status] =
            RunShell(std::string("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=") + platform +
                     " " + QuotedForShell(prefix + "/bin/nibblet") + " 2>" +
                     QuotedForShell(errors));
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, "Nibblet V1.2 (-? for help)\n");
        const std::string text = ReadText(errors);
        EXPECT_EQ(text.rfind("Nibblet: cannot open the display (", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
    // With files the same: nothing could show them.
    const std::string file = root->WritePattern("no display.bin", 10);
    const auto [output, status] =
        RunShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                 QuotedForShell(prefix + "/bin/nibblet") + " " + QuotedForShell(file) + " 2>" +
                 QuotedForShell(errors));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "Nibblet V1.2 (-? for help)\n");
    const std::string text = ReadText(errors);
    EXPECT_EQ(text.rfind("Nibblet: cannot open the display (DISPLAY unset)\n", 0), 0u) << text;
}

}  // namespace
