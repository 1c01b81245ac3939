// SPDX-License-Identifier: MIT
#include "Font.h"

#include <QFontMetrics>

#include <map>
#include <mutex>
#include <tuple>

#include "Canvas.h"

namespace {

const char* const kFixedFamily = "DejaVu Sans Mono";
const char* const kPlainFamily = "DejaVu Sans";

const BFont gPlain(kPlainFamily, 12);
const BFont gBold(kPlainFamily, 12);
const BFont gFixed(kFixedFamily, 12);

// QFontMetrics is not to be shared between threads: every thread measures
// with its own.
struct MetricsCache {
    std::map<std::tuple<std::string, std::string, float>, std::unique_ptr<QFontMetrics>> entries;

    QFontMetrics& For(const BFont& font)
    {
        auto key = std::make_tuple(std::string(font.Family()), std::string(font.Style()),
                                   font.Size());
        auto it = entries.find(key);
        if (it == entries.end())
            it = entries.emplace(key, std::make_unique<QFontMetrics>(platform::ToQFont(font)))
                     .first;
        return *it->second;
    }
};

QFontMetrics& MetricsFor(const BFont& font)
{
    thread_local MetricsCache cache;
    return cache.For(font);
}

}  // namespace

const BFont* be_plain_font = &gPlain;
const BFont* be_bold_font = &gBold;
const BFont* be_fixed_font = &gFixed;

BFont::BFont() : BFont(kPlainFamily, 12) {}

BFont::BFont(const char* family, float size) : fFamily(family ? family : ""), fSize(size) {}

void BFont::SetFamilyAndStyle(const char* family, const char* style)
{
    if (family)
        fFamily = family;
    if (style)
        fStyle = style;
}

void BFont::GetHeight(font_height* height) const
{
    if (!height)
        return;
    QFontMetrics& metrics = MetricsFor(*this);
    height->ascent = float(metrics.ascent());
    height->descent = float(metrics.descent());
    height->leading = float(metrics.leading());
}

float BFont::StringWidth(const char* string) const
{
    return string ? float(MetricsFor(*this).horizontalAdvance(QString::fromUtf8(string))) : 0;
}

float BFont::StringWidth(const char* string, int32 length) const
{
    if (!string || length <= 0)
        return 0;
    return float(MetricsFor(*this).horizontalAdvance(QString::fromUtf8(string, length)));
}

QFont platform::ToQFont(const BFont& font)
{
    QFont qfont(QString::fromUtf8(font.Family()));
    qfont.setPixelSize(int(font.Size() + 0.5f));
    // Full hinting puts every glyph of the fixed font on whole pixels: an
    // advance of 7 instead of 7.22, so that columns stay on the grid.
    qfont.setHintingPreference(QFont::PreferFullHinting);
    qfont.setStyleHint(QFont::TypeWriter);
    if (std::string(font.Style()) == "Bold")
        qfont.setBold(true);
    return qfont;
}
