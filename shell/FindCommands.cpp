// SPDX-License-Identifier: MIT
// Edit > Find…, Find Next and Find Previous: the dialog, the search on a
// thread of its own, its progress in a line at the window's bottom, and the
// match shown the way Goto shows a position.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "Alert.h"
#include "AppDefs.h"
#include "BHexView.h"
#include "DialogCodes.h"
#include "FileAccess.h"
#include "FindState.h"
#include "FindWindow.h"
#include "FindWorker.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletWindow.h"
#include "StatusBar.h"
#include "StringView.h"
#include "TextFormat.h"

namespace {

// Runs at most one search at a time for an editor window. FindCommand takes the menu commands, the
// dialog's request and the worker's reports. StartFind gives each search a number and a worker,
// and FindProgress and FindDone accept only reports that carry the current number while a search
// is running. StopFind ends a search on Escape, on its result or before a new one, then posts back
// the keys that DispatchMessage held meanwhile.
constexpr float kLineHeight = 22;

std::string Shown(const std::string& text)
{
    // A pattern of hundreds of characters would make a box wider than the
    // screen.
    constexpr size_t kMost = 60;
    if (text.size() <= kMost)
        return text;
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so no character
    // is split. With a two-byte character at bytes 59 and 60, cut goes from 60 to 59 and the whole
    // character is left out.
    size_t cut = kMost;
    while (cut > 0 && (uint8(text[cut]) & 0xC0) == 0x80)
        cut--;
    return text.substr(0, cut) + "…";
}

void Tell(const char* title, const std::string& text)
{
    BAlert* box = new BAlert(title, text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                             B_INFO_ALERT);
    box->Go();
}

}  // namespace

void NibbletWindow::FindCommand(BMessage* message)
{
    switch (message->what) {
        case kMsgFind:
            OpenFindDialog();
            break;
        case kMsgFindNext:
        case kMsgFindPrevious: {
            // With no earlier search there is nothing to repeat, so both commands fall back to the
            // dialog.
            if (!findstate->haveLast) {
                OpenFindDialog();
                break;
            }
            // The command sets the direction, whatever the last search used; StartFind then stores
            // this copy as the new last search.
            FindSettings settings = findstate->last;
            settings.backwards = message->what == kMsgFindPrevious;
            StartFind(settings);
            break;
        }
        case kMsgFindRun: {
            FindSettings settings;
            const char* text = nullptr;
            if (message->FindString("text", &text) != B_OK || !text)
                break;
            settings.text = text;
            message->FindBool("hex", &settings.hex);
            message->FindBool("matchcase", &settings.matchCase);
            message->FindBool("backwards", &settings.backwards);
            StartFind(settings);
            break;
        }
        case kMsgFindProgress:
            FindProgress(message);
            break;
        case kMsgFindDone:
            FindDone(message);
            break;
    }
}

void NibbletWindow::OpenFindDialog()
{
    FindSettings settings;
    settings.text = findstate->last.text;
    // Bytes as the user types them into the view.
    settings.hex = hexview->hexitem->IsMarked();
    const BRect frame = Frame();
    // Centres the dialog on the editor window: a window from x 100 to 500 gives cx 300, with half
    // the dialog's width on each side.
    const float cx = (frame.left + frame.right) * 0.5f;
    const float cy = (frame.top + frame.bottom) * 0.5f;
    const BRect dialogFrame(cx - FindWindow::kWidth / 2, cy - FindWindow::kHeight / 2,
                            cx + FindWindow::kWidth / 2, cy + FindWindow::kHeight / 2);
    FindWindow* dialog = new FindWindow(dialogFrame, settings, this);
    dialog->Show();
    if (!dialog->IsRunning()) {
        fprintf(stderr, "The find dialog could not be opened: no threads left\n");
        // Without a thread, Quit() deletes the dialog at once, so the pointer must not be used
        // after this.
        dialog->Quit();
    }
}

