// SPDX-License-Identifier: MIT
// The application object. Its looper is the desktop's event loop on the main
// thread; Run() turns the calling thread into that loop.
#pragma once

#include "Looper.h"

class BWindow;

class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    // Runs the event loop until the application quits.
    thread_id Run() override;
    // Ends Run() without asking anyone.
    void Quit() override;
    // Answers true when no window is left. Otherwise asks the windows to
    // quit, one after another by message and reply, and answers false: each
    // answer comes back as a message; a "no" ends the quit, and when every
    // window has said yes the application posts itself B_QUIT_REQUESTED
    // again, which then quits. Asked again while a window has not answered
    // yet, it answers false and goes on waiting for that answer.
    bool QuitRequested() override;

    // Called once, as the loop first turns, after the documents handed over
    // at start (RefsReceived).
    virtual void ReadyToRun() {}
    virtual void RefsReceived(BMessage* message) {}
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;

    // The application's windows, the open panel's among them.
    int32 CountWindows() const;
    // The index-th window, oldest first. A window's own thread deletes it
    // when it quits: the pointer may be followed only where the window is
    // known to stay, as on its own thread; elsewhere compare it, or post to
    // a BMessenger made there.
    BWindow* WindowAt(int32 index) const;

    const char* Signature() const;

    // Whether documents handed over by the desktop (RefsReceived) are on
    // their way to this application: posted, not handled yet.
    bool DocumentsWaiting() const;

private:
    struct AppPrivate;
    std::unique_ptr<AppPrivate> fApp;
};

extern BApplication* be_app;
