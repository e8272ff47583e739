// Field and index definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fe_support.h"
#include "qx/fe_driver.h"

namespace {

// Each test works on the file object FIELDS.QXF in its own temporary folder.
class Fields : public fetest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        file = object("FIELDS");
    }
    // texts[0] is the formula and texts[1] the validation; both are null unless given. When result
    // is given, the code is handed back unchecked, for tests that expect a refusal.
    FIELDREC* define(const char* name, uint16_t attr, const char* fmt, const char* frm = nullptr,
                     const char* val = nullptr, uint16_t* result = nullptr) {
        FIELDINFO info{};
        std::strncpy(info.name, name, 30);
        info.attr = attr;
        std::strncpy(info.format, fmt, 30);
        char* texts[4] = {const_cast<char*>(frm), const_cast<char*>(val), nullptr, nullptr};
        FIELDREC* fld = nullptr;
        uint16_t r = FILEDEFINEFIELD(file, &info, texts, &fld);
        if (result) *result = r;
        else EXPECT_EQ(r, 0) << name;
        return fld;
    }
    FILEOBJECT* file = nullptr;
};

std::string g_crunch_name;

uint16_t crunchable(const char* word) { return std::strcmp(word, "PRINT") == 0; }

// Prefixes the two bytes FF 01, so "A+1" is stored as 5 bytes. The static buffer keeps the pointer
// valid until the next call.
uint16_t crunch(const char* text, const uint8_t** out, uint16_t* len, FILEOBJECT* f) {
    static std::string buf;
    g_crunch_name = f->name;
    buf = std::string("\xFF\x01", 2) + text;
    *out = reinterpret_cast<const uint8_t*>(buf.data());
    *len = uint16_t(buf.size());
    return 0;
}

// Skips the two-byte prefix and wraps the rest in parentheses: the stored "A+1" becomes "(A+1)".
uint16_t uncrunch(const uint8_t* stored, const char** out, uint16_t* len, FILEOBJECT*) {
    static std::string buf;
    buf = std::string("(") + reinterpret_cast<const char*>(stored + 2) + ")";
    *out = buf.c_str();
    *len = uint16_t(buf.size());
    return 0;
}

}  // namespace

// 46 is a bad name (double space, leading digit, '$' or a word the host reports as crunchable), 42
// is a duplicate that ignores case, and 14 is too long. Repair appends _01 to a duplicate or to
// the part before a double space and cuts an overlong name, but "A$ B" cannot be repaired.
TEST_F(Fields, CheckingNames) {
    define("EXISTING", FA_TEXT, "5");
    session->crunchable = crunchable;
    struct Case {
        const char* name;
        uint16_t max;
        uint16_t repair;
        uint16_t result;
        const char* out;
    } cases[] = {
        {"NAME", 30, 0, 0, "NAME"},
        {"_X", 30, 0, 0, "_X"},
        {"A B", 30, 0, 0, "A B"},
        {"\x8E" "PFEL", 30, 0, 0, "\x8E" "PFEL"},
        {"MY  FIELD", 30, 0, 46, "MY  FIELD"},
        {"MY  FIELD", 30, 1, 0, "MY_01"},
        {"1ABC", 30, 0, 46, "1ABC"},
        {"A$", 30, 0, 46, "A$"},
        {"existing", 30, 0, 42, "existing"},
        {"EXISTING", 30, 1, 0, "EXISTING_01"},
        {"PRINT", 30, 0, 46, "PRINT"},
        {"PRINT", 30, 1, 0, "PRINT_01"},
        {"ABCDEFGHIJ", 8, 0, 14, "ABCDEFGHIJ"},
        {"ABCDEFGHIJ", 8, 1, 0, "ABCDEFGH"},
        {"A$ B", 30, 1, 46, "A$ B"},
    };
    for (const Case& c : cases) {
        char name[64];
        std::strcpy(name, c.name);
        EXPECT_EQ(FILECHECKFIELDNAME(file, name, c.max, c.repair), c.result) << c.name;
        EXPECT_STREQ(name, c.out) << c.name;
    }
    define("ORDER_7", FA_TEXT, "5");
    define("ORDER_08", FA_TEXT, "5");
    define("ORDER_09", FA_TEXT, "5");
    char name[64] = "ORDER_7";
    // Repair continues from the trailing number of ORDER_7: 08 and 09 are taken, so it gives
    // ORDER_10.
    EXPECT_EQ(FILECHECKFIELDNAME(file, name, 30, 1), 0);
    EXPECT_STREQ(name, "ORDER_10");
    define("ABCDEFGH", FA_TEXT, "5");
    std::strcpy(name, "ABCDEFGH");
    // With a limit of 8, the suffix _01 needs 3 characters, so the base is cut to ABCDE.
    EXPECT_EQ(FILECHECKFIELDNAME(file, name, 8, 1), 0);
    EXPECT_STREQ(name, "ABCDE_01");
}

