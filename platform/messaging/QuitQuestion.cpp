// SPDX-License-Identifier: MIT
#include "QuitQuestion.h"

#include "Looper.h"
#include "MainThread.h"
#include "MessengerAccess.h"

namespace platform {

namespace {

// Posts the answer as it goes: after the question ran, or when the question
// is dropped unasked with the queue of a looper that has quit.
struct Reply {
    std::shared_ptr<LooperPort> to;
    std::function<void(QuitAnswer)> answered;
    QuitAnswer answer = kQuitGone;

    Reply(std::shared_ptr<LooperPort> replyTo, std::function<void(QuitAnswer)> call)
        : to(std::move(replyTo)), answered(std::move(call))
    {
    }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;

    ~Reply()
    {
        std::function<void()> call = [answered = std::move(answered), answer = answer] {
            answered(answer);
        };
        if (to) {
            QueueEntry entry;
            entry.task = std::move(call);
            to->Push(std::move(entry));
        } else {
            RunOnMainAsync(std::move(call));
        }
    }
};

}  // namespace

void AskToQuit(const BMessenger& target, std::shared_ptr<LooperPort> replyTo,
               std::function<void(QuitAnswer)> answered)
{
    auto reply = std::make_shared<Reply>(std::move(replyTo), std::move(answered));
    std::shared_ptr<LooperPort> port = MessengerAccess::PortOf(target);
    if (!port || !port->served.load())
        return;  // the reply says it is gone
    QueueEntry entry;
    entry.task = [reply] {
        BLooper* looper = BLooper::CurrentLooper();
        const bool yes = looper->QuitRequested();
        reply->answer = yes ? kQuitYes : kQuitNo;
        if (yes)
            looper->Quit();
    };
    port->Push(std::move(entry));
}

}  // namespace platform
