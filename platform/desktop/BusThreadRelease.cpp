// SPDX-License-Identifier: MIT
#include "BusThreadRelease.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include <malloc.h>

#include <memory>
#include <mutex>
#include <vector>

namespace platform::documents {

namespace {

// An object on the toolkit's bus thread, where the messages are freed. The
// thread serves every bus connection of the process and ends with the
// toolkit; the object is never destroyed, as what might still be posted to
// it would then have nowhere to go.
QObject* BusThreadObject(const QDBusConnection& bus)
{
    static QObject* object = nullptr;
    if (!object) {
        QDBusConnectionInterface* busSide = bus.interface();
        if (!busSide)
            return nullptr;
        object = new QObject;
        object->moveToThread(busSide->thread());
    }
    return object;
}

// The messages on their way to the bus thread. They go through a list of
// our own under a lock a thread checker sees, rather than in what is posted:
// the toolkit's queue hands its events over under a lock of its own, which
// the checker does not see (the toolkit is not built for it). Never
// destroyed, as the object on the bus thread.
struct HeldMessages {
    std::mutex lock;
    std::vector<std::unique_ptr<QDBusMessage>> messages;
    bool giveBack = false;
};

HeldMessages& Held()
{
    static HeldMessages& held = *new HeldMessages;
    return held;
}

// On the bus thread: frees what was handed over so far.
void FreeHeld()
{
    std::vector<std::unique_ptr<QDBusMessage>> messages;
    bool giveBack = false;
    {
        std::lock_guard guard(Held().lock);
        messages.swap(Held().messages);
        std::swap(giveBack, Held().giveBack);
    }
    messages.clear();
    if (giveBack)
        malloc_trim(0);
}

}  // namespace

void ReleaseOnBusThread(const QDBusConnection& bus, QDBusMessage* message, bool giveBack)
{
    auto held = std::make_shared<QDBusMessage>();
    held->swap(*message);
    QObject* target = BusThreadObject(bus);
    if (!target)
        return;
    // First behind the event now handled: it holds the call too, and goes
    // before the next event. Then to the bus thread, to be freed there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [held, target, giveBack] {
            {
                std::lock_guard guard(Held().lock);
                Held().messages.push_back(std::make_unique<QDBusMessage>());
                Held().messages.back()->swap(*held);
                Held().giveBack = Held().giveBack || giveBack;
            }
            if (!QMetaObject::invokeMethod(target, [] { FreeHeld(); }, Qt::QueuedConnection))
                FreeHeld();
        },
        Qt::QueuedConnection);
}

}  // namespace platform::documents
