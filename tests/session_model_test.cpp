// SPDX-License-Identifier: MIT
// Random user sessions on real editor windows, checked against a reference
// model (model/SessionModel.h) after every event: keys with and without
// Shift, the wheel, hexadecimal and character entry, the entry mode, clicks, drags,
// colour clicks, the Selection commands, undo and redo, AutoSave, both dialogs, "Yes", "No"
// and "Cancel" to the save question, resizes and closing, over files of 0, 1, 16383,
// 16384, 16385 bytes and 100 KiB, and sparse files of 2^32 + 3000 bytes and
// 5 GiB (skipped where the file system refuses them), whose sessions also go
// to their ends and across 2^31 and 2^32 and cut and grow them there. After
// every event the view's state is read on the window's thread and the file is
// read from disk (of a sparse file, its data regions and the bytes the model
// holds); now and then the header and the cursor box are read back in pixels.
//
// A failing seed is printed with its event; replay it with
//   NIBBLET_SEED=<seed> NIBBLET_EVENTS=<events> session_model_test
// (NIBBLET_VERBOSE=1 lists the events; NIBBLET_PICTURES=<folder> saves the
// pictures of a pixel check that fails). NIBBLET_SEEDS=<first>:<count> runs
// many seeds, as scripts/soak does. A watchdog aborts, with the seed, when
// no event completes for 30 s (NIBBLET_WATCHDOG_SECONDS).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "BHexView.h"
#include "DialogCodes.h"
#include "FilePosWindow.h"
#include "FileSizeWindow.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuBar.h"
#include "MenuDriver.h"
#include "MenuItem.h"
#include "MenuNative.h"
#include "Message.h"
#include "NibbletWindow.h"
#include "SaveAnswers.h"
#include "TempFile.h"
#include "LiveWindows.h"
#include "TestDriver.h"
#include "Waits.h"
#include "TextControl.h"
#include "View.h"
#include "Window.h"
#include "model/SessionModel.h"

namespace {

constexpr uint32 kPing = FourCC('P', 'I', 'N', 'G');
constexpr int64 k2G = int64(1) << 31;
constexpr int64 k4G = int64(1) << 32;
constexpr int64 kFileSizes[] = {0, 1, 16383, 16384, 16385, 100 * 1024, k4G + 3000, 5 * (k4G / 4)};
// Files from this size on are made sparse and checked by their data regions.
constexpr int64 kSparseFrom = int64(64) << 20;
constexpr rgb_color kRed{255, 0, 0, 255};

int64 FileSizeOfSeed(uint64 seed)
{
    return kFileSizes[seed % (sizeof kFileSizes / sizeof kFileSizes[0])];
}

long EnvNumber(const char* name, long fallback)
{
    const char* text = getenv(name);
    return text && *text ? strtol(text, nullptr, 10) : fallback;
}

// An editor window that tells when it has handled everything posted before
// a ping, and counts the dialogs' reports.
//
// The test driver's input functions take the count of open questions after
// the input has been delivered and served; a question that the window asks
// at once is then already counted, and the wait runs into its timeout. Input
// that the model expects to raise a question is therefore held back briefly,
// so that the question opens after the driver has counted.
class SessionWindow : public NibbletWindow {
public:
    using NibbletWindow::NibbletWindow;
    void DispatchMessage(BMessage* message, BHandler* handler) override
    {
        const bool command = (message->what >> 16) == ((uint32('N') << 8) | 'I');
        const bool input = message->what == B_KEY_DOWN || message->what == B_MOUSE_WHEEL_CHANGED;
        if ((input || command) && holdBack.exchange(false))
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        NibbletWindow::DispatchMessage(message, handler);
    }
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kPing) {
            pings++;
            return;
        }
        NibbletWindow::MessageReceived(message);
        if (message->what == kMsgFileSizeDone)
            sizeDone++;
        else if (message->what == kMsgFilePosDone)
            posDone++;
    }
    std::atomic<int> pings{0};
    std::atomic<int> sizeDone{0};
    std::atomic<int> posDone{0};
    std::atomic<bool> holdBack{false};
    int pingsSent = 0;
};

