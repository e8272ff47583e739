// Field values, subscripts, formulas and validations through the engine's
// callbacks, the current file after closes, references between files, the
// open-files limit and the DOS files of the main program.
#include <filesystem>

#include "formview_support.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/reftable.h"
#include "qx/tokens.h"
#include "shell/context.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

// Three fields: NAME as a 10-wide text, AMOUNT as a number with format 9999.99, and TAGS, whose
// subscripts 0 to 4 are accepted in the subscript test.
const char* kCust =
    "NAME;TXT;10;0;0\r\n"
    "AMOUNT;NUM;9999.99;1;0\r\n"
    "TAGS;TXT;8 M5;2;0\r\n";

class FileRecords : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
        ASSERT_EQ(open("CUST").code, 0);
        // Each test starts with CUST open and current. cust keeps it for tests that open other
        // files after it.
        cust = current();
    }
    FILEOBJECT* cust = nullptr;
};

TEST_F(FileRecords, TooLongTextsStopProgramsAndAskUsers) {
    FIELDREC* name = field(cust, "NAME");
    const DMLVALUE v = text_value("ABCDEFGHIJKL");
    qx::interp::g_run.program_running = 1;
    // While a program runs, a text longer than the field raises 47 with the field name, and no box
    // is shown.
    Caught c = caught([&] { SETFIELDVALUE(name, &v); });
    EXPECT_EQ(c.code, 47);
    EXPECT_EQ(c.text, "NAME");
    EXPECT_TRUE(qxplat::headless::message_box_log().empty());
    // A program that takes 47 as a warning goes on with the text cut.
    qx::interp::set_mask_bit(qx::interp::g_run.program_mask, 47, true);
    EXPECT_EQ(caught([&] { SETFIELDVALUE(name, &v); }).code, 0);
    // With 47 in the program mask, the 12-letter text is cut to the field's 10: "ABCDEFGHIJKL"
    // becomes "ABCDEFGHIJ".
    EXPECT_STREQ(FIELDVALUETEXT(name), "ABCDEFGHIJ");
    qx::interp::set_mask_bit(qx::interp::g_run.program_mask, 47, false);
    // g_run is global, so the mask bit and the running flag are cleared for later code.
    qx::interp::g_run.program_running = 0;

    qxplat::headless::message_box_script({qxplat::IDCANCEL});
    // Interactively one box is shown; Cancel raises 47 with 0x400 added, and OK stores the text
    // cut to 10 letters.
    EXPECT_EQ(caught([&] { SETFIELDVALUE(name, &v); }).code, 47 | 0x400);
    EXPECT_EQ(qxplat::headless::message_box_log().size(), 1u);
    qxplat::headless::message_box_script({qxplat::IDOK});
    const DMLVALUE other = text_value("KLMNOPQRSTUV");
    EXPECT_EQ(caught([&] { SETFIELDVALUE(name, &other); }).code, 0);
    EXPECT_STREQ(FIELDVALUETEXT(name), "KLMNOPQRST");
}

TEST_F(FileRecords, TextsAreConvertedToTheFieldsType) {
    FIELDREC* amount = field(cust, "AMOUNT");
    // Into a number field, "$ 12.50" is stored as the double 12.5 in the first 8 bytes of value.
    // Into a text field it is kept as typed.
    EXPECT_EQ(caught([&] { SETFIELDFROMTEXT(amount, "$ 12.50", 7); }).code, 0);
    double d = 0;
    std::memcpy(&d, amount->value, 8);
    EXPECT_EQ(d, 12.5);
    FIELDREC* name = field(cust, "NAME");
    EXPECT_EQ(caught([&] { SETFIELDFROMTEXT(name, "$ 12.50", 7); }).code, 0);
    EXPECT_STREQ(FIELDVALUETEXT(name), "$ 12.50");
}

