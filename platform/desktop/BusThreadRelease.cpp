// SPDX-License-Identifier: MIT
#include "BusThreadRelease.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include <malloc.h>

#include <atomic>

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

// A message on its way to the bus thread. The toolkit's queue hands it over
// under a lock of its own, which a thread checker does not see (the toolkit
// is not built for it): the flag makes the hand-over visible.
struct HeldMessage {
    QDBusMessage message;
    std::atomic<bool> handed{false};
};

}  // namespace

void ReleaseOnBusThread(const QDBusConnection& bus, QDBusMessage* message, bool giveBack)
{
    auto* held = new HeldMessage;
    held->message.swap(*message);
    QObject* target = BusThreadObject(bus);
    if (!target) {
        delete held;
        return;
    }
    // First behind the event now handled: it holds the call too, and goes
    // before the next event. Then to the bus thread, to be freed there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [held, target, giveBack] {
            held->handed.store(true, std::memory_order_release);
            const bool posted = QMetaObject::invokeMethod(
                target,
                [held, giveBack] {
                    held->handed.load(std::memory_order_acquire);
                    delete held;
                    if (giveBack)
                        malloc_trim(0);
                },
                Qt::QueuedConnection);
            if (!posted)
                delete held;
        },
        Qt::QueuedConnection);
}

}  // namespace platform::documents
