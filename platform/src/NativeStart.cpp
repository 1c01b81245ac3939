#include "NativeStart.h"

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

// What Qt says while it connects: kept back, so that a failure is one line
// of ours, and passed on as Qt would have written it once it succeeded.
std::vector<std::pair<QtMsgType, std::string>>* gHeldBack = nullptr;
QtMessageHandler gPrevious = nullptr;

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
    // Qt found no platform that could start: it would abort now.
    fprintf(stderr, "%s: cannot open the display (%s)\n", program_invocation_short_name,
            DisplayNamed().c_str());
    fflush(stdout);
    fflush(stderr);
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
    auto* app = new QApplication(argc, argv);
    qInstallMessageHandler(gPrevious);
    gHeldBack = nullptr;
    for (const auto& [type, text] : heldBack) {
        const QMessageLogContext context;
        qt_message_output(type, context, QString::fromLocal8Bit(text.c_str()));
    }
    return app;
}

}  // namespace platform
