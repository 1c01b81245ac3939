// SPDX-License-Identifier: MIT
#include "CheckBox.h"

#include <QCheckBox>

#include "TogglePart.h"

// A check box whose value and enabled flag live in one state object, shared by the view and the
// native part that shows a QCheckBox. The getters read that state and never ask the widget. The
// setters write it first and then, if the view is in a window, have the part follow it.
struct BCheckBox::Private {
    std::shared_ptr<platform::ToggleState> state = std::make_shared<platform::ToggleState>();
};

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fPriv(std::make_unique<Private>())
{
    platform::ViewAccess::SetNative(
        this, std::make_shared<platform::TogglePart>(
                  fPriv->state,
                  [](const QString& text, QWidget* parent) { return new QCheckBox(text, parent); },
                  Label()));
}

BCheckBox::~BCheckBox()
{
    // The box may still be clicked until its removal has run.
    platform::ViewAccess::Native(this)->Unlink();
}

int32 BCheckBox::Value() const
{
    return fPriv->state->value.load();
}

void BCheckBox::SetValue(int32 value)
{
    // Any value but 0 counts as on: after SetValue(5), Value() gives B_CONTROL_ON. The store comes
    // before the Follow() request, which carries no value itself.
    fPriv->state->value = value != 0 ? B_CONTROL_ON : B_CONTROL_OFF;
    if (Window())
        platform::ViewAccess::OnNative(this, [](platform::NativePart* part) {
            static_cast<platform::TogglePart*>(part)->Follow();
        });
}

void BCheckBox::SetEnabled(bool enabled)
{
    fPriv->state->enabled = enabled;
    if (Window())
        platform::ViewAccess::OnNative(this, [](platform::NativePart* part) {
            static_cast<platform::TogglePart*>(part)->Follow();
        });
}

bool BCheckBox::IsEnabled() const
{
    return fPriv->state->enabled.load();
}
