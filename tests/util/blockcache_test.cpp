// The block cache over real files on a mapped drive.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "dos_fixture.h"
#include "qx/util_cache.h"
#include "qx/util_dos.h"

using namespace qx::cache;

namespace {

using qxtest::io_during;
using qxtest::IoCount;

// Block b of a fixture file is filled with the byte 'a' + b % 26.
std::string pattern(unsigned blocks, unsigned bs) {
    std::string s;
    for (unsigned b = 0; b < blocks; ++b) s += std::string(bs, char('a' + b % 26));
    return s;
}

class BlockCacheTest : public qxtest::DosDirTest {
protected:
    void TearDown() override {
        if (cache) BLKFREECACHE(cache);
        if (file.handle) DOSCLOSEFILE(file.handle);
        qxtest::DosDirTest::TearDown();
    }
    void open_file(const std::string& name, uint16_t bs, uint16_t mode = 2) {
        ASSERT_EQ(DOSOPENFILE(dos(name).c_str(), mode, &file.handle), 0);
        file.block_size = bs;
        file.position = -1;
    }
    void make_cache(uint16_t pages, uint16_t dirty_limit, uint16_t exponent) {
        ASSERT_EQ(BLKCREATECACHE(pages, dirty_limit, exponent, &error_word, &cache), 0);
    }
    unsigned pinned() const {
        unsigned n = 0;
        for (unsigned k = 0; k < cache->page_count; ++k) n += cache->pages[k].pins;
        return n;
    }
    unsigned pages_of(const CACHEDFILE* f) const {
        unsigned n = 0;
        for (unsigned k = 0; k < cache->page_count; ++k) n += cache->pages[k].file == f;
        return n;
    }
    BLOCKCACHE* cache = nullptr;
    CACHEDFILE file{};
    uint16_t error_word = 0;
};

TEST_F(BlockCacheTest, CreateRoundsAndLimitsPageCount) {
    struct Case {
        uint16_t pages;
        uint16_t result;
        uint16_t count;
    } cases[] = {{1, 0, 16}, {0, 41, 0}, {16, 0, 16}, {17, 0, 32}, {2880, 0, 2880}, {2881, 41, 0}};
    for (const Case& c : cases) {
        BLOCKCACHE* bc = nullptr;
        EXPECT_EQ(BLKCREATECACHE(c.pages, 10, 9, nullptr, &bc), c.result) << c.pages;
        if (bc) {
            EXPECT_EQ(bc->page_count, c.count);
            BLKFREECACHE(bc);
        }
    }
}

TEST_F(BlockCacheTest, ReadAheadExponentIsClamped) {
    struct Case {
        uint16_t exponent, bytes;
    } cases[] = {{12, 1024}, {3, 64}, {9, 512}, {6, 64}, {10, 1024}};
    for (const Case& c : cases) {
        BLOCKCACHE* bc = nullptr;
        ASSERT_EQ(BLKCREATECACHE(16, 10, c.exponent, nullptr, &bc), 0);
        EXPECT_EQ(bc->read_ahead_bytes, c.bytes) << c.exponent;
        BLKFREECACHE(bc);
    }
}

TEST_F(BlockCacheTest, BlockSize1024NeverReadsAhead) {
    write_host("A.DAT", pattern(4, 1024));
    open_file("A.DAT", 1024);
    make_cache(16, 16, 10);
    CACHEREF ref{};
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 2, &ref, 0), 0);
    EXPECT_EQ(ref.data[0], 'c');
    EXPECT_EQ(file.position, 3 * 1024);  // one block read
    EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, 0), 0);
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 3, &ref, 0), 0);  // a miss, read alone
    EXPECT_EQ(cache->hits, 0u);
    EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, 0), 0);
}

TEST_F(BlockCacheTest, MissReadsItsReadAheadUnitInOneTransfer) {
    write_host("A.DAT", pattern(16, 128));
    open_file("A.DAT", 128);
    make_cache(16, 16, 9);  // 512 bytes: units of 4 blocks
    CACHEREF ref{};
    IoCount io = io_during([&] { ASSERT_EQ(BLKGETBLOCK(cache, &file, 5, &ref, 0), 0); });
    EXPECT_EQ(io.reads, 1u);
    EXPECT_EQ(io.read_bytes, 512u);
    EXPECT_EQ(ref.data[0], 'f');
    const CACHEPAGE& page = cache->pages[ref.index];
    EXPECT_EQ(page.present, 0xF0);  // blocks 4 to 7 of page 0
    EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, 0), 0);
    for (uint32_t b : {4u, 6u, 7u}) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, 0), 0);
        EXPECT_EQ(ref.data[127], char('a' + b));
        BLKRELEASEBLOCK(cache, ref.index, 0);
    }
    EXPECT_EQ(cache->hits, 3u);
    // A hit on the page with its block absent reads the absent run 0..3 once.
    io = io_during([&] { ASSERT_EQ(BLKGETBLOCK(cache, &file, 1, &ref, 0), 0); });
    EXPECT_EQ(io.reads, 1u);
    EXPECT_EQ(io.read_bytes, 512u);
    EXPECT_EQ(cache->pages[ref.index].present, 0xFF);
    BLKRELEASEBLOCK(cache, ref.index, 0);
}

