// Field values: stores with and without bookkeeping, values as text,
// calculations, initial values, validations and the record check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expr_host.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"

namespace {

using namespace exprtest;

// Builds a text value that points at the caller's string rather than a copy, so the string must
// outlive the value; the length is strlen cut to 16 bits.
DMLVALUE text_value(const char* t) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(t);
    v.v.str.len = uint16_t(std::strlen(t));
    return v;
}
DMLVALUE real_value(double d) {
    DMLVALUE v{};
    v.type = DML_FLOAT;
    v.v.real = d;
    return v;
}
// The type defaults to DML_LONG; the tests also pass DML_EMPTY and DML_DATE to reuse the 32-bit
// slot for an empty value or a day count.
DMLVALUE long_value(int32_t i, uint16_t type = DML_LONG) {
    DMLVALUE v{};
    v.type = type;
    v.v.i32 = i;
    return v;
}
DMLVALUE int_value(int16_t i) {
    DMLVALUE v{};
    v.type = DML_INTEGER;
    v.v.i16 = i;
    return v;
}

// Any nonzero result from FILEVALUETEXT fails the current test but the buffer is still returned,
// so a failing call shows up twice.
std::string value_text(FIELDREC* f, uint16_t element = 0) {
    char buf[256];
    EXPECT_EQ(FILEVALUETEXT(f, element, buf, sizeof buf), 0);
    return buf;
}

// Each row stores into a fresh field and checks the result code; when it is 0, the row also checks
// the no-value flag and, where text is given, the value read back as text.
TEST(FieldValues, StoreTable) {
    struct Row {
        const char* what;
        uint16_t type;
        uint16_t length;
        uint8_t flags;
        DMLVALUE value;
        uint16_t result;
        const char* text;  // the value as text afterwards (null: not checked)
        bool empty;
    };
    // Worked cases: "abc   " fits a 3-wide field because trailing blanks are dropped, while
    // "abcdef" into 5 gives 47; real into text gives 49, text into a number field 48, and "X" into
    // a TF_LOGICAL field 155.
    const Row rows[] = {
        {"blanks only", FA_TEXT, 10, 0, text_value("    "), 0, "", true},
        {"trailing blanks", FA_TEXT, 3, 0, text_value("abc   "), 0, "abc", false},
        {"exact length", FA_TEXT, 5, 0, text_value("abcde"), 0, "abcde", false},
        {"one too long", FA_TEXT, 5, 0, text_value("abcdef"), 47, nullptr, false},
        {"real into text", FA_TEXT, 10, 0, real_value(1.5), 49, nullptr, false},
        {"text into real", FA_REAL, 0, 0, text_value("1.5"), 48, nullptr, false},
        {"text into integer", FA_INT16, 0, 0, text_value("7"), 48, nullptr, false},
        {"upper case", FA_TEXT, 10, TF_UPPER, text_value("mixed Case"), 0, "MIXED CASE", false},
        {"lower case", FA_TEXT, 10, TF_LOWER, text_value("MIXED Case"), 0, "mixed case", false},
        {"logical Y", FA_TEXT, 1, TF_LOGICAL, text_value("Y"), 0, "Y", false},
        {"logical X", FA_TEXT, 1, TF_LOGICAL, text_value("X"), 155, nullptr, false},
        {"0xFF first", FA_TEXT, 5, 0, text_value("\xFF" "ab"), 0, " ab", false},
        {"no value", FA_INT32, 0, 0, long_value(0, DML_EMPTY), 0, "", true},
        {"integer into long", FA_INT32, 0, 0, int_value(-12), 0, nullptr, false},
        {"real into integer", FA_INT16, 0, 0, real_value(42.9), 0, nullptr, false},
        {"long into date", FA_DATE, 0, 0, long_value(1000), 0, nullptr, false},
    };
    for (const Row& row : rows) {
        TestField f(row.type, row.length);
        f.rec.format.text.flags = row.flags;
        // The flag is set before every store, so a successful store of a real value must clear it
        // and a store of blanks or DML_EMPTY must leave it set.
        f.rec.attr |= FA_NOVALUE;
        EXPECT_EQ(FILEPUTVALUE(&f.rec, 0, &row.value), row.result) << row.what;
        // Rows that are refused check only the result code.
        if (row.result) continue;
        EXPECT_EQ((f.rec.attr & FA_NOVALUE) != 0, row.empty) << row.what;
        // The lowest bit of the field buffer's first byte must agree with FA_NOVALUE after every
        // successful store.
        EXPECT_EQ((f.buf[0] & 1) != 0, row.empty) << row.what;
        if (row.text) {
            EXPECT_EQ(value_text(&f.rec), row.text) << row.what;
        }
    }
    // Rows without text are checked here by their stored bytes: 42.9 into a 16-bit field is
    // truncated to 42, not rounded to 43, and -12 widened to 32 bits keeps its sign.
    TestField i(FA_INT16), l(FA_INT32);
    DMLVALUE v = real_value(42.9);
    ASSERT_EQ(FILEPUTVALUE(&i.rec, 0, &v), 0);
    int16_t s;
    // memcpy reads the stored bytes without assuming the value pointer is aligned for int16_t.
    std::memcpy(&s, i.rec.value, 2);
    EXPECT_EQ(s, 42);
    v = int_value(-12);
    ASSERT_EQ(FILEPUTVALUE(&l.rec, 0, &v), 0);
    int32_t n;
    std::memcpy(&n, l.rec.value, 4);
    EXPECT_EQ(n, -12);
}

