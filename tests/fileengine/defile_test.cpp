// The definition file: reading, checking and writing back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fe_support.h"

using fetest::read_file;
using fetest::write_file;

namespace {

// The text is padded on the right with spaces up to w. A longer text is kept whole, as
// A_RATHER_LONG_FIELD_NAME (24 characters) is in a 15 column.
std::string pad(std::string s, size_t w) {
    if (s.size() < w) s.append(w - s.size(), ' ');
    return s;
}

// A field line as the writer lays it out: name 15, codes 16, format 22, then
// columns of 3, each ended by ";".
std::string line5(const std::string& name, const std::string& codes, const std::string& fmt, int row,
                  int col, int dw, int h, int w, const std::string& marks = "") {
    // Column 3 holds the row. For example, line5("A", codes, "5", 0, 0, 5, 1, 5) gives "A" plus 14
    // spaces, ";", the codes, ";", "5" plus 21 spaces, ";", then "0  ;0  ;5  ;1  ;5  ;". The marks
    // follow last.
    return pad(name, 15) + ";" + pad(codes, 16) + ";" + pad(fmt, 22) + ";" + pad(std::to_string(row), 3) +
           ";" + pad(std::to_string(col), 3) + ";" + pad(std::to_string(dw), 3) + ";" +
           pad(std::to_string(h), 3) + ";" + pad(std::to_string(w), 3) + ";" + marks;
}

// Every field type, formula kind, access code, index code and attached text.
std::string full_definition() {
    // The text uses CRLF line ends and starts with the version line "5".
    const std::string nl = "\r\n";
    std::string s = "5" + nl;
    // The number of ">" marks matches the attached lines that follow. NAME's ">>" takes the HLP
    // and COM lines, and START, without marks, has none.
    s += line5("NAME", "TXT     REQ IXU ", "20 U", 0, 0, 20, 1, 20, ">>") + nl;
    s += " HLP The customer's name" + nl + " COM Key; unique" + nl;
    s += line5("AMOUNT", "NUM CLV     IXD ", ",9999.99", 1, 0, 8, 1, 8, ">>") + nl;
    s += " FRM PRICE*QTY" + nl + " VAL AMOUNT>0" + nl;
    s += line5("QTY", "NMI CON         ", "999.", 1, 20, 5, 1, 4, ">") + nl;
    s += " FRM 1" + nl;
    s += line5("COUNT", "NML COV RDQ     ", "-000000.", 2, 0, 8, 1, 8, ">>") + nl;
    s += " FRM 0" + nl + " VAL COUNT>=0" + nl;
    s += line5("BORN", "DAT VAL         ", "dd/mm/yyyy", 3, 0, 10, 1, 10, ">") + nl;
    s += " VAL BORN<TODAY()" + nl;
    s += line5("START", "TIM     RDO     ", "hh:mm:ss.s am", 3, 20, 15, 1, 15) + nl;
    s += line5("MEMO", "EXT             ", "80", 4, 0, 30, 3, 60, ">") + nl;
    s += " COM Held in the objects file" + nl;
    s += line5("ACTIVE", "LOG             ", "1", 5, 0, 6, 1, 1) + nl;
    s += line5("TOTAL", "VNU CLC RDO     ", "z(+999.99e%", 6, 0, 20, 1, 20, ">") + nl;
    s += " FRM AMOUNT*2" + nl;
    s += line5("V_TEXT", "VTX             ", "10 C", 7, 0, 10, 1, 10) + nl;
    s += line5("V_INT", "VNI             ", "99.", 7, 20, 5, 1, 3) + nl;
    s += line5("V_LONG", "VNL             ", "$ 9999.", 8, 0, 7, 1, 7) + nl;
    s += line5("V_DATE", "VDA             ", "dd mmm yyyy", 8, 20, 11, 1, 11) + nl;
    s += line5("V_TIME", "VTI             ", "hh:mm", 9, 0, 5, 1, 5) + nl;
    s += line5("V_EXT", "VEX             ", "12 W", 9, 20, 12, 1, 12) + nl;
    s += line5("V_LOGIC", "VLO             ", "1 L", 10, 0, 7, 1, 1) + nl;
    // OLD is deleted, so it counts among the 19 fields but not among the 18 live ones.
    s += line5("OLD", "DEL             ", "5", 11, 0, 5, 1, 5) + nl;
    s += line5("TAGS", "TXT             ", "10 LRM3", 12, 0, 10, 1, 10) + nl;
    s += line5("A_RATHER_LONG_FIELD_NAME", "NUM             ", "x.xx", 13, 0, 24, 1, 4) + nl;
    // After a blank line come the three references, which give refs.count 3.
    s += nl + "AMOUNT" + nl + "NAME" + nl + "QTY";
    s += nl;
    return s;
}

class DefinitionFile : public fetest::SessionTest {
protected:
    // An empty data file is written beside the definition, because reading a definition without
    // its data file fails with 52. The object for the base name then comes from the fixture.
    FILEOBJECT* with_definition(const std::string& base, const std::string& def) {
        write_file(dir() / (base + ".QXF"), "");
        write_file(dir() / (base + ".QXD"), def);
        return object(base);
    }
    // The search matches names exactly, with case, through the object's field list. It returns
    // nullptr when no field matches.
    FIELDREC* field(FILEOBJECT* f, const char* name) {
        for (LISTNODE* n = f->fields.first; n; n = n->next) {
            auto* fld = reinterpret_cast<FIELDREC*>(n);
            if (std::strcmp(fld->name, name) == 0) return fld;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(DefinitionFile, EveryKindOfFieldReadsAndWritesBackByteForByte) {
    const std::string def = full_definition();
    FILEOBJECT* f = with_definition("SALES", def);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(read_def(f), 0) << session->error_text;
    EXPECT_EQ(f->state, FS_DEFINED);
    EXPECT_EQ(f->version, 5);
    // The 19 fields are the definition's 19 field lines, OLD included.
    EXPECT_EQ(f->fields.count, 19u);
    EXPECT_EQ(f->live_fields, 18u);
    EXPECT_EQ(f->refs.count, 3u);
    // The two indexes come from NAME's IXU and AMOUNT's IXD.
    EXPECT_EQ(f->indexes.count, 2u);

    FIELDREC* name = field(f, "NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->attr, FA_TEXT | FA_NOVALUE | FA_REQUIRED | FA_INDEXED | FA_UNIQUE);
    EXPECT_EQ(name->format.text.length, 20);
    EXPECT_EQ(name->format.text.flags, TF_UPPER);
    // A 20-character text takes 22 bytes of storage. TAGS below, three 10-character elements,
    // takes 34.
    EXPECT_EQ(name->storage_size, 22);
    EXPECT_STREQ(name->texts[TEXT_HLP], "The customer's name");
    EXPECT_STREQ(name->texts[TEXT_COM], "Key; unique");
    ASSERT_NE(name->index, nullptr);
    EXPECT_EQ(name->index->flags, IX_UNIQUE);
    EXPECT_EQ(name->index->unique, 0x4000);
    // Indexes are numbered in the order of the field lines: NAME is 1 and AMOUNT 2.
    EXPECT_EQ(name->index->number, 1);

    FIELDREC* amount = field(f, "AMOUNT");
    EXPECT_EQ(amount->attr, FA_REAL | FA_NOVALUE | FA_CALCULATED | FA_VALIDATED | FA_INDEXED);
    EXPECT_EQ(amount->format.num.flags, NF_THOUSANDS);
    EXPECT_EQ(amount->index->number, 2);
    EXPECT_EQ(amount->index->flags, 0);
    EXPECT_STREQ(amount->texts[TEXT_FRM], "PRICE*QTY");
    EXPECT_STREQ(amount->texts[TEXT_VAL], "AMOUNT>0");
    EXPECT_EQ(field(f, "QTY")->attr, FA_INT16 | FA_NOVALUE | FA_INITIAL);
    EXPECT_EQ(field(f, "COUNT")->attr,
              FA_INT32 | FA_NOVALUE | FA_INITIAL | FA_VALIDATED | FA_REQUIRED | FA_READONLY);
    EXPECT_EQ(field(f, "BORN")->attr, FA_DATE | FA_NOVALUE | FA_VALIDATED);
    EXPECT_EQ(field(f, "START")->attr, FA_TIME | FA_NOVALUE | FA_READONLY);
    EXPECT_EQ(field(f, "START")->format.date.tflags, 0x0F);
    EXPECT_EQ(field(f, "MEMO")->attr, FA_TEXT | FA_EXTERNAL | FA_NOVALUE);
    EXPECT_EQ(field(f, "ACTIVE")->format.text.flags, TF_LOGICAL);
    EXPECT_EQ(field(f, "TOTAL")->flags, FF_VIRTUAL);
    EXPECT_EQ(field(f, "V_LOGIC")->format.text.flags, TF_LOGICAL | TF_LOWER);
    EXPECT_EQ(field(f, "OLD")->attr, FA_TEXT | FA_DELETED | FA_NOVALUE);
    EXPECT_EQ(field(f, "TAGS")->format.text.count, 3);
    EXPECT_EQ(field(f, "TAGS")->storage_size, 34);
    // The last field line uses row 13, and next_row is one past it.
    EXPECT_EQ(f->next_row, 14);

    // The file is removed first, so the byte-for-byte match shows that FILEWRITEDEF wrote it
    // again.
    ASSERT_EQ(std::filesystem::remove(dir() / "SALES.QXD"), true);
    ASSERT_EQ(FILEWRITEDEF(f, 0), 0) << session->error_text;
    EXPECT_EQ(read_file(dir() / "SALES.QXD"), def);
}

TEST_F(DefinitionFile, OmittingDeletedFieldsDropsTheirLinesAndReferences) {
    std::string def = "5\r\n" + line5("A", "TXT             ", "5", 0, 0, 5, 1, 5) + "\r\n" +
                      line5("B", "DEL             ", "5", 1, 0, 5, 1, 5) + "\r\n\r\nB\r\nA\r\n";
    FILEOBJECT* f = with_definition("OMIT", def);
    ASSERT_EQ(read_def(f), 0);
    // With 1 as the second argument, the deleted B loses both its field line and its reference. A
    // and its reference stay.
    ASSERT_EQ(FILEWRITEDEF(f, 1), 0);
    EXPECT_EQ(read_file(dir() / "OMIT.QXD"),
              "5\r\n" + line5("A", "TXT             ", "5", 0, 0, 5, 1, 5) + "\r\n\r\nA\r\n");
}

TEST_F(DefinitionFile, TheCompactExampleDefinesAUniqueIndexedRealField) {
    // The text has LF line ends and no version line, so the version is 0. The FRM line is read as
    // a formula even without a leading space.
    FILEOBJECT* f = with_definition("ORDERS", "AMOUNT;NUM IXU;;0;0;0;1;0>>\nFRM PRICE*QTY\n VAL AMOUNT>0\n");
    ASSERT_EQ(read_def(f), 0) << session->error_text;
    FIELDREC* fld = field(f, "AMOUNT");
    ASSERT_NE(fld, nullptr);
    EXPECT_EQ(fld->attr, FA_REAL | FA_NOVALUE | FA_INDEXED | FA_UNIQUE);
    EXPECT_STREQ(fld->texts[TEXT_FRM], "PRICE*QTY");
    EXPECT_STREQ(fld->texts[TEXT_VAL], "AMOUNT>0");
    ASSERT_EQ(f->indexes.count, 1u);
    auto* ix = reinterpret_cast<INDEXREC*>(f->indexes.first);
    EXPECT_STREQ(ix->name, "AMOUNT");
    EXPECT_EQ(ix->key_field, fld);
    EXPECT_EQ(ix->flags, IX_UNIQUE);
    EXPECT_EQ(f->version, 0);
}

TEST_F(DefinitionFile, LinesOfEveryShape) {
    struct Case {
        const char* def;
        uint16_t attr;
        const char* frm;
        const char* val;
        const char* hlp;
        const char* com;
    } cases[] = {
        // The second type code is ignored.
        {"D;DAT TIM;dd/mm/yy;0;0\n", FA_DATE, nullptr, nullptr, nullptr, nullptr},
        // CON and COV always read as the first of their codes; CAL sets read-only.
        {"C;NUM CON;;0;0;0;1;0>\n FRM 1\n", FA_REAL | FA_INITIAL, "1", nullptr, nullptr, nullptr},
        {"C;NUM CAL;;0;0;0;1;0>\n FRM 2\n", FA_REAL | FA_CALCULATED | FA_READONLY, "2", nullptr, nullptr,
         nullptr},
        // Codes in any case; unknown words ignored.
        {"C;nmi xyz req;;0;0\n", FA_INT16 | FA_REQUIRED, nullptr, nullptr, nullptr, nullptr},
        // A line without a kind after two filled kinds is dropped.
        {"C;NUM CLV;;0;0;0;1;0>>>\n FRM 1\n VAL C>0\nstray\n", FA_REAL | FA_CALCULATED | FA_VALIDATED, "1",
         "C>0", nullptr, nullptr},
        // Lines without kinds fill FRM, then VAL; later known kinds replace.
        {"C;NUM CLV;;0;0;0;1;0>>>\nA+1\nC>1\n  val C>2\n", FA_REAL | FA_CALCULATED | FA_VALIDATED, "A+1",
         "C>2", nullptr, nullptr},
        // A validated field whose only formula has no kind takes it as validation.
        {"C;NUM VAL;;0;0;0;1;0>\nC>0\n", FA_REAL | FA_VALIDATED, nullptr, "C>0", nullptr, nullptr},
        // A calculated field without formula loses its bit.
        {"C;NUM CLC;;0;0\n", FA_REAL, nullptr, nullptr, nullptr, nullptr},
        // An older line: text after column 5 is the first attached text.
        {"C;NUM CLC;;0;0;PRICE*2>\n HLP Twice\n", FA_REAL | FA_CALCULATED, "PRICE*2", nullptr, "Twice",
         nullptr},
        // More than four marks: four lines are read.
        {"C;TXT;5;0;0>>>>>>\n HLP h\n COM c\n FRM f\n VAL v\n", FA_TEXT, "f", "v", "h", "c"},
        // Tabs are expanded, CR and ^Z dropped.
        {"C;TXT;\t5;0;0>\r\n COM a\x1a\r\n", FA_TEXT, nullptr, nullptr, nullptr, "a"},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string base = "L" + std::to_string(i++);
        FILEOBJECT* f = with_definition(base, c.def);
        ASSERT_EQ(read_def(f), 0) << c.def << session->error_text;
        FIELDREC* fld = reinterpret_cast<FIELDREC*>(f->fields.first);
        ASSERT_NE(fld, nullptr);
        // FA_NOVALUE is masked out, so each case lists only the bits its codes set.
        EXPECT_EQ(fld->attr & ~FA_NOVALUE, c.attr) << c.def;
        // The order FRM, VAL, HLP, COM is the order of the text indexes 0 to 3 checked below.
        const char* want[4] = {c.frm, c.val, c.hlp, c.com};
        for (int k = 0; k < 4; ++k) {
            if (want[k]) {
                EXPECT_STREQ(fld->texts[k], want[k]) << c.def << " kind " << k;
            } else {
                EXPECT_EQ(fld->texts[k], nullptr) << c.def << " kind " << k;
            }
        }
    }
}

TEST_F(DefinitionFile, AnOlderFileIsWrittenBackWithFiveColumns) {
    // The line has only five columns. Display width and width then come out as the text length of
    // 20, and height as 1.
    FILEOBJECT* f = with_definition("OLDER", "NAME;TXT;20;2;3\n");
    ASSERT_EQ(read_def(f), 0);
    FIELDREC* fld = field(f, "NAME");
    EXPECT_EQ(fld->display_width, 20);
    EXPECT_EQ(fld->height, 1);
    EXPECT_EQ(fld->width, 20);
    ASSERT_EQ(FILEWRITEDEF(f, 0), 0);
    // The file is written back with a CRLF end and no version line. It keeps five columns, with
    // only the row column padded.
    EXPECT_EQ(read_file(dir() / "OLDER.QXD"), "NAME           ;TXT             ;20                    ;2  ;3\r\n");
}

TEST_F(DefinitionFile, VersionSixFixesTheShareModeUnlessExclusive) {
    const std::string def = "6\r\n" + line5("A", "TXT             ", "5", 0, 0, 5, 1, 5) + "\r\n";
    FILEOBJECT* f = with_definition("FIXED", def);
    f->share = SH_WRITE | SH_DELETE;
    ASSERT_EQ(read_def(f), 0);
    // For a version 6 file that is not exclusive, the share mode becomes SH_FIXED | SH_DENYWRITE
    // and both versions read as 5. Even so, the file is written back with its "6" line.
    EXPECT_EQ(f->share, SH_FIXED | SH_DENYWRITE);
    EXPECT_EQ(f->version, 5);
    EXPECT_EQ(f->header.version, 5);
    ASSERT_EQ(FILEWRITEDEF(f, 0), 0);
    EXPECT_EQ(read_file(dir() / "FIXED.QXD"), def);

    FILEOBJECT* g = with_definition("FIXED2", def);
    g->share = SH_WRITE | SH_EXCLUSIVE | SH_DELETE;
    ASSERT_EQ(read_def(g), 0);
    EXPECT_EQ(g->share, SH_WRITE | SH_EXCLUSIVE | SH_DELETE);
    ASSERT_EQ(FILEWRITEDEF(g, 0), 0);
    // An exclusive share mode is kept as it was, and the file is written back with "5" as its
    // first line.
    EXPECT_EQ(read_file(dir() / "FIXED2.QXD"), "5" + def.substr(1));
}

TEST_F(DefinitionFile, RefusesWhatItCannotRead) {
    struct Case {
        const char* def;
        uint16_t result;
    } cases[] = {
        {"7\r\nA;TXT;5;0;0\r\n", 107},
        {"A;TXT;5;0;0\r\n\x07\r\n", 66},
        {"A;TXT;0;0;0\r\n", 41},           // a text field without length
        {"A;XXX;5;0;0\r\n", 45},           // no type
        {"A;NUM;9q9;0;0\r\n", 74},
        {"A;DAT;dd/mm;0;0\r\n", 73},
        {"A;TXT;5;0;0\r\n\r\nB\r\n", 16},  // a reference to no field
        {"A;TXT;5;0;0\r\nA;TXT;5;1;0\r\n", 42},
        {"1A;TXT;5;0;0\r\n", 46},
        {"A_FIELD_NAME_OF_THIRTY_ONE_CHRS;TXT;5;0;0\r\n", 14},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string base = "BAD" + std::to_string(i++);
        FILEOBJECT* f = with_definition(base, c.def);
        // The error text is cleared first, so the check below shows that this read set it.
        session->error_text[0] = 0;
        EXPECT_EQ(read_def(f), c.result) << c.def;
        EXPECT_NE(session->error_text[0], 0) << c.def;
    }
    // A field line that is 400 characters too long is refused with 64.
    std::string longline = "A;TXT;5;0;0;" + std::string(400, '1') + "\r\n";
    FILEOBJECT* f = with_definition("LONG", longline);
    EXPECT_EQ(read_def(f), 64);
}

TEST_F(DefinitionFile, AMissingDataFileGives52WithItsName) {
    write_file(dir() / "NODATA.QXD", "A;TXT;5;0;0\r\n");
    FILEOBJECT* f = object("NODATA");
    EXPECT_EQ(read_def(f), 52);
    // The error text names the missing data file, not the definition.
    EXPECT_NE(std::string(session->error_text).find("NODATA.QXF"), std::string::npos);
}

namespace {

// The callback passes every name to FILECHECKFIELDNAME with 15 and 1 and returns its result. The
// third argument is not used.
uint16_t repair_name(FILEOBJECT* f, FIELDINFO* info, uint16_t) {
    return FILECHECKFIELDNAME(f, info->name, 15, 1);
}

}  // namespace

TEST_F(DefinitionFile, TheHostRepairsInvalidNames) {
    session->field_name = repair_name;
    FILEOBJECT* f = with_definition("REPAIR", "MY  FIELD;TXT;5;0;0\r\nMY FIELD;TXT;5;1;0\r\n");
    ASSERT_EQ(read_def(f), 0) << session->error_text;
    // "MY  FIELD", with two spaces, comes back as "MY_01", while "MY FIELD" keeps its name.
    EXPECT_NE(field(f, "MY_01"), nullptr);
    EXPECT_NE(field(f, "MY FIELD"), nullptr);
}

TEST_F(DefinitionFile, FreeingTheDefinitionRemovesEverything) {
    FILEOBJECT* f = with_definition("FREE", full_definition());
    ASSERT_EQ(read_def(f), 0);
    // Freeing empties all three lists and sets the state back to FS_NAMED.
    EXPECT_EQ(FILEFREEDEF(f, FILEREMOVEFIELD, FILEDROPINDEX, FILEFREEFIELDREF, nullptr), 0);
    EXPECT_EQ(f->state, FS_NAMED);
    EXPECT_EQ(f->fields.count, 0u);
    EXPECT_EQ(f->indexes.count, 0u);
    EXPECT_EQ(f->refs.count, 0u);
    EXPECT_EQ(f->live_fields, 0u);
    // A second free on an object with no definition returns 41.
    EXPECT_EQ(FILEFREEDEF(f, nullptr, nullptr, nullptr, nullptr), 41);
    // Freeing the object takes it out of the session's file list.
    EXPECT_EQ(FILEFREEOBJ(f), 0);
    EXPECT_EQ(session->files.count, 0u);
}

TEST_F(DefinitionFile, WritesUnderAnotherNameAsVersionFive) {
    FILEOBJECT* f = with_definition("SRC", "A;TXT;5;0;0\r\n");
    ASSERT_EQ(read_def(f), 0);
    std::string newdir = fetest::dos_name(dir()) + "\\";
    // A copy is written under COPY in the same directory with the version line "5". The source
    // object keeps its name and version 0.
    ASSERT_EQ(FILEWRITEDEFAS(f, 0, "COPY", "COPY", newdir.c_str()), 0);
    EXPECT_EQ(read_file(dir() / "COPY.QXD"), "5\r\n" + line5("A", "TXT             ", "5", 0, 0, 5, 1, 5) + "\r\n");
    EXPECT_STREQ(f->base_name, "SRC");
    EXPECT_EQ(f->version, 0);
    // A name longer than 30 characters is refused with 14, the same code a 31-character field name
    // gets.
    EXPECT_EQ(FILEWRITEDEFAS(f, 0, "A_NAME_LONGER_THAN_THIRTY_CHARS", nullptr, nullptr), 14);
}

TEST_F(DefinitionFile, FieldLinesWithOtherSeparators) {
    FILEOBJECT* f = with_definition("SEPS", "A;NUM REQ;9,999.99;1;2\r\n");
    ASSERT_EQ(read_def(f), 0);
    char line[400];
    NUMSEPS seps{',', '.', 0, "$"};
    // With '|' between columns, '/' after each code and the given separators, the format 9,999.99
    // is written as ".9999,99".
    ASSERT_EQ(FILEFIELDDEFLINE(line, field(f, "A"), '|', '/', &seps), 0);
    EXPECT_STREQ(line, "A              |NUM/    REQ/    |.9999,99              |1  |2");
    char kind[4] = "xxx";
    // Kinds 3 and 4 both give the name "COM".
    FILETEXTKINDNAME(3, kind);
    EXPECT_STREQ(kind, "COM");
    FILETEXTKINDNAME(4, kind);
    EXPECT_STREQ(kind, "COM");
}
