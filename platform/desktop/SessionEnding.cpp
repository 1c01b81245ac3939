// SPDX-License-Identifier: MIT
#include "SessionEnding.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>

#include <memory>
#include <vector>

#include "AppDefs.h"
#include "DisplayLoss.h"
#include "Application.h"
#include "Lifecycle.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "Message.h"
#include "MessengerAccess.h"
#include "SessionEnd.h"
#include "WindowRegistry.h"

namespace platform {

namespace {

// A window's answer, as the main thread sees it.
struct Answer {
    bool done = false;
    bool handled = false;  // false: the window went before it got the message
    BMessage message;      // as the window left it
};

// Carries the message to the window and back: its end, on the window's
// thread after the message was handled there, or wherever the queue of a
// window that has quit drops it unhandled, posts the outcome to the main
// thread, which waits for it.
struct Delivery {
    std::shared_ptr<Answer> answer;
    BMessage message;
    bool handled = false;

    Delivery(std::shared_ptr<Answer> to, const BMessage& sent)
        : answer(std::move(to)), message(sent)
    {
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

    ~Delivery()
    {
        RunOnMainAsync([answer = answer, message = message, handled = handled] {
            answer->message = message;
            answer->handled = handled;
            answer->done = true;
        });
    }
};

// Hands the message to the window on its thread, as a message of its own.
std::shared_ptr<Answer> Send(const BMessenger& window, const BMessage& message)
{
    auto answer = std::make_shared<Answer>();
    std::shared_ptr<LooperPort> port = MessengerAccess::PortOf(window);
    if (!port || !port->served.load()) {
        // A window that never ran has loaded nothing of the user's.
        answer->done = true;
        return answer;
    }
    auto delivery = std::make_shared<Delivery>(answer, message);
    QueueEntry entry;
    entry.task = [delivery] {
        BLooper* looper = BLooper::CurrentLooper();
        QueueEntry handed;
        handed.message = std::make_unique<BMessage>(delivery->message);
        handed.handler = looper;
        LooperAccess::DispatchOne(looper, handed);
        // The window writes its answer into the message it handled.
        delivery->message = *handed.message;
        delivery->handled = true;
    };
    port->Push(std::move(entry));
    return answer;
}

bool AllDone(const std::vector<std::shared_ptr<Answer>>& answers)
{
    for (const std::shared_ptr<Answer>& answer : answers)
        if (!answer->done)
            return false;
    return true;
}

// Every window at once settles its changes without asking; gives whether all
// of them did within the time.
bool SettleUnattended(bool final, int timeoutMs)
{
    BMessage settle(B_SESSION_ENDS_UNATTENDED);
    settle.AddBool("final", final);
    std::vector<std::shared_ptr<Answer>> answers;
    for (const BMessenger& window : WindowMessengers())
        answers.push_back(Send(window, settle));
    return ServeEventsUntil([&answers] { return AllDone(answers); }, timeoutMs);
}

// Main thread only: a request of the manager while the last is being
// answered (it waits in a question) is not asked again.
bool gCommitting = false;

class ToolkitManager : public SessionManagerAnswers {
public:
    explicit ToolkitManager(QSessionManager& manager) : fManager(manager) {}
    bool AllowsInteraction() override { return fManager.allowsInteraction(); }
    void Cancel() override { fManager.cancel(); }

private:
    QSessionManager& fManager;
};

// The manager ends the program without asking: the toolkit then sends the
// application the quit event, which would end the loop with the windows
// still open. Nothing else of the layer quits that way.
class ManagerQuit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || !be_app)
            return false;
        EndSessionUnattended();
        return true;
    }
};

}  // namespace

bool CommitSessionData(SessionManagerAnswers& manager, int timeoutMs)
{
    if (gCommitting)
        return true;
    gCommitting = true;
    struct Done {
        ~Done() { gCommitting = false; }
    } done;

    if (!manager.AllowsInteraction()) {
        SettleUnattended(false, timeoutMs);
        return true;
    }
    // One question at a time, oldest window first, as a quit asks them. A
    // "No" drops nothing yet: a Cancel in a later window keeps everything.
    std::vector<BMessenger> discarding;
    for (const BMessenger& window : WindowMessengers()) {
        std::shared_ptr<Answer> answer = Send(window, BMessage(B_SESSION_END_REQUESTED));
        // As long as the user takes: the manager waits too.
        ServeEventsUntil([&answer] { return answer->done; });
        int32 value = -1;
        if (!answer->handled || answer->message.FindInt32("answer", &value) != B_OK)
            continue;
        if (value == B_SESSION_CANCEL) {
            manager.Cancel();
            return false;
        }
        if (value == B_SESSION_DISCARD)
            discarding.push_back(window);
    }
    std::vector<std::shared_ptr<Answer>> dropped;
    for (const BMessenger& window : discarding)
        dropped.push_back(Send(window, BMessage(B_SESSION_DISCARD_CHANGES)));
    ServeEventsUntil([&dropped] { return AllDone(dropped); }, timeoutMs);
    return true;
}

void EndSessionUnattended(int timeoutMs)
{
    // Every question that waits gives -1 now, and every later one at once:
    // a window in its save question keeps the changes in a recovery file.
    AnswerQuestionsDisplayLost();
    SettleUnattended(true, timeoutMs);
    if (be_app)
        be_app->PostMessage(B_QUIT_REQUESTED);
}

void InstallSessionEndHandlers()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // A restart at the next login would open none of the files the user had
    // open; the program starts when the user starts it.
    auto neverRestart = [](QSessionManager& manager) {
        manager.setRestartHint(QSessionManager::RestartNever);
    };
    QObject::connect(app, &QGuiApplication::saveStateRequest, neverRestart);
    QObject::connect(app, &QGuiApplication::commitDataRequest,
                     [neverRestart](QSessionManager& manager) {
                         neverRestart(manager);
                         ToolkitManager answers(manager);
                         CommitSessionData(answers);
                     });
    app->installEventFilter(new ManagerQuit(app));
}

}  // namespace platform
