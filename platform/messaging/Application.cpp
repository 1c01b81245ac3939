// SPDX-License-Identifier: MIT
#include "Application.h"
#include "ApplicationPrivate.h"

#include <QApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "LooperPrivate.h"
#include "PlatformContext.h"
#include "MessengerAccess.h"
#include "QuitQuestion.h"
#include "ThreadChecks.h"

BApplication* be_app = nullptr;

namespace {

// Ending signals reach the event loop through a pipe, so that the handler
// itself does nothing but write one byte.
int gSignalPipe[2] = {-1, -1};

void OnEndingSignal(int)
{
    const char byte = 'q';
    [[maybe_unused]] ssize_t ignored = write(gSignalPipe[1], &byte, 1);
}

}  // namespace

namespace {

// From the first question of a quit until a window says no.
std::atomic<bool> gQuitting{false};

}  // namespace

bool platform::ApplicationQuitting()
{
    return gQuitting.load();
}

bool BApplication::AppPrivate::AskNext(BApplication* app)
{
    if (!windows) {
        saidYes.clear();
        return true;
    }
    for (const BMessenger& window : windows->Messengers()) {
        if (!window.IsTargetAlive())
            continue;  // its loop has ended: it is going
        if (std::find(saidYes.begin(), saidYes.end(), window) != saidYes.end())
            continue;
        if (!platform::MessengerAccess::PortOf(window)->served.load()) {
            // A window that never ran has no thread to ask on, and nothing
            // else deletes it: it is asked here, as its maker could. Its
            // lock is free: the windows the main thread makes it holds only
            // while it makes them, between two messages, and no other
            // thread holds a window that is not running (Lock checks so). A
            // lock that is held all the same ends the quit, as a no would:
            // the main thread does not wait for it.
            BLooper* idle = window.Target(nullptr);
            if (!idle->Lock()) {
                saidYes.clear();
                gQuitting = false;
                return false;
            }
            if (idle->QuitRequested()) {
                idle->Quit();
                continue;
            }
            idle->Unlock();
            saidYes.clear();
            gQuitting = false;
            return false;
        }
        asking = true;
        platform::AskToQuit(window, port, [app, window](platform::QuitAnswer answer) {
            app->fApp->Answered(app, window, answer);
        });
        return false;
    }
    if (windows->Count() == 0) {
        saidYes.clear();
        return true;
    }
    // Every window left is going. Their last steps may need the main
    // thread: the quit waits until the last has gone, and then comes again.
    std::weak_ptr<platform::LooperPort> weak = port;
    windows->WhenNoneLeft([weak] {
        if (std::shared_ptr<platform::LooperPort> again = weak.lock()) {
            platform::QueueEntry entry;
            entry.message = std::make_unique<BMessage>(B_QUIT_REQUESTED);
            again->Push(std::move(entry));
        }
    });
    return false;
}

void BApplication::AppPrivate::Answered(BApplication* app, const BMessenger& window,
                                        platform::QuitAnswer answer)
{
    asking = false;
    if (answer == platform::kQuitNo) {
        saidYes.clear();
        gQuitting = false;
        return;
    }
    if (answer == platform::kQuitYes)
        saidYes.push_back(window);
    // The request again, in order behind what came meanwhile: it asks the
    // next window, or quits when none is left.
    app->PostMessage(B_QUIT_REQUESTED);
}

void BApplication::AppPrivate::Start(BApplication* app)
{
    // Messages to the application go into the main thread's queue and are
    // handled there one at a time, with the application locked.
    port = std::make_shared<platform::MainPort>([app](platform::QueueEntry& entry) {
        app->Lock();
        if (entry.task)
            entry.task();
        else
            platform::LooperAccess::DispatchOne(app, entry);
        app->Unlock();
    });
    platform::LooperAccess::Private(app)->port = port;
    be_app = app;
    platform::SetCurrentLooper(app);
    gQuitting = false;

    if (gSignalPipe[0] < 0 && pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction action = {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
    }
    if (gSignalPipe[0] >= 0) {
        signalNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier, &QSocketNotifier::activated, [app] {
            char buffer[16];
            while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
            }
            app->PostMessage(B_QUIT_REQUESTED);
        });
    }
}

BApplication::~BApplication()
{
    if (fApp->closeDocuments)
        fApp->closeDocuments();  // takes no more documents
    fApp->port->Close();
    delete fApp->signalNotifier;
    if (be_app == this)
        be_app = nullptr;
    platform::SetCurrentLooper(nullptr);
    // Loopers still running end now (their owners have had their say when
    // the application quit), and those that have gone may still be leaving
    // their threads; spawned threads end on their own. Every one of them is
    // joined before the program ends.
    platform::EndAllThreads();
    // No thread is left to reach the platform's context: it ends here,
    // and the application's own looper leaves it first.
    platform::LeaveLooperList(this);
    platform::ForgetLoopersLeft();
    platform::PlatformContext::End();
}

thread_id BApplication::Run()
{
    platform::AssertMainThread();
    // The documents of the start are handled before ReadyToRun: those of the
    // start's pipe are queued already, a bus Open that came meanwhile waits
    // among the desktop's events, which this joins, and the call that a
    // start by the bus was made for is waited for (afterStart).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this] {
            if (fApp->afterStart)
                fApp->afterStart([this] { PostMessage(B_READY_TO_RUN); });
            else
                PostMessage(B_READY_TO_RUN);
        },
        Qt::QueuedConnection);
    QCoreApplication::exec();
    return Thread();
}

void BApplication::Quit()
{
    platform::RunOnMainAsync([] { QCoreApplication::exit(0); });
}

bool BApplication::QuitRequested()
{
    // One window after another, each asked on its own thread; its answer
    // comes back as a message, which asks the next.
    if (fApp->asking)
        return false;
    gQuitting = true;
    return fApp->AskNext(this);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (handler == this) {
        switch (message->what) {
            case B_READY_TO_RUN:
                ReadyToRun();
                return;
            case B_REFS_RECEIVED:
                RefsReceived(message);
                return;
            case B_QUIT_REQUESTED:
                if (QuitRequested())
                    Quit();
                return;
        }
    }
    handler->MessageReceived(message);
}

void BApplication::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

int32 BApplication::CountWindows() const
{
    if (!fApp->windows)
        return 0;
    return int32(fApp->windows->Count()) + fApp->windows->CountExtra();
}

BWindow* BApplication::WindowAt(int32 index) const
{
    if (!fApp->windows)
        return nullptr;
    std::vector<BWindow*> windows = fApp->windows->Snapshot();
    if (index < 0 || size_t(index) >= windows.size())
        return nullptr;
    return windows[size_t(index)];
}

const char* BApplication::Signature() const
{
    return fApp->signature.c_str();
}
