// SPDX-License-Identifier: MIT
// A real window of the layer holding one hex view, for the hex view's tests:
// the two menu items the view reads, a count of whole repaints, and ways to
// run code on the window's thread with or without waiting for it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BHexView.h"
#include "SaveAnswers.h"
#include "HexLayout.h"
#include "MenuItem.h"
#include "Message.h"
#include "TempFile.h"
#include "LiveWindows.h"
#include "Output.h"
#include "TestDriver.h"
#include "ToldBoxes.h"
#include "Waits.h"
#include "Window.h"

namespace hextest {

constexpr uint32 kRunTask = FourCC('T', 'R', 'U', 'N');

// Counts whole repaints; a cursor move alone runs DrawMark without Draw.
class CountingHexView : public BHexView {
public:
    using BHexView::BHexView;
    void Draw(BRect updateRect) override
    {
        draws++;
        BHexView::Draw(updateRect);
    }
    std::atomic<int> draws{0};
};

// Runs tasks posted to it, so that a test can start something that blocks
// the window's thread (the save question) and answer it from the main thread.
class HarnessWindow : public BWindow {
public:
    HarnessWindow(BRect frame, const char* title)
        : BWindow(frame, title, B_TITLED_WINDOW, 0)
    {
    }

    void MessageReceived(BMessage* message) override
    {
        void* pointer = nullptr;
        if (message->what == kRunTask && message->FindPointer("task", &pointer) == B_OK) {
            std::unique_ptr<std::function<void()>> task(
                static_cast<std::function<void()>*>(pointer));
            (*task)();
            return;
        }
        BWindow::MessageReceived(message);
    }
};

struct Options {
    // The window's content area is the frame of the editor's window.
    BRect frame = BRect(75, 75, 598, 367);
    bool autosave = false;
    bool hex = true;
};

class HexWindow {
public:
    explicit HexWindow(const std::string& path, Options options = Options())
    {
        static int serial = 0;
        title = "hexview test " + std::to_string(++serial);
        autosaveitem = new BMenuItem("AutoSave", new BMessage(FourCC('N', 'I', 'A', 'S')));
        hexitem = new BMenuItem("Enter Hexadecimals", new BMessage(FourCC('N', 'I', 'H', 'X')));
        autosaveitem->SetMarked(options.autosave);
        hexitem->SetMarked(options.hex);
        window = new HarnessWindow(options.frame, title.c_str());
        BRect bounds = window->Bounds();
        view = new CountingHexView(bounds, const_cast<char*>(path.c_str()), autosaveitem,
                                   hexitem);
        window->AddChild(view);
        window->Show();
        testsupport::WaitFor([this] { return view->draws.load() > 0; }, "the first Draw");
        // The first load tells, after the first Draw, when the file cannot
        // be read.
        told = Settle();
    }

    ~HexWindow()
    {
        // A question left open would keep the window's thread from quitting.
        while (testdriver::CountAlerts() > 0)
            if (!testsupport::DeclineAlert())
                break;
        BWindow* w = window;
        EXPECT_WAIT(testdriver::RunOnLooper(w, [w] { w->Quit(); }));
        testsupport::WaitGone(w);
        delete autosaveitem;
        delete hexitem;
    }

    // Runs f on the window's thread and waits for its result.
    template <typename F>
    auto On(F f, std::source_location here = std::source_location::current())
    {
        return testsupport::RunOn(window, f, here);
    }

    // Starts f on the window's thread without waiting, for work that shows
    // the save question.
    void Start(std::function<void()> f)
    {
        BMessage message(kRunTask);
        auto* task = new std::function<void()>(std::move(f));
        message.AddPointer("task", task);
        if (!testdriver::PostToWindow(window, &message)) {
            ADD_FAILURE() << "the window has gone";
            delete task;
        }
    }

    void Idle() { EXPECT_WAIT(testdriver::WaitIdle(window)); }
    // Waits for the window as Idle does, answering the boxes that come
    // meanwhile; their texts.
    std::vector<std::string> Settle() { return testsupport::AnswerBoxesUntilIdle(window); }

    // The grid the last Draw left.
    HexLayout Layout()
    {
        return On([this] {
            return HexLayout{view->charwidth, view->lineheight, view->columns, view->rows,
                             view->addressextra};
        });
    }

    // The middle of the high digit and of the character of a display index.
    BPoint HexPoint(int64 index)
    {
        HexLayout layout = Layout();
        int32 column = int32(index % layout.columns), row = int32(index / layout.columns);
        return BPoint(float(layout.HexX(column) + layout.charwidth / 2),
                      float(layout.RowTop(row) + layout.lineheight / 2));
    }
    BPoint CharPoint(int64 index)
    {
        HexLayout layout = Layout();
        int32 column = int32(index % layout.columns), row = int32(index / layout.columns);
        return BPoint(float(layout.CharX(column) + layout.charwidth / 2),
                      float(layout.RowTop(row) + layout.lineheight / 2));
    }

    int Draws() { return view->draws.load(); }
    testdriver::Picture Frame() { return testdriver::PublishedFrame(window); }

    std::string title;
    // The boxes answered while the window came up.
    std::vector<std::string> told;
    BMenuItem* autosaveitem = nullptr;
    BMenuItem* hexitem = nullptr;
    HarnessWindow* window = nullptr;
    CountingHexView* view = nullptr;
};

using testsupport::CountOccurrences;
using testsupport::StdoutCapture;

inline bool SameColour(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Whether any pixel of the rectangle (both edges included) has the colour.
inline bool AnyPixel(const testdriver::Picture& picture, BRect rect, rgb_color colour)
{
    for (int y = int(rect.top); y <= int(rect.bottom); y++)
        for (int x = int(rect.left); x <= int(rect.right); x++)
            if (SameColour(picture.At(x, y), colour))
                return true;
    return false;
}

// Whether every pixel of the outline of the rectangle has the colour.
inline bool OutlineIs(const testdriver::Picture& picture, BRect rect, rgb_color colour)
{
    for (int x = int(rect.left); x <= int(rect.right); x++)
        if (!SameColour(picture.At(x, int(rect.top)), colour)
            || !SameColour(picture.At(x, int(rect.bottom)), colour))
            return false;
    for (int y = int(rect.top); y <= int(rect.bottom); y++)
        if (!SameColour(picture.At(int(rect.left), y), colour)
            || !SameColour(picture.At(int(rect.right), y), colour))
            return false;
    return true;
}

constexpr rgb_color kWhite{255, 255, 255, 255};
constexpr rgb_color kBlack{0, 0, 0, 255};
constexpr rgb_color kRed{255, 0, 0, 255};
constexpr rgb_color kTint{51, 136, 255, 255};

}  // namespace hextest
