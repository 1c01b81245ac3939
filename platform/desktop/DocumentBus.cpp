// SPDX-License-Identifier: MIT
#include "DocumentBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QEvent>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AppDefs.h"
#include "ApplicationPrivate.h"
#include "BusThreadRelease.h"
#include "DocumentNames.h"
#include "DocumentsWaiting.h"
#include "Entry.h"
#include "Lifecycle.h"
#include "Looper.h"
#include "MainThread.h"
#include "Message.h"
#include "NativeWindow.h"
#include "OpenSizeLimit.h"
#include "PlatformContext.h"
#include "WindowInternal.h"

namespace platform {
namespace {
// The call that a start by the bus was made for has been handled.
void StartCallHandled();
}  // namespace
}  // namespace platform

namespace platform::documents {

namespace {

// A hand-over larger than this comes from a faulty sender, not a desktop.
constexpr size_t kMaxHandOverBytes = 64 * 1024 * 1024;

std::string HostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

// Posts the files among the URIs as one B_REFS_RECEIVED, in their order;
// URIs that name no local file are left out. False when none was left.
bool PostRefs(const std::vector<std::string>& uris, BLooper* looper, BHandler* handler)
{
    const std::string host = HostName();
    BMessage refs(B_REFS_RECEIVED);
    bool any = false;
    for (const std::string& uri : uris) {
        std::string path;
        if (!PathFromUri(uri, host, &path))
            continue;
        const entry_ref ref(path.c_str());
        refs.AddRef("refs", &ref);
        any = true;
    }
    if (any)
        PostHandOver(&refs, looper, handler);
    return any;
}

// Numbers the connections of services on buses of their own.
int gServices = 0;

// Runs after every message the application has been posted so far: its
// messages wait in the main thread's queue, and this joins them.
void AfterPostedMessages(std::function<void()> call)
{
    platform::RunOnMainInTurn(std::move(call));
}

}  // namespace

// The object served at the name's path.
class Service : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    Service(const std::string& signature, BLooper* looper, BHandler* handler,
            const std::string& busAddress)
        : fLooper(looper),
          fHandler(handler),
          fBusName(BusNameFor(signature)),
          fPrivateBus(!busAddress.empty()),
          fBus(busAddress.empty()
                   ? QDBusConnection::sessionBus()
                   : QDBusConnection::connectToBus(QString::fromStdString(busAddress),
                                                   QStringLiteral("documents %1").arg(++gServices)))
    {
        if (fBusName.empty()) {
            fprintf(stderr, "The signature %s gives no bus name: documents cannot be handed to it\n",
                    signature.c_str());
            return;
        }
        QDBusConnection& bus = fBus;
        if (!bus.isConnected())
            return;  // no session: a launcher starts a new instance instead
        const QString path = QString::fromStdString(ObjectPathFor(fBusName));
        const QString name = QString::fromStdString(fBusName);
        // The object first: whoever sees the name can call it at once.
        if (!bus.registerObject(path, this, QDBusConnection::ExportAllSlots)) {
            fprintf(stderr, "Cannot serve %s on the session bus\n", fBusName.c_str());
            return;
        }
        fRegistered = true;
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        fOwnsName = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }

    ~Service() override
    {
        QDBusConnection& bus = fBus;
        if (fOwnsName)
            bus.unregisterService(QString::fromStdString(fBusName));
        if (fRegistered)
            bus.unregisterObject(QString::fromStdString(ObjectPathFor(fBusName)));
        if (fPrivateBus)
            QDBusConnection::disconnectFromBus(fBus.name());
    }

