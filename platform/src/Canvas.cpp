/*
 * Draws rectangles, lines and text into an image held in memory, through one painter that stays
 * open between calls. SetTarget stores an origin and a clip; the drawing calls shift their
 * coordinates by the origin and get the painter from Painter(), which opens it on demand, applies
 * a changed clip and marks the canvas dirty. Finish closes the painter, and Resize does so before
 * it replaces the image. Text is drawn from cached glyph images where it can be, otherwise by Qt.
 */
#include "Canvas.h"

#include <QFontMetrics>

#include <cmath>

namespace platform {

namespace {

QColor ToQColor(rgb_color c)
{
    return QColor(c.red, c.green, c.blue, c.alpha);
}

// Inclusive edges, as the views give them, to the half-open form of Qt.
QRectF ToQRect(const BRect& r)
{
    // Left 2 and right 5 cover the pixels 2 to 5: the width is 5 - 2 + 1 = 4.
    return QRectF(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

bool IsPrintable(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

constexpr int kGlyphPad = 2;

}  // namespace

Canvas::~Canvas()
{
    Finish();
}

void Canvas::Resize(int width, int height, double devicePixelRatio)
{
    // A zero or negative size becomes 1, since no painter can open on an empty image.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == fWidth && height == fHeight && devicePixelRatio == fRatio && !fImage.isNull())
        return;
    // The painter still draws on the old image, so it must end before that image is replaced.
    Finish();
    // Rounded up so that a partial last pixel has room: 101 at ratio 1.5 gives 152.
    QImage image(int(std::ceil(width * devicePixelRatio)), int(std::ceil(height * devicePixelRatio)),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    if (!fImage.isNull() && devicePixelRatio == fRatio) {
        QPainter keep(&image);
        keep.drawImage(0, 0, fImage);
    }
    // Glyphs are rendered for one ratio. fLastGlyphs points into a table that clear() destroys, so
    // it and its key must go too.
    if (devicePixelRatio != fRatio) {
        fGlyphs.clear();
        fLastGlyphs = nullptr;
        fLastGlyphKey = ~uint64_t(0);
    }
    fImage = std::move(image);
    fWidth = width;
    fHeight = height;
    fRatio = devicePixelRatio;
    fClipApplied = false;
    fDirty = true;
}

QPainter& Canvas::Painter()
{
    if (!fPainter) {
        fPainter = std::make_unique<QPainter>(&fImage);
        fPainter->setRenderHint(QPainter::Antialiasing, false);
        fPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        fClipApplied = false;
    }
    if (!fClipApplied) {
        fPainter->setClipRect(fClip);
        fClipApplied = true;
    }
    fDirty = true;
    return *fPainter;
}

void Canvas::Finish()
{
    if (fPainter) {
        fPainter->end();
        fPainter.reset();
    }
}

// The clip is stored as given, in canvas coordinates; the origin is not added to it.
void Canvas::SetTarget(BPoint origin, const BRect& clip)
{
    fOrigin = origin;
    QRectF qclip = ToQRect(clip);
    if (qclip != fClip) {
        fClip = qclip;
        fClipApplied = false;
    }
}

void Canvas::FillRect(const BRect& rect, rgb_color color)
{
    if (!rect.IsValid())
        return;
    BRect r = rect;
    r.OffsetBy(fOrigin.x, fOrigin.y);
    Painter().fillRect(ToQRect(r), ToQColor(color));
}

void Canvas::StrokeRect(const BRect& rect, rgb_color color)
{
    if (!rect.IsValid())
        return;
    BRect r = rect;
    r.OffsetBy(fOrigin.x, fOrigin.y);
    QPainter& painter = Painter();
    const QColor c = ToQColor(color);
    // Four one-pixel fills: exact at any scale, unlike a pen.
    painter.fillRect(QRectF(r.left, r.top, r.right - r.left + 1, 1), c);
    painter.fillRect(QRectF(r.left, r.bottom, r.right - r.left + 1, 1), c);
    painter.fillRect(QRectF(r.left, r.top, 1, r.bottom - r.top + 1), c);
    painter.fillRect(QRectF(r.right, r.top, 1, r.bottom - r.top + 1), c);
}

void Canvas::StrokeLine(BPoint from, BPoint to, rgb_color color)
{
    from = from + fOrigin;
    to = to + fOrigin;
    QPainter& painter = Painter();
    if (from.x == to.x || from.y == to.y) {
        // StrokeRect adds the origin again, so it is taken off here. Ordering the ends turns a
        // line from x 9 to 2 into a rectangle from 2 to 9.
        StrokeRect(BRect(std::min(from.x, to.x) - fOrigin.x, std::min(from.y, to.y) - fOrigin.y,
                         std::max(from.x, to.x) - fOrigin.x, std::max(from.y, to.y) - fOrigin.y),
                   color);
        return;
    }
    painter.setPen(QPen(ToQColor(color), 1));
    // Half a pixel leads to pixel centres: pixel 3 spans 3 to 4, with its centre at 3.5.
    painter.drawLine(QPointF(from.x + 0.5, from.y + 0.5), QPointF(to.x + 0.5, to.y + 0.5));
}

// Tries the font used last, then searches the list, then adds an entry. Entries are allocated
// singly, so references to them survive growth of the list.
Canvas::FontEntry& Canvas::EntryFor(const BFont& font)
{
    if (fLastFont && fLastFont->font == font)
        return *fLastFont;
    for (auto& entry : fFonts) {
        if (entry->font == font) {
            fLastFont = entry.get();
            return *entry;
        }
    }
    auto entry = std::make_unique<FontEntry>();
    entry->font = font;
    entry->qfont = ToQFont(font);
    QFontMetrics metrics(entry->qfont);
    entry->ascent = metrics.ascent();
    entry->descent = metrics.descent();
    const int advance = metrics.horizontalAdvance(QLatin1Char('X'));
    // An "i" as wide as an "X" is taken to mean fixed pitch; 0 marks other fonts and keeps
    // DrawString from stepping by it.
    entry->advance = metrics.horizontalAdvance(QLatin1Char('i')) == advance ? advance : 0;
    entry->index = int(fFonts.size());
    // Taken before the move, which leaves entry null.
    fLastFont = entry.get();
    fFonts.push_back(std::move(entry));
    return *fLastFont;
}

// A glyph is rendered once per font, byte and colour, onto a transparent
// image whose top-left lies kGlyphPad pixels left of the pen and above the
// ascent line; drawing it is one image blit.
const QImage& Canvas::Glyph(FontEntry& entry, unsigned char c, rgb_color color)
{
    // Index 1 with opaque red gives 0x1FF0000FF; index and colour channels never overlap.
    const uint64_t key = (uint64_t(entry.index) << 32) | (uint64_t(color.red) << 24)
        | (uint64_t(color.green) << 16) | (uint64_t(color.blue) << 8) | color.alpha;
    if (key != fLastGlyphKey) {
        auto& table = fGlyphs[key];
        if (!table)
            table = std::make_unique<GlyphTable>();
        fLastGlyphs = table.get();
        fLastGlyphKey = key;
    }
    QImage& glyph = (*fLastGlyphs)[c];
    if (glyph.isNull()) {
        QFontMetrics metrics(entry.qfont);
        const QChar shown = IsPrintable(c) ? QChar(c) : QChar('.');
        // The padding keeps strokes that overhang the advance. Advance 8, ascent 12 and descent 3
        // make 12 by 19, or 24 by 38 pixels at ratio 2.
        const int width = metrics.horizontalAdvance(shown) + 2 * kGlyphPad;
        const int height = entry.ascent + entry.descent + 2 * kGlyphPad;
        glyph = QImage(int(std::ceil(width * fRatio)), int(std::ceil(height * fRatio)),
                       QImage::Format_ARGB32_Premultiplied);
        glyph.setDevicePixelRatio(fRatio);
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setFont(entry.qfont);
        painter.setPen(ToQColor(color));
        painter.drawText(QPointF(kGlyphPad, kGlyphPad + entry.ascent), QString(shown));
    }
    return glyph;
}

void Canvas::DrawChar(unsigned char c, BPoint baseline, const BFont& font, rgb_color color)
{
    FontEntry& entry = EntryFor(font);
    const QImage& glyph = Glyph(entry, c, color);
    // Undoes the offsets inside the glyph image: for a pen at x 10 the image starts at 8.
    Painter().drawImage(QPointF(baseline.x + fOrigin.x - kGlyphPad,
                                baseline.y + fOrigin.y - entry.ascent - kGlyphPad),
                        glyph);
}

void Canvas::DrawString(const char* string, BPoint baseline, const BFont& font, rgb_color color)
{
    if (!string)
        return;
    FontEntry& entry = EntryFor(font);
    // A single byte outside printable ASCII, such as part of a UTF-8 sequence, sends the whole
    // string to Qt.
    bool simple = entry.advance > 0;
    for (const char* p = string; simple && *p; p++)
        simple = IsPrintable(static_cast<unsigned char>(*p));
    if (simple) {
        BPoint pen = baseline;
        for (const char* p = string; *p; p++) {
            DrawChar(static_cast<unsigned char>(*p), pen, font, color);
            pen.x += float(entry.advance);
        }
        return;
    }
    QPainter& painter = Painter();
    painter.setFont(entry.qfont);
    painter.setPen(ToQColor(color));
    painter.drawText(QPointF(baseline.x + fOrigin.x, baseline.y + fOrigin.y),
                     QString::fromUtf8(string));
}

}  // namespace platform
