// Database files made in a test's folder (mapped to drive D:), a lock-manager
// segment of the test's own, and forked copies that talk through pipes.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "fe_support.h"
#include "qx/fe_records.h"
#include "forked_copy.h"
#include "qx/lock.h"
#include "qxplat/dos.h"

namespace fetest {

using qxtest::Channel;
using qxtest::Copy;

// Helpers for record tests with several lock-manager users. User bundles one session with a logon,
// a client and a notification window; RecordTest gives each test a private lock segment and a D:
// drive over its folder with ALICE logged on as me, and make builds closed databases there from a
// definition such as kDefinition. The free functions work directly on an open file's field list:
// field_of finds a field, text_of reads its stored bytes, set_text writes them, and write_new sets
// NAME and writes the image as a new record between FILEBEGINUPDATE and FILEENDUPDATE.
inline const char* kDefinition = "NAME;TXT;20;0;0\r\nCITY;TXT;10;1;0\r\n";

// A session logged on to the lock manager under a user name.
struct User {
    FILESESSION* session = nullptr;
    uint32_t user = 0xFFFFFFFFu;
    uint32_t client = 0xFFFFFFFFu;
    LOCKHWND window = 0;
    // Stops at the first failing step and returns false, keeping the parts made so far; the window
    // must exist before LOCKOPENCLIENT, and notification is enabled on the client before the ids
    // go into the session.
    bool start(const char* name) {
        if (qx::fe::session_create(&session)) return false;
        if (!qx::fe::session_cache(session)) return false;
        window = qxlock::queue_create_window();
        if (LOCKLOGON(0, 0, 0, 0, 0, name, &user)) return false;
        if (LOCKOPENCLIENT(user, window, &client)) return false;
        if (LOCKENABLENOTIFY(client)) return false;
        session->client = client;
        session->user = user;
        return true;
    }
    // Another window of the same user.
    bool start_window(const User& of) {
        if (qx::fe::session_create(&session)) return false;
        if (!qx::fe::session_cache(session)) return false;
        window = qxlock::queue_create_window();
        // Takes of's user id without a new logon, so stopping this User with stop(false) keeps
        // that logon alive for of.
        user = of.user;
        if (LOCKOPENCLIENT(user, window, &client)) return false;
        if (LOCKENABLENOTIFY(client)) return false;
        session->client = client;
        session->user = user;
        return true;
    }
    // Returns at once when session is null, so a second stop does nothing; the session goes first,
    // then the client, the logon only when logoff is true, then the window.
    void stop(bool logoff = true) {
        if (!session) return;
        qx::fe::session_cache_free(session);
        qx::fe::session_destroy(session);
        session = nullptr;
        LOCKCLOSECLIENT(client);
        if (logoff) LOCKLOGOFF(user);
        qxlock::queue_destroy_window(window);
    }
    std::string error() const { return session->error_text; }
    // Builds D:\<base>.QXF from base; pass, when given, is handed to FILEOPENBYNAME as the
    // password callback.
    uint16_t open(const std::string& base, uint16_t share, FILEOBJECT** f, PASSWCALLBACK pass = nullptr) {
        return FILEOPENBYNAME(session, 0, nullptr, ("D:\\" + base + ".QXF").c_str(), nullptr, nullptr, share,
                              pass, f);
    }
};

// Case-sensitive linear search that returns null on a miss without recording a failure.
inline FIELDREC* field_of(FILEOBJECT* f, const char* name) {
    for (LISTNODE* n = f->fields.first; n; n = n->next)
        if (std::strcmp(reinterpret_cast<FIELDREC*>(n)->name, name) == 0)
            return reinterpret_cast<FIELDREC*>(n);
    return nullptr;
}

// A field's text.
inline std::string text_of(FILEOBJECT* f, const char* field) {
    FIELDREC* fld = field_of(f, field);
    if (!fld) return "?";
    // A null value buffer or the FA_NOVALUE flag reads as empty; otherwise the stored bytes are
    // taken as a NUL-terminated string.
    if (!fld->value || (fld->attr & FA_NOVALUE)) return "";
    return reinterpret_cast<const char*>(fld->value);
}

inline void set_text(FILEOBJECT* f, const char* field, const std::string& t) {
    FIELDREC* fld = field_of(f, field);
    // Zeroing all storage_size bytes first leaves no trailing bytes of a longer old value; t must
    // be shorter than storage_size to stay terminated.
    std::memset(fld->value, 0, fld->storage_size);
    std::memcpy(fld->value, t.c_str(), t.size());
    fld->value[-2] = 0;
    // Clearing FA_NOVALUE makes text_of return the new text instead of an empty string.
    fld->attr &= uint16_t(~FA_NOVALUE);
}

// Writes the current image as a new record under the exclusive update lock.
inline int32_t write_new(FILEOBJECT* f, const std::string& name) {
    set_text(f, "NAME", name);
    int32_t id = 0;
    // A failed FILEBEGINUPDATE means no write is tried and -1 is returned.
    if (FILEBEGINUPDATE(f, 2)) return -1;
    uint16_t r = qx::fe::data_write_record(f, 0, &id);
    // FILEENDUPDATE runs whether or not the write succeeded; a nonzero write result gives -1,
    // otherwise the new record id.
    FILEENDUPDATE(f);
    return r ? -1 : id;
}

class RecordTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg_ = "/qxfe-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
        ASSERT_EQ(qxplat::dos_map_drive(3, dir().c_str()), 0);
        qx::fe::set_password_hash_limits(0, 0);
        // ALICE logs on only after the segment name is exported and the drive mapped; TearDown
        // stops me before removing the segment.
        ASSERT_TRUE(me.start("ALICE"));
    }
    void TearDown() override {
        me.stop();
        qxlock::remove_segment(seg_);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }
    std::filesystem::path host(const std::string& name) const { return dir() / name; }
    bool has(const std::string& name) const { return std::filesystem::exists(host(name)); }
    // Makes a database with the given definition, closed again.
    void make(const std::string& base, const std::string& def = kDefinition) {
        write_file(host(base + ".QXD"), def);
        write_file(host(base + ".QXF"), "");
        FILEOBJECT* f = nullptr;
        ASSERT_EQ(
            FILENEWOBJ(me.session, ("D:\\" + base + ".QXF").c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
        ASSERT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0)
            << me.error();
        // The empty .QXF is deleted before FILECREATEDATA so the data file is made new.
        std::filesystem::remove(host(base + ".QXF"));
        ASSERT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 0) << me.error();
        ASSERT_EQ(f->state, FS_READY);
        // Only the low four bits of share are compared, so higher flags do not affect the match
        // with SH_WRITE.
        EXPECT_EQ(f->share & 0x0F, SH_WRITE);
        ASSERT_EQ(FILECLOSEFREE(f, 0), 0) << me.error();
    }
    bool tables_sound() {
        std::string fault;
        // fault receives the checker's description, but only the boolean result is returned.
        return qxlock::check_tables(&fault);
    }

    std::string seg_;
    User me;
};

}  // namespace fetest