    bool OwnsName() const { return fOwnsName; }
    const std::string& BusName() const { return fBusName; }

public slots:
    // Started again: the application comes to the front, as the platform
    // does when a running application is launched once more.
    void Activate(const QVariantMap& platformData)
    {
        ReleaseCall();
        QWidget* front = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                front = widget;
        }
        if (front) {
            front->raise();
            front->activateWindow();
        }
        StartCallHandled();
    }

    // The files reach the application as one message. The answer goes out
    // once that message was handled, and never when the application ended
    // first: the caller then knows whether the files arrived.
    void Open(const QStringList& uris, const QVariantMap& platformData)
    {
        const QString why = WhyOpenTooLarge(uris);
        ReleaseCall(!why.isEmpty());
        // An application that is quitting would close the new windows with
        // the others: the sender is told to try again, and finds the name
        // free once this instance has gone.
        if (ApplicationQuitting()) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"),
                           QStringLiteral("The application is ending: hand the files to the "
                                          "next instance"));
            return;
        }
        if (!why.isEmpty()) {
            sendErrorReply(QDBusError::LimitsExceeded, why);
            TellOpenTooLargeOnce(why);
            return;
        }
        std::vector<std::string> list;
        list.reserve(size_t(uris.size()));
        // D-Bus strings are UTF-8 by the bus's own rule, so this gives the
        // URIs' bytes back exactly; paths come from their escapes alone.
        for (const QString& uri : uris)
            list.push_back(uri.toUtf8().toStdString());
        PostRefs(list, fLooper, fHandler);
        setDelayedReply(true);
        // The answer holds on to the call until it goes.
        auto answer = std::make_shared<QDBusMessage>(message().createReply());
        QDBusConnection bus = connection();
        AfterPostedMessages([answer, bus] {
            bus.send(*answer);
            ReleaseOnBusThread(bus, answer.get());
        });
        StartCallHandled();
    }

    // The desktop entry declares no actions.
    void ActivateAction(const QString& action, const QVariantList& parameter,
                        const QVariantMap& platformData)
    {
        ReleaseCall();
        sendErrorReply(QDBusError::NotSupported,
                       QStringLiteral("No action \"%1\": the application has none").arg(action));
    }

private:
    // The call served now is freed on the bus thread (BusThreadRelease.h).
    void ReleaseCall(bool giveBack = false)
    {
        QDBusMessage call = message();
        ReleaseOnBusThread(connection(), &call, giveBack);
    }

    BLooper* fLooper;
    BHandler* fHandler;
    std::string fBusName;
    bool fPrivateBus;
    QDBusConnection fBus;
    bool fRegistered = false;
    bool fOwnsName = false;
};

DocumentBus::DocumentBus(const std::string& signature, BLooper* looper, BHandler* handler,
                         const std::string& busAddress)
    : fService(std::make_unique<Service>(signature, looper, handler, busAddress))
{
}

DocumentBus::~DocumentBus() = default;

bool DocumentBus::OwnsName() const
{
    return fService->OwnsName();
}

const std::string& DocumentBus::BusName() const
{
    return fService->BusName();
}

namespace {

// The documents of an inherited pipe, read on the main thread as they come.
class PipeReader {
public:
    PipeReader(int fd, BLooper* looper, BHandler* handler)
        : fFd(fd), fLooper(looper), fHandler(handler)
    {
        fcntl(fFd, F_SETFD, FD_CLOEXEC);
        fcntl(fFd, F_SETFL, fcntl(fFd, F_GETFL) | O_NONBLOCK);
        fNotifier = std::make_unique<QSocketNotifier>(fFd, QSocketNotifier::Read);
        QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [this] { ReadMore(); });
    }

    ~PipeReader() { Close(); }

    // Reads until the pipe ends or the timeout passes, without the event
    // loop; true when it has ended. What is left is read as it comes.
    bool ReadUntilEnd(int timeoutMs)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            ReadMore();
            if (fFd < 0)
                return true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready = {fFd, POLLIN, 0};
            if (poll(&ready, 1, int(left.count())) < 0 && errno != EINTR)
                return false;
        }
    }

private:
    void ReadMore()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(fFd, buffer, sizeof buffer);
            if (n > 0) {
                fReceived.append(buffer, size_t(n));
                if (fReceived.size() > kMaxHandOverBytes) {
                    fprintf(stderr, "The documents handed over are too many: none is opened\n");
                    Close();
                    return;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return;
            if (n == 0) {
                // The launcher wrote everything: only now is the last name
                // known to be whole.
                PostRefs(SplitUriList(fReceived), fLooper, fHandler);
            }
            Close();
            return;
        }
    }

    void Close()
    {
        fNotifier.reset();
        if (fFd >= 0)
            close(fFd);
        fFd = -1;
    }

    int fFd;
    BLooper* fLooper;
    BHandler* fHandler;
    std::string fReceived;
    std::unique_ptr<QSocketNotifier> fNotifier;
};

