// SPDX-License-Identifier: MIT
// How fast Find reads: one run prints, over the same page-cached 1 GiB file,
// a plain pread of the whole file into one buffer (the limit), grep as a
// user would run it instead, and Find's search for a 4-byte hex pattern, an
// 8-byte text in either case and a pattern with "??", each through the
// whole file; then the block sizes beside each other, the scan alone in
// memory beside memmem and std::boyer_moore_horspool_searcher, and a match
// 3 bytes before the end of a 1 TiB sparse file.
//
//     find_throughput [--dir DIR] [--runs N]
//
// The files are made in DIR ($TMPDIR or /tmp), kept for the next run, and
// read once before measuring so that they are in the page cache.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ByteSearch.h"
#include "FileSearch.h"
#include "FindPattern.h"

namespace {

constexpr off_t kSize = off_t(1) << 30;
constexpr size_t kMiB = size_t(1) << 20;

double Seconds(const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of the runs, as GB/s over the given bytes.
double BestRate(int runs, double bytes, const std::function<void()>& f)
{
    double best = 1e9;
    for (int i = 0; i < runs; i++)
        best = std::min(best, Seconds(f));
    return bytes / best / 1e9;
}

// Pseudo-random bytes, so that every byte value comes as often as the next
// and a scan meets candidates as in a real binary; the patterns are placed
// only at the end.
std::string MakeDataFile(const std::string& dir)
{
    const std::string path = dir + "/nibblet-find-bench-1g.bin";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && info.st_size == kSize)
        return path;
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) {
        perror(path.c_str());
        exit(1);
    }
    std::vector<uint8_t> block(8 * kMiB);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (off_t at = 0; at < kSize; at += off_t(block.size())) {
        for (size_t i = 0; i < block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            memcpy(block.data() + i, &state, 8);
        }
        if (write(fd, block.data(), block.size()) != ssize_t(block.size())) {
            perror("write");
            exit(1);
        }
    }
    const char tail[] = "\xDE\xAD\xBE\xEF" "nIbBlEt!";
    pwrite(fd, tail, 12, kSize - 16);
    close(fd);
    return path;
}

std::string MakeSparseFile(const std::string& dir, off_t size)
{
    const std::string path = dir + "/nibblet-find-bench-1t.bin";
    const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        perror(path.c_str());
        exit(1);
    }
    // The match's last byte lies 3 bytes before the file's end.
    const uint8_t magic[] = {0xDE, 0xAD, 0xBE, 0xEF};
    pwrite(fd, magic, 4, size - 3 - 4);
    close(fd);
    return path;
}

double PlainRead(const std::string& path, int runs)
{
    std::vector<uint8_t> buffer(kFindBlockSize);
    return BestRate(runs, double(kSize), [&] {
        const int fd = open(path.c_str(), O_RDONLY);
        for (off_t at = 0; at < kSize; at += off_t(buffer.size()))
            if (pread(fd, buffer.data(), buffer.size(), at) <= 0)
                break;
        close(fd);
    });
}

double Grep(const std::string& path, const std::string& options, const std::string& pattern,
            int runs)
{
    const std::string command = "LC_ALL=C grep -c -F -a " + options + " -e '" + pattern + "' '" +
                                path + "' > /dev/null";
    return BestRate(runs, double(kSize), [&] {
        if (system(command.c_str()) < 0)
            perror("grep");
    });
}

double Ours(const std::string& path, const FindPattern& pattern, size_t block, int runs,
            off_t* found, int threads = kFindThreads)
{
    FileSearchRequest request;
    request.path = path;
    request.pattern = pattern;
    request.blockSize = block;
    request.threads = threads;
    std::atomic<bool> cancel{false};
    return BestRate(runs, double(kSize), [&] {
        *found = SearchFile(request, cancel, nullptr).position;
    });
}

long PeakKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

