// SPDX-License-Identifier: MIT
// A text control is a container widget with a label and a line edit; the
// label takes the first Divider() pixels.
#include "TextControl.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <mutex>
#include <string>

#include "Font.h"
#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "ThreadChecks.h"

namespace {

// The text as the user left it. The field writes it on the main thread as
// the user types, so that the window's thread reads it without asking the
// main thread; the field holds it, never the view.
struct TextState {
    std::mutex lock;
    std::string text;

    std::string Get()
    {
        std::lock_guard guard(lock);
        return text;
    }
    void Set(std::string value)
    {
        std::lock_guard guard(lock);
        text = std::move(value);
    }
};

class TextPart : public platform::NativePart {
public:
    explicit TextPart(std::shared_ptr<TextState> state) : fState(std::move(state)) {}

    std::function<void(platform::NativeWindow*)> MakeAttach(BView* view) override;
    void Detach() override
    {
        platform::AssertMainThread();
        delete fBox.data();
    }
    void SetGeometry(const QRect& rect) override
    {
        platform::AssertMainThread();
        if (!fBox)
            return;
        fBox->setGeometry(rect);
        LayOut();
    }

    // Main thread.
    void SetText(const std::string& value)
    {
        if (fEdit && fEdit->text().toStdString() != value)
            fEdit->setText(QString::fromStdString(value));
    }
    void SetDivider(float divider)
    {
        fDivider = int(divider);
        LayOut();
    }
    void Focus()
    {
        if (!fEdit)
            return;
        // As on the platform, the text is selected, so that typing replaces
        // it.
        fEdit->setFocus(Qt::OtherFocusReason);
        fEdit->selectAll();
    }

private:
    void LayOut()
    {
        if (!fBox || !fLabel || !fEdit)
            return;
        const int width = fBox->width();
        const int height = fBox->height();
        const int divider = std::clamp(fDivider, 0, width);
        fLabel->setGeometry(0, 0, divider, height);
        fLabel->setVisible(divider > 0);
        fEdit->setGeometry(divider, 0, width - divider, height);
    }

    const std::shared_ptr<TextState> fState;
    // Main thread only.
    QPointer<QWidget> fBox;
    QPointer<QLabel> fLabel;
    QPointer<QLineEdit> fEdit;
    int fDivider = 0;
};

std::function<void(platform::NativeWindow*)> TextPart::MakeAttach(BView* view)
{
    auto* control = static_cast<BTextControl*>(view);
    auto self = std::static_pointer_cast<TextPart>(shared_from_this());
    return [self, label = QString::fromUtf8(control->Label()),
            rect = platform::ViewAccess::NativeRect(view), divider = int(control->Divider()),
            focus = control->IsFocus()](platform::NativeWindow* parent) {
        if (self->fBox)
            return;
        auto* box = new QWidget(parent);
        box->setGeometry(rect);
        auto* labelWidget = new QLabel(label, box);
        labelWidget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        auto* edit = new QLineEdit(QString::fromStdString(self->fState->Get()), box);
        self->fBox = box;
        self->fLabel = labelWidget;
        self->fEdit = edit;
        self->fDivider = divider;
        self->LayOut();
        QObject::connect(edit, &QLineEdit::textChanged, edit,
                         [state = self->fState](const QString& value) {
                             state->Set(value.toStdString());
                         });
        box->show();
        if (focus)
            self->Focus();
    };
}

}  // namespace

struct BTextControl::Private {
    std::shared_ptr<TextState> state = std::make_shared<TextState>();
    std::shared_ptr<TextPart> part = std::make_shared<TextPart>(state);
    mutable std::mutex copyLock;
    mutable std::string copy;  // what Text() hands out
    float divider = 0;
};

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fPriv(std::make_unique<Private>())
{
    fPriv->state->Set(text ? text : "");
    platform::ViewAccess::SetNative(this, fPriv->part);
    // Until SetDivider says otherwise the label takes what it needs. Text
    // can be measured only once the desktop's application object exists.
    if (label && *label && QCoreApplication::instance())
        fPriv->divider = be_plain_font->StringWidth(label) + 6;
}

BTextControl::~BTextControl() = default;

const char* BTextControl::Text() const
{
    std::lock_guard guard(fPriv->copyLock);
    fPriv->copy = fPriv->state->Get();
    return fPriv->copy.c_str();
}

void BTextControl::SetText(const char* text)
{
    std::string value = text ? text : "";
    fPriv->state->Set(value);
    if (!Window())
        return;
    platform::ViewAccess::OnNative(this, [value = std::move(value)](platform::NativePart* part) {
        static_cast<TextPart*>(part)->SetText(value);
    });
}

void BTextControl::SetDivider(float divider)
{
    fPriv->divider = divider;
    if (!Window())
        return;
    platform::ViewAccess::OnNative(this, [divider](platform::NativePart* part) {
        static_cast<TextPart*>(part)->SetDivider(divider);
    });
}

float BTextControl::Divider() const
{
    return fPriv->divider;
}

void BTextControl::MakeFocus(bool focus)
{
    BControl::MakeFocus(focus);
    if (!focus || !Window())
        return;
    platform::ViewAccess::OnNative(
        this, [](platform::NativePart* part) { static_cast<TextPart*>(part)->Focus(); });
}