TEST_F(BlockCacheTest, WholePageReadOnceThenAllHits) {
    write_host("A.DAT", pattern(8, 128));
    open_file("A.DAT", 128);
    make_cache(16, 16, 10);
    CACHEREF ref{};
    IoCount io = io_during([&] {
        for (uint32_t b = 0; b < 8; ++b) {
            ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, 0), 0);
            EXPECT_EQ(ref.data[0], char('a' + b));
            BLKRELEASEBLOCK(cache, ref.index, 0);
        }
    });
    EXPECT_EQ(io.reads, 1u);
    EXPECT_EQ(io.read_bytes, 1024u);
    EXPECT_EQ(cache->gets, 8u);
    EXPECT_EQ(cache->hits, 7u);
}

TEST_F(BlockCacheTest, ReadBeyondEndGives75AndPinsNothing) {
    write_host("A.DAT", pattern(3, 256));  // blocks 0..2; page 0 holds 0..3
    open_file("A.DAT", 256);
    make_cache(16, 16, 10);
    CACHEREF ref{};
    EXPECT_EQ(BLKGETBLOCK(cache, &file, 3, &ref, 0), 75);  // same page, past the end
    EXPECT_EQ(pinned(), 0u);
    EXPECT_EQ(BLKGETBLOCK(cache, &file, 3, &ref, 0), 75);  // now a hit on the page
    EXPECT_EQ(pinned(), 0u);
    EXPECT_EQ(BLKGETBLOCK(cache, &file, 40, &ref, 0), 75);  // a page with nothing
    EXPECT_EQ(pinned(), 0u);
    EXPECT_EQ(pages_of(&file), 1u);
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 2, &ref, 0), 0);
    EXPECT_EQ(ref.data[0], 'c');
    BLKRELEASEBLOCK(cache, ref.index, 0);
}

TEST_F(BlockCacheTest, NewBlockIsZeroedCachedOrNot) {
    write_host("A.DAT", pattern(1, 512));
    open_file("A.DAT", 512);
    make_cache(16, 16, 10);
    CACHEREF ref{};
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 0, &ref, 0), 0);  // page 0 cached, block 1 absent
    std::memset(ref.data, 'x', 1024);  // scribble over the page's memory
    BLKRELEASEBLOCK(cache, ref.index, 0);
    for (uint32_t b : {1u, 5u}) {  // cached page, uncached page
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, kGetNew), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(ref.data), 512), std::string(512, '\0'));
        BLKRELEASEBLOCK(cache, ref.index, 0);
    }
}

TEST_F(BlockCacheTest, WriteBehindWritesLeastRecentlyUsedDirtyPage) {
    write_host("A.DAT", pattern(4, 1024));
    open_file("A.DAT", 1024);
    make_cache(16, 2, 10);
    CACHEREF ref{};
    for (uint32_t b = 0; b < 3; ++b) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, 0), 0);
        ref.data[0] = 'Z';
        EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
    }
    std::string on_disk = read_host("A.DAT");
    EXPECT_EQ(on_disk[0], 'Z');         // block 0: written behind
    EXPECT_EQ(on_disk[1024], 'b');      // block 1: still dirty in the cache
    EXPECT_EQ(on_disk[2048], 'c');
    EXPECT_EQ(cache->dirty_count, 2u);
    EXPECT_EQ(cache->writes, 1u);
    ASSERT_EQ(BLKFLUSHFILE(cache, &file), 0);
    on_disk = read_host("A.DAT");
    EXPECT_EQ(on_disk[1024], 'Z');
    EXPECT_EQ(on_disk[2048], 'Z');
    EXPECT_EQ(cache->dirty_count, 0u);
}

TEST_F(BlockCacheTest, AppendedPagesAreWrittenThroughWhenComplete) {
    write_host("A.DAT", "");
    open_file("A.DAT", 256);
    make_cache(16, 100, 10);
    CACHEREF ref{};
    for (uint32_t b = 0; b < 6; ++b) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, kGetNew), 0);
        std::memset(ref.data, 'A' + b, 256);
        EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
        if (b == 3) {
            EXPECT_EQ(read_host("A.DAT"), std::string(256, 'A') + std::string(256, 'B') +
                                              std::string(256, 'C') + std::string(256, 'D'));
            EXPECT_EQ(pages_of(&file), 0u);  // the written page left the cache
        }
    }
    EXPECT_EQ(read_host("A.DAT").size(), 1024u);  // page 1 not complete yet
    EXPECT_EQ(cache->dirty_count, 1u);
    ASSERT_EQ(BLKDROPFILE(cache, &file), 0);
    EXPECT_EQ(read_host("A.DAT").size(), 1024u + 512u);
    EXPECT_EQ(pages_of(&file), 0u);
}