// Draws one header text as the hex view draws its header, for comparing
// the pixels of the two.
class HeaderProbe : public BView {
public:
    explicit HeaderProbe(BRect frame) : BView(frame, "probe", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
    {
        SetFont(be_fixed_font);
    }
    void Draw(BRect) override
    {
        SetLowColor(make_color(255, 255, 255));
        SetHighColor(make_color(0, 0, 0));
        FillRect(Bounds(), B_SOLID_LOW);
        font_height height;
        be_fixed_font->GetHeight(&height);
        DrawString(text.c_str(), BPoint(0, height.ascent + height.leading));
    }
    std::string text;
};

class Random {
public:
    // Neighbouring seeds start far apart in the sequence.
    explicit Random(uint64 seed) : fState(seed)
    {
        fState = Next() ^ 0x632BE59BD9B4E019ull;
    }
    uint64 Next()
    {
        uint64 z = (fState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int64 Below(int64 n) { return n <= 0 ? 0 : int64(Next() % uint64(n)); }
    int64 Between(int64 low, int64 high) { return low + Below(high - low + 1); }
    bool Chance(int percent) { return Below(100) < percent; }

private:
    uint64 fState;
};

// Aborts the run, with the seed and the event, when no event completes in
// time: a stuck window would otherwise hang the test until ctest kills it.
class Watchdog {
public:
    Watchdog() : fLimit(EnvNumber("NIBBLET_WATCHDOG_SECONDS", 30)), fThread([this] { Run(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard guard(fLock);
            fStop = true;
        }
        fWake.notify_all();
        fThread.join();
    }
    // An event starts; the one before it was the given one.
    void Starting(uint64 seed, int event, const std::string& before)
    {
        std::lock_guard guard(fLock);
        fSeed = seed;
        fEvent = event;
        fWhat = before;
        fLast = std::chrono::steady_clock::now();
    }

private:
    void Run()
    {
        std::unique_lock guard(fLock);
        while (!fStop) {
            fWake.wait_for(guard, std::chrono::milliseconds(250));
            if (fStop)
                break;
            if (std::chrono::steady_clock::now() - fLast > std::chrono::seconds(fLimit)) {
                fprintf(stderr,
                        "\nWATCHDOG: event %d of seed %llu has not completed in %ld s (the event "
                        "before it: %s)\nreplay: NIBBLET_SEED=%llu NIBBLET_EVENTS=%d "
                        "NIBBLET_VERBOSE=1\n",
                        fEvent, (unsigned long long)fSeed, fLimit, fWhat.c_str(),
                        (unsigned long long)fSeed, fEvent + 1);
                fflush(stderr);
                abort();
            }
        }
    }

    long fLimit;
    std::mutex fLock;
    std::condition_variable fWake;
    bool fStop = false;
    uint64 fSeed = 0;
    int fEvent = -1;
    std::string fWhat = "start";
    std::chrono::steady_clock::time_point fLast = std::chrono::steady_clock::now();
    std::thread fThread;
};

std::string Describe(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        char part[8];
        snprintf(part, sizeof part, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        text += part;
    }
    return text;
}

// What the real view holds, read on its window's thread.
struct RealState {
    model::ViewState view;
    bool autosave = false;
    bool hexmode = true;
    std::string title;
};

std::string CompareViews(const model::ViewState& want, const model::ViewState& got)
{
    std::ostringstream out;
    auto field = [&](const char* name, long long expected, long long actual) {
        if (expected != actual)
            out << "  " << name << ": model " << expected << ", real " << actual << "\n";
    };
    field("offset", want.offset, got.offset);
    field("filesize", want.filesize, got.filesize);
    field("len", want.len, got.len);
    field("showoffset", want.showoffset, got.showoffset);
    field("changed", want.changed, got.changed);
    field("markpos", want.markpos, got.markpos);
    field("selstart", want.selstart, got.selstart);
    field("selend", want.selend, got.selend);
    field("columns", want.grid.columns, got.grid.columns);
    field("rows", want.grid.rows, got.grid.rows);
    field("charwidth", want.grid.charwidth, got.grid.charwidth);
    field("lineheight", want.grid.lineheight, got.grid.lineheight);
    field("address cells beyond eight", want.grid.extra, got.grid.extra);
    field("entering", want.entering, got.entering);
    field("enteredbyte", want.enteredbyte, got.enteredbyte);
    field("selecting", want.selecting, got.selecting);
    field("downpos", want.downpos, got.downpos);
    field("downcol", want.downcol, got.downcol);
    field("downrow", want.downrow, got.downrow);
    field("intbuffer offset", want.intbuffer.offset, got.intbuffer.offset);
    field("intbuffer len", (long long)want.intbuffer.bytes.size(),
          (long long)got.intbuffer.bytes.size());
    if (want.intbuffer.bytes.size() == got.intbuffer.bytes.size()
        && want.intbuffer.bytes != got.intbuffer.bytes)
        out << "  intbuffer bytes differ\n";
    if (want.len == got.len) {
        for (int32 i = 0; i < want.len; i++)
            if (want.data[size_t(i)] != got.data[size_t(i)]) {
                out << "  data[" << i << "] (file position " << int64(want.offset) + i
                    << "): model " << int(want.data[size_t(i)]) << ", real "
                    << int(got.data[size_t(i)]) << "\n";
                break;
            }
    }
    for (size_t i = 0; i < want.colors.size(); i++)
        if (want.colors[i] != got.colors[i]) {
            out << "  colors[" << i << "]: model " << int(want.colors[i][0]) << ","
                << int(want.colors[i][1]) << "," << int(want.colors[i][2]) << ", real "
                << int(got.colors[i][0]) << "," << int(got.colors[i][1]) << ","
                << int(got.colors[i][2]) << "\n";
            break;
        }
    return out.str();
}

// One seeded session: a file, an editor window on it, and a model beside it.
class SessionRun {
public:
    SessionRun(uint64 seed, int events, const std::string& folder, Watchdog& watchdog)
        : fSeed(seed), fEvents(events), fRandom(seed), fWatchdog(watchdog),
          fVerbose(EnvNumber("NIBBLET_VERBOSE", 0) != 0)
    {
        fModel.path = folder + "/session-" + std::to_string(seed) + ".bin";
        const int64 size = FileSizeOfSeed(seed);
        if (size >= kSparseFrom) {
            MakeSparse(size);
        } else {
            std::vector<uint8> bytes(static_cast<size_t>(size));
            for (uint8& byte : bytes)
                byte = uint8(fRandom.Next());
            fModel.file = bytes;
            FILE* file = fopen(fModel.path.c_str(), "wb");
            if (file) {
                if (!bytes.empty())
                    fwrite(bytes.data(), 1, bytes.size(), file);
                fclose(file);
            }
        }
        fModel.ask = [this](const std::string& question) {
            // Yes, No and Cancel, the last one time in six.
            const model::Session::Answer answer = fRandom.Chance(17) ? model::Session::kCancel
                                                  : fRandom.Chance(65) ? model::Session::kYes
                                                                       : model::Session::kNo;
            fQuestions.push_back({question, answer});
            return answer;
        };
        // A box with one button: its button is the first.
        fModel.told = [this](const std::string& text) {
            fQuestions.push_back({text, model::Session::kCancel});
        };
        const font_height height = FontHeight();
        fModel.charwidth = int32(be_fixed_font->StringWidth("XXX") - be_fixed_font->StringWidth("XX"));
        fModel.lineheight = int32(height.ascent + height.descent + height.leading);
    }

    ~SessionRun()
    {
        // After a failure the window may still hold edits or a dialog.
        for (BWindow* window : testsupport::WindowsOfType<FileSizeWindow>())
            testdriver::PostToWindow(window, kMsgDialogCancel);
        for (BWindow* window : testsupport::WindowsOfType<FilePosWindow>())
            testdriver::PostToWindow(window, kMsgDialogCancel);
        if (fWindow)
            CloseRealWindow();
        if (fProbeWindow) {
            BWindow* probe = fProbeWindow;
            EXPECT_WAIT(testdriver::RunOnLooper(probe, [probe] { probe->Quit(); }));
        }
        unlink(fModel.path.c_str());
    }

    // Why the session cannot run here (the file system refuses its sparse
    // file); empty when it can.
    const std::string& Refused() const { return fRefused; }

    // Runs the events; false with a description of the first difference.
    bool Run(std::string* failure, int* completed)
    {
        *completed = 0;
        if (!OpenRealWindow(failure))
            return false;
        for (int event = 0; event < fEvents; event++) {
            fWatchdog.Starting(fSeed, event, fLog.empty() ? "none" : fLog.back());
            const auto started = std::chrono::steady_clock::now();
            const std::string what = Step();
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
            fLog.push_back(what);
            if (fLog.size() > 12)
                fLog.pop_front();
            if (fVerbose)
                printf("seed %llu event %d: %s (%.1f ms)\n", (unsigned long long)fSeed, event,
                       what.c_str(), ms);
            if (!fError.empty() || !Check(event)) {
                std::ostringstream out;
                out << "seed " << fSeed << " (file of " << FileSizeOfSeed(fSeed)
                    << " bytes), event " << event << ": " << what << "\n"
                    << fError << "last events:\n";
                for (const std::string& line : fLog)
                    out << "  " << line << "\n";
                out << "replay: NIBBLET_SEED=" << fSeed << " NIBBLET_EVENTS=" << event + 1
                    << " NIBBLET_VERBOSE=1\n";
                *failure = out.str();
                return false;
            }
            *completed = event + 1;
        }
        return true;
    }

private:
    struct Question {
        std::string text;
        model::Session::Answer answer;
    };

    // A sparse file of that size with runs of random bytes at its start,
    // around 2^31 and 2^32 and at its end; the rest is holes. A file system
    // that refuses the size, or fills it with blocks, leaves the session
    // refused.
    void MakeSparse(int64 size)
    {
        const int fd = open(fModel.path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            fRefused = "cannot make " + fModel.path;
            return;
        }
        bool ok = ftruncate(fd, off_t(size)) == 0;
        struct stat info;
        if (ok && fstat(fd, &info) == 0 && int64(info.st_blocks) * 512 > kSparseFrom) {
            fRefused = "the file system gives a sparse file of " + std::to_string(size)
                       + " bytes all its blocks";
            close(fd);
            return;
        }
        fModel.file = model::SparseFile();
        fModel.file.Resize(size);
        const int64 starts[] = {0, k2G - 9000, k4G - 20000, size - 20000};
        for (int64 start : starts) {
            std::vector<uint8> bytes(size_t(fRandom.Between(18000, 24000)));
            for (uint8& byte : bytes)
                byte = uint8(fRandom.Next());
            if (start + int64(bytes.size()) > size)
                bytes.resize(size_t(size - start));
            ok = ok && pwrite(fd, bytes.data(), bytes.size(), off_t(start)) == ssize_t(bytes.size());
            fModel.file.Write(start, bytes);
        }
        close(fd);
        if (!ok)
            fRefused = "the file system refuses a sparse file of " + std::to_string(size) + " bytes";
    }

    bool Sparse() const { return FileSizeOfSeed(fSeed) >= kSparseFrom; }

    static font_height FontHeight()
    {
        font_height height;
        be_fixed_font->GetHeight(&height);
        return height;
    }

    void Fail(const std::string& message)
    {
        if (fError.empty())
            fError = message + "\n";
    }

    // The view's size in the model's terms: it covers the window below the
    // menu bar, but for the overview bar's 16 pixels at the right, which
    // every new window shows.
    void ViewSize(double* width, double* height)
    {
        const BRect bounds = fWindow->Bounds();
        *width = double(bounds.right) - bounds.left - 16;
        *height = double(bounds.bottom) - fViewTop;
    }

    bool OpenRealWindow(std::string* failure)
    {
        fWindow = new SessionWindow(BRect(75, 75, 598, 367), fModel.path.c_str());
        fWindow->Show();
        if (!testdriver::WaitIdle(fWindow)) {
            *failure = "the editor window did not start";
            return false;
        }
        EXPECT_WAIT(testdriver::RunOnLooper(fWindow, [this] {
            fViewTop = fWindow->hexview->Frame().top;
            fAscii = fWindow->KeyMenuBar()->FindItem("Enter ASCII-Characters");
        }));
        double width = 0, height = 0;
        ViewSize(&width, &height);
        fModel.Open(width, height);
        // Where the pointer rests in a new window is not known.
        fPointerKnown = false;
        Settle();
        return true;
    }

    // Closes the real window as the user does, answering the questions the
    // model asked (or "No" once the run has failed).
    void CloseRealWindow()
    {
        SessionWindow* window = fWindow;
        fWindow = nullptr;
        AskToClose(window);
        const bool gone = testdriver::WaitUntil(
            [&] {
                if (testdriver::CountAlerts() > 0)
                    AnswerOne();
                return !testdriver::IsAlive(window);
            },
            20000);
        if (!gone)
            Fail("the editor window did not close");
        if (!fQuestions.empty())
            Fail("the model asked \"" + Describe(fQuestions.front().text)
                 + "\" but no question came before the window closed");
        fQuestions.clear();
    }

    // Answers the open question with the model's answer, after checking
    // that the model asked the same.
    void AnswerOne()
    {
        const std::string text = testdriver::WaitForAlert(1000);
        if (fQuestions.empty()) {
            Fail("a question came that the model did not ask: \"" + Describe(text) + "\"");
            EXPECT_WAIT(testsupport::DeclineAlert());
            return;
        }
        const Question expected = fQuestions.front();
        fQuestions.pop_front();
        if (text != expected.text)
            Fail("the question reads \"" + Describe(text) + "\", the model asked \""
                 + Describe(expected.text) + "\"");
        // The model's answers are the buttons from left to right.
        EXPECT_WAIT(testdriver::AnswerAlert(int32(expected.answer)));
    }

    // The close box, or File > Quit.
    void AskToClose(SessionWindow* window)
    {
        if (fRandom.Chance(50)) {
            testdriver::CloseWindow(window);
        } else {
            window->holdBack = !fQuestions.empty();
            testdriver::Shortcut(window, 'X');
        }
    }

    void HoldBackIfAsked() { fWindow->holdBack = !fQuestions.empty(); }

    // Waits until the editor window has handled everything, answering the
    // questions on the way; then every question the model asked must have
    // come.
    void Settle()
    {
        fWindow->holdBack = false;
        for (int round = 0; round < 64; round++) {
            if (testdriver::CountAlerts() > 0) {
                AnswerOne();
                continue;
            }
            const int target = ++fWindow->pingsSent;
            fWindow->PostMessage(kPing);
            const bool ok = testdriver::WaitUntil(
                [&] { return fWindow->pings.load() >= target || testdriver::CountAlerts() > 0; },
                20000);
            if (!ok) {
                Fail("the editor window did not become idle");
                return;
            }
            if (testdriver::CountAlerts() == 0) {
                if (!fQuestions.empty()) {
                    Fail("the model asked \"" + Describe(fQuestions.front().text)
                         + "\" but no question came");
                    fQuestions.clear();
                }
                return;
            }
        }
        Fail("questions without end");
    }

    RealState ReadReal()
    {
        RealState real;
        EXPECT_WAIT(testdriver::RunOnLooper(fWindow, [&] {
            BHexView* v = fWindow->hexview;
            model::ViewState& s = real.view;
            s.offset = v->offset;
            s.filesize = v->FileSize();
            s.changed = v->changed;
            s.len = v->len;
            if (v->len > 0 && v->len <= model::kWindowSize)
                std::copy(v->data, v->data + v->len, s.data.begin());
            for (int32 i = 0; i < model::kWindowSize; i++)
                s.colors[size_t(i)] = {v->colors[i][0], v->colors[i][1], v->colors[i][2]};
            s.showoffset = v->showoffset;
            s.grid = model::Grid{v->charwidth, v->lineheight, v->columns, v->rows,
                                 v->addressextra};
            s.downcol = v->downcol;
            s.downrow = v->downrow;
            s.downpos = v->downpos;
            s.markpos = v->markpos;
            s.selstart = v->selstart;
            s.selend = v->selend;
            s.enteredbyte = v->enteredbyte;
            s.entering = v->entering;
            s.selecting = v->selecting;
            if (v->intbuffer) {
                s.intbuffer.offset = v->intbuffer->offset;
                if (v->intbuffer->len > 0 && v->intbuffer->data)
                    s.intbuffer.bytes.assign(v->intbuffer->data,
                                             v->intbuffer->data + v->intbuffer->len);
            }
            real.autosave = v->autosaveitem->IsMarked();
            real.hexmode = v->hexitem->IsMarked();
            real.title = fWindow->Title();
        }));
        return real;
    }

    bool Check(int event)
    {
        if (!fError.empty())
            return false;
        const RealState real = ReadReal();
        std::string diff = CompareViews(fModel.view, real.view);
        if (real.autosave != fModel.autosave)
            diff += "  AutoSave mark: model " + std::to_string(fModel.autosave) + "\n";
        if (real.hexmode != fModel.hexmode)
            diff += "  Enter Hexadecimals mark: model " + std::to_string(fModel.hexmode) + "\n";
        if (fMouseEvent && real.title != fModel.title)
            diff += "  title: model \"" + fModel.title + "\", real \"" + real.title + "\"\n";
        diff += CompareUndoItems();
        if (!diff.empty()) {
            Fail("the view differs from the model:\n" + diff);
            return false;
        }
        if (fModel.file.size() >= kSparseFrom) {
            if (!CheckSparseDisk())
                return false;
        } else {
            const std::vector<uint8> disk = testsupport::ReadFile(fModel.path);
            const std::vector<uint8> file = fModel.file.Whole();
            if (disk != file) {
                size_t at = 0;
                while (at < disk.size() && at < file.size() && disk[at] == file[at])
                    at++;
                Fail("the file on disk differs from the model: " + std::to_string(disk.size())
                     + " bytes on disk, " + std::to_string(file.size())
                     + " in the model, first difference at " + std::to_string(at));
                return false;
            }
        }
        // A picture of a very large window is costly to copy: fewer looks.
        const int every = fModel.viewwidth * fModel.viewheight > 2e6 ? 16 : 4;
        if (event % every == every - 1 || fPixelsNow)
            return CheckPixels();
        return true;
    }

    // A file too large to read whole: its length, every data region the file
    // system reports (holes read as zeros), and the bytes the model holds. A
    // file system that reports no holes has its model's bytes and a sample
    // of the rest read instead.
    bool CheckSparseDisk()
    {
        const int64 size = fModel.file.size();
        const int fd = open(fModel.path.c_str(), O_RDONLY);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0) {
            if (fd >= 0)
                close(fd);
            Fail("the file cannot be read from disk");
            return false;
        }
        bool ok = true;
        std::string where;
        auto compare = [&](int64 first, int64 count) {
            std::vector<uint8> disk(static_cast<size_t>(count));
            const std::vector<uint8> want = fModel.file.Read(first, count);
            if (pread(fd, disk.data(), disk.size(), off_t(first)) != ssize_t(count)) {
                where = "no " + std::to_string(count) + " bytes at " + std::to_string(first);
                return false;
            }
            for (int64 i = 0; i < count; i++)
                if (disk[size_t(i)] != want[size_t(i)]) {
                    where = "first difference at " + std::to_string(first + i) + ": disk "
                            + std::to_string(disk[size_t(i)]) + ", model "
                            + std::to_string(want[size_t(i)]);
                    return false;
                }
            return true;
        };
        auto compareRange = [&](int64 first, int64 end) {
            for (int64 at = first; ok && at < end; at += 1 << 20)
                ok = compare(at, std::min<int64>(1 << 20, end - at));
        };
        if (int64(info.st_size) != size) {
            ok = false;
            where = std::to_string(int64(info.st_size)) + " bytes on disk, "
                    + std::to_string(size) + " in the model";
        }
        // The data regions, as long as they are few: a file system without
        // holes reports all of the file as one.
        int64 data = 0;
        std::vector<std::pair<int64, int64>> regions;
        for (off_t at = 0; ok && at < off_t(size);) {
            const off_t start = lseek(fd, at, SEEK_DATA);
            if (start < 0)
                break;
            off_t end = lseek(fd, start, SEEK_HOLE);
            if (end < 0 || end > off_t(size))
                end = off_t(size);
            regions.push_back({int64(start), int64(end)});
            data += int64(end - start);
            if (data > kSparseFrom)
                break;
            at = end;
        }
        if (ok && data <= kSparseFrom) {
            for (const auto& [first, end] : regions)
                compareRange(first, end);
        } else if (ok) {
            for (int i = 0; ok && i < 64; i++)
                ok = compare(fRandom.Below(size), 1);
        }
        for (const auto& [first, bytes] : fModel.file.Runs())
            if (ok)
                compareRange(first, first + int64(bytes.size()));
        close(fd);
        if (!ok)
            Fail("the file on disk differs from the model: " + where);
        return ok;
    }

    // The header line and the cursor box, as the window shows them.
    bool CheckPixels()
    {
        fPixelsNow = false;
        EXPECT_WAIT(testdriver::WaitIdle(fWindow));
        const testdriver::Picture picture = testdriver::PublishedFrame(fWindow);
        if (picture.Empty())
            return true;
        const int32 cw = fModel.view.grid.charwidth, lh = fModel.view.grid.lineheight;
        const int top = int(fViewTop);
        const int width = int(fModel.viewwidth) + 1;

        const std::string header = fModel.Header();
        if (!ProbeHeader(header))
            return false;
        const testdriver::Picture reference = testdriver::PublishedFrame(fProbeWindow);
        const int textwidth = std::min<int>(width, int(header.size()) * cw + cw);
        const int lines = std::min<int>(lh, int(fModel.viewheight) + 1);
        for (int y = 0; y < lines; y++)
            for (int x = 0; x < textwidth; x++) {
                const rgb_color a = picture.At(x, top + y), b = reference.At(x, y);
                if (a.red != b.red || a.green != b.green || a.blue != b.blue) {
                    if (const char* folder = getenv("NIBBLET_PICTURES")) {
                        picture.SavePng((std::string(folder) + "/window.png").c_str());
                        reference.SavePng((std::string(folder) + "/header.png").c_str());
                    }
                    Fail("the header does not show \"" + header + "\": pixel (" + std::to_string(x)
                         + ", " + std::to_string(y) + ") differs");
                    return false;
                }
            }

        int32 column = 0, row = 0;
        if (fModel.drawn && fModel.CursorCell(&column, &row)) {
            const int32 columns = fModel.view.grid.columns;
            const int32 extra = fModel.view.grid.extra;
            const int32 hx = (10 + extra + 3 * column) * cw,
                        ax = (10 + extra + 3 * columns + column) * cw + 2;
            const int32 y = (row + 2) * lh + top;
            const BRect boxes[] = {
                BRect(float(hx - cw / 2), float(y), float(hx + (5 * cw) / 2), float(y + lh - 1)),
                BRect(float(ax), float(y), float(ax + cw - 1), float(y + lh - 1))};
            for (const BRect& box : boxes) {
                int x = 0, yy = 0;
                if (!Outline(picture, box, kRed, &x, &yy, width)) {
                    if (const char* folder = getenv("NIBBLET_PICTURES"))
                        picture.SavePng((std::string(folder) + "/window.png").c_str());
                    Fail("the cursor box around position " + std::to_string(fModel.view.markpos)
                         + " is not red at (" + std::to_string(x) + ", " + std::to_string(yy)
                         + ")");
                    return false;
                }
            }
        }
        return true;
    }

    // Whether the outline of the rectangle is all of the colour; else the
    // first pixel that is not.
    static bool Outline(const testdriver::Picture& picture, BRect box, rgb_color colour, int* x,
                        int* y, int viewWidth)
    {
        // The box of the last character may reach past the view's right
        // edge; only the part inside the view shows (the overview bar lies
        // beyond it).
        const int width = std::min(int(picture.width / picture.dpr), viewWidth),
                  height = int(picture.height / picture.dpr);
        auto same = [&](int px, int py) {
            if (px >= width || py >= height)
                return true;
            const rgb_color c = picture.At(px, py);
            *x = px;
            *y = py;
            return c.red == colour.red && c.green == colour.green && c.blue == colour.blue;
        };
        for (int px = int(box.left); px <= int(box.right); px++)
            if (!same(px, int(box.top)) || !same(px, int(box.bottom)))
                return false;
        for (int py = int(box.top); py <= int(box.bottom); py++)
            if (!same(int(box.left), py) || !same(int(box.right), py))
                return false;
        return true;
    }

    bool ProbeHeader(const std::string& header)
    {
        const int32 lh = fModel.view.grid.lineheight;
        if (!fProbeWindow) {
            fProbeWindow = new BWindow(BRect(700, 500, 700 + 1200, 500 + 3 * lh), "header probe",
                                       B_TITLED_WINDOW, 0);
            fProbe = new HeaderProbe(fProbeWindow->Bounds());
            fProbeWindow->AddChild(fProbe);
            fProbeWindow->Show();
        }
        if (fProbe->text == header)
            return true;
        // The window publishes its picture after the task; the second wait
        // comes after that.
        return testdriver::RunOnLooper(fProbeWindow, [&] {
                   fProbe->text = header;
                   fProbe->Draw(fProbe->Bounds());
               })
               && testdriver::WaitIdle(fProbeWindow);
    }

    // --- Events -----------------------------------------------------------

    // Chooses the next event, runs it on the model and on the window, and
    // gives its description.
    std::string Step()
    {
        fMouseEvent = false;
        struct Choice {
            int weight;
            std::string (SessionRun::*run)();
        };
        static const Choice choices[] = {
            {220, &SessionRun::PlainNavigation},
            {45, &SessionRun::ShiftNavigation},
            {40, &SessionRun::WheelTurn},
            {120, &SessionRun::TypedKey},
            {25, &SessionRun::SpecialKey},
            {10, &SessionRun::WideCharacter},
            {35, &SessionRun::ChooseMode},
            {70, &SessionRun::Click},
            {60, &SessionRun::Drag},
            {10, &SessionRun::DragOut},
            {20, &SessionRun::LongDrag},
            {45, &SessionRun::ColourClick},
            {10, &SessionRun::ColourMiss},
            {20, &SessionRun::Hover},
            {10, &SessionRun::Leave},
            {40, &SessionRun::Copy},
            {30, &SessionRun::PasteSelection},
            {35, &SessionRun::PasteBuffer},
            {10, &SessionRun::Unselect},
            {25, &SessionRun::AutoSave},
            {30, &SessionRun::SizeDialog},
            {60, &SessionRun::PosDialog},
            {15, &SessionRun::PasteAtWindowEnd},
            {45, &SessionRun::Resize},
            {10, &SessionRun::CloseAndReopen},
            {35, &SessionRun::UndoKey},
            {20, &SessionRun::RedoKey},
        };
        int total = 0;
        for (const Choice& choice : choices)
            total += choice.weight;
        int64 roll = fRandom.Below(total);
        for (const Choice& choice : choices) {
            if (roll < choice.weight)
                return (this->*choice.run)();
            roll -= choice.weight;
        }
        return PlainNavigation();
    }

    std::string PlainNavigation() { return NavigationKey(false); }
    std::string ShiftNavigation() { return NavigationKey(true); }
    std::string Copy() { return SelectionCommand('C'); }
    std::string PasteSelection() { return SelectionCommand('M'); }
    std::string PasteBuffer() { return SelectionCommand('V'); }
    std::string Unselect() { return SelectionCommand('U'); }

    // The mark sent close to the end of the file window, then a paste that
    // may pass that end.
    std::string PasteAtWindowEnd()
    {
        const int64 length = int64(std::max(fModel.view.intbuffer.bytes.size(), size_t(2)));
        const std::string text = std::to_string(int64(fModel.view.offset) + 16384
                                                - fRandom.Between(1, length - 1));
        std::string what = PosDialog(text);
        if (!fError.empty())
            return what;
        return what + "; " + SelectionCommand(fRandom.Chance(70) ? 'V' : 'M');
    }

    std::string NavigationKey(bool shift)
    {
        static const uint8 keys[] = {model::kPageUp, model::kPageDown, model::kLeft,
                                     model::kRight,  model::kUp,       model::kDown};
        static const int weights[] = {10, 20, 15, 25, 10, 20};
        int64 pick = fRandom.Below(100);
        size_t index = 0;
        while (pick >= weights[index]) {
            pick -= weights[index];
            index++;
        }
        const uint8 key = keys[index];
        static const char* names[] = {"PageUp", "PageDown", "Left", "Right", "Up", "Down"};
        const int repeat = fRandom.Chance(20) ? int(fRandom.Between(2, 6)) : 1;
        for (int i = 0; i < repeat; i++) {
            fModel.Key(std::string(1, char(key)), shift);
            HoldBackIfAsked();
            testdriver::KeyClick(fWindow, key, shift ? B_SHIFT_KEY : 0);
            Settle();
        }
        return std::string(shift ? "Shift+" : "") + names[index]
               + (repeat > 1 ? " x" + std::to_string(repeat) : "");
    }

    // The wheel over the view: whole notches, a part of one as a smooth
    // wheel sends, or a touchpad's pixels; Shift held now and then.
    std::string WheelTurn()
    {
        int angle = 0, pixels = 0;
        switch (fRandom.Below(4)) {
            case 0:
            case 1:
                angle = int(fRandom.Between(1, 3)) * 120;
                break;
            case 2:
                angle = int(fRandom.Between(10, 90));
                break;
            case 3:
                pixels = int(fRandom.Between(1, 60));
                angle = pixels * 2;
                break;
        }
        if (fRandom.Chance(50)) {
            angle = -angle;
            pixels = -pixels;
        }
        const bool shift = fRandom.Chance(20);
        const Point p{int32(fRandom.Between(1, 6)), int32(fRandom.Between(1, 6))};
        fModel.Wheel(angle, pixels, shift);
        HoldBackIfAsked();
        testdriver::Wheel(fWindow, InWindow(p), angle, pixels, shift ? B_SHIFT_KEY : 0);
        Settle();
        fPixelsNow = true;
        return std::string(shift ? "Shift+" : "") + "wheel " + std::to_string(angle)
               + (pixels != 0 ? " (" + std::to_string(pixels) + " px)" : "");
    }

    std::string TypedKey()
    {
        static const char hex[] = "0123456789abcdefABCDEF";
        char c;
        if (fRandom.Chance(80))
            c = hex[fRandom.Below(sizeof hex - 1)];
        else
            c = char(fRandom.Between(0x20, 0x7E));
        fModel.Key(std::string(1, c), false);
        HoldBackIfAsked();
        testdriver::KeyClick(fWindow, uint8(c));
        Settle();
        return std::string("key '") + c + "'";
    }

    std::string SpecialKey()
    {
        static const struct {
            uint32 key;
            const char* name;
        } keys[] = {{B_BACKSPACE, "Backspace"}, {B_ENTER, "Enter"},   {B_ESCAPE, "Escape"},
                    {B_DELETE, "Delete"},       {B_TAB, "Tab"},       {B_HOME, "Home"},
                    {B_END, "End"},             {B_INSERT, "Insert"}, {B_FUNCTION_KEY, "F1"}};
        const auto& k = keys[fRandom.Below(sizeof keys / sizeof keys[0])];
        fModel.Key(std::string(1, char(k.key)), false);
        HoldBackIfAsked();
        testdriver::KeyClick(fWindow, k.key);
        Settle();
        return k.name;
    }

    std::string WideCharacter()
    {
        static const char* texts[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
        const char* text = texts[fRandom.Below(3)];
        fModel.Key(text, false);
        HoldBackIfAsked();
        testdriver::TypeText(fWindow, text);
        Settle();
        return "character " + Describe(text);
    }

    std::string ChooseMode()
    {
        if (fRandom.Chance(50)) {
            fModel.ChooseAscii();
            // Chosen as the native menu chooses it, on the main thread.
            platform::MenuAccess::Chosen(fAscii);
            Settle();
            return "Enter ASCII-Characters";
        }
        fModel.ChooseHex();
        testdriver::Shortcut(fWindow, 'H');
        Settle();
        return "Ctrl+H";
    }

    struct Point {
        int32 x, y;
    };

    BPoint InWindow(Point p) const { return BPoint(float(p.x), fViewTop + float(p.y)); }

    // A point on a byte of the page: one of its digits, the blank after
    // them, or its character.
    bool BytePoint(Point* point, int64* index = nullptr)
    {
        const model::Grid& g = fModel.view.grid;
        if (g.columns <= 0 || g.rows <= 0)
            return false;
        const int64 page = int64(g.columns) * g.rows;
        const int64 k = fRandom.Below(page);
        if (index)
            *index = k;
        const int32 column = int32(k % g.columns), row = int32(k / g.columns);
        const int64 part = fRandom.Below(4);
        const int32 cell = g.extra
                           + (part < 3 ? 10 + 3 * column + int32(part) : 10 + 3 * g.columns + column);
        point->x = cell * g.charwidth + int32(fRandom.Below(g.charwidth));
        point->y = (row + 2) * g.lineheight + int32(fRandom.Between(1, g.lineheight - 1));
        return true;
    }

    // A point of the view off the byte grid: the addresses, the header, the
    // blank right of the characters or below the last row.
    Point OffGridPoint()
    {
        const model::Grid& g = fModel.view.grid;
        const int32 width = int32(fModel.viewwidth), height = int32(fModel.viewheight);
        Point p{int32(fRandom.Between(0, width)), int32(fRandom.Between(1, std::max(1, height)))};
        if (g.columns <= 0 || g.rows <= 0)
            return p;
        const int32 address = (10 + g.extra) * g.charwidth;
        const int32 gridright = (10 + g.extra + 4 * g.columns) * g.charwidth;
        const int32 gridbottom = (g.rows + 2) * g.lineheight;
        switch (fRandom.Below(4)) {
            case 0:
                p.x = int32(fRandom.Below(address));
                break;
            case 1:
                p.y = int32(fRandom.Between(1, 2 * g.lineheight - 1));
                break;
            case 2:
                if (gridright <= width)
                    p.x = int32(fRandom.Between(gridright, width));
                else
                    p.x = int32(fRandom.Below(address));
                break;
            default:
                if (gridbottom <= height)
                    p.y = int32(fRandom.Between(gridbottom, height));
                else
                    p.y = int32(fRandom.Between(1, 2 * g.lineheight - 1));
                break;
        }
        return p;
    }

    Point AnyPoint(int offGridPercent)
    {
        Point p{0, 0};
        if (fRandom.Chance(offGridPercent) || !BytePoint(&p))
            p = OffGridPoint();
        return p;
    }

    static std::string Where(Point p)
    {
        return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }

    // The pointer goes to p, in the model as on the desktop: a move to where
    // the pointer already is reaches no window, so the title stays as it was
    // made, even where a redraw has since moved the byte cells under it (the
    // address column widens or narrows when a reload finds a new length).
    void ModelPointer(Point p)
    {
        if (fPointerKnown && fPointer.x == p.x && fPointer.y == p.y)
            return;
        fModel.MouseMoved(p.x, p.y, false);
        fPointer = p;
        fPointerKnown = true;
    }

    // The pointer rests where the action ended, so the title shows it.
    void PointerAt(Point p)
    {
        if (fPointerLeft)
            fPointerKnown = false;
        ModelPointer(p);
        // After the pointer left, a move to the place where it was last is
        // no move to the toolkit and would not reach the window: it comes
        // back by way of a neighbouring pixel, one that lies in the view.
        if (fPointerLeft)
            testdriver::MouseMove(fWindow, InWindow(Point{p.x > 0 ? p.x - 1 : p.x + 1, p.y}));
        fPointerLeft = false;
        testdriver::MouseMove(fWindow, InWindow(p));
        fMouseEvent = true;
        fPixelsNow = true;
    }

    std::string Click()
    {
        const Point p = AnyPoint(15);
        ModelPointer(p);
        fModel.MouseDown(p.x, p.y, B_PRIMARY_MOUSE_BUTTON);
        fModel.MouseUp(p.x, p.y);
        testdriver::Click(fWindow, InWindow(p), B_PRIMARY_MOUSE_BUTTON);
        PointerAt(p);
        Settle();
        return "click at " + Where(p);
    }

    std::string Drag()
    {
        const Point from = AnyPoint(10), to = AnyPoint(10);
        ModelPointer(from);
        fModel.MouseDown(from.x, from.y, B_PRIMARY_MOUSE_BUTTON);
        testdriver::MouseMove(fWindow, InWindow(from));
        testdriver::MouseDown(fWindow, InWindow(from), B_PRIMARY_MOUSE_BUTTON);
        const Point middle = AnyPoint(10);
        ModelPointer(middle);
        testdriver::MouseMove(fWindow, InWindow(middle), B_PRIMARY_MOUSE_BUTTON);
        ModelPointer(to);
        testdriver::MouseMove(fWindow, InWindow(to), B_PRIMARY_MOUSE_BUTTON);
        fModel.MouseUp(to.x, to.y);
        testdriver::MouseUp(fWindow, InWindow(to), B_PRIMARY_MOUSE_BUTTON);
        PointerAt(to);
        Settle();
        return "drag " + Where(from) + " to " + Where(to);
    }

    // A press, the page keys (with or without Shift) while the button is
    // held, and the release: selections longer than a page.
    std::string LongDrag()
    {
        const Point from = AnyPoint(5);
        ModelPointer(from);
        fModel.MouseDown(from.x, from.y, B_PRIMARY_MOUSE_BUTTON);
        testdriver::MouseMove(fWindow, InWindow(from));
        testdriver::MouseDown(fWindow, InWindow(from), B_PRIMARY_MOUSE_BUTTON);
        const int pages = int(fRandom.Between(1, 4));
        const uint8 key = fRandom.Chance(75) ? model::kPageDown : model::kPageUp;
        const bool shift = fRandom.Chance(50);
        bool asked = false;
        for (int i = 0; i < pages && fError.empty(); i++) {
            fModel.Key(std::string(1, char(key)), shift);
            asked = asked || !fQuestions.empty();
            HoldBackIfAsked();
            testdriver::KeyClick(fWindow, key, shift ? B_SHIFT_KEY : 0);
            Settle();
        }
        const Point to = AnyPoint(5);
        ModelPointer(to);
        testdriver::MouseMove(fWindow, InWindow(to), B_PRIMARY_MOUSE_BUTTON);
        // A question box that opens during the drag takes the pointer: the
        // press ends there, and the release never reaches the view.
        if (!asked)
            fModel.MouseUp(to.x, to.y);
        testdriver::MouseUp(fWindow, InWindow(to), B_PRIMARY_MOUSE_BUTTON);
        PointerAt(to);
        Settle();
        return std::string(asked ? "(asked) " : "") + "press at " + Where(from) + ", "
               + (shift ? "Shift+" : "") + (key == model::kPageDown ? "PageDown" : "PageUp")
               + " x" + std::to_string(pages) + ", release at " + Where(to);
    }

    // A drag that leaves the view before it is released: no selection.
    std::string DragOut()
    {
        const Point from = AnyPoint(5), to = AnyPoint(40);
        ModelPointer(from);
        fModel.MouseDown(from.x, from.y, B_PRIMARY_MOUSE_BUTTON);
        testdriver::MouseMove(fWindow, InWindow(from));
        testdriver::MouseDown(fWindow, InWindow(from), B_PRIMARY_MOUSE_BUTTON);
        fModel.MouseMoved(0, 0, true);
        fPointerKnown = false;
        testdriver::MouseLeave(fWindow);
        fModel.MouseUp(to.x, to.y);
        testdriver::MouseUp(fWindow, InWindow(to), B_PRIMARY_MOUSE_BUTTON);
        PointerAt(to);
        Settle();
        return "drag from " + Where(from) + " out of the view, released at " + Where(to);
    }

    std::string ColourClick()
    {
        const Point p = AnyPoint(5);
        const uint32 button = fRandom.Chance(75) ? B_SECONDARY_MOUSE_BUTTON : B_TERTIARY_MOUSE_BUTTON;
        const int clicks = fRandom.Chance(30) ? int(fRandom.Between(2, 9)) : 1;
        for (int i = 0; i < clicks; i++) {
            ModelPointer(p);
            fModel.MouseDown(p.x, p.y, int32(button));
            fModel.MouseUp(p.x, p.y);
            testdriver::Click(fWindow, InWindow(p), button);
        }
        PointerAt(p);
        Settle();
        return "colour click x" + std::to_string(clicks) + " at " + Where(p);
    }

    // A secondary press on one byte released on another: no colour.
    std::string ColourMiss()
    {
        const Point from = AnyPoint(5), to = AnyPoint(5);
        ModelPointer(from);
        fModel.MouseDown(from.x, from.y, B_SECONDARY_MOUSE_BUTTON);
        testdriver::MouseMove(fWindow, InWindow(from));
        testdriver::MouseDown(fWindow, InWindow(from), B_SECONDARY_MOUSE_BUTTON);
        ModelPointer(to);
        testdriver::MouseMove(fWindow, InWindow(to), B_SECONDARY_MOUSE_BUTTON);
        fModel.MouseUp(to.x, to.y);
        testdriver::MouseUp(fWindow, InWindow(to), B_SECONDARY_MOUSE_BUTTON);
        PointerAt(to);
        Settle();
        return "secondary press at " + Where(from) + ", release at " + Where(to);
    }

    std::string Hover()
    {
        const Point p = AnyPoint(30);
        PointerAt(p);
        Settle();
        return "pointer at " + Where(p);
    }

    std::string Leave()
    {
        fModel.MouseMoved(0, 0, true);
        fPointerKnown = false;
        testdriver::MouseLeave(fWindow);
        fPointerLeft = true;
        fMouseEvent = true;
        Settle();
        return "pointer leaves";
    }

    std::string SelectionCommand(char letter)
    {
        switch (letter) {
            case 'C': fModel.Copy(); break;
            case 'M': fModel.PasteSel(); break;
            case 'V': fModel.PasteInt(); break;
            default: fModel.Unselect(); break;
        }
        HoldBackIfAsked();
        testdriver::Shortcut(fWindow, letter);
        Settle();
        return std::string("Ctrl+") + letter;
    }

    // Edit > Undo and Redo by their keys; with nothing to do the item is
    // disabled and the key does nothing.
    std::string UndoKey()
    {
        fModel.Undo();
        HoldBackIfAsked();
        testdriver::Shortcut(fWindow, 'Z');
        Settle();
        return "Ctrl+Z";
    }

    std::string RedoKey()
    {
        fModel.Redo();
        HoldBackIfAsked();
        testdriver::Shortcut(fWindow, 'Y');
        Settle();
        return "Ctrl+Y";
    }

    // Undo and Redo are enabled exactly when the model has something to undo
    // or redo.
    std::string CompareUndoItems()
    {
        bool undo = false, redo = false;
        EXPECT_WAIT(testdriver::RunOnLooper(fWindow, [&] {
            undo = fWindow->undoitem->IsEnabled();
            redo = fWindow->redoitem->IsEnabled();
        }));
        std::string diff;
        if (undo != fModel.CanUndo())
            diff += "  Undo enabled: model " + std::to_string(fModel.CanUndo()) + "\n";
        if (redo != fModel.CanRedo())
            diff += "  Redo enabled: model " + std::to_string(fModel.CanRedo()) + "\n";
        return diff;
    }

    std::string AutoSave()
    {
        // AutoSave has no shortcut: it is chosen from the menu.
        fModel.ToggleAutoSave();
        EXPECT_WAIT(testdriver::ChooseItem(fWindow, fWindow->hexview->autosaveitem));
        Settle();
        return "File > AutoSave";
    }

    template <typename Dialog>
    Dialog* FindDialog()
    {
        Dialog* found = nullptr;
        testsupport::WaitFor(
            [&] {
                const std::vector<Dialog*> dialogs = testsupport::WindowsOfType<Dialog>();
                found = dialogs.empty() ? nullptr : dialogs.front();
                return found != nullptr;
            },
            "a dialog", 5000);
        return found;
    }

    // While a dialog is open the editor window takes no input.
    void ProbeModality()
    {
        testdriver::KeyClick(fWindow, '5');
        testdriver::Click(fWindow, InWindow(AnyPoint(0)), B_PRIMARY_MOUSE_BUTTON);
    }

    // Types the text into the dialog and ends it with OK, Cancel or the
    // close box; gives how it ended. OK with text that the file size dialog
    // refuses leaves it open: it is then ended with one of the other two.
    template <typename Dialog>
    // cutAnswer: the button for the question a cut asks after OK ("Cancel"
    // 0, "Cut" 1); -1 when none is to come. After "Cancel" the dialog stays,
    // and its Cancel button ends it.
    std::string EndDialog(Dialog* dialog, const std::string& text, int how, bool refused = false,
                          int cutAnswer = -1)
    {
        EXPECT_WAIT(testdriver::RunOnLooper(dialog, [&] { dialog->textcontrol->SetText(text.c_str()); }));
        std::string refusal;
        if (how == 0 && refused) {
            testdriver::Click(dialog, BPoint(150, 60));
            EXPECT_WAIT(testdriver::WaitIdle(dialog));
            if (!testdriver::IsAlive(dialog)) {
                Fail("the dialog closed on a text that is no size");
                return "OK";
            }
            refusal = "OK refused, ";
            how = int(fRandom.Below(2)) + 1;
        }
        if (how == 0) {
            testdriver::Click(dialog, BPoint(150, 60));
            if (cutAnswer >= 0) {
                const std::string question = testdriver::WaitForAlert();
                if (question.rfind("Cut \"" + fModel.path + "\" from ", 0) != 0) {
                    Fail("the cut asked \"" + Describe(question) + "\"");
                    return "OK";
                }
                EXPECT_WAIT(testdriver::AnswerAlert(cutAnswer));
                if (cutAnswer == 0) {
                    EXPECT_WAIT(testdriver::WaitIdle(dialog));
                    if (!testdriver::IsAlive(dialog)) {
                        Fail("the dialog closed after the cut was cancelled");
                        return "OK, cut cancelled";
                    }
                    refusal = "OK, cut cancelled, ";
                    how = 1;
                    testdriver::Click(dialog, BPoint(30, 60));
                }
            }
        } else if (how == 1)
            testdriver::Click(dialog, BPoint(30, 60));
        else
            testdriver::CloseWindow(dialog);
        const bool gone = testdriver::WaitUntil(
            [&] {
                return !testdriver::IsAlive(dialog);
            },
            10000);
        if (!gone)
            Fail("the dialog did not close");
        static const char* ends[] = {"OK", "Cancel", "close box"};
        return refusal + ends[how];
    }

    // A number in hexadecimal as a user would type it, "0x" or "0X" first.
    std::string Hex(int64 value)
    {
        char text[32];
        snprintf(text, sizeof text, fRandom.Chance(50) ? "%s0x%llx" : "%s0X%llX",
                 value < 0 ? "-" : "", static_cast<unsigned long long>(value < 0 ? -value : value));
        return text;
    }

    std::string SizeText()
    {
        const int64 size = int64(fModel.file.size());
        if (Sparse() && fRandom.Chance(50))
            return LargeSizeText(size);
        switch (fRandom.Below(14)) {
            case 0: return std::to_string(size);
            case 12: return Hex(size + fRandom.Between(-300, 300));
            case 13: return fRandom.Chance(50) ? "0x" : "1e3";
            case 1: return std::to_string(size + fRandom.Between(1, 700));
            case 2: return std::to_string(std::max<int64>(0, size - fRandom.Between(1, 700)));
            case 3: return std::to_string(fRandom.Between(0, 120000));
            case 4: return std::to_string(16384 + fRandom.Between(-2, 2));
            case 5: return std::to_string(32768 + fRandom.Between(-2, 2));
            case 6: return "0";
            case 7: return "-5";
            case 8: return fRandom.Chance(50) ? "" : "abc";
            case 9: return std::to_string(fRandom.Between(0, 3000)) + "xyz";
            case 10: return " +" + std::to_string(fRandom.Between(0, 20000));
            default: return "-99999999999";
        }
    }

    // Sizes of a sparse session: a little more or less, just above or at
    // 2^32, around 5 GiB. A grow stays sparse.
    std::string LargeSizeText(int64 size)
    {
        switch (fRandom.Below(7)) {
            case 0: return std::to_string(size + fRandom.Between(1, 5000));
            case 1: return std::to_string(std::max<int64>(0, size - fRandom.Between(1, 5000)));
            case 2: return std::to_string(k4G + 1);
            case 3: return std::to_string(k4G + fRandom.Between(-2, 2));
            case 4: return std::to_string(5 * (k4G / 4) + fRandom.Between(-1, 1));
            case 5: return Hex(k4G + fRandom.Between(0, 20000));
            default: return std::to_string(k2G + fRandom.Between(-3000, 3000));
        }
    }

    std::string SizeDialog()
    {
        std::string expected;
        const bool opens = fModel.OpenSizeDialog(&expected);
        HoldBackIfAsked();
        testdriver::Shortcut(fWindow, 'S');
        Settle();
        if (!fError.empty())
            return "Ctrl+S";
        FileSizeWindow* dialog = opens ? FindDialog<FileSizeWindow>() : nullptr;
        if (!opens || !dialog) {
            if (opens)
                Fail("no file size dialog came");
            return "Ctrl+S";
        }
        EXPECT_WAIT(testdriver::WaitIdle(dialog));
        std::string shown;
        EXPECT_WAIT(testdriver::RunOnLooper(dialog, [&] { shown = dialog->textcontrol->Text(); }));
        if (shown != expected)
            Fail("the size field shows \"" + shown + "\", the model \"" + expected + "\"");
        if (fRandom.Chance(10))
            ProbeModality();
        const std::string text = SizeText();
        const int how = int(fRandom.Below(100) < 70 ? 0 : fRandom.Below(2) + 1);
        const int done = fWindow->sizeDone.load();
        const bool refused = how == 0 && !model::Session::IsSize(text);
        // A cut asks first; "Cut" four times in five.
        int cutAnswer = -1;
        if (how == 0 && !refused
            && model::ReadNumber(text).value < int64(fModel.file.size()))
            cutAnswer = fRandom.Chance(80) ? 1 : 0;
        fModel.CloseSizeDialog(how == 0 && !refused && cutAnswer != 0, text);
        const std::string end = EndDialog(dialog, text, how, refused, cutAnswer);
        // The report may raise the save question before it counts as handled.
        if (!testdriver::WaitUntil(
                [&] {
                    if (testdriver::CountAlerts() > 0)
                        AnswerOne();
                    return fWindow->sizeDone.load() > done;
                },
                10000))
            Fail("the editor window did not get 'FSRM'");
        Settle();
        fPixelsNow = true;
        return "Ctrl+S, \"" + text + "\", " + end;
    }

    std::string PosText()
    {
        const int64 size = int64(fModel.file.size());
        const int64 page = int64(std::max(0, fModel.view.grid.columns))
                           * std::max(0, fModel.view.grid.rows);
        if (Sparse() && fRandom.Chance(50))
            return LargePosText(size, page);
        switch (fRandom.Below(16)) {
            case 0: return "0";
            case 14: return Hex(fRandom.Between(0, std::max<int64>(0, size)));
            case 15: return fRandom.Chance(50) ? "0x" : Hex(fRandom.Between(0, 4096)) + "zz";
            case 1: return std::to_string(std::max<int64>(0, size - 1));
            case 2: return std::to_string(size);
            case 3: return std::to_string(size + fRandom.Between(0, 1000));
            case 4: return std::to_string(fRandom.Between(0, std::max<int64>(0, size)));
            case 5: return std::to_string(16384 + fRandom.Between(-3, 3));
            case 6: return std::to_string(std::max<int64>(0, 16384 - page + fRandom.Between(-2, 2)));
            case 7:
                // Near the end of the file window, where pastes pass it.
                return std::to_string(int64(fModel.view.offset) + 16384
                                      - fRandom.Between(1, fRandom.Chance(50) ? 64 : 2000));
            case 8: return fRandom.Chance(50) ? "2147483647" : "99999999999";
            case 9: return std::to_string(2147483647 - fRandom.Between(0, 600));
            case 10: return "-" + std::to_string(fRandom.Between(1, 100));
            case 11: return std::to_string(fRandom.Between(0, 50)) + "xyz";
            case 12: return fRandom.Chance(50) ? "" : "abc";
            default: return std::to_string(int64(fModel.view.offset) + fModel.view.showoffset);
        }
    }

    // Positions of a sparse session: near its end, across 2^31 and 2^32 (a
    // page before them, to page over), and the data the file holds there.
    std::string LargePosText(int64 size, int64 page)
    {
        switch (fRandom.Below(8)) {
            case 0: return std::to_string(std::max<int64>(0, size - 1));
            case 1: return std::to_string(std::max<int64>(0, size - fRandom.Between(1, 3 * page + 64)));
            case 2: return Hex(std::max<int64>(0, size - fRandom.Between(1, 20000)));
            case 3: return std::to_string(k4G + fRandom.Between(-3 * page - 64, 3 * page + 64));
            case 4: return Hex(k4G - page + fRandom.Between(-2, 2));
            case 5: return std::to_string(k2G + fRandom.Between(-3 * page - 64, 3 * page + 64));
            case 6: return std::to_string(size + fRandom.Between(0, 1000));
            default: return std::to_string(k4G - fRandom.Between(1, 20000));
        }
    }

    std::string PosDialog() { return PosDialog(""); }

    // With a preset text, OK with that text; else a random end.
    std::string PosDialog(const std::string& preset)
    {
        const std::string expected = fModel.OpenPosDialog();
        testdriver::Shortcut(fWindow, 'G');
        Settle();
        if (!fError.empty())
            return "Ctrl+G";
        FilePosWindow* dialog = FindDialog<FilePosWindow>();
        if (!dialog) {
            Fail("no file position dialog came");
            return "Ctrl+G";
        }
        EXPECT_WAIT(testdriver::WaitIdle(dialog));
        std::string shown;
        EXPECT_WAIT(testdriver::RunOnLooper(dialog, [&] { shown = dialog->textcontrol->Text(); }));
        if (shown != expected)
            Fail("the position field shows \"" + shown + "\", the model \"" + expected + "\"");
        if (fRandom.Chance(10))
            ProbeModality();
        const std::string text = preset.empty() ? PosText() : preset;
        const int how = !preset.empty() ? 0 : int(fRandom.Below(100) < 75 ? 0 : fRandom.Below(2) + 1);
        const int done = fWindow->posDone.load();
        fModel.ClosePosDialog(how == 0, text);
        const std::string end = EndDialog(dialog, text, how);
        // The report may raise the save question before it counts as handled.
        if (!testdriver::WaitUntil(
                [&] {
                    if (testdriver::CountAlerts() > 0)
                        AnswerOne();
                    return fWindow->posDone.load() > done;
                },
                10000))
            Fail("the editor window did not get 'FPRM'");
        Settle();
        fPixelsNow = true;
        return "Ctrl+G, \"" + text + "\", " + end;
    }

    std::string Resize()
    {
        int width = 524, height = 293;
        switch (fRandom.Below(10)) {
            case 0:  // narrower than 14 cells: no byte columns
                width = int(fRandom.Between(40, 110));
                height = int(fRandom.Between(150, 400));
                break;
            case 1:  // lower than three lines
                width = int(fRandom.Between(200, 700));
                height = int(fViewTop) + int(fRandom.Between(8, 45));
                break;
            case 2:  // a page larger than the file window would be
                if (fRandom.Chance(25)) {
                    width = int(fRandom.Between(2700, 3200));
                    height = int(fRandom.Between(2100, 2600));
                    break;
                }
                [[fallthrough]];
            case 3:
                break;  // the size a window opens with
            default:
                width = int(fRandom.Between(150, 1000));
                height = int(fRandom.Between(80, 750));
                break;
        }
        const BRect before = fWindow->Bounds();
        testdriver::ResizeWindow(fWindow, width, height);
        Settle();
        double w = 0, h = 0;
        ViewSize(&w, &h);
        // The same size again is no resize: nothing is drawn.
        if (fWindow->Bounds() != before)
            fModel.Resize(w, h);
        fPixelsNow = true;
        return "resize to " + std::to_string(width) + " x " + std::to_string(height)
               + " (view " + std::to_string(int(w)) + " x " + std::to_string(int(h)) + ")";
    }

    std::string CloseAndReopen()
    {
        if (!fModel.Close()) {
            // "Cancel": the window stays, with its changes.
            AskToClose(fWindow);
            Settle();
            if (!testdriver::IsAlive(fWindow)) {
                fWindow = nullptr;
                Fail("the editor window closed after Cancel");
            }
            fPixelsNow = true;
            return "close, cancelled";
        }
        CloseRealWindow();
        std::string ignored;
        if (fError.empty() && !OpenRealWindow(&ignored))
            Fail(ignored);
        fPixelsNow = true;
        return "close and open again";
    }

    uint64 fSeed;
    int fEvents;
    Random fRandom;
    Watchdog& fWatchdog;
    bool fVerbose;
    model::Session fModel;
    std::deque<Question> fQuestions;
    std::deque<std::string> fLog;
    std::string fError;
    SessionWindow* fWindow = nullptr;
    BMenuItem* fAscii = nullptr;
    float fViewTop = 0;
    bool fMouseEvent = false;
    bool fPointerLeft = false;
    // Where the pointer was last sent in the view, while that is known.
    Point fPointer{0, 0};
    bool fPointerKnown = false;
    bool fPixelsNow = true;
    BWindow* fProbeWindow = nullptr;
    HeaderProbe* fProbe = nullptr;
    std::string fRefused;
};

struct Totals {
    int seeds = 0;
    long events = 0;
    int failures = 0;
    int skipped = 0;
};

// Runs the seeds, each to the end or to its first difference.
Totals RunSeeds(uint64 first, int count, int events)
{
    Totals totals;
    testsupport::TempDir dir;
    Watchdog watchdog;
    // The session's windows are not the program's last: closing one must not
    // ask the test's application to quit.
    windows.fetch_add(1);
    for (int i = 0; i < count; i++) {
        const uint64 seed = first + uint64(i);
        std::string failure;
        int completed = 0;
        bool ok;
        {
            SessionRun run(seed, events, dir.Path(), watchdog);
            if (!run.Refused().empty()) {
                printf("seed %llu skipped: %s\n", (unsigned long long)seed, run.Refused().c_str());
                totals.skipped++;
                continue;
            }
            ok = run.Run(&failure, &completed);
        }
        totals.seeds++;
        totals.events += completed + (ok ? 0 : 1);
        if (!ok) {
            totals.failures++;
            ADD_FAILURE() << failure;
            fprintf(stderr, "SESSION FAILURE %s\n", failure.c_str());
        }
    }
    windows.fetch_sub(1);
    printf("session summary: seeds=%d events=%ld failures=%d skipped=%d\n", totals.seeds,
           totals.events, totals.failures, totals.skipped);
    fflush(stdout);
    return totals;
}

bool ReplayOrSoak()
{
    return getenv("NIBBLET_SEED") || getenv("NIBBLET_SEEDS");
}

// The short budget for every CI run: two seeds per file size.
class SessionModel : public ::testing::TestWithParam<uint64> {};

TEST_P(SessionModel, RandomSessionMatchesTheModel)
{
    if (ReplayOrSoak())
        GTEST_SKIP() << "a replay or soak run chooses its own seeds";
    const int events = int(EnvNumber("NIBBLET_EVENTS", 150));
    const uint64 seed = GetParam();
    SCOPED_TRACE("file of " + std::to_string(FileSizeOfSeed(seed)) + " bytes");
    const Totals totals = RunSeeds(seed, 1, events);
    EXPECT_EQ(totals.failures, 0);
    if (totals.skipped > 0)
        GTEST_SKIP() << "the file system refuses a sparse file of " << FileSizeOfSeed(seed)
                     << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SessionModel, ::testing::Range(uint64(1), uint64(17)));

TEST(SessionReplay, SeedsFromTheEnvironment)
{
    if (!ReplayOrSoak())
        GTEST_SKIP() << "set NIBBLET_SEED=<n> or NIBBLET_SEEDS=<first>:<count>";
    const int events = int(EnvNumber("NIBBLET_EVENTS", 300));
    uint64 first = 0;
    int count = 1;
    if (const char* seeds = getenv("NIBBLET_SEEDS")) {
        first = strtoull(seeds, nullptr, 10);
        const char* colon = strchr(seeds, ':');
        count = colon ? atoi(colon + 1) : 1;
    } else {
        first = strtoull(getenv("NIBBLET_SEED"), nullptr, 10);
    }
    const Totals totals = RunSeeds(first, count, events);
    EXPECT_EQ(totals.failures, 0);
}

}  // namespace
