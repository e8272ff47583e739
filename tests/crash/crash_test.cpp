// A copy stopped at every write, commit, rename and delete of an operation on a file with
// three indexes (a new record, an update of every key, a deletion, a fourth
// index built, the whole file emptied), and writes that fail or find the disk full there: the file
// opened again by another copy shows the state before the operation or the
// state after it, with every record in all of its indexes, and takes new
// records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "forked_copy.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/fe_verify.h"
#include "qx/fileengine.h"
#include "qx/lock.h"
#include "qxfile.h"
#include "qxplat/dos.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using qxplat::DosFault;

constexpr int kRecords = 64;  // two leaves in every index, which the operations split and join
constexpr int kUpdated = 37;  // the record the update changes
constexpr int kRemoved = 21;  // the record the deletion removes
constexpr uint16_t kShared = QXFILE_SHARE_WRITE | QXFILE_SHARE_DELETE;
constexpr uint16_t kExclusive = kShared | QXFILE_SHARE_EXCLUSIVE | QXFILE_SHARE_DENYWRITE;
constexpr uint16_t kReadLock = 0x100;

// A record as the file holds it.
struct Record {
    std::string who;
    int32_t seq = 0;
    double age = 0;
    std::string note;
    bool operator<(const Record& o) const {
        return std::tie(seq, who, age, note) < std::tie(o.seq, o.who, o.age, o.note);
    }
    bool operator==(const Record& o) const {
        return seq == o.seq && who == o.who && age == o.age && note == o.note;
    }
};

// Record k, first as written, then as the update leaves it (every key moves).
Record record_of(int k, bool updated = false) {
    char who[16];
    std::snprintf(who, sizeof who, "%s%04d", updated ? "zz" : "k", updated ? 9999 - k : k);
    // A note of one to three blocks, which the update makes longer.
    const size_t length = size_t(8 + k * 37 % 150 + (updated ? 90 : 0));
    return {who, updated ? 100000 + k : k, updated ? -k * 1.5 : 1000.0 - k,
            std::string(length, char('a' + k % 26))};
}

enum class Op { store, update, remove, build, empty };

