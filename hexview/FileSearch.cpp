// SPDX-License-Identifier: MIT
#include "FileSearch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "ByteSearch.h"
#include "FileAccess.h"
#include "OS.h"

namespace {

// Returned by NextData when no data follows. As the largest offset it is past any limit, so the
// loop in CollectWindows ends on it without a case of its own.
constexpr off_t kNone = std::numeric_limits<off_t>::max();
// The holes of a sparse file are looked up for this many bytes at a time, so
// that a backward search needs no list of the whole file's pieces.
constexpr off_t kChunk = off_t(256) << 20;

// Atomic because a search may run on another thread than the one that sets it. Each Searcher loads
// it once, so a search already under way keeps the reader it began with.
std::atomic<ssize_t (*)(int, void*, size_t, off_t)> gReader{nullptr};

// A half-open range of bytes: end is the first byte outside.
struct Window {
    off_t first;
    off_t end;
};

// Runs one search on the calling thread, with helper threads for windows of several blocks. Run
// splits the possible match starts into two segments around the mark; ScanStarts walks a segment
// in chunks, CollectWindows turns each chunk into byte ranges that can match, and ScanWindow has
// the threads read and scan a range block by block. Starts are counted inclusively and byte ranges
// half-open, so going from one to the other adds the pattern's length. An object serves a single
// Run, because the progress and the failed and cancelled flags are not reset.
class Searcher {
public:
    // Keeps references to the request, the cancel flag and the progress function, so all three
    // must outlive the searcher. The pattern must not be empty: the overlap is its length less
    // one.
    Searcher(const FileSearchRequest& request, int fd, off_t size,
             const std::atomic<bool>& cancel,
             const std::function<void(const SearchProgress&)>& progress)
        : fRequest(request), fFd(fd), fSize(size), fMatcher(request.pattern),
          fLength(off_t(request.pattern.Size())), fSkipHoles(!request.pattern.MatchesZeros()),
          fCancel(cancel), fProgress(progress)
    {
        // A block holds at least a whole match beyond its overlap.
        const size_t block = std::max(request.blockSize, size_t(2 * fLength));
        // Buffer 0 belongs to the calling thread, so there is at least one even when the request
        // asks for no threads.
        const int threads = std::max(1, request.threads);
        for (int i = 0; i < threads; i++)
            fBuffers.push_back(std::make_unique_for_overwrite<uint8[]>(block));
        fBlock = off_t(block);
        fRead = request.readAt ? request.readAt : gReader.load();
        if (!fRead)
            fRead = ::pread;
        fOverlayEnd = request.overlayOffset + off_t(request.overlay.size());
    }

