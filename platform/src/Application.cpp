#include "Application.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "DocumentBus.h"
#include "Lifecycle.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "Window.h"
#include "WindowRegistry.h"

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

struct BApplication::AppPrivate {
    std::string signature;
    QSocketNotifier* signalNotifier = nullptr;
};

BApplication::BApplication(const char* signature)
    : BLooper(signature), fApp(std::make_unique<AppPrivate>())
{
    fApp->signature = signature ? signature : "";
    platform::EnsureNativeApplication();
    be_app = this;
    platform::SetCurrentLooper(this);
    platform::InstallEndingHandlers();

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
        fApp->signalNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(fApp->signalNotifier, &QSocketNotifier::activated, [this] {
            char buffer[16];
            while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
            }
            PostMessage(B_QUIT_REQUESTED);
        });
    }
    // The end of the desktop session asks every window, as a quit does.
    auto* app = static_cast<QGuiApplication*>(QCoreApplication::instance());
    QObject::connect(app, &QGuiApplication::commitDataRequest, [this](QSessionManager&) {
        PostMessage(B_QUIT_REQUESTED);
    });
    // Documents the desktop hands over arrive as B_REFS_RECEIVED (DocumentBus.h).
    platform::OpenApplicationDocuments(this, signature);
}

BApplication::~BApplication()
{
    platform::CloseApplicationDocuments(this);  // takes no more documents
    delete fApp->signalNotifier;
    if (be_app == this)
        be_app = nullptr;
    platform::SetCurrentLooper(nullptr);
}

thread_id BApplication::Run()
{
    PostMessage(B_READY_TO_RUN);
    QCoreApplication::exec();
    return Thread();
}

void BApplication::Quit()
{
    platform::RunOnMainAsync([] { QCoreApplication::exit(0); });
}

bool BApplication::QuitRequested()
{
    for (BWindow* window : platform::WindowsSnapshot()) {
        if (!platform::IsWindowAlive(window))
            continue;
        auto answer = std::make_shared<std::atomic<int>>(-1);
        auto ask = [window, answer] {
            const bool ok = window->QuitRequested();
            *answer = ok ? 1 : 0;
            if (ok)
                window->Quit();
        };
        if (!window->IsRunning()) {
            window->Lock();
            ask();
            continue;
        }
        if (!window->_Private()->PostTask(ask)) {
            // Its loop has ended already: let it finish going, as its last
            // steps may need the main thread.
            platform::ServeEventsUntil([&] { return !platform::IsWindowAlive(window); });
            continue;
        }
        platform::ServeEventsUntil(
            [&] { return answer->load() != -1 || !platform::IsWindowAlive(window); });
        if (answer->load() == 0)
            return false;
    }
    return true;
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

void BApplication::_Enqueue(BMessage* message, BHandler* handler)
{
    // A posted event of the desktop's loop, not a queued call of the layer:
    // the application handles one message at a time, and a wait inside one
    // (QuitRequested) must not start on the next.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, message, handler] {
            std::unique_ptr<BMessage> owned(message);
            if (be_app != this)
                return;
            Lock();
            _DispatchOne(owned.get(), handler);
            Unlock();
        },
        Qt::QueuedConnection);
}

int32 BApplication::CountWindows() const
{
    return int32(platform::WindowsSnapshot().size()) + platform::CountExtraWindows();
}

BWindow* BApplication::WindowAt(int32 index) const
{
    std::vector<BWindow*> windows = platform::WindowsSnapshot();
    if (index < 0 || size_t(index) >= windows.size())
        return nullptr;
    return windows[size_t(index)];
}

const char* BApplication::Signature() const
{
    return fApp->signature.c_str();
}
