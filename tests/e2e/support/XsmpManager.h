// SPDX-License-Identifier: MIT
// A small X session manager (XSMP over ICE, with libSM), as a desktop's
// session manager talks to its applications: a program started with
// Address() in SESSION_MANAGER registers with it, and the test then asks it
// to save itself, lets it interact, ends the session or cancels the end.
// It serves its clients on a thread of its own; every wait is bounded.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

class XsmpManager {
public:
    // What the manager has heard from its one client, in order.
    struct Heard {
        bool registered = false;
        int interactRequests = 0;
        int interactsDone = 0;
        bool cancelShutdown = false;  // with the last InteractDone
        int savesDone = 0;
        bool saveSuccess = false;     // with the last SaveYourselfDone
        bool closed = false;          // the client closed the connection
        std::map<std::string, std::vector<std::string>> properties;
    };

    XsmpManager();
    ~XsmpManager();
    XsmpManager(const XsmpManager&) = delete;
    XsmpManager& operator=(const XsmpManager&) = delete;

    // Empty when the manager could not listen; Error() says why.
    const std::string& Address() const { return fAddress; }
    const std::string& Error() const { return fError; }

    // SmSaveGlobal, SmSaveLocal, SmSaveBoth; SmInteractStyleNone, Errors,
    // Any (SM.h). An interaction asked for is granted at once.
    void SaveYourself(int saveType, bool shutdown, int interactStyle);
    void Die();
    void ShutdownCancelled();

    // Waits until what was heard satisfies the condition, at most
    // timeoutMs times the tests' time scale.
    bool WaitFor(const std::function<bool(const Heard&)>& condition, int timeoutMs);
    Heard Snapshot();

private:
    void Serve();
    void Post(std::function<void()> command);

    struct Ice;
    Ice* fIce = nullptr;
    std::string fAddress;
    std::string fError;

    std::mutex fLock;
    std::condition_variable fChanged;
    Heard fHeard;
    std::vector<std::function<void()>> fCommands;
    int fWake[2] = {-1, -1};
    bool fStop = false;
    std::thread fThread;

    friend struct XsmpCallbacks;
};

}  // namespace e2e
