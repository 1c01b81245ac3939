// SPDX-License-Identifier: MIT
// Input as the desktop delivers it: keys, text, the mouse, the wheel, drops
// from other programs. Each waits until the window has handled it.
#include "TestDriver.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <optional>
#include <string>
#include <vector>

#include "InterfaceDefs.h"
#include "NativeWindow.h"
#include "Window.h"
#include "WindowInternal.h"

#include "DriverWaits.h"
#include "ThreadChecks.h"
#include "FileUrl.h"

namespace testdriver {

namespace {

// The window's widget, made the active one: input goes where the desktop
// sends it, to the active window. A window still to be shown may take the
// activation after this one got it, and on a busy machine that can come
// late: then this window must be seen active twice in a row, a little apart.
// Null when the window has gone, before or meanwhile.
QPointer<platform::NativeWindow> Native(BWindow* window)
{
    platform::AssertMainThread();
    // Serves what is already queued first, so that a close or a show under way has taken effect
    // before the window is looked up.
    ProcessEvents(0);
    QPointer<platform::NativeWindow> native = LiveNative(window);
    // Already active and no window still to be shown: nothing is left to take the activation away,
    // so the repeated check below is skipped.
    if (native && native->isActiveWindow() && platform::PendingShows() == 0)
        return native;
    // Counts rounds in a row that ended with the window active; a loss starts it again. Active,
    // lost, active, active gives 1, 0, 1, 2, and the loop ends after the fourth round.
    int seenActive = 0;
    for (int round = 0; native && seenActive < 2 && round < 50; round++) {
        if (!native->isActiveWindow()) {
            seenActive = 0;
            native->activateWindow();
            // The widget that last had the focus in this window gets it back; without one the
            // window itself takes it, so that keys have a receiver.
            QWidget* focus = native->focusWidget();
            (focus ? focus : native.data())->setFocus(Qt::ActiveWindowFocusReason);
            // Waiting serves events, and these may delete the window. The condition therefore ends
            // on a null pointer too, and the loop checks it again before its next round.
            WaitUntil([&native] { return !native || native->isActiveWindow(); }, 5000);
        }
        // Keeps the two sightings apart and lets a late show take the activation in between, which
        // the next line then sees.
        ProcessEvents(20);
        seenActive = native && native->isActiveWindow() ? seenActive + 1 : 0;
    }
    // After 50 rounds the window comes back even if it never stayed active: callers learn from
    // null only that it has gone.
    return native;
}

// The window for QTest to send to, made active first by Native. windowHandle() is itself null for
// a widget without a native window, so the callers' one null check covers both cases.
QPointer<QWindow> Handle(BWindow* window)
{
    QPointer<platform::NativeWindow> native = Native(window);
    return native ? native->windowHandle() : nullptr;
}

// Command becomes Qt's Control and Control becomes Qt's Meta, so B_SHIFT_KEY | B_COMMAND_KEY gives
// Shift+Ctrl. Bits without a branch here are dropped.
Qt::KeyboardModifiers ToQt(uint32 modifiers)
{
    Qt::KeyboardModifiers result;
    if (modifiers & B_SHIFT_KEY)
        result |= Qt::ShiftModifier;
    if (modifiers & B_COMMAND_KEY)
        result |= Qt::ControlModifier;
    if (modifiers & B_CONTROL_KEY)
        result |= Qt::MetaModifier;
    if (modifiers & B_OPTION_KEY)
        result |= Qt::AltModifier;
    return result;
}

// Key_unknown is the answer for a key that is not in the table; KeyClick then sends it as a
// character.
Qt::Key SpecialKey(uint32 key)
{
    switch (key) {
        case B_LEFT_ARROW: return Qt::Key_Left;
        case B_RIGHT_ARROW: return Qt::Key_Right;
        case B_UP_ARROW: return Qt::Key_Up;
        case B_DOWN_ARROW: return Qt::Key_Down;
        case B_PAGE_UP: return Qt::Key_PageUp;
        case B_PAGE_DOWN: return Qt::Key_PageDown;
        case B_BACKSPACE: return Qt::Key_Backspace;
        case B_TAB: return Qt::Key_Tab;
        case B_ENTER: return Qt::Key_Return;
        case B_ESCAPE: return Qt::Key_Escape;
        case B_DELETE: return Qt::Key_Delete;
        case B_HOME: return Qt::Key_Home;
        case B_END: return Qt::Key_End;
        case B_INSERT: return Qt::Key_Insert;
        case B_FUNCTION_KEY: return Qt::Key_F1;
        default: return Qt::Key_unknown;
    }
}

// One button per event: with several bits set the first match wins, primary before secondary
// before tertiary. No known bit gives NoButton.
Qt::MouseButton ToQtButton(uint32 buttons)
{
    if (buttons & B_PRIMARY_MOUSE_BUTTON)
        return Qt::LeftButton;
    if (buttons & B_SECONDARY_MOUSE_BUTTON)
        return Qt::RightButton;
    if (buttons & B_TERTIARY_MOUSE_BUTTON)
        return Qt::MiddleButton;
    return Qt::NoButton;
}

// The conversion cuts the fraction off, towards zero: (10.9, 4.2) becomes (10, 4).
QPoint ToQPoint(BPoint where)
{
    return QPoint(int(where.x), int(where.y));
}

}  // namespace

void KeyClick(BWindow* window, uint32 key, uint32 modifiers, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    // Taken before the key goes out, as in each function below: the key may close the window, and
    // then its port and title could no longer be asked for.
    const std::optional<InputWait> wait = Before(window, "a key");
    const Qt::Key special = SpecialKey(key);
    if (special != Qt::Key_unknown)
        QTest::keyClick(handle, special, ToQt(modifiers));
    else
        QTest::keyClick(handle, char(key), ToQt(modifiers));
    WaitAfter(wait, here);
}

void TypeText(BWindow* window, const char* utf8, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle || !utf8)
        return;
    const std::optional<InputWait> wait = Before(window, "typed text");
    // Goes by code points, not bytes, so that a character of several bytes is one key press. Bytes
    // that are no UTF-8 arrive as U+FFFD. The wait comes once, after the whole text.
    for (char32_t c : QString::fromUtf8(utf8).toStdU32String()) {
        if (!handle)
            break;  // a key closed the window
        if (c < 0x80) {
            QTest::keyClick(handle, char(c));
        } else {
            // A character beyond U+FFFF becomes two UTF-16 units here, but both travel in one
            // event and are not torn apart. No key code fits such characters, so the text alone
            // carries them.
            const QString text = QString::fromUcs4(&c, 1);
            QTest::sendKeyEvent(QTest::Press, handle, Qt::Key_unknown, text, Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, handle, Qt::Key_unknown, text, Qt::NoModifier);
        }
    }
    WaitAfter(wait, here);
}

