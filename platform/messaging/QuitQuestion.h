// SPDX-License-Identifier: MIT
// Asking a window whether it quits, by message and reply: the question runs
// on the window's own thread, and the answer comes back as a post.
#pragma once

#include <functional>
#include <memory>

#include "LooperPort.h"
#include "Messenger.h"

namespace platform {

enum QuitAnswer { kQuitGone = -1, kQuitNo = 0, kQuitYes = 1 };

// Asks the looper behind the messenger on its thread: QuitRequested(), and
// Quit() on yes. answered(answer) then runs as an entry of replyTo (none:
// as a call of the main thread). kQuitGone when the looper went before it
// was asked, or has no thread that could ask it.
void AskToQuit(const BMessenger& target, std::shared_ptr<LooperPort> replyTo,
               std::function<void(QuitAnswer)> answered);

}  // namespace platform
