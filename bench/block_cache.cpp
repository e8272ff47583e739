// The block cache over a file four times its size: 1024-byte blocks read and
// written sequentially and at random, beside the same work done with plain
// DOS reads and writes (no cache). Counters: gets and hits per second, the
// hit ratio, and the bytes the OS was asked to read and write per operation.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qx/util_cache.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"

namespace {

constexpr uint16_t kCachePages = 512;
// The file has four blocks for every cache page, 2048 blocks of 1024 bytes or 2 MiB, so a full
// pass cannot stay in the cache.
constexpr uint32_t kFileBlocks = 4 * kCachePages;
constexpr uint16_t kBlock = 1024;

struct OsBytes {
    uint64_t read = 0, written = 0;
};
// On Linux rchar and wchar in /proc/self/io count the bytes passed to read and write calls,
// page-cached or not; if the file cannot be read, both stay 0.
OsBytes os_bytes() {
    OsBytes b;
    std::ifstream f("/proc/self/io");
    std::string key;
    uint64_t v;
    // Reading stops at the first key and number pair that does not parse.
    while (f >> key >> v) {
        if (key == "rchar:") b.read = v;
        if (key == "wchar:") b.written = v;
    }
    return b;
}

// A scratch folder mapped to drive D: holding the test file.
struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        // mkdtemp fills in the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/qxbenchXXXXXX";
        dir = mkdtemp(tmpl);
        // Drive 3 is D:, the drive the benchmarks' paths name.
        qxplat::dos_map_drive(3, dir.c_str());
        std::ofstream o(dir / "BENCH.DAT", std::ios::binary);
        std::string block(kBlock, 'b');
        // kFileBlocks blocks of 'b' are written, 2 MiB in all.
        for (uint32_t b = 0; b < kFileBlocks; ++b) o << block;
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

Scratch& scratch() {
    // The folder and its file are made once, on first use, and removed when the static is
    // destroyed at exit.
    static Scratch s;
    return s;
}

// Yields 65536 block numbers. In order they wrap at 2048, so index 2050 gives 2; at random they
// come from a xorshift generator with a fixed seed, so every run sees the same sequence.
std::vector<uint32_t> block_order(bool random) {
    std::vector<uint32_t> v(1u << 16);
    uint32_t x = 2463534242u;
    for (size_t i = 0; i < v.size(); ++i) {
        if (random) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            // The remainder maps each value into 0 to 2047.
            v[i] = x % kFileBlocks;
        } else {
            v[i] = uint32_t(i % kFileBlocks);
        }
    }
    return v;
}

void report(benchmark::State& state, const OsBytes& before, uint64_t gets, uint64_t hits) {
    OsBytes after = os_bytes();
    const double n = double(state.iterations());
    state.counters["gets/s"] = benchmark::Counter(double(gets), benchmark::Counter::kIsRate);
    state.counters["hits/s"] = benchmark::Counter(double(hits), benchmark::Counter::kIsRate);
    // With no gets the hit ratio reads 0 rather than dividing by zero.
    state.counters["hit%"] = gets ? 100.0 * double(hits) / double(gets) : 0.0;
    // The OS byte deltas are divided by the iteration count to give bytes per operation.
    state.counters["osRdB/op"] = double(after.read - before.read) / n;
    state.counters["osWrB/op"] = double(after.written - before.written) / n;
}

// range(0): 1 random order; range(1): 1 the block is changed.
void BM_Cache(benchmark::State& state) {
    scratch();
    const bool random = state.range(0) != 0;
    const bool write = state.range(1) != 0;
    const auto order = block_order(random);
    CACHEDFILE file{0, kBlock, -1};
    if (DOSOPENFILE("D:\\BENCH.DAT", 2, &file.handle)) {
        state.SkipWithError("open");
        return;
    }
    BLOCKCACHE* cache = nullptr;
    BLKCREATECACHE(kCachePages, kCachePages, 9, nullptr, &cache);
    // Warm up: one pass so the cache is full.
    CACHEREF ref{};
    // One untimed pass of 2048 gets in the benchmark's own order fills the cache; in random order
    // some blocks repeat.
    for (uint32_t b = 0; b < kFileBlocks; ++b) {
        BLKGETBLOCK(cache, &file, order[b], &ref, 0);
        BLKRELEASEBLOCK(cache, ref.index, 0);
    }
    // The counts before timing are subtracted in report, so only timed gets and hits are counted.
    const uint32_t gets0 = cache->gets, hits0 = cache->hits;
    const OsBytes before = os_bytes();
    size_t i = 0;
    uint64_t sum = 0;
    for (auto _ : state) {
        if (BLKGETBLOCK(cache, &file, order[i], &ref, 0)) {
            state.SkipWithError("get");
            break;
        }
        sum += ref.data[7];
        // Writing stores the low byte of i and releases the block as changed, so the cache has to
        // write it back when it evicts or flushes it.
        if (write) ref.data[7] = uint8_t(i);
        BLKRELEASEBLOCK(cache, ref.index, write ? qx::cache::kReleaseChanged : 0);
        // order.size() is 65536, a power of two, so the mask wraps the index without a division.
        i = (i + 1) & (order.size() - 1);
    }
    benchmark::DoNotOptimize(sum);
    report(state, before, cache->gets - gets0, cache->hits - hits0);
    // The flush comes after report, so its write-back is not counted in the OS bytes.
    BLKFLUSHFILE(cache, &file);
    BLKFREECACHE(cache);
    DOSCLOSEFILE(file.handle);
}

