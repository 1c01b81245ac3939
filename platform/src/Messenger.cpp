/*
 * Settles on a handler and its looper at construction and posts messages to them. A refused pair
 * sets neither, and SendMessage() gives B_BAD_HANDLER while there is no looper.
 */
#include "Messenger.h"

#include "Handler.h"
#include "Looper.h"
#include "Message.h"

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    status_t error = B_OK;
    if (handler) {
        BLooper* own = handler->Looper();
        if (!own)
            error = B_BAD_HANDLER;  // not added to any looper yet
        else if (looper && looper != own)
            error = B_BAD_VALUE;
        else {
            // The looper is the handler's own at this moment; a later move of the handler is not
            // followed.
            fHandler = const_cast<BHandler*>(handler);
            fLooper = own;
        }
    } else if (looper) {
        fLooper = const_cast<BLooper*>(looper);
    } else {
        error = B_BAD_VALUE;
    }
    if (result)
        *result = error;
}

status_t BMessenger::SendMessage(uint32 command) const
{
    BMessage message(command);
    return SendMessage(&message);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo) const
{
    if (!message)
        return B_BAD_VALUE;
    if (!fLooper)
        return B_BAD_HANDLER;
    // A looper that is its own handler goes as null, as with a messenger made from a looper alone.
    return fLooper->PostMessage(message, fHandler == fLooper ? nullptr : fHandler, replyTo);
}

BLooper* BMessenger::Target(BHandler** handler) const
{
    if (handler)
        *handler = fHandler;
    return fLooper;
}
