// SPDX-License-Identifier: MIT
// Drives real windows of the layer for tests and benchmarks, from the main
// thread: every wait serves the main thread's events, as the layer's rules
// ask. Input goes in through the window system, as the desktop delivers it.
//
// A BWindow* handed to or given by the driver names a window; it is never
// trusted to point at one. Windows close on their own threads, so each call
// finds the window alive again on the main thread first and acts on it only
// while it is sure to live, or through the window's queue; a window that has
// gone makes the call do nothing. What the driver gives back (titles,
// pictures) are copies.
//
// Every timeout and settle time is multiplied by TimeScale() (TimeScale.h).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "GraphicsDefs.h"
#include "Rect.h"
#include "SupportDefs.h"

class BLooper;
class BMessage;
class BHandler;
class BWindow;

namespace testdriver {

// A wait inside a call that gives no result (input, resizing) that timed
// out: what was waited for and the caller's place. Tests fail there; without
// a reporter it goes to standard error.
using TimeoutReporter =
    std::function<void(const std::string& what, const std::source_location& where)>;
void SetTimeoutReporter(TimeoutReporter reporter);

// What the program shows now, for a failure message: its windows and their
// titles, the question boxes open, the open panel.
std::string DescribeState();

// Serves the main thread's events for about ms milliseconds.
void ProcessEvents(int ms = 0);
// Serves events until the condition holds; false on timeout.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Waits until the looper has handled everything queued before the call (and
// a window has published its picture).
// For a window: true at once when it has gone.
bool WaitIdle(BLooper* looper, int timeoutMs = 5000);
bool WaitIdle(BWindow* window, int timeoutMs = 5000);
// Posts a copy of the message and waits until it has been handled. For a
// window: false when it has gone before the post.
bool PostAndWait(BLooper* looper, BMessage* message, BHandler* handler = nullptr,
                 int timeoutMs = 5000);
bool PostAndWait(BWindow* window, BMessage* message, BHandler* handler = nullptr,
                 int timeoutMs = 5000);
// Runs the function on the looper's thread, with the looper locked, and waits.
// For a window that has gone (or goes before it runs): true, and the function
// does not run.
bool RunOnLooper(BLooper* looper, const std::function<void()>& function, int timeoutMs = 5000);
bool RunOnLooper(BWindow* window, const std::function<void()>& function, int timeoutMs = 5000);

// Posts a message to the window if it still lives; false when it has gone.
bool PostToWindow(BWindow* window, BMessage* message);
bool PostToWindow(BWindow* window, uint32 what);

// Keys. key is a key code of the platform (B_LEFT_ARROW, B_PAGE_DOWN,
// B_BACKSPACE ...) or a printable ASCII character; modifiers are B_SHIFT_KEY,
// B_COMMAND_KEY (Ctrl) ...
//
// Each input call waits until the window has handled the input (or has gone,
// or asks a question); a timeout goes to the reporter with the caller's place.
using Here = std::source_location;
void KeyClick(BWindow* window, uint32 key, uint32 modifiers = 0, Here here = Here::current());
// Types UTF-8 text, one key event per character.
void TypeText(BWindow* window, const char* utf8, Here here = Here::current());
// Ctrl with a letter, as a menu shortcut.
void Shortcut(BWindow* window, char letter, Here here = Here::current());

// The pointer, in window coordinates. buttons: B_PRIMARY_MOUSE_BUTTON ...
void MouseMove(BWindow* window, BPoint where, uint32 buttons = 0, Here here = Here::current());
void MouseDown(BWindow* window, BPoint where, uint32 buttons = 1, Here here = Here::current());
void MouseUp(BWindow* window, BPoint where, uint32 buttons = 1, Here here = Here::current());
void Click(BWindow* window, BPoint where, uint32 buttons = 1, Here here = Here::current());
// A primary click with modifier keys held (B_SHIFT_KEY ...).
void ClickWithModifiers(BWindow* window, BPoint where, uint32 modifiers,
                        Here here = Here::current());
// The wheel turned at the point: angle in the desktop's units (120 a notch,
// positive away from the user, that is up), pixels as a touchpad reports
// them (0: none); modifiers as for keys.
void Wheel(BWindow* window, BPoint where, int angle, int pixels = 0, uint32 modifiers = 0,
           Here here = Here::current());
// The pointer leaves the window.
void MouseLeave(BWindow* window, Here here = Here::current());

// Files dragged from a file manager and dropped at the point: their paths'
// bytes as percent-encoded file URLs in a text/uri-list.
void DropFiles(BWindow* window, const std::vector<std::string>& paths, BPoint where,
               Here here = Here::current());
// A drop of this text/uri-list, byte for byte as a file manager sends it.
void DropUriList(BWindow* window, const std::string& list, BPoint where,
                 Here here = Here::current());
// The file URL of a path: every byte but the unreserved ones and '/'
// percent-encoded.
std::string FileUrl(const std::string& path);
// The window's close box.
void CloseWindow(BWindow* window);
// The user resizes the content area to width x height pixels.
void ResizeWindow(BWindow* window, int width, int height, Here here = Here::current());

// Question boxes of BAlert that are open now, newest last.
int CountAlerts();
// Waits for an alert and gives its text ("" on timeout).
std::string WaitForAlert(int timeoutMs = 5000);
// Clicks button index of the newest alert; false when there is none or the
// box did not go.
bool AnswerAlert(int32 button, int timeoutMs = 5000);

// Pixels, in logical coordinates; At samples the device pixel at the
// logical point's top-left corner.
struct Picture {
    int width = 0;   // device pixels
    int height = 0;  // device pixels
    double dpr = 1;
    std::vector<uint32> argb;

