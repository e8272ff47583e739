// A test host of the query library: two database files of the test's folder
// (drive D:) open in two window contexts, global and local variable lists,
// a procedure-depth byte, an object-type lookup that knows two class names,
// a file opener that opens through the engine into the current window and
// records its modes, recorders of the other report callbacks, and the lock
// client, sharing mode and lock-user buffer of a logged-on user.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/lock.h"
#include "qx/reftable.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/util_string.h"
#include "qx/variables.h"
#include "qx/wincontext.h"
#include "qxplat/dos.h"
#include "testsupport.h"

namespace qtest {

// A field name of exactly 30 characters.
inline constexpr const char* kLongField = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";

// Each int is cut to one char, so values such as 0xFF stay a single byte.
inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int c : list) s.push_back(static_cast<char>(c));
    return s;
}

// Writes each byte as two uppercase hex digits and a space: {0xFF, 0x01} gives "FF 01 ". The
// buffer of 4 holds the digits, the space and the terminator.
inline std::string hex(const std::string& s) {
    std::string h;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        h += b;
    }
    return h;
}

// The bytes of a reference: 0xFF, the kind and the record's id.
inline std::string ref(uint8_t kind, void* record, uint16_t table) {
    // The six bytes are 0xFF, the kind, then the id from qx_ref_bind, least significant byte
    // first. An id of 0x00000102 ends in 02 01 00 00.
    const uint32_t id = qx_ref_bind(record, table);
    std::string s = bytes({0xFF, kind});
    for (int k = 0; k < 4; ++k) s.push_back(static_cast<char>(id >> (8 * k)));
    return s;
}

// Test host fixture. The REPORTHOST holds pointers into this object's fields, so tests steer the
// library by changing those fields. The static callbacks reach the fixture through self.
class QueryHost : public qxtest::TempDirTest {
protected:
    // The sharing mode open_in passes to every open.
    static constexpr uint16_t kShare = SH_WRITE | SH_DENYWRITE | SH_DELETE;
    static constexpr uint16_t kVarListFlags = LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL;
    static constexpr uint16_t kFileListFlags = LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL;

    void SetUp() override {
        TempDirTest::SetUp();
        // Set first because the static callbacks below read the fixture only through self.
        self = this;
        std::random_device rd;
        // A lock segment name from the process id and a random number keeps concurrent test
        // processes apart. It is exported before any lock call and removed in TearDown.
        seg_ = "/qxq-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
        // Maps drive number 3 to the temp folder; every path here names it as "D:\\".
        ASSERT_EQ(qxplat::dos_map_drive(3, dir().c_str()), 0);
        qx::fe::set_password_hash_limits(0, 0);
        ASSERT_EQ(qx::fe::session_create(&session), 0);
        lock_window_ = qxlock::queue_create_window();
        ASSERT_EQ(LOCKLOGON(0, 0, 0, 0, 0, "TESTER", &user_), 0);
        // The session opens files under this user and client; other tests swap session->client for
        // a while.
        ASSERT_EQ(LOCKOPENCLIENT(user_, lock_window_, &client_), 0);
        session->client = client_;
        session->user = user_;

        // All lists and their nodes live on this zero-filling sub-heap, which TearDown destroys
        // after freeing the lists.
        ASSERT_EQ(SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL), 0);
        LISTINIT(&globals, sizeof(VARRECORD), kVarListFlags, heap);
        LISTINIT(&locals, sizeof(VARRECORD), kVarListFlags, heap);
        LISTINIT(&windows, sizeof(WINDOWCONTEXT), LIST_ZEROFILL, heap);
        // Appends window 1 and then window 2, so the window list always has win1 first; each gets
        // a keyed, indexed list of open files.
        for (WINDOWCONTEXT** w : {&win1, &win2}) {
            LISTNODE* node = nullptr;
            ASSERT_EQ(LISTADDNODE(&windows, nullptr, windows.last, &node), 0);
            *w = reinterpret_cast<WINDOWCONTEXT*>(node);
            LISTINIT(&(*w)->open_files, sizeof(FILEOBJECT), kFileListFlags, heap);
        }
        // host.current_window points at current, so a test changes the library's current window by
        // assigning current. locals_in_force works the same way for the local variables in force.
        current = win1;
        locals_in_force = &locals;

        host.edition = 2;
        host.heap = heap;
        host.current_window = &current;
        host.globals = &globals;
        host.locals = &locals_in_force;
        host.procedure_depth = &depth;
        host.window_list = &windows;
        host.repfopen = &QueryHost::repfopen;
        host.reprecord = &QueryHost::reprecord;
        host.repstate = &QueryHost::repstate;
        host.obtype = &QueryHost::obtype;
        host.lock_client = &client_;
        host.lock_user = lock_user;
        host.sharing_mode = &sharing;
        host.dos_error = &dos_error;
        host.query_options = &query_options;

