// Form files made through the form library for the form tests.
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formview/forms/forminstance.h"
#include "qx/form.h"

namespace fvtest {

// Builds form files through the form library.
class FormMaker {
public:
    // The sub-heap is created before the context that is given it, and the page pointer is read
    // from the form just created, so later add() and block() calls place objects on that page.
    FormMaker() {
        SUBHEAPCREATE(&heap_, 4096, SUBHEAP_ZEROFILL);
        ctx_ = GETFORMCONTEXT(nullptr, heap_);
        SETFORMASPECT(ctx_, 96, 96);
        SETFIELDEXTRA(ctx_, FORM_HOST_BYTES);
        FONTLISTENTRY font{};
        std::strcpy(font.face, "Arial");
        font.pitch_family = 0x22;
        SETFORMFONT(ctx_, nullptr, &font, 10);
        CREATEFORM(ctx_, 0, 0, &GETINFO, 0, &form_, "F");
        page_ = static_cast<PAGERECORD*>(form_->page);
    }
    // Frees in the reverse order of the constructor: the form, then its context, then the heap the
    // context was given.
    ~FormMaker() {
        DROPFORM(ctx_, form_);
        RELEASEFORMCONTEXT(ctx_);
        SUBHEAPDESTROY(heap_);
    }
    // Each object gets a box 900 wide and 250 high at x 100. The file and formula are set only
    // when given, and each library call's result is checked with EXPECT so that a failure is
    // reported without stopping the test.
    DATAOBJECT* add(uint16_t type, const char* field, const char* file, const char* formula = nullptr,
                    int16_t y = -1) {
        // With y negative the object takes the running position: the first such call gets 100 and
        // leaves next_y_ at 400, so the next gets 400.
        if (y < 0) y = next_y_, next_y_ = int16_t(next_y_ + 300);
        ADDOBJPARAMS p{field, uint16_t(-1), 0, nullptr};
        EXPECT_EQ(ADDOBJECT(ctx_, page_, type, 100, y, 900, 250, &p, nullptr), 0);
        auto* d = static_cast<DATAOBJECT*>(p.object);
        if (file) {
            char name[40];
            // The file name is passed through a writable 40-byte copy instead of the caller's
            // string.
            std::strcpy(name, file);
            EXPECT_EQ(DATAFILE(form_, d, name, 2), 0);
        }
        if (formula) {
            char* text = const_cast<char*>(formula);
            EXPECT_EQ(DATAFORMULA(form_, d, &text, int16_t(std::strlen(formula)), 2), 0);
        }
        return d;
    }
    // Adds the objects in the order given, then sets the rows; columns are set only above one.
    DETAILBLOCK* block(std::initializer_list<DATAOBJECT*> objects, uint16_t rows, uint16_t columns = 1,
                       const char* name = nullptr) {
        DETAILBLOCK* b = nullptr;
        EXPECT_EQ(CREATEDB(ctx_, page_, &b, name), 0);
        for (DATAOBJECT* d : objects) EXPECT_EQ(ADDDBOBJ(ctx_, b, d), 0);
        EXPECT_EQ(SETDBROWS(ctx_, b, rows), 0);
        if (columns > 1) {
            EXPECT_EQ(SETDBCOLUMNS(ctx_, b, columns), 0);
        }
        return b;
    }
    // Only records the link; save() hands it to the library.
    void link(const char* file1, const char* field1, uint16_t block1, const char* file2, const char* field2,
              uint16_t block2, DETAILBLOCK* on = nullptr) {
        links_.push_back({file1, field1, block1, file2, field2, block2, on});
    }
    void save(const std::string& path, bool report = false) {
        if (report) {
            uint16_t flags = FF_REPORT;
            FORMFLAGS(form_, &flags, 2);
        }
        // Links with no block go first, through the form-wide call; then each link that names a
        // block sets the links of that block.
        apply_links(nullptr);
        for (const Link& l : links_)
            if (l.on) apply_links(l.on);
        // For every file the library asks about, the name buffer is emptied and file_flags is
        // returned as its flags, so file_flags must be set before save().
        auto proc = [](const char*, char* buffer, uint16_t* flags, uint16_t, void* host) -> uint16_t {
            buffer[0] = 0;
            *flags = *static_cast<uint16_t*>(host);
            return 0;
        };
        ASSERT_EQ(SETFORMFILES(form_, proc, &file_flags), 0);
        ASSERT_EQ(SAVEFORM(ctx_, form_, path.c_str(), nullptr, 0), 0);
    }
    FORMCONTEXT* ctx() { return ctx_; }
    PAGERECORD* page() { return page_; }
    FORMRECORD* form() { return form_; }
    uint16_t file_flags = 0;

private:
    struct Link {
        const char *file1, *field1;
        uint16_t block1;
        const char *file2, *field2;
        uint16_t block2;
        DETAILBLOCK* on;
    };
    // feed is a cursor over links_: each callback call skips to the next link whose block matches
    // `on`, copies it into the FILELINK and advances, and returns 18 once no matching link is
    // left.
    void apply_links(DETAILBLOCK* on) {
        struct Feed {
            std::vector<Link>* links;
            DETAILBLOCK* on;
            size_t next;
        } feed{&links_, on, 0};
        auto proc = [](FILELINK* l, void* host) -> uint16_t {
            auto* f = static_cast<Feed*>(host);
            while (f->next < f->links->size() && (*f->links)[f->next].on != f->on) ++f->next;
            if (f->next >= f->links->size()) return 18;
            const Link& s = (*f->links)[f->next++];
            std::strcpy(l->field1, s.field1);
            std::strcpy(l->file1, s.file1);
            l->block1 = s.block1;
            std::strcpy(l->field2, s.field2);
            std::strcpy(l->file2, s.file2);
            l->block2 = s.block2;
            return 0;
        };
        SETLINKS(form_, on, proc, &feed);
    }
    SUBHEAP heap_ = 0;
    FORMCONTEXT* ctx_ = nullptr;
    FORMRECORD* form_ = nullptr;
    PAGERECORD* page_ = nullptr;
    // Where the next object without its own y is placed; it rises by 300 per such object.
    int16_t next_y_ = 100;
    std::vector<Link> links_;
};

}  // namespace fvtest
