// SPDX-License-Identifier: MIT
#include "Lifecycle.h"

#include <QCoreApplication>
#include <QString>

#include <signal.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "DisplayLoss.h"
#include "LooperPrivate.h"
#include "MainThread.h"
#include "MessengerAccess.h"
#include "PlatformContext.h"
#include "QuitQuestion.h"
#include "SessionEnding.h"
#include "Window.h"
#include "WindowRegistry.h"

namespace {

// How long the windows get to write back or keep their bytes once the
// display has gone.
constexpr int kEndingMs = 30000;

// A handler, unlike ignoring the signal, is reset when a launched program
// starts: it gets the usual SIGPIPE. Here the write fails with EPIPE, and a
// log line that cannot be written is dropped.
void OnBrokenPipe(int) {}

void CatchBrokenPipes()
{
    struct sigaction action = {};
    action.sa_handler = OnBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

// Before main: the banner and the help are written before any application
// object exists, and a closed standard output must not end the program then
// either.
const bool sBrokenPipesCaught = (CatchBrokenPipes(), true);

QtMessageHandler gPrevious = nullptr;

// The desktop toolkit's X11 backend warns with this text and then ends the
// program at once: the last moment to save what can be saved.
bool TellsDisplayLost(QtMsgType type, const QString& text)
{
    return type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke"));
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (gPrevious)
        gPrevious(type, context, text);
    else
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (TellsDisplayLost(type, text) && platform::IsMainThread())
        platform::EndAfterDisplayLoss(kEndingMs);
}

struct AskedWindow {
    BMessenger window;
    platform::QuitAnswer answer = platform::kQuitGone;
};

// The windows asked to quit on the loss, in the platform's context. Main
// thread only. A second notice of the loss (the toolkit may warn again from
// inside the wait) waits for the same windows.
struct AskedWindows : platform::PlatformContext::Part {
    std::vector<std::shared_ptr<AskedWindow>> asked;
    bool askedAll = false;
};

}  // namespace

void platform::InstallEndingHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    CatchBrokenPipes();
    gPrevious = qInstallMessageHandler(OnToolkitMessage);
    InstallSessionEndHandlers();
}

bool platform::EndAfterDisplayLoss(int timeoutMs)
{
    // After the application has ended no window is left to ask, and the
    // registries have gone with the platform's context.
    if (!PlatformContext::Exists())
        return true;
    AnswerQuestionsDisplayLost();
    AskedWindows& windows = PlatformContext::Get<AskedWindows>();
    if (!windows.askedAll) {
        windows.askedAll = true;
        // Every window at once, each on its own thread, where an editor
        // window writes back or keeps its bytes. A window that never ran has
        // no thread to ask on, and nothing of the user's in it.
        for (const BMessenger& window : WindowMessengers()) {
            std::shared_ptr<LooperPort> port = MessengerAccess::PortOf(window);
            if (!port || !port->served.load())
                continue;
            auto asked = std::make_shared<AskedWindow>();
            asked->window = window;
            // The answer comes back as a call, which the wait below runs.
            AskToQuit(window, nullptr, [asked](QuitAnswer answer) { asked->answer = answer; });
            windows.asked.push_back(asked);
        }
    }
    // The windows' last steps need the main thread (their native parts go);
    // those calls are served here, without the display. Every answer and
    // every window that goes wakes the wait.
    const bool gone = ServeCallsUntil(
        [&windows] {
            for (const std::shared_ptr<AskedWindow>& asked : windows.asked)
                if (IsWindowAlive(asked->window) && asked->answer != kQuitNo)
                    return false;
            return true;
        },
        timeoutMs);
    // The toolkit ends the program next, with exit(), so the application's
    // destructor never runs: every thread ends here, for certain, as it
    // would there. A window that said no, or did not answer in time, quits
    // now without asking; a thread that does not end is a bug. Then nothing
    // is left that could reach the platform's context while the program's
    // static objects go.
    EndAllThreads();
    return gone;
}
