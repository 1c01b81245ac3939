#include "Alert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>

#include "AlertRegistry.h"
#include "Invoker.h"
#include "Looper.h"
#include "Message.h"
#include "MainThread.h"
#include "NativeWindow.h"
#include "Window.h"
#include "WindowInternal.h"
#include "WindowPrivate.h"

namespace {

struct AlertContent {
    QString title;
    QString text;
    std::vector<QString> buttons;
    alert_type type = B_INFO_ALERT;
};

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

// Makes the box and registers it until it ends. answered gets the index of
// the pressed button, or -1 when the box went otherwise; exactly once.
QMessageBox* MakeBox(const AlertContent& content, QWidget* parent,
                     std::function<void(int32)> answered)
{
    auto* box = new QMessageBox(parent);
    box->setWindowTitle(content.title);
    box->setText(content.text);
    box->setIcon(IconFor(content.type));
    // One role for all keeps the buttons in the order given: the box sorts
    // buttons of different roles by the desktop's conventions.
    std::vector<QAbstractButton*> buttons;
    for (const QString& label : content.buttons)
        buttons.push_back(box->addButton(label, QMessageBox::ActionRole));
    if (!buttons.empty()) {
        box->setDefaultButton(static_cast<QPushButton*>(buttons.back()));
        box->setEscapeButton(buttons.front());
    }
    platform::RegisterAlert(box, buttons);

    auto done = std::make_shared<std::atomic<bool>>(false);
    auto finish = [done, answered](int32 index) {
        if (!done->exchange(true))
            answered(index);
    };
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, finish] {
        platform::UnregisterAlert(box);
        int32 index = -1;
        for (size_t i = 0; i < buttons.size(); i++)
            if (box->clickedButton() == buttons[i])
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
std::future<int32> OpenForWindow(const AlertContent& content, BWindow* window)
{
    auto answer = std::make_shared<std::promise<int32>>();
    std::future<int32> result = answer->get_future();
    platform::RunOnMainAsync([content, window, answer] {
        QPointer<QWidget> parent = window ? platform::NativeOf(window) : nullptr;
        QMessageBox* box = MakeBox(content, parent, [answer, parent](int32 index) {
            // The focus would otherwise fall to the root window.
            if (parent)
                Activate(parent->window());
            answer->set_value(index);
        });
        QObject::connect(box, &QMessageBox::finished, box, &QObject::deleteLater);
        box->open();
        Activate(box);
    });
    return result;
}

int32 RunOnMainThread(const AlertContent& content)
{
    QPointer<QWidget> previous = QApplication::activeWindow();
    int32 index = -1;
    QMessageBox* box = MakeBox(content, nullptr, [&index](int32 pressed) { index = pressed; });
    QPointer<QMessageBox> guard(box);
    QTimer::singleShot(0, box, [box] { Activate(box); });
    box->exec();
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

int32 BAlert::Go()
{
    std::unique_ptr<BAlert> self(this);  // the alert goes once it is answered
    if (!QCoreApplication::instance())
        return -1;

    AlertContent content;
    content.title = QString::fromStdString(fTitle);
    content.text = QString::fromStdString(fText);
    for (const std::string& label : fButtons)
        content.buttons.push_back(QString::fromStdString(label));
    content.type = fType;

    if (platform::IsMainThread())
        return RunOnMainThread(content);

    // The window keeps its lock while it waits; what it drew so far must be
    // on screen behind the box.
    platform::PublishBeforeBlocking();
    BWindow* window = dynamic_cast<BWindow*>(BLooper::CurrentLooper());
    return OpenForWindow(content, window).get();
}

status_t BAlert::Go(BInvoker* invoker)
{
    std::unique_ptr<BAlert> self(this);
    std::shared_ptr<BInvoker> answer(invoker);
    if (!QCoreApplication::instance())
        return B_ERROR;

    AlertContent content;
    content.title = QString::fromStdString(fTitle);
    content.text = QString::fromStdString(fText);
    for (const std::string& label : fButtons)
        content.buttons.push_back(QString::fromStdString(label));
    content.type = fType;

    // The window may be gone when the box is made: it is held by a guarded
    // pointer, taken while its thread still runs.
    QPointer<platform::NativeWindow> owner;
    if (!platform::IsMainThread())
        if (auto* window = dynamic_cast<BWindow*>(BLooper::CurrentLooper()))
            owner = window->_Window()->nativeRef;
    platform::RunOnMainAsync([content, owner, answer] {
        QPointer<QWidget> parent = owner.data();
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