void Shortcut(BWindow* window, char letter, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a shortcut");
    // 'S' and 's' send the same key with Ctrl alone, no Shift. Ctrl is what ToQt makes of
    // B_COMMAND_KEY.
    QTest::keyClick(handle, char(tolower(letter)), Qt::ControlModifier);
    WaitAfter(wait, here);
}

void MouseMove(BWindow* window, BPoint where, uint32, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a pointer move");
    QTest::mouseMove(handle, ToQPoint(where));
    WaitAfter(wait, here);
}

void MouseDown(BWindow* window, BPoint where, uint32 buttons, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a button press");
    // The point is in the window's own coordinates. The button stays down for Qt until MouseUp
    // sends the release for the same button.
    QTest::mousePress(handle, ToQtButton(buttons), Qt::NoModifier, ToQPoint(where));
    WaitAfter(wait, here);
}

void MouseUp(BWindow* window, BPoint where, uint32 buttons, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    const std::optional<InputWait> wait = Before(window, "a button release");
    QTest::mouseRelease(handle, ToQtButton(buttons), Qt::NoModifier, ToQPoint(where));
    WaitAfter(wait, here);
}

// Two complete steps: the press is waited for before the release is sent, and each looks the
// window up anew. If the press closes the window, the release finds none and does nothing.
void Click(BWindow* window, BPoint where, uint32 buttons, Here here)
{
    MouseDown(window, where, buttons, here);
    MouseUp(window, where, buttons, here);
}

