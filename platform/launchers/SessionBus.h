// SPDX-License-Identifier: MIT
// The few session bus calls that open-with makes, on sd-bus (libsystemd).
// The launcher runs on every launch from the desktop, before the program it
// starts: it links no Qt, and calls sent one after the other travel to the
// bus together, so that a launch waits for as few answers as it can.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace launcher {

using Clock = std::chrono::steady_clock;

// An answer to a call: a return with its first argument (when it is a
// string or a number), or an error with its name and text. A call that got
// no answer (the bus went, the deadline passed) is an error too, named as
// the bus names such errors.
struct BusReply {
    bool ok = false;
    std::string errorName;
    std::string errorMessage;
    bool hasText = false;
    std::string text;
    bool hasNumber = false;
    uint32_t number = 0;
};

class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Connects to the session bus the environment names
    // (DBUS_SESSION_BUS_ADDRESS, its addresses in turn, else the runtime
    // folder's "bus"), and says hello. False when there is none or it cannot
    // be reached before the deadline.
    bool Connect(Clock::time_point deadline);
    bool IsConnected() const { return fBus != nullptr; }
    // The connection's unique name on the bus (":1.42"), "" before Connect.
    const std::string& UniqueName() const { return fUniqueName; }

    // A call sent whose reply is taken with Await: calls sent one after the
    // other without waiting travel to the bus and back together.
    class Call {
    public:
        Call() = default;
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

        sd_bus_slot* slot = nullptr;
        bool done = false;
        BusReply reply;
    };
    std::unique_ptr<Call> BeginRequestName(const std::string& name, uint32_t flags,
                                           Clock::time_point deadline);
    // org.freedesktop.Application.Open(as uris, a{sv} platform-data) with no
    // platform data, on DESTINATION's object PATH. The bus starts no service
    // for it: the program the launcher names starts, not one the bus would
    // choose.
    std::unique_ptr<Call> BeginOpen(const std::string& destination, const std::string& path,
                                    const std::string& interface,
                                    const std::vector<std::string>& uris,
                                    Clock::time_point deadline);
    // Serves the connection until CALL's reply or the deadline.
    BusReply Await(Call& call, Clock::time_point deadline);

    // The bus's own methods that the launcher needs, each awaited.
    BusReply NameHasOwner(const std::string& name, Clock::time_point deadline);
    BusReply GetNameOwner(const std::string& name, Clock::time_point deadline);

private:
    std::unique_ptr<Call> BeginBus(const char* member, const char* types, const std::string& name,
                                   uint32_t flags, Clock::time_point deadline);
    // Sends MESSAGE (taking it) when RESULT says that it was built.
    std::unique_ptr<Call> Send(sd_bus_message* message, int result, Clock::time_point deadline);

    sd_bus* fBus = nullptr;
    std::string fUniqueName;
};

}  // namespace launcher
