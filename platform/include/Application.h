// The application object. Its looper is the desktop's event loop on the main
// thread; Run() turns the calling thread into that loop.
#pragma once

#include "Looper.h"

class BWindow;

class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    // Runs the event loop until the application quits.
    thread_id Run() override;
    // Ends Run() without asking anyone.
    void Quit() override;
    // Asks each window to quit, one after another, and answers true when all
    // have gone. The main thread serves its events while it waits.
    bool QuitRequested() override;

    virtual void ReadyToRun() {}
    virtual void RefsReceived(BMessage* message) {}
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;

    // The application's windows, the open panel's among them.
    int32 CountWindows() const;
    BWindow* WindowAt(int32 index) const;

    const char* Signature() const;

protected:
    void _Enqueue(BMessage* message, BHandler* handler) override;

private:
    struct AppPrivate;
    std::unique_ptr<AppPrivate> fApp;
};

extern BApplication* be_app;