TEST(FieldValues, DatesAndElements) {
    TestField t(FA_TEXT, 20), d(FA_DATE);
    d.rec.format.date = qx::fe::default_date_format();
    uint16_t parts[3] = {2024, 3, 5};
    int32_t day = 0;
    // The day count for 2024-03-05 comes from FILEDATETODAYS itself, so the test does not depend
    // on its epoch.
    FILEDATETODAYS(&day, parts);
    DMLVALUE v = long_value(day, DML_DATE);
    ASSERT_EQ(FILEPUTVALUE(&t.rec, 0, &v), 0);
    DATEFORMAT df = qx::fe::default_date_format();
    char expect[64];
    // The expected text uses the same default format the date field was given, so both the text
    // field and the date field must produce it.
    FILEFORMATDATE(day, &df, nullptr, nullptr, expect);
    EXPECT_EQ(value_text(&t.rec), expect);
    // The text back into a date field.
    v = text_value(expect);
    // Parsing the formatted text back into the date field must give the very same day count, a
    // full round trip.
    ASSERT_EQ(FILEPUTVALUE(&d.rec, 0, &v), 0);
    int32_t got = 0;
    std::memcpy(&got, d.rec.value, 4);
    EXPECT_EQ(got, day);
    EXPECT_EQ(value_text(&d.rec), expect);
    // Elements of a text array; beyond the last is the last.
    TestField a(FA_TEXT, 4);
    // Three elements of 4 characters each.
    a.rec.format.text.count = 3;
    v = text_value("one");
    ASSERT_EQ(FILEPUTVALUE(&a.rec, 0, &v), 0);
    v = text_value("two");
    ASSERT_EQ(FILEPUTVALUE(&a.rec, 9, &v), 0);
    EXPECT_EQ(value_text(&a.rec, 0), "one");
    // Element 1 was never written and reads back empty.
    EXPECT_EQ(value_text(&a.rec, 1), "");
    EXPECT_EQ(value_text(&a.rec, 2), "two");
    EXPECT_EQ(value_text(&a.rec, 7), "two");
    // An empty element leaves the array its value; the last one empties it.
    v = text_value("");
    // Emptying element 0 leaves the array with a value because element 2 still holds "two".
    ASSERT_EQ(FILEPUTVALUE(&a.rec, 0, &v), 0);
    EXPECT_FALSE(a.rec.attr & FA_NOVALUE);
    EXPECT_FALSE(a.buf[0] & 1);
    EXPECT_EQ(value_text(&a.rec, 2), "two");
    v = text_value("   ");
    // Blanks count as empty; with elements 0, 1 and 2 now all empty, the whole array gets
    // FA_NOVALUE and bit 0 of the buffer.
    ASSERT_EQ(FILEPUTVALUE(&a.rec, 2, &v), 0);
    EXPECT_TRUE(a.rec.attr & FA_NOVALUE);
    EXPECT_TRUE(a.buf[0] & 1);
}

