// SPDX-License-Identifier: MIT
#include "Alert.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "AlertRegistry.h"
#include "DisplayLoss.h"
#include "Invoker.h"
#include "Looper.h"
#include "Message.h"
#include "MainThread.h"
#include "NativeWindow.h"
#include "PendingAnswers.h"
#include "ThreadChecks.h"
#include "Window.h"
#include "WindowInternal.h"
#include "WindowPrivate.h"

namespace {

struct AlertContent {
    QString title;
    QString text;
    std::vector<QString> buttons;
    std::vector<QChar> shortcuts;  // per button, lower case; null for none
    int32 defaultButton = -1;
    int32 escapeButton = -1;
    alert_type type = B_INFO_ALERT;
};

// The label as the toolkit marks a key: '&' before the first occurrence of
// the key's letter (or the key in brackets after the label), and every '&'
// of the label itself doubled.
QString MarkedLabel(const QString& label, QChar key)
{
    QString escaped = label;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    if (key.isNull())
        return escaped;
    for (qsizetype i = 0; i < escaped.size(); i++) {
        if (escaped[i] == QLatin1Char('&')) {
            i++;
            continue;
        }
        if (escaped[i].toLower() == key)
            return escaped.left(i) + QLatin1Char('&') + escaped.mid(i);
    }
    return escaped + QLatin1String(" (&") + key.toUpper() + QLatin1Char(')');
}

AlertContent ContentOf(const std::string& title, const std::string& text,
                       const std::vector<std::string>& buttons, const std::vector<char>& shortcuts,
                       int32 defaultButton, int32 escapeButton, alert_type type)
{
    AlertContent content;
    content.title = QString::fromStdString(title);
    content.text = QString::fromStdString(text);
    for (size_t i = 0; i < buttons.size(); i++) {
        const char key = i < shortcuts.size() ? shortcuts[i] : 0;
        const QChar shortcut = key != 0 ? QChar(char16_t(uint8(key))).toLower() : QChar();
        content.shortcuts.push_back(shortcut);
        content.buttons.push_back(MarkedLabel(QString::fromStdString(buttons[i]), shortcut));
    }
    const int32 count = int32(buttons.size());
    content.defaultButton = defaultButton >= 0 && defaultButton < count ? defaultButton : count - 1;
    content.escapeButton = escapeButton >= 0 && escapeButton < count ? escapeButton : 0;
    content.type = type;
    return content;
}

// The keys of a box's buttons, kept with the box for the key filter.
const char* const kShortcutsProperty = "nibbletShortcuts";

QMessageBox::Icon IconFor(alert_type type)
{
    switch (type) {
        case B_EMPTY_ALERT:
            return QMessageBox::NoIcon;
        case B_WARNING_ALERT:
            return QMessageBox::Warning;
        case B_STOP_ALERT:
            return QMessageBox::Critical;
        case B_INFO_ALERT:
        case B_IDEA_ALERT:
            break;
    }
    return QMessageBox::Information;
}

// Which keys may answer a question. Only Return or Enter (the default),
// Escape (the escape button) and the buttons' own keys answer; the blank,
// other letters, Tab and arrows never press or move to a button, and a click
// on a button always works. A key answers only when it was meant for the box: auto-repeat never
// does, and while the user is typing (a key other than a shortcut came less
// than kTypingGuard before, in any window, the box included) Return and
// Escape wait for a pause. A key that went down before the box was shown went
// to the window it was meant for.
constexpr auto kTypingGuard = std::chrono::milliseconds(500);

using Clock = std::chrono::steady_clock;

struct LastKey {
    Clock::time_point when{};
    bool typing = false;
};

bool IsTyping(const QKeyEvent* key)
{
    return !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool IsModifierOnly(int key)
{
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return true;
    }
    return false;
}

// The open question box that the object belongs to: the box, one of its
// widgets or its native window.
QMessageBox* BoxOf(QObject* object)
{
    QWidget* widget = qobject_cast<QWidget*>(object);
    if (!widget) {
        if (auto* window = qobject_cast<QWindow*>(object)) {
            for (const platform::OpenAlert& alert : platform::OpenAlerts())
                if (alert.box && alert.box->windowHandle() == window)
                    return alert.box;
        }
        return nullptr;
    }
    for (const platform::OpenAlert& alert : platform::OpenAlerts())
        if (alert.box && widget->window() == alert.box)
            return alert.box;
    return nullptr;
}

// The button whose own key this is, if any.
QAbstractButton* ShortcutButton(QMessageBox* box, const QKeyEvent* key)
{
    const QString text = key->text();
    if (text.size() != 1)
        return nullptr;
    const QString keys = box->property(kShortcutsProperty).toString();
    const qsizetype index = keys.indexOf(text[0].toLower());
    if (index < 0 || text[0].isSpace())
        return nullptr;
    for (const platform::OpenAlert& alert : platform::OpenAlerts())
        if (alert.box == box && size_t(index) < alert.buttons.size())
            return alert.buttons[size_t(index)];
    return nullptr;
}

class AnswerKeys : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease
            && type != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QMessageBox* box = BoxOf(watched);
        if (!box) {
            if (type != QEvent::KeyRelease && !IsModifierOnly(key->key()))
                fLastKey = LastKey{Clock::now(), IsTyping(key)};
            return false;
        }
        if (type == QEvent::KeyPress && !IsModifierOnly(key->key())) {
            const LastKey before = fLastKey;
            const Clock::time_point now = Clock::now();
            fLastKey = LastKey{now, IsTyping(key)};
            const bool typing = before.typing && now - before.when < kTypingGuard;
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (!key->isAutoRepeat() && !typing
                && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
                // With Shift held only a button's own key answers.
                QAbstractButton* button = ShortcutButton(box, key);
                if (!button && mods == Qt::NoModifier) {
                    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                        button = box->defaultButton();
                    else if (key->key() == Qt::Key_Escape)
                        button = box->escapeButton();
                }
                if (button) {
                    // An answer is no typing: the next box may be answered
                    // at once.
                    fLastKey.typing = false;
                    button->click();
                }
            }
        }
        // Everything else the box would do with a key (press the focused
        // button, move between them) is not asked for.
        return true;
    }

