// SPDX-License-Identifier: MIT
#include "NativeStart.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AppStyle.h"
#include "CursorBlink.h"

namespace platform {

namespace {

// What Qt says while it connects: kept back, so that a failure is one line
// of ours, and passed on as Qt would have written it once it succeeded.
std::vector<std::pair<QtMsgType, std::string>>* gHeldBack = nullptr;
QtMessageHandler gPrevious = nullptr;
// Libraries under Qt (the Wayland client's, for one) write to standard error
// themselves: while Qt connects, descriptor 2 is a memory file, and the real
// standard error waits here.
int gRealStderr = -1;

// Sends descriptor 2 to a memory file; false when it stays as it is.
bool HoldBackStderr()
{
    const int memory = memfd_create("nibblet-start", MFD_CLOEXEC);
    if (memory < 0)
        return false;
    fflush(stderr);
    gRealStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (gRealStderr < 0 || dup2(memory, 2) < 0) {
        if (gRealStderr >= 0)
            close(gRealStderr);
        gRealStderr = -1;
        close(memory);
        return false;
    }
    close(memory);
    return true;
}

// Puts the real standard error back, after what was written meanwhile.
void ReleaseStderr()
{
    if (gRealStderr < 0)
        return;
    fflush(stderr);
    const off_t length = lseek(2, 0, SEEK_END);
    char buffer[4096];
    for (off_t at = 0; at < length;) {
        const ssize_t got = pread(2, buffer, sizeof buffer, at);
        if (got <= 0)
            break;
        if (write(gRealStderr, buffer, size_t(got)) < 0)
            break;
        at += got;
    }
    dup2(gRealStderr, 2);
    close(gRealStderr);
    gRealStderr = -1;
}

// Where the program looked for a display, for the one line it gets.
std::string DisplayNamed()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    const QByteArray x = qgetenv("DISPLAY");
    std::string text;
    if (!platform.isEmpty())
        text += "platform " + platform.toStdString() + ", ";
    text += x.isEmpty() ? "DISPLAY unset" : "DISPLAY=" + x.toStdString();
    if (!wayland.isEmpty())
        text += ", WAYLAND_DISPLAY=" + wayland.toStdString();
    return text;
}

void WhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type != QtFatalMsg) {
        gHeldBack->emplace_back(type, text.toLocal8Bit().toStdString());
        return;
    }
    // Qt found no platform that could start: it would abort now. What the
    // libraries said on the way is dropped with the rest.
    const int out = gRealStderr >= 0 ? gRealStderr : 2;
    dprintf(out, "%s: cannot open the display (%s)\n", program_invocation_short_name,
            DisplayNamed().c_str());
    fflush(stdout);
    _exit(1);
}

}  // namespace

QApplication* StartNativeApplication(int& argc, char** argv)
{
    // Whatever the program printed first stays, however it ends here.
    fflush(stdout);
    std::vector<std::pair<QtMsgType, std::string>> heldBack;
    gHeldBack = &heldBack;
    gPrevious = qInstallMessageHandler(WhileConnecting);
    HoldBackStderr();
    // Our menu bars are drawn in their windows, never handed to a desktop's
    // global menu. Without this, the first menu bar would still ask the
    // session bus for such a menu, connecting to the bus to do so: a few
    // milliseconds, and a thread, before the first window shows.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    // The font configuration is read (a few milliseconds of parsing its
    // files) while the application connects to the display, instead of when
    // the first window measures its menus; joined before anything draws.
    // Without a thread to spare it is read when first needed, as before.
    std::thread fontConfiguration;
    try {
        fontConfiguration = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
    }
    auto* app = new QApplication(argc, argv);
    QApplication::setStyle(MakeAppStyle(QApplication::style()));
    if (fontConfiguration.joinable())
        fontConfiguration.join();
    ReleaseStderr();
    qInstallMessageHandler(gPrevious);
    gHeldBack = nullptr;
    for (const auto& [type, text] : heldBack) {
        const QMessageLogContext context;
        qt_message_output(type, context, QString::fromLocal8Bit(text.c_str()));
    }
    StopCursorBlinkingWhenIdle();
    return app;
}

}  // namespace platform