void ClickWithModifiers(BWindow* window, BPoint where, uint32 modifiers, Here here)
{
    const QPointer<QWindow> handle = Handle(window);
    if (!handle)
        return;
    {
        const std::optional<InputWait> wait = Before(window, "a button press");
        QTest::mousePress(handle, Qt::LeftButton, ToQt(modifiers), ToQPoint(where));
        WaitAfter(wait, here);
    }
    // A fresh wait for the release: it counts the alerts again, so one that the press brought up
    // does not end this wait early.
    const std::optional<InputWait> wait = Before(window, "a button release");
    QTest::mouseRelease(handle, Qt::LeftButton, ToQt(modifiers), ToQPoint(where));
    WaitAfter(wait, here);
}

void Wheel(BWindow* window, BPoint where, int angle, int pixels, uint32 modifiers, Here here)
{
    // Looked up without Native: the wheel is sent straight to the widget, so the window is neither
    // activated nor given the focus.
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "a wheel turn");
    const QPointF at(where.x, where.y);
    // Both distances are vertical. Qt counts the angle in eighths of a degree, so 120 is 15
    // degrees, one notch of a usual wheel; pixels is the finer distance that touchpads add.
    QWheelEvent event(at, native->mapToGlobal(at), QPoint(0, pixels), QPoint(0, angle),
                      Qt::NoButton, ToQt(modifiers), Qt::NoScrollPhase, false);
    QApplication::sendEvent(native, &event);
    WaitAfter(wait, here);
}

void MouseLeave(BWindow* window, Here here)
{
    platform::NativeWindow* native = LiveNative(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "the pointer leaving");
    // Sent by hand, so the real pointer need not be over the window or move at all.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(native, &leave);
    WaitAfter(wait, here);
}

std::string FileUrl(const std::string& path)
{
    return PercentEncodedFileUrl(path);
}

namespace {

// The data of a drop from another program, as the window system hands it
// over: the bytes as sent. (QMimeData's own setData would parse the list
// into URLs by text first.)
class ForeignUriList : public QMimeData {
public:
    explicit ForeignUriList(QByteArray list) : fList(std::move(list)) {}

    QStringList formats() const override { return {QStringLiteral("text/uri-list")}; }
    bool hasFormat(const QString& type) const override
    {
        return type == QLatin1String("text/uri-list");
    }

protected:
    // QMimeData's getters end up here with the type they want: data() asks for a byte array and
    // gets the bytes untouched, urls() gets the list parsed below.
    QVariant retrieveData(const QString& type, QMetaType wanted) const override
    {
        if (type != QLatin1String("text/uri-list"))
            return QVariant();
        if (wanted.id() == QMetaType::QByteArray)
            return fList;
        // Lines end in CR LF: splitting at LF leaves the CR, which trimmed() removes. "a\r\nb\r\n"
        // splits into "a\r", "b\r" and "", and gives two URLs. fromEncoded takes the bytes as
        // already percent-encoded.
        QVariantList urls;
        for (const QByteArray& line : fList.split('\n'))
            if (!line.trimmed().isEmpty())
                urls.append(QUrl::fromEncoded(line.trimmed()));
        return urls;
    }

private:
    QByteArray fList;
};

}  // namespace

void DropUriList(BWindow* window, const std::string& list, BPoint where, Here here)
{
    const QPointer<platform::NativeWindow> native = Native(window);
    if (!native)
        return;
    const std::optional<InputWait> wait = Before(window, "a drop");
    // Both events only point to this object, so it must outlive them. It may live on the stack
    // because sendEvent returns after the event has been delivered.
    ForeignUriList mime(QByteArray::fromStdString(list));
    QDragEnterEvent enter(ToQPoint(where), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(native, &enter);
    // As on a desktop, a drop follows only where the drag was accepted. The pointer is checked
    // again because handling the first event may have closed the window.
    if (enter.isAccepted() && native) {
        QDropEvent drop(QPointF(where.x, where.y), Qt::CopyAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(native, &drop);
    }
    WaitAfter(wait, here);
}

void DropFiles(BWindow* window, const std::vector<std::string>& paths, BPoint where, Here here)
{
    std::string list;
    for (const std::string& path : paths)
        list += FileUrl(path) + "\r\n";
    DropUriList(window, list, where, here);
}

}  // namespace testdriver
