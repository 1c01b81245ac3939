// SPDX-License-Identifier: MIT
#include "RadioButton.h"

#include <QRadioButton>

#include "TogglePart.h"
#include "Window.h"

struct BRadioButton::Private {
    std::shared_ptr<platform::ToggleState> state = std::make_shared<platform::ToggleState>();
};

BRadioButton::BRadioButton(BRect frame, const char* name, const char* label, BMessage* message,
                           uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fPriv(std::make_unique<Private>())
{
    // The desktop's radio buttons with one parent exclude each other; all
    // widgets of a window have the window as their parent.
    platform::ViewAccess::SetNative(
        this, std::make_shared<platform::TogglePart>(
                  fPriv->state,
                  [](const QString& text, QWidget* parent) {
                      return new QRadioButton(text, parent);
                  },
                  Label()));
}

BRadioButton::~BRadioButton()
{
    platform::ViewAccess::Native(this)->Unlink();
}

int32 BRadioButton::Value() const
{
    return fPriv->state->value.load();
}

void BRadioButton::TurnOffOthers(BView* view)
{
    for (int32 i = 0; i < view->CountChildren(); i++) {
        BView* child = view->ChildAt(i);
        if (auto* radio = dynamic_cast<BRadioButton*>(child); radio && radio != this)
            radio->fPriv->state->value = B_CONTROL_OFF;
        TurnOffOthers(child);
    }
}

void BRadioButton::SetValue(int32 value)
{
    fPriv->state->value = value != 0 ? B_CONTROL_ON : B_CONTROL_OFF;
    if (!Window())
        return;
    // The others' values change at once, not only when the desktop's widgets
    // have followed this one.
    if (value != 0)
        for (int32 i = 0; i < Window()->CountChildren(); i++) {
            BView* child = Window()->ChildAt(i);
            if (auto* radio = dynamic_cast<BRadioButton*>(child); radio && radio != this)
                radio->fPriv->state->value = B_CONTROL_OFF;
            TurnOffOthers(child);
        }
    platform::ViewAccess::OnNative(this, [](platform::NativePart* part) {
        static_cast<platform::TogglePart*>(part)->Follow();
    });
}
