// Operations that write several files of a database file (making a file,
// renaming it, making a copy of its definition, building an index, erasing
// it) stopped
// at every write, commit, rename and delete: the next open of a file of the
// folder leaves the file whole as it was before the operation or as it is
// after it, and no other file of either. A change record is settled only
// when no running copy holds it: an open of a file it names is refused
// meanwhile, and a record made by hand does nothing outside the database
// files of its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "forked_copy.h"
#include "qx/fe_change.h"
#include "qx/fe_records.h"
#include "qx/fe_verify.h"
#include "qx/fileengine.h"
#include "qx/lock.h"
#include "qxfile.h"
#include "qxplat/dos.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using qxplat::DosFault;

constexpr int kRecords = 12;
constexpr uint16_t kExclusive =
    QXFILE_SHARE_WRITE | QXFILE_SHARE_DELETE | QXFILE_SHARE_EXCLUSIVE | QXFILE_SHARE_DENYWRITE;
constexpr uint16_t kShared = QXFILE_SHARE_WRITE | QXFILE_SHARE_DELETE;

enum class Op { make, rename, clone, build, erase };

std::string dos_path(const fs::path& p) {
    std::string s = "Z:" + p.string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

std::string listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
}

// A session of its own with a file of the folder open.
struct Open {
    uintptr_t s = QXFILE_NONE, f = QXFILE_NONE;
    uint16_t session(const char* user = "CHANGE") { return FILEINIT(0, 0, user, 0, 32, 16, &s); }
    uint16_t open(const fs::path& folder, const char* name, uint16_t share = kExclusive) {
        if (s == QXFILE_NONE)
            if (uint16_t e = session()) return e;
        return FILEOPENFILE(s, dos_path(folder / name).c_str(), share, &f);
    }
    FILEOBJECT* object() const { return reinterpret_cast<FILEOBJECT*>(~f); }
    FILESESSION* sess() const { return reinterpret_cast<FILESESSION*>(~s); }
    uint16_t records(uint32_t* n) {
        *n = 0;
        uint16_t e = FILEREAD(f, QXFILE_NONE, nullptr, 0x01);
        for (; e == 0; e = FILEREAD(f, QXFILE_NONE, nullptr, 0x04)) ++*n;
        return e == 10 ? 0 : e;
    }
    void close() {
        if (f != QXFILE_NONE) FILECLOSEFILE(f);
        f = QXFILE_NONE;
        if (s != QXFILE_NONE) FILETERM(s);
        s = QXFILE_NONE;
    }
};

