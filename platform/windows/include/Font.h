// SPDX-License-Identifier: MIT
// Fonts. be_fixed_font is one named monospace font, so that every cell of
// the hex dump has the same integer width on every machine.
#pragma once

#include <string>

#include "SupportDefs.h"

struct font_height {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
};

class BFont {
public:
    BFont();
    BFont(const char* family, float size);

    void SetFamilyAndStyle(const char* family, const char* style);
    void SetSize(float size) { fSize = size; }
    float Size() const { return fSize; }
    const char* Family() const { return fFamily.c_str(); }
    const char* Style() const { return fStyle.c_str(); }

    // Ascent, descent and leading in whole pixels.
    void GetHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;

    bool operator==(const BFont& other) const
    {
        return fFamily == other.fFamily && fStyle == other.fStyle && fSize == other.fSize;
    }

private:
    std::string fFamily;
    std::string fStyle;
    float fSize;
};

extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;
