// File names with passwords, new file objects, made field names, column
// widths, field texts and the key images of values.
#include <algorithm>
#include <filesystem>

#include "formview_support.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

using FileNames = FileLayerTest;

// Returns field n of a password block as a C string. Field n starts n * kPasswordField bytes into
// the block, and the string stops at the first zero byte, so an unset field reads as "".
std::string field_of(const uint8_t* block, int n) {
    return reinterpret_cast<const char*>(block) + n * qx::records::kPasswordField;
}

// With three passwords after the name they fill the block from its last field backward: "a" goes
// to field 2, "b" to field 1 and "c" to field 0. With a single password only field 2 is set.
TEST_F(FileNames, PasswordsAfterANameFillTheAllFieldFirst) {
    char name[104];
    uint8_t block[qx::records::kPasswordBlock];
    // Starts at 9 so that the check for FILEKIND_NATIVE shows the parser stored a kind rather than
    // leaving the start value.
    uint16_t kind = 9;
    // Any error the parser raises lands in c.code and c.text instead of ending the test. The
    // result is null here, where no CUST has been opened.
    Caught c = caught([&] { EXPECT_EQ(PARSEFILESPEC("CUST;a;b;c", name, block, 1, &kind), nullptr); });
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_STREQ(name, "CUST");
    EXPECT_EQ(kind, FILEKIND_NATIVE);
    EXPECT_EQ(field_of(block, 0), "c");  // read
    EXPECT_EQ(field_of(block, 1), "b");  // read/write
    EXPECT_EQ(field_of(block, 2), "a");  // all
    // The same block is reused, so the empty fields 1 and 0 afterwards show that this parse
    // cleared the "b" and "c" left by the first one.
    caught([&] { PARSEFILESPEC("CUST;only", name, block, 1, &kind); });
    EXPECT_EQ(field_of(block, 2), "only");
    EXPECT_EQ(field_of(block, 1), "");
    EXPECT_EQ(field_of(block, 0), "");
}

TEST_F(FileNames, BadNamesAreRefusedWithoutTheirPasswords) {
    const std::string hundred(100, 'N');
    // allowed is passed as the parser's fourth argument. code and text are the raised error, and
    // text holds only the name part before the ';'. The 100-letter name is reported cut to its
    // first 80 characters. ".TXT" is refused with allowed 1, and ".QXF" is refused with allowed 0.
    struct Case {
        std::string spec;
        uint16_t allowed;
        uint16_t code;
        std::string text;
    } cases[] = {
        {"CU ST;secret", 1, 41, "CU ST"},
        {"CU?T", 1, 41, "CU?T"},
        {"", 1, 40, ""},
        {";secret", 1, 40, ""},
        {hundred + ";secret", 1, 14, hundred.substr(0, 80)},
        {"LONGERTHAN8", 1, 14, "LONGERTHAN8"},
        {"CUST.TXT", 1, 41, "CUST.TXT"},
        {"CUST.QXF", 0, 41, "CUST.QXF"},
    };
    for (const Case& k : cases) {
        char name[104];
        uint8_t block[qx::records::kPasswordBlock];
        uint16_t kind = 0;
        Caught c = caught([&] { PARSEFILESPEC(k.spec.c_str(), name, block, k.allowed, &kind); });
        EXPECT_EQ(c.code, k.code) << k.spec;
        EXPECT_EQ(c.text, k.text) << k.spec;
        // The password "secret" must never reach the error text, even when the name itself is
        // refused.
        EXPECT_EQ(c.text.find("secret"), std::string::npos);
    }
    char name[104];
    uint8_t block[qx::records::kPasswordBlock];
    uint16_t kind = 0;
    // A lower-case ".dbf" extension with allowed 1 parses and sets the kind to FILEKIND_DBASE.
    EXPECT_EQ(caught([&] { PARSEFILESPEC("CUST.dbf", name, block, 1, &kind); }).code, 0);
    EXPECT_EQ(kind, FILEKIND_DBASE);
}