// Appended pages that fill up one after another wait for each other and go
// out in one transfer, up to the run's length; switched off (0), each goes
// alone. The file is the same either way, and a page waiting in a run is
// read back as written and written by a flush.
TEST_F(BlockCacheTest, AppendedPagesGoOutInRuns) {
    for (uint16_t run : {0, 4}) {
        SCOPED_TRACE(run);
        write_host("A.DAT", "");
        open_file("A.DAT", 256);
        make_cache(64, 64, 10);
        cache->write_run_pages = run;
        CACHEREF ref{};
        IoCount io = io_during([&] {
            for (uint32_t b = 0; b < 40; ++b) {  // ten pages
                ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, kGetNew), 0);
                std::memset(ref.data, 'a' + b % 26, 256);
                ASSERT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
            }
        });
        EXPECT_EQ(io.writes, run ? 2u : 10u);
        EXPECT_EQ(read_host("A.DAT").size(), (run ? 8u : 10u) * 1024);
        // Pages 8 and 9 wait: read back from the cache, written by the flush.
        ASSERT_EQ(BLKGETBLOCK(cache, &file, 37, &ref, 0), 0);
        EXPECT_EQ(ref.data[0], char('a' + 37 % 26));
        BLKRELEASEBLOCK(cache, ref.index, 0);
        ASSERT_EQ(BLKFLUSHFILE(cache, &file), 0);
        EXPECT_EQ(read_host("A.DAT"), pattern(40, 256));
        EXPECT_EQ(cache->dirty_count, 0u);
        ASSERT_EQ(BLKDROPFILE(cache, &file), 0);
        BLKFREECACHE(cache);
        cache = nullptr;
        DOSCLOSEFILE(file.handle);
        file.handle = 0;
    }
}

// Changed pages that follow one another go out together when one of them is
// written (here by the flush), with write runs; alone without.
TEST_F(BlockCacheTest, ChangedPagesThatFollowGoOutTogether) {
    for (uint16_t run : {0, 4}) {
        SCOPED_TRACE(run);
        write_host("A.DAT", pattern(24, 256));  // 6 pages
        open_file("A.DAT", 256);
        make_cache(64, 64, 10);
        cache->write_run_pages = run;
        CACHEREF ref{};
        for (uint32_t b = 4; b < 24; ++b) {  // pages 1 to 5, every block changed
            ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, 0), 0);
            ref.data[0] = '!';
            ASSERT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
        }
        IoCount io = io_during([&] { ASSERT_EQ(BLKFLUSHFILE(cache, &file), 0); });
        EXPECT_EQ(io.writes, run ? 2u : 5u);  // pages 1-4, then 5
        std::string want = pattern(24, 256);
        for (uint32_t b = 4; b < 24; ++b) want[b * 256] = '!';
        EXPECT_EQ(read_host("A.DAT"), want);
        EXPECT_EQ(cache->dirty_count, 0u);
        EXPECT_EQ(pages_of(&file), 6u - 1u) << "the pages stay, clean";
        ASSERT_EQ(BLKDROPFILE(cache, &file), 0);
        BLKFREECACHE(cache);
        cache = nullptr;
        DOSCLOSEFILE(file.handle);
        file.handle = 0;
    }
}

TEST_F(BlockCacheTest, NewPagesMoveToTheHeadAsOneRun) {
    write_host("A.DAT", pattern(4, 1024));
    open_file("A.DAT", 256);
    CACHEDFILE other = file;  // a second file record on the same handle
    make_cache(16, 100, 10);
    CACHEREF a{}, x{}, b{}, y{}, r{};
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 16, &a, kGetNew), 0);  // new page 4 of file
    ASSERT_EQ(BLKGETBLOCK(cache, &other, 0, &x, 0), 0);         // page 0 of other
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 20, &b, kGetNew), 0);  // new page 5 joins page 4
    ASSERT_EQ(BLKGETBLOCK(cache, &other, 4, &y, 0), 0);         // page 1 of other
    auto order = [&] {
        std::vector<uint16_t> v;
        for (uint16_t k = cache->head; v.size() < 4; k = cache->pages[k].next) v.push_back(k);
        return v;
    };
    EXPECT_EQ(order(), (std::vector<uint16_t>{y.index, a.index, b.index, x.index}));
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 17, &r, kGetNew), 0);  // touch page 4
    EXPECT_EQ(order(), (std::vector<uint16_t>{a.index, y.index, b.index, x.index}));
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 21, &r, kGetNew), 0);  // touch page 5
    EXPECT_EQ(order(), (std::vector<uint16_t>{a.index, b.index, y.index, x.index}));
}

// A new page taken from the tail gathers the new pages of its file, in their
// order, at the head; new pages of another file and old pages keep theirs.
TEST_F(BlockCacheTest, ANewPageFromTheTailGathersItsFilesNewPages) {
    write_host("A.DAT", pattern(8, 1024));
    open_file("A.DAT", 256);
    CACHEDFILE other = file;
    make_cache(16, 100, 10);
    CACHEREF r{};
    std::vector<uint16_t> f_new, o_new, old;
    auto get = [&](CACHEDFILE* f, uint32_t block, uint16_t flags, std::vector<uint16_t>& into) {
        ASSERT_EQ(BLKGETBLOCK(cache, f, block, &r, flags), 0);
        ASSERT_EQ(BLKRELEASEBLOCK(cache, r.index, 0), 0);
        into.push_back(r.index);
    };
    get(&file, 40, kGetNew, f_new);  // page 10
    get(&other, 0, 0, old);
    get(&other, 44, kGetNew, o_new);  // page 11 of the other file
    get(&file, 48, kGetNew, f_new);   // page 12
    get(&other, 4, 0, old);
    get(&other, 8, 0, old);
    auto order = [&] {
        std::vector<uint16_t> v;
        for (uint16_t k = cache->head; k != kCacheNone && cache->pages[k].file; k = cache->pages[k].next)
            v.push_back(k);
        return v;
    };
    std::vector<uint16_t> before = order();
    get(&file, 52, kGetNew, f_new);  // page 13: a miss, from the tail
    std::vector<uint16_t> expect = f_new;
    for (uint16_t k : before)
        if (std::find(f_new.begin(), f_new.end(), k) == f_new.end()) expect.push_back(k);
    EXPECT_EQ(order(), expect);
    EXPECT_EQ(cache->new_count, 4u);
}

