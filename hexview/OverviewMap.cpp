// SPDX-License-Identifier: MIT
#include "OverviewMap.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "FileAccess.h"
#include "OverviewGeometry.h"

namespace {

// What the map's thread uses beside the rows while it classifies one: the
// reading buffer, the counts and their four working tables, the runs of
// data.
constexpr size_t kWorkingBytes =
    OverviewMap::kPiece + sizeof(ByteCounts) + 4 * 256 * sizeof(uint32) + 64 * 2 * sizeof(off_t);

// The file, for reading, when it is a regular file: a path that has become a
// pipe or a device since the window opened is not waited on or read.
fileaccess::FileDescriptor OpenRegular(const std::string& path)
{
    fileaccess::FileDescriptor file = fileaccess::Open(path.c_str(), O_RDONLY | O_NONBLOCK);
    struct stat info;
    if (file && (fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)))
        file.Reset();
    return file;
}

}  // namespace

OverviewMap::OverviewMap(std::string path, std::function<void()> finished)
    : fPath(std::move(path)), fFinished(std::move(finished))
{
}

OverviewMap::~OverviewMap()
{
    {
        std::lock_guard guard(fLock);
        fQuit = true;
    }
    fWake.notify_all();
    if (fThread.joinable())
        fThread.join();
}

void OverviewMap::Start(off_t fileSize, int32 rows)
{
    {
        std::lock_guard guard(fLock);
        fGeneration++;
        fFileSize = std::max<off_t>(fileSize, 0);
        fRowCount = std::max<int32>(rows, 0);
        fRows.assign(size_t(fRowCount), ByteClass::Unknown);
        fRows.shrink_to_fit();
        fNext = 0;
        fStopped = false;
        fChanged = true;
        if (!fThread.joinable())
            fThread = std::thread([this] { Run(); });
    }
    fWake.notify_all();
}

void OverviewMap::Redo(off_t first, off_t end)
{
    {
        std::lock_guard guard(fLock);
        if (fRowCount == 0 || fFileSize == 0 || end <= first)
            return;
        const OverviewGeometry rows(fFileSize, 1, 1, fRowCount);
        int32 y0 = rows.RowOf(first);
        const int32 y1 = rows.RowOf(end - 1);
        // In a file of fewer bytes than rows, several rows show one byte.
        while (y0 > 0 && rows.RowStart(y0 - 1) == rows.RowStart(y0))
            y0--;
        for (int32 y = y0; y <= y1; y++)
            fRows[size_t(y)] = ByteClass::Unknown;
        if (fWorking >= y0 && fWorking <= y1)
            fWorkingStale = true;
        fNext = std::min(fNext, y0);
    }
    fWake.notify_all();
}

void OverviewMap::Stop()
{
    std::lock_guard guard(fLock);
    fStopped = true;
}

bool OverviewMap::Collect(std::vector<ByteClass>& classes)
{
    std::lock_guard guard(fLock);
    const bool changed = fChanged || classes.size() != fRows.size();
    if (changed)
        classes = fRows;
    fChanged = false;
    fTold = false;
    return changed;
}

bool OverviewMap::Complete() const
{
    std::lock_guard guard(fLock);
    return std::none_of(fRows.begin(), fRows.end(),
                        [](ByteClass c) { return c == ByteClass::Unknown; });
}

off_t OverviewMap::FileSize() const
{
    std::lock_guard guard(fLock);
    return fFileSize;
}

int32 OverviewMap::Rows() const
{
    std::lock_guard guard(fLock);
    return fRowCount;
}

size_t OverviewMap::MemoryBytes() const
{
    std::lock_guard guard(fLock);
    return sizeof(*this) + fRows.capacity() + kWorkingBytes;
}

void OverviewMap::RowRange(int32 y, off_t* first, off_t* end) const
{
    const OverviewGeometry rows(fFileSize, 1, 1, fRowCount);
    *first = rows.RowStart(y);
    // Every row shows at least one byte, also where the file has fewer
    // bytes than the track has rows.
    *end = std::min<off_t>(fFileSize, std::max(rows.RowStart(y + 1), *first + 1));
}

void OverviewMap::Run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<uint8> scratch(kPiece);
    Clock::time_point lastTold = Clock::now() - std::chrono::seconds(1);

    std::unique_lock lock(fLock);
    while (!fQuit) {
        int32 row = -1;
        if (!fStopped) {
            for (int32 y = fNext; y < fRowCount; y++)
                if (fRows[size_t(y)] == ByteClass::Unknown) {
                    row = y;
                    break;
                }
        }
        if (row < 0) {
            if (!fStopped)
                fNext = fRowCount;
            if (fChanged && !fTold) {
                fTold = true;
                lastTold = Clock::now();
                lock.unlock();
                fFinished();
                lock.lock();
                continue;
            }
            fWake.wait(lock);
            continue;
        }
        fNext = row + 1;
        fWorking = row;
        fWorkingStale = false;
        const uint64 generation = fGeneration;
        off_t first = 0, end = 0;
        RowRange(row, &first, &end);
        lock.unlock();

        // Each row opens the file and closes it again, as every other reader
        // of the file does: no descriptor stays open between them.
        fileaccess::FileDescriptor file = OpenRegular(fPath);
        // A file that cannot be read shows nothing; the view tells why.
        const ByteClass result = file ? ClassifyRange(file.Get(), first, end - first,
                                                      kSampleLimit, scratch.data(),
                                                      scratch.size())
                                      : ByteClass::Hole;
        file.Reset();

        lock.lock();
        fWorking = -1;
        if (generation == fGeneration && !fWorkingStale && row < fRowCount) {
            fRows[size_t(row)] = result;
            fChanged = true;
        }
        const Clock::time_point now = Clock::now();
        if (fChanged && !fTold && now - lastTold >= std::chrono::milliseconds(kNotifyMs)) {
            fTold = true;
            lastTold = now;
            lock.unlock();
            fFinished();
            lock.lock();
        }
    }
}