TEST_F(FileNames, TheSameBaseNameFromElsewhereIsRefused) {
    make("CUST", "NAME;TXT;20;0;0\r\n");
    ASSERT_EQ(open("CUST").code, 0);
    std::filesystem::create_directories(dir() / "SUB");
    char name[104];
    uint8_t block[qx::records::kPasswordBlock];
    uint16_t kind = 0;
    FILEOBJECT* found = nullptr;
    // With CUST open, this path resolves to that file and the parser returns its object. The same
    // base name under SUB raises 117, with only "CUST" as the text.
    EXPECT_EQ(caught([&] { found = PARSEFILESPEC("C:\\CUST", name, block, 1, &kind); }).code, 0);
    EXPECT_EQ(found, current());
    Caught other = caught([&] { PARSEFILESPEC("C:\\SUB\\CUST", name, block, 1, &kind); });
    EXPECT_EQ(other.code, 117);
    EXPECT_EQ(other.text, "CUST");
    // The SERVER:SALES. form raises 477 when its last part is CUST, but parses with code 0 when
    // that part is "C U".
    EXPECT_EQ(caught([&] { PARSEFILESPEC("SERVER:SALES.CUST", name, block, 1, &kind); }).code, 477);
    EXPECT_EQ(caught([&] { PARSEFILESPEC("SERVER:SALES.C U", name, block, 1, &kind); }).code, 0);
}

TEST_F(FileNames, NewFileObjects) {
    write("OLD.QXF", "");
    EXPECT_EQ(caught([&] { NEWFILEOBJECT((std::string(100, 'A') + ";pw").c_str()); }).code, 14);
    EXPECT_EQ(caught([&] { NEWFILEOBJECT("OLD"); }).code, 43);
    // A path through a directory that doesn't exist raises 12 and leaves DOSERROR at 3.
    EXPECT_EQ(caught([&] { NEWFILEOBJECT("C:\\NOPE\\NEW"); }).code, 12);
    EXPECT_EQ(DOSERROR, 3);
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(caught([&] { f = NEWFILEOBJECT("NEW;full;write;read"); }).code, 0);
    EXPECT_EQ(current(), f);
    // Making the new object current posts notice 128, the same notice seen when a close changes
    // the current file.
    EXPECT_EQ(notices.back(), 128);
    EXPECT_EQ(f->version, 5);
    EXPECT_EQ(f->host.open_flags & FHO_RIGHTS, FHO_RIGHTS);
    // The file keeps hashes of its passwords, never the passwords.
    EXPECT_EQ(FILEPASSMATCH(f->header.passwords, PASS_FULL, "full"), 0);
    EXPECT_EQ(FILEPASSMATCH(f->header.passwords, PASS_READ, "read"), 0);
    // std::search returns the end pointer when "full" is not found anywhere in the first 33 bytes
    // of the password area.
    EXPECT_EQ(std::search(f->header.passwords, f->header.passwords + 33, "full", "full" + 4),
              f->header.passwords + 33);
    EXPECT_EQ(caught([&] { NEWFILEOBJECT("NEW"); }).code, 43);
    FIELDREC* name = nullptr;
    // The padded name is trimmed to "NAME", and the new field gets a text format 20 long.
    ASSERT_EQ(caught([&] { name = ADDFIELDBYNAME(f, "  NAME  "); }).code, 0);
    EXPECT_STREQ(name->name, "NAME");
    EXPECT_EQ(name->format.text.length, 20);
    ASSERT_EQ(caught([&] { MAKENEWDATAFILE(f); }).code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir() / "NEW.QXF"));
    EXPECT_EQ(caught([&] { CLOSEDBFILE(f, 0, 1); }).code, 0);
    // Opening it asks for the passwords it was made with.
    EXPECT_EQ(open("NEW;write").code, 0);
    // Opened with only the read/write password, the share bits hold SH_WRITE without SH_DELETE.
    EXPECT_EQ(current()->share & (SH_WRITE | SH_DELETE), SH_WRITE);
}

