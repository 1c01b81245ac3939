// SPDX-License-Identifier: MIT
#include "HandOver.h"

#include <cstdio>
#include <string>

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "BHexView.h"
#include "FileRefs.h"
#include "Invoker.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"
#include "ThreadChecks.h"

std::string NotOpenedText(int32 files, int32 opened, const std::string& failedPath)
{
    const int32 left = files - opened;
    std::string text;
    if (!failedPath.empty()) {
        text = "No window could be made for \"" + failedPath +
               "\": the system has no threads or memory left for it.";
        if (left > 1)
            text += " It and " + std::to_string(left - 1) + " more file" +
                    (left - 1 == 1 ? " were" : "s were") + " not opened.";
        else
            text += " It was not opened.";
    } else {
        text = std::to_string(left) + " of the " + std::to_string(files) +
               " files handed over " + (left == 1 ? "was" : "were") +
               " not opened: one hand-over opens at most " +
               std::to_string(kMaxWindowsPerHandOver) + " windows.";
    }
    return text;
}

void OpenHandedOverFiles(const BMessage* message, const std::function<BRect()>& nextFrame)
{
    // The windows of a hand-over are made on one thread, the application's,
    // which also asks the windows that never ran when it quits.
    platform::AssertMainThread();
    int32 files = 0;
    int32 opened = 0;
    bool stopped = false;  // a window could not be made: the rest are not tried
    bool noneLeft = false;
    std::string failedPath;
    ForEachFileLastFirst(message, [&](const char* path) {
        files++;
        if (stopped || opened >= kMaxWindowsPerHandOver)
            return;
        NibbletWindow* window = new NibbletWindow(nextFrame(), path);
        // Held until it is known whether the window runs: a quitting
        // application could otherwise close it, and it would be gone, before
        // the question is asked.
        window->Lock();
        // A view without its file window could show nothing of the file.
        if (window->hexview->data != nullptr)
            window->Show();
        if (window->IsRunning()) {
            window->Unlock();
            opened++;
            return;
        }
        stopped = true;
        failedPath = path;
        noneLeft = window->Discard();
    });
    if (opened == files)
        return;

    const std::string text = NotOpenedText(files, opened, failedPath);
    fprintf(stderr, "%s\n", text.c_str());
    // When the window that could not be made was to be the only one, the
    // application hears once the user has read why, and shows its panel.
    BInvoker* answered = noneLeft ? new BInvoker(new BMessage(kMsgNotOpenedTold), be_app) : nullptr;
    BAlert* alert = new BAlert("Files not opened", text.c_str(), "OK", nullptr, nullptr,
                               B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    alert->Go(answered);
}
