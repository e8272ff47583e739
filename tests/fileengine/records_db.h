// A database file of people made in the test's folder (drive D:), opened in a
// session logged on to a lock-manager segment of the test's own.
#pragma once
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fe_support.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/lock.h"
#include "qxplat/dos.h"

namespace fetest {

class PeopleTest : public qxtest::TempDirTest {
protected:
    // Share mode for reopening PEOPLE after it is built; the build itself uses SH_WRITE alone.
    static constexpr uint16_t kShare = SH_WRITE | SH_DENYWRITE | SH_DELETE;

    void SetUp() override {
        TempDirTest::SetUp();
        // The process id plus a random number keeps this segment name apart from other test
        // processes and from earlier tests in the same process, so each test starts on empty lock
        // tables.
        std::random_device rd;
        seg_ = "/qxfe4-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
        ASSERT_EQ(qxplat::dos_map_drive(3, dir().c_str()), 0);
        qx::fe::set_password_hash_limits(0, 0);
        ASSERT_EQ(qx::fe::session_create(&session), 0);
        ASSERT_NE(qx::fe::session_cache(session), nullptr);
        window = qxlock::queue_create_window();
        // Logs on as TESTER and opens a client on the window; both ids go into the session so
        // later file calls made through it run as this client.
        ASSERT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "TESTER", &user), 0);
        ASSERT_EQ(LOCKOPENCLIENT(user, window, &client), 0);
        session->client = client;
        session->user = user;
    }
    void TearDown() override {
        // file stays null when create was never called or stopped before its open, so only an
        // opened file is closed.
        if (file) FILECLOSEFREE(file, 0);
        qx::fe::session_cache_free(session);
        qx::fe::session_destroy(session);
        LOCKCLOSECLIENT(client);
        LOCKLOGOFF(user);
        qxlock::queue_destroy_window(window);
        // The segment is removed only after the client is closed and the user logged off.
        qxlock::remove_segment(seg_);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }
    // Creates PEOPLE with the definition given and opens it.
    void create(const std::string& def) {
        // The .QXD holds the definition; an empty .QXF stands in place while the object is named
        // and the definition read, and is deleted before FILECREATEDATA so that call makes the
        // data file afresh.
        write_file(dir() / "PEOPLE.QXD", def);
        write_file(dir() / "PEOPLE.QXF", "");
        FILEOBJECT* f = nullptr;
        ASSERT_EQ(FILENEWOBJ(session, "D:\\PEOPLE.QXF", nullptr, nullptr, 0, nullptr, &f, 0), 0);
        // Reads PEOPLE.QXD through the three callbacks that add field, index and field-reference
        // nodes to f; a failure prints the session's error text.
        ASSERT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0)
            << session->error_text;
        std::filesystem::remove(dir() / "PEOPLE.QXF");
        ASSERT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 0) << session->error_text;
        // The building object is closed and freed, and the tests work on a second object opened by
        // name with kShare.
        ASSERT_EQ(FILECLOSEFREE(f, 0), 0);
        ASSERT_EQ(FILEOPENBYNAME(session, 0, nullptr, "D:\\PEOPLE.QXF", nullptr, nullptr, kShare, nullptr, &file),
                  0)
            << session->error_text;
        ASSERT_EQ(file->state, FS_READY);
    }
    // Case-sensitive linear search; fields are list nodes, so a LISTNODE pointer is cast straight
    // to FIELDREC. A missing name records a test failure and returns null.
    FIELDREC* field(const char* name) {
        for (LISTNODE* n = file->fields.first; n; n = n->next)
            if (std::strcmp(reinterpret_cast<FIELDREC*>(n)->name, name) == 0) return reinterpret_cast<FIELDREC*>(n);
        ADD_FAILURE() << "no field " << name;
        return nullptr;
    }
    // Unlike field, a miss records no failure: null comes back when no index has a key field of
    // that name, or an index has no key field at all.
    INDEXREC* index_on(const char* name) {
        for (LISTNODE* n = file->indexes.first; n; n = n->next) {
            auto* x = reinterpret_cast<INDEXREC*>(n);
            if (x->key_field && std::strcmp(x->key_field->name, name) == 0) return x;
        }
        return nullptr;
    }
    // The value points into t's own buffer, so t must outlive the FILEASSIGNFIELD call; the length
    // is cast to 16 bits.
    uint16_t assign_text(const char* name, const std::string& t) {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(t.c_str());
        v.v.str.len = uint16_t(t.size());
        return FILEASSIGNFIELD(field(name), 0, &v);
    }
    // DML_FLOAT keeps d as a double; any other type stores d truncated toward zero, so 41.9
    // becomes 41 and -2.7 becomes -2.
    uint16_t assign_number(const char* name, uint16_t type, double d) {
        DMLVALUE v{};
        v.type = type;
        if (type == DML_FLOAT) v.v.real = d;
        else v.v.i32 = int32_t(d);
        return FILEASSIGNFIELD(field(name), 0, &v);
    }
    std::string text(const char* name) {
        char buf[128];
        // Any nonzero result from FILEVALUETEXT gives "?", so a failed conversion shows up inside
        // compared name lists.
        if (FILEVALUETEXT(field(name), 0, buf, sizeof buf)) return "?";
        return buf;
    }
    // Names of every record read through an index (or in storage order).
    std::vector<std::string> walk(INDEXREC* x, const char* shown = "NAME") {
        std::vector<std::string> out;
        // Reads RD_FIRST then RD_NEXT until a nonzero result; the walk must stop on 10, and any
        // other result fails the test while the names read so far are still returned.
        uint16_t r = FILEREADREC(file, x, nullptr, RD_FIRST, 0);
        while (r == 0) {
            out.push_back(text(shown));
            r = FILEREADREC(file, x, nullptr, RD_NEXT, 0);
        }
        EXPECT_EQ(r, 10);
        return out;
    }
    // Reads the record with a key through an index; 10 when the key is absent
    // (the record of the next key, or the last record, is then current).
    uint16_t find(INDEXREC* x, const std::string& key) {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(key.c_str());
        v.v.str.len = uint16_t(key.size());
        // One byte beyond KEYIMAGE_MAX; k starts with 0 as its first member and points at this
        // stack buffer, which FILEKEYFROMVALUE fills from v.
        uint8_t bytes[KEYIMAGE_MAX + 1];
        KEYIMAGE k{0, bytes};
        EXPECT_EQ(FILEKEYFROMVALUE(x, &v, &k), 0);
        // RD_FIRST given a key image reads from that key instead of from the start of the index.
        return FILEREADREC(file, x, &k, RD_FIRST, 0);
    }

    std::string seg_;
    FILESESSION* session = nullptr;
    LOCKHWND window = 0;
    // All ones until LOCKLOGON and LOCKOPENCLIENT fill user and client in.
    uint32_t user = 0xFFFFFFFFu;
    uint32_t client = 0xFFFFFFFFu;
    FILEOBJECT* file = nullptr;
};

}  // namespace fetest