TEST_F(FileNames, AddedFieldNamesAreCheckedAndMadeValid) {
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(caught([&] { f = NEWFILEOBJECT("T"); }).code, 0);
    ASSERT_EQ(caught([&] { ADDFIELDBYNAME(f, "NAME"); }).code, 0);
    // A running program gets the name's error.
    qx::interp::g_run.program_running = 1;
    // Adding a name that already exists while a program runs raises 42 with the name as text, and
    // no box is offered.
    Caught c = caught([&] { ADDFIELDBYNAME(f, "NAME"); });
    EXPECT_EQ(c.code, 42);
    EXPECT_EQ(c.text, "NAME");
    qx::interp::g_run.program_running = 0;
    // Interactively the user is offered a valid name.
    qxplat::headless::message_box_script({qxplat::IDYES});
    FIELDREC* made = nullptr;
    ASSERT_EQ(caught([&] { made = ADDFIELDBYNAME(f, "NAME"); }).code, 0);
    // Answering Yes yields the made name NAME_01 and marks the definition as changed.
    EXPECT_STREQ(made->name, "NAME_01");
    EXPECT_TRUE(f->host.open_flags & FHO_DEF_CHANGED);
    qxplat::headless::message_box_script({qxplat::IDNO});
    // With No scripted, the invalid name "A+B" raises 46 instead of being replaced by a made name.
    EXPECT_EQ(caught([&] { ADDFIELDBYNAME(f, "A+B"); }).code, 46);
}

TEST_F(FileNames, MadeFieldNames) {
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(caught([&] { f = NEWFILEOBJECT("T"); }).code, 0);
    // CITY and CITY_01 are taken first, so the CITY case at column 2 comes out as CITY_02.
    ASSERT_EQ(caught([&] { ADDFIELDBYNAME(f, "CITY"); }).code, 0);
    ASSERT_EQ(caught([&] { ADDFIELDBYNAME(f, "CITY_01"); }).code, 0);
    struct Case {
        const char* in;
        uint16_t column;
        const char* out;
    } cases[] = {
        {"  first name  ", 1, "first_name"},
        {"1st", 1, "_1st"},
        {"a--b..c", 1, "a_b_c"},
        {"a very long column heading", 1, "a_very_long_col"},
        {"print", 1, "print_"},
        {"CITY", 2, "CITY_02"},
        {"", 3, "C_"},
    };
    for (const Case& k : cases) {
        // MAKEFIELDNAME rewrites the 32-byte buffer in place. Spaces are trimmed and inner runs of
        // spaces or punctuation become one '_'. A leading digit gets a '_' prefix. Long text is
        // cut to 15 characters: "a very long column heading" becomes "a_very_long_col". An empty
        // text at column 3 becomes "C_".
        char name[32] = {};
        std::strcpy(name, k.in);
        Caught c = caught([&] { MAKEFIELDNAME(f, name, k.column); });
        EXPECT_EQ(c.code, 0) << k.in << " " << c.text;
        EXPECT_STREQ(name, k.out) << k.in;
    }
}