TEST_F(BlockCacheTest, DropWithFailingDiskReportsAndEmptiesEverything) {
    write_host("A.DAT", pattern(4, 512));
    open_file("A.DAT", 512, 0);  // read only: every write fails
    make_cache(16, 100, 10);
    CACHEREF ref{};
    for (uint32_t b : {0u, 4u}) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, kGetNew), 0);
        std::memset(ref.data, 'Q', 512);
        EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
    }
    EXPECT_EQ(BLKFLUSHFILE(cache, &file), 76);
    EXPECT_NE(error_word, 0);
    EXPECT_EQ(cache->dirty_count, 2u);  // flush stops; the pages stay dirty
    error_word = 0;
    EXPECT_EQ(BLKDROPFILE(cache, &file), 76);
    EXPECT_NE(error_word, 0);
    EXPECT_EQ(pages_of(&file), 0u);
    EXPECT_EQ(cache->dirty_count, 0u);
    EXPECT_EQ(file.position, -1);
    EXPECT_EQ(read_host("A.DAT"), pattern(4, 512));
}

// Write-behind and victim writes that fail are reported, never swallowed.
TEST_F(BlockCacheTest, FailedWritesOnTheWayAreReturned) {
    write_host("A.DAT", pattern(20, 1024));
    open_file("A.DAT", 1024, 0);  // read only
    make_cache(16, 100, 10);
    CACHEREF ref{};
    for (uint32_t b = 0; b < 16; ++b) {  // every slot dirty
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, 0), 0);
        ASSERT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
    }
    EXPECT_EQ(BLKGETBLOCK(cache, &file, 16, &ref, 0), 76);  // the victim cannot be written
    EXPECT_EQ(pinned(), 0u);
    EXPECT_EQ(cache->dirty_count, 16u);
    EXPECT_EQ(pages_of(&file), 16u);
    BLKDROPFILE(cache, &file);

    BLKFREECACHE(cache);
    make_cache(16, 1, 10);
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 0, &ref, 0), 0);
    EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 1, &ref, 0), 0);
    EXPECT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 76);  // write-behind
    EXPECT_EQ(pinned(), 0u);
    EXPECT_EQ(cache->dirty_count, 2u);
    BLKDROPFILE(cache, &file);
}

TEST_F(BlockCacheTest, FailedSeekGives77AndPinsNothing) {
    write_host("A.DAT", pattern(2, 1024));
    open_file("A.DAT", 1024);
    make_cache(16, 100, 10);
    ASSERT_EQ(DOSCLOSEFILE(file.handle), 0);
    CACHEREF ref{};
    EXPECT_EQ(BLKGETBLOCK(cache, &file, 1, &ref, 0), 77);
    EXPECT_EQ(error_word, 6);
    EXPECT_EQ(file.position, -1);
    EXPECT_EQ(pinned(), 0u);
    EXPECT_EQ(pages_of(&file), 0u);
    file.handle = 0;
}

TEST_F(BlockCacheTest, ResizeWritesChangesAndKeepsSettings) {
    write_host("A.DAT", pattern(2, 1024));
    open_file("A.DAT", 1024);
    make_cache(16, 7, 8);
    CACHEREF ref{};
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 1, &ref, 0), 0);
    ref.data[5] = '!';
    BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged);
    ASSERT_EQ(BLKRESIZECACHE(&cache, 40), 0);
    EXPECT_EQ(cache->page_count, 48u);
    EXPECT_EQ(cache->dirty_limit, 7u);
    EXPECT_EQ(cache->read_ahead_bytes, 256u);
    EXPECT_EQ(cache->error_word, &error_word);
    EXPECT_EQ(read_host("A.DAT")[1024 + 5], '!');
}

