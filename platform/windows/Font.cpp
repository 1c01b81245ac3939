// SPDX-License-Identifier: MIT
#include "Font.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "Canvas.h"
#include "FontFacts.h"
#include "GlyphStore.h"

namespace {

// Answers how tall a font is and how wide a string is, and turns a BFont into the QFont that Qt
// draws with. Heights and fixed advances come from FactsOf, which measures each distinct family,
// style and size once under a lock and shares the result between threads. Width multiplies the
// fixed advance where it can and otherwise asks a QFontMetrics kept by the calling thread. Both
// caches are keyed by KeyOf, so fonts with equal values share an entry.
const char* const kFixedFamily = "DejaVu Sans Mono";
const char* const kPlainFamily = "DejaVu Sans";

const BFont gPlain(kPlainFamily, 12);
const BFont gBold(kPlainFamily, 12);
const BFont gFixed(kFixedFamily, 12);

using FontKey = std::tuple<std::string, std::string, float>;

FontKey KeyOf(const BFont& font)
{
    return std::make_tuple(std::string(font.Family()), std::string(font.Style()), font.Size());
}

// QFontMetrics is not to be shared between threads: a thread that measures
// text the facts do not answer measures with its own.
struct MetricsCache {
    std::map<FontKey, std::unique_ptr<QFontMetrics>> entries;

    QFontMetrics& For(const BFont& font)
    {
        auto key = KeyOf(font);
        auto it = entries.find(key);
        if (it == entries.end())
            it = entries.emplace(key, std::make_unique<QFontMetrics>(platform::ToQFont(font)))
                     .first;
        return *it->second;
    }
};

// The cache lives as long as its thread and drops no entry before, so the returned reference holds
// until the thread ends.
QFontMetrics& MetricsFor(const BFont& font)
{
    thread_local MetricsCache cache;
    return cache.For(font);
}

// Called by FactsOf with its lock held, so nothing in here may call FactsOf: the mutex is not
// recursive.
platform::FontFacts Measure(const BFont& font, int index)
{
    const QFontMetrics metrics(platform::ToQFont(font));
    platform::FontFacts facts;
    facts.index = index;
    facts.ascent = metrics.ascent();
    facts.descent = metrics.descent();
    facts.leading = metrics.leading();
    QString all;
    const int advance = metrics.horizontalAdvance(QLatin1Char('X'));
    bool fixed = advance > 0;
    for (int c = platform::kFirstGlyph; c <= platform::kLastGlyph; c++) {
        all += QLatin1Char(char(c));
        fixed = fixed && metrics.horizontalAdvance(QLatin1Char(char(c))) == advance;
    }
    // Single widths are rounded to whole pixels, which can hide a fraction: at 7.22 each of the 95
    // characters measures 7, but the whole run about 686 instead of 665. The advance then stays 0
    // and Width measures every string.
    if (fixed && metrics.horizontalAdvance(all) == advance * int(all.size()))
        facts.advance = advance;
    return facts;
}

// Printable ASCII only, as the fixed advance covers.
bool AllPrintable(const char* string, int32 length)
{
    for (int32 i = 0; i < length; i++) {
        const auto c = static_cast<unsigned char>(string[i]);
        if (c < platform::kFirstGlyph || c > platform::kLastGlyph)
            return false;
    }
    return true;
}

float Width(const BFont& font, const char* string, int32 length)
{
    const platform::FontFacts& facts = platform::FactsOf(font);
    // Ten printable characters at an advance of 7 give 70 without asking Qt. The check also makes
    // bytes and characters the same count, since a multi-byte UTF-8 character fails it.
    if (facts.advance > 0 && AllPrintable(string, length))
        return float(facts.advance) * float(length);
    return float(MetricsFor(font).horizontalAdvance(QString::fromUtf8(string, length)));
}

}  // namespace

const BFont* be_plain_font = &gPlain;
const BFont* be_bold_font = &gBold;
const BFont* be_fixed_font = &gFixed;

const platform::FontFacts& platform::FactsOf(const BFont& font)
{
    // Never destroyed: windows' threads may still draw while the process ends.
    static std::mutex* lock = new std::mutex;
    static auto* known = new std::map<FontKey, std::unique_ptr<FontFacts>>;
    std::lock_guard<std::mutex> hold(*lock);
    auto& facts = (*known)[KeyOf(font)];
    // The lookup above has already inserted the empty entry, so the size includes it: the first
    // font gets 1 - 1 = 0.
    if (!facts)
        facts = std::make_unique<FontFacts>(Measure(font, int(known->size()) - 1));
    return *facts;
}

BFont::BFont() : BFont(kPlainFamily, 12) {}

BFont::BFont(const char* family, float size) : fFamily(family ? family : ""), fSize(size) {}

void BFont::SetFamilyAndStyle(const char* family, const char* style)
{
    // A null argument leaves that part as it was.
    if (family)
        fFamily = family;
    if (style)
        fStyle = style;
}

void BFont::GetHeight(font_height* height) const
{
    if (!height)
        return;
    const platform::FontFacts& facts = platform::FactsOf(*this);
    height->ascent = float(facts.ascent);
    height->descent = float(facts.descent);
    height->leading = float(facts.leading);
}

float BFont::StringWidth(const char* string) const
{
    return string ? Width(*this, string, int32(std::min<size_t>(strlen(string), INT32_MAX))) : 0;
}

float BFont::StringWidth(const char* string, int32 length) const
{
    if (!string || length <= 0)
        return 0;
    return Width(*this, string, length);
}

QFont platform::ToQFont(const BFont& font)
{
    QFont qfont(QString::fromUtf8(font.Family()));
    // Rounds to the nearest whole pixel: 12.4 gives 12, 12.5 gives 13.
    qfont.setPixelSize(int(font.Size() + 0.5f));
    // Full hinting puts every glyph of the fixed font on whole pixels: an
    // advance of 7 instead of 7.22, so that columns stay on the grid.
    qfont.setHintingPreference(QFont::PreferFullHinting);
    qfont.setStyleHint(QFont::TypeWriter);
    if (std::string(font.Style()) == "Bold")
        qfont.setBold(true);
    return qfont;
}
