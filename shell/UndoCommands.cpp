// SPDX-License-Identifier: MIT
// Edit > Undo and Redo, and Selection > Paste Desktop Clipboard to Mark; the
// copy's way to the desktop's clipboard.
#include <string>

#include "Alert.h"
#include "BHexView.h"
#include "ClipboardText.h"
#include "Clipboard.h"
#include "MenuItem.h"
#include "Message.h"
#include "MessageCodes.h"
#include "Messenger.h"
#include "NibbletWindow.h"
#include "TextFormat.h"

namespace {

constexpr const char* kTextType = "text/plain";
constexpr const char* kBytesType = "application/octet-stream";

// After every drawing of the view: the items follow the history.
class UndoItemsWatcher : public HexViewWatcher {
public:
    UndoItemsWatcher(BHexView* view, BMenuItem* undoitem, BMenuItem* redoitem)
        : fView(view), fUndo(undoitem), fRedo(redoitem)
    {
        fView->AddWatcher(this);
    }
    // The window's views go when its loop ends, before the window and this
    // watcher: the view is never told after the watcher has gone, and the
    // watcher has no view to leave.
    ~UndoItemsWatcher() override = default;

    void HexViewChanged(BHexView* view) override
    {
        // Only a change reaches the native menu.
        if (fUndo && fUndo->IsEnabled() != view->CanUndo())
            fUndo->SetEnabled(view->CanUndo());
        if (fRedo && fRedo->IsEnabled() != view->CanRedo())
            fRedo->SetEnabled(view->CanRedo());
    }

private:
    BHexView* fView;
    BMenuItem* fUndo;
    BMenuItem* fRedo;
};

void Tell(const char* title, const std::string& text)
{
    BAlert* box = new BAlert(title, text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    box->Go();
}

// The bytes that the clipboard's message offers: raw bytes first, else its
// text (as hexadecimal pairs when it is all pairs).
std::vector<uint8> ClipboardBytes(const BMessage* message)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (message->FindData(kBytesType, B_MIME_TYPE, &data, &size) == B_OK && size > 0) {
        const uint8* bytes = static_cast<const uint8*>(data);
        return std::vector<uint8>(bytes, bytes + size);
    }
    if (message->FindData(kTextType, B_MIME_TYPE, &data, &size) == B_OK && size > 0)
        return clipboardtext::BytesOfText(
            std::string(static_cast<const char*>(data), size_t(size)));
    return {};
}

}  // namespace

void NibbletWindow::WatchUndo()
{
    undowatcher = std::make_unique<UndoItemsWatcher>(hexview, undoitem, redoitem);
}

void NibbletWindow::UndoCommand(BMessage* message)
{
    switch (message->what) {
        case kMsgUndo:
            hexview->Undo();
            break;
        case kMsgRedo:
            hexview->Redo();
            break;
        case kMsgPasteClipboard: {
            // The menu's command asks the desktop; its answer comes back as
            // the same command with the clipboard's data.
            bool answer = false;
            if (message->FindBool("be:clipboard", &answer) != B_OK || !answer) {
                be_clipboard->Fetch(BMessenger(this), kMsgPasteClipboard);
                break;
            }
            const std::vector<uint8> bytes = ClipboardBytes(message);
            if (bytes.empty())
                break;
            if (bytes.size() > size_t(kFileWindowSize)) {
                Tell("Not pasted",
                     textformat::Format("The desktop's clipboard holds %zu bytes; a paste takes "
                                        "at most %d.",
                                        bytes.size(), int(kFileWindowSize)));
                break;
            }
            hexview->PasteBytes(bytes.data(), int32(bytes.size()));
            break;
        }
        default:
            break;
    }
}

void NibbletWindow::CopyToDesktop()
{
    const BBuffer* copied = hexview->intbuffer;
    if (copied == nullptr || copied->data == nullptr || copied->len <= 0)
        return;
    const size_t count = size_t(copied->len);
    if (count > clipboardtext::kMostBytes) {
        Tell("Copied to the internal buffer only",
             textformat::Format("The %zu bytes selected are in the internal buffer. They are "
                                "not on the desktop's clipboard: as text they would take more "
                                "than 16 MiB.",
                                count));
        return;
    }
    const std::string text = clipboardtext::HexPairs(copied->data, count);
    if (be_clipboard->Lock()) {
        be_clipboard->Clear();
        BMessage* clip = be_clipboard->Data();
        clip->AddData(kTextType, B_MIME_TYPE, text.data(), ssize_t(text.size()));
        clip->AddData(kBytesType, B_MIME_TYPE, copied->data, ssize_t(count));
        be_clipboard->Commit();
        be_clipboard->Unlock();
    }
}