// A file opened through the named interface in a session of its own.
struct Open {
    uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, who = QXFILE_NONE, seq = QXFILE_NONE, age = QXFILE_NONE,
              note = QXFILE_NONE, by_seq = QXFILE_NONE;
    uint16_t open(const fs::path& folder, uint16_t share, uint16_t pages = 32) {
        if (uint16_t e = FILEINIT(0, 0, "CRASH", 0, pages, 16, &s)) return e;
        const std::string name = "Z:" + (folder / "PEOPLE.QXF").string();
        std::string dos = name;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        if (uint16_t e = FILEOPENFILE(s, dos.c_str(), share, &f)) return e;
        FILENUMFIELD(f, 0, &who);
        FILENUMFIELD(f, 1, &seq);
        FILENUMFIELD(f, 2, &age);
        FILENUMFIELD(f, 3, &note);
        FILEFIELDINDEX(seq, &by_seq);
        return 0;
    }
    uint16_t close() {
        uint16_t e = f != QXFILE_NONE ? FILECLOSEFILE(f) : 0;
        f = QXFILE_NONE;
        if (s != QXFILE_NONE) FILETERM(s);
        s = QXFILE_NONE;
        return e;
    }
    FILEOBJECT* object() const { return reinterpret_cast<FILEOBJECT*>(~f); }
    uint16_t assign(const Record& r) {
        uint16_t e = FILESTRINGASSIGN(who, 0, r.who.c_str());
        if (!e) e = FILEASSIGNEXT(seq, 0, QXFILE_INT32, r.seq, 0, nullptr);
        if (!e) e = FILEASSIGNEXT(age, 0, QXFILE_REAL, 0, r.age, nullptr);
        if (!e) e = FILESTRINGASSIGN(note, 0, r.note.c_str());
        return e;
    }
    uint16_t store(const Record& r) {
        uint16_t e = FILENEW(f);
        if (!e) e = assign(r);
        if (!e) e = FILEWRITE(f, 0);
        if (!e) e = FILEFLUSH(object());
        return e;
    }
    // Reads the record of a key, locked.
    uint16_t find(int32_t key) {
        uint8_t b[16];
        uint16_t n = 0;
        if (uint16_t e = FILEKEYVALUEEXT(by_seq, QXFILE_INT32, key, 0, nullptr, &n, b, sizeof b)) return e;
        return FILEREADEXT(f, by_seq, n, b, kReadLock);
    }
    uint16_t current(Record* r) {
        char t[256] = "";
        uint16_t type = 0;
        int32_t v = 0;
        double d = 0;
        if (uint16_t e = FILESTRINGVALUE(who, 0, t, sizeof t)) return e;
        r->who = t;
        if (uint16_t e = FILEVALUEEXT(seq, 0, &type, &v, &d, t, sizeof t)) return e;
        r->seq = v;
        if (uint16_t e = FILEVALUEEXT(age, 0, &type, &v, &d, t, sizeof t)) return e;
        r->age = d;
        if (uint16_t e = FILESTRINGVALUE(note, 0, t, sizeof t)) return e;
        r->note = t;
        return 0;
    }
    // Empties the file as REMOVE ALL does: exclusive for the time (a shared
    // file is given back afterwards), the records ended, the fields
    // unprepared, the data file reset with its indexes, prepared again.
    uint16_t empty() {
        FILEOBJECT* o = object();
        const uint16_t share = o->share;
        uint16_t first = 0;
        auto keep = [&first](uint16_t e) {
            if (e && !first) first = e;
        };
        const bool taken = (share & 0x0F) != 0x0F;
        if (taken) keep(FILESETSHARE(o, uint16_t((share & 0x30) | 0x0F)));
        if (first) return first;
        if (o->state == FS_READY) keep(FILEENDRECORDS(o));
        keep(FILEUNPREPFIELDS(o));
        keep(FILEDATACLOSE(o));
        if (!first) {
            const uint16_t exclusive = o->share;
            keep(FILEDATARESET(o, o->header.block_size));
            o->share = exclusive;
            if (o->lock_file_id != -1) LOCKCHECKFILE(uint32_t(o->lock_file_id), 1);
            keep(FILEDATACLOSE(o));
        }
        keep(FILEPREPFIELDS(o));
        keep(FILELAYOUTREC(o));
        const uint16_t r = FILEREAD(f, QXFILE_NONE, nullptr, 0x01);
        if (r != 10) keep(r);
        keep(FILEFLUSH(o));
        if (taken) keep(FILESETSHARE(o, share));
        return first;
    }
    uint16_t run(Op op) {
        switch (op) {
            case Op::store:
                return store(record_of(kRecords));
            case Op::update: {
                uint16_t e = find(kUpdated);
                if (!e) e = assign(record_of(kUpdated, true));
                if (!e) e = FILEWRITE(f, 0);
                if (!e) e = FILEFLUSH(object());
                return e;
            }
            case Op::remove: {
                uint16_t e = find(kRemoved);
                if (!e) e = FILEDELETE(f);
                if (!e) e = FILEFLUSH(object());
                return e;
            }
            case Op::build: {
                uintptr_t x = QXFILE_NONE;
                uint16_t e = FILEADDINDEX(note, &x);
                if (!e) e = FILESAVEDEF(f);
                return e;
            }
            case Op::empty:
                return empty();
        }
        return 41;
    }
};

