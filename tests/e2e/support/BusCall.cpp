// SPDX-License-Identifier: MIT
#include "BusCall.h"

#include <dbus/dbus.h>

#include "TimeScale.h"

namespace e2e {

// Makes two blocking D-Bus calls through libdbus: one sends an Open message with a generated array
// of strings to kBusName, the other asks the bus daemon which process owns that name. Each opens a
// private session bus connection, builds its message, waits for the reply within a limit stretched
// by testdriver::Scaled, and then closes the connection. The two functions share no state.
// Failures come back as values: CallOpen fills in error texts, BusNameOwner gives 0.
BusCallResult CallOpen(size_t count, const std::function<std::string(size_t)>& uri,
                       int timeoutMs)
{
    BusCallResult result;
    DBusError error;
    dbus_error_init(&error);
    // Private: a connection of this call's own, closed at its end, so that
    // calls from several threads go side by side.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        result.errorName = error.name ? error.name : "";
        result.errorMessage = error.message ? error.message : "";
        dbus_error_free(&error);
        return result;
    }
    // libdbus turns this on for bus connections, so losing the bus would otherwise end the whole
    // test process.
    dbus_connection_set_exit_on_disconnect(bus, false);
    result.connected = true;
    DBusMessage* call = dbus_message_new_method_call(kBusName, kObjectPath,
                                                     "org.freedesktop.Application", "Open");
    // With auto-start off, the bus answers with an error when nobody owns the name, rather than
    // launching a service for it.
    dbus_message_set_auto_start(call, false);
    DBusMessageIter arguments;
    DBusMessageIter names;
    DBusMessageIter platformData;
    dbus_message_iter_init_append(call, &arguments);
    bool built = dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "s", &names);
    for (size_t i = 0; i < count && built; i++) {
        const std::string name = uri(i);
        const char* text = name.c_str();
        built = dbus_message_iter_append_basic(&names, DBUS_TYPE_STRING, &text);
        // Counts each string's terminating zero too: names of 3 and 5 characters give 4 + 6 = 10.
        // Length prefixes and padding are left out.
        result.bytes += name.size() + 1;
    }
    // Open takes a dictionary of platform data after the URIs, sent empty here. The array of names
    // must be closed before the same iterator can open the next container.
    built = built && dbus_message_iter_close_container(&arguments, &names) &&
            dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}",
                                             &platformData) &&
            dbus_message_iter_close_container(&arguments, &platformData);
    if (built) {
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(
            bus, call, testdriver::Scaled(timeoutMs), &error);
        // Taken before the reply is looked at, so error returns and timeouts are stamped as well.
        result.answeredAt = std::chrono::steady_clock::now();
        if (reply) {
            result.answered = true;
            dbus_message_unref(reply);
        } else {
            result.errorName = error.name ? error.name : "";
            result.errorMessage = error.message ? error.message : "";
            dbus_error_free(&error);
        }
    } else {
        result.errorName = "no memory for the call";
    }
    dbus_message_unref(call);
    // A private connection must be closed before its last reference is dropped; unref alone does
    // not close it.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return result;
}

pid_t BusNameOwner()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return 0;
    }
    dbus_connection_set_exit_on_disconnect(bus, false);
    DBusMessage* call =
        dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetConnectionUnixProcessID");
    const char* name = kBusName;
    pid_t owner = 0;
    if (dbus_message_append_args(call, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(
            bus, call, testdriver::Scaled(5000), &error);
        dbus_uint32_t pid = 0;
        // An error answer, as when the name has no owner, arrives as a null reply and leaves owner
        // at 0.
        if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_UINT32, &pid,
                                           DBUS_TYPE_INVALID))
            owner = pid_t(pid);
        if (reply)
            dbus_message_unref(reply);
        dbus_error_free(&error);
    }
    dbus_message_unref(call);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return owner;
}

}  // namespace e2e