// A space before M3 ends the format, so "20 UR M3" gives one line. A length of 5000 is cut to
// 4000, and three lines of 2000 are cut to 1333 each (1333 × 3 = 3999).
TEST_F(Fields, TextFormats) {
    struct Case {
        const char* fmt;
        uint16_t length;
        uint8_t flags;
        uint8_t count;
        uint16_t size;
        const char* back;
    } cases[] = {
        {"20 URM3", 20, TF_UPPER | TF_R, 3, 64, "20 URM3"},
        {"20 UR M3", 20, TF_UPPER | TF_R, 1, 22, "20 UR"},
        {"2000 M3", 1333, 0, 3, 4002, "1333 M3"},
        {"5000", 4000, 0, 1, 4002, "4000 "},
        {"  LL12 W", 12, TF_CAPWORDS, 1, 14, "12 W"},
        {"7 CR", 7, TF_CAPFIRST | TF_R, 1, 8, "7 CR"},
        {"7 M0", 7, 0, 1, 8, "7 "},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "T" + std::to_string(i++);
        FIELDREC* fld = define(name.c_str(), FA_TEXT, c.fmt);
        ASSERT_NE(fld, nullptr);
        EXPECT_EQ(fld->format.text.length, c.length) << c.fmt;
        EXPECT_EQ(fld->format.text.flags, c.flags) << c.fmt;
        EXPECT_EQ(fld->format.text.count, c.count) << c.fmt;
        EXPECT_EQ(fld->storage_size, c.size) << c.fmt;
        FIELDINFO info{};
        // The field is passed as the bitwise complement of its pointer, as in every FILEINFOFIELD
        // call here.
        FILEINFOFIELD(~uintptr_t(fld), &info);
        std::string back = c.back;
        while (!back.empty() && back.back() == ' ') back.pop_back();
        EXPECT_STREQ(info.format, back.c_str()) << c.fmt;
    }
}

TEST_F(Fields, SizesAndWidths) {
    struct Case {
        uint16_t attr;
        const char* fmt;
        uint16_t size;
        uint16_t width;
    } cases[] = {
        {FA_REAL, "9,999.99", 8, 8},
        {FA_REAL, "$ (+999.99%e", 8, 17},
        {FA_INT16, "999", 2, 3},
        {FA_INT32, "", 4, 0},
        {FA_DATE, "", 4, 11},
        {FA_DATE, "dd mmmm yyyy", 4, 17},
        {FA_TIME, "hh:mm:ss am", 4, 11},
        {FA_TEXT, "300", 302, 255},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "F" + std::to_string(i++);
        FIELDREC* fld = define(name.c_str(), c.attr, c.fmt);
        ASSERT_NE(fld, nullptr);
        EXPECT_EQ(fld->storage_size, c.size) << c.fmt;
        uint16_t w = 0;
        EXPECT_EQ(FILEFIELDWIDTH(fld, &w), 0);
        EXPECT_EQ(w, c.width) << c.fmt;
        // The stored format width is the field width capped at 255, as for the 300-character text.
        EXPECT_EQ(fld->format_width, std::min<uint16_t>(c.width, 255));
    }
    uint16_t r = 0;
    // An attr of 0x0003 is refused with 45, and the field count stays at the eight defined above.
    define("BAD", 0x0003, "5", nullptr, nullptr, &r);
    EXPECT_EQ(r, 45);
    EXPECT_EQ(file->fields.count, 8u);  // the refused node is gone
}

