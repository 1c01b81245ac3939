// SPDX-License-Identifier: MIT
// The label and text on the left, the desktop's progress bar on the right
// with the trailing text in it.
#include "StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>
#include <mutex>

#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "ThreadChecks.h"

namespace {

// Shows a label, text and progress in Qt widgets, while the values themselves live in a state that
// the view and its native part share. The view's setters write that state under its lock and then
// call Publish, which has the part's Follow copy it into the widgets. The getters read the state
// alone, so they work before any widget exists.
constexpr int kSteps = 1000;

struct BarState {
    std::mutex lock;
    std::string label, text, trailingLabel, trailingText;
    float value = 0;
    float max = 100;
};

class BarPart : public platform::NativePart {
public:
    explicit BarPart(std::shared_ptr<BarState> state) : fState(std::move(state)) {}

    std::function<void(platform::NativeWindow*)> MakeAttach(BView* view) override
    {
        // The closure holds the part itself and a rectangle taken now, so it does not touch the
        // view when it runs.
        auto self = std::static_pointer_cast<BarPart>(shared_from_this());
        return [self, rect = platform::ViewAccess::NativeRect(view)](
                   platform::NativeWindow* parent) {
            if (self->fBox)
                return;
            auto* box = new QWidget(parent);
            // Opaque: the window's drawn views may have left pixels below.
            box->setAutoFillBackground(true);
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(4, 0, 4, 0);
            auto* label = new QLabel(box);
            auto* bar = new QProgressBar(box);
            bar->setRange(0, kSteps);
            bar->setTextVisible(true);
            layout->addWidget(label, 3);
            layout->addWidget(bar, 2);
            self->fBox = box;
            self->fLabel = label;
            self->fBar = bar;
            box->setGeometry(rect);
            // Needs all three pointers set above; it fills the widgets before they are first
            // shown.
            self->Follow();
            box->show();
        };
    }
    void Detach() override
    {
        platform::AssertMainThread();
        // The label and the bar are children of the box and go with it; the QPointers then read
        // null, which makes a later Follow do nothing.
        delete fBox.data();
    }
    void SetGeometry(const QRect& rect) override
    {
        platform::AssertMainThread();
        if (fBox)
            fBox->setGeometry(rect);
    }
    void Follow()
    {
        if (!fBox)
            return;
        std::lock_guard guard(fState->lock);
        fLabel->setText(QString::fromStdString(Joined(fState->label, fState->text)));
        // A maximum of zero or less would spoil the division, so 1 stands in for it.
        const float max = fState->max > 0 ? fState->max : 1;
        // A value of 30 with a maximum of 120 gives 0.25, so step 250 of 1000. The clamp matters
        // when the maximum was lowered below the value.
        fBar->setValue(int(std::clamp(fState->value / max, 0.0f, 1.0f) * kSteps));
        const std::string trailing = Joined(fState->trailingText, fState->trailingLabel);
        // Qt replaces %p with the percentage, so the percentage shows only while there is no
        // trailing text.
        fBar->setFormat(trailing.empty() ? QStringLiteral("%p%")
                                         : QString::fromStdString(trailing));
    }

    // The space goes in only between two non-empty parts: "Copying" and "a.txt" give "Copying
    // a.txt", while an empty first part gives just "a.txt".
    static std::string Joined(const std::string& a, const std::string& b)
    {
        if (a.empty() || b.empty())
            return a + b;
        return a + " " + b;
    }

private:
    const std::shared_ptr<BarState> fState;
    QPointer<QWidget> fBox;  // main thread only
    QPointer<QLabel> fLabel;
    QPointer<QProgressBar> fBar;
};

}  // namespace

struct BStatusBar::Private {
    // Shared, so that the part can still read it after the view has gone.
    std::shared_ptr<BarState> state = std::make_shared<BarState>();
};

BStatusBar::BStatusBar(BRect frame, const char* name, const char* label,
                       const char* trailingLabel)
    : BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW),
      fPriv(std::make_unique<Private>())
{
    fPriv->state->label = label ? label : "";
    fPriv->state->trailingLabel = trailingLabel ? trailingLabel : "";
    platform::ViewAccess::SetNative(this, std::make_shared<BarPart>(fPriv->state));
}

BStatusBar::~BStatusBar() = default;

// The current value is not clamped again: 80 stays 80 when the maximum drops to 50, and the bar
// just shows full.
void BStatusBar::SetMaxValue(float max)
{
    {
        std::lock_guard guard(fPriv->state->lock);
        fPriv->state->max = max;
    }
    // Called after the lock is released, since Follow takes the same non-recursive mutex.
    Publish();
}

float BStatusBar::MaxValue() const
{
    std::lock_guard guard(fPriv->state->lock);
    return fPriv->state->max;
}

float BStatusBar::CurrentValue() const
{
    std::lock_guard guard(fPriv->state->lock);
    return fPriv->state->value;
}

void BStatusBar::SetTo(float value, const char* text, const char* trailingText)
{
    {
        std::lock_guard guard(fPriv->state->lock);
        fPriv->state->value = std::clamp(value, 0.0f, fPriv->state->max);
        // Null keeps the text as it was; an empty string clears it.
        if (text)
            fPriv->state->text = text;
        if (trailingText)
            fPriv->state->trailingText = trailingText;
    }
    Publish();
}

// Adds to the clamped value: from 95 of 100, a delta of 10 gives 100, and a delta of -10 after
// that gives 90.
void BStatusBar::Update(float delta, const char* text, const char* trailingText)
{
    SetTo(CurrentValue() + delta, text, trailingText);
}

// Unlike in SetTo, null clears a label here. The maximum stays.
void BStatusBar::Reset(const char* label, const char* trailingLabel)
{
    {
        std::lock_guard guard(fPriv->state->lock);
        fPriv->state->label = label ? label : "";
        fPriv->state->trailingLabel = trailingLabel ? trailingLabel : "";
        fPriv->state->text.clear();
        fPriv->state->trailingText.clear();
        fPriv->state->value = 0;
    }
    Publish();
}

std::string BStatusBar::Text() const
{
    std::lock_guard guard(fPriv->state->lock);
    return BarPart::Joined(fPriv->state->label, fPriv->state->text);
}

std::string BStatusBar::TrailingText() const
{
    std::lock_guard guard(fPriv->state->lock);
    return BarPart::Joined(fPriv->state->trailingText, fPriv->state->trailingLabel);
}

void BStatusBar::Publish()
{
    // Without a window nothing is sent; attaching runs Follow, which picks up the state as it is
    // then.
    if (Window())
        platform::ViewAccess::OnNative(
            this, [](platform::NativePart* part) { static_cast<BarPart*>(part)->Follow(); });
}