TEST_F(FileRecords, SubscriptsOfArrayFields) {
    interptest::set_up();
    FIELDREC* tags = field(cust, "TAGS");
    struct Case {
        const char* text;
        uint16_t code;
        uint16_t element;
    } cases[] = {
        {"(0)", 0, 0}, {"(4)", 0, 4}, {"(4.9)", 0, 4}, {"(5)", 102, 0}, {"(-1)", 102, 0}, {"(\"x\")", 103, 0},
        {"(2", 29, 0},
    };
    for (const Case& k : cases) {
        // The subscript text is crunched to code, and FIELDSUBSCRIPT reads it through p. element
        // starts at 99 so a result of 0 shows it was written.
        const std::string code = interptest::crunch(k.text);
        const char* p = code.c_str();
        uint16_t element = 99;
        Caught c = caught([&] { element = FIELDSUBSCRIPT(tags, &p, 0); });
        // 4.9 is truncated to 4. 5 and -1 raise 102, a string raises 103, and a missing ')' raises
        // 29. Every case except 29 names "TAGS.CUST" in its error text.
        EXPECT_EQ(c.code, k.code) << k.text;
        if (!k.code) {
            EXPECT_EQ(element, k.element) << k.text;
        } else if (k.code != 29) {
            EXPECT_EQ(c.text, "TAGS.CUST") << k.text;
        }
    }
    // The element addressed is the one assigned and shown.
    tags->element = 3;
    const DMLVALUE v = text_value("third");
    EXPECT_EQ(caught([&] { SETFIELDVALUE(tags, &v); }).code, 0);
    EXPECT_STREQ(FIELDVALUETEXT(tags), "third");
    tags->element = 0;
    EXPECT_STREQ(FIELDVALUETEXT(tags), "");
}

TEST_F(FileRecords, ClosingTheCurrentFileMakesTheNextOneCurrent) {
    make("B", "X;TXT;5;0;0\r\n");
    make("C", "X;TXT;5;0;0\r\n");
    ASSERT_EQ(open("B").code, 0);
    FILEOBJECT* b = current();
    ASSERT_EQ(open("C").code, 0);
    FILEOBJECT* c = current();
    notices.clear();
    // Closing B while C is current keeps C current and posts only notice 128. Closing C then
    // leaves cust current, the one file open in the window.
    EXPECT_EQ(caught([&] { CLOSEDBFILE(b, 0, 1); }).code, 0);
    EXPECT_EQ(current(), c);
    EXPECT_EQ(notices, std::vector<uint16_t>{128});
    EXPECT_EQ(caught([&] { CLOSEDBFILE(c, 0, 1); }).code, 0);
    EXPECT_EQ(current(), cust);
    EXPECT_EQ(CURWINDOW->open_files.count, 1u);
    EXPECT_EQ(caught([&] { CLOSEDBFILE(cust, 0, 1); }).code, 0);
    EXPECT_EQ(current(), nullptr);
    // With no file open, NEEDCURFILE raises 44.
    EXPECT_EQ(caught([] { NEEDCURFILE(); }).code, 44);
}

TEST_F(FileRecords, AFileThatAnotherFilesFormulaUsesStaysOpen) {
    make("ORD", "QTY;NUM;9999;0;0\r\nTOTAL;NUM CAL;9999.99;1;0>\r\n FRM QTY * AMOUNT.CUST\r\n");
    ASSERT_EQ(open("ORD").code, 0);
    FILEOBJECT* ord = current();
    // ORD's TOTAL formula uses AMOUNT.CUST, so closing CUST raises 122 with its name and leaves
    // both files open. After ORD is closed, CUST closes too.
    Caught c = caught([&] { CLOSEDBFILE(cust, 0, 1); });
    EXPECT_EQ(c.code, 122);
    EXPECT_EQ(c.text, "CUST");
    EXPECT_EQ(CURWINDOW->open_files.count, 2u);
    EXPECT_EQ(caught([&] { CLOSEDBFILE(ord, 0, 1); }).code, 0);
    EXPECT_EQ(caught([&] { CLOSEDBFILE(cust, 0, 1); }).code, 0);
}