// logical = 1 turns into the TF_LOGICAL flag and FA_NOVALUE. Reading the field back restores attr
// FA_TEXT and logical 1, and row 4 moves the next free row to 5.
TEST_F(Fields, DefiningAppliesTheFieldInfo) {
    FIELDINFO info{};
    std::strcpy(info.name, "A_LONGISH_NAME");
    info.attr = FA_TEXT;
    info.logical = 1;
    std::strcpy(info.format, "3");
    info.row = 4;
    FIELDREC* fld = nullptr;
    ASSERT_EQ(FILEDEFINEFIELD(file, &info, nullptr, &fld), 0);
    EXPECT_EQ(fld->state, 3);
    EXPECT_EQ(fld->attr, FA_TEXT | FA_NOVALUE);
    EXPECT_EQ(fld->format.text.flags, TF_LOGICAL);
    EXPECT_EQ(fld->display_width, 14);  // at least the name
    EXPECT_EQ(fld->height, 1);
    EXPECT_EQ(fld->width, 3);
    EXPECT_EQ(file->next_row, 5);
    FIELDINFO out{};
    FILEINFOFIELD(~uintptr_t(fld), &out);
    EXPECT_STREQ(out.name, "A_LONGISH_NAME");
    EXPECT_EQ(+out.attr, FA_TEXT);
    EXPECT_EQ(+out.logical, 1);
    EXPECT_EQ(+out.row, 4);

    FIELDREC* amount = define("AMOUNT", FA_REAL | FA_CALCULATED | FA_READONLY, "99.99", "A*2");
    EXPECT_STREQ(amount->texts[TEXT_FRM], "A*2");
    FILEINFOFIELD(~uintptr_t(amount), &out);
    // Reading back a calculated, read-only real field gives only FA_REAL.
    EXPECT_EQ(+out.attr, FA_REAL);
    EXPECT_STREQ(out.format, "99.99");
}

// "b" finds B regardless of case, and the refs to a deleted field count in refs.count (3) but not
// in live_refs (2). A's refs chain from first_ref through next_same, and an unknown name gives 16
// with that name in error_text.
TEST_F(Fields, ReferencesKeepTheStorageOrder) {
    FIELDREC* a = define("A", FA_TEXT, "5");
    FIELDREC* b = define("B", FA_TEXT | FA_DELETED, "5");
    FIELDREF* r1 = nullptr;
    FIELDREF* r2 = nullptr;
    FIELDREF* r3 = nullptr;
    ASSERT_EQ(FILEADDFIELDREF(file, "b", &r1), 0);
    ASSERT_EQ(FILEADDFIELDREF(file, "A", &r2), 0);
    ASSERT_EQ(FILEADDFIELDREF(file, "A", &r3), 0);
    EXPECT_EQ(FILEADDFIELDREF(file, "C", &r3), 16);
    EXPECT_STREQ(session->error_text, "C");
    EXPECT_EQ(file->refs.count, 3u);
    EXPECT_EQ(file->live_refs, 2u);
    EXPECT_EQ(a->first_ref, r2);
    EXPECT_EQ(r2->next_same, reinterpret_cast<FIELDREF*>(file->refs.last));
    EXPECT_EQ(b->first_ref, r1);
    EXPECT_EQ(FILEDROPFIELDREF(a), 0);
    EXPECT_EQ(file->live_refs, 1u);
    EXPECT_EQ(FILEFREEFIELDREFS(file), 0);
    EXPECT_EQ(file->refs.count, 0u);
    EXPECT_EQ(file->live_refs, 0u);
    // After all refs are freed, dropping A's refs again gives 16.
    EXPECT_EQ(FILEDROPFIELDREF(a), 16);
}

// An index links to its key field both ways. A duplicate index name, matched regardless of case,
// gives 257, and an unknown field name is allowed with no key field and number 0. A field cannot
// be removed (82) while its index exists, and dropping the index clears the field's index and its
// FA_INDEXED and FA_UNIQUE bits.
TEST_F(Fields, IndexNodes) {
    FIELDREC* a = define("A", FA_TEXT | FA_INDEXED | FA_UNIQUE, "5");
    INDEXREC* ix = nullptr;
    ASSERT_EQ(FILEDEFINEINDEX(file, "A", "UPPER(A)", "BYA", "A<>''", 1, 1, 1, &ix), 0);
    EXPECT_EQ(ix->state, 3);
    EXPECT_EQ(ix->key_field, a);
    EXPECT_EQ(a->index, ix);
    EXPECT_EQ(ix->unique, 0x4000);
    EXPECT_EQ(ix->number, 1);
    EXPECT_EQ(ix->flags, IX_UNIQUE | IX_GIVEN | IX_BUILD);
    EXPECT_STREQ(ix->key_text, "UPPER(A)");
    EXPECT_STREQ(ix->filter_text, "A<>''");
    INDEXREC* iy = nullptr;
    EXPECT_EQ(FILEDEFINEINDEX(file, "A", nullptr, "bya", nullptr, 0, 0, 0, &iy), 257);
    // Empty key and filter texts are stored as null.
    ASSERT_EQ(FILEDEFINEINDEX(file, "NOFIELD", "", "EXPR", "", 0, 0, 0, &iy), 0);
    EXPECT_EQ(iy->key_field, nullptr);
    EXPECT_EQ(iy->number, 0);
    EXPECT_EQ(iy->key_text, nullptr);
    EXPECT_EQ(FILEREMOVEFIELD(a), 82);
    EXPECT_EQ(FILEDROPINDEX(ix), 0);
    EXPECT_EQ(a->index, nullptr);
    EXPECT_EQ(a->attr & (FA_INDEXED | FA_UNIQUE), 0);
    EXPECT_EQ(FILEREMOVEFIELD(a), 0);
    EXPECT_EQ(file->fields.count, 0u);
    EXPECT_EQ(file->live_fields, 0u);
}

