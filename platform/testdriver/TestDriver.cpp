// SPDX-License-Identifier: MIT
#include "TestDriver.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

#include "Application.h"
#include "InterfaceDefs.h"
#include "LooperPort.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "NativeWindow.h"
#include "Window.h"
#include "WindowInternal.h"
#include "WindowPrivate.h"
#include "WindowRegistry.h"

#include "AlertDriver.h"
#include "FileUrl.h"
#include "PanelDriver.h"
#include "TimeScale.h"
#include "ThreadChecks.h"

namespace testdriver {

namespace {

std::mutex gReporterLock;
TimeoutReporter gReporter;

void ReportTimeout(const std::string& what, const std::source_location& where)
{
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

// The desktop widget of a window that is alive, or null; main thread. The
// window and its widget share a surface that is found by the window's
// address alone, so nothing is read from the pointer; the widget is this
// thread's own.
platform::NativeWindow* LiveNative(BWindow* window)
{
    return window ? platform::NativeOf(window) : nullptr;
}

// A copy of the title of a window that is alive, from the surface it shares
// with its widget; empty when it is gone.
std::string TitleOfLive(BWindow* window)
{
    std::shared_ptr<platform::WindowSurface> surface = platform::SurfaceOf(window);
    return surface ? surface->Title() : std::string();
}

}  // namespace

void SetTimeoutReporter(TimeoutReporter reporter)
{
    std::lock_guard guard(gReporterLock);
    gReporter = std::move(reporter);
}

void ProcessEvents(int ms)
{
    platform::AssertMainThread();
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
    auto done = std::make_shared<std::atomic<bool>>(false);
    platform::QueueEntry entry;
    entry.task = [function, done] {
        function();
        *done = true;
    };
    if (!port->Push(std::move(entry)))
        return true;  // the looper has quit: nothing is left to wait for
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

// Input is injected between Before() and WaitAfter(): the wait lasts until
// the window has handled the input, or has asked a question that the test is
// to answer. Both the port and the count of questions are taken before the
// input, which may close the window or ask at once; the port is what the
// wait holds, never the window.
struct InputWait {
    std::shared_ptr<platform::LooperPort> port;
    int alerts = 0;
    std::string what;
};

// The port of a window found alive; none when it has gone.
// The queue of a window that is alive, from the surface it shares with its
// widget: the window itself is not read.
std::shared_ptr<platform::LooperPort> LivePort(BWindow* window)
{
    std::shared_ptr<platform::WindowSurface> surface = platform::SurfaceOf(window);
    return surface ? surface->Port() : nullptr;
}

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
    entry.task = [done] { *done = true; };
    if (!wait.port->Push(std::move(entry)))
        return true;
    return WaitUntil(
        [&wait, done] {
            if (done->load() || CountAlerts() > wait.alerts)
                return true;
            return wait.port->IsClosed();
        },
        timeoutMs);
}

// A wait after input, which gives the caller no result: a timeout is
// reported with the caller's place.
void WaitAfter(const std::optional<InputWait>& wait, const std::source_location& here,
               int timeoutMs = 5000)
{
    if (wait && !WaitHandled(*wait, timeoutMs))
        ReportTimeout(wait->what + " within " + std::to_string(Scaled(timeoutMs)) + " ms", here);
}

}  // namespace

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
        return WaitUntil([done] { return done->load(); }, timeoutMs);
    }
    if (!looper->IsRunning()) {
        function();  // a window that was never shown has no thread yet
        return true;
    }
    return RunThroughPort(PortOf(looper), function, timeoutMs);
}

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
    return RunOnLooper(looper, [] {}, timeoutMs);
}

bool WaitIdle(BWindow* window, int timeoutMs)
{
    return RunOnLooper(window, [] {}, timeoutMs);
}

