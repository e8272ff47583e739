// Data objects: bindings, host values, flags and walks.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

// Uses FormTest as it stands; each test builds its own objects on the fixture's form and page.
class Data : public FormTest {};

TEST_F(Data, BindingTexts) {
    // The name "Amount" and element 3 given here are what DATANAME reads back at mode 1 below.
    DATAOBJECT* d = static_cast<DATAOBJECT*>(add(FT_TEXTBOX, 0, 0, 500, 200, "Amount", 3, 0));
    char buf[64];
    int16_t element = 0;
    EXPECT_EQ(DATANAME(d, buf, &element, 1), 0);
    EXPECT_STREQ(buf, "Amount");
    EXPECT_EQ(element, 3);
    // Mode 1 reads the file name; none has been set yet, so the buffer comes back empty.
    EXPECT_EQ(DATAFILE(form, d, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    strcpy(buf, "ORDERS");
    // Mode 2 writes the file name from buf.
    EXPECT_EQ(DATAFILE(form, d, buf, 2), 0);
    DATANAME(d, buf, &element, 1);
    EXPECT_STREQ(buf, "Amount");
    EXPECT_EQ(element, -1);  // a file name is present
    // A 31-character file name is refused with 33, and the read that follows still returns
    // "ORDERS", so the stored name is left as it was.
    std::string long_name(31, 'f');
    EXPECT_EQ(DATAFILE(form, d, long_name.data(), 2), 33);
    DATAFILE(form, d, buf, 1);
    EXPECT_STREQ(buf, "ORDERS");
    // A data object added with no name or file: DATAFILE still reads an empty name, but DATANAME
    // rejects mode 3 with 246.
    DATAOBJECT* bare = add_data(0, 300);
    EXPECT_EQ(DATAFILE(form, bare, buf, 1), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(DATANAME(bare, buf, &element, 3), 246);
}

TEST_F(Data, FlagsKeepTheLibrarysBits) {
    DATAOBJECT* d = add_data(0, 0, 500, 2000);
    uint16_t w = 0xFFFF;
    // Writing all ones with mode 2 stores only the bits in 0x1FF7; the bits 0x0008 and 0xE000 of
    // the word are not taken from the caller.
    EXPECT_EQ(DATAFLAGS(d, &w, 2), 0);
    EXPECT_EQ(d->data_flags, 0x1FF7);
    d->data_flags |= DF_SINGLELINE;
    w = 0;
    // Writing zero clears the writable bits but keeps DF_SINGLELINE, which lies outside the 0x1FF7
    // mask.
    DATAFLAGS(d, &w, 2);
    EXPECT_EQ(d->data_flags, DF_SINGLELINE);
    EXPECT_EQ(DATAFLAGS(d, &w, 3), 246);
    FORMOBJECT* r = add(FT_RECTANGLE, 0, 0, 10, 10);
    // A rectangle passed as a data object is turned away by DATAFLAGS with the same 246 that
    // ISDATAOBJECT gives for it, while a null pointer gives 41.
    EXPECT_EQ(DATAFLAGS(reinterpret_cast<DATAOBJECT*>(r), &w, 1), 246);
    EXPECT_EQ(ISDATAOBJECT(r), 246);
    EXPECT_EQ(ISDATAOBJECT(d), 0);
    EXPECT_EQ(ISDATAOBJECT(nullptr), 41);
}

TEST_F(Data, StringsFormulasAndValues) {
    DATAOBJECT* d = add_data(0, 0);
    char text[300] = "##,##0.00";
    // A length of -1 stores the text up to its terminator, as the full read back below shows.
    EXPECT_EQ(DATASTRING(form, d, text, -1, 2), 0);
    char out[300];
    // On reading, a length of 0 returns the whole string and a length of 3 only its first three
    // characters, terminated.
    DATASTRING(form, d, out, 0, 1);
    EXPECT_STREQ(out, "##,##0.00");
    DATASTRING(form, d, out, 3, 1);
    EXPECT_STREQ(out, "##,");
    // 256 non-null characters are refused with 33.
    memset(text, 'x', 256);
    text[256] = 0;
    EXPECT_EQ(DATASTRING(form, d, text, -1, 2), 33);
    char* formula = nullptr;
    // With no formula set the read succeeds and leaves the pointer null.
    EXPECT_EQ(DATAFORMULA(form, d, &formula, 0, 1), 0);
    EXPECT_EQ(formula, nullptr);
    uint32_t v = 0x12345678;
    // Mode 2 stores the 32-bit value and mode 1 reads it back bit for bit.
    DATALONG(d, &v, 2);
    v = 0;
    DATALONG(d, &v, 1);
    EXPECT_EQ(v, 0x12345678u);
    uint32_t mode = 0;
    uint16_t attr = 0;
    // For a data object made by add_data the attribute word is 0x006A and the low two bits of the
    // mode are 1.
    EXPECT_EQ(EXTERNALDATAFLAGS(d, &mode, &attr), 0);
    EXPECT_EQ(attr, 0x006A);
    EXPECT_EQ(mode & 0x3u, 0x1u);
}

TEST_F(Data, ListsAndCombosGetTheirDefaults) {
    // A list gets a list extension with one column, value column 1 and flags 0x2000; its first
    // column word equals the width of 1000 given here.
    DATAOBJECT* list = add_data(0, 0, 1000, 1000, nullptr, 0, FT_LIST);
    ASSERT_NE(list->listext, nullptr);
    EXPECT_EQ(list->listext->flags, 0x2000);
    EXPECT_EQ(list->listext->columns, 1);
    EXPECT_EQ(list->listext->value_column, 1);
    EXPECT_EQ(list->listext->col_words[0], 1000);
    DATAOBJECT* combo = add_data(0, 0, 1000, 200, nullptr, 0, FT_COMBO);
    EXPECT_EQ(combo->combo_style, 0x0004);
    EXPECT_NE(combo->combo_edit, nullptr);
    // Three undo steps are kept, so the change made through MODIFYOBJECT below can be undone.
    SETUNDOCOUNT(form, 3);
    select_only({list, combo});
    ADDOBJPARAMS p{"Field", 0, 0, nullptr};
    // The text parameter applies to both selected objects at once.
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 0, 0, 2000, 2000, 0, &p), 0);
    EXPECT_EQ(DOFORMUNDO(ctx, page), 0);  // deep copies of the list data come back
    // After the undo the list's column words and the combo's edit record are present again with
    // their earlier values.
    EXPECT_EQ(list->listext->col_words[0], 1000);
    EXPECT_NE(combo->combo_edit, nullptr);
}

TEST_F(Data, WalksAndLookups) {
    // The sixth argument is the data number that FINDDATANUMBER looks up below; objects added
    // without a type are text boxes, as the FT_TEXTBOX walks show.
    DATAOBJECT* a = add_data(0, 0, 500, 200, nullptr, 1);
    add(FT_RECTANGLE, 0, 0, 10, 10);
    DATAOBJECT* b = add_data(0, 300, 500, 200, nullptr, 2, FT_CHECK);
    DATAOBJECT* c = add_data(0, 600, 500, 200, nullptr, 3);
    DATAOBJECT* out = nullptr;
    // 0xFFFF matches every data type; the rectangle between a and b is never returned because it
    // is not a data object.
    FIRSTDATA(page, 0xFFFF, &out);
    EXPECT_EQ(out, a);
    NEXTDATA(a, 0xFFFF, &out);
    EXPECT_EQ(out, b);
    // Filtering by FT_TEXTBOX steps over the check box b straight to c.
    NEXTDATA(a, FT_TEXTBOX, &out);
    EXPECT_EQ(out, c);
    PREVDATA(c, FT_TEXTBOX, &out);
    EXPECT_EQ(out, a);
    // Past the last data object the call sets out to null rather than leaving its old value.
    NEXTDATA(c, 0xFFFF, &out);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(NEXTDATA(nullptr, 0xFFFF, &out), 1001);
    PAGERECORD* p = nullptr;
    // The lookup searches the whole form and reports both the object and the page it lies on.
    EXPECT_EQ(FINDDATANUMBER(form, 2, &p, &out), 0);
    EXPECT_EQ(out, b);
    EXPECT_EQ(p, page);
    EXPECT_EQ(FINDDATANUMBER(form, 9, &p, &out), 1001);
    uint16_t type = 0, flags = 1;
    void* area = &type;
    // area is seeded non-null so the check shows that GETDATAINFO overwrites it with null for a
    // check box.
    GETDATAINFO(b, &type, &flags, &area);
    EXPECT_EQ(type, FT_CHECK);
    EXPECT_EQ(area, nullptr);
    int calls = 0;
    // The host pointer carries the counter; returning 0 lets the walk go on.
    auto count = [](DATAOBJECT*, void*, uint16_t, uint16_t, void* host) -> uint16_t {
        ++*static_cast<int*>(host);
        return 0;
    };
    // Only a and c are text boxes, so the callback runs twice.
    EXPECT_EQ(PROCESSDATA(form, page, nullptr, FT_TEXTBOX, count, &calls), 0);
    EXPECT_EQ(calls, 2);
    // A null page together with a start object b is refused with 246.
    EXPECT_EQ(PROCESSDATA(form, nullptr, b, FT_TEXTBOX, count, &calls), 246);
    auto stop = [](DATAOBJECT*, void*, uint16_t, uint16_t, void*) -> uint16_t { return 7; };
    // A nonzero result from the callback ends the walk and is passed back as PROCESSDATA's result.
    EXPECT_EQ(PROCESSDATA(form, nullptr, nullptr, 0xFFFF, stop, nullptr), 7);
    DETAILBLOCK* blk = nullptr;
    // a belongs to no detail block, so DATADETAIL gives 1001.
    EXPECT_EQ(DATADETAIL(a, &blk), 1001);
    uint16_t n = 0;
    // Only the three data objects are counted; the rectangle is not.
    GETDATACOUNT(nullptr, page, &n);
    EXPECT_EQ(n, 3);
}

}  // namespace