// A miss that continues a run of misses reads the uncached pages after it in
// one transfer; a dirty page ends the run and is neither read over nor written.
TEST_F(BlockCacheTest, RunOfMissesReadsFollowingPagesAtOnce) {
    write_host("A.DAT", pattern(40, 256));  // 10 pages of 4 blocks
    open_file("A.DAT", 256);
    make_cache(64, 64, 10);  // no run reads until asked for
    cache->run_pages = 4;
    CACHEREF ref{};
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 24, &ref, 0), 0);  // page 6, made dirty
    ref.data[0] = '!';
    BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged);
    IoCount io = io_during([&] {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, 0, &ref, 0), 0);  // page 0: alone
        BLKRELEASEBLOCK(cache, ref.index, 0);
        ASSERT_EQ(BLKGETBLOCK(cache, &file, 4, &ref, 0), 0);  // page 1: pages 1 to 4
        BLKRELEASEBLOCK(cache, ref.index, 0);
    });
    EXPECT_EQ(io.reads, 2u);
    EXPECT_EQ(io.read_bytes, 5u * 1024);
    io = io_during([&] {
        for (uint32_t b = 4; b < 20; ++b) {
            ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, 0), 0);
            EXPECT_EQ(ref.data[255], char('a' + b % 26));
            BLKRELEASEBLOCK(cache, ref.index, 0);
        }
    });
    EXPECT_EQ(io.reads, 0u);
    io = io_during([&] {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, 20, &ref, 0), 0);  // page 5: the run stops at page 6
        BLKRELEASEBLOCK(cache, ref.index, 0);
        ASSERT_EQ(BLKGETBLOCK(cache, &file, 36, &ref, 0), 0);  // page 9: past the end after it
        BLKRELEASEBLOCK(cache, ref.index, 0);
    });
    EXPECT_EQ(io.reads, 2u);
    EXPECT_EQ(io.read_bytes, 2u * 1024);
    EXPECT_EQ(cache->writes, 0u);
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 24, &ref, 0), 0);
    EXPECT_EQ(ref.data[0], '!');
    BLKRELEASEBLOCK(cache, ref.index, 0);
}

TEST_F(BlockCacheTest, BadArgumentsGive41) {
    make_cache(16, 1, 9);
    CACHEDFILE odd{0, 100, -1};
    CACHEREF ref{};
    EXPECT_EQ(BLKGETBLOCK(cache, &odd, 0, &ref, 0), 41);
    EXPECT_EQ(BLKRELEASEBLOCK(cache, 3, 0), 41);  // nothing pinned there
    EXPECT_EQ(BLKRELEASEBLOCK(cache, 999, 0), 41);
}

// What reaches the file when the writer dies between write-behind flushes:
// every page written behind or through before the kill, and nothing else.
TEST_F(BlockCacheTest, KilledWriterLeavesWrittenBehindPagesOnly) {
    write_host("A.DAT", pattern(8, 1024));
    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(ready[0]);
        close(hold[1]);
        CACHEDFILE f{0, 1024, -1};
        BLOCKCACHE* c = nullptr;
        if (DOSOPENFILE(dos("A.DAT").c_str(), 2, &f.handle) ||
            BLKCREATECACHE(16, 2, 10, nullptr, &c))
            _exit(2);
        CACHEREF r{};
        for (uint32_t b = 0; b < 6; ++b) {  // change pages 0..5
            if (BLKGETBLOCK(c, &f, b, &r, 0)) _exit(3);
            std::memset(r.data, 'Z', 1024);
            if (BLKRELEASEBLOCK(c, r.index, kReleaseChanged)) _exit(4);
        }
        for (uint32_t b = 8; b < 10; ++b) {  // append pages 8 and 9
            if (BLKGETBLOCK(c, &f, b, &r, kGetNew)) _exit(5);
            std::memset(r.data, 'N', 1024);
            if (BLKRELEASEBLOCK(c, r.index, kReleaseChanged)) _exit(6);
        }
        char x = 1;
        if (write(ready[1], &x, 1) != 1) _exit(7);
        (void)!read(hold[0], &x, 1);  // wait to be killed
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char x = 0;
    ASSERT_EQ(read(ready[0], &x, 1), 1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(hold[1]);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string disk = read_host("A.DAT");
    ASSERT_EQ(disk.size(), 10u * 1024);
    // Dirty limit 2: pages 0..3 were written behind by the changes, page 4 by
    // the first append; the appended pages were written through; page 5 died
    // dirty in the cache.
    std::string expect = std::string(5 * 1024, 'Z') + pattern(8, 1024).substr(5 * 1024) +
                         std::string(2 * 1024, 'N');
    EXPECT_EQ(disk, expect);
}

// A write that moves fewer bytes than asked is a full disk: 153, page kept dirty.
TEST_F(BlockCacheTest, ShortWriteGives153) {
    write_host("A.DAT", "");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {1024 + 512, 1024 + 512};
        setrlimit(RLIMIT_FSIZE, &lim);
        CACHEDFILE f{0, 512, -1};
        BLOCKCACHE* c = nullptr;
        if (DOSOPENFILE(dos("A.DAT").c_str(), 2, &f.handle) ||
            BLKCREATECACHE(16, 100, 10, nullptr, &c))
            _exit(2);
        CACHEREF r{};
        for (uint32_t b = 0; b < 4; ++b) {
            if (BLKGETBLOCK(c, &f, b, &r, kGetNew)) _exit(3);
            std::memset(r.data, 'W', 512);
            uint16_t e = BLKRELEASEBLOCK(c, r.index, kReleaseChanged);
            if (b == 1 && e != 0) _exit(4);
            if (b == 3) {
                if (e != 153) _exit(5);
                if (c->dirty_count != 1 || c->pages[r.index].file != &f) _exit(6);
            }
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

TEST_F(BlockCacheTest, APageUsedAgainLaterOutlivesPagesReadOnce) {
    // 256 pages: a use counts again after 64 gets.
    write_host("A.DAT", pattern(420, 1024));
    open_file("A.DAT", 1024);
    make_cache(256, 16, 10);
    CACHEREF ref{};
    auto get = [&](uint32_t b) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, 0), 0);
        EXPECT_EQ(ref.data[0], char('a' + b % 26));
        BLKRELEASEBLOCK(cache, ref.index, 0);
    };
    get(0);
    for (uint32_t b = 1; b <= 100; ++b) get(b);
    get(0);  // used again well apart: spared once at the tail
    for (uint32_t b = 101; b <= 400; ++b) get(b);
    uint32_t hits = cache->hits;
    get(0);
    EXPECT_EQ(cache->hits, hits + 1);
    hits = cache->hits;
    get(1);  // read once, long gone
    EXPECT_EQ(cache->hits, hits);
}

