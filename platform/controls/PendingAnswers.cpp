// SPDX-License-Identifier: MIT
#include "PendingAnswers.h"

#include <vector>

#include "DisplayLoss.h"
#include "GuardedMutex.h"
#include "PlatformContext.h"

namespace platform {

namespace {

// Keeps a list of the answers that threads wait for, so that one call can end those waits with -1.
// WaitForAnswer adds to the list and AnswerAll empties it under the lock that also guards the two
// flags, so a new answer is either in the list when it is swept or refused with null. Neither flag
// is set back to false here.
struct Pending : PlatformContext::Part {
    GuardedMutex lock;
    bool displayLost GUARDED_BY(lock) = false;
    bool ending GUARDED_BY(lock) = false;
    std::vector<std::weak_ptr<PendingAnswer>> answers GUARDED_BY(lock);

    // Ends every wait with -1, and every later one before it begins.
    void AnswerAll(bool lost)
    {
        // Strong references keep each answer alive until Give below, which runs with the lock
        // released.
        std::vector<std::shared_ptr<PendingAnswer>> waiting;
        {
            GuardedLock guard(lock);
            (lost ? displayLost : ending) = true;
            for (const std::weak_ptr<PendingAnswer>& pending : answers)
                if (std::shared_ptr<PendingAnswer> answer = pending.lock())
                    waiting.push_back(answer);
            answers.clear();
        }
        for (const std::shared_ptr<PendingAnswer>& answer : waiting)
            answer->Give(-1);
    }

    // A thread that waits for an answer is joined before the context ends.
    void LetWaitersGo() override { AnswerAll(false); }
};

Pending& ThePending(const char* function = __builtin_FUNCTION())
{
    return PlatformContext::Get<Pending>(function);
}

}  // namespace

std::shared_ptr<PendingAnswer> WaitForAnswer()
{
    Pending& pending = ThePending();
    GuardedLock guard(pending.lock);
    if (pending.displayLost || pending.ending)
        return nullptr;
    // Entries whose waiter has let go are dropped here, so the list does not grow with every
    // question asked.
    std::erase_if(pending.answers, [](const std::weak_ptr<PendingAnswer>& p) { return p.expired(); });
    auto answer = std::make_shared<PendingAnswer>();
    pending.answers.push_back(answer);
    return answer;
}

bool DisplayLost()
{
    Pending& pending = ThePending();
    GuardedLock guard(pending.lock);
    return pending.displayLost;
}

void AnswerQuestionsDisplayLost()
{
    ThePending().AnswerAll(true);
}

}  // namespace platform
