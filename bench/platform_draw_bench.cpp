// SPDX-License-Identifier: MIT
// The drawing of the layer: a full-HD view's worth of DrawChar calls, at
// device pixel ratio 1 and 2 (on their own, and on a fill, whose cost alone is
// measured too), publishing a full-HD frame, and the memory an
// 8K window takes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Application.h"
#include "TestDriver.h"
#include "View.h"
#include "Window.h"

namespace {

// 1920 x 1080 in 7 x 14 cells: 274 x 77 cells, about 15,000 DrawChar calls
// for a hex dump of that size (three a byte).
constexpr int kChars = 15000;

class PlainView : public BView {
public:
    explicit PlainView(BRect frame) : BView(frame, "plain", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
    {
        SetFont(be_fixed_font);
    }

    void DrawChars()
    {
        const rgb_color colours[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
        for (int i = 0; i < kChars; i++) {
            if (i % 1000 == 0)
                SetHighColor(colours[(i / 1000) % 3]);
            DrawChar(char(32 + i % 95), BPoint(float((i % 274) * 7), float(11 + (i / 274) * 14)));
        }
    }
};

// The same characters as a view draws them after filling its background, as
// text mostly is. The fill is timed with them: the canvas fills large areas
// only as text is drawn on them.
class FilledView : public PlainView {
public:
    using PlainView::PlainView;
    void Fill() { FillRect(Bounds(), B_SOLID_LOW); }
    // The fill as far down as the characters reach: one character on their
    // last line writes the rows above it.
    void FillToLastLine()
    {
        Fill();
        DrawChar('.', BPoint(0, float(11 + ((kChars - 1) / 274) * 14)));
    }
};

struct FullHd {
    BWindow* window;
    PlainView* view;
};

FullHd& Window()
{
    static FullHd hd = [] {
        auto* window = new BWindow(BRect(0, 0, 1919, 1079), "bench", B_TITLED_WINDOW, 0);
        auto* view = new PlainView(window->Bounds());
        window->AddChild(view);
        window->Show();
        testdriver::WaitIdle(window);
        return FullHd{window, view};
    }();
    return hd;
}

void DrawChars(benchmark::State& state, double ratio)
{
    FullHd& hd = Window();
    testdriver::SetDevicePixelRatio(hd.window, ratio);
    for (auto _ : state) {
        const double micros = testdriver::TimeOnWindow(hd.window, [&] { hd.view->DrawChars(); },
                                                       false);
        state.SetIterationTime(micros / 1e6);
    }
    state.counters["chars"] = kChars;
}

void BM_DrawChar_FullHd_Ratio1(benchmark::State& state) { DrawChars(state, 1); }
void BM_DrawChar_FullHd_Ratio2(benchmark::State& state) { DrawChars(state, 2); }
void BM_DrawChar_FullHd_Ratio1_5(benchmark::State& state) { DrawChars(state, 1.5); }

struct FilledFullHd {
    BWindow* window;
    FilledView* view;
};

FilledFullHd& FilledWindow()
{
    static FilledFullHd hd = [] {
        auto* window = new BWindow(BRect(0, 0, 1919, 1079), "filled", B_TITLED_WINDOW, 0);
        auto* view = new FilledView(window->Bounds());
        window->AddChild(view);
        window->Show();
        testdriver::WaitIdle(window);
        return FilledFullHd{window, view};
    }();
    return hd;
}

void DrawCharsOnFill(benchmark::State& state, double ratio)
{
    FilledFullHd& hd = FilledWindow();
    testdriver::SetDevicePixelRatio(hd.window, ratio);
    FilledView* view = hd.view;
    for (auto _ : state) {
        const double micros = testdriver::TimeOnWindow(hd.window, [&] {
            view->Fill();
            view->DrawChars();
        }, false);
        state.SetIterationTime(micros / 1e6);
    }
    state.counters["chars"] = kChars;
}

void BM_DrawCharOnFill_FullHd_Ratio1(benchmark::State& state) { DrawCharsOnFill(state, 1); }
void BM_DrawCharOnFill_FullHd_Ratio2(benchmark::State& state) { DrawCharsOnFill(state, 2); }

// The fill of DrawCharOnFill alone: what it costs beyond is the characters'.
void FillAlone(benchmark::State& state, double ratio)
{
    FilledFullHd& hd = FilledWindow();
    testdriver::SetDevicePixelRatio(hd.window, ratio);
    FilledView* view = hd.view;
    for (auto _ : state) {
        const double micros = testdriver::TimeOnWindow(hd.window, [&] { view->FillToLastLine(); },
                                                       false);
        state.SetIterationTime(micros / 1e6);
    }
}

void BM_FillAlone_FullHd_Ratio1(benchmark::State& state) { FillAlone(state, 1); }
void BM_FillAlone_FullHd_Ratio2(benchmark::State& state) { FillAlone(state, 2); }

void Publish(benchmark::State& state, double ratio)
{
    FullHd& hd = Window();
    testdriver::SetDevicePixelRatio(hd.window, ratio);
    for (auto _ : state) {
        const double micros = testdriver::TimeOnWindow(
            hd.window, [&] { hd.view->FillRect(BRect(0, 0, 0, 0)); }, true);
        state.SetIterationTime(micros / 1e6);
    }
}

void BM_Publish_FullHd_Ratio1(benchmark::State& state) { Publish(state, 1); }
void BM_Publish_FullHd_Ratio2(benchmark::State& state) { Publish(state, 2); }

// Resident memory of the process in MiB, from the kernel's status file.
double ResidentMiB(const char* field)
{
    double kib = 0;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[256];
        const size_t length = strlen(field);
        while (fgets(line, sizeof(line), status))
            if (strncmp(line, field, length) == 0)
                kib = atof(line + length);
        fclose(status);
    }
    return kib / 1024;
}

// What a window of 7680 x 4320 adds to the resident memory once shown,
// drawn on, published twice and painted by the desktop side; one picture of
// it is 126.6 MiB.
void BM_Window8K_Memory(benchmark::State& state)
{
    for (auto _ : state) {
        testdriver::ProcessEvents(50);
        const double before = ResidentMiB("VmRSS:");
        auto* window = new BWindow(BRect(0, 0, 7679, 4319), "8K", B_TITLED_WINDOW, 0);
        auto* view = new FilledView(window->Bounds());
        window->AddChild(view);
        window->Show();
        testdriver::WaitIdle(window);
        for (int round = 0; round < 2; round++) {
            testdriver::TimeOnWindow(window, [&] {
                view->Fill();
                view->DrawChars();
            }, true);
            testdriver::ProcessEvents(100);
        }
        const double after = ResidentMiB("VmRSS:");
        state.counters["rss_added_MiB"] = after - before;
        state.counters["peak_MiB"] = ResidentMiB("VmHWM:");
        state.counters["picture_MiB"] = 7680.0 * 4320 * 4 / (1 << 20);
        testdriver::RunOnLooper(window, [window] { window->Quit(); });
        testdriver::ProcessEvents(50);
    }
}

BENCHMARK(BM_DrawChar_FullHd_Ratio1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawChar_FullHd_Ratio2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawChar_FullHd_Ratio1_5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCharOnFill_FullHd_Ratio1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawCharOnFill_FullHd_Ratio2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAlone_FullHd_Ratio1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAlone_FullHd_Ratio2)->UseManualTime()->Unit(benchmark::kMillisecond);
// A fixed count: a publish of one changed pixel takes microseconds, and the
// library would size the count by that while each round trip to the
// window's thread takes far longer.
BENCHMARK(BM_Publish_FullHd_Ratio1)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Publish_FullHd_Ratio2)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window8K_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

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
