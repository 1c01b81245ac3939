// SPDX-License-Identifier: MIT
// Find in a file of any size, for a thread of its own: reads the file in
// large blocks into one fixed buffer (each block overlapping the last by the
// pattern's size less one, so that no match across a block's edge is
// missed), skips the holes of sparse files when the pattern cannot match
// zero bytes, and puts the bytes the user has changed but not saved in place
// of the file's, so that it finds what the user sees. It touches nothing but
// the file and what the request holds.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "FindPattern.h"

// Large enough that the system call costs nothing beside the copy, small
// enough that the block stays in the processor's nearest cache while it is
// scanned (measured by the find benchmark).
constexpr size_t kFindBlockSize = size_t(1) << 20;

constexpr int kFindThreads = 3;

struct FileSearchRequest {
    std::string path;
    FindPattern pattern;
    // Forward from the byte after the mark, or backward from the byte
    // before it; then once around from the other end to the mark.
    bool backwards = false;
    off_t mark = 0;
    // Bytes the user sees in place of the file's at overlayOffset on.
    off_t overlayOffset = 0;
    std::vector<uint8> overlay;
    size_t blockSize = kFindBlockSize;
    // Threads that read and scan blocks side by side, each with a buffer of
    // its own: the page cache copies faster than one thread can (measured
    // by the find benchmark).
    int threads = kFindThreads;
    // How blocks are read; null: as SetFileSearchReader says, else pread.
    ssize_t (*readAt)(int fd, void* buffer, size_t count, off_t offset) = nullptr;
};

enum class SearchEnd { Found, FoundAfterWrap, NotFound, Cancelled, Failed };

struct FileSearchResult {
    SearchEnd end = SearchEnd::NotFound;
    off_t position = -1;  // the match's first byte
    int error = 0;        // errno of a failed open or read
};

struct SearchProgress {
    off_t position = 0;   // where the search reads now
    off_t covered = 0;    // places looked at, of total
    off_t total = 0;
    off_t bytesRead = 0;  // read from the file so far
};

// Runs the whole search on the calling thread. cancel is looked at before
// every block; progress hears after every block.
FileSearchResult SearchFile(const FileSearchRequest& request, const std::atomic<bool>& cancel,
                            const std::function<void(const SearchProgress&)>& progress);

// Reads every later search without a readAt of its own makes this way (null:
// pread). For tests, which need disks that fail midway or read slowly.
void SetFileSearchReader(ssize_t (*read)(int fd, void* buffer, size_t count, off_t offset));