// The index number is the key field's position: F998 is the 999th field and gets 999, while F999,
// the 1000th, is refused with 214 and nothing is added.
TEST_F(Fields, AnIndexBeyondTheNineHundredNinetyNinthFieldIsRefused) {
    for (int i = 0; i < 1000; ++i) define(("F" + std::to_string(i)).c_str(), FA_INT16, "9");
    INDEXREC* ix = nullptr;
    EXPECT_EQ(FILEDEFINEINDEX(file, "F998", nullptr, "OK", nullptr, 0, 0, 0, &ix), 0);
    EXPECT_EQ(ix->number, 999);
    EXPECT_EQ(FILEDEFINEINDEX(file, "F999", nullptr, "TOOFAR", nullptr, 0, 0, 0, &ix), 214);
    EXPECT_EQ(file->indexes.count, 1u);
}

// While the host crunches, the file object carries its base name "REAL", and afterwards the alias
// is back. Preparing moves the field from state 3 to 7, and a second prepare gives 41. Unpreparing
// is refused (41) while the file is FS_READY; at FS_DEFINED it returns the state to 3 but keeps
// the stored formula.
TEST_F(Fields, PreparingStoresTheFormulasThroughTheHost) {
    session->crunch = crunch;
    session->uncrunch = uncrunch;
    FILEOBJECT* aliased = nullptr;
    std::string name = fetest::dos_name(dir() / "REAL.QXF");
    ASSERT_EQ(FILENEWOBJ(session, name.c_str(), "ALIAS", nullptr, 0, nullptr, &aliased, 0), 0);
    file = aliased;
    FIELDREC* fld = define("C", FA_REAL | FA_CALCULATED | FA_VALIDATED, "", "A+1", "C>0");
    ASSERT_EQ(FILEPREPFIELD(fld), 0);
    EXPECT_EQ(fld->state, 7);
    EXPECT_EQ(file->prepared_fields, 1u);
    EXPECT_EQ(g_crunch_name, "REAL");  // the base name while the host crunches
    EXPECT_STREQ(file->name, "ALIAS");
    ASSERT_NE(fld->stored_frm, nullptr);
    EXPECT_EQ(fld->stored_frm_len, 5);
    EXPECT_EQ(std::memcmp(fld->stored_frm, "\xFF\x01" "A+1", 5), 0);
    EXPECT_EQ(FILEPREPFIELD(fld), 41);
    // Syncing rebuilds the texts through uncrunch, so each gains the parentheses.
    ASSERT_EQ(FILESYNCFIELDTEXTS(fld), 0);
    EXPECT_STREQ(fld->texts[TEXT_FRM], "(A+1)");
    EXPECT_STREQ(fld->texts[TEXT_VAL], "(C>0)");
    file->state = FS_READY;
    EXPECT_EQ(FILEUNPREPFIELD(fld), 41);
    file->state = FS_DEFINED;
    EXPECT_EQ(FILEUNPREPFIELD(fld), 0);
    EXPECT_EQ(fld->state, 3);
    EXPECT_EQ(file->prepared_fields, 0u);
    EXPECT_NE(fld->stored_frm, nullptr);
}

