// SPDX-License-Identifier: MIT
#include "XsmpManager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "TimeScale.h"

namespace e2e {

// Serves one session client at a time on a background thread and lets the test steer it from its
// own. The constructor opens the listeners and starts Serve, which polls a wake pipe, the
// listeners and the connections. Requests from the test travel as commands through Post, and
// libSM's callbacks record what the client says in fHeard, where WaitFor and Snapshot read it
// under fLock. While the thread runs, this struct belongs to it alone and needs no lock; the
// destructor touches it only after the join.
struct XsmpManager::Ice {
    int count = 0;
    IceListenObj* listeners = nullptr;
    std::vector<IceConn> connections;
    SmsConn client = nullptr;
};

namespace {

// The one manager that takes new clients: libSM's protocol is set up once
// per process, with one callback for new clients.
std::mutex gCurrentLock;
// Guarded by gCurrentLock. The manager constructed last takes over; NewClient finds it here
// because SmsInitialize gets no pointer to a manager.
XsmpManager* gCurrent = nullptr;

// Host-based: the client needs no ICE authority entry. libICE keeps the
// name.
Bool AnyHost(char*)
{
    return True;
}

// libICE's default handlers end the process.
void NoIceIoError(IceConn) {}
void NoIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void NoSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

}  // namespace

// libSM calls these on the manager's thread, from IceProcessMessages.
struct XsmpCallbacks {
    using Heard = XsmpManager::Heard;

    static XsmpManager* Manager(SmPointer data) { return static_cast<XsmpManager*>(data); }

    // Changes fHeard under the lock and notifies after releasing it, so that a woken WaitFor need
    // not block on the mutex again. Serve uses it too, when a connection breaks.
    template <typename F>
    static void Note(SmPointer data, F change)
    {
        XsmpManager* self = Manager(data);
        {
            std::lock_guard guard(self->fLock);
            change(self->fHeard);
        }
        self->fChanged.notify_all();
    }

    static Status NewClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks,
                            char** failure)
    {
        XsmpManager* self;
        {
            std::lock_guard guard(gCurrentLock);
            self = gCurrent;
        }
        // Zero turns the client away, and libSM frees the reason, hence the strdup. Once the
        // client is gone the place is free again, but fHeard is not reset and keeps what the
        // earlier one did.
        if (!self || self->fIce->client) {
            *failure = strdup("one client only");
            return 0;
        }
        self->fIce->client = conn;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
                SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
                SmsGetPropertiesProcMask;
        memset(callbacks, 0, sizeof *callbacks);
        // Each bit in the mask has its callback here, and each callback gets the manager as its
        // data, which Manager() casts back.
        callbacks->register_client = {RegisterClient, self};
        callbacks->interact_request = {InteractRequest, self};
        callbacks->interact_done = {InteractDone, self};
        callbacks->save_yourself_request = {SaveYourselfRequest, self};
        callbacks->save_yourself_phase2_request = {Phase2Request, self};
        callbacks->save_yourself_done = {SaveYourselfDone, self};
        callbacks->close_connection = {CloseConnection, self};
        callbacks->set_properties = {SetProperties, self};
        callbacks->delete_properties = {DeleteProperties, self};
        callbacks->get_properties = {GetProperties, self};
        return 1;
    }

    // The previous id is ignored, so a client that returns with one is given a new id like any
    // other. The reply goes out before registered is noted; a test that sees the flag knows that
    // the client has been answered.
    static Status RegisterClient(SmsConn conn, SmPointer data, char* previousId)
    {
        free(previousId);
        char* id = SmsGenerateClientID(conn);
        // Taken by libSM (older versions keep the pointer itself).
        SmsRegisterClientReply(conn, id ? id : strdup("1nibblet-test-client"));
        Note(data, [](Heard& heard) { heard.registered = true; });
        return 1;
    }

    // Counted before the grant is sent, so a test may see the request slightly before the client
    // may interact.
    static void InteractRequest(SmsConn conn, SmPointer data, int)
    {
        Note(data, [](Heard& heard) { heard.interactRequests++; });
        SmsInteract(conn);
    }

    static void InteractDone(SmsConn, SmPointer data, Bool cancelShutdown)
    {
        Note(data, [cancelShutdown](Heard& heard) {
            heard.interactsDone++;
            heard.cancelShutdown = cancelShutdown;
        });
    }

    // A save that the client itself asks for starts nothing; saves begin only with SaveYourself().
    static void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
    // Phase 2 waits for the other clients to finish phase 1; with a single client there is nobody
    // to wait for.
    static void Phase2Request(SmsConn conn, SmPointer) { SmsSaveYourselfPhase2(conn); }

