// The document channel: hand-overs sent over the user's socket arrive on the
// main thread as one B_REFS_RECEIVED each, paths in order and byte for byte;
// faulty hand-overs deliver nothing; the socket is the user's alone.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "Application.h"
#include "DocumentChannel.h"
#include "Handler.h"
#include "Message.h"
#include "TempFile.h"
#include "TestDriver.h"

using platform::documents::DocumentChannel;

namespace {

constexpr const char* kSignature = "application/x-vnd.QZ.Nibblet-channel-test";

// Keeps every message it is handed, and the thread it came on.
class Recorder : public BHandler {
public:
    Recorder() : BHandler("recorder") {}

    void MessageReceived(BMessage* message) override
    {
        std::lock_guard guard(fLock);
        fMessages.push_back(*message);
        fThreads.push_back(std::this_thread::get_id());
        fCount++;
    }

    int Count() const { return fCount.load(); }
    std::vector<BMessage> Messages() const
    {
        std::lock_guard guard(fLock);
        return fMessages;
    }
    std::vector<std::thread::id> Threads() const
    {
        std::lock_guard guard(fLock);
        return fThreads;
    }

private:
    mutable std::mutex fLock;
    std::vector<BMessage> fMessages;
    std::vector<std::thread::id> fThreads;
    std::atomic<int> fCount{0};
};

std::vector<std::string> RefsOf(const BMessage& message)
{
    std::vector<std::string> paths;
    type_code type = 0;
    int32 count = 0;
    if (message.GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE)
        return paths;
    for (int32 i = 0; i < count; i++) {
        entry_ref ref;
        if (message.FindRef("refs", i, &ref) == B_OK)
            paths.push_back(ref.name);
    }
    return paths;
}

// The wire format written out by hand, so that the test does not share the
// encoder it checks.
void Put32(std::string* out, uint32_t value)
{
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out->append(bytes, 4);
}

std::string HandOver(const std::vector<std::string>& paths)
{
    std::string out = "NIDC";
    Put32(&out, uint32_t(paths.size()));
    for (const std::string& path : paths) {
        Put32(&out, uint32_t(path.size()));
        out += path;
    }
    return out;
}

int ConnectTo(const std::string& path)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What a sender saw: whether it could connect, and the answer byte (-1: the
// connection closed without one, -2: none within the time).
struct Sent {
    bool connected = false;
    int answer = -1;
    int deliveredBeforeAnswer = -1;  // the recorder's count when it came
};

// Sends the bytes from a thread of its own, as another process would, while
// the main thread serves its events.
std::future<Sent> SendAsync(const std::string& socketPath, std::string bytes,
                            const Recorder* recorder, bool closeEarly = false)
{
    return std::async(std::launch::async, [socketPath, bytes, recorder, closeEarly] {
        Sent sent;
        int fd = ConnectTo(socketPath);
        if (fd < 0)
            return sent;
        sent.connected = true;
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (closeEarly) {
            close(fd);
            return sent;
        }
        pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, 5000) != 1) {
            sent.answer = -2;
        } else {
            char answer = 0;
            if (recv(fd, &answer, 1, 0) == 1) {
                sent.answer = uint8_t(answer);
                sent.deliveredBeforeAnswer = recorder ? recorder->Count() : -1;
            }
        }
        close(fd);
        return sent;
    });
}

Sent Finish(std::future<Sent>& pending)
{
    EXPECT_TRUE(testdriver::WaitUntil(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        8000))
        << "the sender never finished";
    return pending.get();
}

class DocumentChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A runtime folder of the test's own (mkdtemp makes it 0700), so that
        // no other program of the user shares the socket.
        const char* previous = getenv("XDG_RUNTIME_DIR");
        fPreviousRuntime = previous ? previous : "";
        fHadRuntime = previous != nullptr;
        setenv("XDG_RUNTIME_DIR", fRuntime.Path().c_str(), 1);
        be_app->AddHandler(&fRecorder);
        fChannel = std::make_unique<DocumentChannel>(kSignature, be_app, &fRecorder);
        ASSERT_TRUE(fChannel->IsListening()) << "no channel at " << fChannel->Path();
    }

    void TearDown() override
    {
        fChannel.reset();
        testdriver::ProcessEvents(20);  // messages still queued reach the recorder
        be_app->RemoveHandler(&fRecorder);
        if (fHadRuntime)
            setenv("XDG_RUNTIME_DIR", fPreviousRuntime.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    testsupport::TempDir fRuntime;
    std::string fPreviousRuntime;
    bool fHadRuntime = false;
    Recorder fRecorder;
    std::unique_ptr<DocumentChannel> fChannel;
};

TEST_F(DocumentChannelTest, OneHandOverIsOneMessageWithThePathsInOrderByteForByte)
{
    const std::vector<std::string> paths = {
        "/home/u/plain.bin",
        "/home/u/with blanks  and\ttab.bin",
        "/home/u/quotes \"double\" 'single' `tick` $(echo x) ; | & > <.bin",
        "/home/u/new\nline.bin",
        "/home/u/\xc3\xbc" "tf-8 \xe2\x82\xac.bin",
        "/home/u/not utf-8 \xff\xfe\x80.bin",
        "/home/u/plain.bin",  // the same file twice stays twice
    };
    const std::thread::id mainThread = std::this_thread::get_id();

    auto pending = SendAsync(fChannel->Path(), HandOver(paths), &fRecorder);
    const Sent sent = Finish(pending);

    ASSERT_TRUE(sent.connected);
    EXPECT_EQ(sent.answer, platform::documents::kHandOverDone);
    EXPECT_EQ(sent.deliveredBeforeAnswer, 1) << "the answer must come after the message was handled";
    ASSERT_EQ(fRecorder.Count(), 1);
    const BMessage message = fRecorder.Messages()[0];
    EXPECT_EQ(message.what, uint32(B_REFS_RECEIVED));
    EXPECT_EQ(RefsOf(message), paths);
    EXPECT_EQ(fRecorder.Threads()[0], mainThread) << "hand-overs are handled on the main thread";
}

TEST_F(DocumentChannelTest, EachConnectionIsAMessageOfItsOwn)
{
    const std::vector<std::string> first = {"/a/one", "/a/two"};
    const std::vector<std::string> second = {"/b/three"};
    // Both open at once, the second written first.
    auto laterPending = SendAsync(fChannel->Path(), HandOver(first), &fRecorder);
    auto soonerPending = SendAsync(fChannel->Path(), HandOver(second), &fRecorder);
    EXPECT_EQ(Finish(soonerPending).answer, platform::documents::kHandOverDone);
    EXPECT_EQ(Finish(laterPending).answer, platform::documents::kHandOverDone);

    ASSERT_EQ(fRecorder.Count(), 2);
    std::vector<std::vector<std::string>> got;
    for (const BMessage& message : fRecorder.Messages())
        got.push_back(RefsOf(message));
    EXPECT_TRUE((got == std::vector<std::vector<std::string>>{first, second}) ||
                (got == std::vector<std::vector<std::string>>{second, first}));

    // And one after the other, on a channel that has served before.
    auto third = SendAsync(fChannel->Path(), HandOver({"/c/four"}), &fRecorder);
    EXPECT_EQ(Finish(third).answer, platform::documents::kHandOverDone);
    ASSERT_EQ(fRecorder.Count(), 3);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[2]), std::vector<std::string>{"/c/four"});
}

TEST_F(DocumentChannelTest, PathsThatCanNameNoFileAreLeftOut)
{
    // Relative names mean nothing in the receiver's working folder; an empty
    // name or one holding NUL names nothing.
    auto pending = SendAsync(fChannel->Path(),
                             HandOver({"relative.bin", "", std::string("/nul\0inside", 11),
                                       "/kept.bin", "./also relative"}),
                             &fRecorder);
    EXPECT_EQ(Finish(pending).answer, platform::documents::kHandOverDone);
    ASSERT_EQ(fRecorder.Count(), 1);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[0]), std::vector<std::string>{"/kept.bin"});

    // Nothing usable, or nothing at all: answered, and no message.
    auto none = SendAsync(fChannel->Path(), HandOver({"relative"}), &fRecorder);
    auto empty = SendAsync(fChannel->Path(), HandOver({}), &fRecorder);
    EXPECT_EQ(Finish(none).answer, platform::documents::kHandOverDone);
    EXPECT_EQ(Finish(empty).answer, platform::documents::kHandOverDone);
    testdriver::ProcessEvents(20);
    EXPECT_EQ(fRecorder.Count(), 1);
}

TEST_F(DocumentChannelTest, FaultyHandOversDeliverNothingAndGetNoAnswer)
{
    std::string tooMany = "NIDC";
    Put32(&tooMany, 0xFFFFFFFFu);
    std::string tooLong = "NIDC";
    Put32(&tooLong, 1);
    Put32(&tooLong, 0x7FFFFFFFu);
    const struct {
        const char* what;
        std::string bytes;
        bool closeEarly;
    } cases[] = {
        {"another protocol", "GET / HTTP/1.0\r\n\r\n", false},
        {"more paths than any hand-over", tooMany, false},
        {"a path longer than any", tooLong, false},
        {"bytes after the hand-over", HandOver({"/x"}) + "junk", false},
        {"cut off, then closed", HandOver({"/x/y.bin"}).substr(0, 13), true},
        {"nothing, then closed", "", true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        auto pending = SendAsync(fChannel->Path(), each.bytes, &fRecorder, each.closeEarly);
        const Sent sent = Finish(pending);
        EXPECT_TRUE(sent.connected);
        if (!each.closeEarly) {
            EXPECT_EQ(sent.answer, -1) << "a faulty hand-over is closed without an answer";
        }
    }
    testdriver::ProcessEvents(50);
    EXPECT_EQ(fRecorder.Count(), 0);

    // The channel still serves the next sender.
    auto good = SendAsync(fChannel->Path(), HandOver({"/after/faults"}), &fRecorder);
    EXPECT_EQ(Finish(good).answer, platform::documents::kHandOverDone);
    ASSERT_EQ(fRecorder.Count(), 1);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[0]), std::vector<std::string>{"/after/faults"});
}