TEST_F(FileRecords, ConditionalFormulasAndValidationMessages) {
    make("CALC",
         "A;NUM;9999;0;0\r\nB;NUM;9999;1;0\r\nC;NUM;9999;2;0\r\n"
         "R;NUM CAL;9999;3;0>\r\n FRM A ? B : C\r\n"
         "N;NUM VAL;9999;4;0>\r\n VAL N > 5 ELSE \"Too small\"\r\n"
         "M;NUM VAL;9999;5;0>\r\n VAL M > 5 ELSE 5\r\n");
    ASSERT_EQ(open("CALC").code, 0);
    FILEOBJECT* f = current();
    auto set = [&](const char* name, double d) {
        const DMLVALUE v = number(d);
        return caught([&] { SETFIELDVALUE(field(f, name), &v); });
    };
    // N and M are set to 6 first, so their checks pass and CHECKRECORD reaches R's formula.
    ASSERT_EQ(set("N", 6).code, 0);
    ASSERT_EQ(set("M", 6).code, 0);
    ASSERT_EQ(set("A", -1).code, 0);
    ASSERT_EQ(set("B", 5).code, 0);
    ASSERT_EQ(set("C", 7).code, 0);
    ASSERT_EQ(caught([&] { CHECKRECORD(f); }).code, 0) << MAINSESSION->error_text;
    // A is -1, so A ? B : C picks B, 5. With A at 0 it picks C, 7.
    EXPECT_EQ(value(f, "R"), "5");
    ASSERT_EQ(set("A", 0).code, 0);
    ASSERT_EQ(caught([&] { CHECKRECORD(f); }).code, 0);
    EXPECT_EQ(value(f, "R"), "7");
    // A failed check whose ELSE is a text raises 51 with that text. When the ELSE is a number, it
    // raises 28 with the field's name.
    Caught small = set("N", 3);
    EXPECT_EQ(small.code, 51);
    EXPECT_EQ(small.text, "Too small");
    Caught number_text = set("M", 3);
    EXPECT_EQ(number_text.code, 28);
    EXPECT_EQ(number_text.text, "M");
}

TEST_F(FileRecords, ChainsOfConditionsAndAMissingColon) {
    interptest::set_up();
    struct Case {
        const char* text;
        uint16_t code;
        int16_t value;
    } cases[] = {
        {"-1 ? 1 : 2", 0, 1},
        {"0 ? 1 : 2", 0, 2},
        {"0 ? 1 : 0 ? 3 : 4", 0, 4},
        {"0 ? 1 : -1 ? 3 : 4", 0, 3},
        {"-1 ? 1", 17, 0},
    };
    for (const Case& k : cases) {
        const std::string code = interptest::crunch(k.text);
        DMLVALUE out{};
        const uint8_t* next = nullptr;
        // Any nonzero condition counts as true, and ':' chains group to the right: "0 ? 1 : -1 ? 3
        // : 4" gives 3. A '?' with no ':' returns 17.
        EXPECT_EQ(qx::records::EVALCALLBACK(reinterpret_cast<const uint8_t*>(code.c_str()), &out, &next), k.code) << k.text;
        if (!k.code) {
            EXPECT_EQ(out.type, DML_INTEGER) << k.text;
            EXPECT_EQ(out.v.i16, k.value) << k.text;
        }
    }
}

