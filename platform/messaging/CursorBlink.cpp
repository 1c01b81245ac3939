// SPDX-License-Identifier: MIT
#include "CursorBlink.h"
#include "ThreadChecks.h"

#include <QApplication>
#include <QEvent>
#include <QStyleHints>
#include <QTimer>

namespace platform {

namespace {

// How long the cursor goes on blinking after the last input.
constexpr int kBlinkAfterInputMs = 10000;

class CursorBlink : public QObject {
public:
    explicit CursorBlink(QObject* parent) : QObject(parent)
    {
        fFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
        fIdle.setSingleShot(true);
        fIdle.setInterval(kBlinkAfterInputMs);
        connect(&fIdle, &QTimer::timeout, this, [] { QApplication::setCursorFlashTime(0); });
        fIdle.start();
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
            case QEvent::FocusIn:
            case QEvent::WindowActivate:
                // Input: blinking again, for a while. The timer is armed
                // anew; nothing runs while nobody types.
                if (QGuiApplication::styleHints()->cursorFlashTime() != fFlashTime)
                    QApplication::setCursorFlashTime(fFlashTime);
                fIdle.start();
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int fFlashTime = 0;
    QTimer fIdle;
};

}  // namespace

void StopCursorBlinkingWhenIdle()
{
    AssertMainThread();
    static bool started = false;
    if (started || !qApp)
        return;
    started = true;
    new CursorBlink(qApp);
}

}  // namespace platform
