// SPDX-License-Identifier: MIT
// The toolkit's bus connection reads no further while the calls it has
// received and not yet freed pass libdbus's limit (63 MiB: one huge call, or
// a few large ones at once). Reading starts again when the call that takes
// them below it is freed, and only when that happens on the toolkit's own bus
// thread: freed on the main thread, where the service answers, the socket's
// notifier cannot be enabled from there, and the connection never reads again
// (every later hand-over waits for its answer in vain). So every call the
// service serves, and every reply that holds on to its call, is let go there.
#pragma once

class QDBusConnection;
class QDBusMessage;

namespace platform::documents {

// Main thread. Takes the message (leaving *message empty) and frees it on
// the bus connection's thread, behind the event being handled now, which may
// hold the same call: so the last reference to the call goes there. With
// giveBack, the memory freed then goes back to the system (a huge call
// refused: its tens of MiB would otherwise stay with the program).
void ReleaseOnBusThread(const QDBusConnection& bus, QDBusMessage* message,
                        bool giveBack = false);

}  // namespace platform::documents
