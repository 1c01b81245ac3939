// SPDX-License-Identifier: MIT
#include "NativeWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include <cstring>
#include <string>
#include <vector>

#include "KeyMap.h"
#include "LooperPort.h"
#include "Message.h"
#include "Modifiers.h"
#include "UriList.h"
#include "WindowSurface.h"
#include "ThreadChecks.h"

namespace platform {

NativeWindow::NativeWindow(std::shared_ptr<WindowSurface> surface,
                           std::shared_ptr<LooperPort> port)
    : QWidget(nullptr), fSurface(std::move(surface)), fPort(std::move(port))
{
    AssertMainThread();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    fStill.setSingleShot(true);
    connect(&fStill, &QTimer::timeout, this, [this] {
        // The window the user types in keeps its picture: making it again
        // would cost the first key after a pause a few milliseconds. The
        // others give theirs up; leaving the window starts the count.
        if (isActiveWindow())
            return;
        const int again = fSurface->GiveUpWhenIdle();
        if (again > 0 && isVisible())
            fStill.start(again);
    });
}

NativeWindow::~NativeWindow() = default;

void NativeWindow::Post(const BMessage& message)
{
    QueueEntry entry;
    // The queue gets its own copy, so callers may pass a message from their stack.
    entry.message = std::make_unique<BMessage>(message);
    fPort->Push(std::move(entry));
}

QImage NativeWindow::Published() const
{
    return fSurface->Shown();
}

uint64_t NativeWindow::PublishCount() const
{
    return fSurface->PublishCount();
}

void NativeWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    fSurface->Paint(painter, event->region(), size());
    // The surface counts the stillness from the last publish: a timer on its
    // way asks again when it comes.
    if (!fStill.isActive())
        fStill.start(WindowSurface::kIdleMs);
}

void NativeWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        // Keys come here next: the picture is made before the first one.
        fSurface->MakePictureAgain();
    } else if (!fStill.isActive()) {
        fStill.start(WindowSurface::kIdleMs);
    }
}

void NativeWindow::keyPressEvent(QKeyEvent* event)
{
    const uint32 mods = ToModifiers(event->modifiers());
    // Stored before the return below, so that pressing Shift alone, which posts no message, still
    // changes what modifiers() answers.
    SetDesktopModifiers(mods);
    const int key = event->key();
    if (IsModifierKey(key))
        return;
    std::string bytes;
    // Special keys are tried before the Ctrl test: Ctrl+Left is posted with its arrow code, while
    // Ctrl+A types nothing.
    if (char code = SpecialKeyCode(key)) {
        bytes.assign(1, code);
    } else {
        // Ctrl with a key that is no menu shortcut types nothing: it would
        // otherwise store a control byte the user never meant.
        if (event->modifiers() & Qt::ControlModifier)
            return;
        bytes = event->text().toStdString();
    }
    // Keys without text end here, which also guarantees that post can read a first byte.
    if (bytes.empty())
        return;
    // One message per character, as a keyboard delivers them.
    const QString text = QString::fromStdString(bytes);
    // A character beyond U+FFFF takes two UTF-16 units but is one code point, hence the second
    // count. Text of "ab" has two code points and becomes two messages.
    const bool single = SpecialKeyCode(key) || text.size() <= 1 || text.toUcs4().size() <= 1;
    const QList<uint> codePoints = single ? QList<uint>() : text.toUcs4();
    auto post = [&](const std::string& characterBytes) {
        BMessage message(B_KEY_DOWN);
        message.AddString("bytes", characterBytes.c_str());
        message.AddInt32("modifiers", int32(mods));
        message.AddInt32("key", int32(event->nativeScanCode()));
        // This is the first byte, not the code point: "é" is C3 A9 in UTF-8 and gives 195. The
        // cast to uint8 keeps it from turning negative.
        message.AddInt32("raw_char", int32(uint8(characterBytes[0])));
        // Qt's timestamps are in milliseconds; the message carries microseconds.
        message.AddInt64("when", event->timestamp() * 1000);
        Post(message);
    };
    if (single) {
        post(bytes);
        return;
    }
    for (uint codePoint : codePoints) {
        char32_t c = char32_t(codePoint);
        post(QString::fromUcs4(&c, 1).toStdString());
    }
}

void NativeWindow::keyReleaseEvent(QKeyEvent* event)
{
    SetDesktopModifiers(ToModifiers(event->modifiers()));
}

namespace {

BMessage MouseMessage(uint32 what, QMouseEvent* event)
{
    BMessage message(what);
    const QPointF where = event->position();
    message.AddPoint("where", BPoint(float(where.x()), float(where.y())));
    // On a release, Qt's buttons() no longer includes the button let go, so B_MOUSE_UP lists those
    // still held.
    message.AddInt32("buttons", int32(ToButtons(event->buttons())));
    message.AddInt32("modifiers", int32(ToModifiers(event->modifiers())));
    message.AddInt64("when", int64(event->timestamp()) * 1000);
    return message;
}

}  // namespace

