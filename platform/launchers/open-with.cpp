// SPDX-License-Identifier: MIT
// open-with PROGRAM SIGNATURE [FILE ...]
//
// The start script's command for files. Programs of this platform never open
// their command-line arguments, so the files go to the program as the desktop
// hands them over (DocumentBus.h): on the session bus, with Open on the
// org.freedesktop.Application interface of the instance that owns
// SIGNATURE's bus name. When none does, PROGRAM is started with the files on
// an inherited pipe, which it reads before anything else, and has taken them
// once it owns the name; without a session bus, the same without the name.
// PROGRAM is started without arguments and directly,
// never through a shell, so no file name is ever read as anything but a
// name. Without files, PROGRAM is simply started.
//
// A file that is missing or cannot be read gets one line on standard error;
// the others are still handed over. Exit status 0 once the program has taken
// every file, 1 when a file was left out or the files could not be
// delivered, 2 on a wrong call.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DocumentNames.h"
#include "SessionBus.h"

extern char** environ;

namespace {

using launcher::BusReply;
using launcher::Clock;
using launcher::SessionBus;
using namespace platform::documents;

// How long the program may take to start and take the files: windows for
// hundreds of files take a while in a slow build.
constexpr auto kDeliveryTimeout = std::chrono::seconds(25);
// A started program owns its name within tens of milliseconds; a short
// pause hands the files over soon after, at the cost of a few cheap tries.
constexpr auto kRetryPause = std::chrono::milliseconds(5);

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// The program's working folder is not ours: relative names are made
// absolute here. Names stay bytes as they were given.
std::string Absolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::vector<char> folder(4096);
    while (!getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    std::string result = folder.data();
    if (result.empty() || result.back() != '/')
        result += '/';
    return result + path;
}

// A name as one line of text: control characters as octal escapes.
std::string Printable(const std::string& name)
{
    std::string text;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\%03o", c);
            text += escape;
        } else {
            text += char(c);
        }
    }
    return text;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system's text for an error, in the user's language. The locale is
// read only when a message needs it: reading it costs every launch time.
std::string ErrorText(int error)
{
    static bool localized = false;
    if (!localized) {
        setlocale(LC_ALL, "");
        localized = true;
    }
    return strerror(error);
}

// Why a file cannot be opened as a document, or "" when it can.
std::string Problem(const std::string& path)
{
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0)
        return ErrorText(errno);
    if (!S_ISREG(info.st_mode))
        return "not a file";
    if (faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
        return ErrorText(errno);
    return std::string();
}

// Starts the program in a session of its own, as the desktop's other
// launchers start applications: its output is nobody's (a reader of ours
// that went away would otherwise end it with SIGPIPE), and it outlives us.
// With a descriptor, that one is inherited and named in the environment.
pid_t Start(const std::string& program, int documentsFd = -1)
{
    std::vector<std::string> variables;
    const std::string prefix = std::string(kDocumentsFdVariable) + "=";
    for (char** each = environ; *each; each++) {
        if (strncmp(*each, prefix.c_str(), prefix.size()) != 0)
            variables.emplace_back(*each);
    }
    if (documentsFd >= 0)
        variables.push_back(prefix + std::to_string(documentsFd));
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};
    const char* home = getenv("HOME");
    struct stat info = {};
    const std::string folder =
        home && *home && stat(home, &info) == 0 && S_ISDIR(info.st_mode) ? home : "/";

    // posix_spawn starts the program without copying this process's memory
    // map first, as fork would.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    bool ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0 &&
                 posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0;
    for (int fd = 0; fd <= 2 && ready; fd++)
        ready = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0) == 0;
    // Duplicated onto itself, the descriptor loses its close-on-exec flag.
    if (ready && documentsFd >= 0)
        ready = posix_spawn_file_actions_adddup2(&actions, documentsFd, documentsFd) == 0;
    pid_t pid = -1;
    if (ready && posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp.data()) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Whether the started program has ended; reaps it.
