// SPDX-License-Identifier: MIT
// A window publishes only what was drawn on since its last publish, and the
// picture shown is still exactly the one painted: after partial draws of
// every kind, and after a resize, at ratios 1, 1.5 and 2. A desktop widget
// and its window may go in either order. A still window gives its picture
// up, and what it shows after that, drawn in part or whole, resized or
// grabbed, is still right and never half drawn.
#include <QApplication>
#include <QBackingStore>
#include <QPaintEvent>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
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
    if (shown.format() == painted.format() && shown == painted)
        return "";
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
        auto* win = platform::WindowAccess::Private(window);
        // A picture given up is drawn anew, as for the widget.
        if (win->canvas.GivenUp())
            win->DrawAll();
        picture = win->canvas.Image().copy();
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

// A canvas gives its picture up only when asked and not held; the picture
// made at the next drawing, or at a resize, is white, fresh and all changed,
// so that nothing of a picture that is gone can be shown.
TEST(CanvasChanges, AGivenUpPictureComesBackWhiteAndWhole)
{
    for (double ratio : kRatios) {
        SCOPED_TRACE("ratio " + std::to_string(ratio));
        platform::Canvas canvas;
        canvas.Resize(100, 80, ratio);
        canvas.SetTarget(BPoint(0, 0), BRect(0, 0, 99, 79));
        canvas.FillRect(BRect(0, 0, 99, 79), rgb_color{200, 0, 0, 255});
        EXPECT_FALSE(canvas.GiveUp([] { return true; }));  // held: being drawn
        canvas.Finish();
        canvas.TakeChanged();
        canvas.ClearDirty();
        canvas.Release();
        EXPECT_FALSE(canvas.GiveUp([] { return false; }));
        EXPECT_FALSE(canvas.GivenUp());
        ASSERT_TRUE(canvas.GiveUp([] { return true; }));
        EXPECT_TRUE(canvas.GivenUp());
        EXPECT_FALSE(canvas.Held());

        // A small drawing brings back a whole picture, white but for it.
        canvas.SetTarget(BPoint(0, 0), BRect(0, 0, 99, 79));
        canvas.FillRect(BRect(10, 10, 19, 19), rgb_color{0, 0, 200, 255});
        EXPECT_TRUE(canvas.Fresh());
        EXPECT_TRUE(canvas.Dirty());
        const QImage& image = canvas.Image();
        ASSERT_EQ(image.size(), QSize(int(std::ceil(100 * ratio)), int(std::ceil(80 * ratio))));
        EXPECT_EQ(image.pixelColor(int(12 * ratio), int(12 * ratio)), QColor(0, 0, 200));
        EXPECT_EQ(image.pixelColor(int(50 * ratio), int(50 * ratio)), QColor(Qt::white));
        const std::vector<QRect> changed = canvas.TakeChanged();
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(changed[0], image.rect());

        // Given up again, a resize makes one of the new size: white, fresh.
        canvas.ClearFresh();
        canvas.Finish();
        canvas.Release();
        ASSERT_TRUE(canvas.GiveUp([] { return true; }));
        canvas.Resize(120, 90, ratio);
        EXPECT_TRUE(canvas.Fresh());
        EXPECT_EQ(canvas.Image().pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(canvas.TakeChanged().size(), 1u);
        canvas.Release();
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

// What the widget's own buffer holds where the widget lies: what the user
// sees, read without asking the window for anything.
QImage InWidgetBuffer(BWindow* window)
{
    platform::NativeWindow* widget = platform::NativeOf(window);
    if (!widget || !widget->backingStore())
        return QImage();
    QPaintDevice* device = widget->backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return QImage();
    const QImage& buffer = *static_cast<QImage*>(device);
    const double ratio = buffer.devicePixelRatio();
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    QImage part = buffer.copy(QRect(QPointF(at * ratio).toPoint(),
                                    QSizeF(widget->size() * ratio).toSize()));
    part.setDevicePixelRatio(ratio);
    return part.convertToFormat(QImage::Format_RGB32);
}

bool GivenUp(BWindow* window)
{
    bool givenUp = false;
    testdriver::RunOnLooper(window, [&] {
        givenUp = platform::WindowAccess::Private(window)->canvas.GivenUp();
    });
    return givenUp;
}

// Waits, serving events, until the window has given its picture up.
// Another window takes the keyboard: the one the user types in keeps its
// picture.
void Deactivate(BWindow* window)
{
    static QWidget* other = [] {
        auto* widget = new QWidget;
        widget->setGeometry(0, 0, 20, 20);
        return widget;
    }();
    other->show();
    other->activateWindow();
    testdriver::WaitUntil([&] {
        testdriver::ProcessEvents(0);
        platform::NativeWindow* widget = platform::NativeOf(window);
        return widget == nullptr || !widget->isActiveWindow();
    });
}

bool WaitGivenUp(BWindow* window)
{
    Deactivate(window);
    // Asked seldom: every ask allocates, which a sanitizer's heap keeps.
    const auto soonest = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(platform::WindowSurface::kIdleMs + 50);
    while (std::chrono::steady_clock::now() < soonest) {
        testdriver::ProcessEvents(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return testdriver::WaitUntil([&] {
        testdriver::ProcessEvents(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return GivenUp(window);
    });
}

// Waits until the widget has painted everything published into its buffer.
bool WaitPainted(BWindow* window)
{
    return testdriver::WaitIdle(window) && testdriver::WaitUntil([&] {
        const QImage buffer = InWidgetBuffer(window);
        return !buffer.isNull() && Difference(buffer, Shown(window)) == "";
    });
}

// Counted page by page: the kernel's running count (VmRSS) may lag by
// megabytes on a machine of many processors.
int64_t ResidentKiB()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line))
        if (line.rfind("Rss:", 0) == 0)
            return std::stoll(line.substr(4));
    return -1;
}

// Cells of colours it keeps, a character on each. The marked cell gets a
// frame and its character once more, over what is there, either in Draw or
// straight away outside it, as the hex view moves its cursor: both ways draw
// the same pixels.
class Cells : public BView {
public:
    static constexpr int kColumns = 8, kRows = 5, kSide = 20;

    Cells(BRect frame, uint8 shade)
        : BView(frame, "cells", B_FOLLOW_NONE, B_WILL_DRAW), fShade(shade)
    {
        SetFont(be_fixed_font);
        for (int i = 0; i < kColumns * kRows; i++)
            fColours.push_back(make_color(uint8(i * 6), fShade, uint8(255 - i * 6)));
    }

    void Draw(BRect) override
    {
        for (int i = 0; i < kColumns * kRows; i++)
            DrawCell(i);
        if (fMarked >= 0)
            DrawMark();
    }

    void SetColour(int cell, rgb_color colour)
    {
        fColours[size_t(cell)] = colour;
        Invalidate();
    }

    // Outside Draw, as a key press does.
    void Mark(int cell)
    {
        fMarked = cell;
        DrawMark();
    }

    static BRect CellRect(int cell)
    {
        const float x = float(cell % kColumns * kSide), y = float(cell / kColumns * kSide);
        return BRect(x, y, x + kSide - 1, y + kSide - 1);
    }

private:
    void DrawCell(int cell)
    {
        SetHighColor(fColours[size_t(cell)]);
        FillRect(CellRect(cell));
        DrawLetter(cell);
    }

    void DrawLetter(int cell)
    {
        const BRect r = CellRect(cell);
        SetHighColor(0, 0, 0);
        DrawChar(char('A' + cell % 26), BPoint(r.left + 5, r.bottom - 5));
    }

    void DrawMark()
    {
        SetHighColor(230, 0, 0);
        StrokeRect(CellRect(fMarked));
        DrawLetter(fMarked);
    }

    uint8 fShade;
    std::vector<rgb_color> fColours;
    int fMarked = -1;
};

struct TwoCells {
    BWindow* window = nullptr;
    Cells* left = nullptr;
    Cells* right = nullptr;

    explicit TwoCells(const char* title)
    {
        window = new BWindow(BRect(50, 50, 379, 169), title, B_TITLED_WINDOW, 0);
        left = new Cells(BRect(0, 0, 159, 99), 90);
        right = new Cells(BRect(170, 0, 329, 99), 180);
        window->AddChild(left);
        window->AddChild(right);
        window->Show();
    }
    ~TwoCells()
    {
        testdriver::RunOnLooper(window, [w = window] { w->Quit(); });
        testdriver::ProcessEvents(20);
    }
};

// A still window gives its picture's memory back to the system, and keeps
// it while it draws; the widget's buffer still shows every pixel.
TEST(PictureGivenUp, WhenStillAndNotWhileDrawing)
{
    // A picture of 14.6 MiB, so that its going shows in the process's memory.
    auto* window = new BWindow(BRect(30, 30, 2429, 1629), "still", B_TITLED_WINDOW, 0);
    auto* view = new Scribble(window->Bounds());
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(WaitPainted(window));
    const QImage shown = InWidgetBuffer(window);

    // Drawing every 50 ms keeps it.
    const auto end = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(platform::WindowSurface::kIdleMs * 2);
    for (int step = 0; std::chrono::steady_clock::now() < end; step++) {
        ASSERT_TRUE(testdriver::RunOnLooper(window, [&] { DrawStep(view, step); }));
        testdriver::ProcessEvents(50);
        ASSERT_FALSE(GivenUp(window)) << "given up while drawing, step " << step;
    }
    ASSERT_TRUE(testdriver::RunOnLooper(window, [&] { view->Invalidate(); }));
    ASSERT_TRUE(WaitPainted(window));
    EXPECT_EQ(Difference(InWidgetBuffer(window), shown), "");

    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int64_t before = ResidentKiB();
        ASSERT_TRUE(WaitGivenUp(window));
        EXPECT_LT(ResidentKiB(), before - 10 * 1024) << "the picture's memory stayed";
        EXPECT_EQ(Difference(InWidgetBuffer(window), shown), "");
        // Read back, the window draws it anew.
        EXPECT_EQ(Difference(Shown(window), shown), "");
        EXPECT_FALSE(GivenUp(window));
    }
    testdriver::RunOnLooper(window, [window] { window->Quit(); });
    testdriver::ProcessEvents(20);
}

// After the picture was given up: a view drawn again, and a cell drawn
// outside Draw over what was there, show right, and the other view's pixels
// stay as they were.
// The window the user types in keeps its picture however long it is still,
// so that the first key after a pause finds it; left, it gives the picture
// up, and it has it again as soon as it is the active window once more.
TEST(PictureGivenUp, TheActiveWindowKeepsItsPicture)
{
    TwoCells cells("active");
    ASSERT_TRUE(WaitPainted(cells.window));
    platform::NativeWindow* widget = platform::NativeOf(cells.window);
    ASSERT_NE(widget, nullptr);
    widget->activateWindow();
    ASSERT_TRUE(testdriver::WaitUntil([&] {
        testdriver::ProcessEvents(0);
        return widget->isActiveWindow();
    }));
    const auto end = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(platform::WindowSurface::kIdleMs * 2);
    while (std::chrono::steady_clock::now() < end) {
        testdriver::ProcessEvents(20);
        ASSERT_FALSE(GivenUp(cells.window)) << "the active window gave its picture up";
    }
    ASSERT_TRUE(WaitGivenUp(cells.window));
    widget->activateWindow();
    EXPECT_TRUE(testdriver::WaitUntil([&] {
        testdriver::ProcessEvents(0);
        return !GivenUp(cells.window);
    })) << "activated again, the window did not make its picture";
}

TEST(PictureGivenUp, PartialDrawsAfterwardsShowRight)
{
    TwoCells cells("partial");
    BWindow* window = cells.window;
    ASSERT_TRUE(WaitPainted(window));
    const QImage first = InWidgetBuffer(window);
    const QRect rightSide(170, 0, 160, 100);

    struct Case {
        const char* name;
        std::function<void()> draw;
        int cell;  // of the left view, which changes there
    };
    const Case cases[] = {
        {"a view drawn again", [&] { cells.left->SetColour(9, make_color(250, 250, 0)); }, 9},
        {"a cell marked outside Draw", [&] { cells.left->Mark(20); }, 20},
        {"marked again, elsewhere", [&] { cells.left->Mark(3); }, 3},
        // As before an alert: nothing drawn, and the widget must have a
        // picture while the window's thread waits.
        {"a publish of nothing", [] { platform::PublishBeforeBlocking(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WaitGivenUp(window));
        const QImage before = InWidgetBuffer(window);
        ASSERT_TRUE(testdriver::RunOnLooper(window, c.draw));
        ASSERT_TRUE(WaitPainted(window));
        const QImage after = InWidgetBuffer(window);
        // Right: what the whole window draws now.
        EXPECT_EQ(Difference(after, Shown(window)), "");
        // The cell changed, the other view did not.
        if (c.cell >= 0) {
            const BRect r = Cells::CellRect(c.cell);
            bool changed = false;
            for (int y = int(r.top); y <= int(r.bottom); y++)
                for (int x = int(r.left); x <= int(r.right); x++)
                    changed = changed || before.pixel(x, y) != after.pixel(x, y);
            EXPECT_TRUE(changed);
        } else {
            EXPECT_EQ(Difference(after, before), "");
        }
        for (int y = rightSide.top(); y <= rightSide.bottom(); y++)
            for (int x = rightSide.left(); x <= rightSide.right(); x++)
                ASSERT_EQ(after.pixel(x, y), first.pixel(x, y)) << x << ", " << y;
    }
}

// After the picture was given up, a resize and a grab show the whole window
// right.
TEST(PictureGivenUp, AResizeAndAGrabShowTheWholeWindow)
{
    TwoCells cells("resized");
    BWindow* window = cells.window;
    ASSERT_TRUE(WaitPainted(window));
    ASSERT_TRUE(WaitGivenUp(window));
    testdriver::ResizeWindow(window, 400, 180);
    ASSERT_TRUE(WaitPainted(window));
    const QImage resized = InWidgetBuffer(window);
    EXPECT_EQ(resized.size(), QSize(400, 180));
    EXPECT_EQ(Difference(resized, Shown(window)), "");
    EXPECT_EQ(resized.pixelColor(390, 170), QColor(Qt::white));

    ASSERT_TRUE(WaitGivenUp(window));
    const testdriver::Picture grabbed = testdriver::GrabWindow(window);
    ASSERT_EQ(grabbed.width, resized.width());
    ASSERT_EQ(grabbed.height, resized.height());
    for (int y = 0; y < resized.height(); y++)
        for (int x = 0; x < resized.width(); x++)
            ASSERT_EQ(grabbed.argb[size_t(y) * size_t(grabbed.width) + size_t(x)],
                      uint32(resized.pixel(x, y)))
                << x << ", " << y;
}

// A widget whose window does not answer in time paints white, never a stale
// or half picture, and the right one once the window has drawn it.
TEST(PictureGivenUp, AWindowThatAnswersLateIsPaintedAfterwards)
{
    TwoCells cells("late");
    BWindow* window = cells.window;
    ASSERT_TRUE(WaitPainted(window));
    const QImage shown = InWidgetBuffer(window);
    ASSERT_TRUE(WaitGivenUp(window));
    std::atomic<bool> busy{true};
    platform::LooperAccess::Private(window)->PostTask([&busy] {
        while (busy.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    platform::NativeWindow* widget = platform::NativeOf(window);
    ASSERT_TRUE(widget);
    widget->repaint(QRect(10, 10, 30, 30));
    const QImage waiting = InWidgetBuffer(window);
    EXPECT_EQ(waiting.pixelColor(20, 20), QColor(Qt::white));
    EXPECT_EQ(waiting.pixel(100, 60), shown.pixel(100, 60));  // outside what was painted
    busy = false;
    ASSERT_TRUE(WaitPainted(window));
    EXPECT_EQ(Difference(InWidgetBuffer(window), shown), "");
}

// One colour over the whole window, another each frame, in bursts with
// pauses long enough for the picture to be given up: the widget never shows
// two colours at once, nor white.
TEST(PictureGivenUp, NoFrameIsTorn)
{
    class Plain : public BView {
    public:
        explicit Plain(BRect frame) : BView(frame, "plain", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) {}
        void Draw(BRect) override
        {
            SetHighColor(fColour);
            FillRect(Bounds());
        }
        void Next(int frame)
        {
            fColour = make_color(uint8(frame * 7), uint8(100 + frame % 50), uint8(200 - frame % 90));
            Invalidate();
        }

    private:
        rgb_color fColour = make_color(0, 100, 200);
    };
    auto* window = new BWindow(BRect(40, 40, 439, 339), "torn", B_TITLED_WINDOW, 0);
    auto* view = new Plain(window->Bounds());
    window->AddChild(view);
    window->Show();
    ASSERT_TRUE(WaitPainted(window));

    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int frame = 1; frame <= 600 && !done.load(); frame++) {
            platform::LooperAccess::Private(window)->PostTask([view, frame] { view->Next(frame); });
            const bool pause = frame % 150 == 0;
            std::this_thread::sleep_for(
                std::chrono::milliseconds(pause ? platform::WindowSurface::kIdleMs + 200 : 1));
        }
        done = true;
    });
    auto plain = [](const QImage& image, int* x, int* y) {
        const QRgb colour = image.pixel(0, 0);
        for (*y = 0; *y < image.height(); (*y)++)
            for (*x = 0; *x < image.width(); (*x)++)
                if (image.pixel(*x, *y) != colour)
                    return false;
        return colour != QColor(Qt::white).rgb();
    };
    int reads = 0;
    while (!done.load() && !HasFailure()) {
        testdriver::ProcessEvents(2);
        int x = 0, y = 0;
        const QImage buffer = InWidgetBuffer(window);
        EXPECT_TRUE(plain(buffer, &x, &y))
            << "read " << reads << " at " << x << ", " << y << ": " << std::hex
            << buffer.pixel(std::min(x, buffer.width() - 1), std::min(y, buffer.height() - 1))
            << " against " << buffer.pixel(0, 0);
        reads++;
    }
    done = true;
    poster.join();
    // Grabbed once given up: the window draws the last frame anew.
    ASSERT_TRUE(WaitGivenUp(window));
    const QImage last = InWidgetBuffer(window);
    const testdriver::Picture grabbed = testdriver::GrabWindow(window);
    ASSERT_EQ(grabbed.width, last.width());
    EXPECT_EQ(grabbed.argb[0], uint32(last.pixel(0, 0)));
    EXPECT_EQ(grabbed.argb.back(), uint32(last.pixel(last.width() - 1, last.height() - 1)));
    EXPECT_GT(reads, 100);
    testdriver::RunOnLooper(window, [window] { window->Quit(); });
    testdriver::ProcessEvents(20);
}

}  // namespace
