// SPDX-License-Identifier: MIT
// Calls to the program's bus service sent as any client on the session bus
// may send them, of any size: libdbus on a connection of the caller's own,
// from the calling thread. Several threads may call at once, each on its own
// connection. No Qt, and nothing forked.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace e2e {

// The bus name and object path of the program's signature (kSignature).
inline constexpr const char* kBusName = "QZ.Nibblet";
inline constexpr const char* kObjectPath = "/QZ/Nibblet";

struct BusCallResult {
    bool connected = false;
    bool answered = false;  // a method return came
    std::string errorName;  // or this error
    std::string errorMessage;
    size_t bytes = 0;  // of the names sent
    std::chrono::steady_clock::time_point answeredAt;
};

// org.freedesktop.Application.Open with count URIs, the i-th given by
// uri(i), on the session bus of DBUS_SESSION_BUS_ADDRESS; waits at most
// timeoutMs (times the tests' time scale) for the answer. The names are
// written into the message one by one, so that only the message holds them.
BusCallResult CallOpen(size_t count, const std::function<std::string(size_t)>& uri,
                       int timeoutMs);

// The process that owns kBusName on the session bus, or 0 when none does.
pid_t BusNameOwner();

}  // namespace e2e
