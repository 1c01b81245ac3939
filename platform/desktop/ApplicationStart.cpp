// SPDX-License-Identifier: MIT
// Making the application: the kits below know nothing of the desktop and of
// the windows above them, so the application is put together here, at the
// top. The messaging kit keeps the queue and the quit; the windows kit
// answers which windows a quit asks; this kit names the application to the
// desktop, notices how the program ends, and hands documents over.
#include "Application.h"
#include "ApplicationPrivate.h"

#include <QGuiApplication>
#include <QString>

#include <memory>
#include <utility>

#include "ApplicationWindows.h"
#include "DocumentBus.h"
#include "DocumentNames.h"
#include "Lifecycle.h"
#include "MainThread.h"
#include "PlatformContext.h"
#include "SessionBusAddress.h"

namespace {

// The platform's context comes before the application, which is a looper
// and joins the list of loopers kept there.
const char* WithContext(const char* signature)
{
    platform::PlatformContext::Begin();
    return signature;
}

}  // namespace

BApplication::BApplication(const char* signature)
    : BLooper(WithContext(signature)), fApp(std::make_unique<AppPrivate>())
{
    fApp->signature = signature ? signature : "";
    platform::documents::FindSessionBusAsLaunchersDo();
    platform::EnsureNativeApplication();
    // Desktops match windows to the application's desktop entry by this
    // name, which is the entry's, as entries started over the bus are named
    // after the bus name (a Wayland window's app_id).
    QGuiApplication::setDesktopFileName(
        QString::fromStdString(platform::documents::BusNameFor(fApp->signature)));
    fApp->windows = &platform::WindowsOfApplication();
    fApp->afterStart = [](std::function<void()> call) {
        platform::AfterStartDocuments(std::move(call));
    };
    fApp->closeDocuments = [this] { platform::CloseApplicationDocuments(this); };
    fApp->Start(this);
    platform::InstallEndingHandlers();
    // Documents the desktop hands over arrive as B_REFS_RECEIVED (DocumentBus.h).
    platform::OpenApplicationDocuments(this, signature);
}
