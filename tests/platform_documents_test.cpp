// SPDX-License-Identifier: MIT
// Handing documents over: the bus name a signature gives, file URIs decoded
// to the path's bytes exactly, Open on a bus of the test's own arriving on
// the main thread as one B_REFS_RECEIVED in order, one owner per bus and
// nothing across buses, and the inherited pipe of a start without a bus.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include "AppDefs.h"
#include "Application.h"
#include "DocumentBus.h"
#include "DocumentNames.h"
#include "SessionBusAddress.h"
#include "TempFile.h"
#include "FileUriCases.h"
#include "Handler.h"
#include "Message.h"
#include "TestDriver.h"
#include "UriList.h"
#include "Waits.h"

using namespace platform::documents;
using testsupport::FileUriCase;
using testsupport::FileUriCases;

namespace {

constexpr const char* kSignature = "application/x-vnd.QZ.Nibblet-documents-test";
constexpr const char* kBusName = "QZ.Nibblet_documents_test";

// Keeps every message it is handed, and the thread it came on.
class Recorder : public BHandler {
public:
    Recorder() : BHandler("recorder") { be_app->AddHandler(this); }
    ~Recorder() override { be_app->RemoveHandler(this); }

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

// A session bus of the test's own: a dbus-daemon ended with the object.
class PrivateBus {
public:
    // Listening where it chooses, or at the address given.
    explicit PrivateBus(const std::string& listen = std::string())
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            const std::string where = "--address=" + listen;
            if (listen.empty())
                execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                       static_cast<char*>(nullptr));
            else
                execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
                       where.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c = 0;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            fAddress += c;
        close(out[0]);
    }
    ~PrivateBus()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    const std::string& Address() const { return fAddress; }

private:
    pid_t fPid = -1;
    std::string fAddress;
};

struct Called {
    bool replied = false;
    std::string error;
    int deliveredAtReply = -1;  // the recorder's count when the answer came
};

// Calls a method of the service from a thread of its own, as another
// process would, while the main thread serves its events.
std::future<Called> CallAsync(const std::string& address, const QString& method,
                              const QList<QVariant>& arguments, const Recorder* recorder)
{
    return std::async(std::launch::async, [address, method, arguments, recorder] {
        Called called;
        static std::atomic<int> serial{0};
        const QString name = QStringLiteral("caller %1").arg(serial++);
        {
            QDBusConnection bus =
                QDBusConnection::connectToBus(QString::fromStdString(address), name);
            QDBusMessage call = QDBusMessage::createMethodCall(
                kBusName, QString::fromStdString(ObjectPathFor(kBusName)),
                kApplicationInterface, method);
            call.setArguments(arguments);
            call.setAutoStartService(false);
            const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
            called.replied = reply.type() == QDBusMessage::ReplyMessage;
            called.error = reply.errorName().toStdString();
            called.deliveredAtReply = recorder ? recorder->Count() : -1;
        }
        QDBusConnection::disconnectFromBus(name);
        return called;
    });
}

std::future<Called> OpenAsync(const std::string& address, const std::vector<std::string>& uris,
                              const Recorder* recorder)
{
    QStringList list;
    for (const std::string& uri : uris)
        list << QString::fromUtf8(uri.data(), qsizetype(uri.size()));
    return CallAsync(address, QStringLiteral("Open"), {list, QVariantMap()}, recorder);
}

Called Finish(std::future<Called>& pending)
{
    EXPECT_WAIT(testdriver::WaitUntil(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        15000))
        << "the call never finished";
    return pending.get();
}

std::vector<std::string> UrisOf(const std::vector<std::string>& paths)
{
    std::vector<std::string> uris;
    for (const std::string& path : paths)
        uris.push_back(UriFromPath(path));
    return uris;
}

// Names a shell, a text encoding or a line-based protocol would take apart.
const std::vector<std::string> kOddPaths = {
    "/home/u/plain.bin",
    "/home/u/with blanks  and\ttab.bin",
    "/home/u/quotes \"double\" 'single' `tick` $(touch x) ; | & > <.bin",
    "/home/u/new\nline\r.bin",
    "/home/u/\xc3\xbc" "tf-8 \xe2\x82\xac.bin",
    "/home/u/not utf-8 \xff\xfe\x80.bin",
    "/home/u/percent %41 %zz # ? + .bin",
    "/home/u/plain.bin",  // the same file twice stays twice
};

