// SPDX-License-Identifier: MIT
// The hex view's costs: a full repaint of the editor's default view and of a
// full-HD view at device pixel ratio 1 and 2, a key press to the published
// frame at 1280 x 800, a page turned to the published frame at 3840 x 2160,
// and a reload of the 16384-byte file window from the
// page cache, and a Goto to the last byte of a sparse 1 TiB file to the
// published frame. Figures are printed, not asserted.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Application.h"
#include "BHexView.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "TestDriver.h"
#include "Window.h"

namespace {

// A file of 1 MiB with every byte value, so that every cell draws.
const std::string& DataFile()
{
    static std::string path = [] {
        // In the folder the user chose for temporary files, as mktemp does.
        const char* folder = getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp")
                              + "/nibblet-bench-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        std::vector<char> bytes(1 << 20);
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = char((i * 7 + 3) & 0xFF);
        if (fd > 0) {
            ssize_t written = write(fd, bytes.data(), bytes.size());
            (void)written;
            close(fd);
        }
        return fd > 0 ? std::string(name.data()) : std::string();
    }();
    return path;
}

struct HexBench {
    BWindow* window = nullptr;
    BHexView* view = nullptr;
};

HexBench Open(BRect frame, const std::string& file = std::string())
{
    static BMenuItem autosave("AutoSave", nullptr), hex("Enter Hexadecimals", nullptr);
    hex.SetMarked(true);
    HexBench bench;
    bench.window = new BWindow(frame, "hexview bench", B_TITLED_WINDOW, 0);
    std::string path = file.empty() ? DataFile() : file;
    bench.view = new BHexView(bench.window->Bounds(), path.data(), &autosave, &hex);
    bench.window->AddChild(bench.view);
    bench.window->Show();
    testdriver::WaitIdle(bench.window);
    return bench;
}

void Close(HexBench& bench)
{
    BWindow* window = bench.window;
    testdriver::RunOnLooper(window, [window] { window->Quit(); });
    testdriver::ProcessEvents(50);
}

void Repaint(benchmark::State& state, BRect frame, double ratio)
{
    HexBench bench = Open(frame);
    testdriver::SetDevicePixelRatio(bench.window, ratio);
    // A selection and some colours, so that every kind of cell is drawn.
    testdriver::RunOnLooper(bench.window, [&] {
        bench.view->selstart = 100;
        bench.view->selend = 400;
        for (int i = 0; i < 16384; i += 5)
            bench.view->colors[i][0] = 255;
    });
    for (auto _ : state) {
        double micros = testdriver::TimeOnWindow(
            bench.window, [&] { bench.view->Draw(bench.view->Bounds()); }, false);
        state.SetIterationTime(micros / 1e6);
    }
    state.counters["bytes"] = double(bench.view->columns) * bench.view->rows;
    Close(bench);
}

// The editor's window content is 524 x 293; its menu bar takes about 20.
void BM_Repaint_EditorView(benchmark::State& state)
{
    Repaint(state, BRect(75, 75, 598, 347), 1);
}
void BM_Repaint_FullHd_Ratio1(benchmark::State& state)
{
    Repaint(state, BRect(0, 0, 1919, 1079), 1);
}
void BM_Repaint_FullHd_Ratio2(benchmark::State& state)
{
    Repaint(state, BRect(0, 0, 1919, 1079), 2);
}
// As many device pixels as full HD at ratio 2, in four times the cells (the
// file window of 16384 bytes caps the page).
void BM_Repaint_4K_Ratio1(benchmark::State& state)
{
    Repaint(state, BRect(0, 0, 3839, 2159), 1);
}
// A fractional ratio: glyphs land on pixels by rounding.
void BM_Repaint_FullHd_Ratio1_5(benchmark::State& state)
{
    Repaint(state, BRect(0, 0, 1919, 1079), 1.5);
}

// From the key going in on the main thread to the window's frame with the
// moved cursor published.
void BM_KeyToFrame_1280x800(benchmark::State& state)
{
    HexBench bench = Open(BRect(0, 0, 1279, 799));
    bool right = true;
    for (auto _ : state) {
        uint64 before = testdriver::PublishCount(bench.window);
        auto start = std::chrono::steady_clock::now();
        testdriver::KeyClick(bench.window, right ? B_RIGHT_ARROW : B_LEFT_ARROW);
        testdriver::WaitUntil(
            [&] { return testdriver::PublishCount(bench.window) > before; }, 2000);
        auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        right = !right;
    }
    Close(bench);
}

// Page Down and Page Up in turn on a 3840 x 2160 view: the whole page is
// drawn anew, and the frame with it published, every time. The time ends
// when the window's thread published the frame, not when the main thread,
// busy showing it, gets to look.
void BM_PageToFrame_4K(benchmark::State& state)
{
    HexBench bench = Open(BRect(0, 0, 3839, 2159));
    bool down = true;
    for (auto _ : state) {
        uint64 before = testdriver::PublishCount(bench.window);
        auto start = std::chrono::steady_clock::now();
        testdriver::KeyClick(bench.window, down ? B_PAGE_DOWN : B_PAGE_UP);
        testdriver::WaitUntil(
            [&] { return testdriver::PublishCount(bench.window) > before; }, 2000);
        auto elapsed = testdriver::LastPublishTime(bench.window) - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        down = !down;
        // The frame is shown before the next key, as between a person's
        // key presses: this one's showing does not hold up the next.
        testdriver::ProcessEvents(0);
        testdriver::ProcessEvents(0);
    }
    Close(bench);
}

void BM_Reload_FileWindow(benchmark::State& state)
{
    HexBench bench = Open(BRect(75, 75, 598, 367));
    for (auto _ : state) {
        double micros = testdriver::TimeOnWindow(bench.window, [&] {
            // A page one byte before the file window forces a reload.
            bench.view->showoffset = -1;
            bench.view->loadbuffer();
        }, false);
        state.SetIterationTime(micros / 1e6);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16384);
    Close(bench);
}

// Goto File Pos to the last byte of a sparse file of 1 TiB, and back to its
// start, in turn: each reloads the file window there and repaints, until the
// frame is published.
void BM_GotoLastByte_1TiB(benchmark::State& state)
{
    constexpr off_t kSize = off_t(1) << 40;
    std::string path = DataFile() + "-1tib";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, kSize) != 0) {
        if (fd >= 0)
            close(fd);
        unlink(path.c_str());
        state.SkipWithError("the file system refuses a sparse file of 1 TiB");
        return;
    }
    close(fd);
    HexBench bench = Open(BRect(75, 75, 598, 367), path);
    bool last = true;
    for (auto _ : state) {
        const off_t target = last ? kSize - 1 : 0;
        double micros = testdriver::TimeOnWindow(bench.window, [&] {
            // As the editor window does when the dialog reports.
            bench.view->markpos = target;
            bench.view->showoffset = target - bench.view->offset;
            bench.view->loadbuffer();
            bench.view->Draw(bench.view->Bounds());
        }, true);
        state.SetIterationTime(micros / 1e6);
        last = !last;
    }
    Close(bench);
    unlink(path.c_str());
}

BENCHMARK(BM_Repaint_EditorView)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_FullHd_Ratio1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_FullHd_Ratio2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_4K_Ratio1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint_FullHd_Ratio1_5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrame_1280x800)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageToFrame_4K)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GotoLastByte_1TiB)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);
// A fixed count, a few seconds: the library sizes the count by the measured
// time, some 11 us a reload, while each round trip to the window's thread
// takes about a millisecond more; its default half second of measured time
// came to many minutes.
BENCHMARK(BM_Reload_FileWindow)
    ->UseManualTime()
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    BApplication app("application/x-vnd.QZ.Nibblet-bench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!DataFile().empty())
        unlink(DataFile().c_str());
    return 0;
}
