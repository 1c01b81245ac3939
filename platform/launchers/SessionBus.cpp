// SPDX-License-Identifier: MIT
// The D-Bus wire protocol, as much of it as the launcher needs: a Unix
// socket, the EXTERNAL authentication, method calls whose arguments are
// strings, string arrays and integers, and the replies to them. Messages are
// written little-endian; replies are read in either byte order.
#include "SessionBus.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace launcher {

namespace {

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kNoReply = "org.freedesktop.DBus.Error.NoReply";
constexpr const char* kDisconnected = "org.freedesktop.DBus.Error.Disconnected";

// Message types, flags and header fields of the protocol.
constexpr uint8_t kMethodCall = 1, kMethodReturn = 2, kError = 3;
constexpr uint8_t kNoAutoStart = 0x2;
constexpr uint8_t kFieldPath = 1, kFieldInterface = 2, kFieldMember = 3, kFieldErrorName = 4,
                  kFieldReplySerial = 5, kFieldDestination = 6, kFieldSignature = 8;
// The bus refuses messages beyond 128 MiB; anything larger is no reply.
constexpr uint32_t kMaxMessage = 128u << 20;

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Builds a message, aligning every value from the message's start (the
// body starts on a multiple of 8, so that is the body's alignment too).
class Writer {
public:
    std::vector<uint8_t> bytes;