TEST(DocumentNames, BusNameAndObjectPathComeFromTheSignature)
{
    const struct {
        const char* signature;
        const char* busName;
    } cases[] = {
        {"application/x-vnd.QZ.Nibblet", "QZ.Nibblet"},
        {"application/x-vnd.QZ.Nibblet-test", "QZ.Nibblet_test"},
        {"application/x-vnd.Be-TRAK.2nd", "Be_TRAK._2nd"},
        {"x-vnd.a..b.", "a.b"},
        {"application/x-vnd.Alone", ""},  // one element is no bus name
        {"", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.signature);
        EXPECT_EQ(BusNameFor(each.signature), each.busName);
    }
    EXPECT_EQ(BusNameFor(std::string(300, 'a') + ".b"), "") << "longer than a bus name may be";
    EXPECT_EQ(ObjectPathFor("QZ.Nibblet"), "/QZ/Nibblet");
}

// The program's bus is the runtime folder's "bus" when no address is set:
// the address names exactly that socket, whatever bytes the folder's path
// holds, and the service owns its name there.
TEST(SessionBusAddress, TheRuntimeFoldersBusIsFoundWhateverItsPathHolds)
{
    testsupport::TempDir root;
    for (const std::string folder : {"/run", "/a b;c=d,e%41", "/\xc3\xbc\\*-_./", "/quote '\""}) {
        SCOPED_TRACE(folder);
        const std::string runtime = root.Path() + folder;
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        const std::optional<std::string> address = RuntimeBusAddress(runtime.c_str());
        ASSERT_TRUE(address);
        PrivateBus bus(*address);
        ASSERT_FALSE(bus.Address().empty()) << "no dbus-daemon at " << *address;
        struct stat info = {};
        const std::string socket = runtime + (runtime.back() == '/' ? "bus" : "/bus");
        EXPECT_EQ(stat(socket.c_str(), &info), 0) << *address;
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        DocumentBus service(kSignature, be_app, nullptr, *address);
        EXPECT_TRUE(service.OwnsName()) << *address;
    }
    // No runtime folder, or a relative one: no bus, and none started.
    EXPECT_FALSE(RuntimeBusAddress(nullptr));
    EXPECT_FALSE(RuntimeBusAddress(""));
    EXPECT_FALSE(RuntimeBusAddress("run"));
}

class DocumentBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fBus.Address().empty()) << "no dbus-daemon";
        fService = std::make_unique<DocumentBus>(kSignature, be_app, &fRecorder, fBus.Address());
        ASSERT_TRUE(fService->OwnsName());
        EXPECT_EQ(fService->BusName(), kBusName);
    }

    void TearDown() override
    {
        fService.reset();
        testdriver::ProcessEvents(20);  // messages still queued reach the recorder
    }

    PrivateBus fBus;
    Recorder fRecorder;
    std::unique_ptr<DocumentBus> fService;
};

TEST_F(DocumentBusTest, OneOpenIsOneMessageWithThePathsInOrderByteForByte)
{
    // Hundreds of files in one call, odd names among them.
    std::vector<std::string> paths;
    for (int i = 0; i < 200; i++)
        paths.push_back(kOddPaths[size_t(i) % kOddPaths.size()] + std::to_string(i));
    const std::thread::id mainThread = std::this_thread::get_id();

    auto pending = OpenAsync(fBus.Address(), UrisOf(paths), &fRecorder);
    const Called called = Finish(pending);

    EXPECT_TRUE(called.replied) << called.error;
    EXPECT_EQ(called.deliveredAtReply, 1) << "the answer must come after the message was handled";
    ASSERT_EQ(fRecorder.Count(), 1);
    const BMessage message = fRecorder.Messages()[0];
    EXPECT_EQ(message.what, uint32(B_REFS_RECEIVED));
    EXPECT_EQ(RefsOf(message), paths);
    EXPECT_EQ(fRecorder.Threads()[0], mainThread) << "hand-overs are handled on the main thread";

    // Each call a message of its own, on a service that has served before.
    auto second = OpenAsync(fBus.Address(), UrisOf({"/b/one", "/b/two"}), &fRecorder);
    EXPECT_TRUE(Finish(second).replied);
    ASSERT_EQ(fRecorder.Count(), 2);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[1]), (std::vector<std::string>{"/b/one", "/b/two"}));
}