void NibbletWindow::StartFind(const FindSettings& settings)
{
    // One search per window: a new one replaces the running one.
    StopFind();
    const ParsedPattern parsed = ParseFindSettings(settings);
    // Stored before the check below, so a rejected pattern also becomes the one that Find Next
    // repeats.
    findstate->last = settings;
    findstate->haveLast = true;
    if (!parsed.ok) {
        // Only Find Next can get here, with a pattern the dialog took.
        Tell("Not searched", parsed.error);
        return;
    }
    FileSearchRequest request;
    request.path = hexview->filename;
    request.pattern = parsed.pattern;
    request.backwards = settings.backwards;
    request.mark = hexview->markpos;
    // The bytes as the user sees them: the file window with its unsaved
    // changes, copied, so that the search never touches the view.
    if (hexview->changed && hexview->len > 0) {
        request.overlayOffset = hexview->offset;
        request.overlay.assign(hexview->data, hexview->data + hexview->len);
    }
    // Reports of the previous search may still be queued. Once the number goes from 4 to 5, those
    // that carry 4 are dropped.
    findstate->search++;
    // Each search gets a flag of its own, shared with the worker, so it stays valid for the thread
    // even after this side resets its pointer.
    findstate->cancel = std::make_shared<std::atomic<bool>>(false);
    findstate->patternsize = off_t(parsed.pattern.Size());
    findstate->patterntext = settings.text;
    const thread_id worker = StartFindWorker(std::move(request), BMessenger(this),
                                             findstate->search, findstate->cancel);
    if (worker < 0) {
        findstate->cancel.reset();
        Tell("Not searched", "The search could not be started: the system has no threads left.");
        return;
    }
    // The worker may have reported already, but its messages wait in the window's queue until this
    // handler returns, and so find both fields set.
    findstate->worker = worker;
    findstate->running = true;
    // StopFind returns early when nothing was running, so a line left by the last result, such as
    // the notice about going on from the other end, is removed here.
    ShowFindLine(nullptr);
}

void NibbletWindow::StopFind()
{
    if (!findstate->running)
        return;
    findstate->Stop();
    ShowFindLine(nullptr);
    // The keys that waited for the search are handled now, in order.
    while (!findstate->heldkeys.empty()) {
        // Stop() has cleared running by now; otherwise DispatchMessage would hold these keys
        // again.
        BMessage key = findstate->heldkeys.front();
        findstate->heldkeys.pop_front();
        PostMessage(&key);
    }
}

