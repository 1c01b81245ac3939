// SPDX-License-Identifier: MIT
// The documents handed to the application that it has not handled yet. A
// quit that was asked for before they came (the last window closing as a file
// is handed over) must not close the window they are about to open: the
// application looks here first (BApplication::DocumentsWaiting).
#pragma once

class BHandler;
class BLooper;
class BMessage;

namespace platform::documents {

// Main thread. Posts the B_REFS_RECEIVED of a hand-over to the looper and
// counts it as waiting until the looper has handled it.
void PostHandOver(BMessage* refs, BLooper* looper, BHandler* handler);

}  // namespace platform::documents
