// Failed reads, writes, seeks, commits and short writes anywhere in a
// representative run: the failure is reported, and the file opened again
// reads back consistently (every record old or new, never torn; every index
// equal to the records).
//
// The run is small and every stride-th call fails, so the walk stays quick
// under the sanitizers. QX_IOFAIL_RECORDS and QX_IOFAIL_STRIDE widen it (a
// stride of 1 walks every call), for example
//   QX_IOFAIL_RECORDS=2000 QX_IOFAIL_STRIDE=1 test_fileengine --gtest_filter='IoFailure*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "fe_support.h"
#include "qx/lock.h"
#include "qxfile.h"
#include "qxplat/dos.h"

namespace {

using qxplat::DosCall;

uint32_t env_number(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? uint32_t(std::strtoul(v, nullptr, 10)) : fallback;
}

// What a record of key k holds, first as written, then as updated.
std::string name_of(int k, bool updated) {
    char b[24];
    std::snprintf(b, sizeof b, "%s%05d", updated ? "upd" : "new", k);
    return b;
}
double amount_of(int k, bool updated) { return k * 0.5 + (updated ? 1000 : 0); }
// A note of one to four blocks, which an update makes longer or shorter.
std::string note_of(int k, bool updated) {
    return updated ? std::string(size_t(5 + k * 53 % 190), char('A' + k % 26))
                   : std::string(size_t(10 + k * 37 % 150), char('a' + k % 26));
}

struct Record {
    std::string name;
    int key = 0;
    double amount = 0;
    std::string note;
    bool operator<(const Record& o) const {
        return std::tie(key, name, amount, note) < std::tie(o.key, o.name, o.amount, o.note);
    }
    bool operator==(const Record& o) const {
        return key == o.key && name == o.name && amount == o.amount && note == o.note;
    }
};

class IoFailure : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg = "/qxfe-iofail-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg.c_str(), 1);
        records = env_number("QX_IOFAIL_RECORDS", 240);
    }
    void TearDown() override {
        for (DosCall k : {DosCall::read, DosCall::write, DosCall::seek, DosCall::commit}) qxplat::dos_fail_call(k, 0);
        qxlock::remove_segment(seg);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }

    // The run: a file with two indexes, writes, updates of every third
    // record (its note grows or shrinks by blocks), deletion of every fifth,
    // a third index built, closed. Returns
    // the first failure of an operation (0 when every one succeeded).
    uint16_t run(const std::string& folder) {
        uint16_t first = 0;
        auto note = [&](uint16_t e) {
            if (e && !first) first = e;
            return e;
        };
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE;
        if (note(FILEINIT(0, 0, "IOFAIL", 0, 24, 8, &s))) return first;
        const std::string name = fetest::dos_name(std::filesystem::path(folder) / "RUN.QXF");
        uintptr_t fname = QXFILE_NONE, fkey = QXFILE_NONE, famount = QXFILE_NONE, fnote = QXFILE_NONE;
        uintptr_t x = QXFILE_NONE;
        if (!note(FILECREATEFILE(s, name.c_str(), 0, "NAME;TXT;20;0;0", nullptr, nullptr, nullptr, nullptr, &f)) &&
            !note(FILENUMFIELD(f, 0, &fname)) &&
            !note(FILEADDFIELD(f, "KEY;NML;-0000000000.;1;0", nullptr, nullptr, nullptr, nullptr, &fkey)) &&
            !note(FILEADDFIELD(f, "AMOUNT;NUM;9999999.99;2;0", nullptr, nullptr, nullptr, nullptr, &famount)) &&
            !note(FILEADDFIELD(f, "NOTE;TXT;200;3;0", nullptr, nullptr, nullptr, nullptr, &fnote)) &&
            !note(FILEADDINDEX(fname, &x)) && !note(FILEADDINDEX(fkey, &x)) && !note(FILESAVEDEF(f))) {
            uintptr_t by_key = x;
            for (uint32_t k = 0; k < records; ++k) {
                if (note(FILENEW(f))) continue;
                note(FILESTRINGASSIGN(fname, 0, name_of(int(k), false).c_str()));
                note(FILEASSIGNEXT(fkey, 0, QXFILE_INT32, int32_t(k), 0, nullptr));
                note(FILEASSIGNEXT(famount, 0, QXFILE_REAL, 0, amount_of(int(k), false), nullptr));
                note(FILESTRINGASSIGN(fnote, 0, note_of(int(k), false).c_str()));
                note(FILEWRITE(f, 0));
            }
            auto find = [&](uint32_t k) {
                uint8_t b[16];
                uint16_t n = 0;
                if (note(FILEKEYVALUEEXT(by_key, QXFILE_INT32, int32_t(k), 0, nullptr, &n, b, sizeof b))) return false;
                const uint16_t e = FILEREADEXT(f, by_key, n, b, 0);
                if (e != 10) note(e);  // a key a failure kept out is absent
                return e == 0;
            };
            for (uint32_t k = 0; k < records; k += 3) {
                if (!find(k)) continue;
                note(FILESTRINGASSIGN(fname, 0, name_of(int(k), true).c_str()));
                note(FILEASSIGNEXT(famount, 0, QXFILE_REAL, 0, amount_of(int(k), true), nullptr));
                note(FILESTRINGASSIGN(fnote, 0, note_of(int(k), true).c_str()));
                note(FILEWRITE(f, 0));
            }
            for (uint32_t k = 1; k < records; k += 5)
                if (find(k)) note(FILEDELETE(f));
            if (!note(FILEADDINDEX(famount, &x))) note(FILESAVEDEF(f));
        }
        if (f != QXFILE_NONE) note(FILECLOSEFILE(f));
        note(FILETERM(s));
        return first;
    }

    // Opens the file of a run again and checks it; empty when sound. The
    // records read and the number of indexes go to `seen`.
    std::string check(const std::string& folder, std::vector<Record>* seen_records = nullptr,
                      uint32_t* seen_indexes = nullptr) {
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE;
        if (FILEINIT(0, 0, "CHECK", 0, 64, 8, &s)) return "no session";
        std::string fault;
        const std::string name = fetest::dos_name(std::filesystem::path(folder) / "RUN.QXF");
        if (uint16_t e = FILEOPENFILE(s, name.c_str(), QXFILE_SHARE_WRITE | QXFILE_SHARE_EXCLUSIVE, &f)) {
            FILETERM(s);
            // A file that never came to be is no fault.
            return std::filesystem::exists(std::filesystem::path(folder) / "RUN.QXF")
                       ? "open failed with " + std::to_string(e)
                       : "";
        }
        uint32_t fields = 0;
        FILECOUNTFIELDS(f, &fields);
        std::vector<uintptr_t> fh(fields, QXFILE_NONE);
        for (uint32_t i = 0; i < fields; ++i) FILENUMFIELD(f, i, &fh[i]);
        auto current = [&](Record& r) -> std::string {
            char t[256] = "";
            uint16_t type = 0;
            int32_t v = 0;
            double d = 0;
            if (fields > 0 && FILESTRINGVALUE(fh[0], 0, t, sizeof t)) return "name unreadable";
            r.name = t;
            if (fields > 1 && FILEVALUEEXT(fh[1], 0, &type, &v, &d, t, sizeof t)) return "key unreadable";
            r.key = v;
            if (fields > 2 && FILEVALUEEXT(fh[2], 0, &type, &v, &d, t, sizeof t)) return "amount unreadable";
            r.amount = d;
            if (fields > 3 && FILESTRINGVALUE(fh[3], 0, t, sizeof t)) return "note unreadable";
            r.note = t;
            return "";
        };
        auto walk = [&](uintptr_t index, std::vector<Record>& out) -> std::string {
            uint16_t e = FILEREAD(f, index, nullptr, 0x01);
            for (uint32_t n = 0; e == 0; e = FILEREAD(f, index, nullptr, 0x04)) {
                if (++n > 4 * records + 8) return "a walk without end";
                Record r;
                if (std::string bad = current(r); !bad.empty()) return bad;
                out.push_back(r);
            }
            return e == 10 ? "" : "a walk ended with " + std::to_string(e);
        };
        std::vector<Record> stored;
        fault = walk(QXFILE_NONE, stored);
        uint8_t info[QXFILE_INFO_SIZE] = {};
        FILEINFOFILE(f, info);
        const uint32_t count = uint32_t(info[0] | info[1] << 8 | info[2] << 16 | uint32_t(info[3]) << 24);
        if (fault.empty() && count != stored.size())
            fault = "count " + std::to_string(count) + ", records " + std::to_string(stored.size());
        // Every record as written or as updated, each key once.
        std::map<int, int> seen;
        for (const Record& r : stored) {
            if (!fault.empty()) break;
            const bool upd = r.name == name_of(r.key, true);
            if (r.key < 0 || r.key >= int(records) || (!upd && r.name != name_of(r.key, false)) ||
                r.amount != amount_of(r.key, upd) || r.note != note_of(r.key, upd) || ++seen[r.key] > 1)
                fault = "torn or foreign record " + r.name + "/" + std::to_string(r.key) + "/" +
                        std::to_string(r.amount);
        }
        // Every index holds exactly the records, in its order.
        uint32_t indexes = 0;
        FILECOUNTINDEXES(f, &indexes);
        std::vector<Record> sorted = stored;
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t i = 0; i < indexes && fault.empty(); ++i) {
            uintptr_t ix = QXFILE_NONE;
            FILENUMINDEX(f, i, &ix);
            std::vector<Record> through;
            fault = walk(ix, through);
            if (!fault.empty()) break;
            uintptr_t kf = QXFILE_NONE;
            FILEINDEXFIELD(ix, &kf);
            const int which = kf == fh[0] ? 0 : kf == fh[1] ? 1 : 2;
            for (size_t j = 1; j < through.size() && fault.empty(); ++j) {
                const Record &a = through[j - 1], &b = through[j];
                const bool ordered = which == 0 ? a.name <= b.name : which == 1 ? a.key <= b.key : a.amount <= b.amount;
                if (!ordered) fault = "index " + std::to_string(i) + " out of order";
            }
            std::sort(through.begin(), through.end());
            if (fault.empty() && through != sorted) fault = "index " + std::to_string(i) + " differs from the records";
        }
        FILECLOSEFILE(f);
        FILETERM(s);
        if (seen_records) *seen_records = sorted;
        if (seen_indexes) *seen_indexes = indexes;
        return fault;
    }

    // Walks the failure over calls 1, 1 + stride, ... of one kind.
    void sweep(DosCall kind, bool short_write) {
        const std::string base = (dir() / "clean").string();
        std::filesystem::create_directories(base);
        const uint64_t before = qxplat::dos_call_count(kind);
        ASSERT_EQ(run(base), 0);
        const uint64_t total = qxplat::dos_call_count(kind) - before;
        std::vector<Record> clean;
        uint32_t clean_indexes = 0;
        ASSERT_EQ(check(base, &clean, &clean_indexes), "");
        ASSERT_EQ(clean_indexes, 3u);
        ASSERT_GT(total, 0u);
        const uint64_t stride = env_number("QX_IOFAIL_STRIDE", uint32_t(std::max<uint64_t>(1, total / 24)));
        int failed_runs = 0;
        for (uint64_t n = 1; n <= total; n += stride) {
            SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(total));
            const std::string folder = (dir() / ("n" + std::to_string(n))).string();
            std::filesystem::create_directories(folder);
            const uint64_t at = qxplat::dos_call_count(kind);
            qxplat::dos_fail_call(kind, n, short_write);
            const uint16_t e = run(folder);
            qxplat::dos_fail_call(kind, 0);
            const bool fired = qxplat::dos_call_count(kind) - at >= n;
            std::vector<Record> got;
            uint32_t indexes = 0;
            EXPECT_EQ(check(folder, &got, &indexes), "");
            // A failure that a retry overcame may end in success, but then
            // with every change made.
            if (fired && !e) {
                EXPECT_TRUE(got == clean && indexes == clean_indexes) << "a failure was reported as success";
            }
            if (e) ++failed_runs;
            std::filesystem::remove_all(folder);
            if (HasFailure()) return;
        }
        EXPECT_GT(failed_runs, 0);
    }

    std::string seg;
    uint32_t records = 0;
};

