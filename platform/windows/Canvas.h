// SPDX-License-Identifier: MIT
// The back buffer of a window and the drawing operations of its views. Used
// only on the window's thread; each canvas keeps its own copies of fonts, as
// QFont may not be shared between threads, and draws characters from the
// process's glyphs (GlyphStore.h).
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Font.h"
#include "FontFacts.h"
#include "GlyphStore.h"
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
    // Taking a picture that was given up makes a new one, all white, that
    // counts as fresh until the window has drawn all of it again.
    void Hold()
    {
        if (!fHeld)
            HoldPicture();
    }
    void Release();
    bool Held() const { return fHeld; }

    // Gives the picture's memory back to the system when mayGiveUp, asked
    // while the picture is held, agrees; gives whether it did. The widget's
    // own buffer keeps every pixel shown meanwhile.
    bool GiveUp(const std::function<bool()>& mayGiveUp);
    // Whether the picture was given up and not made again.
    bool GivenUp() const { return fImage.isNull() && fWidth > 0; }
    // A picture made since it was given up holds only what was drawn since:
    // the window draws all of it before it shows any.
    bool Fresh() const { return fFresh; }
    void ClearFresh() { fFresh = false; }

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
        QFont qfont;  // this thread's own, for what it renders
        const FontFacts* facts = nullptr;
        int ascent = 0;
        int descent = 0;
        int advance = 0;  // of a fixed font; 0 for a proportional one
    };

    void HoldPicture();
    // A white picture of the canvas's size, in memory of its own.
    void MakePicture();
    QPainter& Painter();
    bool FillDirectly(const QRectF& rect, rgb_color color);
    // Fills what is still to fill of the pending fill above device row end.
    void FillPending(int end);
    void Blit(const Glyph& glyph, double x, double y);
    void BlendGlyph(const Glyph& glyph, int left, int top, int x0, int y0, int x1, int y1);
    void BlendInk(const Glyph& glyph, int left, int top, int x0, int y0, int x1, int y1);
    bool CopyCell(const Glyph& glyph, int left, int top);
    void Prefetch(qsizetype offset) const;
    FontEntry& EntryFor(const BFont& font);
    const Glyph& GlyphOf(FontEntry& entry, unsigned char c, rgb_color color);
    void UpdateDeviceClip();
    // Device pixels from (x0, y0) to (x1, y1), exclusive, were drawn on.
    void Touch(int x0, int y0, int x1, int y1);
    // The painter draws in the logical area, inside the clip.
    void TouchLogical(const QRectF& area);

    std::shared_ptr<SharedPicture> fPicture = std::make_shared<SharedPicture>();
    QImage& fImage = fPicture->image;
    bool fHeld = false;
    bool fFresh = false;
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
    // The process's glyph tables this canvas has drawn from, at its ratio.
    std::unordered_map<uint64_t, GlyphTable*> fGlyphs;
    uint64_t fLastGlyphKey = ~uint64_t(0);
    GlyphTable* fLastGlyphs = nullptr;
};

// An image of the size in device pixels, filled white, whose pixels are
// memory mapped for it alone: letting the image go gives them back to the
// system at once, where the heap would keep them.
QImage MappedImage(int width, int height);

// Makes every canvas draw as it did before cells and direct fills: characters
// by blending each glyph's pixels, every fill by the painter at once. Only
// for tests, which compare both ways pixel for pixel.
void SetReferenceDrawing(bool on);

// The desktop's form of a font of ours.
QFont ToQFont(const BFont& font);

}  // namespace platform
