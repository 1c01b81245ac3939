// SPDX-License-Identifier: MIT
// The launcher's calls on sd-bus. Every call is sent asynchronously and the
// connection served here until its reply, so that no wait of the library's
// own (the authentication's 90 s, a call's default 25 s) outlasts the
// launcher's deadline.
#include "SessionBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

namespace launcher {

namespace {

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kNoReply = "org.freedesktop.DBus.Error.NoReply";
constexpr const char* kDisconnected = "org.freedesktop.DBus.Error.Disconnected";

// Microseconds until the deadline, at least 1: sd-bus reads 0 as "its own
// default".
uint64_t MicrosecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    return left.count() > 0 ? uint64_t(left.count()) : 1;
}

BusReply ErrorReply(const char* name, const std::string& message)
{
    BusReply reply;
    reply.errorName = name;
    reply.errorMessage = message;
    return reply;
}

// A call the library refused before anything was sent: the message could
// not be built (too long, not valid text) or the connection is gone.
BusReply RefusedReply(int result)
{
    if (result == -ENOTCONN || result == -ECONNRESET || result == -EPIPE || result == -ESHUTDOWN)
        return ErrorReply(kDisconnected, "The session bus went away");
    if (result == -ENOBUFS || result == -E2BIG || result == -EMSGSIZE)
        return ErrorReply(SD_BUS_ERROR_LIMITS_EXCEEDED, "The message is too long");
    return ErrorReply(SD_BUS_ERROR_INVALID_ARGS, strerror(-result));
}

// Takes a reply: a return's first argument when it is a string or a
// number, an error's name and text. sd-bus answers a call itself when its
// time runs out or the connection closes (NoReply).
int TakeReply(sd_bus_message* message, void* userdata, sd_bus_error*)
{
    SessionBus::Call* call = static_cast<SessionBus::Call*>(userdata);
    call->done = true;
    BusReply& reply = call->reply;
    if (sd_bus_message_is_method_error(message, nullptr)) {
        const sd_bus_error* error = sd_bus_message_get_error(message);
        reply.errorName = error && error->name ? error->name : kNoReply;
        reply.errorMessage = error && error->message ? error->message : "";
        return 0;
    }
    reply.ok = true;
    char type = 0;
    if (sd_bus_message_peek_type(message, &type, nullptr) <= 0)
        return 0;
    if (type == 's' || type == 'o') {
        const char* text = nullptr;
        if (sd_bus_message_read_basic(message, type, &text) > 0 && text) {
            reply.text = text;
            reply.hasText = true;
        }
    } else if (type == 'u') {
        uint32_t number = 0;
        if (sd_bus_message_read_basic(message, 'u', &number) > 0) {
            reply.number = number;
            reply.hasNumber = true;
        }
    } else if (type == 'b') {
        int truth = 0;
        if (sd_bus_message_read_basic(message, 'b', &truth) > 0) {
            reply.number = truth ? 1 : 0;
            reply.hasNumber = true;
        }
    }
    return 0;
}

// Serves the connection until DONE says so or the deadline passes: false
// then, or when the connection failed.
template <typename Done>
bool Serve(sd_bus* bus, Clock::time_point deadline, Done done, int* failure)
{
    *failure = 0;
    while (!done()) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            *failure = processed;
            return false;
        }
        if (done())
            break;
        if (processed > 0)
            continue;
        if (Clock::now() >= deadline) {
            *failure = -ETIMEDOUT;
            return false;
        }
        const int waited = sd_bus_wait(bus, MicrosecondsLeft(deadline));
        if (waited < 0 && waited != -EINTR) {
            *failure = waited;
            return false;
        }
    }
    return true;
}

}  // namespace

SessionBus::~SessionBus()
{
    if (fBus)
        sd_bus_flush_close_unref(fBus);
}

