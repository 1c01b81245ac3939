// SPDX-License-Identifier: MIT
// A text view is the desktop's plain text field. The text, its marks and the
// user's selection live in a state that both threads reach under a lock, so
// that the window's thread never waits for the main thread to read them.
#include "TextView.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <mutex>
#include <string>
#include <vector>

#include "Canvas.h"
#include "KeyMap.h"
#include "Looper.h"
#include "Window.h"
#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "TextViewDraw.h"
#include "ThreadChecks.h"

namespace {

using platform::TextViewState;

// Byte offset into the UTF-8 form of text of a position counted in UTF-16
// units, as the widget counts.
int32 ByteOffset(const QString& text, int position)
{
    return int32(text.left(position).toUtf8().size());
}

class TextViewPart : public platform::NativePart {
public:
    explicit TextViewPart(std::shared_ptr<TextViewState> state) : fState(std::move(state)) {}

    std::function<void(platform::NativeWindow*)> MakeAttach(BView* view) override;
    void Detach() override
    {
        platform::AssertMainThread();
        delete fEdit.data();
    }
    void SetGeometry(const QRect& rect) override
    {
        platform::AssertMainThread();
        if (fEdit)
            fEdit->setGeometry(rect);
    }

    // Main thread: the widget follows the state.
    void Update()
    {
        if (!fEdit)
            return;
        std::string text;
        bool editable, selectable, drawn;
        {
            std::lock_guard guard(fState->lock);
            text = fState->text;
            editable = fState->editable;
            selectable = fState->selectable;
            drawn = fState->drawn;
        }
        // Each setting is made only when it changes: a text field lays out
        // and repaints on every one, and the text changes with every key.
        if (fEdit->isReadOnly() == editable)
            fEdit->setReadOnly(!editable);
        Qt::TextInteractionFlags flags = Qt::NoTextInteraction;
        if (selectable)
            flags |= Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
        if (editable)
            flags |= Qt::TextEditable | Qt::TextEditorInteraction;
        if (fEdit->textInteractionFlags() != flags)
            fEdit->setTextInteractionFlags(flags);
        if (drawn != fDrawn)
            SeeThrough(drawn);
        if (!fDrawn) {
            if (text != fShown) {
                ReplaceChangedLines(fShown, text);
                fShown = text;
            }
            return;
        }
        // The view draws the text: the field takes it only when the user
        // starts to select, and a selection of the old text goes.
        if (text != fShown && fEdit->textCursor().hasSelection()) {
            QTextCursor cursor(fEdit->document());
            fEdit->setTextCursor(cursor);
        }
    }

    // Main thread: a field that shows only a selection over the view's own
    // drawing of the text takes the text before the user selects in it.
    void TakeText()
    {
        if (!fEdit || !fDrawn)
            return;
        std::string text;
        {
            std::lock_guard guard(fState->lock);
            text = fState->text;
        }
        if (text == fShown)
            return;
        fEdit->setPlainText(QString::fromStdString(text));
        fShown = std::move(text);
    }
    // Whether the field has anything to paint over the view's drawing.
    bool PaintsNothing() const { return fDrawn && !fEdit->textCursor().hasSelection(); }

    void SelectAll()
    {
        if (!fEdit)
            return;
        TakeText();
        fEdit->selectAll();
    }

    bool DrawsUnderWidget() const override { return true; }

private:
    void Watch(QPlainTextEdit* edit, platform::NativeWindow* parent);
    // Changes the field's text from before to after, line by line: only the
    // lines that differ are laid out again.
    void ReplaceChangedLines(const std::string& before, const std::string& after);

    // Makes the field show only its selection, the view's drawing of the
    // text under it, or be the whole field again.
    void SeeThrough(bool on);

    const std::shared_ptr<TextViewState> fState;
    QPointer<QPlainTextEdit> fEdit;  // main thread only, as the rest below
    std::string fShown;              // the text the field holds
    bool fDrawn = false;             // the view draws the text under the field
    QPalette fPalette;               // the field's own colours
};

// Keys that the field does not use itself go on to the window, whose focus
// view takes them: a click into the text to select it leaves the keyboard
// with the window's views.
class KeyForwarder : public QObject {
public:
    KeyForwarder(QPlainTextEdit* edit, platform::NativeWindow* window, TextViewPart* part)
        : QObject(edit), fEdit(edit), fWindow(window), fPart(part)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl or Shift alone comes before the key they go with.
        if (platform::IsModifierKey(key->key()))
            return false;
        const bool ownKey = key->matches(QKeySequence::SelectAll)
            || (key->matches(QKeySequence::Copy) && fEdit->textCursor().hasSelection())
            || (!fEdit->isReadOnly() && event->type() == QEvent::KeyPress);
        if (ownKey && key->matches(QKeySequence::SelectAll))
            fPart->TakeText();
        if (ownKey && event->type() == QEvent::ShortcutOverride) {
            // The field takes the key before the window's menus do (Ctrl+A
            // and Ctrl+C are shortcuts there too).
            event->accept();
            return true;
        }
        if (ownKey || !fWindow)
            return false;
        fWindow->setFocus(Qt::OtherFocusReason);
        // A shortcut goes to the window's menus once the field leaves it.
        if (event->type() == QEvent::ShortcutOverride)
            return false;
        QCoreApplication::sendEvent(fWindow.data(), event);
        return true;
    }

private:
    QPlainTextEdit* fEdit;
    QPointer<platform::NativeWindow> fWindow;
    TextViewPart* fPart;  // lives as long as the field
};

