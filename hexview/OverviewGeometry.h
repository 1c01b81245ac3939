// SPDX-License-Identifier: MIT
// Where the overview bar's thumb lies for a page of a file, and which page a
// thumb at a pixel stands for. Positions are 64-bit file positions; the
// arithmetic is exact at both ends of any file, however large, and the two
// ways are inverse pairs: a page found from a pixel draws its thumb at that
// pixel whenever the file has at least one page top per pixel, and a page's
// thumb pixel leads back to that page whenever it has fewer.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

class OverviewGeometry {
public:
    // The thumb is never shorter than this, track permitting.
    static constexpr int32 kMinThumb = 12;

    // fileSize: bytes in the file; page: bytes on a page (columns * rows);
    // step: bytes a line (pages the bar chooses start on whole lines);
    // track: pixel rows of the track. Values below their least meaningful
    // one count as that (a page of at least one byte, a step of one).
    OverviewGeometry(off_t fileSize, int64 page, int64 step, int32 track);
    // No file, no track.
    OverviewGeometry() : OverviewGeometry(0, 1, 1, 0) {}

    int32 Track() const { return fTrack; }
    int32 ThumbLength() const { return fThumb; }
    // The pixels the thumb's top may take: 0 .. Span().
    int32 Span() const { return fTrack - fThumb; }
    // The top of the last page: the first whole line from which the page
    // holds the file's last byte; 0 when the file fits on one page.
    off_t LastTop() const { return fLastTop; }

    // The thumb's top pixel for a page starting at top (held within
    // 0 .. LastTop()).
    int32 ThumbTop(off_t top) const;
    // The page top a thumb at that pixel stands for (held within
    // 0 .. Span()): a whole line, LastTop() at the bottom.
    off_t TopAt(int32 thumbTop) const;

    // The file position that the track's pixel row y stands for, and the
    // first row that stands for a position: the rows of the map.
    off_t RowStart(int32 y) const;
    int32 RowOf(off_t position) const;

private:
    off_t fFileSize;
    int64 fStep;
    int32 fTrack;
    int32 fThumb;
    off_t fLastTop;
    int64 fSteps;  // LastTop() / step
};
