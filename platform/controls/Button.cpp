// SPDX-License-Identifier: MIT
#include "Button.h"

#include <QPointer>
#include <QPushButton>

#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "ThreadChecks.h"

namespace {

class ButtonPart : public platform::NativePart {
public:
    std::function<void(platform::NativeWindow*)> MakeAttach(BView* view) override
    {
        auto self = std::static_pointer_cast<ButtonPart>(shared_from_this());
        auto* control = static_cast<BButton*>(view);
        return [self, label = QString::fromUtf8(control->Label()), isDefault = control->IsDefault(),
                rect = platform::ViewAccess::NativeRect(view)](platform::NativeWindow* parent) {
            if (self->fButton)
                return;
            auto* button = new QPushButton(label, parent);
            self->fButton = button;
            // A focused button takes Return and Enter, as on the platform; Qt
            // does that by itself only for the buttons of its own dialogs.
            button->setAutoDefault(true);
            button->setDefault(isDefault);
            // The click reaches the view only while it is in its window.
            QObject::connect(button, &QPushButton::clicked, button,
                             [weak = std::weak_ptr<ButtonPart>(self)] {
                                 if (auto part = weak.lock())
                                     part->WithView([](BView* view) {
                                         static_cast<BButton*>(view)->Invoke();
                                     });
                             });
            button->setGeometry(rect);
            button->show();
        };
    }

    void Detach() override
    {
        platform::AssertMainThread();
        delete fButton.data();
    }

    void SetDefault(bool flag)
    {
        if (fButton)
            fButton->setDefault(flag);
    }

    void SetGeometry(const QRect& rect) override
    {
        platform::AssertMainThread();
        if (fButton)
            fButton->setGeometry(rect);
    }

private:
    QPointer<QPushButton> fButton;  // main thread only
};

}  // namespace

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
    platform::ViewAccess::SetNative(this, std::make_shared<ButtonPart>());
}

void BButton::MakeDefault(bool flag)
{
    fDefault = flag;
    if (Window())
        platform::ViewAccess::OnNative(this, [flag](platform::NativePart* part) {
            static_cast<ButtonPart*>(part)->SetDefault(flag);
        });
}

BButton::~BButton()
{
    // The button may still be clicked until its removal has run.
    platform::ViewAccess::Native(this)->Unlink();
}
