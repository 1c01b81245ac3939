// SPDX-License-Identifier: MIT
// The few session bus calls that open-with makes, spoken on the bus's socket
// itself. The launcher runs on every launch from the desktop, before the
// program it starts: without Qt or a D-Bus library to load and set up it
// starts in a fraction of the time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

using Clock = std::chrono::steady_clock;

// An answer to a call: a return with its body, or an error with its name and
// text. A call that got no answer (the bus went, the deadline passed) is an
// error too, named as the bus names such errors.
struct BusReply {
    bool ok = false;
    std::string errorName;
    std::string errorMessage;
    std::string signature;
    std::vector<uint8_t> body;
    bool bigEndian = false;

    // The first argument of the body, when it has that type.
    bool FirstString(std::string* value) const;
    bool FirstUint32(uint32_t* value) const;
};

class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Connects to the session bus the environment names
    // (DBUS_SESSION_BUS_ADDRESS, else the runtime folder's "bus"), and says
    // hello. False when there is none or it cannot be reached.
    bool Connect(Clock::time_point deadline);
    bool IsConnected() const { return fFd >= 0; }
    // The connection's unique name on the bus (":1.42").
    const std::string& UniqueName() const { return fUniqueName; }

    // A call whose arguments are strings and unsigned 32-bit integers in the
    // order of SIGNATURE (made of 's' and 'u' only).
    BusReply CallBus(const std::string& member, const std::string& signature,
                     const std::vector<std::string>& strings, const std::vector<uint32_t>& numbers,
                     Clock::time_point deadline);
    // org.freedesktop.Application.Open(as uris, a{sv} platform-data) with no
    // platform data, on DESTINATION's object PATH. The bus starts no service
    // for it: the program the launcher names starts, not one the bus would
    // choose.
    BusReply CallOpen(const std::string& destination, const std::string& path,
                      const std::string& interface, const std::vector<std::string>& uris,
                      Clock::time_point deadline);

private:
    bool Send(const std::vector<uint8_t>& message, Clock::time_point deadline);
    BusReply Await(uint32_t serial, Clock::time_point deadline);
    bool ReadSome(Clock::time_point deadline);
    void Close();

    int fFd = -1;
    uint32_t fSerial = 0;
    std::string fUniqueName;
    std::vector<uint8_t> fInput;  // bytes read and not yet taken
};

}  // namespace launcher