FindPattern Hex(const char* text)
{
    return ParseHexPattern(text).pattern;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string dir = getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp";
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--dir"))
            dir = argv[i + 1];
        else if (!strcmp(argv[i], "--runs"))
            runs = std::max(1, atoi(argv[i + 1]));
    }
    const std::string path = MakeDataFile(dir);
    PlainRead(path, 1);  // into the page cache

    printf("Page-cached 1 GiB file, best of %d runs, GB/s (1e9 bytes a second)\n", runs);
    const double plain = PlainRead(path, runs);
    printf("  %-46s %6.2f\n", "plain pread into one 1 MiB buffer (limit)", plain);
    const double grepHex = Grep(path, "", "\xDE\xAD\xBE\xEF", runs);
    printf("  %-46s %6.2f\n", "grep -c -F -a, 4 bytes", grepHex);
    const double grepText = Grep(path, "-i", "NiBbLeT!", runs);
    printf("  %-46s %6.2f\n", "grep -c -F -a -i, 8 letters", grepText);

    const long peakBefore = PeakKiB();
    struct Kind {
        const char* what;
        FindPattern pattern;
        double grep;
    } kinds[] = {
        {"Find, hex DE AD BE EF", Hex("DE AD BE EF"), grepHex},
        {"Find, text NiBbLeT! in either case", ParseTextPattern("NiBbLeT!", false).pattern,
         grepText},
        {"Find, hex DE ?? BE EF 6E 49", Hex("DE ?? BE EF 6E 49"), grepHex},
    };
    for (const Kind& kind : kinds) {
        off_t found = -1;
        const double rate = Ours(path, kind.pattern, kFindBlockSize, runs, &found);
        printf("  %-46s %6.2f  (%.2f x grep, %.2f x plain read; at %lld)\n", kind.what,
               rate, rate / kind.grep, rate / plain, static_cast<long long>(found));
    }

    printf("Peak RSS before the searches %ld KiB, after them %ld KiB\n", peakBefore, PeakKiB());

    // From the cancel to the search's return, in the midst of the file.
    double slowest = 0;
    for (int i = 0; i < runs; i++) {
        FileSearchRequest request;
        request.path = path;
        request.pattern = Hex("DE AD BE EE");
        std::atomic<bool> cancel{false};
        std::chrono::steady_clock::time_point returned;
        std::thread search([&] {
            SearchFile(request, cancel, nullptr);
            returned = std::chrono::steady_clock::now();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto asked = std::chrono::steady_clock::now();
        cancel = true;
        search.join();
        slowest = std::max(slowest, std::chrono::duration<double>(returned - asked).count());
    }
    printf("Cancel to return, slowest of %d: %.3f ms\n", runs, slowest * 1e3);

    printf("Threads side by side, hex DE AD BE EF, 1 MiB blocks:\n");
    for (int threads : {1, 2, 3, 4, 6}) {
        off_t found = -1;
        printf("  %5d %6.2f\n", threads,
               Ours(path, Hex("DE AD BE EF"), kFindBlockSize, runs, &found, threads));
    }
    printf("Block sizes, hex DE AD BE EF, %d threads:\n", kFindThreads);
    for (size_t block : {256 * 1024ul, kMiB, 2 * kMiB, 4 * kMiB, 8 * kMiB}) {
        off_t found = -1;
        printf("  %5zu KiB %6.2f\n", block / 1024,
               Ours(path, Hex("DE AD BE EF"), block, runs, &found));
    }

    // The scan alone over 1 MiB in the cache, as GB/s.
    std::vector<uint8_t> memory(kMiB);
    {
        const int fd = open(path.c_str(), O_RDONLY);
        pread(fd, memory.data(), memory.size(), 0);
        close(fd);
    }
    const int laps = 2000;
    const double scanned = double(memory.size()) * laps;
    printf("Scan alone, 1 MiB in the cache, 4 exact bytes:\n");
    const uint8_t needle[] = {0xDE, 0xAD, 0xBE, 0xEF};
    volatile int64_t sink = 0;
    const ByteMatcher matcher(Hex("DE AD BE EF"));
    printf("  %-46s %6.2f\n", "ByteMatcher (two masked bytes, AVX2)", BestRate(runs, scanned, [&] {
               for (int i = 0; i < laps; i++)
                   sink = matcher.FindFirst(memory.data(), memory.size());
           }));
    printf("  %-46s %6.2f\n", "memmem", BestRate(runs, scanned, [&] {
               for (int i = 0; i < laps; i++)
                   sink = memmem(memory.data(), memory.size(), needle, 4) != nullptr;
           }));
    const std::boyer_moore_horspool_searcher searcher(needle, needle + 4);
    printf("  %-46s %6.2f\n", "std::boyer_moore_horspool_searcher", BestRate(runs, scanned, [&] {
               for (int i = 0; i < laps; i++)
                   sink = std::search(memory.begin(), memory.end(), searcher) != memory.end();
           }));
    const ByteMatcher folded(ParseTextPattern("NiBbLeT!", false).pattern);
    printf("  %-46s %6.2f\n", "ByteMatcher, 8 letters in either case", BestRate(runs, scanned, [&] {
               for (int i = 0; i < laps; i++)
                   sink = folded.FindFirst(memory.data(), memory.size());
           }));
    (void)sink;

    const off_t tebi = off_t(1) << 40;
    const std::string sparse = MakeSparseFile(dir, tebi);
    FileSearchRequest request;
    request.path = sparse;
    request.pattern = Hex("DE AD BE EF");
    std::atomic<bool> cancel{false};
    FileSearchResult result;
    const double seconds = Seconds([&] { result = SearchFile(request, cancel, nullptr); });
    printf("1 TiB sparse file, match 3 bytes before its end: found at %lld in %.1f us\n",
           static_cast<long long>(result.position), seconds * 1e6);
    unlink(sparse.c_str());
    return 0;
}