// The application's two ways of taking documents, in the platform's
// context (main thread only). The application's destructor closes both in an
// ordinary end; when the display is lost the toolkit ends the program from
// inside its event loop, and the context, left then, is not destroyed with
// the program's static objects after the bus connection has gone.
struct HandOvers : PlatformContext::Part {
    std::unique_ptr<PipeReader> pipeReader;
    std::unique_ptr<DocumentBus> applicationBus;
};

HandOvers& Handed(const char* function = __builtin_FUNCTION())
{
    return PlatformContext::Get<HandOvers>(function);
}

// The descriptor that kDocumentsFdVariable names when it is a pipe, or -1.
// The variable is cleared either way.
int InheritedPipe()
{
    const char* value = getenv(kDocumentsFdVariable);
    if (!value)
        return -1;
    char* end = nullptr;
    errno = 0;
    const long fd = strtol(value, &end, 10);
    const bool number = errno == 0 && end != value && *end == '\0' && fd > 2 && fd < INT_MAX;
    unsetenv(kDocumentsFdVariable);
    // Only a pipe: a number that names anything else was not meant for us.
    struct stat info = {};
    if (!number || fstat(int(fd), &info) != 0 || !S_ISFIFO(info.st_mode))
        return -1;
    return int(fd);
}

}  // namespace

void TakeInheritedDocuments(BLooper* looper, BHandler* handler)
{
    const int fd = InheritedPipe();
    if (fd >= 0)
        Handed().pipeReader = std::make_unique<PipeReader>(fd, looper, handler);
}

}  // namespace platform::documents

namespace platform {

namespace {

// The start's state, in the platform's context (main thread only).
struct StartState : PlatformContext::Part {
    // One application at a time, made and destroyed on the main thread.
    BLooper* documentsOwner = nullptr;
    // Calls that wait for the documents handed over at start.
    bool pending = false;
    std::vector<std::function<void()>> afterStart;
    // The application and its signature, while its bus name waits for the
    // start.
    std::string signature;
    BLooper* looper = nullptr;
    // Started by the bus: the call the start was made for is awaited.
    bool awaitingCall = false;
};

StartState& Start(const char* function = __builtin_FUNCTION())
{
    return PlatformContext::Get<StartState>(function);
}

// The launcher writes the documents as soon as it has started the program,
// so they are there by the time the application is made; a launcher that
// takes longer delays the start by this much at most.
constexpr int kStartDocumentsMs = 2000;

// How long what waits for the start's documents waits for their windows to
// reach the screen: a desktop that keeps one from being exposed (another
// workspace) must not keep the rest from the user.
constexpr int kStartWindowsMs = 1000;

// Whether every window shown so far is on screen: shown by the desktop and
// exposed, which paints its first picture at once.
bool WindowsOnScreen()
{
    if (PendingShows() > 0)
        return false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!qobject_cast<NativeWindow*>(widget) || !widget->isVisible())
            continue;
        if (QWindow* handle = widget->windowHandle(); handle && !handle->isExposed())
            return false;
    }
    return true;
}

void RunAfterStart();

