// open-with PROGRAM SIGNATURE [FILE ...]
//
// The desktop entry's command. Programs of this platform never open their
// command-line arguments, so the files go to the program over its document
// channel (DocumentChannel.h): to the instance that listens for SIGNATURE, or,
// when none does, to PROGRAM started for them. PROGRAM is started without
// arguments and directly, never through a shell, so no file name is ever
// read as anything but a name. Without files, PROGRAM is simply started.
//
// Exit status 0 once the program has taken the files, 1 when they could not
// be delivered, 2 on a wrong call.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "DocumentChannel.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the program may take to start and answer.
constexpr auto kDeliveryTimeout = std::chrono::seconds(10);
// A started program listens within tens of milliseconds; a short pause
// hands the files over soon after, at the cost of a few cheap tries.
constexpr auto kRetryPause = std::chrono::milliseconds(5);

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// The program's working folder is not ours: relative names are made
// absolute here. Names stay bytes as the desktop gave them.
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

enum class Delivery { kDone, kNobodyListens, kNotTaken };

// One attempt: connect, send, and wait for the answer that says the program
// has handled the files.
Delivery Send(const QString& socketPath, const std::string& handOver, Clock::time_point deadline)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(MillisecondsLeft(deadline)))
        return Delivery::kNobodyListens;
    socket.write(handOver.data(), qint64(handOver.size()));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(MillisecondsLeft(deadline)))
            return Delivery::kNotTaken;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(MillisecondsLeft(deadline)))
            return Delivery::kNotTaken;
    }
    char answer = 0;
    if (socket.read(&answer, 1) != 1 || answer != platform::documents::kHandOverDone)
        return Delivery::kNotTaken;
    return Delivery::kDone;
}

// Two launches at once must not both start the program: the second waits
// until the first has delivered, and then finds the program listening.
class LaunchLock {
public:
    LaunchLock(const std::string& socketPath, Clock::time_point deadline)
    {
        fFd = open((socketPath + ".launch").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fFd >= 0 && Clock::now() < deadline) {
            if (flock(fFd, LOCK_EX | LOCK_NB) == 0)
                return;
            std::this_thread::sleep_for(kRetryPause);
        }
    }
    ~LaunchLock()
    {
        if (fFd >= 0)
            close(fFd);
    }

private:
    int fFd = -1;
};

// Detached, in a session of its own, as the desktop's other launchers start
// applications: nobody waits for it, and its output is nobody's (a reader
// of ours that went away would otherwise end it with SIGPIPE).
bool Start(const QString& program, qint64* pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({});
    process.setWorkingDirectory(QDir::homePath());
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

bool StillRuns(qint64 pid)
{
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: open-with PROGRAM SIGNATURE [FILE ...]\n");
        return 2;
    }
    // The file names must not reach Qt's own option parsing.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication application(qtArgc, qtArgv);

    const QString program = QFile::decodeName(argv[1]);
    const std::string signature = argv[2];
    std::vector<std::string> paths;
    for (int i = 3; i < argc; i++)
        paths.push_back(Absolute(argv[i]));

    if (paths.empty()) {
        qint64 pid = 0;
        if (!Start(program, &pid)) {
            fprintf(stderr, "open-with: cannot start %s\n", argv[1]);
            return 1;
        }
        return 0;
    }

    const std::string socketPath = platform::documents::SocketPath(signature);
    if (socketPath.empty()) {
        fprintf(stderr, "open-with: no private runtime folder to reach %s through\n", argv[1]);
        return 1;
    }
    const QString socketName = QFile::decodeName(QByteArray::fromStdString(socketPath));
    const std::string handOver = platform::documents::EncodeHandOver(paths);
    const Clock::time_point deadline = Clock::now() + kDeliveryTimeout;
    LaunchLock lock(socketPath, deadline);

    bool started = false;
    qint64 pid = 0;
    while (Clock::now() < deadline) {
        const Delivery result = Send(socketName, handOver, deadline);
        if (result == Delivery::kDone)
            return 0;
        if (result == Delivery::kNobodyListens && !started) {
            if (!Start(program, &pid)) {
                fprintf(stderr, "open-with: cannot start %s\n", argv[1]);
                return 1;
            }
            started = true;
        } else if (started && !StillRuns(pid) && result == Delivery::kNobodyListens) {
            // An instance that started at the same time may hold the name:
            // one last try reaches it.
            if (Send(socketName, handOver, deadline) == Delivery::kDone)
                return 0;
            fprintf(stderr, "open-with: %s ended before it took the files\n", argv[1]);
            return 1;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    fprintf(stderr, "open-with: %s did not take the files in time\n", argv[1]);
    return 1;
}
