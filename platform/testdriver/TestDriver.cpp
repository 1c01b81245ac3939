// SPDX-License-Identifier: MIT
// Waiting for windows and loopers, posting to them, and finding them alive.
#include "TestDriver.h"

#include <QApplication>
#include <QPointer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "Application.h"
#include "LooperPort.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "NativeWindow.h"
#include "Window.h"
#include "WindowInternal.h"
#include "WindowRegistry.h"
#include "WindowSurface.h"

#include "AlertDriver.h"
#include "DriverWaits.h"
#include "PanelDriver.h"
#include "TimeScale.h"
#include "ThreadChecks.h"
#include "ThreadChecks.h"

namespace testdriver {

namespace {

// Guards gReporter, and is held only while it is copied or replaced.
std::mutex gReporterLock;
TimeoutReporter gReporter;

}  // namespace

void ReportTimeout(const std::string& what, const std::source_location& where)
{
    // Copied under the lock but called after it is released: a reporter that sets another one, or
    // runs into a timeout itself, would otherwise lock the same mutex twice.
    TimeoutReporter reporter;
    {
        std::lock_guard guard(gReporterLock);
        reporter = gReporter;
    }
    if (reporter) {
        reporter(what, where);
        return;
    }
    fprintf(stderr, "%s:%u: timed out: %s\n%s", where.file_name(), unsigned(where.line()),
            what.c_str(), DescribeState().c_str());
}

platform::NativeWindow* LiveNative(BWindow* window)
{
    return window ? platform::NativeOf(window) : nullptr;
}

std::string TitleOfLive(BWindow* window)
{
    // Holding the surface keeps it alive while the title is read. An empty result may mean an
    // untitled window or one that has gone; WindowTitle tells the two apart.
    std::shared_ptr<platform::WindowSurface> surface = platform::SurfaceOf(window);
    return surface ? surface->Title() : std::string();
}

void SetTimeoutReporter(TimeoutReporter reporter)
{
    std::lock_guard guard(gReporterLock);
    gReporter = std::move(reporter);
}

void ProcessEvents(int ms)
{
    platform::AssertMainThread();
    // With 0 or less, one pass over what is queued; otherwise events are served for the whole
    // scaled time, as the condition below never holds.
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    platform::ServeEventsUntil([] { return false; }, Scaled(ms));
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // Conditions of tests may change without a post: look every 1 ms too.
    return platform::ServeEventsUntil(condition, Scaled(timeoutMs), 1);
}

namespace {

// Runs the task on the port's looper and waits until it ran or the looper
// has quit. Input may close a window, so waits after input hold the port,
// never the window.
bool RunThroughPort(const std::shared_ptr<platform::LooperPort>& port,
                    const std::function<void()>& function, int timeoutMs)
{
    // Shared with the task, not a local: after a timeout the task may still run, when this call
    // has long returned. The function is copied into the task for the same reason.
    auto done = std::make_shared<std::atomic<bool>>(false);
    platform::QueueEntry entry;
    entry.task = [function, done] {
        function();
        *done = true;
    };
    if (!port->Push(std::move(entry)))
        return true;  // the looper has quit: nothing is left to wait for
    // A looper that quits before the task's turn ends the wait too, so true does not prove that
    // the function ran.
    return WaitUntil(
        [&port, done] {
            if (done->load())
                return true;
            return port->IsClosed();
        },
        timeoutMs);
}

std::shared_ptr<platform::LooperPort> PortOf(BLooper* looper)
{
    return platform::LooperAccess::Private(looper)->port;
}

}  // namespace

// The port is shared, so a caller can go on asking it whether the looper has quit after the window
// itself is gone.
std::shared_ptr<platform::LooperPort> LivePort(BWindow* window)
{
    std::shared_ptr<platform::WindowSurface> surface = platform::SurfaceOf(window);
    return surface ? surface->Port() : nullptr;
}

// To be called before the input is sent. It keeps what WaitAfter needs without the window: the
// port, the number of alerts now, and the words for a timeout report. A window already gone gives
// nullopt, and WaitAfter then does nothing.
std::optional<InputWait> Before(BWindow* window, const char* what)
{
    std::shared_ptr<platform::LooperPort> port = LivePort(window);
    if (!port)
        return std::nullopt;
    return InputWait{std::move(port), CountAlerts(),
                     std::string(what) + " handled by \"" + TitleOfLive(window) + "\""};
}

bool WaitHandled(const InputWait& wait, int timeoutMs)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    platform::QueueEntry entry;
    // A marker that joins the queue behind what the input has already put there; once it runs, the
    // looper has got past that.
    entry.task = [done] { *done = true; };
    if (!wait.port->Push(std::move(entry)))
        return true;
    return WaitUntil(
        [&wait, done] {
            // An alert that the input brought up can hold the looper until it is answered, and the
            // marker with it. So more alerts than before, say 1 then and 2 now, also count as
            // handled.
            if (done->load() || CountAlerts() > wait.alerts)
                return true;
            return wait.port->IsClosed();
        },
        timeoutMs);
}