// One Open too large to take (105,000 names, just over 63 MiB: past the
// bus connection's own limit for the calls it holds, so that it stops reading
// until the call is freed) is refused at once with an error that says why,
// the user is told once, and the next hand-over is answered as ever: the bus
// connection never stops reading for good.
TEST_F(DocumentBusTest, AnOpenTooLargeIsRefusedAndTheNextIsAnswered)
{
    std::vector<std::string> huge;
    huge.reserve(105000);
    const std::string padding(612, 'x');
    for (int i = 0; i < 105000; i++)
        huge.push_back("file:///huge/" + padding + std::to_string(i));
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "first" : "second");
        auto pending = OpenAsync(fBus.Address(), huge, &fRecorder);
        const Called refused = Finish(pending);
        EXPECT_FALSE(refused.replied);
        EXPECT_EQ(refused.error, "org.freedesktop.DBus.Error.LimitsExceeded");
        testdriver::ProcessEvents(50);
        EXPECT_EQ(fRecorder.Count(), round) << "names of a refused call were posted";
        auto next = OpenAsync(fBus.Address(), UrisOf({"/after/huge"}), &fRecorder);
        EXPECT_TRUE(Finish(next).replied);
        ASSERT_EQ(fRecorder.Count(), round + 1);
    }
    // Told once, in a box that says why.
    ASSERT_EQ(testdriver::CountAlerts(), 1);
    const std::string told = testdriver::WaitForAlert();
    EXPECT_NE(told.find("The hand-over of 105000 names"), std::string::npos) << told;
    EXPECT_NE(told.find("is too large"), std::string::npos) << told;
    EXPECT_WAIT(testdriver::AnswerAlert(0));
}

TEST_F(DocumentBusTest, UrisThatNameNoLocalFileAreLeftOut)
{
    auto pending = OpenAsync(fBus.Address(),
                             {"http://example.invalid/x", "file:///kept%20one",
                              "file://elsewhere.invalid/x", "file:///a%00b", "relative"},
                             &fRecorder);
    EXPECT_TRUE(Finish(pending).replied);
    ASSERT_EQ(fRecorder.Count(), 1);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[0]), std::vector<std::string>{"/kept one"});

    // Nothing usable, or nothing at all: answered, and no message.
    auto none = OpenAsync(fBus.Address(), {"relative"}, &fRecorder);
    auto empty = OpenAsync(fBus.Address(), {}, &fRecorder);
    EXPECT_TRUE(Finish(none).replied);
    EXPECT_TRUE(Finish(empty).replied);
    testdriver::ProcessEvents(20);
    EXPECT_EQ(fRecorder.Count(), 1);
}

// The URIs of the table that a bus can carry (its strings are UTF-8), in
// one Open: the files they name arrive, in order, and nothing for the
// others. The drop reads the same table the same way (platform_names_test).
TEST_F(DocumentBusTest, OpenReadsEveryUriByTheRuleOfTheDrop)
{
    std::vector<std::string> uris;
    std::vector<std::string> named;
    for (const FileUriCase& c : FileUriCases(platform::OwnHostName())) {
        const QByteArray bytes(c.uri.data(), qsizetype(c.uri.size()));
        if (QString::fromUtf8(bytes).toUtf8() != bytes)
            continue;
        uris.push_back(c.uri);
        if (c.path)
            named.push_back(*c.path);
    }
    for (const std::string& path : kOddPaths) {
        uris.push_back(UriFromPath(path));
        named.push_back(path);
    }
    auto pending = OpenAsync(fBus.Address(), uris, &fRecorder);
    EXPECT_TRUE(Finish(pending).replied);
    ASSERT_EQ(fRecorder.Count(), 1);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[0]), named);
}

TEST_F(DocumentBusTest, ActivateAnswersAndActionsAndMalformedCallsAreRefused)
{
    // A call that is not the interface's: the bus's own error, nothing posted.
    auto wrong = CallAsync(fBus.Address(), QStringLiteral("Open"), {42}, &fRecorder);
    const Called malformed = Finish(wrong);
    EXPECT_FALSE(malformed.replied);
    EXPECT_FALSE(malformed.error.empty());

    auto activate =
        CallAsync(fBus.Address(), QStringLiteral("Activate"), {QVariantMap()}, &fRecorder);
    EXPECT_TRUE(Finish(activate).replied);
    auto action = CallAsync(fBus.Address(), QStringLiteral("ActivateAction"),
                            {QStringLiteral("anything"), QVariantList(), QVariantMap()},
                            &fRecorder);
    const Called refused = Finish(action);
    EXPECT_FALSE(refused.replied);
    EXPECT_EQ(refused.error, "org.freedesktop.DBus.Error.NotSupported");
    testdriver::ProcessEvents(20);
    EXPECT_EQ(fRecorder.Count(), 0);
}