class Crash : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg_ = "/qxcrash-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
        // Stopped copies model processes that end: what they wrote the host
        // keeps, so the disk is not asked to commit (the commits still count).
        qxplat::dos_commit_to_disk(false);
        base_ = dir() / "base";
        fs::create_directories(base_);
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, who = 0, seq = 0, age = 0, note = 0, x = 0;
        ASSERT_EQ(FILEINIT(0, 0, "MAKE", 0, 32, 16, &s), 0);
        std::string name = "Z:" + (base_ / "PEOPLE.QXF").string();
        std::replace(name.begin(), name.end(), '/', '\\');
        ASSERT_EQ(
            FILECREATEFILE(s, name.c_str(), 0, "WHO;TXT;10;0;0", nullptr, nullptr, nullptr, nullptr, &f), 0);
        FILENUMFIELD(f, 0, &who);
        ASSERT_EQ(FILEADDFIELD(f, "SEQNO;NML;-0000000000.;1;0", nullptr, nullptr, nullptr, nullptr, &seq), 0);
        ASSERT_EQ(FILEADDFIELD(f, "AGE;NUM;9999999.99;2;0", nullptr, nullptr, nullptr, nullptr, &age), 0);
        ASSERT_EQ(FILEADDFIELD(f, "NOTE;TXT;250;3;0", nullptr, nullptr, nullptr, nullptr, &note), 0);
        for (uintptr_t field : {who, seq, age}) ASSERT_EQ(FILEADDINDEX(field, &x), 0);
        ASSERT_EQ(FILESAVEDEF(f), 0);
        ASSERT_EQ(FILECLOSEFILE(f), 0);
        ASSERT_EQ(FILETERM(s), 0);
        fresh_ = dir() / "fresh";
        fs::copy(base_, fresh_);
        Open o;
        ASSERT_EQ(o.open(base_, kExclusive), 0);
        for (int k = 0; k < kRecords; ++k) {
            ASSERT_EQ(FILENEW(o.f), 0);
            ASSERT_EQ(o.assign(record_of(k)), 0);
            ASSERT_EQ(FILEWRITE(o.f, 0), 0);
        }
        ASSERT_EQ(o.close(), 0);
        // Every index has a root above two leaves at least.
        int indexes = 0;
        for (const auto& e : fs::directory_iterator(base_)) {
            if (e.path().extension() == ".QXF" || e.path().extension() == ".QXD") continue;
            ++indexes;
            EXPECT_GE(fs::file_size(e.path()), 4u * 512) << e.path();
        }
        EXPECT_EQ(indexes, 3);
    }
    void TearDown() override {
        qxplat::dos_commit_to_disk(true);
        qxlock::remove_segment(seg_);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }

    // The records before and after the operation.
    static std::set<Record> before(Op) {
        std::set<Record> r;
        for (int k = 0; k < kRecords; ++k) r.insert(record_of(k));
        return r;
    }
    static std::set<Record> after(Op op) {
        std::set<Record> r = before(op);
        if (op == Op::store) r.insert(record_of(kRecords));
        if (op == Op::update) {
            r.erase(record_of(kUpdated));
            r.insert(record_of(kUpdated, true));
        }
        if (op == Op::remove) r.erase(record_of(kRemoved));
        if (op == Op::empty) r.clear();
        return r;
    }

    // Opens the file of a run as another copy: sound, its records as before
    // or after the operation (which one goes to *done), and new records are
    // taken. Empty when all is well, else what is wrong.
    static std::string check(const fs::path& folder, Op op, bool* done) {
        Open o;
        auto fail = [&](const std::string& why) {
            o.close();
            return why;
        };
        if (uint16_t e = o.open(folder, kExclusive))
            return fail("the file does not open: " + std::to_string(e));
        std::string report;
        if (uint16_t e = qx::fe::verify_file(o.object(), &report))
            return fail("damaged (" + std::to_string(e) + "): " + report);
        std::set<Record> held;
        uint16_t e = FILEREAD(o.f, QXFILE_NONE, nullptr, 0x01);
        for (; e == 0; e = FILEREAD(o.f, QXFILE_NONE, nullptr, 0x04)) {
            Record r;
            if (o.current(&r)) return fail("a record does not read");
            held.insert(r);
        }
        if (e != 10) return fail("the records do not read to the end: " + std::to_string(e));
        *done = held == after(op);
        if (!*done && held != before(op))
            return fail("the records are neither as before nor as after the operation");
        uint32_t indexes = 0;
        FILECOUNTINDEXES(o.f, &indexes);
        if (indexes != 3 && !(op == Op::build && indexes == 4))
            return fail("indexes: " + std::to_string(indexes));
        if (op == Op::build) *done = indexes == 4;
        if (uint16_t r = o.store(record_of(kRecords + 1)))
            return fail("a new record is refused: " + std::to_string(r));
        if (uint16_t r = qx::fe::verify_file(o.object(), &report))
            return fail("damaged by a new record (" + std::to_string(r) + "): " + report);
        if (uint16_t r = o.close()) return "the close fails: " + std::to_string(r);
        return "";
    }

    // Writes and commits of the operation and the close.
    uint64_t calls(Op op, uint16_t share) {
        const fs::path folder = dir() / "count";
        fs::copy(base_, folder);
        qxtest::Copy copy([&](qxtest::Channel& ch) {
            Open o;
            if (o.open(folder, share)) ::_exit(3);
            const uint64_t at = qxplat::dos_fault_count();
            if (o.run(op) || o.close()) ::_exit(4);
            ch.send(uint32_t(qxplat::dos_fault_count() - at));
        });
        const uint32_t n = copy.recv();
        EXPECT_EQ(copy.wait(), 0);
        clean_sizes_ = sizes_of(folder);
        fs::remove_all(folder);
        return n;
    }

    // The lengths of the files of a folder, by name.
    static std::map<std::string, uintmax_t> sizes_of(const fs::path& folder) {
        std::map<std::string, uintmax_t> sizes;
        for (const auto& e : fs::directory_iterator(folder)) sizes[e.path().filename().string()] = e.file_size();
        return sizes;
    }

    // Stops, fails or fills at each write and commit of the operation.
    void sweep(Op op, uint16_t share, DosFault fault) {
        const uint64_t total = calls(op, share);
        ASSERT_GT(total, 3u);
        ASSERT_LT(total, 4000u);
        int done = 0, undone = 0;
        for (uint64_t n = 1; n <= total; ++n) {
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(total));
            const fs::path folder = dir() / ("n" + std::to_string(n));
            fs::copy(base_, folder);
            qxtest::Copy copy([&](qxtest::Channel& ch) {
                Open o;
                if (o.open(folder, share)) ::_exit(3);
                qxplat::dos_fault_at(n, fault);
                const uint16_t e = o.run(op);
                const uint16_t c = o.close();
                ch.send(uint32_t(qxplat::dos_fault_met()));
                // A failure is never taken for success.
                ::_exit(e || c ? 1 : 0);
            });
            const uint32_t met = copy.recv();
            const int status = copy.wait();
            // A delete or rename that fails may be one the operation passes
            // over (an empty journal, a finished change's record).
            const bool passed_over = met == uint32_t(qxplat::DosFaultCall::remove) ||
                                     met == uint32_t(qxplat::DosFaultCall::rename);
            // An emptying cuts its files after its commit; a failed cut
            // leaves a longer file and is not the operation's failure.
            bool uncut = false;
            if (op == Op::empty)
                for (const auto& [name, size] : sizes_of(folder))
                    if (clean_sizes_.count(name) && size > clean_sizes_[name]) uncut = true;
            if (fault == DosFault::stop) {
                EXPECT_EQ(status, 128 + SIGKILL);
            } else if (fault == DosFault::fail) {
                EXPECT_TRUE(status == 1 || (status == 0 && (uncut || passed_over))) << status;
            } else {
                // A full disk matters only to a write that makes a file grow.
                EXPECT_TRUE(status == 0 || status == 1) << status;
            }
            bool changed = false;
            EXPECT_EQ(check(folder, op, &changed), "");
            // What reported success stands.
            if (status == 0) {
                EXPECT_TRUE(changed);
            }
            (changed ? done : undone)++;
            fs::remove_all(folder);
            if (HasFailure()) return;
        }
        // The operation was undone when stopped early, and stood when only
        // its last writes were left (a build's last write is the definition
        // file's, which makes the new index the file's).
        EXPECT_GT(undone, 0);
        if (fault == DosFault::stop && op != Op::build) {
            EXPECT_GT(done, 0);
        }
    }

    fs::path base_;
    fs::path fresh_;  // the file as made, before its records
    std::string seg_;
    std::map<std::string, uintmax_t> clean_sizes_;
};