bool PostToWindow(BWindow* window, BMessage* message)
{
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
    const InputWait wait{std::move(port), CountAlerts(), {}};
    if (window->PostMessage(message, handler) != B_OK)
        return false;
    return WaitHandled(wait, timeoutMs);
}

namespace {

// The window's widget, made the active one: input goes where the desktop
// sends it, to the active window. A window still to be shown may take the
// activation after this one got it, and on a busy machine that can come
// late: then this window must be seen active twice in a row, a little apart.
// Null when the window has gone, before or meanwhile.
QPointer<platform::NativeWindow> Native(BWindow* window)
{
    platform::AssertMainThread();
    ProcessEvents(0);
    QPointer<platform::NativeWindow> native = LiveNative(window);
    if (native && native->isActiveWindow() && platform::PendingShows() == 0)
        return native;
    int seenActive = 0;
    for (int round = 0; native && seenActive < 2 && round < 50; round++) {
        if (!native->isActiveWindow()) {
            seenActive = 0;
            native->activateWindow();
            QWidget* focus = native->focusWidget();
            (focus ? focus : native.data())->setFocus(Qt::ActiveWindowFocusReason);
            WaitUntil([&native] { return !native || native->isActiveWindow(); }, 5000);
        }
        ProcessEvents(20);
        seenActive = native && native->isActiveWindow() ? seenActive + 1 : 0;
    }
    return native;
}

QPointer<QWindow> Handle(BWindow* window)
{
    QPointer<platform::NativeWindow> native = Native(window);
    return native ? native->windowHandle() : nullptr;
}

Qt::KeyboardModifiers ToQt(uint32 modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & B_SHIFT_KEY)
        result |= Qt::ShiftModifier;
    if (modifiers & B_COMMAND_KEY)
        result |= Qt::ControlModifier;
    if (modifiers & B_CONTROL_KEY)
        result |= Qt::MetaModifier;
    if (modifiers & B_OPTION_KEY)
        result |= Qt::AltModifier;
    return result;
}

Qt::Key SpecialKey(uint32 key)
{
    switch (key) {
        case B_LEFT_ARROW: return Qt::Key_Left;
        case B_RIGHT_ARROW: return Qt::Key_Right;
        case B_UP_ARROW: return Qt::Key_Up;
        case B_DOWN_ARROW: return Qt::Key_Down;
        case B_PAGE_UP: return Qt::Key_PageUp;
        case B_PAGE_DOWN: return Qt::Key_PageDown;
        case B_BACKSPACE: return Qt::Key_Backspace;
        case B_TAB: return Qt::Key_Tab;
        case B_ENTER: return Qt::Key_Return;
        case B_ESCAPE: return Qt::Key_Escape;
        case B_DELETE: return Qt::Key_Delete;
        case B_HOME: return Qt::Key_Home;
        case B_END: return Qt::Key_End;
        case B_INSERT: return Qt::Key_Insert;
        case B_FUNCTION_KEY: return Qt::Key_F1;
        default: return Qt::Key_unknown;
    }
}

Qt::MouseButton ToQtButton(uint32 buttons)
{
    if (buttons & B_PRIMARY_MOUSE_BUTTON)
        return Qt::LeftButton;
    if (buttons & B_SECONDARY_MOUSE_BUTTON)
        return Qt::RightButton;
    if (buttons & B_TERTIARY_MOUSE_BUTTON)
        return Qt::MiddleButton;
    return Qt::NoButton;
}

QPoint ToQPoint(BPoint where)
{
    return QPoint(int(where.x), int(where.y));
}

}  // namespace

void KeyClick(BWindow* window, uint32 key, uint32 modifiers, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a key");
    const Qt::Key special = SpecialKey(key);
    if (special != Qt::Key_unknown)
        QTest::keyClick(handle, special, ToQt(modifiers));
    else
        QTest::keyClick(handle, char(key), ToQt(modifiers));
    WaitAfter(wait, here);
}