bool SessionBus::Connect(Clock::time_point deadline)
{
    // The session bus as every D-Bus client finds it; the connection's
    // descriptor is not inherited by the program we start.
    if (sd_bus_open_user(&fBus) < 0) {
        fBus = nullptr;
        return false;
    }
    int failure = 0;
    const bool ready = Serve(fBus, deadline, [this] { return sd_bus_is_ready(fBus) > 0; }, &failure);
    const char* unique = nullptr;
    if (!ready || sd_bus_get_unique_name(fBus, &unique) < 0 || !unique) {
        sd_bus_flush_close_unref(fBus);
        fBus = nullptr;
        return false;
    }
    fUniqueName = unique;
    return true;
}

SessionBus::Call::~Call()
{
    // Unanswered, the call is forgotten: its reply is passed over.
    if (slot)
        sd_bus_slot_unref(slot);
}

std::unique_ptr<SessionBus::Call> SessionBus::Send(sd_bus_message* message, int result,
                                                   Clock::time_point deadline)
{
    auto call = std::make_unique<Call>();
    if (result >= 0)
        result = sd_bus_call_async(fBus, &call->slot, message, TakeReply, call.get(),
                                   MicrosecondsLeft(deadline));
    sd_bus_message_unref(message);
    if (result < 0) {
        call->done = true;
        call->reply = RefusedReply(result);
    }
    return call;
}

BusReply SessionBus::Await(Call& call, Clock::time_point deadline)
{
    if (!call.done && fBus) {
        int failure = 0;
        Serve(fBus, deadline, [&call] { return call.done; }, &failure);
        if (!call.done) {
            return failure == -ETIMEDOUT
                       ? ErrorReply(kNoReply, "Did not receive a reply in time")
                       : ErrorReply(kDisconnected, "The session bus went away");
        }
    }
    return call.reply;
}

std::unique_ptr<SessionBus::Call> SessionBus::BeginBus(const char* member, const char* types,
                                                       const std::string& name, uint32_t flags,
                                                       Clock::time_point deadline)
{
    if (!fBus)
        return Send(nullptr, -ENOTCONN, deadline);
    sd_bus_message* message = nullptr;
    int result =
        sd_bus_message_new_method_call(fBus, &message, kBusService, kBusPath, kBusService, member);
    if (result >= 0)
        result = types[1] == 'u' ? sd_bus_message_append(message, types, name.c_str(), flags)
                                 : sd_bus_message_append(message, types, name.c_str());
    return Send(message, result, deadline);
}

BusReply SessionBus::NameHasOwner(const std::string& name, Clock::time_point deadline)
{
    return Await(*BeginBus("NameHasOwner", "s", name, 0, deadline), deadline);
}

BusReply SessionBus::GetNameOwner(const std::string& name, Clock::time_point deadline)
{
    return Await(*BeginBus("GetNameOwner", "s", name, 0, deadline), deadline);
}

std::unique_ptr<SessionBus::Call> SessionBus::BeginRequestName(const std::string& name,
                                                               uint32_t flags,
                                                               Clock::time_point deadline)
{
    return BeginBus("RequestName", "su", name, flags, deadline);
}

std::unique_ptr<SessionBus::Call> SessionBus::BeginOpen(const std::string& destination,
                                                        const std::string& path,
                                                        const std::string& interface,
                                                        const std::vector<std::string>& uris,
                                                        Clock::time_point deadline)
{
    if (!fBus)
        return Send(nullptr, -ENOTCONN, deadline);
    sd_bus_message* message = nullptr;
    int result = sd_bus_message_new_method_call(fBus, &message, destination.c_str(), path.c_str(),
                                                interface.c_str(), "Open");
    if (result >= 0)
        result = sd_bus_message_set_auto_start(message, 0);
    if (result >= 0)
        result = sd_bus_message_open_container(message, 'a', "s");
    for (size_t i = 0; i < uris.size() && result >= 0; i++)
        result = sd_bus_message_append_basic(message, 's', uris[i].c_str());
    if (result >= 0)
        result = sd_bus_message_close_container(message);
    // No platform data: an empty a{sv}.
    if (result >= 0)
        result = sd_bus_message_open_container(message, 'a', "{sv}");
    if (result >= 0)
        result = sd_bus_message_close_container(message);
    return Send(message, result, deadline);
}

}  // namespace launcher