// With no cruncher nothing is stored and the formula text stays as written.
TEST_F(Fields, WithoutAHostCruncherTheTextsAreKept) {
    FIELDREC* fld = define("C", FA_REAL | FA_CALCULATED, "", "A+1");
    ASSERT_EQ(FILEPREPFIELD(fld), 0);
    EXPECT_EQ(fld->stored_frm, nullptr);
    ASSERT_EQ(FILESYNCFIELDTEXTS(fld), 0);
    EXPECT_STREQ(fld->texts[TEXT_FRM], "A+1");
}

namespace {

uint16_t g_open_result = 0;
int g_closed = 0;
uint16_t g_moved = 0;
int g_index_open_calls = 0;
std::string g_index_open_text;

// Asks for the 0x02 flag only for a unique index, and hands back the handle that fake_close
// expects.
uint16_t fake_open(void*, INDEXREC* ix, uint16_t, uint16_t flags, void*, void** handle) {
    // Unique only for a unique index; these index files do not exist yet.
    EXPECT_EQ(flags & 0x02, (ix->unique || (ix->flags & IX_UNIQUE)) ? 0x02 : 0);
    *handle = reinterpret_cast<void*>(0x1234);
    return g_open_result;
}
uint16_t fake_close(void* handle) {
    EXPECT_EQ(handle, reinterpret_cast<void*>(0x1234));
    ++g_closed;
    return 0;
}
uint16_t fake_move(void*, uint16_t movement) {
    g_moved = movement;
    // Records the movement and always answers 10.
    return 10;
}
// Expects the open error 52 and sets *drop so the engine removes the index instead of failing.
uint16_t drop_index(FILESESSION* s, INDEXREC*, uint16_t error, uint16_t* drop) {
    ++g_index_open_calls;
    g_index_open_text = s->error_text;
    EXPECT_EQ(error, 52);
    *drop = 1;
    return 0;
}

}  // namespace

TEST_F(Fields, PreparingAFileOpensItsIndexesThroughTheDriver) {
    FILEDRIVER driver{};
    qx::fe::set_driver<DRV_IDXOPEN, &fake_open>(driver);
    qx::fe::set_driver<DRV_IDXCLOSE, &fake_close>(driver);
    qx::fe::set_driver<DRV_IDXMOVE, &fake_move>(driver);
    file->driver = &driver;
    define("A", FA_TEXT | FA_INDEXED, "20");
    define("B", FA_INT32, "");
    INDEXREC* ia = nullptr;
    INDEXREC* ib = nullptr;
    ASSERT_EQ(FILEDEFINEINDEX(file, "A", nullptr, "A", nullptr, 0, 0, 1, &ia), 0);
    ASSERT_EQ(FILEDEFINEINDEX(file, "B", nullptr, "B", nullptr, 0, 0, 0, &ib), 0);
    // Preparing the fields opens both indexes through the driver, clears A's IX_BUILD flag and
    // moves with 0x100, as the checks below show.
    ASSERT_EQ(FILEPREPFIELDS(file), 0);
    EXPECT_EQ(file->prepared_fields, 2u);
    EXPECT_EQ(file->open_indexes, 2u);
    EXPECT_EQ(ia->state, 7);
    EXPECT_EQ(ia->flags & IX_BUILD, 0);
    EXPECT_EQ(ia->key_width, 24);  // 21 made even, and the length word
    EXPECT_EQ(ib->key_width, 8);
    EXPECT_EQ(g_moved, 0x100);
    // Unpreparing closes both handles and returns the index to state 3.
    ASSERT_EQ(FILEUNPREPFIELDS(file), 0);
    EXPECT_EQ(g_closed, 2);
    EXPECT_EQ(file->open_indexes, 0u);
    EXPECT_EQ(ia->state, 3);

    // An index file that cannot be opened is dropped by the host.
    g_open_result = 52;
    EXPECT_EQ(FILEOPENINDEX(ia), 52);  // without a callback the error stays
    session->index_open = drop_index;
    EXPECT_EQ(FILEOPENINDEX(ia), 0);
    EXPECT_EQ(g_index_open_calls, 1);
    // During the callback, error_text names the index file, built from the file's base name and
    // index number 1. The text is cleared afterwards.
    EXPECT_NE(g_index_open_text.find("FIELDS.1"), std::string::npos);
    EXPECT_EQ(file->indexes.count, 1u);
    EXPECT_EQ(session->error_text[0], 0);
    // driver is a local of this test, so the file must not keep pointing to it once the test
    // returns.
    file->driver = nullptr;
}
