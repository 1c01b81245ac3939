// SPDX-License-Identifier: MIT
// A window publishes only what was drawn on since its last publish, and the
// picture shown is still exactly the one painted: after partial draws of
// every kind, and after a resize, at ratios 1, 1.5 and 2. A desktop widget
// and its window may go in either order.
#include <QApplication>
#include <QPaintEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Canvas.h"
#include "LooperPort.h"
#include "NativeWindow.h"
#include "TestDriver.h"
#include "View.h"
#include "Window.h"
#include "WindowInternal.h"
#include "WindowPrivate.h"
#include "WindowSurface.h"

namespace {

constexpr double kRatios[] = {1, 1.5, 2};

// Where two pictures first differ; empty when they are the same.
std::string Difference(const QImage& shown, const QImage& painted)
{
    if (shown.size() != painted.size())
        return "sizes differ";
    if (shown.devicePixelRatio() != painted.devicePixelRatio())
        return "ratios differ";
    for (int y = 0; y < shown.height(); y++)
        for (int x = 0; x < shown.width(); x++)
            if (shown.pixel(x, y) != painted.pixel(x, y)) {
                char text[120];
                snprintf(text, sizeof(text), "first at device (%d, %d): %08X, painted %08X", x, y,
                         unsigned(shown.pixel(x, y)), unsigned(painted.pixel(x, y)));
                return text;
            }
    return "";
}

// Every pixel that differs between before and after lies in one of the
// rectangles.
std::string Uncovered(const QImage& before, const QImage& after, const std::vector<QRect>& rects)
{
    for (int y = 0; y < after.height(); y++)
        for (int x = 0; x < after.width(); x++) {
            if (before.pixel(x, y) == after.pixel(x, y))
                continue;
            bool covered = false;
            for (const QRect& r : rects)
                covered = covered || r.contains(x, y);
            if (!covered)
                return "device (" + std::to_string(x) + ", " + std::to_string(y)
                    + ") changed outside what was reported";
        }
    return "";
}

class Scribble : public BView {
public:
    explicit Scribble(BRect frame) : BView(frame, "scribble", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
    {
        SetFont(be_fixed_font);
    }

    void Draw(BRect) override
    {
        SetLowColor(255, 255, 255);
        FillRect(Bounds(), B_SOLID_LOW);
    }
};

// One of each kind of drawing, at a step's own place: direct and painter
// fills, frames, lines across, characters from cells and blended, and text
// that the painter lays out.
void DrawStep(BView* view, int step)
{
    const float dx = float((step * 37) % 150), dy = float((step * 23) % 90);
    switch (step % 6) {
        case 0:
            view->SetHighColor(200, 30, 30);
            view->FillRect(BRect(10 + dx, 10 + dy, 30 + dx, 20 + dy));
            break;
        case 1:
            view->SetHighColor(0, 0, 0);
            view->DrawString("4F A0", BPoint(20 + dx, 40 + dy));
            view->SetHighColor(0, 90, 200);
            view->DrawChar('g', BPoint(150 - dx, 100 - dy));
            break;
        case 2:
            view->SetHighColor(20, 140, 20);
            view->StrokeLine(BPoint(5 + dx, 60 + dy), BPoint(70 + dx, 95 + dy));
            view->StrokeRect(BRect(90 - dx / 2, 15 + dy, 110 - dx / 2, 35 + dy));
            break;
        case 3: {
            const char text[] = {'a', 0x01, 'b', 0};
            view->SetHighColor(90, 0, 90);
            view->DrawString(text, BPoint(60 + dx, 30 + dy));
            break;
        }
        case 4:
            // Halves of pixels at ratio 1.5: the painter fills these.
            view->SetHighColor(250, 200, 0);
            view->FillRect(BRect(40.5f + dx, 50.5f, 60.25f + dx, 58.75f));
            view->SetHighColor(0, 0, 0);
            view->DrawChar('Q', BPoint(44 + dx, 57));
            break;
        case 5:
            // Two places far apart in one publish.
            view->SetHighColor(10, 10, 10);
            view->FillRect(BRect(0, 0, 3, 3));
            view->FillRect(BRect(200, 130, 219, 149));
            break;
    }
}

QImage Painted(BWindow* window)
{
    QImage picture;
    testdriver::RunOnLooper(window, [&] {
        picture = platform::WindowAccess::Private(window)->canvas.Image().copy();
    });
    return picture;
}

QImage Shown(BWindow* window)
{
    platform::NativeWindow* widget = platform::NativeOf(window);
    return widget ? widget->Published() : QImage();
}

TEST(CanvasChanges, CoverEveryPixelDrawnAndLittleMore)
{
    for (double ratio : kRatios) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        platform::Canvas canvas;
        canvas.Resize(240, 160, ratio);
        ASSERT_EQ(canvas.TakeChanged().size(), 1u);  // a new picture is all new
        const BFont font = *be_fixed_font;
        canvas.SetTarget(BPoint(0, 0), BRect(0, 0, 239, 159));
        canvas.FillRect(BRect(0, 0, 239, 159), rgb_color{255, 255, 255, 255});
        canvas.TakeChanged();

        QImage before = canvas.Image().copy();
        canvas.FillRect(BRect(10, 10, 19, 19), rgb_color{0, 0, 255, 255});
        canvas.DrawChar('x', BPoint(200, 140), font, rgb_color{0, 0, 0, 255});
        std::vector<QRect> changed = canvas.TakeChanged();
        EXPECT_EQ(Uncovered(before, canvas.Image(), changed), "");
        // Two small places: nothing near the middle counts as drawn on.
        int64_t area = 0;
        for (const QRect& r : changed) {
            EXPECT_FALSE(r.contains(int(120 * ratio), int(80 * ratio)));
            area += int64_t(r.width()) * r.height();
        }
        EXPECT_LT(area, int64_t(1000 * ratio * ratio));
        EXPECT_TRUE(canvas.TakeChanged().empty());

        // Each kind of drawing, and several at once, inside a smaller clip.
        for (int step = 0; step < 12; step++) {
            SCOPED_TRACE("step " + std::to_string(step));
            before = canvas.Image().copy();
            canvas.SetTarget(BPoint(3, 2), BRect(3, 2, 180 + step, 150));
            const rgb_color colour{uint8(step * 20), 40, uint8(255 - step * 20), 255};
            canvas.FillRect(BRect(step * 9.5f, 5, step * 9.5f + 12.25f, 22), colour);
            canvas.StrokeLine(BPoint(step * 3.0f, 30), BPoint(170, 40 + step * 7.0f), colour);
            canvas.DrawString(step % 2 ? "ab\x01" : "Hex 7F", BPoint(150, 60 + step * 6.0f), font,
                              colour);
            canvas.DrawChar('W', BPoint(170 + step, 100), font, colour);
            changed = canvas.TakeChanged();
            EXPECT_EQ(Uncovered(before, canvas.Image(), changed), "");
        }
    }
}

// Holds a picture's lock on a thread of its own, as the window's thread does
// while it draws, until destroyed.
class HeldElsewhere {
public:
    explicit HeldElsewhere(platform::SharedPicture& picture)
        : fThread([this, &picture] {
              std::unique_lock held(picture.lock);
              std::unique_lock guard(fMutex);
              fHeld = true;
              fChanged.notify_all();
              fChanged.wait(guard, [this] { return fDone; });
          })
    {
        std::unique_lock guard(fMutex);
        fChanged.wait(guard, [this] { return fHeld; });
    }
    ~HeldElsewhere()
    {
        {
            std::lock_guard guard(fMutex);
            fDone = true;
        }
        fChanged.notify_all();
        fThread.join();
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fHeld = false;
    bool fDone = false;
    std::thread fThread;
};

// Counts the widget's paints and what they covered.
class PaintWatch : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

// The widget paints only what was published: while the window's thread
// draws, its paint leaves the widget's own buffer as it was.
TEST(Surface, PaintsOnlyPublishedPictures)
{
    auto surface = std::make_shared<platform::WindowSurface>(BRect(0, 0, 39, 29), "");
    auto picture = std::make_shared<platform::SharedPicture>();
    surface->SetPicture(picture);
    const QRgb red = QColor(Qt::red).rgb(), white = QColor(Qt::white).rgb();
    QImage target(40, 30, QImage::Format_RGB32);
    target.fill(Qt::black);
    auto paint = [&] {
        QPainter painter(&target);
        surface->Paint(painter, QRegion(0, 0, 40, 30), QSize(40, 30));
    };
    {
        std::lock_guard held(picture->lock);
        picture->image = QImage(40, 30, QImage::Format_RGB32);
        picture->image.fill(Qt::white);
    }
    surface->Publish(QSize(40, 30), 1, {});
    paint();
    EXPECT_EQ(target.pixel(0, 0), white);
    EXPECT_EQ(surface->PublishCount(), 1u);

    {
        HeldElsewhere drawing(*picture);
        picture->image.fill(Qt::red);  // as the holder would
        paint();
        EXPECT_EQ(target.pixel(0, 0), white);
        EXPECT_EQ(target.pixel(39, 29), white);
        // A widget resized meanwhile has nothing in its new buffer: white,
        // never what is being drawn.
        target.fill(Qt::black);
        QPainter painter(&target);
        surface->Paint(painter, QRegion(0, 0, 40, 30), QSize(50, 30));
        painter.end();
        EXPECT_EQ(target.pixel(0, 0), white);
        EXPECT_EQ(target.pixel(39, 29), white);
    }
    surface->Publish(QSize(40, 30), 1, {QRect(5, 5, 10, 10)});
    paint();
    EXPECT_EQ(target.pixel(0, 0), red);
    EXPECT_EQ(surface->Shown().pixel(39, 29), red);

    // Beyond a picture smaller than the widget, white.
    target.fill(Qt::black);
    {
        std::lock_guard held(picture->lock);
        picture->image = QImage(20, 30, QImage::Format_RGB32);
        picture->image.fill(Qt::red);
    }
    surface->Publish(QSize(20, 30), 1, {});
    paint();
    EXPECT_EQ(target.pixel(19, 0), red);
    EXPECT_EQ(target.pixel(20, 0), white);
    // The calls queued to update a widget find none.
    testdriver::ProcessEvents(20);
}

// What the widget could not paint while the picture was being drawn is
// painted once the window's thread lets the picture go, with or without a
// publish.
TEST(Surface, RepaintsWhatItSkippedWhileDrawnOn)
{
    auto port = std::make_shared<platform::ThreadPort>();
    auto surface = std::make_shared<platform::WindowSurface>(BRect(0, 0, 79, 59), "skipped");
    auto picture = std::make_shared<platform::SharedPicture>();
    surface->SetPicture(picture);
    QPointer<platform::NativeWindow> widget = new platform::NativeWindow(surface, port);
    surface->SetWidget(widget);
    PaintWatch watch;
    widget->installEventFilter(&watch);
    widget->resize(80, 60);
    widget->show();
    {
        std::lock_guard held(picture->lock);
        picture->image = QImage(80, 60, QImage::Format_RGB32);
        picture->image.fill(Qt::green);
    }
    surface->Publish(QSize(80, 60), 1, {});
    testdriver::ProcessEvents(20);

    for (bool publish : {true, false}) {
        SCOPED_TRACE(publish ? "a publish" : "let go without one");
        {
            HeldElsewhere drawing(*picture);
            widget->repaint(QRect(30, 20, 10, 10));
            watch.painted = QRegion();
        }
        if (publish)
            surface->Publish(QSize(80, 60), 1, {});
        else
            surface->Released();
        testdriver::ProcessEvents(20);
        EXPECT_TRUE(watch.painted.contains(QRect(30, 20, 10, 10)));
    }
    port->Close();
    delete widget.data();
}

// The shown picture is the painted one after every publish of a series of
// partial draws, and after the window was resized and drawn on again.
TEST(Surface, ShowsWhatWasPaintedAfterPartialDrawsAndAResize)
{
    for (double ratio : kRatios) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        auto* window = new BWindow(BRect(40, 40, 279, 199), "partial", B_TITLED_WINDOW, 0);
        auto* view = new Scribble(window->Bounds());
        window->AddChild(view);
        window->Show();
        ASSERT_TRUE(testdriver::WaitIdle(window));
        testdriver::SetDevicePixelRatio(window, ratio);
        testdriver::TimeOnWindow(window, [] {}, true);
        const QImage first = Painted(window);
        ASSERT_EQ(Difference(Shown(window), first), "");

        for (int round = 0; round < 2; round++) {
            for (int step = 0; step < 12; step++) {
                SCOPED_TRACE("round " + std::to_string(round) + " step " + std::to_string(step));
                const uint64 before = testdriver::PublishCount(window);
                // Drawn in one message, published after it as the window
                // does after each; the next message comes after that.
                ASSERT_TRUE(testdriver::RunOnLooper(window, [&] { DrawStep(view, step); }));
                ASSERT_TRUE(testdriver::WaitIdle(window));
                EXPECT_GT(testdriver::PublishCount(window), before);
                const QImage painted = Painted(window);
                EXPECT_EQ(Difference(Shown(window), painted), "");
            }
            if (round == 0) {
                testdriver::ResizeWindow(window, 300, 230);
                ASSERT_TRUE(testdriver::WaitIdle(window));
                const QImage painted = Painted(window);
                const QImage shown = Shown(window);
                EXPECT_EQ(shown.width(), int(std::ceil(300 * ratio)));
                EXPECT_EQ(Difference(shown, painted), "");
            }
        }
        // The widget shows it: its own paint draws from the shown picture.
        testdriver::ProcessEvents(20);
        const testdriver::Picture grabbed = testdriver::GrabWindow(window);
        const QImage shown = Shown(window);
        if (grabbed.width == shown.width() && grabbed.height == shown.height()) {
            for (int y = 0; y < shown.height(); y += 7)
                for (int x = 0; x < shown.width(); x += 5)
                    ASSERT_EQ(grabbed.argb[size_t(y) * size_t(grabbed.width) + size_t(x)],
                              uint32(shown.pixel(x, y)))
                        << x << ", " << y;
        }
        testdriver::RunOnLooper(window, [window] { window->Quit(); });
        testdriver::ProcessEvents(20);
    }
}

// The window's side goes first: the widget keeps its surface and still
// paints, takes input into a closed port and is deleted cleanly.
TEST(Surface, AWidgetOutlivesItsWindow)
{
    auto port = std::make_shared<platform::ThreadPort>();
    auto surface = std::make_shared<platform::WindowSurface>(BRect(0, 0, 99, 59), "gone");
    QPointer<platform::NativeWindow> widget = new platform::NativeWindow(surface, port);
    surface->SetWidget(widget);
    widget->resize(100, 60);
    widget->show();
    auto picture = std::make_shared<platform::SharedPicture>();
    surface->SetPicture(picture);
    {
        std::lock_guard held(picture->lock);
        picture->image = QImage(100, 60, QImage::Format_RGB32);
        picture->image.fill(Qt::green);
    }
    surface->Publish(QSize(100, 60), 1, {});
    {
        std::lock_guard held(picture->lock);
        QPainter(&picture->image).fillRect(QRect(0, 0, 10, 10), Qt::black);
    }
    surface->Publish(QSize(100, 60), 1, {QRect(0, 0, 10, 10)});  // its update is on its way
    port->Close();
    surface.reset();
    testdriver::ProcessEvents(20);
    ASSERT_TRUE(widget);
    const QImage grabbed = widget->grab().toImage();
    EXPECT_EQ(grabbed.pixelColor(50, 30), QColor(Qt::green));
    EXPECT_EQ(grabbed.pixelColor(5, 5), QColor(Qt::black));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(widget, &key);
    widget->move(10, 10);
    delete widget.data();
    EXPECT_FALSE(widget);
}

// The widget goes first: the window still draws, publishes, moves, resizes
// and retitles, and quits; nothing reaches the gone widget.
TEST(Surface, AWindowOutlivesItsWidget)
{
    auto* window = new BWindow(BRect(60, 60, 259, 159), "first", B_TITLED_WINDOW, 0);
    auto* view = new Scribble(window->Bounds());
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(testdriver::WaitIdle(window));
    // A title read stays readable while the window's thread sets others.
    const char* title = window->Title();
    ASSERT_TRUE(testdriver::RunOnLooper(window, [window] {
        window->SetTitle(std::string(300, 'x').c_str());
        window->SetTitle("second");
    }));
    EXPECT_STREQ(title, "first");
    EXPECT_STREQ(window->Title(), "second");

    std::shared_ptr<platform::WindowSurface> surface = platform::SurfaceOf(window);
    ASSERT_TRUE(surface);
    delete platform::NativeOf(window);
    EXPECT_EQ(platform::NativeOf(window), nullptr);
    const uint64_t published = surface->PublishCount();
    ASSERT_TRUE(testdriver::RunOnLooper(window, [&] {
        for (int step = 0; step < 6; step++)
            DrawStep(view, step);
        window->SetTitle("third");
        window->MoveTo(80, 90);
        window->ResizeTo(150, 90);
    }));
    ASSERT_TRUE(testdriver::WaitIdle(window));
    testdriver::ProcessEvents(20);
    EXPECT_GT(surface->PublishCount(), published);
    EXPECT_STREQ(window->Title(), "third");
    testdriver::RunOnLooper(window, [window] { window->Quit(); });
    testdriver::ProcessEvents(20);
    // The window is gone; its address names no surface any more.
    EXPECT_TRUE(testdriver::WaitUntil([&] { return surface.use_count() == 1; }));
    EXPECT_EQ(platform::SurfaceOf(window), nullptr);
}

}  // namespace
