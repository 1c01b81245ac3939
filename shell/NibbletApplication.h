// The application object: owns the open panel, opens one editor window per
// file it is handed, and quits when the panel is dismissed before any file
// was opened.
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

    // 'NIOP' shows the open panel again; B_CANCEL quits while nothing has
    // been opened yet.
    void MessageReceived(BMessage* message) override;
    // One editor window per file of "refs", the last reference first.
    void RefsReceived(BMessage* message) override;

    BFilePanel* openpanel;
    int32 opened;  // windows opened by RefsReceived; never goes down
};