TEST_F(DocumentChannelTest, TheSocketIsTheUsersAlone)
{
    const std::string& path = fChannel->Path();
    EXPECT_EQ(path.rfind(fRuntime.Path() + "/", 0), 0u) << path;
    EXPECT_NE(path.find("." + std::to_string(geteuid()) + "."), std::string::npos)
        << "the user id is part of the name: " << path;

    struct stat info = {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 077, 0u) << "mode " << std::oct << (info.st_mode & 0777);

    if (geteuid() != 0)
        GTEST_SKIP() << "another user's attempt needs root to become that user";
    // Another user's process cannot connect. The child does nothing but
    // system calls: the parent has threads.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const bool refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user reached the socket";
    testdriver::ProcessEvents(20);
    EXPECT_EQ(fRecorder.Count(), 0);
}

TEST_F(DocumentChannelTest, OneListenerPerSignatureAndStaleSocketsAreReplaced)
{
    // A second instance leaves the documents to the first.
    {
        Recorder other;
        be_app->AddHandler(&other);
        DocumentChannel second(kSignature, be_app, &other);
        EXPECT_FALSE(second.IsListening());
        auto pending = SendAsync(fChannel->Path(), HandOver({"/to/the/first"}), &fRecorder);
        EXPECT_EQ(Finish(pending).answer, platform::documents::kHandOverDone);
        EXPECT_EQ(fRecorder.Count(), 1);
        EXPECT_EQ(other.Count(), 0);
        be_app->RemoveHandler(&other);
    }
    // The second going away leaves the first's socket alone.
    auto still = SendAsync(fChannel->Path(), HandOver({"/still/there"}), &fRecorder);
    EXPECT_EQ(Finish(still).answer, platform::documents::kHandOverDone);
    EXPECT_EQ(fRecorder.Count(), 2);

    // Closing removes the socket: a sender then knows nobody listens.
    const std::string path = fChannel->Path();
    fChannel.reset();
    struct stat info = {};
    EXPECT_NE(lstat(path.c_str(), &info), 0) << "the socket outlived its channel";
    EXPECT_LT(ConnectTo(path), 0);

    // A socket left behind by a program that ended without closing it.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_EQ(lstat(path.c_str(), &info), 0);

    fChannel = std::make_unique<DocumentChannel>(kSignature, be_app, &fRecorder);
    EXPECT_TRUE(fChannel->IsListening()) << "a stale socket kept the channel from listening";
    auto after = SendAsync(fChannel->Path(), HandOver({"/after/stale"}), &fRecorder);
    EXPECT_EQ(Finish(after).answer, platform::documents::kHandOverDone);
    ASSERT_EQ(fRecorder.Count(), 3);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[2]), std::vector<std::string>{"/after/stale"});
}

TEST(DocumentSocketPath, ComesFromSignatureAndUserAndNeedsAPrivateFolder)
{
    testsupport::TempDir folder;
    const char* previous = getenv("XDG_RUNTIME_DIR");
    const std::string saved = previous ? previous : "";

    setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
    const std::string uid = std::to_string(geteuid());
    EXPECT_EQ(platform::documents::SocketPath("application/x-vnd.QZ.Nibblet"),
              folder.Path() + "/application_x-vnd.QZ.Nibblet." + uid + ".documents");
    EXPECT_NE(platform::documents::SocketPath("application/x-vnd.A"),
              platform::documents::SocketPath("application/x-vnd.B"));
    // A signature too long for a socket's name goes by a digest that still
    // tells signatures apart.
    const std::string longA(300, 'a');
    const std::string longB = std::string(299, 'a') + "b";
    const std::string pathA = platform::documents::SocketPath(longA);
    EXPECT_LE(pathA.size(), platform::documents::kMaxSocketPath);
    EXPECT_EQ(pathA.rfind(folder.Path() + "/", 0), 0u);
    EXPECT_NE(pathA, platform::documents::SocketPath(longB));

    // A runtime folder that others may enter is not used.
    chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(platform::documents::SocketPath("application/x-vnd.QZ.Nibblet").rfind(
                  folder.Path() + "/", 0),
              std::string::npos);
    chmod(folder.Path().c_str(), 0700);

    if (previous)
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
