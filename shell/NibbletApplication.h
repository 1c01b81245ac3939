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

// A bool that marks the B_QUIT_REQUESTED the last editor window posts as it
// closes: the program ends because nothing is open any more.
constexpr const char* kLastWindowClosedField = "lastwindowclosed";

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
    // The last window's quit is dropped when a file has come since: a
    // window opened for it, or a hand-over still on its way. The file handed
    // over as the last window closed opens and the program stays.
    bool QuitRequested() override;

    BFilePanel* openpanel;
    int32 opened;  // windows opened by RefsReceived; never goes down
    // The panel was shown because no window could be made for the files
    // handed over: dismissing it, with still nothing open, ends the program.
    bool panelonly;
};