struct Case {
    Op op;
    uint16_t share;
    DosFault fault;
};

class CrashSweep : public Crash, public ::testing::WithParamInterface<Case> {};

TEST_P(CrashSweep, EveryWriteAndCommit) {
    sweep(GetParam().op, GetParam().share, GetParam().fault);
}

std::vector<Case> cases() {
    std::vector<Case> all;
    for (Op op : {Op::store, Op::update, Op::remove, Op::build, Op::empty})
        for (DosFault fault : {DosFault::stop, DosFault::fail, DosFault::full})
            for (uint16_t share : {kExclusive, kShared}) {
                // An index is built only in exclusive use.
                if (op == Op::build && share == kShared) continue;
                all.push_back({op, share, fault});
            }
    return all;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    static const char* const ops[] = {"Store", "Update", "Remove", "Build", "Empty"};
    static const char* const faults[] = {"", "Stopped", "Failed", "DiskFull"};
    return std::string(ops[int(info.param.op)]) + faults[int(info.param.fault)] +
           (info.param.share == kShared ? "Shared" : "Exclusive");
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashSweep, ::testing::ValuesIn(cases()), case_name);

// A copy stopped in the middle of a write while another copy has the file
// open: the other copy's next update lock finds the change, undoes what was
// left half done and goes on with its own record.
TEST_F(Crash, AnotherCopyUndoesWhatAStoppedCopyLeft) {
    const uint64_t total = calls(Op::store, kShared);
    for (uint64_t n = 1; n <= total; n += 2) {
        SCOPED_TRACE("call " + std::to_string(n));
        const fs::path folder = dir() / ("n" + std::to_string(n));
        fs::copy(base_, folder);
        Open mine;
        ASSERT_EQ(mine.open(folder, kShared), 0);
        qxtest::Copy copy([&](qxtest::Channel&) {
            Open o;
            if (o.open(folder, kShared)) ::_exit(3);
            qxplat::dos_fault_at(n, DosFault::stop);
            o.run(Op::store);
            ::_exit(0);
        });
        ASSERT_EQ(copy.wait(), 128 + SIGKILL);
        ASSERT_EQ(mine.store(record_of(kRecords + 2)), 0);
        std::string report;
        EXPECT_EQ(qx::fe::verify_file(mine.object(), &report), 0) << report;
        ASSERT_EQ(mine.close(), 0);
        fs::remove_all(folder);
        if (HasFailure()) return;
    }
}

