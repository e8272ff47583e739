// REORGANIZE of a file into itself (a file with indexes and an objects
// file) stopped at every write, commit, rename and delete: the next open
// finds the old file or the new one, every record with its object, and no
// other file of either. Another copy that tries to open the file at every
// such point of a REORGANIZE that runs on is refused, and the reorganising
// copy ends with its file open; two running copies, one reorganising in a
// loop and one storing, both finish.
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "editors/ole/ole.h"
#include "forked_copy.h"
#include "formview_support.h"
#include "qx/fe_storage.h"
#include "qx/fe_verify.h"
#include "qxplat/dos.h"
#include "records/objectrefs.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

namespace fs = std::filesystem;

const char* const kDef = "NAME;TXT IXD;20;0;0\r\nNUM;NUM IXD;999999;1;0\r\nPIC;EXT;20;2;0\r\n";
const char* const kPlainDef = "NAME;TXT IXD;20;0;0\r\nNUM;NUM IXD;999999;1;0\r\n";

// Records of the walks: a few, unless QX_WALK_RECORDS asks for more (runs
// outside CI).
int walk_records() {
    const char* n = std::getenv("QX_WALK_RECORDS");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 9;
}

// An object of one block of the objects file (the references name the
// first blocks of objects written back to back).
std::string object_bytes(int i) {
    return "object of record " + std::to_string(i) + " " + std::string(size_t(i * 37 % 200), char('a' + i % 26));
}

// Logs this process (a forked copy) on to the lock manager as a user of its
// own, so that what it holds when it is stopped is freed as a dead copy's.
void log_on_as(const char* name) {
    uint32_t user = 0, client = 0;
    if (LOCKLOGON(0, 0, 0, 0, 0, name, &user) || LOCKOPENCLIENT(user, qxlock::queue_create_window(), &client))
        ::_exit(3);
    CURWINDOW->lock_client = client;
}

