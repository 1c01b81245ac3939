// SPDX-License-Identifier: MIT
// The open panel: the desktop's file chooser. A confirmed choice sends
// B_REFS_RECEIVED with "refs" to the target, then B_CANCEL as the panel hides;
// dismissing it sends B_CANCEL alone.
#pragma once

#include <memory>

#include "Entry.h"
#include "SupportDefs.h"

class BMessage;
class BMessenger;

enum file_panel_mode { B_OPEN_PANEL = 0, B_SAVE_PANEL = 1 };
enum { B_FILE_NODE = 0x01, B_SYMLINK_NODE = 0x02, B_DIRECTORY_NODE = 0x04 };

class BRefFilter {
public:
    virtual ~BRefFilter() = default;
    virtual bool Filter(const entry_ref* ref, const char* path) = 0;
};

class BFilePanel {
public:
    explicit BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
                        const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
                        bool allowMultipleSelection = true, BMessage* message = nullptr,
                        BRefFilter* filter = nullptr, bool modal = false,
                        bool hideWhenDone = true);
    ~BFilePanel();

    void Show();
    void Hide();
    bool IsShowing() const;
    // "/boot/home" names the user's home folder.
    void SetPanelDirectory(const char* directory);
    void SetPanelDirectory(const entry_ref* directory);

    struct Private;

private:
    std::unique_ptr<Private> fPriv;
};
