#include "Lifecycle.h"

#include <QCoreApplication>
#include <QString>

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "LooperPrivate.h"
#include "MainThread.h"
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
    BWindow* window;
    std::shared_ptr<std::atomic<int>> answer;  // -1 until asked, then 0 or 1
};
// Main thread only. A second notice of the loss (the toolkit may warn again
// from inside the wait) waits for the same windows.
std::vector<AskedWindow> gAsked;
bool gAskedAll = false;

}  // namespace

void platform::InstallEndingHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    CatchBrokenPipes();
    gPrevious = qInstallMessageHandler(OnToolkitMessage);
}

bool platform::EndAfterDisplayLoss(int timeoutMs)
{
    AnswerQuestionsDisplayLost();
    if (!gAskedAll) {
        gAskedAll = true;
        for (BWindow* window : WindowsSnapshot()) {
            // A window that never ran has no thread to ask on, and nothing
            // of the user's in it.
            if (!IsWindowAlive(window) || !window->IsRunning())
                continue;
            auto answer = std::make_shared<std::atomic<int>>(-1);
            // A window whose loop has ended already is going: it is waited
            // for all the same.
            window->_Private()->PostTask([window, answer] {
                const bool ok = window->QuitRequested();
                *answer = ok ? 1 : 0;
                if (ok)
                    window->Quit();
            });
            gAsked.push_back({window, answer});
        }
    }
    // The windows' last steps need the main thread (their native parts go);
    // those calls are served here, without the display.
    return ServeCallsUntil(
        [] {
            for (const AskedWindow& asked : gAsked)
                if (IsWindowAlive(asked.window) && asked.answer->load() != 0)
                    return false;
            return true;
        },
        timeoutMs);
}