// Every record updated in one transaction (one commit at the end): a copy
// stopped anywhere in it leaves every record as it was or every record
// updated, however many blocks the journal has to keep (here more than one
// write of the journal takes).
TEST_F(Crash, ALongTransactionIsUndoneWhole) {
    constexpr int kMany = 4 * kRecords;
    {
        Open o;
        ASSERT_EQ(o.open(base_, kExclusive), 0);
        for (int k = kRecords; k < kMany; ++k) {
            ASSERT_EQ(FILENEW(o.f), 0);
            ASSERT_EQ(o.assign(record_of(k)), 0);
            ASSERT_EQ(FILEWRITE(o.f, 0), 0);
        }
        ASSERT_EQ(o.close(), 0);
    }
    auto update_all = [](Open& o) {
        for (int k = 0; k < kMany; ++k) {
            uint16_t e = o.find(k);
            if (!e) e = o.assign(record_of(k, true));
            if (!e) e = FILEWRITE(o.f, 0);
            if (e) return e;
        }
        return FILEFLUSH(o.object());
    };
    const fs::path folder = dir() / "count";
    fs::copy(base_, folder);
    // A cache that holds the whole transaction: one commit keeps it all.
    constexpr uint16_t kPages = 1024;
    qxtest::Copy counter([&](qxtest::Channel& ch) {
        Open o;
        if (o.open(folder, kExclusive, kPages)) ::_exit(3);
        const uint64_t at = qxplat::dos_fault_count();
        if (update_all(o) || o.close()) ::_exit(4);
        ch.send(uint32_t(qxplat::dos_fault_count() - at));
    });
    const uint32_t total = counter.recv();
    ASSERT_EQ(counter.wait(), 0);
    fs::remove_all(folder);
    std::set<Record> old_records, new_records;
    for (int k = 0; k < kMany; ++k) {
        old_records.insert(record_of(k));
        new_records.insert(record_of(k, true));
    }
    for (uint32_t n = 1; n <= total; n += std::max<uint32_t>(1, total / 16)) {
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(total));
        const fs::path here = dir() / ("n" + std::to_string(n));
        fs::copy(base_, here);
        qxtest::Copy copy([&](qxtest::Channel&) {
            Open o;
            if (o.open(here, kExclusive, kPages)) ::_exit(3);
            qxplat::dos_fault_at(n, DosFault::stop);
            update_all(o);
            o.close();
            ::_exit(0);
        });
        ASSERT_EQ(copy.wait(), 128 + SIGKILL);
        Open o;
        ASSERT_EQ(o.open(here, kExclusive), 0);
        std::string report;
        EXPECT_EQ(qx::fe::verify_file(o.object(), &report), 0) << report;
        std::set<Record> held;
        for (uint16_t e = FILEREAD(o.f, QXFILE_NONE, nullptr, 0x01); e == 0;
             e = FILEREAD(o.f, QXFILE_NONE, nullptr, 0x04)) {
            Record r;
            ASSERT_EQ(o.current(&r), 0);
            held.insert(r);
        }
        EXPECT_TRUE(held == old_records || held == new_records);
        o.close();
        fs::remove_all(here);
        if (HasFailure()) return;
    }
}