TEST_F(BlockCacheTest, ColdPagesGiveWayFirstUntilUsedAgainApart) {
    // 64 pages: a use counts again after 64 gets.
    write_host("A.DAT", pattern(200, 1024));
    open_file("A.DAT", 1024);
    make_cache(64, 64, 10);
    CACHEREF ref{};
    auto get = [&](uint32_t b, uint16_t flags = 0) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, flags), 0);
        EXPECT_EQ(ref.data[0], char('a' + b % 26));
        BLKRELEASEBLOCK(cache, ref.index, 0);
    };
    auto hit = [&](uint32_t b, uint16_t flags = 0) {
        const uint32_t before = cache->hits;
        get(b, flags);
        return cache->hits == before + 1;
    };
    get(100, kGetCold);  // empty slots left: an ordinary page
    for (uint32_t b = 0; b < 63; ++b) get(b);
    EXPECT_TRUE(hit(100));
    get(150, kGetCold);     // the cache is full: in page 0's slot, at the tail
    EXPECT_TRUE(hit(150, kGetCold));  // read again at once: still cold
    get(63);                // takes the cold page's slot
    EXPECT_TRUE(hit(1));    // the least recently used ordinary page stayed
    EXPECT_FALSE(hit(150));

    get(151, kGetCold);
    for (int round = 0; round < 3; ++round)
        for (uint32_t b = 40; b < 63; ++b) EXPECT_TRUE(hit(b));
    EXPECT_TRUE(hit(151));  // used again well apart: an ordinary page now
    get(70);
    get(71);
    EXPECT_TRUE(hit(151));

    get(152, kGetCold);
    EXPECT_TRUE(hit(152));  // an update's get: an ordinary page now
    get(72);
    EXPECT_TRUE(hit(152, kGetCold));
}

// Blocks of cold gets kept after their pages have gone: served without a
// read while nothing changed them, forgotten by every change.
TEST_F(BlockCacheTest, KeptBlocksServeColdGetsUntilChanged) {
    write_host("K.DAT", pattern(2000, 64));
    open_file("K.DAT", 64);
    make_cache(16, 16, 6);
    ASSERT_EQ(keep_blocks(cache, 64 * 1024), 0);
    CACHEREF ref{};
    auto get = [&](uint32_t b, uint16_t flags = kGetCold) -> char {
        EXPECT_EQ(BLKGETBLOCK(cache, &file, b, &ref, flags), 0);
        const char v = char(ref.data[0]);
        BLKRELEASEBLOCK(cache, ref.index, 0);
        return v;
    };
    auto push_out = [&] {
        for (uint32_t b = 1000; b < 1000 + 16 * 16; b += 16) get(b, 0);
    };
    for (uint32_t b = 0; b < 800; b += 16) EXPECT_EQ(get(b), char('a' + b % 26));
    push_out();
    IoCount io = io_during([&] {
        for (uint32_t b = 0; b < 800; b += 16) EXPECT_EQ(get(b), char('a' + b % 26));
    });
    EXPECT_EQ(io.reads, 0u);
    EXPECT_EQ(kept_hits(cache), 50u);
    EXPECT_EQ(get(17), 'r');  // never read cold: from the file

    struct Change {
        const char* name;
        uint32_t block;
        std::function<void()> make;  // leaves 'Z' in the block on disk
    };
    auto put = [&](uint32_t b, uint16_t flags) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, flags), 0);
        std::memset(ref.data, 'Z', 64);
        ASSERT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
        ASSERT_EQ(BLKFLUSHFILE(cache, &file), 0);
    };
    auto outside = [&](uint32_t b) {
        uint16_t h = 0;
        ASSERT_EQ(DOSOPENFILE(dos("K.DAT").c_str(), 0x42, &h), 0);
        uint32_t pos = 0;
        uint16_t done = 0;
        const std::string z(64, 'Z');
        ASSERT_EQ(DOSSEEKFILE(h, int32_t(b * 64), 0, &pos), 0);
        ASSERT_EQ(DOSWRITEFILE(h, z.data(), 64, &done), 0);
        DOSCLOSEFILE(h);
    };
    const std::vector<Change> changes = {
        {"changed through the cache", 32, [&] { put(32, 0); }},
        {"a new block", 48, [&] { put(48, kGetNew); }},
        {"written outside, file dropped", 80, [&] { outside(80); ASSERT_EQ(BLKDROPFILE(cache, &file), 0); }},
        {"written outside, file discarded", 96, [&] { outside(96); ASSERT_EQ(discard_file(cache, &file), 0); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get(c.block), char('a' + c.block % 26));
        c.make();
        push_out();
        EXPECT_EQ(get(c.block), 'Z');
    }
    // The same record of a file with another block size is not taken.
    push_out();
    file.block_size = 128;
    EXPECT_EQ(get(0), char('a' + 0));
    EXPECT_EQ(get(1), char('a' + 2));
}

