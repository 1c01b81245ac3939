// A text control is a container widget with a label and a line edit; the
// label takes the first Divider() pixels.
#include "TextControl.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <functional>

#include "Font.h"
#include "MainThread.h"
#include "NativeControl.h"
#include "NativeWindow.h"

namespace {

struct TextNative {
    QPointer<QWidget> box;
    QPointer<QLabel> label;
    QPointer<QLineEdit> edit;
};

void LayOut(const TextNative& native, int divider)
{
    if (!native.box || !native.label || !native.edit)
        return;
    const int width = native.box->width();
    const int height = native.box->height();
    divider = std::clamp(divider, 0, width);
    native.label->setGeometry(0, 0, divider, height);
    native.label->setVisible(divider > 0);
    native.edit->setGeometry(divider, 0, width - divider, height);
}

// Runs the call on the main thread with the native parts, when they exist.
void WithNative(void* handle, std::function<void(TextNative&)> call)
{
    auto* native = static_cast<TextNative*>(handle);
    if (!native)
        return;
    if (platform::IsMainThread()) {
        call(*native);
        return;
    }
    // The parts are copied here: the control may be gone when the call runs.
    platform::RunOnMainAsync([parts = *native, call = std::move(call)]() mutable {
        if (parts.box)
            call(parts);
    });
}

}  // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(text ? text : "")
{
    // Until SetDivider says otherwise the label takes what it needs. Text
    // can be measured only once the desktop's application object exists.
    if (label && *label && QCoreApplication::instance())
        fDivider = be_plain_font->StringWidth(label) + 6;
}

BTextControl::~BTextControl()
{
    auto* native = static_cast<TextNative*>(fNative);
    if (native && native->box)
        platform::RunOnMainSync([this] { _NativeDetach(); });
    delete native;
    fNative = nullptr;
}

const char* BTextControl::Text() const
{
    std::lock_guard guard(fTextLock);
    fTextCopy = fText;
    return fTextCopy.c_str();
}

void BTextControl::SetText(const char* text)
{
    const std::string value = text ? text : "";
    {
        std::lock_guard guard(fTextLock);
        fText = value;
    }
    WithNative(fNative, [value](TextNative& native) {
        if (native.edit && native.edit->text().toStdString() != value)
            native.edit->setText(QString::fromStdString(value));
    });
}

void BTextControl::SetDivider(float divider)
{
    fDivider = divider;
    WithNative(fNative, [divider](TextNative& native) { LayOut(native, int(divider)); });
}

void BTextControl::MakeFocus(bool focus)
{
    BControl::MakeFocus(focus);
    if (!focus || !Window())
        return;
    WithNative(fNative, [](TextNative& native) {
        if (!native.edit)
            return;
        // As on the platform, the text is selected, so that typing replaces
        // it.
        native.edit->setFocus(Qt::OtherFocusReason);
        native.edit->selectAll();
    });
}

void BTextControl::_NativeAttach(void* nativeParent)
{
    QWidget* parent = static_cast<platform::NativeWindow*>(nativeParent);
    if (!parent)
        return;
    if (!fNative)
        fNative = new TextNative;
    auto* native = static_cast<TextNative*>(fNative);
    if (native->box)
        return;

    auto* box = new QWidget(parent);
    box->setGeometry(platform::NativeRect(this));
    auto* label = new QLabel(QString::fromUtf8(Label()), box);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    std::string text;
    {
        std::lock_guard guard(fTextLock);
        text = fText;
    }
    auto* edit = new QLineEdit(QString::fromStdString(text), box);
    native->box = box;
    native->label = label;
    native->edit = edit;
    LayOut(*native, int(fDivider));
    // The edit goes before its view, so the view is alive for every change.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& value) {
        _TextEdited(value.toUtf8().constData());
    });
    box->show();
    if (IsFocus()) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

void BTextControl::_NativeDetach()
{
    if (auto* native = static_cast<TextNative*>(fNative))
        delete native->box.data();
}

void BTextControl::_TextEdited(const char* text)
{
    std::lock_guard guard(fTextLock);
    fText = text ? text : "";
}