class FileChanges : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg_ = "/qxchange-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
        qxplat::dos_commit_to_disk(false);
        base_ = dir() / "base";
        fs::create_directories(base_);
        uintptr_t s = QXFILE_NONE, f = QXFILE_NONE, who = 0, seq = 0, note = 0, x = 0;
        ASSERT_EQ(FILEINIT(0, 0, "MAKE", 0, 32, 16, &s), 0);
        ASSERT_EQ(FILECREATEFILE(s, dos_path(base_ / "PEOPLE.QXF").c_str(), 0, "WHO;TXT;10;0;0", nullptr, nullptr,
                                 nullptr, nullptr, &f),
                  0);
        FILENUMFIELD(f, 0, &who);
        ASSERT_EQ(FILEADDFIELD(f, "SEQNO;NML;-0000000000.;1;0", nullptr, nullptr, nullptr, nullptr, &seq), 0);
        ASSERT_EQ(FILEADDFIELD(f, "NOTE;TXT;250;2;0", nullptr, nullptr, nullptr, nullptr, &note), 0);
        ASSERT_EQ(FILEADDINDEX(who, &x), 0);
        ASSERT_EQ(FILEADDINDEX(seq, &x), 0);
        ASSERT_EQ(FILESAVEDEF(f), 0);
        for (int k = 0; k < kRecords; ++k) {
            ASSERT_EQ(FILENEW(f), 0);
            ASSERT_EQ(FILESTRINGASSIGN(who, 0, ("k" + std::to_string(k)).c_str()), 0);
            ASSERT_EQ(FILEASSIGNEXT(seq, 0, QXFILE_INT32, k, 0, nullptr), 0);
            ASSERT_EQ(FILESTRINGASSIGN(note, 0, std::string(size_t(20 + k * 17), 'n').c_str()), 0);
            ASSERT_EQ(FILEWRITE(f, 0), 0);
        }
        ASSERT_EQ(FILECLOSEFILE(f), 0);
        ASSERT_EQ(FILETERM(s), 0);
        ASSERT_EQ(listing(base_), "PEOPLE.1 PEOPLE.2 PEOPLE.QXD PEOPLE.QXF ");
    }
    void TearDown() override {
        qxplat::dos_commit_to_disk(true);
        qxlock::remove_segment(seg_);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }

    // The folder of a run: the file with its records, or (for a file to be
    // made) nothing.
    fs::path prepare(const std::string& name, Op op) {
        const fs::path folder = dir() / name;
        fs::create_directories(folder);
        if (op != Op::make)
            for (const auto& e : fs::directory_iterator(base_)) fs::copy(e.path(), folder / e.path().filename());
        return folder;
    }

    // The operation, in a session of its own; 0 or its error.
    static uint16_t run(const fs::path& folder, Op op) {
        Open o;
        if (op == Op::make) {
            // A file defined from the definition of the base, made as MAKE
            // does: its data file, its definition and its indexes at once.
            if (uint16_t e = o.session()) return e;
            // The reader wants a data file beside the definition.
            fs::copy(fs::path(folder.parent_path() / "base" / "PEOPLE.QXD"), folder / "PEOPLE.QXD");
            std::ofstream(folder / "PEOPLE.QXF").flush();
            FILEOBJECT* f = nullptr;
            uint16_t e = FILENEWOBJ(o.sess(), dos_path(folder / "PEOPLE.QXF").c_str(), nullptr, nullptr, 0, nullptr,
                                    &f, 0);
            if (!e) e = FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr);
            fs::remove(folder / "PEOPLE.QXD");
            fs::remove(folder / "PEOPLE.QXF");
            if (e) return e;
            for (LISTNODE* n = f->indexes.first; n; n = n->next) reinterpret_cast<INDEXREC*>(n)->flags |= IX_BUILD;
            e = FILECREATEDATA(f, nullptr, 15);
            const uint16_t c = FILECLOSEFREE(f, 0);
            o.close();
            return e ? e : c;
        }
        if (uint16_t e = o.open(folder, "PEOPLE.QXF")) return e;
        FILEOBJECT* f = o.object();
        const std::string dir = f->directory ? f->directory : "";
        uint16_t e = 0;
        switch (op) {
            case Op::rename:
                e = FILERENAMEFILE(f, "MOVED", "MOVED", dir.c_str());
                if (!e) o.f = QXFILE_NONE;  // the object is gone
                break;
            case Op::clone: {
                FILEOBJECT* copy = nullptr;
                e = FILECLONEFILE(f, "COPY", dir.c_str(), nullptr, 1, &copy);
                if (!e) e = FILECLOSEFREE(copy, 0);
                break;
            }
            case Op::build: {
                uintptr_t note = QXFILE_NONE, x = QXFILE_NONE;
                e = FILENUMFIELD(o.f, 2, &note);
                if (!e) e = FILEADDINDEX(note, &x);
                if (!e) e = FILESAVEDEF(o.f);
                break;
            }
            case Op::erase:
                e = FILECLOSEFREE(f, 1);
                o.f = QXFILE_NONE;
                break;
            case Op::make: break;
        }
        o.close();
        return e;
    }

    // What the folder shows before and after the operation.
    static std::string before(Op op) {
        return op == Op::make ? "" : "PEOPLE.1 PEOPLE.2 PEOPLE.QXD PEOPLE.QXF ";
    }
    static std::string after(Op op) {
        switch (op) {
            case Op::make: return "PEOPLE.1 PEOPLE.2 PEOPLE.QXD PEOPLE.QXF ";
            case Op::rename: return "MOVED.1 MOVED.2 MOVED.QXD MOVED.QXF ";
            case Op::clone: return "COPY.1 COPY.2 COPY.QXD COPY.QXF PEOPLE.1 PEOPLE.2 PEOPLE.QXD PEOPLE.QXF ";
            case Op::build: return "PEOPLE.1 PEOPLE.2 PEOPLE.3 PEOPLE.QXD PEOPLE.QXF ";
            case Op::erase: return "";
        }
        return "";
    }

    // Opens the file of a run again as another copy (the first open settles
    // what the run left): whole, its records as they were, and the folder
    // holding the files of the state before the operation or after it and
    // nothing else. Empty when all is well, else what is wrong.
    static std::string check(const fs::path& folder, Op op, bool* done) {
        const char* names[] = {"PEOPLE.QXF", "MOVED.QXF", "COPY.QXF"};
        std::string report;
        for (const char* name : names) {
            Open o;
            const uint16_t e = o.open(folder, name);
            if (e) {
                o.close();
                if (fs::exists(folder / name)) return std::string(name) + " does not open: " + std::to_string(e);
                continue;
            }
            if (uint16_t v = qx::fe::verify_file(o.object(), &report))
                return std::string(name) + " damaged (" + std::to_string(v) + "): " + report;
            uint32_t n = 0;
            if (uint16_t r = o.records(&n)) return std::string(name) + " does not read: " + std::to_string(r);
            const uint32_t want = std::string(name) == "COPY.QXF" || op == Op::make ? 0 : kRecords;
            if (n != want) return std::string(name) + " holds " + std::to_string(n) + " records";
            uint32_t indexes = 0;
            FILECOUNTINDEXES(o.f, &indexes);
            if (indexes != 2 && !(op == Op::build && indexes == 3))
                return std::string(name) + " has " + std::to_string(indexes) + " indexes";
            o.close();
        }
        const std::string now = listing(folder);
        *done = now == after(op);
        if (!*done && now != before(op)) return "the folder holds " + now;
        return "";
    }

    // Calls of the seam the operation makes.
    uint64_t calls(Op op) {
        const fs::path folder = prepare("count", op);
        qxtest::Copy copy([&](qxtest::Channel& ch) {
            const uint64_t at = qxplat::dos_fault_count();
            const uint16_t e = run(folder, op);
            ch.send(e);
            ch.send(uint32_t(qxplat::dos_fault_count() - at));
        });
        EXPECT_EQ(copy.recv(), 0u);
        const uint32_t n = copy.recv();
        EXPECT_EQ(copy.wait(), 0);
        bool done = false;
        EXPECT_EQ(check(folder, op, &done), "");
        EXPECT_TRUE(done);
        fs::remove_all(folder);
        return n;
    }

    // Stops the operation at every call of the seam in turn.
    void walk(Op op) {
        const uint64_t total = calls(op);
        ASSERT_GT(total, 3u);
        ASSERT_LT(total, 2000u);
        int done = 0, undone = 0;
        for (uint64_t n = 1; n <= total; ++n) {
            SCOPED_TRACE("stopped at call " + std::to_string(n) + " of " + std::to_string(total));
            const fs::path folder = prepare("n" + std::to_string(n), op);
            qxtest::Copy copy([&](qxtest::Channel&) {
                qxplat::dos_fault_at(n, DosFault::stop);
                ::_exit(run(folder, op) ? 1 : 0);
            });
            EXPECT_EQ(copy.wait(), 128 + SIGKILL);
            bool changed = false;
            EXPECT_EQ(check(folder, op, &changed), "");
            (changed ? done : undone)++;
            fs::remove_all(folder);
            if (HasFailure()) return;
        }
        EXPECT_GT(undone, 0);
        EXPECT_GT(done, 0);
        static const char* const names[] = {"make", "rename", "copy of the definition", "index build", "erase"};
        std::printf("[ walk ] %s: %u stopping points, %d before, %d after\n", names[int(op)], unsigned(total), undone,
                    done);
    }

    fs::path base_;
    std::string seg_;
};

