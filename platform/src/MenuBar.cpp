// The menu bar as a native QMenuBar at the top of the window's native form,
// with a QMenu per menu and a QAction per item.
#include "MenuBar.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <cctype>
#include <mutex>
#include <set>

#include "MainThread.h"
#include "MenuItem.h"
#include "MenuNative.h"
#include "NativeWindow.h"
#include "Window.h"
#include "WindowInternal.h"

namespace {

struct BarNative {
    QPointer<QMenuBar> bar;
    QPointer<QWidget> parent;
    QPointer<QObject> follower;
};

// Bars that have their native form now: a late AddItem rebuilds them.
// Never destroyed, as a window may still be torn down after main returned.
std::mutex& gAttachedLock = *new std::mutex;
std::set<const BMenuBar*>& gAttached = *new std::set<const BMenuBar*>;

// Keeps the bar as wide as the window whose top it sits on.
class WidthFollower : public QObject {
public:
    WidthFollower(QMenuBar* bar, QWidget* parent) : QObject(bar), fBar(bar)
    {
        parent->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && fBar)
            fBar->resize(static_cast<QWidget*>(watched)->width(), fBar->height());
        return false;
    }

private:
    QPointer<QMenuBar> fBar;
};

QString LabelText(const char* label)
{
    // '&' would mark a mnemonic; the platform shows it as it is.
    return QString::fromUtf8(label).replace('&', QStringLiteral("&&"));
}

// Command is the Ctrl key here; the other modifiers follow their names.
QKeySequence SequenceFor(const BMenuItem* item)
{
    uint32 modifiers = 0;
    const unsigned char character = static_cast<unsigned char>(item->Shortcut(&modifiers));
    if (character <= 0x20 || character >= 0x7F)
        return QKeySequence();
    Qt::KeyboardModifiers qtModifiers = Qt::ControlModifier;
    if (modifiers & B_SHIFT_KEY)
        qtModifiers |= Qt::ShiftModifier;
    if (modifiers & B_OPTION_KEY)
        qtModifiers |= Qt::AltModifier;
    if (modifiers & B_CONTROL_KEY)
        qtModifiers |= Qt::MetaModifier;
    const auto key = Qt::Key(std::toupper(character));
    return QKeySequence(QKeyCombination(qtModifiers, key));
}

// Qt fires neither of two actions with the same key in one window, so only
// the first item in menu order gets it; the others show it as text.
struct BuildState {
    std::set<int> usedKeys;
};

void AddActions(QWidget* target, BMenu* menu, BuildState& state)
{
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        if (item->IsSeparator()) {
            auto* separator = new QAction(target);
            separator->setSeparator(true);
            target->addAction(separator);
            continue;
        }
        QAction* action;
        if (BMenu* submenu = item->Submenu()) {
            auto* native = new QMenu(LabelText(item->Label()), target);
            AddActions(native, submenu, state);
            action = native->menuAction();
        } else {
            action = new QAction(LabelText(item->Label()), target);
            const QKeySequence sequence = SequenceFor(item);
            if (!sequence.isEmpty()) {
                if (state.usedKeys.insert(sequence[0].toCombined()).second)
                    action->setShortcut(sequence);
                else
                    action->setText(action->text() + '\t'
                                    + sequence.toString(QKeySequence::NativeText));
            }
            QObject::connect(action, &QAction::triggered, action, [item] {
                // Qt has just toggled a checkable action by itself: show our
                // mark again before the item is chosen.
                platform::SyncItemAction(item);
                item->_Chosen();
            });
        }
        target->addAction(action);
        item->_SetNativeAction(action);
        platform::LinkItemAction(item, action);
        platform::SyncItemAction(item);
    }
}

void ForgetActions(BMenu* menu)
{
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        item->_SetNativeAction(nullptr);
        if (item->Submenu())
            ForgetActions(item->Submenu());
    }
}

void ApplyGeometry(QMenuBar* bar, BRect frame, BPoint origin)
{
    bar->setGeometry(int(origin.x), int(origin.y), frame.IntegerWidth() + 1,
                     frame.IntegerHeight() + 1);
}

}  // namespace

namespace platform {

void MenuChanged(BMenu* menu)
{
    auto* bar = dynamic_cast<BMenuBar*>(TopMenu(menu));
    if (!bar)
        return;
    {
        std::lock_guard guard(gAttachedLock);
        if (!gAttached.count(bar))
            return;
    }
    RunOnMainSync([bar] {
        auto* parent = bar->Window() ? NativeOf(bar->Window()) : nullptr;
        if (!parent)
            return;
        bar->_NativeDetach();
        bar->_NativeAttach(parent);
    });
}

}  // namespace platform

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(name, layout), fResizeToFit(resizeToFit)
{
    MoveTo(frame.left, frame.top);
    ResizeTo(frame.Width(), frame.Height());
    SetResizingMode(resizingMode);
}

BMenuBar::~BMenuBar()
{
    auto* native = static_cast<BarNative*>(fNative);
    if (native && native->bar)
        platform::RunOnMainSync([this] { _NativeDetach(); });
    delete native;
    fNative = nullptr;
}

void BMenuBar::_NativeAttach(void* nativeParent)
{
    QWidget* parent = static_cast<platform::NativeWindow*>(nativeParent);
    if (!parent)
        return;
    if (!fNative)
        fNative = new BarNative;
    auto* native = static_cast<BarNative*>(fNative);
    if (native->bar)
        return;

    auto* bar = new QMenuBar(parent);
    // The desktop's global menu would take the bar out of the window.
    bar->setNativeMenuBar(false);
    native->bar = bar;
    native->parent = parent;
    BuildState state;
    AddActions(bar, this, state);

    if (fResizeToFit) {
        // The final frame now, so that Bounds() right after AddChild holds.
        const int width = Window() ? Window()->Bounds().IntegerWidth() + 1 : parent->width();
        const int height = bar->sizeHint().height();
        MoveTo(0, 0);
        ResizeTo(float(width - 1), float(height - 1));
        native->follower = new WidthFollower(bar, parent);
    }
    ApplyGeometry(bar, Frame(), _WindowOrigin());
    bar->show();
    bar->raise();
    std::lock_guard guard(gAttachedLock);
    gAttached.insert(this);
}

void BMenuBar::_NativeDetach()
{
    {
        std::lock_guard guard(gAttachedLock);
        gAttached.erase(this);
    }
    auto* native = static_cast<BarNative*>(fNative);
    if (!native)
        return;
    // The actions go with the bar; the items stay and show nothing.
    ForgetActions(this);
    delete native->bar.data();
    native->parent = nullptr;
}

void BMenuBar::_NativeFrameChanged()
{
    auto* native = static_cast<BarNative*>(fNative);
    if (!native)
        return;
    const BRect frame = Frame();
    const BPoint origin = _WindowOrigin();
    if (platform::IsMainThread()) {
        if (native->bar)
            ApplyGeometry(native->bar, frame, origin);
        return;
    }
    platform::RunOnMainAsync([bar = native->bar, frame, origin] {
        if (bar)
            ApplyGeometry(bar, frame, origin);
    });
}