    bool Empty() const { return argb.empty(); }
    rgb_color At(int x, int y) const;
    rgb_color AtDevice(int x, int y) const;
    bool SavePng(const char* path) const;
};
// The last picture the window published: what the desktop shows of its
// drawn views.
Picture PublishedFrame(BWindow* window);
// The window as on screen, native parts (menu bar, controls) included.
Picture GrabWindow(BWindow* window);
// How many pictures the window has published.
uint64 PublishCount(BWindow* window);
// When the window's thread last published, on the steady clock; zero before
// the first publish. For benchmarks that time a frame to its publish rather
// than to the moment the main thread looks.
std::chrono::steady_clock::time_point LastPublishTime(BWindow* window);
// The device pixel ratio the window draws at.
double DevicePixelRatio(BWindow* window);
// Makes the window draw at another device pixel ratio (benchmarks of sharp
// screens on a machine without one); repaints it.
void SetDevicePixelRatio(BWindow* window, double ratio);
// Runs the function on the window's thread and gives how long it took, in
// microseconds, publishing included when publish is true.
double TimeOnWindow(BWindow* window, const std::function<void()>& function, bool publish);

#ifdef NIBBLET_TEST_HOOKS
// The next count window threads cannot be made, as when the system has
// run out of threads or memory.
void RefuseThreadStarts(int count);
// Main thread: what the application does last, with a bound of ms on the
// wait: every looper thread still running is asked to end, and all of them
// are joined. A thread that does not end within the bound is named on
// standard error and the program aborts.
void EndLooperThreads(int ms);
// What the application does last, with the same bound: the questions still
// waiting give -1, the looper threads end, threads never resumed end without
// running, and every thread, spawned ones too, is waited for and joined.
void EndAllThreads(int ms);
#endif

// The application's editor-like windows, in the order they were made: names
// to compare and to hand back to the driver, never to dereference.
std::vector<BWindow*> Windows();
// Whether the window is still one of them.
bool IsAlive(BWindow* window);
// The first window, in that order, with this title; null when none.
BWindow* FindWindow(const char* title);
// A copy of the window's title; none when it has gone.
std::optional<std::string> WindowTitle(BWindow* window);
// Runs the function on the main thread with the window while it is sure to
// live: the function must not serve events or wait. False when it has gone.
bool WithWindow(BWindow* window, const std::function<void(BWindow*)>& function);

}  // namespace testdriver