TEST_F(FileNames, ColumnWidthsFollowFormatAndName) {
    make("W", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD;TXT;10;0;0\r\nWIDE;TXT;80;1;0\r\n");
    ASSERT_EQ(open("W").code, 0);
    // The first field is the one with the 30-letter name and a 10-wide format.
    FIELDREC* long_name = reinterpret_cast<FIELDREC*>(current()->fields.first);
    FIELDREC* wide = field(current(), "WIDE");
    SETFIELDCOLWIDTH(long_name);
    SETFIELDCOLWIDTH(wide);
    // Display width is 30 in both fields: from the 30-letter name here, and for WIDE despite its
    // 80-wide format. format_width and width keep the format's own width.
    EXPECT_EQ(long_name->display_width, 30);
    EXPECT_EQ(long_name->format_width, 10);
    EXPECT_EQ(wide->display_width, 30);
    EXPECT_EQ(wide->format_width, 80);
    EXPECT_EQ(wide->width, 80);
}

TEST_F(FileNames, FieldTextsOfTheCurrentRecord) {
    make("V", "NAME;TXT;10;0;0\r\nAMOUNT;NUM;9999.99;1;0\r\n");
    ASSERT_EQ(open("V").code, 0);
    FILEOBJECT* f = current();
    add(f, {{"NAME", "Ann"}, {"AMOUNT", "3.5"}});
    ASSERT_EQ(caught([&] { EXPECT_EQ(READRECORD(f, nullptr, nullptr, RD_FIRST), 1); }).code, 0);
    const std::string text = FIELDVALUETEXT(field(f, "AMOUNT"));
    // The full text of AMOUNT starts with a space, and the trimmed form drops that padding to give
    // "3.5".
    EXPECT_EQ(text.front(), ' ');
    EXPECT_STREQ(FIELDVALUETRIMMED(field(f, "AMOUNT")), "3.5");
    EXPECT_STREQ(FIELDVALUETRIMMED(field(f, "NAME")), "Ann");
    // After the cursor moves to no record, a field's text is empty.
    FILECURSORGOTO(f->current_cursor, FE_NO_RECORD);
    EXPECT_STREQ(FIELDVALUETEXT(field(f, "NAME")), "");
    std::vector<std::string> shown;
    // The lambda must convert to a plain function pointer and so can't capture. It reaches the
    // local vector through this static pointer, set just before the call.
    static std::vector<std::string>* seen;
    seen = &shown;
    EXPECT_EQ(FOREACHVIEWFIELD(f, [](FIELDREC* x) -> uint16_t {
                  seen->push_back(x->name);
                  return 0;
              }),
              0);
    // Fields are visited in their definition order, and FOREACHVIEWFIELD returns 0 when every
    // callback returns 0.
    EXPECT_EQ(shown, (std::vector<std::string>{"NAME", "AMOUNT"}));
}

// Copies the image without its last byte, the one counted in length, so the comparisons cover only
// the bytes before it.
std::vector<uint8_t> bytes(const KEYIMAGE* k) { return {k->bytes, k->bytes + k->length - 1}; }

// Byte order of the images must match the order of the values. The check sorts the images of
// -32768, -1, 0, 1 and 32767 and expects them already in order, and negative reals must compare
// below the image of 0.0.
TEST(FileKeyImages, OrderOfValuesIsTheOrderOfBytes) {
    EXPECT_EQ(bytes(INTKEYIMAGE(0)), (std::vector<uint8_t>{0x81, 0x01, 0x80}));
    EXPECT_EQ(bytes(INTKEYIMAGE(1)), (std::vector<uint8_t>{0x81, 0x01, 0x81}));
    EXPECT_EQ(bytes(INTKEYIMAGE(-1)), (std::vector<uint8_t>{0x7F, 0xFF, 0x83}));
    EXPECT_EQ(bytes(INTKEYIMAGE(32767)), (std::vector<uint8_t>{0xFE, 0xFF, 0x83}));
    std::vector<std::vector<uint8_t>> ints;
    for (int16_t v : {int16_t(-32768), int16_t(-1), int16_t(0), int16_t(1), int16_t(32767)})
        ints.push_back(bytes(INTKEYIMAGE(v)));
    EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end()));
    EXPECT_EQ(bytes(LONGKEYIMAGE(0)), (std::vector<uint8_t>{0x81, 0x01, 0x01, 0x01, 0x01}));
    const std::vector<uint8_t> zero = bytes(REALKEYIMAGE(0.0));
    EXPECT_EQ(zero, (std::vector<uint8_t>{0x03, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    for (double d : {-1e300, -1.0, -1e-300}) EXPECT_LT(bytes(REALKEYIMAGE(d)), zero) << d;
    EXPECT_EQ(bytes(TEXTKEYIMAGE("", 0)), (std::vector<uint8_t>{0x01}));
    DMLVALUE none{};
    none.type = 0x40;
    // A value of type 0x40 keys the same as the empty text.
    EXPECT_EQ(bytes(VALUEKEYIMAGE(&none, 1)), (std::vector<uint8_t>{0x01}));
    DMLVALUE padded{};
    padded.type = DML_TEXT;
    char text[] = "ab  ";
    padded.v.str.text = text;
    padded.v.str.len = 4;
    // Trailing spaces of a text value are left out of its key, so "ab  " keys as "ab".
    EXPECT_EQ(bytes(VALUEKEYIMAGE(&padded, 1)), bytes(TEXTKEYIMAGE("ab", 2)));
    DMLVALUE day{};
    day.type = DML_DATE;
    day.v.i32 = 0;
    // A date keys as a long when the second argument is 1, and as the real zero when it is 0.
    EXPECT_EQ(bytes(VALUEKEYIMAGE(&day, 1)), bytes(LONGKEYIMAGE(0)));
    EXPECT_EQ(bytes(VALUEKEYIMAGE(&day, 0)), zero);
}

}  // namespace
