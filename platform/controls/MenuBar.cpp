// SPDX-License-Identifier: MIT
// The menu bar as a native QMenuBar at the top of the window's native form,
// with a QMenu per menu and a QAction per item.
#include "MenuBar.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "MainThread.h"
#include "MenuItem.h"
#include "MenuNative.h"
#include "NativeWindow.h"
#include "ViewPrivate.h"
#include "Window.h"
#include "ThreadChecks.h"

namespace {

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

Qt::KeyboardModifiers OtherModifiers(uint32 modifiers)
{
    Qt::KeyboardModifiers qtModifiers;
    if (modifiers & B_SHIFT_KEY)
        qtModifiers |= Qt::ShiftModifier;
    if (modifiers & B_OPTION_KEY)
        qtModifiers |= Qt::AltModifier;
    if (modifiers & B_CONTROL_KEY)
        qtModifiers |= Qt::MetaModifier;
    return qtModifiers;
}

// Ctrl with a character, and the further modifiers.
QKeySequence CtrlSequence(char shortcut, uint32 modifiers)
{
    const unsigned char character = static_cast<unsigned char>(shortcut);
    if (character <= 0x20 || character >= 0x7F)
        return QKeySequence();
    const Qt::KeyboardModifiers qtModifiers = Qt::ControlModifier | OtherModifiers(modifiers);
    const auto key = Qt::Key(std::toupper(character));
    return QKeySequence(QKeyCombination(qtModifiers, key));
}

// Command is the Ctrl key here; the other modifiers follow their names. A
// function key carries exactly the modifiers it was given.
QKeySequence SequenceFor(const BMenuItem* item)
{
    uint32 modifiers = 0;
    if (const int32 number = item->FunctionKey(&modifiers)) {
        Qt::KeyboardModifiers qtModifiers = OtherModifiers(modifiers);
        if (modifiers & B_COMMAND_KEY)
            qtModifiers |= Qt::ControlModifier;
        return QKeySequence(QKeyCombination(qtModifiers, Qt::Key(Qt::Key_F1 + number - 1)));
    }
    const char character = item->Shortcut(&modifiers);
    return CtrlSequence(character, modifiers);
}

// A menu as it is when its native form is asked for, taken on the thread
// that owns the menu: the main thread builds from this and never walks the
// menus themselves. The items are only named; an action reaches its item
// through the table of links, which forgets items that have gone.
struct ItemShot {
    BMenuItem* item = nullptr;
    bool separator = false;
    QString label;
    QKeySequence sequence;
    QKeySequence second;  // a further shortcut, or none
    bool submenu = false;
    std::vector<ItemShot> items;
};

std::vector<ItemShot> Snapshot(BMenu* menu)
{
    std::vector<ItemShot> shots;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        ItemShot shot;
        shot.item = item;
        shot.separator = item->IsSeparator();
        if (!shot.separator) {
            shot.label = LabelText(item->Label());
            if (BMenu* submenu = item->Submenu()) {
                shot.submenu = true;
                shot.items = Snapshot(submenu);
            } else {
                shot.sequence = SequenceFor(item);
                uint32 modifiers = 0;
                const char second = item->SecondShortcut(&modifiers);
                if (second)
                    shot.second = CtrlSequence(second, modifiers);
            }
        }
        shots.push_back(std::move(shot));
    }
    return shots;
}

// Qt fires neither of two actions with the same key in one window, so only
// the first item in menu order gets it; the others show it as text.
struct BuildState {
    std::set<int> usedKeys;
};

void AddActions(QWidget* target, const std::vector<ItemShot>& shots, BuildState& state)
{
    for (const ItemShot& shot : shots) {
        if (shot.separator) {
            auto* separator = new QAction(target);
            separator->setSeparator(true);
            target->addAction(separator);
            continue;
        }
        QAction* action;
        if (shot.submenu) {
            auto* native = new QMenu(shot.label, target);
            AddActions(native, shot.items, state);
            action = native->menuAction();
        } else {
            action = new QAction(shot.label, target);
            const QKeySequence& sequence = shot.sequence;
            QList<QKeySequence> keys;
            for (const QKeySequence& each : {sequence, shot.second})
                if (!each.isEmpty() && state.usedKeys.insert(each[0].toCombined()).second)
                    keys.append(each);
            if (!keys.isEmpty())
                action->setShortcuts(keys);
            if (!sequence.isEmpty() && (keys.isEmpty() || keys.front() != sequence))
                action->setText(action->text() + '\t'
                                + sequence.toString(QKeySequence::NativeText));
            BMenuItem* item = shot.item;
            QObject::connect(action, &QAction::triggered, action,
                             [item, action] { platform::ActionTriggered(item, action); });
        }
        target->addAction(action);
        platform::LinkItemAction(shot.item, action);
        platform::SyncItemAction(shot.item);
    }
}

