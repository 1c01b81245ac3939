// SPDX-License-Identifier: MIT
#include "ApplicationWindows.h"

#include "WindowRegistry.h"

namespace platform {

namespace {

// Holds nothing: every answer is the registry's.
class RegistryWindows final : public ApplicationWindows {
public:
    std::vector<BMessenger> Messengers() const override { return WindowMessengers(); }
    std::vector<BWindow*> Snapshot() const override { return WindowsSnapshot(); }
    int Count() const override { return CountWindows(); }
    int CountExtra() const override { return CountExtraWindows(); }
    void WhenNoneLeft(std::function<void()> call) const override
    {
        // The callable is this call's own, so it is moved on to the registry rather than copied
        // again.
        WhenNoWindowsLeft(std::move(call));
    }
};

// Constant-initialised, so it exists before any dynamic initialiser runs; state added to the class
// must keep that possible.
constexpr RegistryWindows kRegistryWindows;

}  // namespace

// Gives the same static object each time, so callers may keep the reference and never own it.
const ApplicationWindows& WindowsOfApplication()
{
    return kRegistryWindows;
}

}  // namespace platform