TEST(FieldValues, ValueText) {
    TestField r(FA_REAL);
    // The expected text comes from FILEFORMATNUMBER with the same parsed picture, so only
    // agreement with the formatter is tested, not a literal string.
    ASSERT_EQ(FILEPARSENFORM("999.99", &r.rec.format.num), 0);
    r.set(12.5);
    char expect[64];
    FILEFORMATNUMBER(12.5, &r.rec.format.num, nullptr, expect);
    EXPECT_EQ(value_text(&r.rec), expect);
    char small[3];
    // A 3-byte buffer cannot hold the formatted 12.5 and its end, giving 33.
    EXPECT_EQ(FILEVALUETEXT(&r.rec, 0, small, sizeof small), 33);
    r.rec.attr |= FA_NOVALUE;
    // With FA_NOVALUE set, the stored 12.5 is ignored and the text is empty.
    EXPECT_EQ(value_text(&r.rec), "");
    r.rec.value = nullptr;
    char buf[8];
    // A null value pointer gives 58 even while FA_NOVALUE is still set, so the missing storage is
    // reported before the empty case.
    EXPECT_EQ(FILEVALUETEXT(&r.rec, 0, buf, sizeof buf), 58);
}

// Whole numbers of every number type as text are the formatted number, in
// pictures with and without fills and signs, too wide ones included; a
// buffer one byte short of the text and its end gives 33.
TEST(FieldValues, WholeNumbersAsTextAreTheFormattedNumber) {
    const char* pictures[] = {"99999999", "99999", "-999", "+999", "999.99", "0009", "9", "*9999"};
    const int32_t values[] = {0, 7, -42, 4552, 99999, -123456};
    for (const char* picture : pictures)
        for (int32_t v : values)
            for (uint16_t type : {uint16_t(FA_REAL), uint16_t(FA_INT32), uint16_t(FA_INT16)}) {
                // Values outside the 16-bit range, such as 99999 and -123456, are skipped for
                // FA_INT16 fields.
                if (type == FA_INT16 && (v > 32767 || v < -32768)) continue;
                TestField f(type);
                ASSERT_EQ(FILEPARSENFORM(picture, &f.rec.format.num), 0) << picture;
                if (type == FA_REAL) f.set(double(v));
                else if (type == FA_INT32) f.set(v);
                else f.set(int16_t(v));
                char expect[64] = {};
                // The expected text always comes from the double formatting path, so integer
                // fields must format exactly like a real with the same value.
                ASSERT_EQ(FILEFORMATNUMBER(double(v), &f.rec.format.num, nullptr, expect), 0);
                const std::string label = std::string(picture) + " " + std::to_string(v) + " " + std::to_string(type);
                EXPECT_EQ(value_text(&f.rec), expect) << label;
                const size_t n = std::strlen(expect);
                char exact[64];
                // A buffer of exactly length plus one byte must succeed and hold the whole text.
                EXPECT_EQ(FILEVALUETEXT(&f.rec, 0, exact, uint16_t(n + 1)), 0) << label;
                EXPECT_STREQ(exact, expect) << label;
                // With empty text a buffer of n bytes would be zero bytes long, so the
                // short-buffer check runs only when there is text.
                if (n) {
                    EXPECT_EQ(FILEVALUETEXT(&f.rec, 0, exact, uint16_t(n)), 33) << label;
                }
            }
}

// A host whose evaluate callback answers from a table and whose validation
// callback counts its calls.
struct ValHost {
    // Every evaluation returns this value, whatever the stored form holds.
    static inline DMLVALUE answer{};
    static inline int validations = 0;
    static inline int retries = 0;
    // The result each validation call returns, reset to 51 in SetUp.
    static inline uint16_t verdict = 51;
    static inline const uint8_t* rest = nullptr;
    // Consumes exactly one byte of the stored form, so for form {1,2,3,0} the rest handed on to
    // validation is form + 1.
    static uint16_t evaluate(const uint8_t* stored, DMLVALUE* out, const uint8_t** end) {
        *out = answer;
        *end = stored + 1;
        return 0;
    }
    // Records the rest pointer it was given; while retries remain it asks for a retry and switches
    // the answer to -1, so the re-evaluation passes.
    static uint16_t validate(FILESESSION*, FIELDREC*, const uint8_t* r, uint16_t* retry) {
        ++validations;
        rest = r;
        *retry = retries > 0 ? 1 : 0;
        if (retries > 0) {
            --retries;
            answer = int_value(-1);
        }
        return verdict;
    }
};