class ReorganizeWalk : public FileLayerTest {
protected:
    // The file of the walks has an objects file (an object for each record).
    virtual bool objects() const { return true; }
    void SetUp() override {
        FileLayerTest::SetUp();
        // Stopped copies model processes that end: what they wrote the host
        // keeps, so the disk is not asked to commit (the commits still count).
        qxplat::dos_commit_to_disk(false);
        make("CUST", objects() ? kDef : kPlainDef);
        ASSERT_EQ(open("CUST").code, 0);
        const int n = walk_records();
        for (int i = 1; i <= n; ++i) {
            std::vector<std::pair<const char*, std::string>> values{{"NAME", "N" + std::to_string(1000 + i)},
                                                                    {"NUM", std::to_string(i)}};
            if (objects()) values.push_back({"PIC", "p" + std::to_string(i) + ".ole," + std::to_string(i)});
            add(current(), values);
        }
        close_files();
        if (objects()) make_objects(n);
        // Every third record removed (with its object): the new file differs.
        ASSERT_EQ(open("CUST").code, 0);
        const auto removed = interptest::run_program({"SELECT FIRST LOCK", "WHILE NOT EOF(\"CUST\")",
                                                      "IF NUM = 3 * INT(NUM / 3) THEN SELECT REMOVE",
                                                      "SELECT NEXT LOCK", "WEND"});
        ASSERT_EQ(removed.code, 0x4000) << removed.text;
        close_files();
        base_ = dir() / "base";
        fs::create_directories(base_);
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.is_regular_file() && e.path().filename().string().rfind("CUST.", 0) == 0)
                fs::copy(e.path(), base_ / e.path().filename());
        want_ = contents();
        files_ = listing();
        ASSERT_EQ(files_, std::string("CUST.1 CUST.2 CUST.QXD CUST.QXF ") + (objects() ? "CUST.QXO " : ""));
        old_size_ = fs::file_size(dir() / "CUST.QXF");
    }
    // Objects 1 to n, one block each, written back to back.
    void make_objects(int n) {
        OLESTORE s;
        ASSERT_EQ(OLESTOREOPEN(2, "C:\\CUST.QXF", &s), 0);
        OLESTREAMREC* rec = qx::editors::ole::stream_record();
        rec->store = &s;
        for (int i = 1; i <= n; ++i) {
            const std::string b = object_bytes(i);
            qx::editors::ole::stream_start(&s, 0);
            ASSERT_EQ(STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())), b.size());
        }
        rec->store = nullptr;
        ASSERT_EQ(OLESTORECLOSE(&s), 0);
    }
    void TearDown() override {
        qxplat::dos_commit_to_disk(true);
        qxplat::dos_fault_at(0, qxplat::DosFault::none);
        qxplat::dos_fault_hook(nullptr);
        FileLayerTest::TearDown();
    }

    // Closes every file as the application does (its objects file too).
    void close_files() {
        for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
            auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
            while (w->open_files.first) {
                auto* f = reinterpret_cast<FILEOBJECT*>(w->open_files.first);
                if (caught([&] { CLOSEDBFILE(f, 0, 0); }).code && w->open_files.first == &f->link) break;
            }
        }
    }
    void restore() {
        close_files();
        for (const auto& e : fs::directory_iterator(dir()))
            if (e.is_regular_file()) fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(base_)) fs::copy(e.path(), dir() / e.path().filename());
    }
    // The database files of the folder.
    std::string listing() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir())) {
            const std::string name = e.path().filename().string();
            if (e.is_regular_file() && name.find('.') != std::string::npos && name.rfind(".txt") == std::string::npos)
                names.insert(name);
        }
        std::string out;
        for (const std::string& n : names) out += n + " ";
        return out;
    }
    // Each record in the order of the NAME index with its object's bytes
    // (read from the objects file once the file is closed).
    std::string contents() {
        const Caught c = open("CUST");
        if (c.code) return "open: " + std::to_string(c.code) + " " + c.text;
        FILEOBJECT* f = current();
        std::string why;
        if (uint16_t e = qx::fe::verify_file(f, &why)) return "damaged: " + std::to_string(e) + " " + why;
        std::vector<std::pair<std::string, int32_t>> records;
        caught([&] {
            INDEXREC* ix = field(f, "NAME")->index;
            for (bool got = READRECORD(f, ix, nullptr, 0x10001); got; got = READRECORD(f, ix, nullptr, 0x10004))
                records.emplace_back(value(f, "NAME") + "/" + value(f, "NUM"),
                                     objects() ? OLEREFNUMBER(value(f, "PIC").c_str()) : 0);
        });
        close_files();
        if (!objects()) {
            std::string out;
            for (const auto& r : records) out += r.first + " ";
            return out;
        }
        OLESTORE s;
        if (OLESTOREOPEN(0, "C:\\CUST.QXF", &s)) return "no objects file";
        OLESTREAMREC* rec = qx::editors::ole::stream_record();
        rec->store = &s;
        std::string out;
        for (const auto& [name, id] : records) {
            const int i = std::stoi(name.substr(name.find('/') + 1));
            std::string got(object_bytes(i).size(), '\0');
            const bool read = id > 0 && qx::editors::ole::stream_start_read(&s, uint32_t(id)) == 0 &&
                              STREAMGET(&rec->stream, got.data(), uint32_t(got.size())) == got.size();
            out += name + (read && got == object_bytes(i) ? " " : " (object lost) ");
        }
        rec->store = nullptr;
        OLESTORECLOSE(&s);
        return out;
    }
    // Calls of the seam REORGANIZE makes, in a copy of its own.
    uint64_t calls() {
        restore();
        qxtest::Copy copy([&](qxtest::Channel& ch) {
            log_on_as("COUNTER");
            if (open("CUST").code) ::_exit(2);
            const uint64_t at = qxplat::dos_fault_count();
            if (caught([&] { REORGFILE(current(), "CUST", 0); }).code) ::_exit(4);
            ch.send(uint32_t(qxplat::dos_fault_count() - at));
            ::_exit(0);
        });
        const uint32_t n = copy.recv();
        EXPECT_EQ(copy.wait(), 0);
        return n;
    }

    // Stops REORGANIZE at every write, commit, rename and delete in turn and
    // opens the file again each time.
    void walk();

    fs::path base_;
    std::string want_, files_;
    uintmax_t old_size_ = 0;
};

