#include "FileSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "ByteSearch.h"
#include "FileAccess.h"

namespace {

constexpr off_t kNone = std::numeric_limits<off_t>::max();
// The holes of a sparse file are looked up for this many bytes at a time, so
// that a backward search needs no list of the whole file's pieces.
constexpr off_t kChunk = off_t(256) << 20;

std::atomic<ssize_t (*)(int, void*, size_t, off_t)> gReader{nullptr};

struct Window {
    off_t first;
    off_t end;
};

class Searcher {
public:
    Searcher(const FileSearchRequest& request, int fd, off_t size,
             const std::atomic<bool>& cancel,
             const std::function<void(const SearchProgress&)>& progress)
        : fRequest(request), fFd(fd), fSize(size), fMatcher(request.pattern),
          fLength(off_t(request.pattern.Size())), fSkipHoles(!request.pattern.MatchesZeros()),
          fCancel(cancel), fProgress(progress)
    {
        // A block holds at least a whole match beyond its overlap.
        const size_t block = std::max(request.blockSize, size_t(2 * fLength));
        fBuffer = std::make_unique<uint8[]>(block);
        fBlock = off_t(block);
        fRead = request.readAt ? request.readAt : gReader.load();
        if (!fRead)
            fRead = ::pread;
        fOverlayEnd = request.overlayOffset + off_t(request.overlay.size());
    }

    FileSearchResult Run()
    {
        const off_t lastStart = fSize - fLength;
        const off_t mark = std::max<off_t>(0, fRequest.mark);
        struct Segment {
            off_t first, last;
        };
        Segment segments[2];
        if (!fRequest.backwards) {
            segments[0] = {mark + 1, lastStart};
            segments[1] = {0, std::min(mark, lastStart)};
        } else {
            segments[0] = {0, std::min(mark - 1, lastStart)};
            segments[1] = {mark, lastStart};
        }
        for (const Segment& s : segments)
            if (s.first <= s.last)
                fProgressState.total += s.last - s.first + 1;
        for (int i = 0; i < 2; i++) {
            const Segment& s = segments[i];
            if (s.first > s.last)
                continue;
            fSegmentFirst = s.first;
            fSegmentLast = s.last;
            const off_t found = ScanStarts(s.first, s.last);
            if (fFailed)
                return {SearchEnd::Failed, -1, fError};
            if (fCancelled)
                return {SearchEnd::Cancelled, -1, 0};
            if (found >= 0)
                return {i == 0 ? SearchEnd::Found : SearchEnd::FoundAfterWrap, found, 0};
            fCoveredBefore += s.last - s.first + 1;
        }
        return {SearchEnd::NotFound, -1, 0};
    }

private:
    // The first (last, backwards) match starting in first .. last.
    off_t ScanStarts(off_t first, off_t last)
    {
        std::vector<Window> windows;
        if (!fRequest.backwards) {
            for (off_t chunk = first; chunk <= last; chunk += std::min(kChunk, last - chunk + 1)) {
                const off_t chunkLast = std::min(last, chunk + kChunk - 1);
                CollectWindows(chunk, chunkLast + fLength, &windows);
                for (const Window& w : windows) {
                    const off_t found = ScanWindow(w);
                    if (found >= 0 || fFailed || fCancelled)
                        return found;
                }
                if (Stopped())
                    return -1;
                if (chunkLast == last)
                    break;
            }
        } else {
            for (off_t chunkLast = last;;) {
                const off_t chunk = chunkLast - first + 1 > kChunk ? chunkLast - kChunk + 1 : first;
                CollectWindows(chunk, chunkLast + fLength, &windows);
                for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
                    const off_t found = ScanWindow(*w);
                    if (found >= 0 || fFailed || fCancelled)
                        return found;
                }
                if (Stopped() || chunk == first)
                    return -1;
                chunkLast = chunk - 1;
            }
        }
        return -1;
    }

    bool Stopped()
    {
        if (fCancel.load(std::memory_order_relaxed))
            fCancelled = true;
        return fCancelled || fFailed;
    }

    // The ranges of bytes in first .. end that can hold a match: all of
    // them, or, when holes cannot match, those within the pattern's reach of
    // data (the file's, or the user's unsaved bytes).
    void CollectWindows(off_t first, off_t end, std::vector<Window>* windows)
    {
        windows->clear();
        if (!fSkipHoles) {
            windows->push_back({first, end});
            return;
        }
        const off_t reach = fLength - 1;
        const off_t limit = std::min(fSize, end + reach);
        off_t at = std::max<off_t>(0, first - reach);
        while (at < limit) {
            const off_t data = NextData(at);
            if (data >= limit)
                break;
            const off_t hole = std::min(limit, HoleAfter(data));
            const off_t from = std::max(first, data - reach);
            const off_t to = std::min(end, hole + reach);
            if (from < to) {
                if (!windows->empty() && from <= windows->back().end)
                    windows->back().end = std::max(windows->back().end, to);
                else
                    windows->push_back({from, to});
            }
            at = std::max(hole, data + 1);
        }
    }

