// The channel through which the desktop hands documents to a running
// application. Arguments of a program are never opened as files, so a
// launcher (platform/launchers/open-with.cpp) sends the paths over a local
// socket private to the user, named from the application's signature and the
// user id; the application posts itself one B_REFS_RECEIVED per hand-over.
//
// What travels, all numbers unsigned 32-bit big-endian:
//   'NIDC', the number of paths, then for each path its length and its bytes.
// Paths are raw bytes, blanks, quotes and newlines included. The application
// answers one byte, kHandOverDone, once the message has been handled; a
// connection that closes without it delivered nothing.
//
// The protocol part is free of Qt and inline, so that the launcher shares it
// without linking the layer.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BHandler;
class BLooper;

namespace platform::documents {

constexpr uint32_t kHandOverMagic = 0x4E494443;  // 'NIDC'
constexpr char kHandOverDone = 0x06;
// Bounds that keep a faulty sender from making the application allocate
// without end; a real hand-over is far below them.
constexpr uint32_t kMaxPaths = 100000;
constexpr uint32_t kMaxPathBytes = 65536;
constexpr size_t kMaxHandOverBytes = 64 * 1024 * 1024;
// How long a sender may take to send its hand-over.
constexpr int kHandOverTimeoutMs = 10000;
// sockaddr_un has room for 107 bytes and the terminating NUL.
constexpr size_t kMaxSocketPath = 107;

// A folder of this user that nobody else may enter.
inline bool IsPrivateFolder(const std::string& path)
{
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// The user's runtime folder, or "" when no private one can be had. Without a
// usable XDG_RUNTIME_DIR, a folder of our own in /tmp; one that exists but
// belongs to someone else, or that others may enter, is refused.
inline std::string RuntimeFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return runtime;
    const std::string fallback = "/tmp/nibblet-runtime-" + std::to_string(geteuid());
    mkdir(fallback.c_str(), 0700);
    return IsPrivateFolder(fallback) ? fallback : std::string();
}

inline bool IsPlainNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '-' || c == '_';
}

// The socket for a signature, or "" when there is no runtime folder. The user
// id is part of the name too, for runtime folders shared after all.
inline std::string SocketPath(const std::string& signature)
{
    const std::string folder = RuntimeFolder();
    if (folder.empty())
        return std::string();
    const std::string suffix = "." + std::to_string(geteuid()) + ".documents";
    std::string name;
    for (char c : signature)
        name += IsPlainNameChar(c) ? c : '_';
    if (folder.size() + 1 + name.size() + suffix.size() > kMaxSocketPath) {
        // A long signature goes by a digest of it (64-bit FNV-1a).
        uint64_t digest = 14695981039346656037ull;
        for (unsigned char c : signature)
            digest = (digest ^ c) * 1099511628211ull;
        static const char kHex[] = "0123456789abcdef";
        name.clear();
        for (int shift = 60; shift >= 0; shift -= 4)
            name += kHex[(digest >> shift) & 0xF];
    }
    std::string path = folder + "/" + name + suffix;
    return path.size() <= kMaxSocketPath ? path : std::string();
}

inline void AppendUint32(std::string* out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(char((value >> shift) & 0xFF));
}

// One hand-over as it goes over the socket.
inline std::string EncodeHandOver(const std::vector<std::string>& paths)
{
    std::string out;
    AppendUint32(&out, kHandOverMagic);
    AppendUint32(&out, uint32_t(paths.size()));
    for (const std::string& path : paths) {
        AppendUint32(&out, uint32_t(path.size()));
        out += path;
    }
    return out;
}

enum class DecodeResult { kIncomplete, kComplete, kInvalid };

// Reads the one hand-over of a connection from the bytes received so far.
inline DecodeResult DecodeHandOver(std::string_view in, std::vector<std::string>* paths)
{
    if (in.size() > kMaxHandOverBytes)
        return DecodeResult::kInvalid;
    size_t at = 0;
    auto take = [in, &at](uint32_t* value) {
        if (in.size() - at < 4)
            return false;
        *value = 0;
        for (int i = 0; i < 4; i++)
            *value = (*value << 8) | uint8_t(in[at + size_t(i)]);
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
        if (in.size() - at < length)
            return DecodeResult::kIncomplete;
        result.emplace_back(in.substr(at, length));
        at += length;
    }
    // One hand-over per connection: anything after it is a fault.
    if (at != in.size())
        return DecodeResult::kInvalid;
    *paths = std::move(result);
    return DecodeResult::kComplete;
}

class Listener;

// Listens for hand-overs for one signature and posts each as B_REFS_RECEIVED
// to the looper (to the handler, when one is given). Made and destroyed on
// the main thread, for a looper whose thread is the main thread: the
// application. When another process listens for the signature already, this
// one stays silent and that process gets the documents.
class DocumentChannel {
public:
    DocumentChannel(const std::string& signature, BLooper* looper, BHandler* handler = nullptr);
    ~DocumentChannel();
    DocumentChannel(const DocumentChannel&) = delete;
    DocumentChannel& operator=(const DocumentChannel&) = delete;

    bool IsListening() const;
    const std::string& Path() const;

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