        // Each definition line, ended by CRLF, describes one field. CUST also gets the
        // 30-character field name kLongField.
        make_file("CUST", std::string("Amount;NUM;;0;0\r\nName;TXT;20;0;0\r\nCust Name;TXT;20;0;0\r\nBorn;DAT;;0;0\r\n") +
                              kLongField + ";NMI;;0;0\r\n");
        make_file("ORDERS", "Total;NUM;;0;0\r\nItem;TXT;12;0;0\r\nName;TXT;20;0;0\r\n");
        make_file("STOCK", "Shelf;NMI;;0;0\r\n");
        // Each file becomes the current file of its window.
        cust = open_in(win1, "CUST");
        orders = open_in(win2, "ORDERS");
        ASSERT_NE(cust, nullptr);
        ASSERT_NE(orders, nullptr);
    }

    void TearDown() override {
        // The while loop ends only because each FILECLOSEFREE takes the object off open_files.
        for (LISTNODE* n = windows.first; n; n = n->next) {
            auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
            while (w->open_files.first) FILECLOSEFREE(reinterpret_cast<FILEOBJECT*>(w->open_files.first), 0);
        }
        // Releases references held by the variables before the lists that hold them are freed. The
        // steps after this undo SetUp in reverse order.
        for (LISTHEAD* list : {&globals, &locals})
            for (LISTNODE* n = list->first; n; n = n->next) qx_ref_release(n);
        LISTFREE(&globals);
        LISTFREE(&locals);
        LISTFREE(&windows);
        if (heap) SUBHEAPDESTROY(heap);
        qx::fe::session_destroy(session);
        LOCKCLOSECLIENT(client_);
        LOCKLOGOFF(user_);
        qxlock::queue_destroy_window(lock_window_);
        qxlock::remove_segment(seg_);
        ::unsetenv("QX_LOCK_SEGMENT");
        self = nullptr;
        TempDirTest::TearDown();
    }

    // Writes a definition and an empty data file.
    void make_file(const std::string& base, const std::string& def) {
        // Writes the definition and an empty data file, which the comment beside it says the
        // definition is read next to.
        std::ofstream(dir() / (base + ".QXD"), std::ios::binary) << def;
        std::ofstream(dir() / (base + ".QXF"), std::ios::binary).flush();  // the definition is read beside its data file
        FILEOBJECT* f = nullptr;
        ASSERT_EQ(FILENEWOBJ(session, ("D:\\" + base + ".QXF").c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
        ASSERT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0)
            << session->error_text;
        // Deletes the placeholder so FILECREATEDATA writes the data file itself, then closes the
        // object so tests open it afresh.
        std::filesystem::remove(dir() / (base + ".QXF"));
        ASSERT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 0) << session->error_text;
        ASSERT_EQ(FILECLOSEFREE(f, 0), 0);
    }

    FILEOBJECT* open_in(WINDOWCONTEXT* w, const std::string& base) {
        FILEOBJECT* f = nullptr;
        // On success the object becomes w's current file. On failure the test is marked failed and
        // null is returned.
        const uint16_t r = FILEOPENBYNAME(session, 0, &w->open_files, ("D:\\" + base + ".QXF").c_str(), nullptr,
                                          nullptr, kShare, nullptr, &f);
        EXPECT_EQ(r, 0) << session->error_text;
        if (r == 0) w->current_file = f;
        return r ? nullptr : f;
    }

    // Finds a field by exact, case-sensitive name in definition order. An unknown name fails the
    // test and gives null.
    static FIELDREC* field(FILEOBJECT* f, const char* name) {
        for (LISTNODE* n = f->fields.first; n; n = n->next)
            if (std::strcmp(reinterpret_cast<FIELDREC*>(n)->name, name) == 0) return reinterpret_cast<FIELDREC*>(n);
        ADD_FAILURE() << "no field " << name;
        return nullptr;
    }

    VARRECORD* var(const char* name, LISTHEAD* list = nullptr) {
        VARRECORD* v = nullptr;
        // Makes the variable in the given list, or in globals when none is given. globals is
        // always passed as the last argument.
        EXPECT_EQ(EXMAKVAR(name, list ? list : &globals, &v, &globals), 0);
        return v;
    }
    // Points the value at the caller's text without copying, so that text must outlive the
    // variable's use. The length is cut to 16 bits.
    void set_text(VARRECORD* v, const char* text) {
        v->value.type = DML_TEXT;
        v->value.v.str.text = const_cast<char*>(text);
        v->value.v.str.len = static_cast<uint16_t>(std::strlen(text));
    }

    // Line-crunches and binds a typed text.
    uint16_t bind(const std::string& typed, uint16_t flags, FILEOBJECT* file, std::string* out,
                  uint16_t capacity = 0, bool program_line = false) {
        // The line-crunch buffer is sized at twice the typed length plus two bytes.
        std::string crunched(typed.size() * 2 + 2, '\0');
        CBCRUNCH(typed.c_str(), crunched.data(), program_line ? 1 : 0);
        return bind_crunched(crunched.c_str(), flags, file, out, capacity);
    }
    uint16_t bind_crunched(const char* crunched, uint16_t flags, FILEOBJECT* file, std::string* out,
                           uint16_t capacity = 0) {
        // Output is prefilled with 0x55 and the length seeded with 0xBEEF, so untouched bytes or
        // an unwritten length show up. A capacity of 0 means a 32767-byte buffer.
        std::string buf(capacity ? capacity : 32767, '\x55');
        uint16_t length = 0xBEEF;
        const uint16_t r = EXVCRUNCH(&host, crunched, buf.data(), &length, flags, file, capacity);
        // Only on success must the reported length match VCRSTRLEN of the output. The output and
        // last_length are stored even when binding fails.
        if (r == 0) {
            EXPECT_EQ(length, VCRSTRLEN(buf.c_str()));
        }
        if (out) out->assign(buf.data(), VCRSTRLEN(buf.c_str()));
        last_length = length;
        return r;
    }

    // Source text of bound text.
    static std::string uncrunch(const std::string& bound, uint16_t capacity = 0, uint16_t* result = nullptr) {
        // A capacity of 0 means a 32768-byte buffer. The length passed in is the capacity, which
        // is 0 in that case, and the result is the text up to the first NUL.
        std::string buf(capacity ? capacity : 32768, '\x55');
        uint16_t length = capacity;
        const uint16_t r = EXUNCRUN(bound.c_str(), buf.data(), &length);
        if (result) *result = r;
        return std::string(buf.c_str());
    }

    static uint16_t repfopen(REPORTHOST* h, const char* name, uint16_t, uint16_t mode, FILEOBJECT** out) {
        // Counts every request and records its mode and name, even those that fail.
        ++self->opens;
        self->open_mode = mode;
        self->open_names.push_back(name);
        // Returns 52 when no such data file exists in the folder or the open fails. Otherwise the
        // file opens into the host's current window and becomes its current file.
        if (!std::filesystem::exists(self->dir() / (std::string(name) + ".QXF"))) return 52;
        FILEOBJECT* f = self->open_in(*h->current_window, name);
        if (!f) return 52;
        if (out) *out = f;
        return 0;
    }

    static uint16_t reprecord(REPORTHOST*, const char* name, uint16_t kind) {
        self->recorded.push_back(std::string(name) + "/" + std::to_string(kind));
        return 0;
    }
    static uint16_t repstate(REPORTHOST*, uint16_t change, uint16_t redisplay) {
        // Encodes both arguments in one number: change 1 with redisplay 0 is recorded as 10.
        self->states.push_back(change * 10 + redisplay);
        return 0;
    }

    struct ClassEntry {
        const char* name;
    };
    static inline ClassEntry form_class{"Form"}, collection_class{"Collection"};
    // Matches "Form" or "Collection" without regard to case and returns that entry's address as
    // the type handle. Any other name gives null.
    static void* obtype(const char* name) {
        for (ClassEntry* c : {&form_class, &collection_class})
            if (STRCOMPAREI(c->name, name) == 0) return c;
        return nullptr;
    }