void WaitAfter(const std::optional<InputWait>& wait, const std::source_location& here,
               int timeoutMs)
{
    // The report names the scaled time, which is how long the wait really took, and the caller's
    // place in the test.
    if (wait && !WaitHandled(*wait, timeoutMs))
        ReportTimeout(wait->what + " within " + std::to_string(Scaled(timeoutMs)) + " ms", here);
}

bool RunOnLooper(BLooper* looper, const std::function<void()>& function, int timeoutMs)
{
    if (looper == be_app) {
        // Through the same queue as the application's messages, so that
        // everything posted to it before has been handled when this runs.
        auto done = std::make_shared<std::atomic<bool>>(false);
        platform::RunOnMainInTurn([function, done] {
            function();
            *done = true;
        });
        // The application has no port to watch here, so only the task itself or the timeout ends
        // this wait.
        return WaitUntil([done] { return done->load(); }, timeoutMs);
    }
    if (!looper->IsRunning()) {
        function();  // a window that was never shown has no thread yet
        return true;
    }
    return RunThroughPort(PortOf(looper), function, timeoutMs);
}

// For a window that may have gone: the port and the widget are looked up first, and IsRunning() is
// called on the window only when its widget was found. A window that has gone gives true without a
// run, so results the function fills in keep their initial values.
bool RunOnLooper(BWindow* window, const std::function<void()>& function, int timeoutMs)
{
    std::shared_ptr<platform::LooperPort> port = LivePort(window);
    if (!port)
        return true;  // gone: nothing is left to wait for
    // A window that was never shown has no thread yet; while its widget
    // lives, so does the window.
    if (LiveNative(window) && !window->IsRunning()) {
        function();
        return true;
    }
    return RunThroughPort(port, function, timeoutMs);
}

bool WaitIdle(BLooper* looper, int timeoutMs)
{
    // The empty task does nothing but take its turn; when it has run, the looper has reached it in
    // the queue.
    return RunOnLooper(looper, [] {}, timeoutMs);
}

bool WaitIdle(BWindow* window, int timeoutMs)
{
    return RunOnLooper(window, [] {}, timeoutMs);
}

bool PostToWindow(BWindow* window, BMessage* message)
{
    // The lookup comes first, so that a window that has gone is not called. False means gone or
    // that the post was refused.
    return LiveNative(window) && window->PostMessage(message) == B_OK;
}

bool PostToWindow(BWindow* window, uint32 what)
{
    return LiveNative(window) && window->PostMessage(what) == B_OK;
}

bool PostAndWait(BLooper* looper, BMessage* message, BHandler* handler, int timeoutMs)
{
    if (looper == be_app) {
        if (looper->PostMessage(message, handler) != B_OK)
            return false;
        return WaitIdle(looper, timeoutMs);
    }
    // Alerts are counted before the post: the message may bring one up before WaitHandled starts
    // looking. The text stays empty because a timeout here is only returned, not reported.
    const InputWait wait{PortOf(looper), CountAlerts(), {}};
    if (looper->PostMessage(message, handler) != B_OK)
        return false;
    return WaitHandled(wait, timeoutMs);
}