TEST_F(FileRecords, FieldsNamedInTextAcrossWindows) {
    FIELDREC* found = nullptr;
    // A bare name is looked up among the current window's files, and the file part may be any
    // case. An unknown field gives 16, an unknown file 5, and a 31-letter field name 46.
    EXPECT_EQ(qx::records::FIELDFROMSTRING("NAME", &found), 0);
    EXPECT_EQ(found, field(cust, "NAME"));
    EXPECT_EQ(qx::records::FIELDFROMSTRING("NAME.cust", &found), 0);
    EXPECT_EQ(qx::records::FIELDFROMSTRING("NOPE", &found), 16);
    EXPECT_EQ(qx::records::FIELDFROMSTRING("NAME.OTHER", &found), 5);
    EXPECT_EQ(qx::records::FIELDFROMSTRING((std::string(31, 'X') + ".CUST").c_str(), &found), 46);
    // From another window CUST is found by its name only.
    WINDOWCONTEXT* other = qx::shell::new_window_context(nullptr, 2);
    ASSERT_NE(other, nullptr);
    WINDOWCONTEXT* home = CURWINDOW;
    CURWINDOW = other;
    // From another window a bare name gives 44, and only the name qualified by its file is found.
    EXPECT_EQ(qx::records::FIELDFROMSTRING("NAME", &found), 44);
    EXPECT_EQ(qx::records::FIELDFROMSTRING("NAME.CUST", &found), 0);
    EXPECT_EQ(found, field(cust, "NAME"));
    // CURWINDOW is put back before the other context is freed.
    CURWINDOW = home;
    qx::shell::free_window_context(other);
}

TEST_F(FileRecords, SixIndexedFilesUnderALimitOfFour) {
    for (int i = 0; i < 6; ++i) make("F" + std::to_string(i), "K;TXT IXU;8;0;0\r\n");
    OPENFILELIMIT = 4;
    std::vector<FILEOBJECT*> files;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(open("F" + std::to_string(i)).code, 0) << i;
        files.push_back(current());
        add(current(), {{"K", "key" + std::to_string(i)}});
    }
    // A second pass reads each file again after others have been used since, and each read must
    // still return its key. OPENHANDLECOUNT must never exceed the limit by more than one.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 6; ++i) {
            FILEOBJECT* f = files[size_t(i)];
            uint16_t read = 0;
            Caught c = caught([&] { read = READRECORD(f, f->current_index, nullptr, RD_FIRST); });
            ASSERT_EQ(c.code, 0) << i << " " << c.text;
            EXPECT_EQ(read, 1) << i;
            EXPECT_EQ(value(f, "K"), "key" + std::to_string(i));
            EXPECT_LE(OPENHANDLECOUNT, OPENFILELIMIT + 1);
        }
}

TEST_F(FileRecords, EmptiedFilesKeepTheirDefinition) {
    add(cust, {{"NAME", "Ann"}});
    add(cust, {{"NAME", "Bob"}});
    // Exclusive access is taken before EMPTYFILE. RESTORESHAREMODE then puts the share bits back
    // to SHAREMODEOF(0).
    ASSERT_EQ(caught([&] { CHECKFILEACCESS(cust, NEED_EXCLUSIVE); }).code, 0);
    ASSERT_EQ(caught([&] { EMPTYFILE(cust); }).code, 0) << MAINSESSION->error_text;
    ASSERT_EQ(caught([&] { RESTORESHAREMODE(cust); }).code, 0);
    EXPECT_EQ(cust->share & 0x0F, SHAREMODEOF(0));
    // After emptying, a first read finds no record, yet all three fields remain.
    EXPECT_EQ(caught([&] { EXPECT_EQ(READRECORD(cust, nullptr, nullptr, RD_FIRST), 0); }).code, 0);
    EXPECT_EQ(cust->fields.count, 3u);
}

TEST_F(FileRecords, EmptyFilesShowANewRecord) {
    EXPECT_TRUE(cust->host.open_flags & FHO_SHOWS_NEW);
    add(cust, {{"NAME", "Ann"}});
    ASSERT_EQ(caught([&] { CLOSEDBFILE(cust, 0, 0); }).code, 0);
    ASSERT_EQ(open("CUST").code, 0);
    // FHO_SHOWS_NEW is set for the empty file and clear once it holds a record when reopened.
    EXPECT_FALSE(current()->host.open_flags & FHO_SHOWS_NEW);
    EXPECT_EQ(value(current(), "NAME"), "Ann");
    // The same file again from its window takes the open one.
    notices.clear();
    // Preset to a non-null value so the null written by the call can be seen. Opening the already
    // open file posts notice 16.
    FILEOBJECT* again = reinterpret_cast<FILEOBJECT*>(1);
    EXPECT_EQ(caught([&] { EXPECT_EQ(OPENDBFILECORE(&again, 33, 0, "CUST"), 0); }).code, 0);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(notices, std::vector<uint16_t>{16});
}