// The same access pattern with a DOS seek and read or write per block.
void BM_Direct(benchmark::State& state) {
    scratch();
    const bool random = state.range(0) != 0;
    const bool write = state.range(1) != 0;
    const auto order = block_order(random);
    uint16_t h = 0;
    if (DOSOPENFILE("D:\\BENCH.DAT", 2, &h)) {
        state.SkipWithError("open");
        return;
    }
    uint8_t buf[kBlock];
    const OsBytes before = os_bytes();
    size_t i = 0;
    uint64_t sum = 0;
    for (auto _ : state) {
        uint32_t pos = 0;
        uint16_t n = 0;
        // A read moves the file position, so a write has to seek back to the block's offset first.
        DOSSEEKFILE(h, int32_t(order[i] * kBlock), 0, &pos);
        DOSREADFILE(h, buf, kBlock, &n);
        sum += buf[7];
        if (write) {
            buf[7] = uint8_t(i);
            DOSSEEKFILE(h, int32_t(order[i] * kBlock), 0, &pos);
            DOSWRITEFILE(h, buf, kBlock, &n);
        }
        i = (i + 1) & (order.size() - 1);
    }
    benchmark::DoNotOptimize(sum);
    // Every iteration counts as a get and none as a hit, so hit% reads 0 for direct access.
    report(state, before, uint64_t(state.iterations()), 0);
    DOSCLOSEFILE(h);
}

// Pure hits: a working set that fits the cache.
void BM_CacheHit(benchmark::State& state) {
    scratch();
    CACHEDFILE file{0, kBlock, -1};
    DOSOPENFILE("D:\\BENCH.DAT", 2, &file.handle);
    BLOCKCACHE* cache = nullptr;
    BLKCREATECACHE(kCachePages, kCachePages, 9, nullptr, &cache);
    CACHEREF ref{};
    // 256 blocks, half the pages, are loaded before timing, so the timed gets find their blocks
    // already cached.
    const uint32_t working = kCachePages / 2;
    for (uint32_t b = 0; b < working; ++b) {
        BLKGETBLOCK(cache, &file, b, &ref, 0);
        BLKRELEASEBLOCK(cache, ref.index, 0);
    }
    const auto order = block_order(true);
    const uint32_t gets0 = cache->gets, hits0 = cache->hits;
    const OsBytes before = os_bytes();
    size_t i = 0;
    for (auto _ : state) {
        // The random order taken modulo 256 stays within the loaded blocks.
        BLKGETBLOCK(cache, &file, order[i] % working, &ref, 0);
        benchmark::DoNotOptimize(ref.data);
        BLKRELEASEBLOCK(cache, ref.index, 0);
        i = (i + 1) & (order.size() - 1);
    }
    report(state, before, cache->gets - gets0, cache->hits - hits0);
    BLKFREECACHE(cache);
    DOSCLOSEFILE(file.handle);
}

// Sequential reads of 128-byte blocks: read-ahead fetches a page at a time.
void BM_CacheSmallBlocks(benchmark::State& state) {
    scratch();
    CACHEDFILE file{0, 128, -1};
    DOSOPENFILE("D:\\BENCH.DAT", 2, &file.handle);
    BLOCKCACHE* cache = nullptr;
    BLKCREATECACHE(kCachePages, kCachePages, 10, nullptr, &cache);
    // At 128 bytes there are eight blocks per 1024 bytes, 16384 in the file.
    const uint32_t blocks = kFileBlocks * (kBlock / 128);
    const OsBytes before = os_bytes();
    uint32_t b = 0;
    CACHEREF ref{};
    for (auto _ : state) {
        BLKGETBLOCK(cache, &file, b, &ref, 0);
        benchmark::DoNotOptimize(ref.data);
        BLKRELEASEBLOCK(cache, ref.index, 0);
        // After block 16383 the walk starts again at 0.
        b = b + 1 == blocks ? 0 : b + 1;
    }
    // Nothing runs before the loop, so the cache's totals are the timed counts and need no
    // subtraction.
    report(state, before, cache->gets, cache->hits);
    BLKFREECACHE(cache);
    DOSCLOSEFILE(file.handle);
}

// Registers all four random and write combinations, named so that a result shows as
// random:1/write:0.
void args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"random", "write"});
    for (int r : {0, 1})
        for (int w : {0, 1}) b->Args({r, w});
}

BENCHMARK(BM_Cache)->Apply(args);
BENCHMARK(BM_Direct)->Apply(args);
BENCHMARK(BM_CacheHit);
BENCHMARK(BM_CacheSmallBlocks);

}  // namespace

BENCHMARK_MAIN();