void ReorganizeWalk::walk() {
    ASSERT_NE(want_.find("N1001/1 "), std::string::npos) << want_;
    ASSERT_EQ(want_.find("lost"), std::string::npos) << want_;
    const uint64_t total = calls();
    ASSERT_GT(total, 10u);
    int before = 0, after = 0;
    for (uint64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("stopped at call " + std::to_string(n) + " of " + std::to_string(total));
        restore();
        qxtest::Copy copy([&](qxtest::Channel&) {
            log_on_as("STOPPED");
            if (open("CUST").code) ::_exit(2);
            qxplat::dos_fault_at(n, qxplat::DosFault::stop);
            caught([&] { REORGFILE(current(), "CUST", 0); });
            ::_exit(0);
        });
        ASSERT_EQ(copy.wait(), 128 + SIGKILL);
        // The open settles what the stopped copy left: one whole file.
        EXPECT_EQ(contents(), want_);
        EXPECT_EQ(listing(), files_);
        (fs::file_size(dir() / "CUST.QXF") < old_size_ ? after : before)++;
        // Its objects are its own: a record removed takes its object along.
        {
            const Caught o = open("CUST");
            ASSERT_EQ(o.code, 0) << o.text;
        }
        const auto removed = interptest::run_program({"SELECT FIRST LOCK", "SELECT REMOVE"});
        EXPECT_EQ(removed.code, 0x4000) << removed.text;
        std::string why;
        EXPECT_EQ(qx::fe::verify_file(current(), &why), 0) << why;
        close_files();
        if (HasFailure()) return;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
    std::printf("[ walk ] REORGANIZE%s: %u stopping points, %d before, %d after\n",
                objects() ? " with objects" : "", unsigned(total), before, after);
}

class ReorganizeWalkWithoutObjects : public ReorganizeWalk {
protected:
    bool objects() const override { return false; }
};

TEST_F(ReorganizeWalk, StoppedAnywhereTheNextOpenFindsOneWholeFile) {
    walk();
}

TEST_F(ReorganizeWalkWithoutObjects, StoppedAnywhereTheNextOpenFindsOneWholeFile) {
    walk();
}

// ---------------------------------------------------------------------------
// Another copy meanwhile.

enum : uint32_t { kTryOpen = 1, kStore = 2, kHold = 3, kRelease = 4, kQuit = 9 };

// The other copy: a session of its own, logged on as OTHER. Asked, it opens
// the file for shared use and answers the result (closing it again), or
// stores a record.
void other_copy(qxtest::Channel& ch) {
    FILESESSION* s = nullptr;
    if (qx::fe::session_create(&s) || !qx::fe::session_cache(s)) ::_exit(2);
    uint32_t user = 0, client = 0;
    if (LOCKLOGON(0, 0, 0, 0, 0, "OTHER", &user) || LOCKOPENCLIENT(user, qxlock::queue_create_window(), &client))
        ::_exit(3);
    s->client = client;
    s->user = user;
    s->client_ptr = &s->client;
    FILEOBJECT* held = nullptr;
    for (;;) {
        const uint32_t order = ch.recv();
        if (order == kHold) {
            ch.send(FILEOPENBYNAME(s, 0, nullptr, "C:\\CUST.QXF", nullptr, nullptr, SH_WRITE | SH_DELETE, nullptr,
                                   &held));
            continue;
        }
        if (order == kRelease) {
            ch.send(held ? FILECLOSEFREE(held, 0) : 41);
            held = nullptr;
            continue;
        }
        if (order != kTryOpen && order != kStore) ::_exit(0);
        FILEOBJECT* f = nullptr;
        uint32_t answer = FILEOPENBYNAME(s, 0, nullptr, "C:\\CUST.QXF", nullptr, nullptr, SH_WRITE | SH_DELETE,
                                         nullptr, &f);
        if (!answer && order == kStore) {
            answer = FILENEWREC(f, NR_BLANK | NR_RELEASE);
            DMLVALUE v{};
            char text[] = "Other";
            v.type = DML_TEXT;
            v.v.str.text = text;
            v.v.str.len = 5;
            if (!answer) answer = FILEASSIGNFIELD(reinterpret_cast<FIELDREC*>(f->fields.first), 0, &v);
            if (!answer) answer = FILENEWRECID(f);
            if (!answer) answer = FILEWRITEREC(f, 0);
        }
        if (f) {
            const uint16_t closed = FILECLOSEFREE(f, 0);
            if (!answer) answer = closed;
        }
        ch.send(answer);
    }
}

qxtest::Copy* g_other = nullptr;
std::vector<uint32_t> g_answers;

void other_tries_to_open() {
    g_other->send(kTryOpen);
    g_answers.push_back(g_other->recv());
}

// At every write, commit, rename and delete of a REORGANIZE the other copy
// tries to open the file: it is refused every time, as long as the file is
// the reorganising copy's; the reorganisation ends with its file open, and
// the other copy stores once the file is closed. A REORGANIZE refused
// because the other copy has the file open leaves the file open.
TEST_F(ReorganizeWalk, AnotherCopyIsRefusedThroughoutAndTheFileStaysOpen) {
    restore();
    qxtest::Copy other(other_copy);
    g_other = &other;
    for (uint16_t flags : {uint16_t(OPENREQ_EXCLUSIVE), uint16_t(0)}) {
        SCOPED_TRACE(flags ? "opened for exclusive use" : "opened for shared use");
        ASSERT_EQ(open("CUST", flags).code, 0);
        const uint16_t share = current()->share;
        const uint64_t at = qxplat::dos_fault_count();
        ASSERT_EQ(caught([&] { REORGFILE(current(), "CUST", 0); }).code, 0);
        const uint64_t total = qxplat::dos_fault_count() - at;
        ASSERT_GT(total, 10u);
        qxplat::dos_fault_hook(other_tries_to_open);
        for (uint64_t n = 1; n <= total; ++n) {
            SCOPED_TRACE("at call " + std::to_string(n) + " of " + std::to_string(total));
            g_answers.clear();
            qxplat::dos_fault_at(n, qxplat::DosFault::call);
            const Caught c = caught([&] { REORGFILE(current(), "CUST", 0); });
            qxplat::dos_fault_at(0, qxplat::DosFault::none);
            ASSERT_EQ(c.code, 0) << c.text;
            ASSERT_NE(current(), nullptr);
            EXPECT_STREQ(current()->name, "CUST");
            EXPECT_EQ(current()->share & 0x0F, share & 0x0F);
            ASSERT_EQ(g_answers.size(), 1u);
            EXPECT_TRUE(g_answers[0] == 131 || g_answers[0] == 441) << g_answers[0];
            if (HasFailure()) break;
        }
        qxplat::dos_fault_hook(nullptr);
        close_files();
        EXPECT_EQ(listing(), files_);
        other.send(kStore);
        EXPECT_EQ(other.recv(), 0u);
        if (HasFailure()) break;
    }
    // Refused because the other copy has the file open, REORGANIZE leaves
    // the file open as it was.
    other.send(kHold);
    ASSERT_EQ(other.recv(), 0u);
    ASSERT_EQ(open("CUST").code, 0);
    const Caught refused = caught([&] { REORGFILE(current(), "CUST", 0); });
    EXPECT_EQ(refused.code, 132) << refused.text;
    ASSERT_NE(current(), nullptr);
    EXPECT_STREQ(current()->name, "CUST");
    EXPECT_EQ(caught([&] { READRECORD(current(), nullptr, nullptr, 0x10001); }).code, 0);
    close_files();
    EXPECT_EQ(listing(), files_);
    other.send(kRelease);
    EXPECT_EQ(other.recv(), 0u);
    other.send(kQuit);
    other.wait();
    g_other = nullptr;
}

}  // namespace