TEST_F(DocumentBusTest, OneOwnerPerBusAndNothingCrossesBuses)
{
    {
        // A second instance on the same bus leaves the documents to the first.
        Recorder other;
        DocumentBus second(kSignature, be_app, &other, fBus.Address());
        EXPECT_FALSE(second.OwnsName());
        auto pending = OpenAsync(fBus.Address(), {"file:///to/the/first"}, &fRecorder);
        EXPECT_TRUE(Finish(pending).replied);
        EXPECT_EQ(fRecorder.Count(), 1);

        // An instance of another session: its own bus, its own documents.
        PrivateBus otherSession;
        Recorder elsewhere;
        DocumentBus third(kSignature, be_app, &elsewhere, otherSession.Address());
        EXPECT_TRUE(third.OwnsName());
        auto there = OpenAsync(otherSession.Address(), {"file:///other/session"}, &fRecorder);
        auto here = OpenAsync(fBus.Address(), {"file:///this/session"}, &fRecorder);
        EXPECT_TRUE(Finish(there).replied);
        EXPECT_TRUE(Finish(here).replied);
        testdriver::ProcessEvents(20);
        ASSERT_EQ(elsewhere.Count(), 1);
        EXPECT_EQ(RefsOf(elsewhere.Messages()[0]), std::vector<std::string>{"/other/session"});
        EXPECT_EQ(other.Count(), 0);
    }
    ASSERT_EQ(fRecorder.Count(), 2);
    EXPECT_EQ(RefsOf(fRecorder.Messages()[1]), std::vector<std::string>{"/this/session"});

    // The second going away leaves the first's name alone; closing gives it
    // up, and a caller then learns that nobody owns it.
    fService.reset();
    auto after = OpenAsync(fBus.Address(), {"file:///after"}, &fRecorder);
    const Called nobody = Finish(after);
    EXPECT_FALSE(nobody.replied);
    EXPECT_TRUE(nobody.error == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                nobody.error == "org.freedesktop.DBus.Error.NameHasNoOwner")
        << nobody.error;
    fService = std::make_unique<DocumentBus>(kSignature, be_app, &fRecorder, fBus.Address());
    EXPECT_TRUE(fService->OwnsName()) << "the name was not given up";
}

// Sets the variable to the read end of a pipe holding the bytes (closed
// after them when asked) and gives the write end, or -1.
int InheritPipe(const std::string& bytes, bool closeAfter)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    setenv(kDocumentsFdVariable, std::to_string(ends[0]).c_str(), 1);
    if (closeAfter) {
        close(ends[1]);
        return -1;
    }
    return ends[1];
}

TEST(InheritedDocuments, APipeOfUrisIsOneMessageOnceItEnds)
{
    Recorder recorder;
    std::string list;
    for (const std::string& path : kOddPaths)
        list += UriFromPath(path) + "\r\n";
    // Written in two pieces: nothing goes before the end, as the last name
    // could still grow.
    const int writer = InheritPipe(list.substr(0, 40), false);
    const int fd = atoi(getenv(kDocumentsFdVariable));
    TakeInheritedDocuments(be_app, &recorder);
    EXPECT_EQ(getenv(kDocumentsFdVariable), nullptr) << "programs started later would inherit it";
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    testdriver::ProcessEvents(50);
    EXPECT_EQ(recorder.Count(), 0);
    ASSERT_EQ(write(writer, list.data() + 40, list.size() - 40), ssize_t(list.size() - 40));
    close(writer);
    ASSERT_WAIT(testdriver::WaitUntil([&] { return recorder.Count() == 1; }));
    EXPECT_EQ(RefsOf(recorder.Messages()[0]), kOddPaths);
    EXPECT_LT(fcntl(fd, F_GETFD), 0) << "the pipe stays open after its end";

    // What is not a pipe of ours is left alone.
    for (const char* value : {"0", "2", "x", "99999", ""}) {
        setenv(kDocumentsFdVariable, value, 1);
        TakeInheritedDocuments(be_app, &recorder);
        EXPECT_EQ(getenv(kDocumentsFdVariable), nullptr);
    }
    const int file = open("/dev/null", O_RDONLY);
    setenv(kDocumentsFdVariable, std::to_string(file).c_str(), 1);
    TakeInheritedDocuments(be_app, &recorder);
    EXPECT_GE(fcntl(file, F_GETFD), 0) << "a descriptor that is no pipe was taken";
    close(file);
    testdriver::ProcessEvents(20);
    EXPECT_EQ(recorder.Count(), 1);
}

// The pipe of a start without a bus carries bytes: the whole table, the
// URIs with bytes that are no UTF-8 among them.
TEST(InheritedDocuments, ThePipeReadsEveryUriByTheRuleOfTheDrop)
{
    Recorder recorder;
    std::string list;
    std::vector<std::string> named;
    for (const FileUriCase& c : FileUriCases(platform::OwnHostName())) {
        list += c.uri + "\r\n";
        if (c.path)
            named.push_back(*c.path);
    }
    InheritPipe(list, true);
    TakeInheritedDocuments(be_app, &recorder);
    ASSERT_WAIT(testdriver::WaitUntil([&] { return recorder.Count() == 1; }));
    EXPECT_EQ(RefsOf(recorder.Messages()[0]), named);
}

}  // namespace
