// SPDX-License-Identifier: MIT
// Find in a real editor window, from the request (what Return in the dialog
// sends) to the frame that shows the match selected: a match 3 bytes before
// the end of a sparse 1 TiB file, found forward from position 0. Figures are
// printed, not asserted.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "Application.h"
#include "BHexView.h"
#include "DialogCodes.h"
#include "Message.h"
#include "NibbletWindow.h"
#include "TestDriver.h"

namespace {

void BM_FindNearTheEnd_1TiB(benchmark::State& state)
{
    constexpr off_t kSize = off_t(1) << 40;
    const char* folder = getenv("TMPDIR");
    const std::string path =
        std::string(folder && *folder ? folder : "/tmp") + "/nibblet-find-window-bench.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const uint8 magic[] = {0xDE, 0xAD, 0xBE, 0xEF};
    if (fd < 0 || ftruncate(fd, kSize) != 0 || pwrite(fd, magic, 4, kSize - 7) != 4) {
        if (fd >= 0)
            close(fd);
        unlink(path.c_str());
        state.SkipWithError("the file system refuses a sparse file of 1 TiB");
        return;
    }
    close(fd);
    // One window more, so that closing this one never ends the program.
    windows.fetch_add(1);
    auto* window = new NibbletWindow(BRect(75, 75, 598, 367), path.c_str());
    window->Show();
    testdriver::WaitIdle(window);
    BHexView* view = window->hexview;
    for (auto _ : state) {
        testdriver::RunOnLooper(window, [&] {
            view->GotoPosition(0);
            view->SetSelection(-1, -1);
        });
        const uint64 published = testdriver::PublishCount(window);
        BMessage run(kMsgFindRun);
        run.AddString("text", "DE AD BE EF");
        run.AddBool("hex", true);
        const auto start = std::chrono::steady_clock::now();
        testdriver::PostToWindow(window, &run);
        testdriver::WaitUntil(
            [&] {
                return view->selstart == kSize - 7 && !window->IsFinding() &&
                       testdriver::PublishCount(window) > published;
            },
            5000);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    testdriver::PostToWindow(window, B_QUIT_REQUESTED);
    testdriver::WaitUntil([&] { return !testdriver::IsAlive(window); }, 5000);
    windows.fetch_sub(1);
    unlink(path.c_str());
}

BENCHMARK(BM_FindNearTheEnd_1TiB)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    BApplication app("application/x-vnd.QZ.Nibblet-bench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