// A journal as a stopped writer leaves it, entry by entry (little-endian,
// each entry closed by the CRC-32 of the nonce and its bytes).
struct JournalEntry {
    uint8_t kind;  // 1 a file's length, 2 old bytes
    uint16_t file;
    uint32_t value;     // length, or offset of the old bytes
    std::string bytes;  // old bytes
    bool wrong_check = false;
};

uint32_t crc32_of(uint32_t crc, const std::string& b) {
    crc = ~crc;
    for (unsigned char c : b) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

std::string le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
    return s;
}

std::string bytes_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::string journal_bytes(uint16_t version, const std::vector<JournalEntry>& entries) {
    const uint32_t nonce = 0x5EED0001u;
    std::string j = "QXJ1" + le(version, 2) + le(1024, 2) + le(nonce, 4) + le(0, 4);
    for (const auto& e : entries) {
        std::string b = le(e.kind, 1) + le(e.file, 2) + le(e.value, 4);
        if (e.kind == 2) b += le(uint32_t(e.bytes.size()), 2) + e.bytes;
        uint32_t check = crc32_of(crc32_of(0, le(nonce, 4)), b);
        if (e.wrong_check) check ^= 1;
        j += b + le(check, 4);
    }
    return j;
}

// Only a journal of this version is played back, and only its entries up
// to the first that is not whole and sound: a wrong check, a file number
// above 999, old bytes before their file's length or reaching past it.
TEST_F(Crash, AJournalIsPlayedBackOnlyAsFarAsItsEntriesAreSound) {
    const fs::path data = base_ / "PEOPLE.QXF";
    const std::string sound = bytes_of(data);
    const uint32_t size = uint32_t(sound.size());
    ASSERT_GE(size, 2048u);
    const std::string page = sound.substr(0, 1024);
    const std::string damaged(1024, '\xA5');
    const JournalEntry length{1, 0, size, ""};
    const JournalEntry restore{2, 0, 0, page};
    const uint32_t beyond = (size + 1023) / 1024 * 1024;
    const struct {
        const char* what;
        uint16_t version;
        std::vector<JournalEntry> entries;
        bool played;
    } cases[] = {
        {"whole", 1, {length, restore}, true},
        {"another version", 2, {length, restore}, false},
        {"a wrong check", 1, {length, {2, 0, 0, page, true}, restore}, false},
        {"a file above 999", 1, {length, {1, 1000, 0, ""}, restore}, false},
        {"old bytes before the length", 1, {restore, length, restore}, false},
        {"old bytes past the length", 1, {length, {2, 0, beyond, "x"}, restore}, false},
        {"old bytes off a page's start", 1, {length, {2, 0, 512, "x"}, restore}, false},
        {"cut short", 1, {length}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir() / "j";
        fs::copy(base_, folder);
        {
            std::fstream f(folder / "PEOPLE.QXF", std::ios::in | std::ios::out | std::ios::binary);
            f.write(damaged.data(), std::streamsize(damaged.size()));
        }
        std::string j = journal_bytes(c.version, c.entries);
        if (std::string(c.what) == "cut short") j += journal_bytes(1, {restore}).substr(16, 100);
        std::ofstream(folder / "PEOPLE.QXJ", std::ios::binary) << j;
        Open o;
        const uint16_t opened = o.open(folder, kExclusive);
        if (c.version != 1) {
            EXPECT_EQ(opened, 67);
        }
        if (c.played) {
            EXPECT_EQ(opened, 0);
            std::string report;
            if (opened == 0) {
                EXPECT_EQ(qx::fe::verify_file(o.object(), &report), 0) << report;
            }
        }
        o.close();
        const std::string now = bytes_of(folder / "PEOPLE.QXF").substr(0, 1024);
        EXPECT_EQ(now == page, c.played);
        if (!c.played) {
            EXPECT_EQ(now, damaged);
        }
        fs::remove_all(folder);
    }
}

// An emptied file is byte for byte the file as it was made, before its
// records, and its journal is gone.
TEST_F(Crash, AnEmptiedFileIsTheNewFileByteForByte) {
    for (uint16_t share : {kExclusive, kShared}) {
        const fs::path folder = dir() / "e";
        fs::copy(base_, folder);
        Open o;
        ASSERT_EQ(o.open(folder, share), 0);
        ASSERT_EQ(o.empty(), 0);
        ASSERT_EQ(o.close(), 0);
        std::set<std::string> names, made;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        for (const auto& e : fs::directory_iterator(fresh_)) made.insert(e.path().filename().string());
        EXPECT_EQ(names, made);
        for (const std::string& name : made) {
            if (fs::path(name).extension() == ".QXD") continue;
            EXPECT_EQ(bytes_of(folder / name), bytes_of(fresh_ / name)) << name;
        }
        fs::remove_all(folder);
    }
}

// The check itself finds what a damaged file hides.
TEST_F(Crash, TheCheckFindsARecordMissingFromAnIndex) {
    Open o;
    ASSERT_EQ(o.open(base_, kExclusive), 0);
    std::string report;
    ASSERT_EQ(qx::fe::verify_file(o.object(), &report), 0) << report;
    // The key of one record taken out of the index behind the engine's back.
    ASSERT_EQ(o.find(kRemoved), 0);
    FILEOBJECT* f = o.object();
    auto* ix = reinterpret_cast<INDEXREC*>(reinterpret_cast<FIELDREC*>(~o.seq)->index);
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE k{0, bytes};
    ASSERT_EQ(FILEKEYFROMINDEX(ix, &k), 0);
    ASSERT_EQ(FILEIDXDELETE(static_cast<INDEXCURSOR*>(ix->driver_handle), &k, uint32_t(f->current_record)),
              0);
    EXPECT_EQ(qx::fe::verify_file(f, &report), 59);
    EXPECT_NE(report.find("lacks the key of record"), std::string::npos) << report;
    o.close();
}

// A commit syncs the index files written since the last one, each once, and
// nothing else: the data file and the journal are written, not synced.
TEST_F(Crash, ACommitSyncsOnlyTheIndexFilesItWrote) {
    for (uint16_t share : {kExclusive, kShared}) {
        SCOPED_TRACE(share == kExclusive ? "exclusive" : "shared");
        const fs::path folder = dir() / ("syncs" + std::to_string(share));
        fs::copy(base_, folder);
        Open o;
        ASSERT_EQ(o.open(folder, share), 0);
        auto syncs = [&](auto change) {
            const uint64_t at = qxplat::dos_call_count(qxplat::DosCall::commit);
            EXPECT_EQ(change(), 0);
            return qxplat::dos_call_count(qxplat::DosCall::commit) - at;
        };
        // A new record: a key in each of the three indexes.
        EXPECT_EQ(syncs([&] { return o.store(record_of(kRecords)); }), 3u);
        // Nothing changed since.
        EXPECT_EQ(syncs([&] { return FILEFLUSH(o.object()); }), 0u);
        // An update of a field without an index, then of one indexed field.
        Record r = record_of(kUpdated);
        for (auto [what, expected] : {std::pair{"note", 0u}, std::pair{"age", 1u}}) {
            SCOPED_TRACE(what);
            if (what == std::string("note")) r.note += "longer";
            else r.age += 1;
            EXPECT_EQ(syncs([&] {
                          uint16_t e = o.find(kUpdated);
                          if (!e) e = o.assign(r);
                          if (!e) e = FILEWRITE(o.f, 0);
                          if (!e) e = FILEFLUSH(o.object());
                          return e;
                      }),
                      expected);
        }
        std::string report;
        EXPECT_EQ(qx::fe::verify_file(o.object(), &report), 0) << report;
        ASSERT_EQ(o.close(), 0);
    }
}

// The session's cache resized while the file is open, as the buffer count
// of the settings does, is a new cache: each commit writes through it (a
// journal that kept the old cache wrote through freed memory, and crashed
// at the close). A record stored and flushed after each resize is on the
// disk at once, for another copy to read, and the file stays sound.
TEST_F(Crash, ACacheResizedWhileTheFileIsOpenTakesTheCommits) {
    Open o;
    ASSERT_EQ(o.open(base_, kShared), 0);
    auto* session = reinterpret_cast<FILESESSION*>(~o.s);
    auto** cache = reinterpret_cast<BLOCKCACHE**>(&session->cache);
    int records = kRecords;
    for (uint16_t pages : {uint16_t(64), uint16_t(16), uint16_t(200)}) {
        SCOPED_TRACE(pages);
        ASSERT_EQ(o.find(kUpdated), 0);  // pages of the file in the cache
        ASSERT_EQ(BLKRESIZECACHE(cache, pages), 0);
        ASSERT_EQ(o.store(record_of(records++)), 0);
        qxtest::Copy copy([&](qxtest::Channel& ch) {
            Open other;
            if (other.open(base_, kShared)) ::_exit(3);
            uint32_t n = 0;
            for (uint16_t e = FILEREAD(other.f, QXFILE_NONE, nullptr, 0x01); e == 0;
                 e = FILEREAD(other.f, QXFILE_NONE, nullptr, 0x04))
                ++n;
            ch.send(n);
            ::_exit(other.close() ? 4 : 0);
        });
        EXPECT_EQ(copy.recv(), uint32_t(records));
        EXPECT_EQ(copy.wait(), 0);
    }
    std::string report;
    EXPECT_EQ(qx::fe::verify_file(o.object(), &report), 0) << report;
    ASSERT_EQ(o.close(), 0);
}

}  // namespace
