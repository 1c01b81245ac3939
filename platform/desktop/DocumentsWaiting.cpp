// SPDX-License-Identifier: MIT
#include "DocumentsWaiting.h"

#include <atomic>

#include "Application.h"
#include "MainThread.h"
#include "Message.h"

namespace platform::documents {

namespace {

std::atomic<int> gWaiting{0};

}  // namespace

void PostHandOver(BMessage* refs, BLooper* looper, BHandler* handler)
{
    if (looper->PostMessage(refs, handler) != B_OK)
        return;
    gWaiting++;
    // In turn behind the message: the application has handled it by then,
    // and the windows it opened are counted as windows.
    RunOnMainInTurn([] { gWaiting--; });
}

}  // namespace platform::documents

bool BApplication::DocumentsWaiting() const
{
    return platform::documents::gWaiting.load() > 0;
}