TEST_F(FileRecords, DosFilesOfTheMainProgram) {
    write("MY_FILE.TXT", "hello");
    uintptr_t h = 0;
    // The name with a space opens the file written as MY_FILE.TXT. Closing it lowers
    // OPENHANDLECOUNT by one.
    EXPECT_EQ(OPENBUFFERED("MY FILE.TXT", (0x0040u << 16) | 512, &h), 0);
    const uint16_t count = OPENHANDLECOUNT;
    EXPECT_EQ(CLOSEBUFFERED(h, 1), 0);
    EXPECT_EQ(OPENHANDLECOUNT, count - 1);
    // A missing file with mode 0x0040 and a size of 512 gives 68. A missing directory with mode
    // 0x0302 gives 69. A size of 0 gives 52, the code that OPENDOSFILE raises with the name.
    EXPECT_EQ(OPENBUFFERED("MISSING.TXT", (0x0040u << 16) | 512, &h), 68);
    EXPECT_EQ(OPENBUFFERED("C:\\NODIR\\NEW.TXT", (0x0302u << 16) | 512, &h), 69);
    EXPECT_EQ(OPENBUFFERED("MISSING.TXT", 0x0040u << 16, &h), 52);
    Caught c = caught([] { OPENDOSFILE("MISSING.TXT", 0); });
    EXPECT_EQ(c.code, 52);
    EXPECT_EQ(c.text, "MISSING.TXT");
    EXPECT_EQ(caught([] { DELETEDOSFILE("MISSING.TXT"); }).code, 53);
}

// ---------------------------------------------------------------------------
// Faults of the callbacks.

TEST_F(FileRecords, AFailedCloseKeepsItsResult) {
    const uint16_t before = OPENHANDLECOUNT;
    OPENHANDLECOUNT = 3;
    // The callback returns the result it is given. Results 153 and 0 each lower the count by one,
    // and 6 leaves it alone.
    EXPECT_EQ(qx::records::AFTCLOSCALLBACK(MAINSESSION, 153), 153);
    EXPECT_EQ(OPENHANDLECOUNT, 2);
    EXPECT_EQ(qx::records::AFTCLOSCALLBACK(MAINSESSION, 0), 0);
    EXPECT_EQ(OPENHANDLECOUNT, 1);
    // An invalid handle closed nothing.
    EXPECT_EQ(qx::records::AFTCLOSCALLBACK(MAINSESSION, 6), 6);
    EXPECT_EQ(OPENHANDLECOUNT, 1);
    OPENHANDLECOUNT = before;
}

TEST_F(FileRecords, LongFormulaTextsAreCrunchedWhole) {
    // Twice the text plus 2 bytes: far beyond 512 for a 600-character text.
    const std::string word(600, 'A');
    // A lone 600-letter word gives 0, and adding " PRINT" gives 1.
    EXPECT_EQ(qx::records::CRUNCHABLE(word.c_str()), 0);
    EXPECT_EQ(qx::records::CRUNCHABLE((word + " PRINT").c_str()), 1);
    std::string text = "AMOUNT";
    while (text.size() < 600) text += " + AMOUNT";
    const uint8_t* code = nullptr;
    uint16_t length = 0;
    EXPECT_EQ(qx::records::CRNCHCALLBACK(text.c_str(), &code, &length, cust), 33);
    std::string shorter = "AMOUNT";
    while (shorter.size() < 280) shorter += " + 1";
    ASSERT_EQ(qx::records::CRNCHCALLBACK(shorter.c_str(), &code, &length, cust), 0);
    EXPECT_GT(length, 0);
    // The engine keeps a copy of the code, as here.
    const std::string kept(reinterpret_cast<const char*>(code), length);
    const char* back = nullptr;
    uint16_t back_length = 0;
    ASSERT_EQ(qx::records::UNCRNCHCALLBACK(reinterpret_cast<const uint8_t*>(kept.c_str()), &back, &back_length, cust), 0);
    EXPECT_EQ(std::string(back, back_length), shorter);
}