public:
    // Static, so only one fixture may be live at a time; SetUp sets it and TearDown clears it.
    static inline QueryHost* self = nullptr;
    std::string seg_;
    LOCKHWND lock_window_ = 0;
    // Set to all ones until LOCKLOGON and LOCKOPENCLIENT fill them in.
    uint32_t user_ = 0xFFFFFFFFu;
    uint32_t client_ = 0xFFFFFFFFu;

    FILESESSION* session = nullptr;
    SUBHEAP heap = 0;
    LISTHEAD globals{}, locals{}, windows{};
    LISTHEAD* locals_in_force = nullptr;
    uint8_t depth = 0;
    WINDOWCONTEXT* win1 = nullptr;
    WINDOWCONTEXT* win2 = nullptr;
    WINDOWCONTEXT* current = nullptr;
    REPORTHOST host{};
    FILEOBJECT* cust = nullptr;
    FILEOBJECT* orders = nullptr;
    int opens = 0;
    uint16_t open_mode = 0;
    std::vector<std::string> open_names;
    std::vector<std::string> recorded;  // name/kind of each REPRECORD
    std::vector<int> states;            // change * 10 + redisplay of each REPSTATE
    uint16_t sharing = 0;
    // A 24-byte buffer the host passes to the library as lock_user.
    char lock_user[24] = {};
    uint16_t dos_error = 0;
    uint8_t query_options = 0;
    uint16_t last_length = 0;
};

}  // namespace qtest