bool PostAndWait(BWindow* window, BMessage* message, BHandler* handler, int timeoutMs)
{
    std::shared_ptr<platform::LooperPort> port = LivePort(window);
    if (!port)
        return false;
    // Holds the port from before the post, since the message may close the window; from then on
    // only the port is used.
    const InputWait wait{std::move(port), CountAlerts(), {}};
    if (window->PostMessage(message, handler) != B_OK)
        return false;
    return WaitHandled(wait, timeoutMs);
}

#ifdef NIBBLET_TEST_HOOKS
void RefuseThreadStarts(int count)
{
    platform::RefuseThreadStarts(count);
}

void EndLooperThreads(int ms)
{
    // Set before the threads are told to quit, so that it already applies when they end.
    platform::SetLooperThreadsOverdue(ms);
    platform::QuitLooperThreads();
    platform::WaitForLooperThreads(-1);
}

void EndAllThreads(int ms)
{
    platform::SetLooperThreadsOverdue(ms);
    platform::EndAllThreads();
}
#endif

// Closes through the widget, as the desktop does, and serves events. It does not wait for the
// window's looper, so the window may still be alive on return.
void CloseWindow(BWindow* window)
{
    if (platform::NativeWindow* native = LiveNative(window))
        native->close();
    ProcessEvents();
}

void ResizeWindow(BWindow* window, int width, int height, Here here)
{
    // A pointer that turns null with the widget, as the wait below serves events that may delete
    // it.
    QPointer<platform::NativeWindow> native = LiveNative(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "a resize");
    native->resize(width, height);
    // Two waits in turn: first the widget must have the size, then WaitAfter lets the window's
    // looper handle it. A size that is not reached is reported, and the second wait still follows.
    const bool resized = WaitUntil(
        [&native, width, height] {
            return !native || (native->width() == width && native->height() == height);
        },
        2000);
    if (!resized)
        ReportTimeout("the window resized to " + std::to_string(width) + "x" +
                          std::to_string(height) + " within " + std::to_string(Scaled(2000)) +
                          " ms",
                      here);
    WaitAfter(wait, here);
}

std::vector<BWindow*> Windows()
{
    return platform::WindowsSnapshot();
}

bool IsAlive(BWindow* window)
{
    // Compared, never read: the registry's copy may hold windows that went
    // since it was taken.
    for (BWindow* each : platform::WindowsSnapshot())
        if (each == window)
            return true;
    return false;
}

BWindow* FindWindow(const char* title)
{
    if (!title)
        return nullptr;
    // The first match in the registry's order wins when titles repeat. Each window is checked to
    // be live before its title is compared, so that one that has gone cannot match an empty title.
    for (BWindow* window : platform::WindowsSnapshot())
        if (LiveNative(window) && TitleOfLive(window) == title)
            return window;
    return nullptr;
}

std::optional<std::string> WindowTitle(BWindow* window)
{
    if (!LiveNative(window))
        return std::nullopt;
    return TitleOfLive(window);
}

bool WithWindow(BWindow* window, const std::function<void(BWindow*)>& function)
{
    if (!LiveNative(window))
        return false;
    // Runs at once on the calling thread, not on the window's looper; true means that it ran.
    function(window);
    return true;
}

// The state as text for a timeout report: one line for each window, such as "Untitled" active,
// then windows still to be shown if there are some, the alerts and the panel.
std::string DescribeState()
{
    std::ostringstream out;
    const std::vector<BWindow*> windows = platform::WindowsSnapshot();
    out << "windows: " << windows.size() << "\n";
    for (BWindow* window : windows) {
        platform::NativeWindow* native = LiveNative(window);
        // The list is a copy, so a window in it may have gone. It is still in the count above but
        // is not asked for its title.
        if (!native) {
            out << "  (closing)\n";
            continue;
        }
        out << "  \"" << TitleOfLive(window) << "\"" << (native->isVisible() ? "" : " hidden")
            << (native->isActiveWindow() ? " active" : "") << "\n";
    }
    if (const int showing = platform::PendingShows())
        out << "windows still to be shown: " << showing << "\n";
    out << DescribeAlerts() << DescribePanel();
    return out.str();
}

}  // namespace testdriver
