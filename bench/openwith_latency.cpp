// SPDX-License-Identifier: MIT
// open-with's own share of a launch, run by bench/openwith: for each
// launcher given, in turn,
//   hand-over  a program owns the name: the time from starting open-with to
//              the program having the Open call, and to open-with's end;
//   start      no program owns the name: the time from starting open-with
//              to the program it starts running, and to open-with's end
//              (it waits until that program owns the name).
// The program here is this one: it owns the hand-over's name itself, and
// runs again as the program that open-with starts. CPU time is open-with's
// own (user + system). Medians and minimums of --runs runs; nothing is
// asserted.
//
//   openwith_latency --launcher NAME=PATH [--launcher ...] [--runs N] [--files N]
//
// Needs a session bus of its own (dbus-run-session).
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kHandOverSignature = "application/x-vnd.QZ.OpenWithBench";
constexpr const char* kHandOverName = "QZ.OpenWithBench";
constexpr const char* kHandOverPath = "/QZ/OpenWithBench";
constexpr const char* kStartSignature = "application/x-vnd.QZ.OpenWithBenchStart";
constexpr const char* kStartName = "QZ.OpenWithBenchStart";
constexpr const char* kStampVariable = "OPENWITH_BENCH_STAMP";

double Now()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// As the program that open-with started: when it ran, into the stamp file;
// then it reads its documents, owns the name until open-with has ended, and
// ends.
int RunAsStartedProgram(const char* fdText)
{
    const double started = Now();
    const pid_t launcher = getppid();
    const int fd = atoi(fdText);
    char buffer[65536];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    const char* stamp = getenv(kStampVariable);
    if (stamp) {
        FILE* file = fopen(stamp, "w");
        if (file) {
            fprintf(file, "%.6f\n", started);
            fclose(file);
        }
    }
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 || sd_bus_request_name(bus, kStartName, 0) < 0)
        return 1;
    const double giveUp = Now() + 30000;
    while (getppid() == launcher && Now() < giveUp)
        usleep(500);
    sd_bus_flush_close_unref(bus);
    return 0;
}

// One kind of launch's figures, in ms after open-with was started: when
// the program had the files or ran, when open-with ended, and its CPU time.
struct Series {
    std::vector<double> reached, ended, cpu;
};

struct Launcher {
    std::string name, path;
    Series handOver, start;
};

double OpenCalledAt = 0;

