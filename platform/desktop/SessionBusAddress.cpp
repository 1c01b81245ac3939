// SPDX-License-Identifier: MIT
#include "SessionBusAddress.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::documents {

std::optional<std::string> RuntimeBusAddress(const char* runtimeFolder)
{
    if (!runtimeFolder || runtimeFolder[0] != '/')
        return std::nullopt;
    // Bytes outside the few that an address may hold as they are go as %XX.
    std::string address = "unix:path=";
    for (const char* at = runtimeFolder; *at; at++) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            strchr("-_/.\\*", c)) {
            address += char(c);
        } else {
            char escape[4];
            snprintf(escape, sizeof escape, "%%%02X", c);
            address += escape;
        }
    }
    if (address.back() != '/')
        address += '/';
    return address + "bus";
}

void FindSessionBusAsLaunchersDo()
{
    // Once the toolkit runs, its threads may read the environment, and it
    // may have looked for the bus already.
    if (QCoreApplication::instance())
        return;
    const char* configured = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (configured && *configured)
        return;
    if (const std::optional<std::string> address = RuntimeBusAddress(getenv("XDG_RUNTIME_DIR")))
        setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

}  // namespace platform::documents
