// Reaching the main thread, where every native object lives.
#pragma once

#include <functional>

namespace platform {

bool IsMainThread();

// Queues the function for the main thread's event loop and returns.
void RunOnMainAsync(std::function<void()> function);

// Runs the function on the main thread and waits for it. On the main thread
// itself it runs at once (a queued call to the own thread would never run).
void RunOnMainSync(const std::function<void()>& function);

// On the main thread: serves events until done() holds or the timeout (ms,
// negative: none) passes. Gives done()'s last answer.
bool ServeEventsUntil(const std::function<bool()>& done, int timeoutMs = -1);

// On the main thread, once the display has gone: runs the calls queued for
// the main thread, and only those, until done() holds or the timeout (ms,
// negative: none) passes. The desktop's own events are not touched.
bool ServeCallsUntil(const std::function<bool()>& done, int timeoutMs = -1);

// Makes the desktop's application object when none exists yet. Needed before
// any native object; BApplication calls it.
void EnsureNativeApplication();

}  // namespace platform
