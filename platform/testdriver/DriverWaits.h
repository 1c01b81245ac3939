// SPDX-License-Identifier: MIT
// What the driver's parts share: finding a window alive without reading it,
// and waiting until the window has handled what was sent to it.
#pragma once

#include <memory>
#include <optional>
#include <source_location>
#include <string>

#include "LooperPort.h"

class BWindow;

namespace platform {
class NativeWindow;
}

namespace testdriver {

// A wait inside a call that gives no result timed out: to the reporter, or
// to standard error with the state of the windows.
void ReportTimeout(const std::string& what, const std::source_location& where);

// The desktop widget of a window that is alive, or null; main thread. The
// window and its widget share a surface that is found by the window's
// address alone, so nothing is read from the pointer; the widget is this
// thread's own.
platform::NativeWindow* LiveNative(BWindow* window);
// A copy of the title of a window that is alive, from the surface it shares
// with its widget; empty when it is gone.
std::string TitleOfLive(BWindow* window);
// The queue of a window that is alive, from the surface it shares with its
// widget: the window itself is not read. None when it has gone.
std::shared_ptr<platform::LooperPort> LivePort(BWindow* window);

// Input is injected between Before() and WaitAfter(): the wait lasts until
// the window has handled the input, or has asked a question that the test is
// to answer. Both the port and the count of questions are taken before the
// input, which may close the window or ask at once; the port is what the
// wait holds, never the window.
struct InputWait {
    std::shared_ptr<platform::LooperPort> port;
    int alerts = 0;
    std::string what;
};

std::optional<InputWait> Before(BWindow* window, const char* what);
bool WaitHandled(const InputWait& wait, int timeoutMs);
// A wait after input, which gives the caller no result: a timeout is
// reported with the caller's place.
void WaitAfter(const std::optional<InputWait>& wait, const std::source_location& here,
               int timeoutMs = 5000);

}  // namespace testdriver