TEST_F(FileChanges, AFileMadeStoppedAnywhere) {
    walk(Op::make);
}

TEST_F(FileChanges, AFileRenamedStoppedAnywhere) {
    walk(Op::rename);
}

TEST_F(FileChanges, ACopyOfTheDefinitionStoppedAnywhere) {
    walk(Op::clone);
}

TEST_F(FileChanges, AnIndexBuiltStoppedAnywhere) {
    walk(Op::build);
}

TEST_F(FileChanges, AFileErasedStoppedAnywhere) {
    walk(Op::erase);
}

// ---------------------------------------------------------------------------
// Change records made by hand.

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

constexpr uint32_t kNonce = 0x5EED0003u;

std::string record_header(uint16_t version = 1) {
    const std::string h = "QXW1" + le(version, 2) + le(0, 2) + le(kNonce, 4);
    return h + le(crc32_of(0, h), 4);
}

// An entry: kind 1 temporary, 2 made, 3 move, 4 drop, 5 finished.
std::string entry(uint8_t kind, const std::vector<std::string>& texts, bool wrong_check = false) {
    std::string b(1, char(kind));
    for (const std::string& t : texts) b += char(t.size()) + t;
    uint32_t check = crc32_of(crc32_of(0, le(kNonce, 4)), b);
    if (wrong_check) check ^= 1;
    return b + le(check, 4);
}

