// SPDX-License-Identifier: MIT
// The program finds its session bus where the launchers find it: at
// DBUS_SESSION_BUS_ADDRESS, else at the runtime folder's "bus", else
// nowhere. Left to itself, the toolkit's D-Bus library would go on, with no
// bus there, to start one through the X display (dbus-launch --autolaunch):
// a bus that no launcher finds, so the name taken there takes no documents.
// Worse, it forks for that from its bus thread while the program's other
// threads run, and the child may wait forever on a lock that one of them held
// at the fork (the sanitizers' allocator does that): the bus thread waits
// for the child, the first window waits for the bus thread (the toolkit's
// accessibility asks for the bus as a window shows), and the files handed
// to the program at start never show.
#pragma once

#include <optional>
#include <string>

namespace platform::documents {

// The address of the runtime folder's bus, escaped as a D-Bus address, or
// nothing when the folder is not an absolute path.
std::optional<std::string> RuntimeBusAddress(const char* runtimeFolder);

// Before the toolkit's application is made, with no other thread running:
// names the runtime folder's bus in DBUS_SESSION_BUS_ADDRESS when that is
// not set, so that the toolkit looks there and nowhere else. The programs
// this one starts find the same bus.
void FindSessionBusAsLaunchersDo();

}  // namespace platform::documents