// Over a text the view draws itself: the field paints only a selection, and
// takes the text when the pointer starts one.
class SelectionLayer : public QObject {
public:
    SelectionLayer(QPlainTextEdit* edit, TextViewPart* part) : QObject(edit), fPart(part) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Paint:
            return fPart->PaintsNothing();
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu:
            fPart->TakeText();
            return false;
        default:
            return false;
        }
    }

private:
    TextViewPart* fPart;  // lives as long as the field
};

std::function<void(platform::NativeWindow*)> TextViewPart::MakeAttach(BView* view)
{
    auto self = std::static_pointer_cast<TextViewPart>(shared_from_this());
    BFont font;
    view->GetFont(&font);
    return [self, rect = platform::ViewAccess::NativeRect(view),
            font](platform::NativeWindow* parent) {
        if (self->fEdit)
            return;
        auto* edit = new QPlainTextEdit(parent);
        QFont qfont = platform::ToQFont(font);
        // Text without complex script needs no shaping: the field lays out
        // its lines in about half the time.
        qfont.setStyleStrategy(QFont::PreferNoShaping);
        edit->setFont(qfont);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setUndoRedoEnabled(false);
        edit->setContextMenuPolicy(Qt::DefaultContextMenu);
        edit->setFocusPolicy(Qt::ClickFocus);
        edit->setGeometry(rect);
        self->fEdit = edit;
        self->fPalette = edit->palette();
        self->Update();
        self->Watch(edit, parent);
        edit->show();
    };
}


void TextViewPart::ReplaceChangedLines(const std::string& before, const std::string& after)
{
    QTextDocument* document = fEdit->document();
    const std::vector<std::string> old = platform::TextLines(before);
    const std::vector<std::string> now = platform::TextLines(after);
    if (old.size() != now.size() || document->blockCount() != int(old.size())) {
        fEdit->setPlainText(QString::fromStdString(after));
        return;
    }
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (size_t i = 0; i < now.size(); i++) {
        if (old[i] == now[i])
            continue;
        const QTextBlock block = document->findBlockByNumber(int(i));
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromStdString(now[i]));
    }
    cursor.endEditBlock();
}

void TextViewPart::SeeThrough(bool on)
{
    fDrawn = on;
    QPalette palette = fPalette;
    if (on) {
        // The characters are the view's; the field tints what is selected.
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Qt::transparent);
        palette.setColor(QPalette::HighlightedText, Qt::transparent);
        QColor highlight = fPalette.color(QPalette::Active, QPalette::Highlight);
        highlight.setAlpha(110);
        palette.setColor(QPalette::Highlight, highlight);
    }
    fEdit->setPalette(palette);
    fEdit->viewport()->setAutoFillBackground(!on);
    const Qt::ScrollBarPolicy bars = on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    fEdit->setHorizontalScrollBarPolicy(bars);
    fEdit->setVerticalScrollBarPolicy(bars);
    if (!on) {
        // The whole field again: it shows the text itself.
        std::string text;
        {
            std::lock_guard guard(fState->lock);
            text = fState->text;
        }
        if (text != fShown) {
            fEdit->setPlainText(QString::fromStdString(text));
            fShown = std::move(text);
        }
    }
}

void TextViewPart::Watch(QPlainTextEdit* edit, platform::NativeWindow* parent)
{
    edit->installEventFilter(new KeyForwarder(edit, parent, this));
    edit->viewport()->installEventFilter(new SelectionLayer(edit, this));
    std::weak_ptr<TextViewState> weak = fState;
    QObject::connect(edit, &QPlainTextEdit::selectionChanged, edit, [edit, weak] {
        auto state = weak.lock();
        if (!state)
            return;
        const QTextCursor cursor = edit->textCursor();
        const QString text = edit->toPlainText();
        std::lock_guard guard(state->lock);
        state->selectionStart = ByteOffset(text, cursor.selectionStart());
        state->selectionEnd = ByteOffset(text, cursor.selectionEnd());
        state->fieldSelects = cursor.hasSelection();
    });
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [this, edit, weak] {
        auto state = weak.lock();
        if (!state)
            return;
        {
            std::lock_guard guard(state->lock);
            if (!state->editable)
                return;
        }
        // What the user typed is the text now.
        std::string text = edit->toPlainText().toStdString();
        fShown = text;
        std::lock_guard guard(state->lock);
        state->text = std::move(text);
    });
}

}  // namespace

