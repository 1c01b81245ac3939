// SPDX-License-Identifier: MIT
#include "Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include "MainThread.h"

namespace {

// Asked on the main thread, which owns the toolkit's screens. Without a
// screen (no display yet) a screen of 1920 x 1080 is assumed.
BRect AskScreen(bool available)
{
    BRect frame(0, 0, 1919, 1079);
    platform::RunOnMainSync([&frame, available] {
        QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
        if (!screen)
            return;
        const QRect area = available ? screen->availableGeometry() : screen->geometry();
        if (area.isEmpty())
            return;
        frame = BRect(float(area.left()), float(area.top()), float(area.right()),
                      float(area.bottom()));
    });
    return frame;
}

}  // namespace

BRect BScreen::Frame() const
{
    return AskScreen(false);
}

BRect BScreen::AvailableFrame() const
{
    return AskScreen(true);
}
