#include "DocumentChannel.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "AppDefs.h"
#include "Entry.h"
#include "Looper.h"
#include "MainThread.h"
#include "Message.h"

namespace platform::documents {

namespace {

// Only the user's own processes may hand documents over. The socket's
// permissions keep others out already; the kernel's word on the peer also
// holds where permissions are not checked.
bool FromSameUser(QLocalSocket* socket)
{
    struct ucred peer = {};
    socklen_t length = sizeof peer;
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == geteuid();
}

// A path that can name a file of this system: absolute (the sender's
// working folder means nothing here) and without NUL, which no path holds.
bool IsUsablePath(const std::string& path)
{
    return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

// Taking the name over must be one step for all processes of the user, or
// two starting at once could each remove the other's socket.
class ClaimLock {
public:
    explicit ClaimLock(const std::string& socketPath)
    {
        fFd = open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fFd < 0)
            return;
        // Bounded: a process stuck while holding it must not stop us from
        // starting, only from listening.
        for (int attempt = 0; attempt < 200; attempt++) {
            if (flock(fFd, LOCK_EX | LOCK_NB) == 0) {
                fHeld = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~ClaimLock()
    {
        if (fFd >= 0)
            close(fFd);  // releases the lock
    }
    bool Held() const { return fHeld; }

private:
    int fFd = -1;
    bool fHeld = false;
};

// Whether some process listens on the socket now.
bool SomeoneListens(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    const bool connected = probe.waitForConnected(1000);
    probe.abort();
    return connected;
}

}  // namespace

class Listener {
public:
    Listener(const std::string& signature, BLooper* looper, BHandler* handler)
        : fLooper(looper), fHandler(handler)
    {
        fPath = SocketPath(signature);
        if (fPath.empty()) {
            fprintf(stderr, "No runtime folder: documents cannot be handed to %s\n",
                    signature.c_str());
            return;
        }
        const QString name = QFile::decodeName(QByteArray::fromStdString(fPath));
        ClaimLock lock(fPath);
        if (!lock.Held() || SomeoneListens(name))
            return;
        // A socket left by an instance that ended without closing it.
        QLocalServer::removeServer(name);
        fServer = std::make_unique<QLocalServer>();
        fServer->setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(fServer.get(), &QLocalServer::newConnection, fServer.get(),
                         [this] { AcceptPending(); });
        if (!fServer->listen(name)) {
            fprintf(stderr, "Cannot listen for documents on %s: %s\n", fPath.c_str(),
                    fServer->errorString().toLocal8Bit().constData());
            fServer.reset();
        }
    }

    ~Listener()
    {
        // Connections not yet answered go with the server: their senders see
        // the connection close without an answer and know nothing arrived.
        if (fServer)
            fServer->close();
    }

    bool IsListening() const { return fServer && fServer->isListening(); }
    const std::string& Path() const { return fPath; }

private:
    // Closes without an answer: the sender learns that nothing arrived.
    static void Drop(QLocalSocket* socket)
    {
        socket->abort();
        socket->deleteLater();
    }

    void AcceptPending()
    {
        while (QLocalSocket* socket = fServer->nextPendingConnection()) {
            if (!FromSameUser(socket)) {
                Drop(socket);
                continue;
            }
            Accept(socket);
        }
    }

    void Accept(QLocalSocket* socket)
    {
        // The connection's state lives on the socket, which the server owns:
        // closing the server takes everything with it.
        auto received = std::make_shared<QByteArray>();
        auto handled = std::make_shared<bool>(false);
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, socket, [socket] { Drop(socket); });
        deadline->start(kHandOverTimeoutMs);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket, received, handled, deadline] {
                             const QByteArray chunk = socket->readAll();
                             if (*handled)
                                 return;  // one hand-over per connection
                             received->append(chunk);
                             std::vector<std::string> paths;
                             const std::string_view bytes(received->constData(),
                                                          size_t(received->size()));
                             switch (DecodeHandOver(bytes, &paths)) {
                                 case DecodeResult::kIncomplete:
                                     return;
                                 case DecodeResult::kInvalid:
                                     Drop(socket);
                                     return;
                                 case DecodeResult::kComplete:
                                     break;
                             }
                             *handled = true;
                             deadline->stop();
                             Deliver(paths, socket);
                         });
    }

    void Deliver(const std::vector<std::string>& paths, QLocalSocket* socket)
    {
        BMessage refs(B_REFS_RECEIVED);
        for (const std::string& path : paths) {
            if (!IsUsablePath(path))
                continue;
            const entry_ref ref(path.c_str());
            refs.AddRef("refs", &ref);
        }
        if (refs.HasField("refs"))
            fLooper->PostMessage(&refs, fHandler);
        // The application's messages are posted events of the main thread;
        // this one joins them after the message: the answer goes out once
        // the message was handled, and never when the application ended
        // first.
        QPointer<QLocalSocket> guard(socket);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard] {
                if (!guard)
                    return;
                guard->write(&kHandOverDone, 1);
                guard->flush();
                guard->disconnectFromServer();
            },
            Qt::QueuedConnection);
    }

    BLooper* fLooper;
    BHandler* fHandler;
    std::string fPath;
    std::unique_ptr<QLocalServer> fServer;
};

DocumentChannel::DocumentChannel(const std::string& signature, BLooper* looper,
                                 BHandler* handler)
    : fListener(std::make_unique<Listener>(signature, looper, handler))
{
}

DocumentChannel::~DocumentChannel() = default;

bool DocumentChannel::IsListening() const
{
    return fListener->IsListening();
}

const std::string& DocumentChannel::Path() const
{
    return fListener->Path();
}

}  // namespace platform::documents

namespace platform {

namespace {

// One application at a time, made and destroyed on the main thread.
BLooper* gChannelOwner = nullptr;
std::unique_ptr<documents::DocumentChannel> gApplicationChannel;

}  // namespace

void OpenApplicationDocumentChannel(BLooper* application, const char* signature)
{
    if (!signature || !*signature)
        return;
    gApplicationChannel.reset();
    gChannelOwner = application;
    gApplicationChannel = std::make_unique<documents::DocumentChannel>(signature, application);
}

void CloseApplicationDocumentChannel(BLooper* application)
{
    if (gChannelOwner != application)
        return;
    gApplicationChannel.reset();
    gChannelOwner = nullptr;
}

}  // namespace platform