// The kept blocks are a ring: the oldest give way to new ones.
TEST_F(BlockCacheTest, KeptBlocksGiveWayOldestFirst) {
    write_host("K.DAT", pattern(2000, 64));
    open_file("K.DAT", 64);
    make_cache(16, 16, 6);
    ASSERT_EQ(keep_blocks(cache, 16 * 64), 0);  // sixteen blocks
    CACHEREF ref{};
    auto get = [&](uint32_t b, uint16_t flags = kGetCold) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, flags), 0);
        EXPECT_EQ(ref.data[0], char('a' + b % 26));
        BLKRELEASEBLOCK(cache, ref.index, 0);
    };
    for (uint32_t n = 0; n < 20; ++n) get(n * 16);
    for (uint32_t b = 1000; b < 1000 + 16 * 16; b += 16) get(b, 0);
    const uint32_t before = kept_hits(cache);
    for (uint32_t n = 4; n < 20; ++n) get(n * 16);
    EXPECT_EQ(kept_hits(cache), before + 16);
    IoCount io = io_during([&] {
        for (uint32_t n = 0; n < 4; ++n) get(n * 16);
    });
    EXPECT_EQ(io.reads, 4u);
    EXPECT_EQ(keep_blocks(cache, 0), 0);  // none kept any more
    for (uint32_t b = 1000; b < 1000 + 16 * 16; b += 16) get(b, 0);
    io = io_during([&] { get(19 * 16); });
    EXPECT_EQ(io.reads, 1u);
}

// Misses read through a view of the file: no read of the handle, and what
// they get is what a read would get at that moment, whoever changed it.
TEST_F(BlockCacheTest, ViewedFilesReadAsTheFileIsNow) {
    write_host("V.DAT", pattern(600, 64));
    open_file("V.DAT", 64);
    make_cache(16, 16, 6);
    view_files(cache, true);
    CACHEREF ref{};
    uint16_t result = 0;
    auto get = [&](uint32_t b, uint16_t flags = kGetCold) -> char {
        result = BLKGETBLOCK(cache, &file, b, &ref, flags);
        if (result) return 0;
        const char v = char(ref.data[0]);
        BLKRELEASEBLOCK(cache, ref.index, 0);
        return v;
    };
    auto push_out = [&] {
        for (uint32_t b = 320; b < 320 + 16 * 16; b += 16) get(b, 0);
    };
    auto outside = [&](uint32_t b, char c) {
        uint16_t h = 0;
        ASSERT_EQ(DOSOPENFILE(dos("V.DAT").c_str(), 0x42, &h), 0);
        uint32_t pos = 0;
        uint16_t done = 0;
        const std::string z(64, c);
        ASSERT_EQ(DOSSEEKFILE(h, int32_t(b * 64), 0, &pos), 0);
        ASSERT_EQ(DOSWRITEFILE(h, z.data(), 64, &done), 0);
        DOSCLOSEFILE(h);
    };
    IoCount io = io_during([&] {
        for (uint32_t b = 0; b < 160; b += 5) EXPECT_EQ(get(b, b % 2 ? kGetCold : 0), char('a' + b % 26));
    });
    EXPECT_EQ(io.reads, 0u);
    EXPECT_GT(viewed_reads(cache), 0u);

    // Another handle's write, seen once the page has gone (as a read would
    // see it), and this cache's own write.
    outside(20, 'Z');
    push_out();
    EXPECT_EQ(get(20), 'Z');
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 40, &ref, 0), 0);
    std::memset(ref.data, 'Y', 64);
    ASSERT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
    EXPECT_EQ(get(40), 'Y');
    ASSERT_EQ(BLKFLUSHFILE(cache, &file), 0);
    push_out();
    EXPECT_EQ(get(40), 'Y');

    // Blocks added since the view was made are read through the handle.
    outside(620, 'X');
    io = io_during([&] { EXPECT_EQ(get(620), 'X'); });
    EXPECT_EQ(io.reads, 1u);

    // Cut short by another handle: a block it no longer holds reads as a
    // read of the handle does (nothing: an error), and the process goes on.
    {
        uint16_t h = 0;
        uint32_t pos = 0;
        uint16_t done = 0;
        ASSERT_EQ(DOSOPENFILE(dos("V.DAT").c_str(), 0x42, &h), 0);
        ASSERT_EQ(DOSSEEKFILE(h, 100 * 64, 0, &pos), 0);
        ASSERT_EQ(DOSWRITEFILE(h, nullptr, 0, &done), 0);
        DOSCLOSEFILE(h);
    }
    get(300);
    EXPECT_EQ(result, 75);
    io = io_during([&] { EXPECT_EQ(get(90), char('a' + 90 % 26)); });
    EXPECT_EQ(io.reads, 0u);  // a new view of the file as it is now

    // Off: reads go through the handle again.
    view_files(cache, false);
    io = io_during([&] { EXPECT_EQ(get(71), char('a' + 71 % 26)); });
    EXPECT_EQ(io.reads, 1u);
}

