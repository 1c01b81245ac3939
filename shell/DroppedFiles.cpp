// SPDX-License-Identifier: MIT
#include "DroppedFiles.h"

#include <atomic>
#include <cstdio>

#include "Application.h"
#include "Handler.h"
#include "HandOver.h"
#include "Message.h"
#include "MessageCodes.h"
#include "WindowFrames.h"

namespace {

// Takes the drops on the application's thread, whatever the application.
class DroppedFilesOpener : public BHandler {
public:
    DroppedFilesOpener() : BHandler("dropped files") {}

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kMsgOpenDropped) {
            BHandler::MessageReceived(message);
            return;
        }
        OpenHandedOverFiles(message, [] {
            printf("im entry\n");
            const int32 n = be_app->CountWindows();
            return CascadedFrame(n);
        });
    }
};

}  // namespace

void OpenDroppedFilesOnApplication(const BMessage* message)
{
    if (!be_app || !message)
        return;
    // Never destroyed: a drop may come while the program ends.
    static DroppedFilesOpener* const opener = new DroppedFilesOpener;
    // The application the opener was added to: the first drop adds it. An
    // application made later at the same address has not got it yet.
    static std::atomic<BApplication*> addedTo{nullptr};
    if (addedTo.load(std::memory_order_acquire) != be_app || opener->Looper() != be_app) {
        // The application's handlers change under its lock, which its
        // thread holds while it dispatches; the caller is a window's thread,
        // which may wait for it.
        if (!be_app->Lock())
            return;
        if (opener->Looper() != be_app)
            be_app->AddHandler(opener);
        addedTo.store(be_app, std::memory_order_release);
        be_app->Unlock();
    }
    BMessage dropped(*message);
    dropped.what = kMsgOpenDropped;
    be_app->PostMessage(&dropped, opener);
}
