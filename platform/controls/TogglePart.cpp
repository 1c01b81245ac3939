// SPDX-License-Identifier: MIT
#include "TogglePart.h"

#include "Control.h"

namespace platform {

std::function<void(NativeWindow*)> TogglePart::MakeAttach(BView* view)
{
    auto self = std::static_pointer_cast<TogglePart>(shared_from_this());
    return [self, rect = ViewAccess::NativeRect(view)](NativeWindow* parent) {
        if (self->fButton)
            return;
        QAbstractButton* button = self->fMaker(QString::fromStdString(self->fLabel), parent);
        self->fButton = button;
        button->setGeometry(rect);
        self->Follow();
        // Every change of the mark, also the one a sibling radio button
        // makes, reaches the state; only the user's click invokes.
        QObject::connect(button, &QAbstractButton::toggled, button,
                         [state = self->fState](bool on) { state->value = on ? 1 : 0; });
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [weak = std::weak_ptr<TogglePart>(self)] {
                             if (auto part = weak.lock())
                                 part->WithView([](BView* v) {
                                     if (auto* control = dynamic_cast<BControl*>(v))
                                         control->Invoke();
                                 });
                         });
        button->show();
    };
}

}  // namespace platform