private:
    LastKey fLastKey;  // the filter lives on the main thread
};

// A close request (the close box) for a window whose question is open: the
// desktop's toolkit drops it, as the window is blocked. It is posted to the
// window instead, which takes it after the answer.
class CloseWhileAsking : public QAbstractNativeEventFilter {
public:
    CloseWhileAsking(xcb_atom_t protocols, xcb_atom_t deleteWindow)
        : fProtocols(protocols), fDelete(deleteWindow)
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->format != 32 || client->type != fProtocols
            || client->data.data32[0] != fDelete)
            return false;
        for (const platform::OpenAlert& alert : platform::OpenAlerts()) {
            if (!alert.box || !alert.box->parentWidget())
                continue;
            auto* native = qobject_cast<platform::NativeWindow*>(alert.box->parentWidget()->window());
            if (native && native->winId() == WId(client->window)) {
                native->Post(BMessage(B_QUIT_REQUESTED));
                return true;
            }
        }
        return false;
    }

private:
    xcb_atom_t fProtocols;
    xcb_atom_t fDelete;
};

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Once, on the main thread, before the first box.
void WatchQuestionInput()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new AnswerKeys);
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection()) {
        const xcb_atom_t protocols = InternAtom(x11->connection(), "WM_PROTOCOLS");
        const xcb_atom_t deleteWindow = InternAtom(x11->connection(), "WM_DELETE_WINDOW");
        if (protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE)
            app->installNativeEventFilter(new CloseWhileAsking(protocols, deleteWindow));
    }
}

// Makes the box and registers it until it ends. answered gets the index of
// the pressed button, or -1 when the box went otherwise; exactly once.
QMessageBox* MakeBox(const AlertContent& content, QWidget* parent,
                     std::function<void(int32)> answered)
{
    platform::AssertMainThread();
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(content.title);
    box->setText(content.text);
    box->setIcon(IconFor(content.type));
    // One role for all keeps the buttons in the order given: the box sorts
    // buttons of different roles by the desktop's conventions.
    std::vector<QAbstractButton*> buttons;
    for (const QString& label : content.buttons) {
        QPushButton* button = box->addButton(label, QMessageBox::ActionRole);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        buttons.push_back(button);
    }
    WatchQuestionInput();
    if (!buttons.empty()) {
        box->setDefaultButton(static_cast<QPushButton*>(buttons[size_t(content.defaultButton)]));
        box->setEscapeButton(buttons[size_t(content.escapeButton)]);
    }
    // One character per button, a blank where a button has no key.
    QString keys;
    for (const QChar key : content.shortcuts)
        keys += key.isNull() ? QChar(QLatin1Char(' ')) : key;
    box->setProperty(kShortcutsProperty, keys);
    platform::RegisterAlert(box, buttons);

    auto done = std::make_shared<std::atomic<bool>>(false);
    auto finish = [done, answered](int32 index) {
        if (!done->exchange(true))
            answered(index);
    };
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, finish] {
        platform::UnregisterAlert(box);
        // A box closed by its close box finishes before it names the escape
        // button as clicked: it answers as that button.
        QAbstractButton* clicked = box->clickedButton();
        if (!clicked)
            clicked = box->escapeButton();
        int32 index = -1;
        for (size_t i = 0; i < buttons.size(); i++)
            if (clicked == buttons[i])
                index = int32(i);
        finish(index);
    });
    // A box taken down with its window never finishes: its caller must not
    // wait for ever.
    QObject::connect(box, &QObject::destroyed, [finish] { finish(-1); });
    return box;
}