    // Only records the result. What follows a save is up to the test, through Die() or
    // ShutdownCancelled().
    static void SaveYourselfDone(SmsConn, SmPointer data, Bool success)
    {
        Note(data, [success](Heard& heard) {
            heard.savesDone++;
            heard.saveSuccess = success;
        });
    }

    static void CloseConnection(SmsConn conn, SmPointer data, int count, char** reasons)
    {
        SmFreeReasons(count, reasons);
        XsmpManager* self = Manager(data);
        // Cleared before the connection object is freed, so that later commands skip it and Serve
        // does not clean it up a second time.
        self->fIce->client = nullptr;
        SmsCleanUp(conn);
        Note(data, [](Heard& heard) { heard.closed = true; });
    }

    static void SetProperties(SmsConn, SmPointer data, int count, SmProp** props)
    {
        Note(data, [count, props](Heard& heard) {
            for (int i = 0; i < count; i++) {
                // A property set again replaces its old values: three values followed by one leave
                // one. They are copied by length, because a value need not end with a zero byte.
                std::vector<std::string>& values = heard.properties[props[i]->name];
                values.clear();
                for (int v = 0; v < props[i]->num_vals; v++)
                    values.emplace_back(static_cast<const char*>(props[i]->vals[v].value),
                                        size_t(props[i]->vals[v].length));
            }
        });
        // The properties and their array belong to the callback; they are freed only after Note
        // has made its copies.
        for (int i = 0; i < count; i++)
            SmFreeProperty(props[i]);
        free(props);
    }

    // Frees the names and leaves fHeard.properties alone, so a test still sees each property as it
    // was last set.
    static void DeleteProperties(SmsConn, SmPointer, int count, char** names)
    {
        for (int i = 0; i < count; i++)
            free(names[i]);
        free(names);
    }

    static void GetProperties(SmsConn conn, SmPointer) { SmsReturnProperties(conn, 0, nullptr); }
};

XsmpManager::XsmpManager() : fIce(new Ice)
{
    // A static local runs this once, even with several managers, and keeps the outcome: after a
    // failure each later manager reports the same error.
    static const std::string initError = [] {
        // When this handler returns, libICE reports the broken connection as a status of
        // IceProcessMessages, which Serve handles.
        IceSetIOErrorHandler(NoIceIoError);
        IceSetErrorHandler(NoIceError);
        SmsSetErrorHandler(NoSmsError);
        char error[256] = "";
        if (!SmsInitialize("Nibblet tests", "1", XsmpCallbacks::NewClient, nullptr, AnyHost,
                           sizeof error, error))
            return std::string("SmsInitialize: ") + error;
        return std::string();
    }();
    if (!initError.empty()) {
        fError = initError;
        return;
    }
    char error[256] = "";
    if (!IceListenForConnections(&fIce->count, &fIce->listeners, sizeof error, error)) {
        fError = std::string("IceListenForConnections: ") + error;
        return;
    }
    for (int i = 0; i < fIce->count; i++)
        IceSetHostBasedAuthProc(fIce->listeners[i], AnyHost);
    char* ids = IceComposeNetworkIdList(fIce->count, fIce->listeners);
    fAddress = ids ? ids : "";
    free(ids);
    // Non-blocking at both ends: Serve can drain the pipe until it is empty, and Post cannot hang
    // on a full one.
    if (pipe2(fWake, O_CLOEXEC | O_NONBLOCK) != 0) {
        fError = "no pipe";
        // The listeners are open by now, but an empty address is the caller's sign that the
        // manager cannot be used.
        fAddress.clear();
        return;
    }
    {
        std::lock_guard guard(gCurrentLock);
        // Set before the thread starts, so the first client to connect already finds its manager.
        gCurrent = this;
    }
    fThread = std::thread([this] { Serve(); });
}

XsmpManager::~XsmpManager()
{
    // Without a thread the constructor failed early, and only what it had opened is released.
    // Otherwise fStop is set by a command, so that it changes on the thread that reads it and the
    // command's byte ends the endless poll.
    if (fThread.joinable()) {
        Post([this] { fStop = true; });
        fThread.join();
    }
    {
        std::lock_guard guard(gCurrentLock);
        // A newer manager may have taken the place, and it must keep it.
        if (gCurrent == this)
            gCurrent = nullptr;
    }
    // The session object goes first, since it refers to one of the ICE connections closed below.
    if (fIce->client)
        SmsCleanUp(fIce->client);
    for (IceConn conn : fIce->connections) {
        // Without negotiation the close takes effect at once and does not depend on the client's
        // consent.
        IceSetShutdownNegotiation(conn, False);
        IceCloseConnection(conn);
    }
    if (fIce->listeners)
        IceFreeListenObjs(fIce->count, fIce->listeners);
    for (int fd : fWake)
        if (fd >= 0)
            close(fd);
    delete fIce;
}