TEST_F(IoFailure, FailedReads) { sweep(DosCall::read, false); }
TEST_F(IoFailure, FailedWrites) { sweep(DosCall::write, false); }
TEST_F(IoFailure, ShortWrites) { sweep(DosCall::write, true); }
TEST_F(IoFailure, FailedSeeks) { sweep(DosCall::seek, false); }
TEST_F(IoFailure, FailedCommits) { sweep(DosCall::commit, false); }

// An index file that is gone (as one left out of step is at its close) is
// built again from the records when the file is next opened.
TEST_F(IoFailure, AMissingIndexIsBuiltAgainFromTheRecords) {
    const std::string base = (dir() / "gone").string();
    std::filesystem::create_directories(base);
    ASSERT_EQ(run(base), 0);
    std::vector<Record> before, after;
    ASSERT_EQ(check(base, &before), "");
    ASSERT_TRUE(std::filesystem::remove(std::filesystem::path(base) / "RUN.1"));
    ASSERT_TRUE(std::filesystem::remove(std::filesystem::path(base) / "RUN.3"));
    EXPECT_EQ(check(base, &after), "");
    EXPECT_EQ(after, before);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(base) / "RUN.1"));
}

// The switch itself: it fails the nth call of its kind once.
TEST_F(IoFailure, TheSwitchFailsTheNthCallOnce) {
    const std::string host = (dir() / "S.BIN").string();
    fetest::write_file(host, "abcdefgh");
    uint16_t h = 0;
    ASSERT_EQ(qxplat::dos_open(fetest::dos_name(host).c_str(), qxplat::DOS_ACCESS_READWRITE, &h), 0);
    char buf[8];
    uint32_t done = 0, pos = 0;
    qxplat::dos_fail_call(DosCall::read, 2);
    EXPECT_EQ(qxplat::dos_read(h, buf, 2, &done), 0);
    EXPECT_EQ(qxplat::dos_read(h, buf, 2, &done), qxplat::DOSERR_READ_FAULT);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(qxplat::dos_read(h, buf, 2, &done), 0);
    EXPECT_EQ(std::string(buf, 2), "cd") << "the failed read moved nothing";
    qxplat::dos_fail_call(DosCall::seek, 1);
    EXPECT_EQ(qxplat::dos_seek(h, 0, 0, &pos), qxplat::DOSERR_SEEK);
    EXPECT_EQ(qxplat::dos_seek(h, 0, 0, &pos), 0);
    qxplat::dos_fail_call(DosCall::write, 1, true);
    EXPECT_EQ(qxplat::dos_write(h, "ABCDEF", 6, &done), 0);
    EXPECT_EQ(done, 3u) << "a short write stores half";
    qxplat::dos_fail_call(DosCall::write, 1);
    EXPECT_EQ(qxplat::dos_write(h, "XY", 2, &done), qxplat::DOSERR_WRITE_FAULT);
    qxplat::dos_fail_call(DosCall::commit, 1);
    EXPECT_EQ(qxplat::dos_commit(h), qxplat::DOSERR_WRITE_FAULT);
    EXPECT_EQ(qxplat::dos_commit(h), 0);
    EXPECT_EQ(qxplat::dos_close(h), 0);
    EXPECT_EQ(fetest::read_file(host), "ABCdefgh");
}

}  // namespace