// Without a window manager nobody gives a new box the focus.
void Activate(QWidget* widget)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget->raise();
    widget->activateWindow();
}

// The box of a window's thread: shown without a nested loop, so that boxes
// of several windows can be answered in any order.
// Gives -1 at once when the display has gone or the application ends,
// before or while it waits.
int32 AskForWindow(const AlertContent& content, BWindow* window)
{
    platform::AssertNotMainThread();
    std::shared_ptr<platform::PendingAnswer> answer = platform::WaitForAnswer();
    if (!answer)
        return -1;
    std::future<int32> result = answer->promise.get_future();
    platform::RunOnMainAsync([content, window, answer] {
        if (platform::DisplayLost())
            return;
        QPointer<QWidget> parent = window ? platform::NativeOf(window) : nullptr;
        QMessageBox* box = MakeBox(content, parent, [answer, parent](int32 index) {
            // The focus would otherwise fall to the root window.
            if (parent && !platform::DisplayLost())
                Activate(parent->window());
            answer->Give(index);
        });
        QObject::connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        box->open();
        Activate(box);
    });
    return result.get();
}

int32 RunOnMainThread(const AlertContent& content)
{
    platform::AssertMainThread();
    if (platform::DisplayLost())
        return -1;
    QPointer<QWidget> previous = QApplication::activeWindow();
    int32 index = -1;
    QMessageBox* box = MakeBox(content, nullptr, [&index](int32 pressed) { index = pressed; });
    QPointer<QMessageBox> guard(box);
    QTimer::singleShot(0, box, [box] { Activate(box); });
    {
        // The application's messages reach the box's loop.
        platform::ApplicationMessagesInside served;
        box->exec();
    }
    delete guard.data();
    if (previous)
        Activate(previous);
    return index;
}

}  // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : fTitle(title ? title : ""), fText(text ? text : ""), fType(type)
{
    for (const char* label : {button0, button1, button2}) {
        if (!label)
            break;
        fButtons.emplace_back(label);
    }
}

BAlert::~BAlert() = default;

void BAlert::SetShortcut(int32 index, char key)
{
    if (index < 0 || size_t(index) >= fButtons.size())
        return;
    if (fShortcuts.size() < fButtons.size())
        fShortcuts.resize(fButtons.size(), 0);
    // Only a letter or a digit: other keys have meanings of their own.
    const unsigned char c = static_cast<unsigned char>(key);
    fShortcuts[size_t(index)] = (c < 0x80 && std::isalnum(c)) ? key : 0;
}

void BAlert::SetDefaultButton(int32 index)
{
    fDefault = index;
}

void BAlert::SetEscapeButton(int32 index)
{
    fEscape = index;
}

int32 BAlert::Go()
{
    std::unique_ptr<BAlert> self(this);  // the alert goes once it is answered
    if (!QCoreApplication::instance())
        return -1;

    const AlertContent content = ContentOf(fTitle, fText, fButtons, fShortcuts, fDefault, fEscape,
                                           fType);

    if (platform::IsMainThread())
        return RunOnMainThread(content);

    // The window keeps its lock while it waits; what it drew so far must be
    // on screen behind the box.
    platform::PublishBeforeBlocking();
    BWindow* window = dynamic_cast<BWindow*>(BLooper::CurrentLooper());
    return AskForWindow(content, window);
}

status_t BAlert::Go(BInvoker* invoker)
{
    std::unique_ptr<BAlert> self(this);
    std::shared_ptr<BInvoker> answer(invoker);
    if (!QCoreApplication::instance())
        return B_ERROR;

    const AlertContent content = ContentOf(fTitle, fText, fButtons, fShortcuts, fDefault, fEscape,
                                           fType);

    // The window may be gone when the box is made: its surface is held
    // weakly, taken while its thread still runs.
    std::weak_ptr<platform::WindowSurface> owner;
    if (!platform::IsMainThread())
        if (auto* window = dynamic_cast<BWindow*>(BLooper::CurrentLooper()))
            owner = platform::WindowAccess::Private(window)->surface;
    platform::RunOnMainAsync([content, owner, answer] {
        const std::shared_ptr<platform::WindowSurface> surface = owner.lock();
        QPointer<QWidget> parent = surface ? surface->Widget() : nullptr;
        QPointer<QWidget> previous = QApplication::activeWindow();
        QMessageBox* box = MakeBox(content, parent, [answer, parent, previous](int32 index) {
            // The focus would otherwise fall to the root window.
            if (QWidget* back = parent ? parent.data() : previous.data())
                Activate(back->window());
            if (answer && answer->Message()) {
                BMessage message(*answer->Message());
                message.AddInt32("which", index);
                answer->Invoke(&message);
            }
        });
        QObject::connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        box->open();
        Activate(box);
    });
    return B_OK;
}