void TypeText(BWindow* window, const char* utf8, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle || !utf8)
        return;
    const std::optional<InputWait> wait = Before(window, "typed text");
    for (char32_t c : QString::fromUtf8(utf8).toStdU32String()) {
        if (!handle)
            break;  // a key closed the window
        if (c < 0x80) {
            QTest::keyClick(handle, char(c));
        } else {
            const QString text = QString::fromUcs4(&c, 1);
            QTest::sendKeyEvent(QTest::Press, handle, Qt::Key_unknown, text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, handle, Qt::Key_unknown, text, Qt::NoModifier);
        }
    }
    WaitAfter(wait, here);
}

void Shortcut(BWindow* window, char letter, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a shortcut");
    QTest::keyClick(handle, char(tolower(letter)), Qt::ControlModifier);
    WaitAfter(wait, here);
}

void MouseMove(BWindow* window, BPoint where, uint32, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a pointer move");
    QTest::mouseMove(handle, ToQPoint(where));
    WaitAfter(wait, here);
}

void MouseDown(BWindow* window, BPoint where, uint32 buttons, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a button press");
    QTest::mousePress(handle, ToQtButton(buttons), Qt::NoModifier, ToQPoint(where));
    WaitAfter(wait, here);
}

void MouseUp(BWindow* window, BPoint where, uint32 buttons, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a button release");
    QTest::mouseRelease(handle, ToQtButton(buttons), Qt::NoModifier, ToQPoint(where));
    WaitAfter(wait, here);
}

void Click(BWindow* window, BPoint where, uint32 buttons, Here here)
{
    MouseDown(window, where, buttons, here);
    MouseUp(window, where, buttons, here);
}

void ClickWithModifiers(BWindow* window, BPoint where, uint32 modifiers, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    {
        const std::optional<InputWait> wait = Before(window, "a button press");
        QTest::mousePress(handle, Qt::LeftButton, ToQt(modifiers), ToQPoint(where));
        WaitAfter(wait, here);
    }
    const std::optional<InputWait> wait = Before(window, "a button release");
    QTest::mouseRelease(handle, Qt::LeftButton, ToQt(modifiers), ToQPoint(where));
    WaitAfter(wait, here);
}

void Wheel(BWindow* window, BPoint where, int angle, int pixels, uint32 modifiers, Here here)
{
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "a wheel turn");
    const QPointF at(where.x, where.y);
    QWheelEvent event(at, native->mapToGlobal(at), QPoint(0, pixels), QPoint(0, angle),
                      Qt::NoButton, ToQt(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(native, &event);
    WaitAfter(wait, here);
}

void MouseLeave(BWindow* window, Here here)
{
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "the pointer leaving");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(native, &leave);
    WaitAfter(wait, here);
}

std::string FileUrl(const std::string& path)
{
    return PercentEncodedFileUrl(path);
}

namespace {

// The data of a drop from another program, as the window system hands it
// over: the bytes as sent. (QMimeData's own setData would parse the list
// into URLs by text first.)
class ForeignUriList : public QMimeData {
public:
    explicit ForeignUriList(QByteArray list) : fList(std::move(list)) {}

    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& type) const override
    {
        return type == QLatin1String("text/uri-list");
    }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override
    {
        if (type != QLatin1String("text/uri-list"))
            return QVariant();
        if (wanted.id() == QMetaType::QByteArray)
            return fList;
        QVariantList urls;
        for (const QByteArray& line : fList.split('\n'))
            if (!line.trimmed().isEmpty())
                urls.append(QUrl::fromEncoded(line.trimmed()));
        return urls;
    }

private:
    QByteArray fList;
};

}  // namespace

