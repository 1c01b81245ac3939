// SPDX-License-Identifier: MIT
#include "StringView.h"

#include <QLabel>
#include <QPointer>

#include <mutex>

#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "ThreadChecks.h"

namespace {

// Shows a line of text in a QLabel, with the text itself kept in a state that the view and its
// native part share under a lock. SetText changes the state first and then, if the view is in a
// window, has the part's Follow copy it into the label. Text reads only the state, so it does not
// depend on the label.
struct LineState {
    std::mutex lock;
    std::string text;
};

class LabelPart : public platform::NativePart {
public:
    explicit LabelPart(std::shared_ptr<LineState> state) : fState(std::move(state)) {}

    std::function<void(platform::NativeWindow*)> MakeAttach(BView* view) override
    {
        auto self = std::static_pointer_cast<LabelPart>(shared_from_this());
        return [self, rect = platform::ViewAccess::NativeRect(view)](
                   platform::NativeWindow* parent) {
            // A second attach keeps the label that is already there.
            if (self->fLabel)
                return;
            auto* label = new QLabel(parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setWordWrap(true);
            // Opaque: the window's drawn views may have left pixels below.
            label->setAutoFillBackground(true);
            self->fLabel = label;
            label->setGeometry(rect);
            // Follow returns early while fLabel is null, so the pointer is set before this call.
            self->Follow();
            label->show();
        };
    }
    void Detach() override
    {
        platform::AssertMainThread();
        delete fLabel.data();
    }
    void SetGeometry(const QRect& rect) override
    {
        platform::AssertMainThread();
        if (fLabel)
            fLabel->setGeometry(rect);
    }
    void Follow()
    {
        // Null before attaching and again after Detach, because the QPointer clears itself when
        // the label is deleted.
        if (!fLabel)
            return;
        std::lock_guard guard(fState->lock);
        fLabel->setText(QString::fromStdString(fState->text));
    }

private:
    const std::shared_ptr<LineState> fState;
    QPointer<QLabel> fLabel;  // main thread only
};

}  // namespace

struct BStringView::Private {
    std::shared_ptr<LineState> state = std::make_shared<LineState>();
    mutable std::string copy;  // what Text() hands out
};

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
                         uint32 flags)
    : BView(frame, name, resizingMode, flags), fPriv(std::make_unique<Private>())
{
    fPriv->state->text = text ? text : "";
    platform::ViewAccess::SetNative(this, std::make_shared<LabelPart>(fPriv->state));
}

BStringView::~BStringView() = default;

const char* BStringView::Text() const
{
    std::lock_guard guard(fPriv->state->lock);
    // The caller gets a pointer into this copy, not into the shared text, so a later SetText
    // leaves it alone. It holds until the next call of Text or the end of the view.
    fPriv->copy = fPriv->state->text;
    return fPriv->copy.c_str();
}

void BStringView::SetText(const char* text)
{
    {
        std::lock_guard guard(fPriv->state->lock);
        fPriv->state->text = text ? text : "";
    }
    // The lock is released by now, as Follow takes it again.
    if (Window())
        platform::ViewAccess::OnNative(
            this, [](platform::NativePart* part) { static_cast<LabelPart*>(part)->Follow(); });
}
