// SPDX-License-Identifier: MIT
#include "Handler.h"

#include "Looper.h"
#include "Message.h"

namespace platform {
// Holds no data: weak pointers to it tell a handler from a later one made at the same address.
struct HandlerLife {};
}  // namespace platform

BHandler::BHandler(const char* name)
    : fName(name ? name : ""), fLife(std::make_shared<platform::HandlerLife>())
{
}

BHandler::~BHandler()
{
    if (fLooper)
        fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
    // With no next handler, the message ends here unhandled.
    if (fNextHandler)
        fNextHandler->MessageReceived(message);
}
