// SPDX-License-Identifier: MIT
// The application object: owns the open panel, opens one editor window per
// file it is handed, and quits when the panel is dismissed before any file
// was opened. The panel shows at start only when the start brought no file
// to open.
#pragma once

#include "Application.h"
#include "SupportDefs.h"

class BFilePanel;
class BMessage;

// The signature the application registers under.
constexpr const char* kNibbletSignature = "application/x-vnd.QZ.Nibblet";

class NibbletApplication : public BApplication {
public:
    NibbletApplication();
    ~NibbletApplication() override;

    // Shows the open panel unless the start brought files: the documents
    // handed over at start are handled before this.
    void ReadyToRun() override;
    // 'NIOP' shows the open panel again; B_CANCEL quits while nothing has
    // been opened yet.
    void MessageReceived(BMessage* message) override;
    // One editor window per file of "refs", the last reference first.
    void RefsReceived(BMessage* message) override;

    BFilePanel* openpanel;
    int32 opened;  // windows opened by RefsReceived; never goes down
    // The panel was shown because no window could be made for the files
    // handed over: dismissing it, with still nothing open, ends the program.
    bool panelonly;
};