class FieldSession : public ::testing::Test {
protected:
    // Each test gets a new session using Host's parse callbacks and a new file object to which
    // fields are added by hand.
    void SetUp() override {
        Host::reset();
        ASSERT_EQ(qx::fe::session_create(&session), 0);
        session->parse = &Host::parse;
        session->parse_free = &Host::parse_free;
        ASSERT_EQ(FILENEWOBJ(session, "Z:\\TMP\\VALUES.QXF", nullptr, nullptr, 0, nullptr, &file, 0), 0);
        // The ValHost members are static and outlive each test, so they are reset here.
        ValHost::validations = 0;
        ValHost::retries = 0;
        ValHost::verdict = 51;
    }
    // The file's cursor, image and field value pointers refer to this fixture's own members, so
    // they are detached before the file is freed.
    void TearDown() override {
        file->state = saved_state;
        file->current_cursor = nullptr;
        file->current_image = nullptr;
        // The cast relies on each field record beginning with its list node.
        for (LISTNODE* n = file->fields.first; n; n = n->next) reinterpret_cast<FIELDREC*>(n)->value = nullptr;
        FILEFREEOBJ(file);
        qx::fe::session_destroy(session);
        Host::reset();
    }
    // Places each field's value in the fixture's image with a 2-byte slot in front that the tests
    // read as value[-2]; a first INT16 field gets image + 2 and moves next to 4, and a following
    // INT32 field then gets image + 6 and moves next to 10.
    FIELDREC* field(const char* name, uint16_t type, uint16_t length = 20) {
        FIELDREC* f = nullptr;
        EXPECT_EQ(FILENEWFIELD(file, name, &f), 0);
        f->attr = type;
        f->format.text.length = length;
        // Text takes its length plus one byte, reals 8 bytes, 16-bit integers 2, and every other
        // type 4.
        f->storage_size = type == FA_TEXT ? uint16_t(length + 1) : type == FA_REAL ? 8 : type == FA_INT16 ? 2 : 4;
        f->value = image + 2 + next;
        next += f->storage_size + 2;
        return f;
    }
    // The file ready for records, its current cursor on a record entry.
    void ready(int32_t id, bool is_new) {
        saved_state = file->state;
        file->state = FS_READY;
        entry.record_id = id;
        // Flag 0x0200 on the entry marks a new record.
        entry.flags = is_new ? 0x0200 : 0;
        entry.image = image;
        entry.file = file;
        cursor.entry = &entry;
        cursor.record_id = id;
        cursor.file = file;
        file->current_cursor = &cursor;
        file->current_image = image;
    }
    FILESESSION* session = nullptr;
    FILEOBJECT* file = nullptr;
    uint8_t saved_state = 0;
    CURSORREC cursor{};
    RECENTRY entry{};
    uint8_t image[512] = {};
    uint16_t next = 0;
};

TEST_F(FieldSession, ValidationByStoredForm) {
    session->evaluate = &ValHost::evaluate;
    session->validate = &ValHost::validate;
    FIELDREC* f = field("AMOUNT", FA_INT16);
    const uint8_t form[4] = {1, 2, 3, 0};
    struct Row {
        const char* what;
        DMLVALUE answer;
        uint16_t result;
        int validations;
    };
    // -1 counts as true as a 16-bit, 32-bit or real answer and needs no validation call; 0 and
    // even 1.0 count as false and call validation once, whose verdict 51 is returned; a text
    // answer gives 85 without calling it.
    const Row rows[] = {
        {"true 16-bit", int_value(-1), 0, 0},
        {"false 16-bit", int_value(0), 51, 1},
        {"true 32-bit", long_value(-1), 0, 0},
        {"true real", real_value(-1.0), 0, 0},
        {"false real", real_value(1.0), 51, 1},
        {"text", text_value("x"), 85, 0},
    };
    for (const Row& row : rows) {
        ValHost::answer = row.answer;
        ValHost::validations = 0;
        session->error_text[0] = 0;
        EXPECT_EQ(FILEVALIDATEFIELD(f, form), row.result) << row.what;
        EXPECT_EQ(ValHost::validations, row.validations) << row.what;
        if (row.result) {
            // On failure the field's name is left in the session's error text.
            EXPECT_STREQ(session->error_text, "AMOUNT") << row.what;
        }
    }
    ValHost::answer = int_value(0);
    ValHost::validations = 0;
    FILEVALIDATEFIELD(f, form);
    // Evaluation consumed one byte, so validation sees form + 1.
    EXPECT_EQ(ValHost::rest, form + 1);
    // A retry evaluates again; the second evaluation passes.
    ValHost::retries = 1;
    ValHost::validations = 0;
    ValHost::answer = int_value(0);
    // The single validation call asks for a retry and makes the answer true, so the second
    // evaluation passes with no second call.
    EXPECT_EQ(FILEVALIDATEFIELD(f, form), 0);
    EXPECT_EQ(ValHost::validations, 1);
    // Without a validation callback.
    session->validate = nullptr;
    ValHost::answer = int_value(0);
    // Without a validation callback a false result gives 51 directly.
    EXPECT_EQ(FILEVALIDATEFIELD(f, form), 51);
}