// visit is passed as a plain function pointer, so the fields it sees are kept in this global.
std::vector<FIELDREC*> g_visited;
uint16_t visit(FIELDREC* field, FILEOBJECT*) {
    g_visited.push_back(field);
    return 0;
}

TEST_F(FileRecords, TheScanStepsOverEveryRecordWhole) {
    FIELDREC* name = field(cust, "NAME");
    FIELDREC* amount = field(cust, "AMOUNT");
    uint8_t slot[4];
    qx::ref_put(slot, qx_ref_bind(name, QXREF_FIELD));
    std::string inside = std::string("\xFF\x4C", 2) + std::string(reinterpret_cast<char*>(slot), 4);
    // A late-bound record whose text holds the bytes of a field reference,
    // an object type whose slot does, then a true reference.
    std::string code;
    // The length byte is 8 plus inside's 6 bytes, 14, counting the 8 bytes written before inside.
    code += std::string("\xFF\xC6", 2) + char(8 + inside.size()) + std::string("\x01\x01\x01\x01\x01", 5) + inside;
    code += std::string("\xFF\xFD", 2) + std::string("\xFF\x4C\x01\x01", 4);
    qx::ref_put(slot, qx_ref_bind(amount, QXREF_FIELD));
    code += std::string("\xFF\x4D", 2) + std::string(reinterpret_cast<char*>(slot), 4);
    code += "+1";
    g_visited.clear();
    EXPECT_EQ(qx::records::SCANFIELDCALLBACK(reinterpret_cast<const uint8_t*>(code.c_str()), cust, visit), 0);
    // Only the reference after the final pair of marker bytes is reported. The bytes inside the
    // record's text and the object type's slot are not.
    EXPECT_EQ(g_visited, std::vector<FIELDREC*>{amount});
    // A null code pointer returns 0.
    EXPECT_EQ(qx::records::SCANFIELDCALLBACK(nullptr, cust, visit), 0);
}

// A unique index over a duplicate key asks, in a program too, with the
// duplicate value (the box counts as an error shown: exit status 1): OK
// builds the index without its unique rule, Cancel stops the program.
TEST_F(FileRecords, ADuplicateKeyInAUniqueIndexAsks) {
    write("DUPS.QXP",
          "CREATE \"K\" : ADD \"KEY1;TXT;4\" : MAKE \"K\"\r\n"
          "BLANK : KEY1 = \"a\" : STORE : BLANK : KEY1 = \"a\" : STORE : BLANK : KEY1 = \"b\" : STORE\r\n"
          "CREATE INDEX ON KEY1 UNIQUE\r\n"
          "INDEX KEY1 : SELECT FIRST : ? \"built\"; RECCOUNT(\"K\")\r\n");
    const struct {
        const char* answer;
        const char* out;
        bool index;
    } cases[] = {{"ok", "built3\n", true}, {"cancel", "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Any file with stem K is removed, so each answer starts without K's data or index, and
        // K.1 shows whether the index was built.
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            if (e.path().stem() == "K") std::filesystem::remove(e.path());
        // QX_ANSWERS scripts the box's answer. The run exits with status 1 in both cases, and only
        // OK prints the count of 3.
        Run r = run("qx30", "DUPS.QXP", "", std::string("QX_DISPLAY=headless QX_ANSWERS=") + c.answer);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_NE(r.err.find("Duplicate entry for this index"), std::string::npos) << r.err;
        EXPECT_EQ(std::filesystem::exists(dir() / "K.1"), c.index);
    }
}

}  // namespace