void DropUriList(BWindow* window, const std::string& list, BPoint where, Here here)
{
    const QPointer<platform::NativeWindow> native = Native(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "a drop");
    ForeignUriList mime(QByteArray::fromStdString(list));
    QDragEnterEvent enter(ToQPoint(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(native, &enter);
    if (enter.isAccepted() && native) {
        QDropEvent drop(QPointF(where.x, where.y), Qt::CopyAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(native, &drop);
    }
    WaitAfter(wait, here);
}

void DropFiles(BWindow* window, const std::vector<std::string>& paths, BPoint where, Here here)
{
    std::string list;
    for (const std::string& path : paths)
        list += FileUrl(path) + "\r\n";
    DropUriList(window, list, where, here);
}

void RefuseThreadStarts(int count)
{
    platform::RefuseThreadStarts(count);
}

void CloseWindow(BWindow* window)
{
    if (platform::NativeWindow* native = LiveNative(window))
        native->close();
    ProcessEvents();
}

void ResizeWindow(BWindow* window, int width, int height, Here here)
{
    QPointer<platform::NativeWindow> native = LiveNative(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "a resize");
    native->resize(width, height);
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

rgb_color Picture::AtDevice(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return rgb_color{0, 0, 0, 0};
    const uint32 pixel = argb[size_t(y) * size_t(width) + size_t(x)];
    return rgb_color{uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), uint8(pixel >> 24)};
}

rgb_color Picture::At(int x, int y) const
{
    return AtDevice(int(x * dpr), int(y * dpr));
}

namespace {

Picture ToPicture(const QImage& source, double dpr)
{
    Picture picture;
    if (source.isNull())
        return picture;
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    picture.width = image.width();
    picture.height = image.height();
    picture.dpr = dpr;
    picture.argb.resize(size_t(picture.width) * size_t(picture.height));
    for (int y = 0; y < picture.height; y++)
        memcpy(&picture.argb[size_t(y) * size_t(picture.width)], image.constScanLine(y),
               size_t(picture.width) * 4);
    return picture;
}

}  // namespace

bool Picture::SavePng(const char* path) const
{
    QImage image(reinterpret_cast<const uchar*>(argb.data()), width, height, width * 4,
                 QImage::Format_ARGB32);
    return image.save(QString::fromUtf8(path), "PNG");
}

Picture PublishedFrame(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return {};
    QImage image = native->Published();
    return ToPicture(image, image.devicePixelRatio());
}

Picture GrabWindow(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return {};
    QPixmap pixmap = native->grab();
    return ToPicture(pixmap.toImage(), pixmap.devicePixelRatio());
}

uint64 PublishCount(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    return native ? native->PublishCount() : 0;
}

std::chrono::steady_clock::time_point LastPublishTime(BWindow* window)
{
    platform::NativeWindow* native = LiveNative(window);
    return native ? native->Surface()->LastPublishTime() : std::chrono::steady_clock::time_point();
}

// The three below run on the window's thread, where the window lives while
// its task runs.
double DevicePixelRatio(BWindow* window)
{
    double ratio = 1;
    RunOnLooper(window,
                [&] { ratio = platform::WindowAccess::Private(window)->canvas.DevicePixelRatio(); });
    return ratio;
}

void SetDevicePixelRatio(BWindow* window, double ratio)
{
    RunOnLooper(window, [window, ratio] {
        auto* win = platform::WindowAccess::Private(window);
        win->canvas.Resize(win->canvas.Width(), win->canvas.Height(), ratio);
        win->DrawAll();
    });
}

double TimeOnWindow(BWindow* window, const std::function<void()>& function, bool publish)
{
    double micros = 0;
    RunOnLooper(window, [&] {
        auto* win = platform::WindowAccess::Private(window);
        const auto start = std::chrono::steady_clock::now();
        function();
        if (publish)
            win->Publish();
        micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count();
    });
    return micros;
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
    function(window);
    return true;
}

std::string DescribeState()
{
    std::ostringstream out;
    const std::vector<BWindow*> windows = platform::WindowsSnapshot();
    out << "windows: " << windows.size() << "\n";
    for (BWindow* window : windows) {
        platform::NativeWindow* native = LiveNative(window);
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
