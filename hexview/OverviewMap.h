// SPDX-License-Identifier: MIT
// The overview bar's map: for each pixel row of the track, what its share of
// the file holds. Worked out on a thread of its own, never the window's, from
// the file as it is on disk (unsaved bytes are not in it): holes with
// SEEK_DATA and SEEK_HOLE, each row with data from a bounded sample. Rows are
// handed out as they finish; a new layout cancels the rows still to do, and
// rows can be asked for again after their bytes were written.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ByteClass.h"
#include "SupportDefs.h"

class OverviewMap {
public:
    // At most this many bytes are read for one row, spread over its range,
    // in pieces of kPiece bytes.
    static constexpr int64 kSampleLimit = 64 * 1024;
    static constexpr size_t kPiece = 4096;
    // Rows are handed out at most this often while more are to come.
    static constexpr int kNotifyMs = 25;

    // finished runs on the map's thread whenever rows have finished since
    // the last Collect (not again until the next Collect, and at most every
    // kNotifyMs while rows remain); it must only post.
    OverviewMap(std::string path, std::function<void()> finished);
    // Stops the thread and waits for it.
    ~OverviewMap();
    OverviewMap(const OverviewMap&) = delete;
    OverviewMap& operator=(const OverviewMap&) = delete;

    // Maps a file of fileSize bytes onto rows pixel rows, all to do anew;
    // what was under way for another layout is dropped.
    void Start(off_t fileSize, int32 rows);
    // The rows that stand for any of the bytes first .. end - 1 are done
    // again (the bytes were written).
    void Redo(off_t first, off_t end);
    // Stops the work; Start begins it again.
    void Stop();

    // Copies the rows into classes (one a row, Unknown while to do); true
    // when any changed since the last call.
    bool Collect(std::vector<ByteClass>& classes);
    // Whether every row of the layout is done.
    bool Complete() const;
    off_t FileSize() const;
    int32 Rows() const;
    // The memory the map holds, its thread's buffers included.
    size_t MemoryBytes() const;

private:
    void Run();
    // The range of row y: first and end (exclusive) file positions.
    void RowRange(int32 y, off_t* first, off_t* end) const;

    const std::string fPath;
    const std::function<void()> fFinished;

    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::thread fThread;
    bool fQuit = false;
    bool fStopped = false;
    uint64 fGeneration = 0;
    off_t fFileSize = 0;
    int32 fRowCount = 0;
    std::vector<ByteClass> fRows;
    int32 fNext = 0;        // no row before it is to do
    int32 fWorking = -1;    // the row under way
    bool fWorkingStale = false;  // asked for again while under way
    bool fChanged = false;  // rows finished since the last Collect
    bool fTold = false;     // fFinished ran since the last Collect
};
