// SPDX-License-Identifier: MIT
#include "Handler.h"

#include "Looper.h"
#include "Message.h"

BHandler::BHandler(const char* name) : fName(name ? name : "") {}

BHandler::~BHandler()
{
    if (fLooper)
        fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
    if (fNextHandler)
        fNextHandler->MessageReceived(message);
}
