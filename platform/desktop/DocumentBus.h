// SPDX-License-Identifier: MIT
// How the desktop hands documents to a running application: on the session
// bus, as the desktop's own applications take them. The application owns the
// well-known name of its signature (DocumentNames.h) and serves
// org.freedesktop.Application there; every Open with file URIs becomes one
// B_REFS_RECEIVED, the paths in order and byte for byte. A session is its
// bus: instances on other buses never see each other's files.
//
// A launcher that finds no instance, or no session bus, starts a new one and
// hands it the documents on an inherited pipe that it names in
// kDocumentsFdVariable. That instance reads them as it starts, before it
// takes its bus name, and posts them the same way; what it shows at start
// waits for their windows (AfterStartDocuments).
#pragma once

#include <functional>
#include <memory>
#include <string>

class BHandler;
class BLooper;

namespace platform::documents {

class Service;

// Made and destroyed on the main thread, for a looper whose thread is the
// main thread: the application. When another instance on the same bus owns
// the name already, this one stays silent and that one gets the documents.
class DocumentBus {
public:
    // On the session bus, or on the bus at busAddress when one is given.
    DocumentBus(const std::string& signature, BLooper* looper, BHandler* handler = nullptr,
                const std::string& busAddress = std::string());
    ~DocumentBus();
    DocumentBus(const DocumentBus&) = delete;
    DocumentBus& operator=(const DocumentBus&) = delete;

    // Whether this instance owns the name and takes documents.
    bool OwnsName() const;
    const std::string& BusName() const;

private:
    std::unique_ptr<Service> fService;
};

// Reads the documents on the inherited descriptor that kDocumentsFdVariable
// names, if any, and posts them as one B_REFS_RECEIVED once the launcher has
// closed its end. The variable is cleared, and the descriptor is not passed
// on to programs this one starts.
void TakeInheritedDocuments(BLooper* looper, BHandler* handler = nullptr);

}  // namespace platform::documents

namespace platform {

// The application's own hand-over, opened by BApplication's constructor and
// closed by its destructor.
void OpenApplicationDocuments(BLooper* application, const char* signature);
void CloseApplicationDocuments(BLooper* application);

// Main thread. Runs the call once the application has handled the documents
// a launcher handed to it at start on an inherited pipe, or at once when no
// such documents were on their way. What the application shows at start
// waits for it, so that the files' windows come first and are not delayed.
void AfterStartDocuments(std::function<void()> call);

}  // namespace platform
