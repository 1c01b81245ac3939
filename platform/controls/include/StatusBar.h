// SPDX-License-Identifier: MIT
// A progress bar drawn by the desktop, with a label and a text before it
// and a trailing text in the bar: how far a long task has come.
#pragma once

#include <memory>
#include <string>

#include "View.h"

class BStatusBar : public BView {
public:
    BStatusBar(BRect frame, const char* name, const char* label = nullptr,
               const char* trailingLabel = nullptr);
    ~BStatusBar() override;

    void SetMaxValue(float max);
    float MaxValue() const;
    float CurrentValue() const;
    // Moves the bar to value and replaces the texts (null keeps a text).
    void SetTo(float value, const char* text = nullptr, const char* trailingText = nullptr);
    // Adds delta to the value.
    void Update(float delta, const char* text = nullptr, const char* trailingText = nullptr);
    // Back to 0, with new labels and empty texts.
    void Reset(const char* label = nullptr, const char* trailingLabel = nullptr);

    // Safe from any thread: what the bar shows, in words.
    std::string Text() const;
    std::string TrailingText() const;

private:
    void Publish();

    struct Private;
    std::unique_ptr<Private> fPriv;
};
