// SPDX-License-Identifier: MIT
// The application's state, and what the kits above it fill in: the windows
// kit knows the windows a quit asks, the desktop kit connects the
// application to the desktop. The desktop kit makes the application
// (ApplicationStart.cpp there is its constructor), so that this kit needs
// nothing of the kits above it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "MainThread.h"
#include "Messenger.h"
#include "QuitQuestion.h"

class QSocketNotifier;

namespace platform {

// What the application asks of its windows; the windows kit answers from its
// registry (ApplicationWindows.cpp there).
class ApplicationWindows {
public:
    // Messengers to the windows still there, oldest first.
    virtual std::vector<BMessenger> Messengers() const = 0;
    // The windows still there, oldest first, only to compare or count.
    virtual std::vector<BWindow*> Snapshot() const = 0;
    virtual int Count() const = 0;
    // Native windows that count as the application's too (the open panel).
    virtual int CountExtra() const = 0;
    // Runs the call once no window is left (at once when there is none).
    virtual void WhenNoneLeft(std::function<void()> call) const = 0;

protected:
    ~ApplicationWindows() = default;
};

// Whether the application is quitting: its windows are being asked, or have
// all said yes. Documents handed over now would be closed with them; they
// are refused, so that the sender hands them to the next instance.
bool ApplicationQuitting();

}  // namespace platform

struct BApplication::AppPrivate {
    std::string signature;
    QSocketNotifier* signalNotifier = nullptr;
    // The application's queue, a part of the main thread's.
    std::shared_ptr<platform::MainPort> port;
    // The quit in progress: a window has been asked and not answered yet.
    bool asking = false;
    // The windows that said yes in this quit; they are going.
    std::vector<BMessenger> saidYes;

    // Set by the kits above as they make the application. None: it has no
    // windows, and no documents are handed to it.
    const platform::ApplicationWindows* windows = nullptr;
    // Runs the call once the documents handed over at start have been
    // handled.
    std::function<void(std::function<void()>)> afterStart;
    // As the application goes: it takes no more documents.
    std::function<void()> closeDocuments;

    // This kit's part of making the application, on the main thread once the
    // desktop's application object exists: the queue, be_app, and the
    // ending signals and the session's end, which ask for a quit.
    void Start(BApplication* app);
    // Asks the next window that is still there and has not said yes. True
    // when none is left.
    bool AskNext(BApplication* app);
    void Answered(BApplication* app, const BMessenger& window, platform::QuitAnswer answer);
};