TEST_F(FieldSession, CompiledValidationAndCalculation) {
    session->validate = &ValHost::validate;
    FIELDREC* n = field("N", FA_INT16);
    FIELDREC* total = field("TOTAL", FA_INT32);
    FIELDREC* name = field("NAME", FA_TEXT, 8);
    // The tree compiled is the one Host::build returns.
    Host::build = [&] { return op(TK_GT, {fld(n), i16(3)}); };
    ASSERT_EQ(FILECOMPILEEXPR(session, "N > 3", file->heap, &n->compiled_val), 0);
    // With FA_VALIDATED, each put runs the compiled check.
    n->attr |= FA_VALIDATED;
    DMLVALUE v = int_value(5);
    EXPECT_EQ(FILEPUTVALUE(n, 0, &v), 0);
    EXPECT_EQ(ValHost::validations, 0);
    v = int_value(2);
    // 2 > 3 is false, so validation runs once and its 51 is returned; the value 2 stays stored, as
    // the initial value below shows.
    EXPECT_EQ(FILEPUTVALUE(n, 0, &v), 51);
    EXPECT_EQ(ValHost::validations, 1);
    // Compiled code has no stored form, so validation is given a null rest.
    EXPECT_EQ(ValHost::rest, nullptr);
    // An initial value: IF(N > 1, N, 0) into a 32-bit field.
    Host::build = [&] { return op(TK_IF, {op(TK_GT, {fld(n), i16(1)}), fld(n), i16(0)}); };
    ASSERT_EQ(FILECOMPILEEXPR(session, "IF", file->heap, &total->compiled_frm), 0);
    EXPECT_EQ(FILEINITVALUE(total), 0);
    EXPECT_EQ(value_text(total), value_text(n));
    int32_t got = 0;
    std::memcpy(&got, total->value, 4);
    // IF(2 > 1, 2, 0) gives 2, stored widened into the 32-bit field.
    EXPECT_EQ(got, 2);
    // A text formula into a text field too short for it.
    Host::build = [] { return op(TK_REPLICATE, {txt("ab"), i16(5)}); };
    ASSERT_EQ(FILECOMPILEEXPR(session, "R", file->heap, &name->compiled_frm), 0);
    session->error_text[0] = 0;
    // REPLICATE("ab", 5) makes 10 characters for an 8-wide field, giving 47 with the field name in
    // the error text.
    EXPECT_EQ(FILEINITVALUE(name), 47);
    EXPECT_STREQ(session->error_text, "NAME");
    // A field with neither compiled code nor stored form: nothing happens.
    FIELDREC* plain = field("PLAIN", FA_INT16);
    EXPECT_EQ(FILEINITVALUE(plain), 0);
    EXPECT_EQ(FILEVALIDATEFIELD(plain, nullptr), 0);
}