void NibbletWindow::FindProgress(BMessage* message)
{
    int32 search = 0;
    // The number alone is not enough: after Escape it stays the same until the next search starts,
    // so a late report is caught by running.
    if (message->FindInt32("search", &search) != B_OK || search != findstate->search ||
        !findstate->running)
        return;
    int64 position = 0, covered = 0, total = 0, read = 0, elapsed = 0;
    message->FindInt64("position", &position);
    message->FindInt64("covered", &covered);
    message->FindInt64("total", &total);
    message->FindInt64("read", &read);
    message->FindInt64("elapsed", &elapsed);
    // The line may be absent or a plain text view. The bar is made on the first report that gets
    // here, so a search that ends before reporting progress never shows one.
    auto* bar = dynamic_cast<BStatusBar*>(findline);
    if (!bar) {
        bar = new BStatusBar(BRect(0, 0, 100, kLineHeight), "Findprogress", "Searching");
        bar->SetResizingMode(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
        bar->SetMaxValue(100);
        ShowFindLine(bar);
    }
    // 50 covered of 200 gives 25 percent; an empty total gives 0 instead of a division by zero.
    // For the rate, 50,000,000 bytes in 500,000 microseconds give 100 MB/s.
    const double percent = total > 0 ? 100.0 * double(covered) / double(total) : 0.0;
    const double rate = elapsed > 0 ? double(read) / double(elapsed) : 0.0;  // bytes/us = MB/s
    const std::string where =
        textformat::Format("at %" PRId64 " [0x%" PRIX64 "], Escape stops", position,
                           uint64_t(position));
    const std::string trailing = textformat::Format("%.0f%%  %.0f MB/s", percent, rate);
    bar->SetTo(float(percent), where.c_str(), trailing.c_str());
}

void NibbletWindow::FindDone(BMessage* message)
{
    int32 search = 0;
    if (message->FindInt32("search", &search) != B_OK || search != findstate->search ||
        !findstate->running)
        return;
    int32 end = 0, error = 0;
    int64 position = -1;
    message->FindInt32("end", &end);
    message->FindInt64("position", &position);
    message->FindInt32("error", &error);
    // Comes before the result is shown, so the progress bar is gone and the worker has ended. Held
    // keys are only posted here, not handled, and the pattern's text and size survive for use
    // below.
    StopFind();
    const std::string pattern = Shown(findstate->patterntext);
    switch (SearchEnd(end)) {
        case SearchEnd::Found:
        case SearchEnd::FoundAfterWrap: {
            const off_t first = off_t(position);
            // Both ends are included: a 4-byte match at 16 selects 16 to 19.
            const off_t last = first + findstate->patternsize - 1;
            // The way Goto goes: leaving a changed file window asks or saves
            // first, and an answer that keeps the user where they are leaves
            // the selection too.
            hexview->GotoPosition(first);
            if (hexview->markpos != first)
                break;
            hexview->SetSelection(first, last);
            findstate->matchfirst = first;
            findstate->matchlast = last;
            ShowMatchOnOverview();
            if (SearchEnd(end) == SearchEnd::FoundAfterWrap) {
                const char* text = findstate->last.backwards
                                       ? "Found after going on from the end of the file."
                                       : "Found after going on from the start of the file.";
                ShowFindLine(new BStringView(BRect(0, 0, 100, kLineHeight), "Findline", text,
                                             B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM));
            }
            break;
        }
        case SearchEnd::NotFound:
            Tell("Not found",
                 textformat::Format("Not found: \"%s\" is nowhere in \"%s\".", pattern.c_str(),
                                    hexview->filename));
            break;
        case SearchEnd::Failed:
            Tell("Not read",
                 textformat::Format("\"%s\" could not be read:\n%s\nThe search for \"%s\" has "
                                    "stopped.",
                                    hexview->filename, fileaccess::Reason(error).c_str(),
                                    pattern.c_str()));
            break;
        // Stop() clears running when it sets the flag, so the report of a search stopped that way
        // is already turned away at the top.
        case SearchEnd::Cancelled:
            break;
    }
}

void NibbletWindow::ShowFindLine(BView* line)
{
    // Passing the current line again must do nothing: the code below would delete it and then add
    // the dead view.
    if (findline == line)
        return;
    if (findline) {
        RemoveChild(findline);
        delete findline;
    }
    // The window now owns the new line until the next call replaces it; null leaves no line.
    findline = line;
    if (findline)
        AddChild(findline);
    ArrangeViews();
    // The view has more or fewer rows now.
    hexview->Draw(hexview->Bounds());
}

bool NibbletWindow::LastMatch(off_t* first, off_t* last) const
{
    *first = findstate->matchfirst;
    *last = findstate->matchlast;
    // Without a match so far, both outputs are -1. A later search that finds nothing leaves the
    // earlier match in place.
    return findstate->matchfirst >= 0;
}

bool NibbletWindow::IsFinding() const
{
    return findstate->running;
}

void NibbletWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_KEY_DOWN && findstate->running) {
        const char* bytes = nullptr;
        // Only a lone Escape stops the search, and it is used up here. Keys typed before it are
        // posted again by StopFind.
        if (message->FindString("bytes", &bytes) == B_OK && bytes && bytes[0] == B_ESCAPE &&
            bytes[1] == '\0') {
            StopFind();
            return;
        }
        // Keeps a copy of the message but not its handler, since the key is posted to the window
        // afresh later.
        findstate->heldkeys.push_back(*message);
        return;
    }
    BWindow::DispatchMessage(message, handler);
}