    FileSearchResult Run()
    {
        // The last place where a whole match fits. It is negative when the pattern is longer than
        // the file; both segments are then empty and the answer is NotFound.
        const off_t lastStart = fSize - fLength;
        const off_t mark = std::clamp<off_t>(fRequest.mark, 0, fSize);
        struct Segment {
            off_t first, last;
        };
        // The two segments cover each start once, with the mark itself looked at last. With 100
        // bytes, a pattern of 4 and the mark at 40, lastStart is 96: forwards 41 to 96, then 0 to
        // 40; backwards 39 down to 0, then 96 down to 40.
        Segment segments[2];
        if (!fRequest.backwards) {
            segments[0] = {mark + 1, lastStart};
            segments[1] = {0, std::min(mark, lastStart)};
        } else {
            segments[0] = {0, std::min(mark - 1, lastStart)};
            segments[1] = {mark, lastStart};
        }
        // Summed before the scan, so that the total a listener sees does not change at the wrap.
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
            // Failure and cancel come before the position: a cancelled search may hold a match
            // from a later block while an earlier one was left unscanned.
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
            for (off_t chunk = first; chunk <= last;) {
                const off_t chunkLast = std::min(last, chunk + std::min(kChunk, last - chunk + 1) - 1);
                // The end lies a pattern's length past the last start, so a match that begins on
                // the chunk's last place is still read whole. The next chunk begins one start
                // later, so no start is tried twice.
                CollectWindows(chunk, chunkLast + fLength, &windows);
                for (const Window& w : windows) {
                    const off_t found = ScanWindow(w);
                    if (found >= 0 || fFailed || fCancelled)
                        return found;
                }
                // Asked here as well as before each block, because a chunk that is all hole has no
                // blocks and would not notice a cancel.
                if (Stopped() || chunkLast == last)
                    return -1;
                chunk = chunkLast + 1;
                // A long hole is passed in one step, not a chunk at a time.
                if (fSkipHoles) {
                    const off_t data = NextData(chunk);
                    if (data == kNone)
                        return -1;
                    // A match may begin in the hole and only end in the data, so the step stops
                    // short of the data by the pattern's length less one. The max keeps the scan
                    // from going back over starts already done.
                    chunk = std::max(chunk, data - (fLength - 1));
                }
            }
        } else {
            for (off_t chunkLast = last;;) {
                const off_t chunk = chunkLast - first + 1 > kChunk ? chunkLast - kChunk + 1 : first;
                CollectWindows(chunk, chunkLast + fLength, &windows);
                // Windows are listed in rising order; going through them from the end makes the
                // first hit the last match.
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
            // Widened on both sides so that a match needs only one byte in the data. With a
            // pattern of 4 and data in 500 .. 600, the window is 497 .. 603: a match at 497 ends
            // on byte 500, one at 599 ends on byte 602.
            const off_t from = std::max(first, data - reach);
            const off_t to = std::min(end, hole + reach);
            if (from < to) {
                // Widened neighbours can overlap. Joining them keeps the list sorted and free of
                // overlaps, so bytes are not scanned twice: with a pattern of 4, data in 100 ..
                // 110 and 114 .. 120 gives 97 .. 113 and 111 .. 123, joined to 97 .. 123.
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
        // lseek moves the descriptor's offset, which does not disturb pread: that takes its own
        // offset. ENXIO means no data from here to the end; any other error means the file system
        // cannot tell, and everything is scanned.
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
        // Unsaved bytes count as data even inside a hole. For an overlay in 500 .. 516 of a hole,
        // SEEK_HOLE at 500 answers 500 itself, and the overlay's end moves that to 516.
        if (!fRequest.overlay.empty() && fRequest.overlayOffset <= hole && fOverlayEnd > data)
            hole = std::max(hole, fOverlayEnd);
        // Past data in every case, so the caller's walk moves on.
        return std::max(hole, data + 1);
    }

    // The blocks of a window: each starts where the last ended less the
    // overlap, counted from the window's start (backwards: from its end).
    off_t CountBlocks(const Window& w) const
    {
        const off_t length = w.end - w.first;
        // Happens when data begins so near a chunk's end that the widened window holds no whole
        // match.
        if (length < fLength)
            return 0;
        const off_t step = fBlock - (fLength - 1);
        // Each block adds step new starts, rounded up. With a block of 16, a pattern of 4 and a
        // window of 30 bytes, step is 13 and the 27 starts need (27 + 12) / 13 = 3 blocks: 0 ..
        // 16, 13 .. 29 and 26 .. 30; backwards 14 .. 30, 1 .. 17 and 0 .. 4.
        return (length - (fLength - 1) + step - 1) / step;
    }
    Window BlockOf(const Window& w, off_t index) const
    {
        const off_t step = fBlock - (fLength - 1);
        if (!fRequest.backwards) {
            const off_t first = w.first + index * step;
            return {first, std::min(w.end, first + fBlock)};
        }
        const off_t end = w.end - index * step;
        return {std::max(w.first, end - fBlock), end};
    }

    // The first match (last, backwards) in the window. Several threads read
    // and scan blocks in turn; a match counts only once every block before
    // it has been scanned, so the result is the one a single reader finds.
    off_t ScanWindow(const Window& w)
    {
        const off_t blocks = CountBlocks(w);
        if (blocks == 0)
            return -1;
        // All of this is set before a helper starts. The window and its block count then stay
        // unchanged until the helpers have ended, so they are read without a lock. A best or
        // failed block equal to the number of blocks means none.
        fNextBlock = 0;
        fBestBlock = blocks;
        fFailedBlock = blocks;
        fWindowBlocks = blocks;
        fWindow = w;
        const int helpers = std::min<int>(int(fBuffers.size()) - 1, int(blocks - 1));
        std::vector<thread_id> started;
        for (int i = 0; i < helpers; i++) {
            fHelperIndex = i + 1;
            const thread_id t = spawn_thread(&Searcher::Helper, "find helper", B_NORMAL_PRIORITY,
                                             this);
            // Fewer helpers only make the search slower: blocks are handed out one by one, and the
            // calling thread takes whatever is left.
            if (t < 0)
                break;
            std::unique_lock guard(fHelperLock);
            if (resume_thread(t) != B_OK)
                break;
            // The helper has taken its buffer's number before the next one
            // is given out.
            fHelperStarted.wait(guard, [&] { return fHelperIndex == 0; });
            started.push_back(t);
        }
        ScanBlocks(0);
        // Only after the last helper has ended are the best block and its position final, and read
        // here without the lock.
        for (thread_id t : started) {
            status_t ignored = 0;
            wait_for_thread(t, &ignored);
        }
        // A failed block before the match might have held an earlier one, so the match cannot be
        // trusted: failure in block 3 with a match in 5 fails the search, failure in 7 does not.
        if (fFailedBlock.load() < fBestBlock.load()) {
            fFailed = true;
            return -1;
        }
        if (fBestBlock.load() < blocks)
            return fBestPosition;
        return -1;
    }

    static int32 Helper(void* data)
    {
        auto* self = static_cast<Searcher*>(data);
        int index = 0;
        {
            std::lock_guard guard(self->fHelperLock);
            index = self->fHelperIndex;
            // Zero tells ScanWindow that the number is taken; helpers count from 1, so it is no
            // helper's number.
            self->fHelperIndex = 0;
        }
        self->fHelperStarted.notify_all();
        self->ScanBlocks(index);
        return 0;
    }

    // One thread's share: the next block nobody has taken, until a match,
    // an error or a cancel makes the later ones useless.
    void ScanBlocks(int buffer)
    {
        uint8* bytes = fBuffers[size_t(buffer)].get();
        for (;;) {
            // Numbers are handed out in rising order, so once one lies past a match or a failure,
            // all later ones do too. A thread still busy with a lower block finishes it and may
            // yet replace the match.
            const off_t index = fNextBlock.fetch_add(1);
            if (index >= fWindowBlocks || index > fBestBlock.load() ||
                index > fFailedBlock.load())
                return;
            if (fCancel.load(std::memory_order_relaxed)) {
                fCancelled = true;
                return;
            }
            const Window block = BlockOf(fWindow, index);
            size_t got = 0;
            if (!ReadBlock(bytes, block.first, block.end, &got)) {
                // Keeps the lowest failed block when several threads fail; a failed exchange
                // reloads seen and the test is made again.
                off_t seen = fFailedBlock.load();
                while (index < seen && !fFailedBlock.compare_exchange_weak(seen, index)) {
                }
                return;
            }
            const int64_t at = fRequest.backwards ? fMatcher.FindLast(bytes, got)
                                                  : fMatcher.FindFirst(bytes, got);
            if (at >= 0) {
                // Block and position change together under the lock, so that the position belongs
                // to the lowest block.
                std::lock_guard guard(fBestLock);
                if (index < fBestBlock.load()) {
                    fBestBlock = index;
                    fBestPosition = block.first + at;
                }
            }
            // Only the calling thread reports, so the progress function is never called from a
            // helper.
            if (buffer == 0)
                Report(block.first, fRequest.backwards ? fSegmentLast - block.first + 1
                                                       : block.first - fSegmentFirst);
        }
    }

    // Reads first .. end into the buffer with the user's unsaved bytes in
    // place; got says how many there were (fewer at the file's end).
    bool ReadBlock(uint8* bytes, off_t first, off_t end, size_t* got)
    {
        const size_t want = size_t(end - first);
        size_t done = 0;
        // A read may return less than asked for; the rest is asked for again from where it
        // stopped.
        while (done < want) {
            const ssize_t n = fRead(fFd, bytes + done, want - done, first + off_t(done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                std::lock_guard guard(fBestLock);
                fError = errno;
                return false;
            }
            if (n == 0)
                break;  // the file has become shorter since the search began
            done += size_t(n);
        }
        fBytesRead += off_t(done);
        // Only bytes really read are replaced, so the overlay cannot lengthen the file. For a
        // block 100 .. 116 and 20 unsaved bytes at 110, the first 6 go to buffer places 10 to 15.
        const off_t from = std::max(first, fRequest.overlayOffset);
        const off_t to = std::min(first + off_t(done), fOverlayEnd);
        if (from < to)
            memcpy(bytes + (from - first),
                   fRequest.overlay.data() + (from - fRequest.overlayOffset), size_t(to - from));
        *got = done;
        return true;
    }

    void Report(off_t position, off_t coveredInSegment)
    {
        if (!fProgress)
            return;
        const off_t segment = fSegmentLast - fSegmentFirst + 1;
        fProgressState.bytesRead = fBytesRead.load();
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
    // One buffer per thread that reads.
    std::vector<std::unique_ptr<uint8[]>> fBuffers;
    std::atomic<off_t> fNextBlock{0};
    std::atomic<off_t> fBestBlock{0};
    std::atomic<off_t> fFailedBlock{0};
    off_t fWindowBlocks = 0;
    Window fWindow{0, 0};
    // Guards fBestPosition with fBestBlock, and fError.
    std::mutex fBestLock;
    off_t fBestPosition = -1;
    std::atomic<off_t> fBytesRead{0};
    std::mutex fHelperLock;
    std::condition_variable fHelperStarted;
    int fHelperIndex = 0;
    off_t fBlock = 0;
    off_t fOverlayEnd = 0;
    off_t fSegmentFirst = 0;
    off_t fSegmentLast = 0;
    off_t fCoveredBefore = 0;
    SearchProgress fProgressState;
    // Written only by the calling thread, after the helpers have ended; fCancelled is atomic
    // because helpers set it too.
    bool fFailed = false;
    std::atomic<bool> fCancelled{false};
    int fError = 0;
};

}  // namespace

FileSearchResult SearchFile(const FileSearchRequest& request, const std::atomic<bool>& cancel,
                            const std::function<void(const SearchProgress&)>& progress)
{
    // Answered before the file is opened, so an empty pattern gives NotFound even for a path that
    // cannot be opened.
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
