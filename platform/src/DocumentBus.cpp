#include "DocumentBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "DocumentNames.h"
#include "Entry.h"
#include "Looper.h"
#include "Message.h"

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
        looper->PostMessage(&refs, handler);
    return any;
}

// Numbers the connections of services on buses of their own.
int gServices = 0;

// Runs after every message the application has been posted so far: its
// messages are posted events of the main thread, and this joins them.
void AfterPostedMessages(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call),
                              Qt::QueuedConnection);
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
        QWidget* front = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                front = widget;
        }
        if (front) {
            front->raise();
            front->activateWindow();
        }
    }

    // The files reach the application as one message. The answer goes out
    // once that message was handled, and never when the application ended
    // first: the caller then knows whether the files arrived.
    void Open(const QStringList& uris, const QVariantMap& platformData)
    {
        std::vector<std::string> list;
        list.reserve(size_t(uris.size()));
        // D-Bus strings are UTF-8 by the bus's own rule, so this gives the
        // URIs' bytes back exactly; paths come from their escapes alone.
        for (const QString& uri : uris)
            list.push_back(uri.toUtf8().toStdString());
        PostRefs(list, fLooper, fHandler);
        setDelayedReply(true);
        QDBusMessage answer = message().createReply();
        QDBusConnection bus = connection();
        AfterPostedMessages([answer, bus]() mutable { bus.send(answer); });
    }

    // The desktop entry declares no actions.
    void ActivateAction(const QString& action, const QVariantList& parameter,
                        const QVariantMap& platformData)
    {
        sendErrorReply(QDBusError::NotSupported,
                       QStringLiteral("No action \"%1\": the application has none").arg(action));
    }

private:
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

std::unique_ptr<PipeReader> gPipeReader;

}  // namespace

void TakeInheritedDocuments(BLooper* looper, BHandler* handler)
{
    const char* value = getenv(kDocumentsFdVariable);
    if (!value)
        return;
    char* end = nullptr;
    errno = 0;
    const long fd = strtol(value, &end, 10);
    const bool number = errno == 0 && end != value && *end == '\0' && fd > 2 && fd < INT_MAX;
    unsetenv(kDocumentsFdVariable);
    // Only a pipe: a number that names anything else was not meant for us.
    struct stat info = {};
    if (!number || fstat(int(fd), &info) != 0 || !S_ISFIFO(info.st_mode))
        return;
    gPipeReader = std::make_unique<PipeReader>(int(fd), looper, handler);
}

}  // namespace platform::documents

namespace platform {

namespace {

// One application at a time, made and destroyed on the main thread.
BLooper* gDocumentsOwner = nullptr;
std::unique_ptr<documents::DocumentBus> gApplicationBus;

}  // namespace

void OpenApplicationDocuments(BLooper* application, const char* signature)
{
    gApplicationBus.reset();
    documents::gPipeReader.reset();
    gDocumentsOwner = application;
    if (signature && *signature)
        gApplicationBus = std::make_unique<documents::DocumentBus>(signature, application);
    documents::TakeInheritedDocuments(application);
}

void CloseApplicationDocuments(BLooper* application)
{
    if (gDocumentsOwner != application)
        return;
    gApplicationBus.reset();
    documents::gPipeReader.reset();
    gDocumentsOwner = nullptr;
}

}  // namespace platform

#include "DocumentBus.moc"
