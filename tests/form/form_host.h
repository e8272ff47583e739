// A host for the form library's tests: it records the object notifications
// (slot 3) and answers them as the object model does, answers the form's
// get-info questions 3, 4 and 7 from the data objects' file names, and
// looks files up for SETFORMFILES in a table of its own.
#pragma once
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qx/form.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace formtest {

// One call recorded by Host::notify, or by a test's own callback that pushes into the same vector.
// A null name is stored as an empty string, so afterwards the two cannot be told apart.
struct Notice {
    FORMHEAD* record;
    std::string name;
    uint16_t op;
    uint16_t type;
};

// The static callbacks get no pointer to a host, so each reaches the live instance through
// current(). FormTest::SetUp sets it before the form exists and TearDown resets it to null, so
// callbacks may only run between the two.
struct Host {
    std::vector<Notice> notices;
    std::set<FORMHEAD*> refuse;  // records whose notification is refused
    uint16_t refuse_type = 0;    // refuse every creation of this type
    // Returned for any refused record or type; the form tests expect this same 343 back from
    // CREATEFORM and DROPFORM.
    uint16_t refusal = 343;
    // Counts the generated names; notify also adds its current value into each created object's
    // user data.
    int made_up = 0;
    std::vector<uint16_t> queries;
    std::map<std::string, std::pair<std::string, uint16_t>> open_files;  // name -> full name, flags

    // A function-local static, so one pointer serves the whole test program and every fixture in
    // it.
    static Host*& current() {
        static Host* h = nullptr;
        return h;
    }

    // The notice is pushed before any refusal check, so refused calls still show up in count() and
    // notified().
    static uint16_t notify(FORMHEAD* record, const char* name, uint16_t op, uint16_t type) {
        Host* h = current();
        h->notices.push_back({record, name ? name : "", op, type});
        // A per-record refusal is checked first, so a refused record is neither named nor given
        // user data.
        if (h->refuse.count(record)) return h->refusal;
        if (op == 1 && h->refuse_type && type == h->refuse_type) return h->refusal;
        // Op 1 with no name, on anything but a form, takes the next counter value: the first such
        // object becomes "Obj1", the next "Obj2".
        if (op == 1 && !name && type != FT_FORM) {
            std::string made = "Obj" + std::to_string(++h->made_up);
            SETFOBJNAME(record, made.c_str(), 0);
        }
        // A named object takes the counter as it stands: once "Obj2" exists, a named object also
        // gets 0x1002.
        if (op == 1) SETOBJUDATA(record, 0x1000u + uint32_t(h->made_up));
        return 0;
    }

    // Only queries 3 and 4 do any work; every other query is logged and answered with 0.
    static uint16_t get_info(FORMRECORD*, FORMHEAD* object, uint16_t, const char*, LISTHEAD* list, uint16_t query) {
        Host* h = current();
        h->queries.push_back(query);
        if (query == 3 || query == 4) {
            if (!object || !list) return 41;
            char file[64] = {};
            // The buffer starts zeroed, so an object with no file leaves file[0] at zero and
            // nothing is added.
            DATAFILE(nullptr, static_cast<DATAOBJECT*>(object), file, 1);
            LISTNODE* found = nullptr;
            // A name already in the list is skipped, so each file appears once however many
            // objects use it.
            if (file[0] && LISTFINDKEY(list, file, &found) != LIST_OK) {
                LISTNODE* n = nullptr;
                return LISTADDNODE(list, file, list->last, &n) == LIST_OK ? 0 : 88;
            }
        }
        return 0;
    }

    // Keys are compared without regard to case, so "cust" finds an entry stored as "CUST". The
    // last argument is ignored.
    static uint16_t set_file(const char* name, char* buffer, uint16_t* flags, uint16_t size, void*) {
        Host* h = current();
        for (auto& [k, v] : h->open_files)
            if (strcasecmp(k.c_str(), name) == 0) {
                // The copy needs room for the terminating zero: a 70-character name needs 71
                // bytes, and a smaller size gives 14 with the buffer untouched.
                if (v.first.size() + 1 > size) return 14;
                std::memcpy(buffer, v.first.c_str(), v.first.size() + 1);
                *flags = v.second;
                return 0;
            }
        // The links tests show that SETFORMFILES leaves a file answered with 15 out of its table
        // and still succeeds.
        return 15;
    }

    // A type of 0 counts notices of every type.
    int count(uint16_t op, uint16_t type = 0) const {
        int n = 0;
        for (const Notice& x : notices)
            if (x.op == op && (!type || x.type == type)) ++n;
        return n;
    }
    bool notified(const FORMHEAD* r, uint16_t op) const {
        for (const Notice& x : notices)
            if (x.record == r && x.op == op) return true;
        return false;
    }
};

// A form with one page, a context whose current font is Arial, and the host.
class FormTest : public ::testing::Test {
protected:
    // The host pointer is set first because CREATEFORM already sends notifications.
    void SetUp() override {
        Host::current() = &host;
        ASSERT_EQ(SUBHEAPCREATE(&heap, 4096, SUBHEAP_ZEROFILL), 0);
        ctx = GETFORMCONTEXT(nullptr, heap);
        ASSERT_NE(ctx, nullptr);
        ASSERT_EQ(SETFORMASPECT(ctx, 96, 96), 0);
        SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&Host::notify), 3);
        FONTLISTENTRY font{};
        std::strcpy(font.face, "Arial");
        font.pitch_family = 0x22;
        SETFORMFONT(ctx, nullptr, &font, 10);
        ASSERT_EQ(CREATEFORM(ctx, 0, 0, &Host::get_info, 7, &form, "Form1"), 0);
        page = static_cast<PAGERECORD*>(form->page);
        // The notices from creating the form and its first page are dropped, so each test sees
        // only what it causes.
        host.notices.clear();
    }
    // Refusals are cleared so that a test which left some in place still releases its form. A test
    // that drops the form itself sets form to null to skip this.
    void TearDown() override {
        if (form) {
            host.refuse.clear();
            host.refuse_type = 0;
            EXPECT_EQ(DROPFORM(ctx, form), 0);
        }
        // The context is released before the heap it was made on is destroyed.
        RELEASEFORMCONTEXT(ctx);
        SUBHEAPDESTROY(heap);
        Host::current() = nullptr;
    }

    // ADDOBJECT writes the new object into the parameter block. On failure the expectation is
    // recorded and p.object is returned as it stands, nullptr unless the call wrote it.
    FORMOBJECT* add(uint16_t type, int16_t x, int16_t y, int16_t w, int16_t h, const char* text = nullptr,
                    uint16_t word1 = 0, uint16_t word2 = 0, PAGERECORD* on = nullptr) {
        ADDOBJPARAMS p{text, word1, word2, nullptr};
        uint16_t r = ADDOBJECT(ctx, on ? on : page, type, x, y, w, h, &p, nullptr);
        EXPECT_EQ(r, 0);
        return p.object;
    }
    DATAOBJECT* add_data(int16_t x, int16_t y, int16_t w = 500, int16_t h = 200, const char* field = nullptr,
                         uint16_t number = 0, uint16_t type = FT_TEXTBOX) {
        return static_cast<DATAOBJECT*>(add(type, x, y, w, h, field, 0, number));
    }
    // Mode 1 fetches the page's first object and mode 4 the one after o; the walk ends at the
    // first nonzero result.
    std::vector<FORMOBJECT*> objects(PAGERECORD* p = nullptr) {
        std::vector<FORMOBJECT*> v;
        FORMOBJECT* o = nullptr;
        PAGERECORD* pg = p ? p : page;
        for (uint16_t r = GETFORMOBJECT(pg, 1, nullptr, &o); r == 0; r = GETFORMOBJECT(pg, 4, o, &o)) v.push_back(o);
        return v;
    }
    void select_only(std::initializer_list<FORMOBJECT*> objs) {
        DESELECTALL(page);
        for (FORMOBJECT* o : objs) SELECTOBJ(page, o, nullptr);
    }

    Host host;
    SUBHEAP heap = 0;
    FORMCONTEXT* ctx = nullptr;
    FORMRECORD* form = nullptr;
    PAGERECORD* page = nullptr;
};

}  // namespace formtest
