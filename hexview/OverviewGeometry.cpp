// SPDX-License-Identifier: MIT
#include "OverviewGeometry.h"

#include <algorithm>

namespace {

// Products of a 64-bit position and a pixel count need more than 64 bits.
using Wide = unsigned __int128;

// floor(a * b / c) and ceil(a * b / c) for non-negative a, b and positive c,
// where the result fits into 64 bits.
int64 MulDivFloor(int64 a, int64 b, int64 c)
{
    return int64(Wide(uint64(a)) * Wide(uint64(b)) / Wide(uint64(c)));
}

int64 MulDivCeil(int64 a, int64 b, int64 c)
{
    const Wide product = Wide(uint64(a)) * Wide(uint64(b));
    return int64((product + Wide(uint64(c)) - 1) / Wide(uint64(c)));
}

}  // namespace

OverviewGeometry::OverviewGeometry(off_t fileSize, int64 page, int64 step, int32 track)
    : fFileSize(std::max<off_t>(fileSize, 0)),
      fStep(1),
      fTrack(std::max<int32>(track, 0)),
      fThumb(0),
      fLastTop(0),
      fSteps(0)
{
    page = std::max<int64>(page, 1);
    // A page starts on a line, and a line is never longer than the page.
    fStep = std::clamp<int64>(step, 1, page);

    if (fFileSize > page) {
        const off_t beyond = fFileSize - page;
        fSteps = beyond / fStep + (beyond % fStep != 0 ? 1 : 0);
        fLastTop = fSteps * fStep;
    }

    // The thumb's share of the track is the page's share of the file.
    if (fSteps == 0) {
        fThumb = fTrack;
    } else {
        const int64 share = MulDivFloor(fTrack, page, fFileSize);
        fThumb = int32(std::clamp<int64>(share, std::min(kMinThumb, fTrack), fTrack));
    }
}

int32 OverviewGeometry::ThumbTop(off_t top) const
{
    if (fSteps == 0 || Span() == 0)
        return 0;
    top = std::clamp<off_t>(top, 0, fLastTop);
    return int32(MulDivFloor(top, Span(), fLastTop));
}

off_t OverviewGeometry::TopAt(int32 thumbTop) const
{
    if (fSteps == 0 || Span() == 0)
        return 0;
    thumbTop = std::clamp<int32>(thumbTop, 0, Span());
    // The first line whose thumb lies at or below the pixel: with at least
    // one line per pixel its thumb lies exactly there.
    return MulDivCeil(thumbTop, fSteps, Span()) * fStep;
}

off_t OverviewGeometry::RowStart(int32 y) const
{
    if (fTrack == 0)
        return 0;
    y = std::clamp<int32>(y, 0, fTrack);
    return MulDivFloor(y, fFileSize, fTrack);
}

int32 OverviewGeometry::RowOf(off_t position) const
{
    if (fTrack == 0 || fFileSize == 0)
        return 0;
    position = std::clamp<off_t>(position, 0, fFileSize - 1);
    // The last row that starts at or before the position.
    const int64 row = MulDivCeil(position + 1, fTrack, fFileSize) - 1;
    return int32(std::clamp<int64>(row, 0, fTrack - 1));
}