struct BTextView::Private {
    std::shared_ptr<TextViewState> state = std::make_shared<TextViewState>();
    std::shared_ptr<TextViewPart> part = std::make_shared<TextViewPart>(state);
    mutable std::mutex copyLock;
    mutable std::string copy;  // what Text() hands out
    // Window thread: the lines drawn last, while the view draws its text.
    std::vector<std::string> drawnLines;
    bool linesShown = false;
};

BTextView::BTextView(BRect frame, const char* name, BRect, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), fPriv(std::make_unique<Private>())
{
    platform::ViewAccess::SetNative(this, fPriv->part);
}

BTextView::~BTextView() = default;

namespace {

void Follow(const BView* view)
{
    if (!view->Window())
        return;
    platform::ViewAccess::OnNative(view, [](platform::NativePart* part) {
        static_cast<TextViewPart*>(part)->Update();
    });
}

}  // namespace

void BTextView::SetText(const char* text)
{
    {
        std::lock_guard guard(fPriv->state->lock);
        std::string value = text ? text : "";
        // The same text again keeps the user's selection.
        if (value == fPriv->state->text)
            return;
        fPriv->state->text = std::move(value);
        fPriv->state->selectionStart = 0;
        fPriv->state->selectionEnd = 0;
    }
    // On the window's thread the changed lines are drawn at once, in the
    // frame that changed them; from elsewhere with the next drawing.
    if (Window() && BLooper::CurrentLooper() == Window())
        DrawText(false);
    else
        Invalidate();
    // A field over the view's own drawing needs to hear only when the user
    // has a selection there, which the new text ends: each call wakes the
    // main thread while the frame is still on its way.
    bool tell;
    {
        std::lock_guard guard(fPriv->state->lock);
        tell = !fPriv->state->drawn || fPriv->state->fieldSelects;
    }
    if (tell)
        Follow(this);
}

void BTextView::Draw(BRect)
{
    DrawText(true);
}

void BTextView::FrameResized(float, float)
{
    // Whether the text still fits is decided in the drawing.
    Invalidate();
}

void BTextView::DrawText(bool whole)
{
    std::string text;
    bool editable;
    {
        std::lock_guard guard(fPriv->state->lock);
        text = fPriv->state->text;
        editable = fPriv->state->editable;
    }
    std::vector<std::string> lines = platform::TextLines(text);
    BFont font;
    GetFont(&font);
    const bool drawn = !editable && platform::TextFits(lines, font, Bounds());
    bool changed;
    {
        std::lock_guard guard(fPriv->state->lock);
        changed = fPriv->state->drawn != drawn;
        fPriv->state->drawn = drawn;
    }
    if (changed) {
        Follow(this);
        if (!whole) {
            // From the field's drawing to the view's, or back: all of it.
            Invalidate();
            fPriv->linesShown = false;
            return;
        }
    }
    if (!drawn) {
        fPriv->linesShown = false;
        return;
    }
    platform::DrawTextLines(this, lines, whole || !fPriv->linesShown ? nullptr : &fPriv->drawnLines);
    fPriv->drawnLines = std::move(lines);
    fPriv->linesShown = true;
}

const char* BTextView::Text() const
{
    std::lock_guard copyGuard(fPriv->copyLock);
    {
        std::lock_guard guard(fPriv->state->lock);
        fPriv->copy = fPriv->state->text;
    }
    return fPriv->copy.c_str();
}

int32 BTextView::TextLength() const
{
    std::lock_guard guard(fPriv->state->lock);
    return int32(fPriv->state->text.size());
}

void BTextView::MakeEditable(bool editable)
{
    {
        std::lock_guard guard(fPriv->state->lock);
        fPriv->state->editable = editable;
    }
    Invalidate();
    Follow(this);
}

bool BTextView::IsEditable() const
{
    std::lock_guard guard(fPriv->state->lock);
    return fPriv->state->editable;
}

void BTextView::MakeSelectable(bool selectable)
{
    {
        std::lock_guard guard(fPriv->state->lock);
        fPriv->state->selectable = selectable;
    }
    Follow(this);
}

bool BTextView::IsSelectable() const
{
    std::lock_guard guard(fPriv->state->lock);
    return fPriv->state->selectable;
}

void BTextView::GetSelection(int32* start, int32* finish) const
{
    std::lock_guard guard(fPriv->state->lock);
    if (start)
        *start = fPriv->state->selectionStart;
    if (finish)
        *finish = fPriv->state->selectionEnd;
}

void BTextView::SelectAll()
{
    if (!Window())
        return;
    platform::ViewAccess::OnNative(this, [](platform::NativePart* part) {
        static_cast<TextViewPart*>(part)->SelectAll();
    });
}