TEST_F(FieldSession, BookkeepingOfAStoredRecord) {
    FIELDREC* key = field("KEY", FA_TEXT, 10);
    FIELDREC* other = field("OTHER", FA_INT16);
    INDEXREC* x = nullptr;
    ASSERT_EQ(FILENEWINDEX(file, "KEYIDX", &x), 0);
    // The index keeps its saved copy of the key at image offset 300, whose first two bytes hold a
    // nonzero length once a key has been stored.
    x->key_field = key;
    x->key_width = 103;
    x->key_slot = 300;
    key->index = x;
    key->attr |= FA_INDEXED;
    DMLVALUE v = text_value("alpha");
    // Before ready() the file is not ready for records, giving 6.
    EXPECT_EQ(FILESTOREVALUE(key, 0, &v), 6);  // not ready for records
    ready(77, false);
    entry.image = nullptr;
    // A record entry without an image gives 58.
    EXPECT_EQ(FILESTOREVALUE(key, 0, &v), 58);
    entry.image = image;
    ASSERT_EQ(FILEPUTVALUE(key, 0, &v), 0);  // as read
    // FILEPUTVALUE stores without bookkeeping; the slot byte is cleared so the store below starts
    // from no flags.
    key->value[-2] = 0;
    v = text_value("beta");
    ASSERT_EQ(FILESTOREVALUE(key, 0, &v), 0);
    // Any stored field gets 0x02; the changed key adds 0x04, and 0x08 comes with the key
    // bookkeeping.
    EXPECT_EQ(key->value[-2], 0x02 | 0x04 | 0x08);
    uint16_t saved_len;
    std::memcpy(&saved_len, image + 300, 2);
    EXPECT_GT(saved_len, 0);
    // Changed back: the key is as saved, no longer changed.
    v = text_value("alpha");
    ASSERT_EQ(FILESTOREVALUE(key, 0, &v), 0);
    // Storing the saved key again clears 0x04 but keeps 0x08.
    EXPECT_EQ(key->value[-2], 0x02 | 0x08);
    v = int_value(3);
    ASSERT_EQ(FILESTOREVALUE(other, 0, &v), 0);
    EXPECT_EQ(other->value[-2], 0x02);
    // A stored record keeps its id; only new records get a provisional one.
    EXPECT_EQ(entry.record_id, 77);
    // Detached before the fixture frees the file.
    key->index = nullptr;
}

TEST_F(FieldSession, NewRecordGetsProvisionalIdAndCheck) {
    FIELDREC* a = field("A", FA_TEXT, 10);
    FIELDREC* b = field("B", FA_INT32);
    FIELDREC* gone = field("GONE", FA_INT16);
    ready(0, true);
    DMLVALUE v = text_value("x");
    ASSERT_EQ(FILESTOREVALUE(a, 0, &v), 0);
    // The first store into a new record gives it a negative provisional id; a second store keeps
    // it.
    EXPECT_LT(entry.record_id, 0);
    const int32_t id = entry.record_id;
    ASSERT_EQ(FILESTOREVALUE(a, 0, &v), 0);
    EXPECT_EQ(entry.record_id, id);
    // The record check: a required field without value, a deleted field cleared.
    b->attr |= FA_REQUIRED | FA_NOVALUE;
    gone->attr |= FA_DELETED;
    int16_t junk = 99;
    std::memcpy(gone->value, &junk, 2);
    session->error_text[0] = 0;
    // The check stops at the required field B without a value, giving 50 and naming it.
    EXPECT_EQ(FILECHECKREC(file), 50);
    EXPECT_STREQ(session->error_text, "B");
    v = long_value(5);
    ASSERT_EQ(FILESTOREVALUE(b, 0, &v), 0);
    EXPECT_EQ(FILECHECKREC(file), 0);
    // Once the check passes, the deleted field has slot byte 0x01, its stored 99 zeroed and
    // FA_NOVALUE set.
    EXPECT_EQ(gone->value[-2], 0x01);
    EXPECT_EQ(gone->value[0], 0);
    EXPECT_TRUE(gone->attr & FA_NOVALUE);
    file->current_image = nullptr;
    // Without a current image the check gives 58.
    EXPECT_EQ(FILECHECKREC(file), 58);
    file->current_image = image;
    // A required field assigned without value.
    v = text_value("   ");
    a->attr |= FA_REQUIRED;
    // Blanks count as no value, so assigning them to a required field gives 50.
    EXPECT_EQ(FILEASSIGNFIELD(a, 0, &v), 50);
}

}  // namespace