int OnOpen(sd_bus_message* message, void*, sd_bus_error*)
{
    OpenCalledAt = Now();
    return sd_bus_reply_method_return(message, nullptr);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Open", "asa{sv}", "", OnOpen, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// Waits for the launcher on a thread of its own, so that its end is seen
// the moment it comes while the bus is served here.
struct Ending {
    double at = 0;
    double cpu = 0;
    int status = -1;
    std::thread thread;
    void Watch(pid_t pid)
    {
        thread = std::thread([this, pid] {
            rusage usage = {};
            int value = 0;
            if (wait4(pid, &value, 0, &usage) == pid) {
                at = Now();
                status = WIFEXITED(value) ? WEXITSTATUS(value) : -1;
                cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
            }
        });
    }
};

// Keeps a run's figures once the launch has worked; false, and says so,
// when it has not.
bool Record(const std::string& name, const char* what, const Ending& ending, double spawned,
            double reached, bool counted, Series* series)
{
    if (ending.status != 0 || reached == 0) {
        fprintf(stderr, "%s: the %s failed (status %d)\n", name.c_str(), what, ending.status);
        return false;
    }
    if (counted) {
        series->reached.push_back(reached - spawned);
        series->ended.push_back(ending.at - spawned);
        series->cpu.push_back(ending.cpu);
    }
    return true;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Minimum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double ReadStamp(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "r");
    if (!file)
        return 0;
    double value = 0;
    if (fscanf(file, "%lf", &value) != 1)
        value = 0;
    fclose(file);
    return value;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const char* fd = getenv("NIBBLET_DOCUMENTS_FD"))
        return RunAsStartedProgram(fd);

    std::vector<Launcher> launchers;
    int runs = 21, files = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--launcher" && value.find('=') != std::string::npos) {
            Launcher launcher;
            launcher.name = value.substr(0, value.find('='));
            launcher.path = value.substr(value.find('=') + 1);
            launchers.push_back(launcher);
        } else if (option == "--runs") {
            runs = atoi(value.c_str());
        } else if (option == "--files") {
            files = atoi(value.c_str());
        } else {
            fprintf(stderr, "openwith_latency: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (launchers.empty()) {
        fprintf(stderr, "usage: openwith_latency --launcher NAME=PATH [...] [--runs N] [--files N]\n");
        return 2;
    }
    // The programs that open-with starts detached come to us when it ends.
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    char folderTemplate[] = "/tmp/openwith-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (!folder)
        return 1;
    std::vector<std::string> paths;
    for (int i = 0; i < files; i++) {
        paths.push_back(std::string(folder) + "/file " + std::to_string(i) + ".bin");
        FILE* file = fopen(paths.back().c_str(), "w");
        if (file) {
            fputs("bytes", file);
            fclose(file);
        }
    }
    const std::string stamp = std::string(folder) + "/stamp";
    setenv(kStampVariable, stamp.c_str(), 1);
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;

    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) {
        fprintf(stderr, "openwith_latency: no session bus (run it under dbus-run-session)\n");
        return 1;
    }
    if (sd_bus_add_object_vtable(bus, nullptr, kHandOverPath, "org.freedesktop.Application",
                                 kVtable, nullptr) < 0 ||
        sd_bus_request_name(bus, kHandOverName, 0) < 0) {
        fprintf(stderr, "openwith_latency: cannot own %s\n", kHandOverName);
        return 1;
    }

    // One round unseen first: caches and the bus warm.
    for (int run = -1; run < runs; run++) {
        for (Launcher& launcher : launchers) {
            // Hand-over to the running "program".
            std::vector<std::string> args = {launcher.path, self, kHandOverSignature};
            args.insert(args.end(), paths.begin(), paths.end());
            OpenCalledAt = 0;
            Ending ending;
            const double spawned = Now();
            const pid_t pid = Spawn(args);
            if (pid < 0)
                return 1;
            ending.Watch(pid);
            while (OpenCalledAt == 0 && Now() - spawned < 30000) {
                while (sd_bus_process(bus, nullptr) > 0) {
                }
                if (OpenCalledAt == 0)
                    sd_bus_wait(bus, 100000);
            }
            ending.thread.join();
            if (!Record(launcher.name, "hand-over", ending, spawned, OpenCalledAt, run >= 0,
                        &launcher.handOver))
                return 1;

            // A start: nobody owns the name.
            unlink(stamp.c_str());
            args = {launcher.path, self, kStartSignature};
            args.insert(args.end(), paths.begin(), paths.end());
            Ending started;
            const double spawnedAgain = Now();
            const pid_t again = Spawn(args);
            if (again < 0)
                return 1;
            started.Watch(again);
            started.thread.join();
            // The started program ends once open-with has; reap it.
            int status = 0;
            while (waitpid(-1, &status, 0) > 0) {
            }
            if (!Record(launcher.name, "start", started, spawnedAgain, ReadStamp(stamp), run >= 0,
                        &launcher.start))
                return 1;
        }
    }
    sd_bus_flush_close_unref(bus);
    for (const std::string& path : paths)
        unlink(path.c_str());
    unlink(stamp.c_str());
    rmdir(folder);

    printf("open-with, %d file%s a launch, %d runs each in turn: median (minimum) in ms\n", files,
           files == 1 ? "" : "s", runs);
    printf("%-12s %-16s %-16s %-16s %-16s %-16s %-16s\n", "launcher", "call arrives",
           "hand-over ends", "hand-over cpu", "program starts", "start ends", "start cpu");
    for (const Launcher& l : launchers) {
        auto cell = [](const std::vector<double>& v) {
            char text[64];
            snprintf(text, sizeof text, "%.2f (%.2f)", Median(v), Minimum(v));
            return std::string(text);
        };
        printf("%-12s %-16s %-16s %-16s %-16s %-16s %-16s\n", l.name.c_str(),
               cell(l.handOver.reached).c_str(), cell(l.handOver.ended).c_str(),
               cell(l.handOver.cpu).c_str(), cell(l.start.reached).c_str(),
               cell(l.start.ended).c_str(), cell(l.start.cpu).c_str());
    }
    return 0;
}