    off_t NextData(off_t at)
    {
        off_t data = lseek(fFd, at, SEEK_DATA);
        if (data < 0)
            data = errno == ENXIO ? kNone : at;  // no holes known: all is data
        if (fOverlayEnd > at && !fRequest.overlay.empty())
            data = std::min(data, std::max(at, fRequest.overlayOffset));
        return data;
    }

    off_t HoleAfter(off_t data)
    {
        off_t hole = lseek(fFd, data, SEEK_HOLE);
        if (hole < 0)
            hole = fSize;
        if (!fRequest.overlay.empty() && fRequest.overlayOffset <= hole && fOverlayEnd > data)
            hole = std::max(hole, fOverlayEnd);
        return std::max(hole, data + 1);
    }

    off_t ScanWindow(const Window& w)
    {
        const off_t overlap = fLength - 1;
        if (!fRequest.backwards) {
            for (off_t first = w.first;;) {
                const off_t end = std::min(w.end, first + fBlock);
                size_t got = 0;
                if (!ReadBlock(first, end, &got))
                    return -1;
                const int64_t at = fMatcher.FindFirst(fBuffer.get(), got);
                Report(first, first - fSegmentFirst);
                if (at >= 0)
                    return first + at;
                if (end == w.end || off_t(got) < end - first)
                    return -1;
                first = end - overlap;
            }
        }
        for (off_t end = w.end;;) {
            const off_t first = std::max(w.first, end - fBlock);
            size_t got = 0;
            if (!ReadBlock(first, end, &got))
                return -1;
            const int64_t at = fMatcher.FindLast(fBuffer.get(), got);
            Report(first, fSegmentLast - first + 1);
            if (at >= 0)
                return first + at;
            if (first == w.first)
                return -1;
            end = first + overlap;
        }
    }

    // Reads first .. end into the buffer with the user's unsaved bytes in
    // place; got says how many there were (fewer at the file's end).
    bool ReadBlock(off_t first, off_t end, size_t* got)
    {
        if (Stopped())
            return false;
        const size_t want = size_t(end - first);
        size_t done = 0;
        while (done < want) {
            const ssize_t n = fRead(fFd, fBuffer.get() + done, want - done, first + off_t(done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fError = errno;
                fFailed = true;
                return false;
            }
            if (n == 0)
                break;  // the file has become shorter since the search began
            done += size_t(n);
        }
        fProgressState.bytesRead += off_t(done);
        const off_t from = std::max(first, fRequest.overlayOffset);
        const off_t to = std::min(first + off_t(done), fOverlayEnd);
        if (from < to)
            memcpy(fBuffer.get() + (from - first),
                   fRequest.overlay.data() + (from - fRequest.overlayOffset), size_t(to - from));
        *got = done;
        return true;
    }

    void Report(off_t position, off_t coveredInSegment)
    {
        if (!fProgress)
            return;
        const off_t segment = fSegmentLast - fSegmentFirst + 1;
        fProgressState.position = position;
        fProgressState.covered = fCoveredBefore + std::clamp<off_t>(coveredInSegment, 0, segment);
        fProgress(fProgressState);
    }

    const FileSearchRequest& fRequest;
    const int fFd;
    const off_t fSize;
    const ByteMatcher fMatcher;
    const off_t fLength;
    const bool fSkipHoles;
    const std::atomic<bool>& fCancel;
    const std::function<void(const SearchProgress&)>& fProgress;
    ssize_t (*fRead)(int, void*, size_t, off_t) = nullptr;
    std::unique_ptr<uint8[]> fBuffer;
    off_t fBlock = 0;
    off_t fOverlayEnd = 0;
    off_t fSegmentFirst = 0;
    off_t fSegmentLast = 0;
    off_t fCoveredBefore = 0;
    SearchProgress fProgressState;
    bool fFailed = false;
    bool fCancelled = false;
    int fError = 0;
};

}  // namespace

FileSearchResult SearchFile(const FileSearchRequest& request, const std::atomic<bool>& cancel,
                            const std::function<void(const SearchProgress&)>& progress)
{
    if (request.pattern.Size() == 0)
        return {SearchEnd::NotFound, -1, 0};
    fileaccess::FileDescriptor file = fileaccess::Open(request.path.c_str(), O_RDONLY);
    if (!file)
        return {SearchEnd::Failed, -1, errno};
    struct stat info {};
    if (fstat(file.Get(), &info) != 0)
        return {SearchEnd::Failed, -1, errno};
    Searcher searcher(request, file.Get(), off_t(info.st_size), cancel, progress);
    return searcher.Run();
}

void SetFileSearchReader(ssize_t (*read)(int fd, void* buffer, size_t count, off_t offset))
{
    gReader = read;
}