// Waits until the windows of the start are on screen, looking again whenever
// a window is shown, exposed or hidden, and at the deadline; then runs what
// waits for the start, once, and goes.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(int deadlineMs) : QObject(QCoreApplication::instance())
    {
        QTimer::singleShot(deadlineMs, this, [this] { Finish(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Expose:
            case QEvent::DeferredDelete:
                // Looked at once the event has done its work.
                if (!fLookPending) {
                    fLookPending = true;
                    QMetaObject::invokeMethod(this, [this] {
                        fLookPending = false;
                        if (WindowsOnScreen())
                            Finish();
                    }, Qt::QueuedConnection);
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Finish()
    {
        if (fDone)
            return;
        fDone = true;
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
        RunAfterStart();
    }

    bool fLookPending = false;
    bool fDone = false;
};

void TakeBusName(BLooper* application, const std::string& signature)
{
    if (!signature.empty())
        documents::Handed().applicationBus =
            std::make_unique<documents::DocumentBus>(signature, application);
}

// Started by the session bus for a call to its name (the desktop's D-Bus
// activation), the program gets that call once it owns the name, with the
// files of an Open; it may come after the loop's first turn. What the start
// shows waits for it as for a pipe's documents, this long at most.
constexpr int kStartCallMs = 2000;

void EndStart();

void AwaitStartCall()
{
    const char* starter = getenv("DBUS_STARTER_BUS_TYPE");
    const bool byTheBus = starter && strcmp(starter, "session") == 0;
    // The programs this one starts were not started by the bus.
    unsetenv("DBUS_STARTER_BUS_TYPE");
    unsetenv("DBUS_STARTER_ADDRESS");
    const std::unique_ptr<documents::DocumentBus>& bus = documents::Handed().applicationBus;
    if (!byTheBus || !bus || !bus->OwnsName())
        return;
    Start().awaitingCall = Start().pending = true;
    QTimer::singleShot(kStartCallMs, QCoreApplication::instance(), [] { StartCallHandled(); });
}

void StartCallHandled()
{
    if (std::exchange(Start().awaitingCall, false))
        EndStart();
}

void RunAfterStart()
{
    StartState& start = Start();
    if (start.looper && start.looper == start.documentsOwner)
        TakeBusName(start.looper, start.signature);
    start.looper = nullptr;
    start.pending = false;
    std::vector<std::function<void()>> calls = std::exchange(start.afterStart, {});
    for (std::function<void()>& call : calls)
        call();
}

// The documents of the start have been posted: what waits for them runs once
// the application has handled them and the windows it opened for them are on
// screen. Their threads draw them and the main thread shows them, so that
// anything the main thread did first would come between the file and the
// user.
void EndStart()
{
    documents::AfterPostedMessages([] {
        if (WindowsOnScreen()) {
            RunAfterStart();
            return;
        }
        // What the windows do on screen wakes the look again; a timer at the
        // deadline ends the wait for those that never show.
        auto* watch = new ShowWatch(kStartWindowsMs);
        QCoreApplication::instance()->installEventFilter(watch);
    });
}

}  // namespace

void OpenApplicationDocuments(BLooper* application, const char* signature)
{
    documents::Handed().applicationBus.reset();
    documents::Handed().pipeReader.reset();
    Start().documentsOwner = application;
    const std::string name = signature ? signature : "";
    // The documents of an inherited pipe first: they are posted before
    // anything the constructor goes on to do. The launcher that started this
    // program waits until it owns its name, and then knows that it has taken
    // them; meanwhile it lets no other launch start another instance. So the
    // name, with its round trips to the bus, waits until the files' windows
    // are on screen.
    const int fd = documents::InheritedPipe();
    if (fd >= 0) {
        Start().pending = true;
        Start().looper = application;
        Start().signature = name;
        std::unique_ptr<documents::PipeReader>& reader = documents::Handed().pipeReader;
        reader = std::make_unique<documents::PipeReader>(fd, application, nullptr);
        reader->ReadUntilEnd(kStartDocumentsMs);
        EndStart();
        return;
    }
    TakeBusName(application, name);
    AwaitStartCall();
}

void CloseApplicationDocuments(BLooper* application)
{
    if (Start().documentsOwner != application)
        return;
    documents::Handed().applicationBus.reset();
    documents::Handed().pipeReader.reset();
    Start().documentsOwner = Start().looper = nullptr;
    Start().awaitingCall = false;
}

void AfterStartDocuments(std::function<void()> call)
{
    if (!Start().pending) {
        call();
        return;
    }
    Start().afterStart.push_back(std::move(call));
}

}  // namespace platform

#include "DocumentBus.moc"