// Safe to call from another thread: the command is queued before the byte is written, so Serve,
// once woken, finds it. A write that fails on a full pipe does no harm, as the bytes already there
// wake Serve.
void XsmpManager::Post(std::function<void()> command)
{
    {
        std::lock_guard guard(fLock);
        fCommands.push_back(std::move(command));
    }
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(fWake[1], &byte, 1);
}

// Returns before anything is sent; use WaitFor to see the effect. The client is looked up when the
// command runs, and without one the command does nothing. The last False asks for an ordinary
// save, not a fast one.
void XsmpManager::SaveYourself(int saveType, bool shutdown, int interactStyle)
{
    Post([this, saveType, shutdown, interactStyle] {
        if (fIce->client)
            SmsSaveYourself(fIce->client, saveType, shutdown, interactStyle, False);
    });
}

void XsmpManager::Die()
{
    Post([this] {
        if (fIce->client)
            SmsDie(fIce->client);
    });
}

void XsmpManager::ShutdownCancelled()
{
    Post([this] {
        if (fIce->client)
            SmsShutdownCancelled(fIce->client);
    });
}

// Returns at once if the condition already holds, otherwise checks it after each change. It runs
// with fLock held, so it must not call Snapshot, WaitFor or a method that posts a command: the
// mutex is not recursive.
bool XsmpManager::WaitFor(const std::function<bool(const Heard&)>& condition, int timeoutMs)
{
    std::unique_lock guard(fLock);
    return fChanged.wait_for(guard, std::chrono::milliseconds(testdriver::Scaled(timeoutMs)),
                             [&] { return condition(fHeard); });
}

XsmpManager::Heard XsmpManager::Snapshot()
{
    std::lock_guard guard(fLock);
    return fHeard;
}

void XsmpManager::Serve()
{
    while (!fStop) {
        std::vector<pollfd> fds;
        // The order fixes the indices used below: the wake pipe is 0, listeners start at 1 and
        // connections follow. With two listeners, connection 0 is at index 3.
        fds.push_back({fWake[0], POLLIN, 0});
        for (int i = 0; i < fIce->count; i++)
            fds.push_back({IceGetListenConnectionNumber(fIce->listeners[i]), POLLIN, 0});
        for (IceConn conn : fIce->connections)
            fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
        // An interrupted poll leaves nothing to read from fds; the next round builds the list
        // anew.
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            char buffer[64];
            // Drained before the queue is taken: a command posted in between leaves a new byte and
            // is at the latest found in the next round.
            while (read(fWake[0], buffer, sizeof buffer) > 0) {
            }
            std::vector<std::function<void()>> commands;
            {
                std::lock_guard guard(fLock);
                commands.swap(fCommands);
            }
            // Run after fLock is released, so that a callback or a Post during a command can take
            // it.
            for (const std::function<void()>& command : commands)
                command();
        }
        for (int i = 0; i < fIce->count; i++) {
            if (!fds[size_t(1 + i)].revents)
                continue;
            IceAcceptStatus status;
            // Appended behind the connections in fds, so the indices stay valid; the new one is
            // first polled in the next round.
            if (IceConn conn = IceAcceptConnection(fIce->listeners[i], &status))
                fIce->connections.push_back(conn);
        }
        const size_t first = size_t(1 + fIce->count);
        // Removal waits until the loop is over, because erasing at once would shift the
        // connections against their places in fds.
        std::vector<IceConn> ended;
        for (size_t i = first; i < fds.size(); i++) {
            if (!fds[i].revents)
                continue;
            IceConn conn = fIce->connections[i - first];
            const IceProcessMessagesStatus status = IceProcessMessages(conn, nullptr, nullptr);
            // After an I/O error the connection is still ours to close; in the closed case below
            // libICE has already done so, and the pointer serves only for comparison.
            if (status == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(conn, False);
                IceCloseConnection(conn);
                ended.push_back(conn);
            } else if (status == IceProcessMessagesConnectionClosed) {
                ended.push_back(conn);
            }
        }
        for (IceConn conn : ended) {
            fIce->connections.erase(
                std::remove(fIce->connections.begin(), fIce->connections.end(), conn),
                fIce->connections.end());
            // Covers a client that vanished without a proper goodbye. After CloseConnection the
            // client is already null and this is skipped; either way the test sees closed.
            if (fIce->client && SmsGetIceConnection(fIce->client) == conn) {
                SmsCleanUp(fIce->client);
                fIce->client = nullptr;
                XsmpCallbacks::Note(this, [](Heard& heard) { heard.closed = true; });
            }
        }
    }
}

}  // namespace e2e
