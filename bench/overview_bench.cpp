// SPDX-License-Identifier: MIT
// The overview bar's costs: the map of a page-cached 1 GiB file, of a sparse
// 1 TiB file with 1 GiB of data in it, and (with NIBBLET_BENCH_UNCACHED=1,
// as it writes 5 GiB) of a 5 GiB file read from the disk with nothing of it
// cached; the memory the map holds; and a key press to the published frame
// at 1280 x 800 in an editor window with the bar shown and without it.
// Figures are printed, not asserted.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Application.h"
#include "BHexView.h"
#include "InterfaceDefs.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"
#include "OverviewBar.h"
#include "OverviewMap.h"
#include "TestDriver.h"

namespace {

constexpr off_t kMiB = off_t(1) << 20;
constexpr off_t kGiB = off_t(1) << 30;

std::string TempPath(const char* name)
{
    const char* folder = getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/nibblet-overview-" + name + "-"
           + std::to_string(getpid());
}

// 1 MiB of a zero, a text and a random third, written again and again.
std::vector<uint8> Block()
{
    std::vector<uint8> block(size_t(kMiB), 0);
    const char* words = "The overview shows what the file holds.\n";
    for (size_t i = kMiB / 3; i < 2 * kMiB / 3; i++)
        block[i] = uint8(words[i % 40]);
    std::mt19937 engine(1);
    for (size_t i = 2 * kMiB / 3; i < size_t(kMiB); i++)
        block[i] = uint8(engine());
    return block;
}

// Writes size bytes of blocks, every stride bytes a run of run bytes (the
// rest a hole when stride > run); empty on failure.
std::string MakeFile(const char* name, off_t size, off_t run, off_t stride)
{
    const std::string path = TempPath(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const std::vector<uint8> block = Block();
    bool ok = ftruncate(fd, size) == 0;
    for (off_t at = 0; ok && at < size; at += stride)
        for (off_t done = 0; ok && done < run && at + done < size; done += kMiB)
            ok = pwrite(fd, block.data(), block.size(), at + done) == ssize_t(block.size());
    fsync(fd);
    close(fd);
    if (!ok) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

// Reads the whole file once, so that its data is in the page cache.
void ReadAll(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> buffer(size_t(4 * kMiB));
    off_t at = 0;
    for (;;) {
        off_t data = lseek(fd, at, SEEK_DATA);
        if (data < 0)
            break;
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), data);
        if (got <= 0)
            break;
        at = data + got;
    }
    close(fd);
}

void DropFromCache(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Maps the file onto rows and gives the seconds until every row is done.
double TimeMap(const std::string& path, off_t size, int32 rows, size_t* memory)
{
    std::mutex lock;
    std::condition_variable told;
    OverviewMap map(path, [&] {
        std::lock_guard guard(lock);
        told.notify_all();
    });
    const auto start = std::chrono::steady_clock::now();
    map.Start(size, rows);
    {
        std::unique_lock guard(lock);
        // Collecting the rows, as the bar does, asks for the next word.
        std::vector<ByteClass> rows;
        told.wait(guard, [&] {
            map.Collect(rows);
            return map.Complete();
        });
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (memory)
        *memory = map.MemoryBytes();
    return std::chrono::duration<double>(elapsed).count();
}

void RunMap(benchmark::State& state, const std::string& path, off_t size, bool uncached)
{
    if (path.empty()) {
        state.SkipWithError("the file could not be written");
        return;
    }
    const int32 rows = int32(state.range(0));
    size_t memory = 0;
    for (auto _ : state) {
        if (uncached) {
            state.PauseTiming();
            DropFromCache(path);
            state.ResumeTiming();
        } else {
            ReadAll(path);
        }
        state.SetIterationTime(TimeMap(path, size, rows, &memory));
    }
    state.counters["map_bytes"] = double(memory);
}

void BM_Map_PageCached1GiB(benchmark::State& state)
{
    static const std::string path = MakeFile("1g", kGiB, kGiB, kGiB);
    ReadAll(path);
    RunMap(state, path, kGiB, false);
}

void BM_Map_Sparse1TiB_1GiBData(benchmark::State& state)
{
    // 1024 runs of 1 MiB, one every GiB.
    static const std::string path = MakeFile("1t", kGiB << 10, kMiB, kGiB);
    RunMap(state, path, kGiB << 10, false);
}

void BM_Map_Uncached5GiB(benchmark::State& state)
{
    if (!getenv("NIBBLET_BENCH_UNCACHED")) {
        state.SkipWithError("set NIBBLET_BENCH_UNCACHED=1 (writes 5 GiB)");
        return;
    }
    static const std::string path = MakeFile("5g", 5 * kGiB, 5 * kGiB, 5 * kGiB);
    RunMap(state, path, 5 * kGiB, true);
}

// From the key going in on the main thread to the window's frame with the
// moved cursor published, in an editor window with the bar or without it.
void KeyToFrame(benchmark::State& state, bool bar)
{
    static const std::string path = MakeFile("key", 16 * kMiB, 16 * kMiB, 16 * kMiB);
    windows.fetch_add(1);  // the window's closing must not end the benchmark
    auto* window = new NibbletWindow(BRect(0, 0, 1279, 799), path.c_str());
    window->Show();
    testdriver::WaitIdle(window);
    if (!bar) {
        BMessage toggle(kMsgShowOverview);
        testdriver::PostAndWait(window, &toggle);
    }
    // The keys are timed once the map is complete, as it is in use.
    size_t memory = 0;
    testdriver::WaitUntil([&] {
        bool done = true;
        testdriver::RunOnLooper(window, [&] {
            if (auto* shown = dynamic_cast<OverviewBar*>(window->FindView("OverviewBar"))) {
                done = shown->MapComplete();
                memory = shown->MapMemory();
            }
        });
        return done;
    }, 10000);
    testdriver::ProcessEvents(200);
    bool right = true;
    for (auto _ : state) {
        const uint64 before = testdriver::PublishCount(window);
        const auto start = std::chrono::steady_clock::now();
        testdriver::KeyClick(window, right ? B_RIGHT_ARROW : B_LEFT_ARROW);
        testdriver::WaitUntil([&] { return testdriver::PublishCount(window) > before; }, 2000);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        right = !right;
    }
    if (bar)
        state.counters["map_bytes"] = double(memory);
    testdriver::RunOnLooper(window, [window] {
        if (window->QuitRequested())
            window->Quit();
    });
    windows.fetch_sub(1);
}

void BM_KeyToFrame_1280x800_WithBar(benchmark::State& state)
{
    KeyToFrame(state, true);
}

void BM_KeyToFrame_1280x800_WithoutBar(benchmark::State& state)
{
    KeyToFrame(state, false);
}

}  // namespace

BENCHMARK(BM_Map_PageCached1GiB)->Arg(1000)->Arg(2160)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_Sparse1TiB_1GiBData)->Arg(1000)->Arg(2160)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_Uncached5GiB)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrame_1280x800_WithoutBar)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrame_1280x800_WithBar)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrame_1280x800_WithoutBar)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrame_1280x800_WithBar)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    BApplication app("application/x-vnd.QZ.Nibblet-bench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {"1g", "1t", "5g", "key"})
        unlink(TempPath(name).c_str());
    return 0;
}