// The menus are reached from the keyboard as the desktop's menus are: F10
// opens the first, Alt with the first letter of a menu's title opens that
// menu (when no other title starts with it), and the bar's own keys go on
// from there (arrows, Return, Escape). The titles stay as they are: no
// letter is marked in them. A key that an item uses stays the item's.
void AddKeyboardAccess(QMenuBar* bar, BuildState& state)
{
    const QList<QAction*> actions = bar->actions();
    auto opener = [bar](QAction* menu) {
        return [bar, menu = QPointer<QAction>(menu)] {
            if (menu && bar->isVisible())
                bar->setActiveAction(menu);
        };
    };
    auto add = [&](const QKeySequence& sequence, QAction* menu) {
        if (!state.usedKeys.insert(sequence[0].toCombined()).second)
            return;
        auto* shortcut = new QShortcut(sequence, bar);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, bar, opener(menu));
    };
    QAction* first = nullptr;
    std::map<QChar, int> letters;
    for (QAction* action : actions) {
        if (!action->menu() || action->text().isEmpty())
            continue;
        if (!first)
            first = action;
        letters[action->text().at(0).toUpper()]++;
    }
    if (!first)
        return;
    add(QKeySequence(Qt::Key_F10), first);
    for (QAction* action : actions) {
        if (!action->menu() || action->text().isEmpty())
            continue;
        const QChar letter = action->text().at(0).toUpper();
        if (letter.isLetterOrNumber() && letter.unicode() < 0x80 && letters[letter] == 1)
            add(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode()))), action);
    }
}

class BarPart : public platform::NativePart {
public:
    BarPart(BMenuBar* owner, bool resizeToFit) : fOwner(owner), fResizeToFit(resizeToFit) {}

    BMenuBar* MenuBar() const override { return fOwner; }

    std::function<void(platform::NativeWindow*)> MakeAttach(BView* view) override
    {
        auto self = std::static_pointer_cast<BarPart>(shared_from_this());
        auto* menu = static_cast<BMenu*>(view);
        const int width = view->Window() ? view->Window()->Bounds().IntegerWidth() + 1 : -1;
        return [self, shots = Snapshot(menu), rect = platform::ViewAccess::NativeRect(view),
                width](platform::NativeWindow* parent) {
            if (self->fBar)
                return;
            QMenuBar* bar = self->Build(parent, shots);
            QRect geometry = rect;
            if (self->fResizeToFit) {
                // The bar takes the window's width and the height it needs.
                geometry = QRect(0, 0, width >= 0 ? width : parent->width(),
                                 bar->sizeHint().height());
                std::lock_guard guard(self->fFitLock);
                self->fFitted = geometry.size();
            }
            self->Show(geometry);
        };
    }

    bool WantsAfterAttach() const override { return fResizeToFit; }

    void AfterAttach(BView* view) override
    {
        QSize size;
        {
            std::lock_guard guard(fFitLock);
            size = fFitted;
        }
        if (size.isEmpty())
            return;
        view->MoveTo(0, 0);
        view->ResizeTo(float(size.width() - 1), float(size.height() - 1));
    }

    void Detach() override
    {
        platform::AssertMainThread();
        // The actions go with the bar; the items stay and show nothing.
        delete fBar.data();
        fParent = nullptr;
    }

    void SetGeometry(const QRect& rect) override
    {
        platform::AssertMainThread();
        if (fBar)
            fBar->setGeometry(rect);
    }

    // Main thread: the bar shows the menus as they are now.
    void Rebuild(const std::vector<ItemShot>& shots)
    {
        if (!fBar || !fParent)
            return;
        const QRect geometry = fBar->geometry();
        delete fBar.data();
        Build(fParent, shots);
        Show(geometry);
    }

private:
    QMenuBar* Build(QWidget* parent, const std::vector<ItemShot>& shots)
    {
        auto* bar = new QMenuBar(parent);
        // The desktop's global menu would take the bar out of the window.
        bar->setNativeMenuBar(false);
        fBar = bar;
        fParent = parent;
        BuildState state;
        AddActions(bar, shots, state);
        AddKeyboardAccess(bar, state);
        if (fResizeToFit)
            new WidthFollower(bar, parent);
        return bar;
    }

    void Show(const QRect& geometry)
    {
        fBar->setGeometry(geometry);
        fBar->show();
        fBar->raise();
    }

    // The view this is the widget of: only given back, never followed here.
    BMenuBar* const fOwner;
    const bool fResizeToFit;
    std::mutex fFitLock;
    QSize fFitted;  // the size the bar took, for the view
    // Main thread only.
    QPointer<QMenuBar> fBar;
    QPointer<QWidget> fParent;
};

}  // namespace

namespace platform {

void MenuChanged(BMenu* menu)
{
    auto* bar = dynamic_cast<BMenuBar*>(TopMenu(menu));
    if (!bar || !bar->Window())
        return;
    ViewAccess::OnNative(bar, [shots = Snapshot(bar)](NativePart* part) {
        static_cast<BarPart*>(part)->Rebuild(shots);
    });
}

}  // namespace platform

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizingMode, menu_layout layout,
                   bool resizeToFit)
    : BMenu(name, layout)
{
    MoveTo(frame.left, frame.top);
    ResizeTo(frame.Width(), frame.Height());
    SetResizingMode(resizingMode);
    platform::ViewAccess::SetNative(this, std::make_shared<BarPart>(this, resizeToFit));
}

BMenuBar::~BMenuBar() = default;