// Records a copy might find in a folder, made by hand: only the entries up
// to the first that is not a sound entry naming a database file of the
// folder count. The others (a path, another folder, another kind of file, a
// wildcard, a wrong check, one cut short) do nothing, and neither does
// anything after them.
TEST_F(FileChanges, ARecordMadeByHandDoesNothingButToTheDatabaseFilesOfItsFolder) {
    // PEOPLE.7 is a database file of the folder that the definition does
    // not list; OTHER.TXT is no database file.
    const std::string kept = "OTHER.TXT PEOPLE.1 PEOPLE.2 PEOPLE.7 PEOPLE.QXD PEOPLE.QXF ";
    const std::string dropped = "OTHER.TXT PEOPLE.1 PEOPLE.2 PEOPLE.QXD PEOPLE.QXF ";
    const struct {
        const char* what;
        std::string record;
        std::string left;  // the folder once PEOPLE has been opened
    } cases[] = {
        {"a finished change drops a database file", record_header() + entry(4, {"PEOPLE.7"}) + entry(5, {}),
         dropped},
        {"another kind of file", record_header() + entry(4, {"OTHER.TXT"}) + entry(4, {"PEOPLE.7"}) + entry(5, {}),
         kept},
        {"a path", record_header() + entry(4, {"..\\PEOPLE.7"}) + entry(4, {"PEOPLE.7"}) + entry(5, {}), kept},
        {"a drive", record_header() + entry(4, {"Z:PEOPLE.7"}) + entry(4, {"PEOPLE.7"}) + entry(5, {}), kept},
        {"a wildcard", record_header() + entry(1, {"PEO*"}) + entry(4, {"PEOPLE.7"}) + entry(5, {}), kept},
        {"index number 0", record_header() + entry(4, {"PEOPLE.0"}) + entry(4, {"PEOPLE.7"}) + entry(5, {}), kept},
        {"a name too long", record_header() + entry(4, {"PEOPLEPEOPLE.7"}) + entry(4, {"PEOPLE.7"}) + entry(5, {}),
         kept},
        {"a wrong check", record_header() + entry(4, {"PEOPLE.7"}, true) + entry(5, {}), kept},
        {"cut short", record_header() + entry(4, {"PEOPLE.7"}) + entry(5, {}).substr(0, 3), kept},
        {"a length past the end", record_header() + std::string("\x04\x40PEOPLE.7"), kept},
        {"another version", record_header(2) + entry(4, {"PEOPLE.7"}) + entry(5, {}), kept},
        {"a header with a wrong check", record_header().substr(0, 15) + "x" + entry(4, {"PEOPLE.7"}) + entry(5, {}),
         kept},
        // Not finished: the rename is put back, what it made goes.
        {"a change not finished", record_header() + entry(2, {"PEOPLE.7"}) + entry(3, {"PEOPLE.2", "AWAY.2"}),
         dropped},
        {"a temporary base", record_header() + entry(1, {"PEOPLE"}), "OTHER.TXT "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = prepare("hand", Op::build);
        std::ofstream(folder / "OTHER.TXT") << "not a database file";
        std::ofstream(folder / "PEOPLE.7") << "not listed";
        if (std::string(c.what) == "a change not finished") fs::rename(folder / "PEOPLE.2", folder / "AWAY.2");
        std::ofstream(folder / "EVIL.QXW", std::ios::binary) << c.record;
        Open o;
        o.open(folder, "PEOPLE.QXF");
        o.close();
        EXPECT_EQ(listing(folder), c.left);
        fs::remove_all(folder);
    }
}

// A change that another copy runs refuses an open of a file it names, as an
// open for exclusive use does (naming the holder), and nothing else of the
// folder; once that copy is gone the next open settles what it left.
TEST_F(FileChanges, AnOpenIsRefusedWhileAnotherCopysChangeNamesTheFile) {
    const fs::path folder = prepare("live", Op::build);
    {
        Open o;
        ASSERT_EQ(o.session(), 0);
        ASSERT_EQ(FILECREATEFILE(o.s, dos_path(folder / "OTHER.QXF").c_str(), 0, "A;TXT;5;0;0", nullptr, nullptr,
                                 nullptr, nullptr, &o.f),
                  0);
        o.close();
    }
    qxtest::Copy holder([&](qxtest::Channel& ch) {
        Open o;
        if (o.session("HOLDER")) ::_exit(2);
        qx::fe::FileChange* c = nullptr;
        const std::string dir = dos_path(folder) + "\\";
        if (qx::fe::change_begin(o.sess(), dir, "PEOPLE", &c)) ::_exit(3);
        if (qx::fe::change_plan(c, {{dir + "PEOPLE.QXO", dir + "AWAY.QXO"}}, {})) ::_exit(4);
        ch.send(1);
        ch.recv();  // stopped here
        ::_exit(0);
    });
    ASSERT_EQ(holder.recv(), 1u);
    {
        Open o;
        EXPECT_EQ(o.open(folder, "PEOPLE.QXF", kShared), 131);
        EXPECT_STREQ(o.sess()->error_text, "HOLDER");
        o.close();
        EXPECT_EQ(o.open(folder, "OTHER.QXF", kShared), 0);
        o.close();
    }
    holder.kill9();
    {
        Open o;
        EXPECT_EQ(o.open(folder, "PEOPLE.QXF", kShared), 0);
        o.close();
    }
    EXPECT_EQ(listing(folder), "OTHER.QXD OTHER.QXF PEOPLE.1 PEOPLE.2 PEOPLE.QXD PEOPLE.QXF ");
}

}  // namespace
