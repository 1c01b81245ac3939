// SPDX-License-Identifier: MIT
// The back buffer of a window and the drawing operations of its views. Used
// only on the window's thread; each canvas keeps its own fonts, as QFont may
// not be shared between threads.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Rect.h"
#include "SharedPicture.h"

namespace platform {

class Canvas {
public:
    Canvas() = default;
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The picture this canvas paints, for the widget that shows it.
    const std::shared_ptr<SharedPicture>& Picture() const { return fPicture; }
    // Every drawing takes the picture first, for as long as the picture is
    // incomplete; the thread that drew lets it go once it has published.
    void Hold()
    {
        if (!fHeld)
            HoldPicture();
    }
    void Release();
    bool Held() const { return fHeld; }

    // Logical size in pixels; keeps what was drawn where it still fits.
    void Resize(int width, int height, double devicePixelRatio);
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    double DevicePixelRatio() const { return fRatio; }

    // Where the next operations draw: the view's (0, 0) and the rectangle
    // they may touch, in window coordinates.
    void SetTarget(BPoint origin, const BRect& clip);

    void FillRect(const BRect& rect, rgb_color color);
    void StrokeRect(const BRect& rect, rgb_color color);
    void StrokeLine(BPoint from, BPoint to, rgb_color color);
    void DrawChar(unsigned char c, BPoint baseline, const BFont& font, rgb_color color);
    void DrawString(const char* string, BPoint baseline, const BFont& font, rgb_color color);
    // Draws the source rectangle of the picture (in its device pixels) over
    // the target rectangle (logical, both edges included), blended with the
    // given opacity.
    void DrawImage(const QImage& image, const QRect& source, const BRect& target, double opacity);

    // Ends the painting of this message; the picture is then complete.
    void Finish();
    bool Dirty() const { return fDirty; }
    void ClearDirty() { fDirty = false; }
    // The picture, with any fill still waiting written first.
    const QImage& Image()
    {
        Hold();
        FillPending(fImage.height());
        return fImage;
    }
    // The rectangles of device pixels drawn on since the last call, a few
    // that cover them all (neighbours are merged); then none.
    std::vector<QRect> TakeChanged();

private:
    struct FontEntry {
        BFont font;
        QFont qfont;
        int ascent = 0;
        int descent = 0;
        int advance = 0;  // of a fixed font; 0 for a proportional one
        int index = 0;
    };
    // The glyph already blended over one opaque background, as whole rows
    // of pixels: its ink box widened to a multiple of four pixels, the
    // widening in the background itself.
    struct GlyphCell {
        std::vector<uint32_t> pixels;
        uint32_t background = 0;
        bool ready = false;
    };
    // A rendered glyph, cut to its ink, and where its top-left lies in device
    // pixels from the pen position on the baseline; cells over the last two
    // backgrounds it was drawn on.
    struct GlyphImage {
        QImage image;
        // The image's size and pixels, read without a call for every glyph
        // drawn; width 0 when the glyph has no ink.
        int width = 0;
        int height = 0;
        const uchar* bits = nullptr;
        qsizetype stride = 0;
        int dx = 0;
        int dy = 0;
        int cellWidth = 0;
        // Per row, the first pixel with ink and the one after the last.
        std::vector<std::array<int, 2>> ink;
        bool ready = false;
        std::array<GlyphCell, 2> cells;
        int lastCell = 0;
    };
    using GlyphTable = std::array<GlyphImage, 256>;

    void HoldPicture();
    QPainter& Painter();
    bool FillDirectly(const QRectF& rect, rgb_color color);
    // Fills what is still to fill of the pending fill above device row end.
    void FillPending(int end);
    void Blit(GlyphImage& glyph, double x, double y);
    void BlendGlyph(const GlyphImage& glyph, int left, int top, int x0, int y0, int x1, int y1);
    void BlendInk(const GlyphImage& glyph, int left, int top, int x0, int y0, int x1, int y1);
    bool CopyCell(GlyphImage& glyph, int left, int top);
    void Prefetch(qsizetype offset) const;
    FontEntry& EntryFor(const BFont& font);
    GlyphImage& Glyph(FontEntry& entry, unsigned char c, rgb_color color);
    void UpdateDeviceClip();
    // Device pixels from (x0, y0) to (x1, y1), exclusive, were drawn on.
    void Touch(int x0, int y0, int x1, int y1);
    // The painter draws in the logical area, inside the clip.
    void TouchLogical(const QRectF& area);

    std::shared_ptr<SharedPicture> fPicture = std::make_shared<SharedPicture>();
    QImage& fImage = fPicture->image;
    bool fHeld = false;
    uchar* fBits = nullptr;  // fImage's pixels; the image is never shared
    qsizetype fStride = 0;   // and its bytes per row and in all
    qsizetype fBytes = 0;
    std::unique_ptr<QPainter> fPainter;
    int fWidth = 0;
    int fHeight = 0;
    double fRatio = 1;
    BPoint fOrigin;
    QRectF fClip;
    BRect fTargetClip;
    bool fTargetSet = false;
    bool fClipWhole = false;  // fClip's edges fall on device pixels

    // A large opaque fill waits until its rows are drawn on, so that they are
    // filled while in the cache: left, right, next row, end row (exclusive).
    int fPending[4] = {0, 0, 0, 0};
    uint32_t fPendingPixel = 0;
    // fClip in device pixels, inside the image: left, top, right, bottom
    // (the last two exclusive).
    int fDeviceClip[4] = {0, 0, 0, 0};
    bool fClipApplied = false;
    bool fDirty = false;

    // What was drawn on since the last TakeChanged, in device pixels: left,
    // top, right, bottom (the last two exclusive); or all of it.
    struct Span {
        int x0, y0, x1, y1;
    };
    std::vector<Span> fChanged;
    bool fAllChanged = false;

    std::vector<std::unique_ptr<FontEntry>> fFonts;
    FontEntry* fLastFont = nullptr;
    std::unordered_map<uint64_t, std::unique_ptr<GlyphTable>> fGlyphs;
    uint64_t fLastGlyphKey = ~uint64_t(0);
    GlyphTable* fLastGlyphs = nullptr;
};

// Makes every canvas draw as it did before cells and direct fills: characters
// by blending each glyph's pixels, every fill by the painter at once. Only
// for tests, which compare both ways pixel for pixel.
void SetReferenceDrawing(bool on);

// The desktop's form of a font of ours.
QFont ToQFont(const BFont& font);

}  // namespace platform
