// SPDX-License-Identifier: MIT
// Processes that end-to-end tests start and watch from outside: the program
// under test, its launcher, and the desktop tools that drive it. Every wait
// is bounded; nothing goes through a shell.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The value of an environment variable; empty when it is not set.
std::string Getenv(const char* name);

// The current environment with some variables set (a value) or removed
// (std::nullopt), as NAME=value strings.
std::vector<std::string> EnvironmentWith(
    const std::map<std::string, std::optional<std::string>>& changes);

// The changes that give a program a desktop session's folders of its own:
// the home, the runtime folder, the XDG folders prefix + "config", "cache"
// and "data", the state folder where the home has it by default (recovery
// files are looked for there), Qt on X and no session manager. Nothing is
// left to come from the test's own environment.
std::map<std::string, std::optional<std::string>> SessionFolders(const std::string& home,
                                                                 const std::string& runtime,
                                                                 const std::string& prefix);

// A process of the test's own, with stdin from /dev/null and its output in
// files. Killed and reaped when it goes out of scope.
class Child {
public:
    // Empty output paths: /dev/null. A stdoutFd of 0 or more is the child's
    // standard output instead of stdoutPath (a pipe of the test's own).
    static std::unique_ptr<Child> Start(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment,
                                        const std::string& stdoutPath = std::string(),
                                        const std::string& stderrPath = std::string(),
                                        int stdoutFd = -1);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return fPid; }
    // Waits up to timeoutMs for the end and gives waitpid's status; nullopt
    // while it still runs.
    std::optional<int> WaitForExit(int timeoutMs);
    bool HasEnded();
    void Kill();

private:
    explicit Child(pid_t pid) : fPid(pid) {}
    pid_t fPid;
    std::optional<int> fStatus;
};

// A process that is not the test's child by birth but became it: the test is
// the subreaper of everything its children leave behind (programs started
// detached by a launcher). Waits for its end and its status.
std::optional<int> WaitForAdopted(pid_t pid, int timeoutMs);
void KillAdopted(pid_t pid);
// Makes the calling process the subreaper of its descendants.
void BecomeSubreaper();

struct ToolResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;  // -1 unless it exited normally
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs a tool to its end, at most timeoutMs; killed when it takes longer.
ToolResult RunTool(const std::vector<std::string>& argv, int timeoutMs = 10000,
                   const std::vector<std::string>* environment = nullptr);

// "exited with 0", "killed by signal 9" ...
std::string DescribeStatus(int status);

std::string ReadText(const std::string& path);
bool WriteExecutable(const std::string& path, const std::string& text);

}  // namespace e2e
