// SPDX-License-Identifier: MIT
// The program's windows as tests see them: names (BWindow*) that the test
// driver finds alive again on each use. A window can close on its own thread
// at any time, so a test reads nothing through a name it only remembers.
#pragma once

#include <source_location>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "TestDriver.h"
#include "Waits.h"

namespace testsupport {

// The windows among these that are alive and of type T.
template <typename T>
std::vector<T*> WindowsOfType(const std::vector<BWindow*>& among = testdriver::Windows())
{
    std::vector<T*> found;
    for (BWindow* window : among)
        testdriver::WithWindow(window, [&found](BWindow* live) {
            if (T* typed = dynamic_cast<T*>(live))
                found.push_back(typed);
        });
    return found;
}

// Whether the window is alive and of type T.
template <typename T>
bool IsOfType(BWindow* window)
{
    bool typed = false;
    testdriver::WithWindow(window, [&typed](BWindow* live) { typed = dynamic_cast<T*>(live); });
    return typed;
}

// A copy of the window's title; "(gone)" once it has closed.
inline std::string TitleOf(BWindow* window)
{
    return testdriver::WindowTitle(window).value_or("(gone)");
}

// Runs f on the window's thread, waits, and gives its result; a wait that
// times out fails the test at the caller's line.
template <typename F>
auto RunOn(BWindow* window, F f, std::source_location here = std::source_location::current())
{
    using Result = decltype(f());
    auto check = [&here](bool ran) {
        if (!ran)
            ADD_FAILURE_AT(here.file_name(), int(here.line()))
                << "timed out running a task on the window's thread" << StateReport();
    };
    if constexpr (std::is_void_v<Result>) {
        check(testdriver::RunOnLooper(window, f));
    } else {
        Result result{};
        check(testdriver::RunOnLooper(window, [&] { result = f(); }));
        return result;
    }
}

}  // namespace testsupport
