// Drives real windows of the layer for tests and benchmarks, from the main
// thread: every wait serves the main thread's events, as the layer's rules
// ask. Input goes in through the window system, as the desktop delivers it.
#pragma once

#include <functional>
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

// Serves the main thread's events for about ms milliseconds.
void ProcessEvents(int ms = 0);
// Serves events until the condition holds; false on timeout.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Waits until the looper has handled everything queued before the call (and
// a window has published its picture).
bool WaitIdle(BLooper* looper, int timeoutMs = 5000);
// Posts a copy of the message and waits until it has been handled.
bool PostAndWait(BLooper* looper, BMessage* message, BHandler* handler = nullptr,
                 int timeoutMs = 5000);
// Runs the function on the looper's thread, with the looper locked, and waits.
bool RunOnLooper(BLooper* looper, const std::function<void()>& function, int timeoutMs = 5000);

// Keys. key is a key code of the platform (B_LEFT_ARROW, B_PAGE_DOWN,
// B_BACKSPACE ...) or a printable ASCII character; modifiers are B_SHIFT_KEY,
// B_COMMAND_KEY (Ctrl) ...
void KeyClick(BWindow* window, uint32 key, uint32 modifiers = 0);
// Types UTF-8 text, one key event per character.
void TypeText(BWindow* window, const char* utf8);
// Ctrl with a letter, as a menu shortcut.
void Shortcut(BWindow* window, char letter);

// The pointer, in window coordinates. buttons: B_PRIMARY_MOUSE_BUTTON ...
void MouseMove(BWindow* window, BPoint where, uint32 buttons = 0);
void MouseDown(BWindow* window, BPoint where, uint32 buttons = 1);
void MouseUp(BWindow* window, BPoint where, uint32 buttons = 1);
void Click(BWindow* window, BPoint where, uint32 buttons = 1);
// The wheel turned at the point: angle in the desktop's units (120 a notch,
// positive away from the user, that is up), pixels as a touchpad reports
// them (0: none); modifiers as for keys.
void Wheel(BWindow* window, BPoint where, int angle, int pixels = 0, uint32 modifiers = 0);
// The pointer leaves the window.
void MouseLeave(BWindow* window);

// Files dragged from a file manager and dropped at the point: their paths'
// bytes as percent-encoded file URLs in a text/uri-list.
void DropFiles(BWindow* window, const std::vector<std::string>& paths, BPoint where);
// A drop of this text/uri-list, byte for byte as a file manager sends it.
void DropUriList(BWindow* window, const std::string& list, BPoint where);
// The file URL of a path: every byte but the unreserved ones and '/'
// percent-encoded.
std::string FileUrl(const std::string& path);
// The window's close box.
void CloseWindow(BWindow* window);
// The user resizes the content area to width x height pixels.
void ResizeWindow(BWindow* window, int width, int height);

// Question boxes of BAlert that are open now, newest last.
int CountAlerts();
// Waits for an alert and gives its text ("" on timeout).
std::string WaitForAlert(int timeoutMs = 5000);
// Clicks button index of the newest alert; false when there is none.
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
// The device pixel ratio the window draws at.
double DevicePixelRatio(BWindow* window);
// Makes the window draw at another device pixel ratio (benchmarks of sharp
// screens on a machine without one); repaints it.
void SetDevicePixelRatio(BWindow* window, double ratio);
// Runs the function on the window's thread and gives how long it took, in
// microseconds, publishing included when publish is true.
double TimeOnWindow(BWindow* window, const std::function<void()>& function, bool publish);

// The next count window threads cannot be made, as when the system has
// run out of threads or memory.
void RefuseThreadStarts(int count);

// The application's editor-like windows, in the order they were made.
std::vector<BWindow*> Windows();
BWindow* FindWindow(const char* title);

}  // namespace testdriver
