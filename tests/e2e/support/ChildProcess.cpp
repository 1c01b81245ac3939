// SPDX-License-Identifier: MIT
#include "ChildProcess.h"
#include "TimeScale.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Starts processes with fork and exec, redirects or captures their output, and waits for them by
// polling waitpid against a deadline. Child::Start and RunTool prepare the argument and
// environment arrays before the fork; the child side then goes through RedirectOrDie and Exec,
// while the parent later collects the status through WaitPolling. A process can be reaped only
// once, so Child keeps the status in fStatus, and nothing else may wait for its pid.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// until exec. The null pointer at the end is how execve finds the end of the array.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child, before exec: only system calls from here on.
void RedirectOrDie(const char* path, int target)
{
    // An output file is emptied first, so it holds only the latest run's output when a path is
    // used again.
    const int fd = open(path, target == STDIN_FILENO ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC,
                        0644);
    if (fd < 0 || dup2(fd, target) < 0)
        _exit(127);
    // If target was closed in the parent, open may return that very number; closing it would then
    // undo the redirection.
    if (fd != target)
        close(fd);
}

// Child side of a fork: restores what the test changed for itself, then
// runs the program.
[[noreturn]] void Exec(char** argv, char** envp)
{
    // The signal mask survives both fork and exec, so signals blocked by the test would stay
    // blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv, envp);
    // Not a path: look it up on PATH as a shell would, but without one.
    if (!strchr(argv[0], '/'))
        execvpe(argv[0], argv, envp);
    // Reached only when exec failed. 127 is the shell's code for a command not found, and _exit
    // keeps the child from running the exit handlers and flushing the stdio buffers copied from
    // the parent.
    _exit(127);
}