void NativeWindow::mousePressEvent(QMouseEvent* event)
{
    SetDesktopModifiers(ToModifiers(event->modifiers()));
    BMessage message = MouseMessage(B_MOUSE_DOWN, event);
    message.AddInt32("clicks", 1);
    Post(message);
}

void NativeWindow::mouseReleaseEvent(QMouseEvent* event)
{
    Post(MouseMessage(B_MOUSE_UP, event));
}

void NativeWindow::mouseMoveEvent(QMouseEvent* event)
{
    Post(MouseMessage(B_MOUSE_MOVED, event));
}

void NativeWindow::wheelEvent(QWheelEvent* event)
{
    // A notch is 120 units of angle; the desktop's up is the platform's
    // negative.
    BMessage message(B_MOUSE_WHEEL_CHANGED);
    const QPointF where = event->position();
    message.AddPoint("where", BPoint(float(where.x()), float(where.y())));
    // One notch up, an angle of 120, gives -1; a finer step of 30 gives -0.25.
    message.AddFloat("be:wheel_delta_x", -float(event->angleDelta().x()) / 120.0f);
    message.AddFloat("be:wheel_delta_y", -float(event->angleDelta().y()) / 120.0f);
    // Only some devices report pixels, so a receiver must cope without this field.
    if (!event->pixelDelta().isNull())
        message.AddFloat("be:wheel_pixels_y", -float(event->pixelDelta().y()));
    message.AddInt32("modifiers", int32(ToModifiers(event->modifiers())));
    Post(message);
    event->accept();
}

void NativeWindow::leaveEvent(QEvent*)
{
    BMessage message(B_MOUSE_MOVED);
    // Such a message has no "where"; receivers must look for this flag before they use a position.
    message.AddBool("be:left_window", true);
    Post(message);
}

void NativeWindow::resizeEvent(QResizeEvent*)
{
    BMessage message(B_WINDOW_RESIZED);
    // Sizes on the platform's side span from the first pixel to the last: a widget 640 pixels wide
    // reports 639.
    message.AddFloat("width", float(width() - 1));
    message.AddFloat("height", float(height() - 1));
    Post(message);
}

void NativeWindow::moveEvent(QMoveEvent*)
{
    // The content area, not the frame around it that the desktop may add.
    const QPoint at = geometry().topLeft();
    fSurface->MoveFrameTo(at.x(), at.y());
}

void NativeWindow::closeEvent(QCloseEvent* event)
{
    if (fAllowClose) {
        event->accept();
        return;
    }
    // The widget stays open until the window's side has answered the request.
    event->ignore();
    Post(BMessage(B_QUIT_REQUESTED));
}

void NativeWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag that is not accepted here brings no drop, so dropEvent deals with URLs only.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void NativeWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void NativeWindow::dropEvent(QDropEvent* event)
{
    // A file name is bytes, and a URL's text form is not: "%FF" would read
    // as U+FFFD and name another file. The list as it came is decoded to
    // bytes; only without it do the parsed URLs give their encoded form.
    BMessage message(B_SIMPLE_DATA);
    const QMimeData* mime = event->mimeData();
    const std::string host = OwnHostName();
    std::vector<std::string> paths;
    const QByteArray list = mime->data(QStringLiteral("text/uri-list"));
    if (!list.isEmpty()) {
        paths = LocalPathsOfUriList(std::string_view(list.constData(), size_t(list.size())), host);
    } else {
        for (const QUrl& url : mime->urls()) {
            const QByteArray encoded = url.toEncoded();
            std::string path;
            if (LocalPathOfUrl(std::string_view(encoded.constData(), size_t(encoded.size())), host,
                               &path))
                paths.push_back(std::move(path));
        }
    }
    // URLs that yield no local path have been left out, so the message may arrive without any
    // "refs".
    for (const std::string& path : paths) {
        entry_ref ref(path.c_str());
        message.AddRef("refs", &ref);
    }
    const QPointF where = event->position();
    message.AddPoint("_drop_point_", BPoint(float(where.x()), float(where.y())));
    event->acceptProposedAction();
    Post(message);
}

bool NativeWindow::focusNextPrevChild(bool next)
{
    // Tab is a key of the drawn views; native fields keep their own order.
    QWidget* focus = focusWidget();
    // Returning false makes Qt hand Tab to keyPressEvent as an ordinary key.
    if (!focus || focus == this)
        return false;
    return QWidget::focusNextPrevChild(next);
}

}  // namespace platform