bool Ended(pid_t pid, bool* ended)
{
    int status = 0;
    if (!*ended && pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
        *ended = true;
    return *ended;
}

// A new instance, with the files as a text/uri-list on a pipe that it reads
// at start. Gives its process, or -1 when it could not be started; *written
// says whether it got the whole list.
pid_t StartWithPipe(const std::string& program, const std::vector<std::string>& uris,
                    Clock::time_point deadline, bool* written)
{
    *written = false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = Start(program, ends[0]);
    close(ends[0]);
    if (pid < 0) {
        close(ends[1]);
        return -1;
    }
    std::string list;
    for (const std::string& uri : uris)
        list += uri + "\r\n";
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    size_t done = 0;
    while (done < list.size()) {
        const ssize_t n = write(ends[1], list.data() + done, list.size() - done);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd ready = {ends[1], POLLOUT, 0};
        if (n < 0 && errno == EAGAIN && poll(&ready, 1, MillisecondsLeft(deadline)) > 0 &&
            !(ready.revents & (POLLERR | POLLHUP)))
            continue;
        break;  // the program ended, or took too long
    }
    close(ends[1]);
    *written = done == list.size();
    return pid;
}

// How long an owner of the name that cannot take the files yet or any more
// (a program starting or ending) is asked again before the launch fails.
constexpr auto kNotReadyTimeout = std::chrono::seconds(5);
constexpr auto kNotReadyPause = std::chrono::milliseconds(20);

enum class Delivery { kDone, kNobodyOwns, kNotReady, kFailed };

// What an Open's reply says about the hand-over.
Delivery DeliveryOf(const BusReply& reply, std::string* error)
{
    if (reply.ok)
        return Delivery::kDone;
    if (reply.errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        reply.errorName == "org.freedesktop.DBus.Error.NameHasNoOwner")
        return Delivery::kNobodyOwns;
    *error = reply.errorName + ": " + reply.errorMessage;
    // The owner has no object yet or any more, or went away before it
    // answered: a program starting or ending holds the name. Soon it serves
    // the files, or the name changes hands.
    if (reply.errorName == "org.freedesktop.DBus.Error.UnknownObject" ||
        reply.errorName == "org.freedesktop.DBus.Error.UnknownMethod" ||
        reply.errorName == "org.freedesktop.DBus.Error.UnknownInterface" ||
        reply.errorName == "org.freedesktop.DBus.Error.NoReply" ||
        reply.errorName == "org.freedesktop.DBus.Error.Disconnected")
        return Delivery::kNotReady;
    return Delivery::kFailed;
}

std::unique_ptr<SessionBus::Call> BeginOpen(SessionBus& bus, const std::string& busName,
                                            const std::vector<std::string>& uris,
                                            Clock::time_point deadline)
{
    return bus.BeginOpen(busName, ObjectPathFor(busName), kApplicationInterface, uris, deadline);
}

bool HasOwner(SessionBus& bus, const std::string& busName, Clock::time_point deadline)
{
    const BusReply reply = bus.NameHasOwner(busName, deadline);
    return reply.ok && reply.hasNumber && reply.number != 0;
}

// Whether the reply to the launch turn's RequestName gave us the name.
bool GotTurn(const BusReply& reply)
{
    constexpr uint32_t kPrimaryOwner = 1, kAlreadyOwner = 4;
    return reply.ok && reply.hasNumber &&
           (reply.number == kPrimaryOwner || reply.number == kAlreadyOwner);
}

// Waits in the bus's queue for the launch turn until it is ours.
bool AwaitLaunchTurn(SessionBus& bus, const std::string& turnName, Clock::time_point deadline)
{
    while (Clock::now() < deadline) {
        const BusReply owner = bus.GetNameOwner(turnName, deadline);
        if (owner.ok && owner.hasText && owner.text == bus.UniqueName())
            return true;
        std::this_thread::sleep_for(kRetryPause);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: open-with PROGRAM SIGNATURE [FILE ...]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);

    const std::string program = argv[1];
    const std::string name = BaseName(program);
    const std::string busName = BusNameFor(argv[2]);
    if (busName.empty()) {
        fprintf(stderr, "open-with: the signature %s gives no bus name\n", argv[2]);
        return 2;
    }
    bool leftOut = false;
    std::vector<std::string> uris;
    for (int i = 3; i < argc; i++) {
        const std::string problem = Problem(argv[i]);
        if (!problem.empty()) {
            fprintf(stderr, "%s: cannot open %s: %s\n", name.c_str(),
                    Printable(argv[i]).c_str(), problem.c_str());
            leftOut = true;
            continue;
        }
        uris.push_back(UriFromPath(Absolute(argv[i])));
    }
    const int status = leftOut ? 1 : 0;
    if (argc == 3) {
        if (Start(program) < 0) {
            fprintf(stderr, "open-with: cannot start %s\n", program.c_str());
            return 1;
        }
        return 0;
    }
    if (uris.empty())
        return status;

    const Clock::time_point deadline = Clock::now() + kDeliveryTimeout;
    SessionBus bus;
    if (!bus.Connect(deadline)) {
        bool written = false;
        const pid_t pid = StartWithPipe(program, uris, deadline, &written);
        if (pid < 0) {
            fprintf(stderr, "open-with: cannot start %s\n", program.c_str());
            return 1;
        }
        if (!written) {
            fprintf(stderr, "open-with: %s did not take the files\n", program.c_str());
            return 1;
        }
        return status;
    }
    // Two launches at once must not both start the program: the second
    // waits in the bus's queue for the launch turn until the first has
    // delivered and ended, and then finds the program running. The turn is
    // asked for (no flags: wait in the queue, and let nobody take it from
    // us) and the files offered in one exchange with the bus; a running
    // program has them then, whosever turn it is.
    const std::string turnName = busName + ".Launcher";
    const auto turn = bus.BeginRequestName(turnName, 0, deadline);
    const auto offer = BeginOpen(bus, busName, uris, deadline);
    const bool gotTurn = GotTurn(bus.Await(*turn, deadline));
    std::string offerError;
    Delivery offered = DeliveryOf(bus.Await(*offer, deadline), &offerError);
    if (offered == Delivery::kDone)
        return status;
    if (!gotTurn) {
        if (!AwaitLaunchTurn(bus, turnName, deadline)) {
            fprintf(stderr, "open-with: another launch of %s did not end in time\n",
                    program.c_str());
            return 1;
        }
        // The other launch has ended since the offer: offer again.
        offerError.clear();
        offered = DeliveryOf(bus.Await(*BeginOpen(bus, busName, uris, deadline), deadline),
                             &offerError);
    }
    pid_t started = 0;
    bool ended = false;
    Clock::time_point notReadySince{};
    bool offerTaken = false;
    while (Clock::now() < deadline) {
        if (started) {
            // The program we started read its pipe before it took the name.
            if (HasOwner(bus, busName, deadline))
                return status;
            if (Ended(started, &ended) && !HasOwner(bus, busName, deadline)) {
                fprintf(stderr, "open-with: %s ended before it took the files\n",
                        program.c_str());
                return 1;
            }
            std::this_thread::sleep_for(kRetryPause);
            continue;
        }
        // The first answer is the offer's; later ones come from offering again.
        std::string error = offerError;
        Delivery delivery = offered;
        if (offerTaken)
            delivery = DeliveryOf(bus.Await(*BeginOpen(bus, busName, uris, deadline), deadline),
                                  &error);
        offerTaken = true;
        switch (delivery) {
            case Delivery::kDone:
                return status;
            case Delivery::kFailed:
                fprintf(stderr, "open-with: %s did not take the files (%s)\n", program.c_str(),
                        error.c_str());
                return 1;
            case Delivery::kNotReady:
                if (notReadySince == Clock::time_point{})
                    notReadySince = Clock::now();
                if (Clock::now() - notReadySince > kNotReadyTimeout) {
                    fprintf(stderr, "open-with: %s did not take the files (%s)\n",
                            program.c_str(), error.c_str());
                    return 1;
                }
                std::this_thread::sleep_for(kNotReadyPause);
                continue;
            case Delivery::kNobodyOwns:
                break;
        }
        // Nobody owns the name: start the program. The files go on the
        // pipe, not in a call once the name is owned: the program has them
        // at once, before it shows anything.
        bool written = false;
        started = StartWithPipe(program, uris, deadline, &written);
        if (started < 0) {
            fprintf(stderr, "open-with: cannot start %s\n", program.c_str());
            return 1;
        }
        if (!written) {
            fprintf(stderr, "open-with: %s did not take the files\n", program.c_str());
            return 1;
        }
    }
    fprintf(stderr, "open-with: %s did not take the files in time\n", program.c_str());
    return 1;
}
