// Small form files for the desktop tests: a form context with the tests'
// aspect and font, one form whose file list is gathered from the files its
// data objects name, text boxes bound to fields, and saving.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "qx/form.h"
#include "qxplat/dos.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace desktop {

class FormBuilder {
public:
    explicit FormBuilder(const char* name) {
        // Drive C is this test's folder, not the one an earlier test mapped.
        qxplat::dos_reset();
        EXPECT_EQ(SUBHEAPCREATE(&heap_, 4096, SUBHEAP_ZEROFILL), 0);
        ctx = GETFORMCONTEXT(nullptr, heap_);
        EXPECT_NE(ctx, nullptr);
        if (!ctx) return;
        SETFORMASPECT(ctx, 96, 96);
        FONTLISTENTRY font{};
        std::strcpy(font.face, "Arial");
        font.pitch_family = 0x22;
        SETFORMFONT(ctx, nullptr, &font, 10);
        EXPECT_EQ(CREATEFORM(ctx, 0, 0, gather_files, 0, &form, name), 0);
        if (form) page = static_cast<PAGERECORD*>(form->page);
    }
    ~FormBuilder() {
        if (ctx && form) DROPFORM(ctx, form);
        if (ctx) RELEASEFORMCONTEXT(ctx);
        if (heap_) SUBHEAPDESTROY(heap_);
    }
    FormBuilder(const FormBuilder&) = delete;
    FormBuilder& operator=(const FormBuilder&) = delete;

    bool ok() const { return page != nullptr; }

    // A text box at (x, y) bound to a field of a file.
    DATAOBJECT* add_text_box(const char* field, const char* file, int16_t x, int16_t y, int16_t width = 1400,
                             int16_t height = 250) {
        ADDOBJPARAMS p{field, uint16_t(-1), 0, nullptr};
        EXPECT_EQ(ADDOBJECT(ctx, page, FT_TEXTBOX, x, y, width, height, &p, nullptr), 0);
        auto* d = static_cast<DATAOBJECT*>(p.object);
        char name[40];
        std::strcpy(name, file);
        EXPECT_EQ(DATAFILE(form, d, name, 2), 0);
        return d;
    }

    // A detail block of rows over the objects, and one link of the form
    // from a master field to a field of the block's file.
    DETAILBLOCK* block(std::initializer_list<DATAOBJECT*> objects, uint16_t rows, const char* name) {
        DETAILBLOCK* b = nullptr;
        EXPECT_EQ(CREATEDB(ctx, page, &b, name), 0);
        for (DATAOBJECT* d : objects) EXPECT_EQ(ADDDBOBJ(ctx, b, d), 0);
        EXPECT_EQ(SETDBROWS(ctx, b, rows), 0);
        return b;
    }
    void link(const char* file1, const char* field1, const char* file2, const char* field2, uint16_t block2) {
        struct Link {
            const char *file1, *field1, *file2, *field2;
            uint16_t block2;
            bool given;
        } l{file1, field1, file2, field2, block2, false};
        SETLINKS(
            form, nullptr,
            [](FILELINK* out, void* host) -> uint16_t {
                auto* k = static_cast<Link*>(host);
                if (k->given) return 18;
                k->given = true;
                std::strcpy(out->field1, k->field1);
                std::strcpy(out->file1, k->file1);
                out->block1 = 0;
                std::strcpy(out->field2, k->field2);
                std::strcpy(out->file2, k->file2);
                out->block2 = k->block2;
                return 0;
            },
            &l);
    }

    // Saves the form with no file passwords: 0 or the error.
    uint16_t save(const char* path) {
        uint16_t file_flags = 0;
        const uint16_t e = SETFORMFILES(
            form,
            [](const char*, char* buffer, uint16_t* flags, uint16_t, void* host) -> uint16_t {
                buffer[0] = 0;
                *flags = *static_cast<uint16_t*>(host);
                return 0;
            },
            &file_flags);
        return e ? e : SAVEFORM(ctx, form, path, nullptr, 0);
    }

    FORMCONTEXT* ctx = nullptr;
    FORMRECORD* form = nullptr;
    PAGERECORD* page = nullptr;

private:
    static uint16_t gather_files(FORMRECORD* f, FORMHEAD* object, uint16_t, const char*, LISTHEAD* list,
                                 uint16_t query) {
        if ((query != 3 && query != 4) || !object || !list) return 0;
        char name[40] = {};
        if (DATAFILE(f, static_cast<DATAOBJECT*>(object), name, 1) || !name[0]) return 0;
        LISTNODE* n = nullptr;
        const uint16_t e = LISTADDNODE(list, name, list->last, &n);
        return e == LIST_DUPLICATE || e == 1001 ? 0 : e;
    }
    SUBHEAP heap_ = 0;
};

}  // namespace desktop