// A block copied from the view is what a get gives, takes no page and reads
// nothing; a page of the cache (changed or not), no views, a block past the
// view and a view cut short leave it to the get.
TEST_F(BlockCacheTest, CopiesFromTheViewAreWhatAGetGives) {
    write_host("W.DAT", pattern(200, 64));
    open_file("W.DAT", 64);
    make_cache(16, 16, 6);
    uint8_t out[64];
    EXPECT_FALSE(copy_viewed(cache, &file, 3, out));  // no views
    view_files(cache, true);
    IoCount io = io_during([&] {
        for (uint32_t b : {0u, 17u, 199u}) {
            ASSERT_TRUE(copy_viewed(cache, &file, b, out)) << b;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 64), std::string(64, char('a' + b % 26)));
        }
    });
    EXPECT_EQ(io.reads, 0u);
    EXPECT_EQ(pages_of(&file), 0u);
    EXPECT_EQ(viewed_reads(cache), 3u);
    for (uint32_t b : {200u, 5000u, 0xFFFFFFFFu}) EXPECT_FALSE(copy_viewed(cache, &file, b, out)) << b;
    EXPECT_FALSE(copy_viewed(cache, nullptr, 1, out));
    EXPECT_FALSE(copy_viewed(nullptr, &file, 1, out));

    // This cache's change of block 40 stays in its page: the copy leaves it
    // to the get, also for the other blocks of that page.
    CACHEREF ref{};
    ASSERT_EQ(BLKGETBLOCK(cache, &file, 40, &ref, 0), 0);
    std::memset(ref.data, 'Y', 64);
    ASSERT_EQ(BLKRELEASEBLOCK(cache, ref.index, kReleaseChanged), 0);
    EXPECT_FALSE(copy_viewed(cache, &file, 40, out));
    EXPECT_FALSE(copy_viewed(cache, &file, 41, out));
    ASSERT_TRUE(copy_viewed(cache, &file, 60, out));

    // Cut short by another handle: no copy, and the get answers as a read.
    {
        uint16_t h = 0;
        uint32_t pos = 0;
        uint16_t done = 0;
        ASSERT_EQ(DOSOPENFILE(dos("W.DAT").c_str(), 0x42, &h), 0);
        ASSERT_EQ(DOSSEEKFILE(h, 100 * 64, 0, &pos), 0);
        ASSERT_EQ(DOSWRITEFILE(h, nullptr, 0, &done), 0);
        DOSCLOSEFILE(h);
    }
    EXPECT_FALSE(copy_viewed(cache, &file, 150, out));
    EXPECT_EQ(BLKGETBLOCK(cache, &file, 150, &ref, kGetCold), 75);
    ASSERT_TRUE(copy_viewed(cache, &file, 90, out));  // a new view of the file as it is now
    EXPECT_EQ(out[0], uint8_t('a' + 90 % 26));
}

// Asking for blocks ahead reads nothing and takes no page, whatever the
// block: past the file's end, without views, of a file without a handle.
TEST_F(BlockCacheTest, PrefetchReadsNothing) {
    write_host("P.DAT", pattern(40, 64));
    open_file("P.DAT", 64);
    make_cache(16, 16, 6);
    CACHEDFILE closed{0xFFFF, 64, -1};
    IoCount io = io_during([&] {
        for (bool on : {false, true}) {
            view_files(cache, on);
            for (uint32_t b : {0u, 39u, 40u, 5000u, 0xFFFFFFFFu}) prefetch(cache, &file, b);
            prefetch(cache, &closed, 1);
            prefetch(nullptr, &file, 1);
            prefetch(cache, nullptr, 1);
        }
    });
    EXPECT_EQ(io.reads, 0u);
    EXPECT_EQ(pages_of(&file), 0u);
    EXPECT_EQ(viewed_reads(cache), 0u);
}

// A record read on its own reads its block alone; a second record of the
// page reads the rest of its read-ahead unit, and the page stays.
TEST_F(BlockCacheTest, ColdMissReadsItsBlockAlone) {
    write_host("C.DAT", pattern(64, 64));
    open_file("C.DAT", 64);
    make_cache(16, 16, 9);
    CACHEREF ref{};
    auto get = [&](uint32_t b, uint16_t flags) {
        ASSERT_EQ(BLKGETBLOCK(cache, &file, b, &ref, flags), 0);
        EXPECT_EQ(ref.data[0], char('a' + b % 26));
        BLKRELEASEBLOCK(cache, ref.index, 0);
    };
    IoCount io = io_during([&] { get(3, kGetCold); });
    EXPECT_EQ(io.reads, 1u);
    EXPECT_EQ(io.read_bytes, 64u);
    io = io_during([&] { get(4, kGetCold); });
    EXPECT_EQ(io.reads, 1u);
    EXPECT_EQ(io.read_bytes, 4u * 64);  // blocks 4 to 7 of the unit 0 to 7
    io = io_during([&] {
        for (uint32_t b = 5; b < 8; ++b) get(b, kGetCold);
    });
    EXPECT_EQ(io.reads, 0u);
    io = io_during([&] { get(20, 0); });  // an ordinary get reads its unit
    EXPECT_EQ(io.read_bytes, 8u * 64);
}
