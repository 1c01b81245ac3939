// The channel through which the desktop hands documents to a running
// application. Arguments of a program are never opened as files, so a
// launcher (platform/launchers/open-with.cpp) sends the paths over a local
// socket private to the user, named from the application's signature and the
// user id; the application posts itself one B_REFS_RECEIVED per hand-over.
//
// What travels, all numbers unsigned 32-bit big-endian:
//   'NIDC', the number of paths, then for each path its length and its bytes.
// Paths are raw bytes: any byte but NUL, blanks and newlines included. The
// application answers one byte, kHandOverDone, once the message has been
// handled; a connection that closes without it was not delivered.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <QString>
#include <QtEndian>

#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BHandler;
class BLooper;

namespace platform::documents {

constexpr uint32_t kHandOverMagic = 0x4E494443;  // 'NIDC'
constexpr char kHandOverDone = 0x06;
// Bounds that keep a faulty client from making the application allocate
// without end; a real hand-over is far below them.
constexpr uint32_t kMaxPaths = 100000;
constexpr uint32_t kMaxPathBytes = 65536;
constexpr qsizetype kMaxHandOverBytes = 64 * 1024 * 1024;
// How long a client may take to send one hand-over.
constexpr int kHandOverTimeoutMs = 10000;

// Characters of a signature that may stand in a file name as they are.
inline bool IsPlainNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == '_';
}

// The socket's path in the user's runtime folder (which only the user can
// enter), or "" when there is no such folder. The user id is part of the name
// too, for runtime folders that are shared after all.
inline QString SocketPath(const std::string& signature)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    std::string name;
    for (char c : signature)
        name += IsPlainNameChar(c) ? c : '_';
    // A socket path has room for 107 bytes: long signatures go by a digest.
    if (runtime.toLocal8Bit().size() + qsizetype(name.size()) > 72) {
        const QByteArray digest = QCryptographicHash::hash(
            QByteArray::fromStdString(signature), QCryptographicHash::Sha256);
        name = digest.toHex().left(24).toStdString();
    }
    return runtime + QLatin1Char('/') + QString::fromLocal8Bit(name) +
           QStringLiteral(".%1.documents").arg(uint(getuid()));
}

inline void AppendUint32(QByteArray* out, uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out->append(bytes, 4);
}

// One hand-over as it goes over the socket.
inline QByteArray EncodeHandOver(const std::vector<std::string>& paths)
{
    QByteArray out;
    AppendUint32(&out, kHandOverMagic);
    AppendUint32(&out, uint32_t(paths.size()));
    for (const std::string& path : paths) {
        AppendUint32(&out, uint32_t(path.size()));
        out.append(path.data(), qsizetype(path.size()));
    }
    return out;
}

// Reads one hand-over from the bytes received so far.
enum class DecodeResult { kIncomplete, kComplete, kInvalid };

inline DecodeResult DecodeHandOver(const QByteArray& in, std::vector<std::string>* paths)
{
    if (in.size() > kMaxHandOverBytes)
        return DecodeResult::kInvalid;
    qsizetype at = 0;
    auto take = [&in, &at](uint32_t* value) {
        if (in.size() - at < 4)
            return false;
        *value = qFromBigEndian<uint32_t>(in.constData() + at);
        at += 4;
        return true;
    };
    uint32_t magic = 0;
    uint32_t count = 0;
    if (!take(&magic))
        return DecodeResult::kIncomplete;
    if (magic != kHandOverMagic)
        return DecodeResult::kInvalid;
    if (!take(&count))
        return DecodeResult::kIncomplete;
    if (count > kMaxPaths)
        return DecodeResult::kInvalid;
    std::vector<std::string> result;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t length = 0;
        if (!take(&length))
            return DecodeResult::kIncomplete;
        if (length > kMaxPathBytes)
            return DecodeResult::kInvalid;
        if (in.size() - at < qsizetype(length))
            return DecodeResult::kIncomplete;
        result.emplace_back(in.constData() + at, size_t(length));
        at += qsizetype(length);
    }
    // One hand-over per connection: anything after it is a fault.
    if (at != in.size())
        return DecodeResult::kInvalid;
    *paths = std::move(result);
    return DecodeResult::kComplete;
}

class Listener;

// Listens for hand-overs for one signature and posts each as B_REFS_RECEIVED
// to the looper (to the handler, when one is given). Lives on the main thread,
// and the looper must be one whose thread is the main thread: the
// application. When another process already listens for the signature, this
// one stays silent and that process gets the documents.
class DocumentChannel {
public:
    DocumentChannel(const std::string& signature, BLooper* looper, BHandler* handler = nullptr);
    ~DocumentChannel();
    DocumentChannel(const DocumentChannel&) = delete;
    DocumentChannel& operator=(const DocumentChannel&) = delete;

    bool IsListening() const;
    QString Path() const;

private:
    std::unique_ptr<Listener> fListener;
};

}  // namespace platform::documents

namespace platform {

// The application's own channel, opened by BApplication's constructor and
// closed by its destructor.
void OpenApplicationDocumentChannel(BLooper* application, const char* signature);
void CloseApplicationDocumentChannel(BLooper* application);

}  // namespace platform