    void Align(size_t to)
    {
        while (bytes.size() % to)
            bytes.push_back(0);
    }
    void Byte(uint8_t value) { bytes.push_back(value); }
    void Uint32(uint32_t value)
    {
        Align(4);
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
    void PatchUint32(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; i++)
            bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
    void String(const std::string& value)
    {
        Uint32(uint32_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    void Signature(const std::string& value)
    {
        Byte(uint8_t(value.size()));
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
    }
    // A header field: (code, variant of TYPE).
    void Field(uint8_t code, char type, const std::string& value)
    {
        Align(8);
        Byte(code);
        Signature(std::string(1, type));
        if (type == 'g')
            Signature(value);
        else
            String(value);
    }
};

struct Call {
    std::string destination, path, interface, member, signature;
    uint8_t flags = 0;
};

// The header of a method call; the body follows once written, and
// FinishBody() fills in its length.
Writer StartCall(const Call& call, uint32_t serial)
{
    Writer w;
    w.Byte('l');
    w.Byte(kMethodCall);
    w.Byte(call.flags);
    w.Byte(1);      // protocol version
    w.Uint32(0);    // body length, filled in later
    w.Uint32(serial);
    w.Uint32(0);    // length of the header fields, filled in below
    const size_t fieldsStart = w.bytes.size();
    w.Field(kFieldPath, 'o', call.path);
    if (!call.interface.empty())
        w.Field(kFieldInterface, 's', call.interface);
    w.Field(kFieldMember, 's', call.member);
    w.Field(kFieldDestination, 's', call.destination);
    if (!call.signature.empty())
        w.Field(kFieldSignature, 'g', call.signature);
    w.PatchUint32(12, uint32_t(w.bytes.size() - fieldsStart));
    w.Align(8);
    return w;
}

void FinishBody(Writer* w, size_t bodyStart)
{
    w->PatchUint32(4, uint32_t(w->bytes.size() - bodyStart));
}

// Reads values from a received message in its byte order.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, bool bigEndian)
        : fData(data), fSize(size), fBig(bigEndian) {}

    bool Align(size_t to)
    {
        while (fAt % to) {
            if (fAt >= fSize)
                return false;
            fAt++;
        }
        return true;
    }
    bool Byte(uint8_t* value)
    {
        if (fAt >= fSize)
            return false;
        *value = fData[fAt++];
        return true;
    }
    bool Uint32(uint32_t* value)
    {
        if (!Align(4) || fSize - fAt < 4)
            return false;
        const uint8_t* p = fData + fAt;
        *value = fBig ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                      : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        fAt += 4;
        return true;
    }
    bool String(std::string* value)
    {
        uint32_t length = 0;
        if (!Uint32(&length) || fSize - fAt <= length)
            return false;
        value->assign(reinterpret_cast<const char*>(fData + fAt), length);
        fAt += size_t(length) + 1;
        return true;
    }
    bool Signature(std::string* value)
    {
        uint8_t length = 0;
        if (!Byte(&length) || fSize - fAt <= length)
            return false;
        value->assign(reinterpret_cast<const char*>(fData + fAt), length);
        fAt += size_t(length) + 1;
        return true;
    }
    size_t At() const { return fAt; }
    void Seek(size_t at) { fAt = at; }

private:
    const uint8_t* fData;
    size_t fSize;
    bool fBig;
    size_t fAt = 0;
};

BusReply ErrorReply(const char* name, const char* message)
{
    BusReply reply;
    reply.errorName = name;
    reply.errorMessage = message;
    return reply;
}

// "%2F" and the like in an address value.
std::string Unescape(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string hex = text.substr(i + 1, 2);
            char* end = nullptr;
            const long value = strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 2) {
                result += char(value);
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// Connects to one entry of a bus address ("unix:path=...", "unix:abstract=..."
// or "unix:runtime=yes"); -1 when it names no socket we can reach.
int ConnectEntry(const std::string& entry)
{
    const size_t colon = entry.find(':');
    if (colon == std::string::npos || entry.substr(0, colon) != "unix")
        return -1;
    std::string path;
    bool abstract = false;
    size_t at = colon + 1;
    while (at <= entry.size()) {
        size_t comma = entry.find(',', at);
        if (comma == std::string::npos)
            comma = entry.size();
        const std::string pair = entry.substr(at, comma - at);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            const std::string key = pair.substr(0, equals);
            const std::string value = Unescape(pair.substr(equals + 1));
            if (key == "path") {
                path = value;
            } else if (key == "abstract") {
                path = value;
                abstract = true;
            } else if (key == "runtime" && value == "yes") {
                const char* runtime = getenv("XDG_RUNTIME_DIR");
                if (runtime && *runtime)
                    path = std::string(runtime) + "/bus";
            }
        }
        at = comma + 1;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return -1;
    memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The session bus's socket, found as the D-Bus library finds it: the
// address in the environment (its entries in turn), else the runtime
// folder's "bus" when it is our own socket.
int ConnectSessionBus()
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        const std::string all = address;
        size_t at = 0;
        while (at <= all.size()) {
            size_t semicolon = all.find(';', at);
            if (semicolon == std::string::npos)
                semicolon = all.size();
            const int fd = ConnectEntry(all.substr(at, semicolon - at));
            if (fd >= 0)
                return fd;
            at = semicolon + 1;
        }
        return -1;
    }
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return -1;
    const std::string path = std::string(runtime) + "/bus";
    struct stat info = {};
    if (stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != getuid())
        return -1;
    return ConnectEntry("unix:path=" + path);
}

}  // namespace

bool BusReply::FirstString(std::string* value) const
{
    if (!ok || signature.empty() || (signature[0] != 's' && signature[0] != 'o'))
        return false;
    Reader r(body.data(), body.size(), bigEndian);
    return r.String(value);
}

bool BusReply::FirstUint32(uint32_t* value) const
{
    if (!ok || signature.empty() || (signature[0] != 'u' && signature[0] != 'b'))
        return false;
    Reader r(body.data(), body.size(), bigEndian);
    return r.Uint32(value);
}

SessionBus::~SessionBus()
{
    Close();
}

void SessionBus::Close()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
}

bool SessionBus::Send(const std::vector<uint8_t>& message, Clock::time_point deadline)
{
    size_t done = 0;
    while (done < message.size()) {
        const ssize_t n = send(fFd, message.data() + done, message.size() - done,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        pollfd ready = {fFd, POLLOUT, 0};
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            poll(&ready, 1, MillisecondsLeft(deadline)) > 0 &&
            !(ready.revents & (POLLERR | POLLHUP)))
            continue;
        return false;
    }
    return true;
}

bool SessionBus::ReadSome(Clock::time_point deadline)
{
    for (;;) {
        pollfd ready = {fFd, POLLIN, 0};
        const int polled = poll(&ready, 1, MillisecondsLeft(deadline));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return false;
        uint8_t buffer[4096];
        const ssize_t n = recv(fFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return false;
        fInput.insert(fInput.end(), buffer, buffer + n);
        return true;
    }
}

bool SessionBus::Connect(Clock::time_point deadline)
{
    Close();
    fFd = ConnectSessionBus();
    if (fFd < 0)
        return false;
    // A nul byte, then the EXTERNAL mechanism with our user id in hex digits
    // of its decimal text.
    const std::string uid = std::to_string(getuid());
    std::string hello = std::string(1, '\0') + "AUTH EXTERNAL ";
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : uid) {
        hello += kHex[c >> 4];
        hello += kHex[c & 0xF];
    }
    hello += "\r\n";
    if (!Send(std::vector<uint8_t>(hello.begin(), hello.end()), deadline)) {
        Close();
        return false;
    }
    std::string line;
    for (;;) {
        const std::string have(fInput.begin(), fInput.end());
        const size_t end = have.find("\r\n");
        if (end != std::string::npos) {
            line = have.substr(0, end);
            fInput.erase(fInput.begin(), fInput.begin() + std::ptrdiff_t(end + 2));
            break;
        }
        if (fInput.size() > 4096 || !ReadSome(deadline)) {
            Close();
            return false;
        }
    }
    const std::string begin = "BEGIN\r\n";
    if (line.rfind("OK ", 0) != 0 ||
        !Send(std::vector<uint8_t>(begin.begin(), begin.end()), deadline)) {
        Close();
        return false;
    }
    const BusReply reply = CallBus("Hello", "", {}, {}, deadline);
    if (!reply.FirstString(&fUniqueName)) {
        Close();
        return false;
    }
    return true;
}

BusReply SessionBus::CallBus(const std::string& member, const std::string& signature,
                             const std::vector<std::string>& strings,
                             const std::vector<uint32_t>& numbers, Clock::time_point deadline)
{
    if (fFd < 0)
        return ErrorReply(kDisconnected, "Not connected to the session bus");
    Call call{kBusService, kBusPath, kBusService, member, signature};
    const uint32_t serial = ++fSerial;
    Writer w = StartCall(call, serial);
    const size_t bodyStart = w.bytes.size();
    size_t nextString = 0, nextNumber = 0;
    for (char type : signature) {
        if (type == 's' && nextString < strings.size())
            w.String(strings[nextString++]);
        else if (type == 'u' && nextNumber < numbers.size())
            w.Uint32(numbers[nextNumber++]);
        else
            return ErrorReply("org.freedesktop.DBus.Error.InvalidArgs", "Wrong arguments");
    }
    FinishBody(&w, bodyStart);
    if (!Send(w.bytes, deadline)) {
        Close();
        return ErrorReply(kDisconnected, "The session bus went away");
    }
    return Await(serial, deadline);
}

BusReply SessionBus::CallOpen(const std::string& destination, const std::string& path,
                              const std::string& interface, const std::vector<std::string>& uris,
                              Clock::time_point deadline)
{
    if (fFd < 0)
        return ErrorReply(kDisconnected, "Not connected to the session bus");
    Call call{destination, path, interface, "Open", "asa{sv}", kNoAutoStart};
    const uint32_t serial = ++fSerial;
    Writer w = StartCall(call, serial);
    const size_t bodyStart = w.bytes.size();
    // as: the length in bytes of the elements, then the strings.
    w.Uint32(0);
    const size_t listLength = w.bytes.size() - 4;
    const size_t listStart = w.bytes.size();
    for (const std::string& uri : uris)
        w.String(uri);
    w.PatchUint32(listLength, uint32_t(w.bytes.size() - listStart));
    // a{sv}, empty: its length, then the padding to its entries' alignment.
    w.Uint32(0);
    w.Align(8);
    FinishBody(&w, bodyStart);
    if (w.bytes.size() > kMaxMessage)
        return ErrorReply("org.freedesktop.DBus.Error.LimitsExceeded", "The message is too long");
    if (!Send(w.bytes, deadline)) {
        Close();
        return ErrorReply(kDisconnected, "The session bus went away");
    }
    return Await(serial, deadline);
}

// Reads messages until the reply to SERIAL; others (the bus's signals) are
// passed over.
BusReply SessionBus::Await(uint32_t serial, Clock::time_point deadline)
{
    for (;;) {
        while (fInput.size() >= 16) {
            const bool big = fInput[0] == 'B';
            if (!big && fInput[0] != 'l') {
                Close();
                return ErrorReply(kDisconnected, "The session bus sent a malformed message");
            }
            Reader fixed(fInput.data(), 16, big);
            uint32_t bodyLength = 0, fieldsLength = 0, ignored = 0;
            fixed.Seek(4);
            fixed.Uint32(&bodyLength);
            fixed.Uint32(&ignored);
            fixed.Uint32(&fieldsLength);
            if (bodyLength > kMaxMessage || fieldsLength > kMaxMessage) {
                Close();
                return ErrorReply(kDisconnected, "The session bus sent a malformed message");
            }
            const size_t bodyStart = (16 + size_t(fieldsLength) + 7) / 8 * 8;
            const size_t total = bodyStart + bodyLength;
            if (fInput.size() < total)
                break;
            const uint8_t type = fInput[1];
            uint32_t replySerial = 0;
            BusReply reply;
            reply.bigEndian = big;
            Reader fields(fInput.data(), 16 + size_t(fieldsLength), big);
            fields.Seek(16);
            bool wellFormed = true;
            while (wellFormed && fields.Align(8) && fields.At() < 16 + size_t(fieldsLength)) {
                uint8_t code = 0;
                std::string fieldType;
                wellFormed = fields.Byte(&code) && fields.Signature(&fieldType);
                if (!wellFormed)
                    break;
                std::string text;
                uint32_t number = 0;
                uint8_t byte = 0;
                if (fieldType == "s" || fieldType == "o")
                    wellFormed = fields.String(&text);
                else if (fieldType == "g")
                    wellFormed = fields.Signature(&text);
                else if (fieldType == "u")
                    wellFormed = fields.Uint32(&number);
                else if (fieldType == "y")
                    wellFormed = fields.Byte(&byte);
                else
                    wellFormed = false;
                if (code == kFieldReplySerial)
                    replySerial = number;
                else if (code == kFieldErrorName)
                    reply.errorName = text;
                else if (code == kFieldSignature)
                    reply.signature = text;
            }
            if (!wellFormed) {
                Close();
                return ErrorReply(kDisconnected, "The session bus sent a malformed message");
            }
            if ((type == kMethodReturn || type == kError) && replySerial == serial) {
                reply.body.assign(fInput.begin() + std::ptrdiff_t(bodyStart),
                                  fInput.begin() + std::ptrdiff_t(total));
                fInput.erase(fInput.begin(), fInput.begin() + std::ptrdiff_t(total));
                if (type == kMethodReturn) {
                    reply.ok = true;
                } else {
                    // An error's text is its first argument, when it has one.
                    reply.ok = true;
                    if (!reply.FirstString(&reply.errorMessage))
                        reply.errorMessage.clear();
                    reply.ok = false;
                }
                return reply;
            }
            fInput.erase(fInput.begin(), fInput.begin() + std::ptrdiff_t(total));
        }
        if (!ReadSome(deadline)) {
            const bool timedOut = MillisecondsLeft(deadline) == 0;
            if (!timedOut)
                Close();
            return timedOut ? ErrorReply(kNoReply, "Did not receive a reply in time")
                            : ErrorReply(kDisconnected, "The session bus went away");
        }
    }
}

}  // namespace launcher
