// SPDX-License-Identifier: MIT
// The desktop's clipboard. Its data is a message with one B_MIME_TYPE field
// per type, named by the type ("text/plain", "application/octet-stream").
// What is committed goes to the desktop on the main thread; reading the
// desktop's clipboard is asked for and answered by a message, so that no
// window thread waits for the main thread.
#pragma once

#include <mutex>

#include "Message.h"
#include "Messenger.h"
#include "SupportDefs.h"

class BClipboard {
public:
    explicit BClipboard(const char* name);
    ~BClipboard();
    BClipboard(const BClipboard&) = delete;
    BClipboard& operator=(const BClipboard&) = delete;

    const char* Name() const { return fName; }

    // Guard Data() between threads.
    bool Lock();
    void Unlock();

    // The data to commit; only while locked.
    BMessage* Data() { return &fData; }
    // Empties Data().
    status_t Clear();
    // Puts what Data() holds on the desktop's clipboard, in place of what
    // was there; returns at once. Text ("text/plain") is offered as text in
    // every form the desktop knows.
    status_t Commit();

    // Reads the desktop's clipboard on the main thread and sends the target
    // a message with the command what: one B_MIME_TYPE field for each of
    // "text/plain" and "application/octet-stream" that the clipboard
    // offers (none when it is empty), and the bool "be:clipboard". Returns at
    // once; B_BAD_HANDLER without a valid target.
    status_t Fetch(const BMessenger& target, uint32 what) const;

private:
    const char* fName;
    std::mutex fLock;
    BMessage fData;
};

// The desktop's clipboard. Lives for the whole program.
extern BClipboard* be_clipboard;
