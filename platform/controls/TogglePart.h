// SPDX-License-Identifier: MIT
// The desktop widget behind a check box or a radio button: a button that
// stays on or off. The value lives beside the widget, written on the main
// thread as the user clicks, so that the window's thread reads it without
// asking the main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "ThreadChecks.h"

namespace platform {

struct ToggleState {
    std::atomic<int32> value{0};
    std::atomic<bool> enabled{true};
};

class TogglePart : public NativePart {
public:
    using Maker = std::function<QAbstractButton*(const QString& label, QWidget* parent)>;

    TogglePart(std::shared_ptr<ToggleState> state, Maker maker, std::string label)
        : fState(std::move(state)), fMaker(std::move(maker)), fLabel(std::move(label))
    {
    }

    std::function<void(NativeWindow*)> MakeAttach(BView* view) override;
    void Detach() override
    {
        AssertMainThread();
        delete fButton.data();
    }
    void SetGeometry(const QRect& rect) override
    {
        AssertMainThread();
        if (fButton)
            fButton->setGeometry(rect);
    }

    // Main thread: the widget follows the state.
    void Follow()
    {
        if (!fButton)
            return;
        fButton->setChecked(fState->value.load() != 0);
        fButton->setEnabled(fState->enabled.load());
    }

private:
    const std::shared_ptr<ToggleState> fState;
    const Maker fMaker;
    const std::string fLabel;
    QPointer<QAbstractButton> fButton;  // main thread only
};

}  // namespace platform
