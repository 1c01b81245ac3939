#include "Button.h"

#include <QPointer>
#include <QPushButton>

#include "MainThread.h"
#include "NativeControl.h"
#include "NativeWindow.h"

namespace {

struct ButtonNative {
    QPointer<QPushButton> button;
};

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton()
{
    auto* native = static_cast<ButtonNative*>(fNative);
    if (native && native->button)
        platform::RunOnMainSync([this] { _NativeDetach(); });
    delete native;
    fNative = nullptr;
}

void BButton::_NativeAttach(void* nativeParent)
{
    QWidget* parent = static_cast<platform::NativeWindow*>(nativeParent);
    if (!parent)
        return;
    if (!fNative)
        fNative = new ButtonNative;
    auto* native = static_cast<ButtonNative*>(fNative);
    if (native->button)
        return;
    auto* button = new QPushButton(QString::fromUtf8(Label()), parent);
    native->button = button;
    // A focused button takes Return and Enter, as on the platform; Qt does
    // that by itself only for the buttons of its own dialogs.
    button->setAutoDefault(true);
    // The button goes before its view, so the view is alive for every click.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Invoke(); });
    button->setGeometry(platform::NativeRect(this));
    button->show();
}

void BButton::_NativeDetach()
{
    if (auto* native = static_cast<ButtonNative*>(fNative))
        delete native->button.data();
}