// Reaps the process once it has ended. The status is asked for before the deadline is checked, so
// a limit of 0 still looks once. A waitpid error, such as a pid that is not a child, gives nullopt
// just as a timeout does.
std::optional<int> WaitPolling(pid_t pid, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(testdriver::Scaled(timeoutMs));
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        if (r < 0 && errno != EINTR)
            return std::nullopt;
        if (Clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::string Getenv(const char* name)
{
    const char* value = getenv(name);
    return value ? value : "";
}

std::map<std::string, std::optional<std::string>> SessionFolders(const std::string& home,
                                                                 const std::string& runtime,
                                                                 const std::string& prefix)
{
    // The prefix is joined as it stands, with no slash added: "/t/a-" gives "/t/a-config", "/t/a/"
    // gives "/t/a/config". No folder is created here.
    return {
        {"HOME", home},
        {"XDG_RUNTIME_DIR", runtime},
        {"XDG_CONFIG_HOME", prefix + "config"},
        {"XDG_CACHE_HOME", prefix + "cache"},
        {"XDG_DATA_HOME", prefix + "data"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"QT_QPA_PLATFORM", "xcb"},
        {"SESSION_MANAGER", std::nullopt},
    };
}

std::vector<std::string> EnvironmentWith(
    const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; entry++) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        // Every variable named in changes is dropped here, and those with a value are added back
        // below, so none of them appears twice. With LANG set to C and DISPLAY to nullopt, both
        // old entries go and only LANG=C is appended.
        if (changes.count(name) == 0)
            result.push_back(variable);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

std::unique_ptr<Child> Child::Start(const std::vector<std::string>& argv,
                                    const std::vector<std::string>& environment,
                                    const std::string& stdoutPath, const std::string& stderrPath,
                                    int stdoutFd)
{
    // Copied because execve wants pointers to non-const characters. All allocation happens before
    // the fork: another thread may hold the heap's lock at that moment, and the child could then
    // wait for it forever.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environment;
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const std::string out = stdoutPath.empty() ? "/dev/null" : stdoutPath;
    const std::string err = stderrPath.empty() ? "/dev/null" : stderrPath;
    const pid_t pid = fork();
    if (pid < 0)
        return nullptr;
    if (pid == 0) {
        RedirectOrDie("/dev/null", STDIN_FILENO);
        if (stdoutFd >= 0) {
            // The copy made by dup2 does not carry a close-on-exec flag, so a pipe opened with
            // O_CLOEXEC still works as standard output. The parent's stdoutFd stays open and is
            // the caller's to close.
            if (dup2(stdoutFd, STDOUT_FILENO) < 0)
                _exit(127);
        } else {
            RedirectOrDie(out.c_str(), STDOUT_FILENO);
        }
        RedirectOrDie(err.c_str(), STDERR_FILENO);
        Exec(argp.data(), envp.data());
    }
    return std::unique_ptr<Child>(new Child(pid));
}

Child::~Child()
{
    Kill();
}

std::optional<int> Child::WaitForExit(int timeoutMs)
{
    // Once reaped, the process cannot be waited for again, so later calls answer from the stored
    // status.
    if (!fStatus)
        fStatus = WaitPolling(fPid, timeoutMs);
    return fStatus;
}

bool Child::HasEnded()
{
    // A limit of 0 looks once without sleeping; when the process has ended, this also reaps it and
    // stores its status.
    return WaitForExit(0).has_value();
}

void Child::Kill()
{
    // After reaping, the pid may belong to another process, so no signal may be sent any more.
    if (fStatus)
        return;
    kill(fPid, SIGKILL);
    fStatus = WaitPolling(fPid, 10000);
}

std::optional<int> WaitForAdopted(pid_t pid, int timeoutMs)
{
    return WaitPolling(pid, timeoutMs);
}

void KillAdopted(pid_t pid)
{
    // kill takes 0 and negative numbers as process groups, or as every process it may signal, so
    // these must not get through.
    if (pid <= 0)
        return;
    if (kill(pid, SIGKILL) == 0)
        WaitPolling(pid, 10000);
}

void BecomeSubreaper()
{
    // Orphaned descendants then become children of this process rather than of init, which is what
    // lets WaitForAdopted reap them by pid.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

ToolResult RunTool(const std::vector<std::string>& argv, int timeoutMs,
                   const std::vector<std::string>* environment)
{
    ToolResult result;
    int outPipe[2];
    int errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the tool; only the copies on its standard
    // output and error remain there.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env =
        environment ? *environment : EnvironmentWith({});
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    const pid_t pid = fork();
    if (pid == 0) {
        RedirectOrDie("/dev/null", STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        Exec(argp.data(), envp.data());
    }
    // While the parent holds a write end, read never reports the end of the output, even after the
    // tool has exited.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    // Says only that fork worked: a program that cannot be executed shows up as exit code 127.
    result.started = true;

    const auto deadline = Clock::now() + std::chrono::milliseconds(testdriver::Scaled(timeoutMs));
    // Both pipes are read side by side; otherwise a tool that fills one of them would block while
    // the test waits on the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.timedOut = true;
            break;
        }
        if (poll(fds, 2, int(left)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // A hang-up can be reported with data still in the pipe, so a stream counts as
            // finished only when read gives 0 or an error.
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the finished stream no longer wakes the loop
                // while the other is read on.
                fds[i].fd = -1;
                open--;
            }
        }
    }
    for (pollfd& each : fds)
        if (each.fd >= 0)
            close(each.fd);
    if (result.timedOut)
        kill(pid, SIGKILL);
    // A tool that closed its output may still be on its way out.
    std::optional<int> status = WaitPolling(pid, result.timedOut ? 10000 : timeoutMs + 1000);
    // A tool that closed both outputs but runs on is killed here and counts as timed out.
    if (!status) {
        kill(pid, SIGKILL);
        result.timedOut = true;
        status = WaitPolling(pid, 10000);
    }
    if (status && WIFEXITED(*status))
        result.exitCode = WEXITSTATUS(*status);
    return result;
}

std::string DescribeStatus(int status)
{
    std::ostringstream text;
    if (WIFEXITED(status))
        text << "exited with " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        text << "killed by signal " << WTERMSIG(status);
    else
        text << "status " << status;
    return text.str();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteExecutable(const std::string& path, const std::string& text)
{
    {
        // The inner block closes the stream before the function returns: Linux refuses to execute
        // a file that is still open for writing.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out)
            return false;
    }
    // A file created by ofstream has no execute permission, so it is added here; chmod does not
    // depend on the umask.
    return chmod(path.c_str(), 0755) == 0;
}

}  // namespace e2e
