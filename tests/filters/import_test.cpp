// Import through the delimited-text filter: column inference, the value
// reader, generated names and the second pass, as a driver calls them.
#include <gtest/gtest.h>

#include <cstring>

#include "filter_host.h"
#include "qx/util_dos.h"

namespace {

using qxtest::column_texts;
using qxtest::record_texts;
using Strings = std::vector<std::string>;

// One row of the Cases table: the file's bytes, the expected columns and records in the
// column_texts and record_texts forms, the separators and delimiter handed to host.texts, the job
// options and the expected result. The defaults are comma fields, CRLF records, no delimiter and
// 10, which means a complete import.
struct ImportCase {
    const char* name;
    std::string file;
    Strings columns = {};
    Strings records = {};
    std::string delimiter = "";
    std::string field = ",";
    std::string record = "\r\n";
    uint8_t options = 0;
    uint16_t result = 10;
};

class ImportTest : public qxtest::FilterTest {
protected:
    // Each call overwrites IN.CSV in the temporary D: folder, so one run never sees an earlier
    // case's file.
    qxtest::ImportResult run(const std::string& bytes) {
        write_file("IN.CSV", bytes);
        return host.import(dos("IN.CSV"));
    }
};

TEST_F(ImportTest, Cases) {
    // A value of 3999 characters fits a text column ("Field_01 T3999"), but one more character, or
    // a delimited value that runs on past this length, fails with 67.
    const std::string x3999(3999, 'x');
    const ImportCase cases[] = {
        {.name = "three texts of width 1",
         .file = "a,b,c\r\n",
         .columns = {"Field_01 T1", "Field_02 T1", "Field_03 T1"},
         .records = {"a|b|c"}},
        {.name = "numbers make a number column",
         .file = "12\r\n3.5\r\n-7\r\n",
         .columns = {"Field_01 N3"},
         .records = {"12", "3.5", "-7"}},
        {.name = "a later text makes it text of width 23",
         .file = "12\r\n3.5\r\n-7\r\nabc\r\n",
         .columns = {"Field_01 T23"},
         .records = {"12", "3.5", "-7", "abc"}},
        {.name = "a text first keeps the column text",
         .file = "abc\r\n12\r\n",
         .columns = {"Field_01 T3"},
         .records = {"abc", "12"}},
        {.name = "exponent marks come from the last number",
         .file = "1e5,2\r\n3,4e-2\r\n",
         .columns = {"Field_01 N3", "Field_02 N4e"},
         .records = {"100000|2", "3|0.04"}},
        {.name = "e5 and 12 with a blank are text; three blanks pass",
         .file = "e5,12 ,   \r\n",
         .columns = {"Field_01 T2", "Field_02 T3", "Field_03 N3"},
         .records = {"e5|12 |0"}},
        {.name = "dates and telephone numbers stay text",
         .file = "1994-03-12,555-1234,1-,+-1,1e5e5,1.2.3,.,-,1e\r\n",
         .columns = {"Field_01 T10", "Field_02 T8", "Field_03 T2", "Field_04 T3", "Field_05 T5",
                     "Field_06 T5", "Field_07 T1", "Field_08 T1", "Field_09 T2"},
         .records = {"1994-03-12|555-1234|1-|+-1|1e5e5|1.2.3|.|-|1e"}},
        {.name = "signs first and after the exponent mark",
         .file = "+3.5,-.5,3.,1E+05,-2e-1\r\n",
         .columns = {"Field_01 N4", "Field_02 N3", "Field_03 N2", "Field_04 N5e", "Field_05 N5e"},
         .records = {"3.5|-0.5|3|100000|-0.2"}},
        {.name = "separators inside delimiters",
         .file = "\"a,b\",c\r\n",
         .columns = {"Field_01 T3", "Field_02 T1"},
         .records = {"a,b|c"},
         .delimiter = "\""},
        {.name = "a doubled delimiter stands for one",
         .file = "\"a\"\"b\",\"\"\"\",\"x\"\",y\"\r\n",
         .columns = {"Field_01 T3", "Field_02 T1", "Field_03 T4"},
         .records = {"a\"b|\"|x\",y"},
         .delimiter = "\""},
        {.name = "without delimiters quotes are text",
         .file = "\"a,b\",a\"\"b\r\n",
         .columns = {"Field_01 T2", "Field_02 T2", "Field_03 T4"},
         .records = {"\"a|b\"|a\"\"b"}},
        {.name = "a delimiter inside a value is text",
         .file = "a\"b,\"\"\r\n",
         .columns = {"Field_01 T3", "Field_02 T1"},
         .records = {"a\"b|~"},
         .delimiter = "\""},
        {.name = "a delimited value runs on to a separator after a delimiter",
         .file = "\"ab\"c,d\",e\r\n\"f\r\ng\",h\r\n",
         .columns = {"Field_01 T6", "Field_02 T1"},
         .records = {"ab\"c,d|e", "f  g|h"},
         .delimiter = "\""},
        {.name = "a run-on value past 3999 characters",
         .file = "\"" + x3999 + "\"x,\r\n",
         .delimiter = "\"",
         .result = 67},
        {.name = "3999 characters fit",
         .file = x3999 + "\r\n",
         .columns = {"Field_01 T3999"},
         .records = {x3999}},
        {.name = "4000 characters do not", .file = x3999 + "x\r\n", .result = 67},
        {.name = "short and long lines",
         .file = "a,b,c\r\nd\r\ne,f,g,h\r\n\r\n",
         .columns = {"Field_01 T1", "Field_02 T1", "Field_03 T1", "Field_04 T1"},
         .records = {"a|b|c|~", "d|~|~|~", "e|f|g|h", "~|~|~|~"}},
        {.name = "a column of empty values is text of width 1",
         .file = "a,,1\r\n,,2\r\n",
         .columns = {"Field_01 T1", "Field_02 T1", "Field_03 N1"},
         .records = {"a|~|1", "~|~|2"}},
        {.name = "a DOS end-of-file mark after the last separator",
         .file = "a,b\r\n\x1a",
         .columns = {"Field_01 T1", "Field_02 T1"},
         .records = {"a|b"}},
        {.name = "a last line without a separator is delivered",
         .file = "a,b\r\nc,d",
         .columns = {"Field_01 T1", "Field_02 T1"},
         .records = {"a|b", "c|d"}},
        {.name = "a last line that ends in a separator",
         .file = "a,b\r\nc,",
         .columns = {"Field_01 T1", "Field_02 T1"},
         .records = {"a|b", "c|~"}},
        {.name = "a lone line without any separator",
         .file = "12",
         .columns = {"Field_01 N2"},
         .records = {"12"}},
        {.name = "an empty file", .file = "", .columns = {}, .records = {}},
        {.name = "separators of several characters",
         .file = "a:b::c##d::e##",
         .columns = {"Field_01 T3", "Field_02 T1"},
         .records = {"a:b|c", "d|e"},
         .field = "::",
         .record = "##"},
        {.name = "a failed match is read again",
         .file = "a,,xb\r\n",
         .columns = {"Field_01 T2", "Field_02 T1"},
         .records = {"a,|b"},
         .field = ",x"},
        {.name = "a character that begins both separators",
         .file = "1ab2ac3ab4ac",
         .columns = {"Field_01 N1", "Field_02 N1"},
         .records = {"1|2", "3|4"},
         .field = "ab",
         .record = "ac"},
        {.name = "a delimiter of two characters",
         .file = "<<a<,<b,<<<<c<,d\r\n",
         .columns = {"Field_01 T1", "Field_02 T2", "Field_03 T2", "Field_04 T1"},
         .records = {"a|<b|<c|d"},
         .delimiter = "<<"},
        {.name = "line feeds only",
         .file = "a;1\nb;2\n",
         .columns = {"Field_01 T1", "Field_02 N1"},
         .records = {"a|1", "b|2"},
         .field = ";",
         .record = "\n"},
        {.name = "the Windows character set is read as OEM",
         .file = "\xe9t\xe9\r\n",
         .columns = {"Field_01 T3"},
         .records = {"\x82t\x82"},
         .options = IE_ANSI},
    };
    // The same host serves every case, so separators, delimiter and options are set again on each
    // pass. Without that, a case such as "line feeds only" would leave ";" and "\n" in place for
    // the cases after it.
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.texts(c.field, c.record, c.delimiter);
        host.job().options = c.options;
        qxtest::ImportResult r = run(c.file);
        EXPECT_EQ(r.result, c.result);
        // A failing import is judged by its result alone; its columns and records are not
        // compared.
        if (c.result != 10) continue;
        EXPECT_EQ(column_texts(r), c.columns);
        EXPECT_EQ(record_texts(r), c.records);
        // The job's field count must match the inferred columns, and a null source_state shows the
        // filter released its per-import state by the end of the run.
        EXPECT_EQ(host.job().field_count, c.columns.size());
        EXPECT_EQ(host.job().source_state, nullptr);
    }
}

// Both columns of "1,2e3" are numbers. Each carries two decimal digits, and only the one whose
// value had an exponent mark gets NF_EXPONENT with one integer digit. Inferred definitions have
// count 0, unlike field_def's default of 1.
TEST_F(ImportTest, NumberColumnsTakeTheSessionsFormat) {
    qxtest::ImportResult r = run("1,2e3\r\n");
    ASSERT_EQ(r.defs.size(), 2u);
    EXPECT_EQ(r.defs[0].attr, 0x42);
    EXPECT_EQ(r.defs[0].num_format.dec_digits, 2);
    EXPECT_EQ(r.defs[0].num_format.flags, 0);
    EXPECT_EQ(r.defs[1].num_format.flags, NF_EXPONENT);
    EXPECT_EQ(r.defs[1].num_format.int_digits, 1);
    EXPECT_EQ(r.defs[1].num_format.dec_digits, 2);
    EXPECT_EQ(r.defs[0].count, 0);
}

TEST_F(ImportTest, TheSessionsDecimalCharacter) {
    // With ',' as the session's decimal character, "3,5" reads as the number 3.5 and "1.5" becomes
    // text. The field separator moves to ';' so the comma is not taken as one.
    host.job().session->seps.decimal = ',';
    host.texts(";", "\r\n", "");
    qxtest::ImportResult r = run("3,5;1.5\r\n");
    EXPECT_EQ(column_texts(r), (Strings{"Field_01 N3", "Field_02 T3"}));
    EXPECT_EQ(record_texts(r), (Strings{"3.5|1.5"}));
}

TEST_F(ImportTest, GeneratedNamesCountOnThroughTheCharacterSet) {
    // 110 commas make 111 empty fields. After Field_99 the tens character steps past '9' to 'A',
    // giving Field_A0, and Field_A9 is followed by Field_B0.
    qxtest::ImportResult r = run(std::string(110, ',') + "\r\n");
    ASSERT_EQ(r.names.size(), 111u);
    EXPECT_EQ(r.names[0], "Field_01");
    EXPECT_EQ(r.names[8], "Field_09");
    EXPECT_EQ(r.names[9], "Field_10");
    EXPECT_EQ(r.names[98], "Field_99");
    EXPECT_EQ(r.names[99], "Field_A0");
    EXPECT_EQ(r.names[108], "Field_A9");
    EXPECT_EQ(r.names[109], "Field_B0");
}

// Calls the filter's operation table directly instead of going through host.import, so the return
// codes past each end can be seen: 89 after the last column definition, 37 after a record's last
// field, and 10 from every data_preamble once the records run out.
TEST_F(ImportTest, OperationsPastTheLastColumn) {
    write_file("IN.CSV", "a,b\r\n");
    IEJOB& j = host.job();
    // source_name is filled by hand because import(), which would normally set it, is not used
    // here.
    std::strcpy(j.source_name, dos("IN.CSV").c_str());
    auto get = reinterpret_cast<DCGETDATAFUNCSPROC>(host.proc("DCGETDATAFUNCS"));
    ASSERT_EQ(get(&j.ops), 0);
    ASSERT_EQ(j.ops.init(&j), 0);
    ASSERT_NE(j.source_state, nullptr);
    IEFIELDDEF d{};
    EXPECT_EQ(j.ops.define_field(&j, &d), 0);
    EXPECT_STREQ(d.name, "Field_01");
    EXPECT_EQ(j.ops.define_field(&j, &d), 0);
    EXPECT_STREQ(d.name, "Field_02");
    EXPECT_EQ(j.ops.define_field(&j, &d), 89);
    ASSERT_EQ(j.ops.prepare_for_data(&j), 0);
    IEVALUE v{};
    ASSERT_EQ(j.ops.data_preamble(&j), 0);
    EXPECT_EQ(j.ops.data_field(&j, &v), 0);
    EXPECT_STREQ(static_cast<const char*>(v.value), "a");
    EXPECT_EQ(v.attr, FA_TEXT);
    EXPECT_EQ(j.ops.data_field(&j, &v), 0);
    // "a,b" has two fields, so the third data_field call in the record answers 37.
    EXPECT_EQ(j.ops.data_field(&j, &v), 37);
    EXPECT_EQ(j.ops.data_postamble(&j), 0);
    EXPECT_EQ(j.ops.data_preamble(&j), 10);
    // The end-of-data answer repeats and does not turn into an error on a second call.
    EXPECT_EQ(j.ops.data_preamble(&j), 10);
    EXPECT_EQ(j.ops.cleanup(&j), 0);
    EXPECT_EQ(j.source_state, nullptr);
    // A second cleanup with no state left still returns 0.
    EXPECT_EQ(j.ops.cleanup(&j), 0);
    auto release = reinterpret_cast<DCFREEDATAFUNCSPROC>(host.proc("DCFREEDATAFUNCS"));
    // DCFREEDATAFUNCS clears the table it was given, which the check on init confirms.
    EXPECT_EQ(release(&j.ops), 0);
    EXPECT_EQ(j.ops.init, nullptr);
}

TEST_F(ImportTest, MergeColumnsComeFromTheFieldList) {
    // In a merge the columns come from the list rather than from inference. A real or 32-bit
    // column shows as "N0", a date as "T10" with attr 0x41, and the last entry, width 3 with count
    // 2, shows as "T3x2".
    host.merge_list({qxtest::field_def(FA_TEXT, 5), qxtest::field_def(FA_REAL),
                     qxtest::field_def(FA_DATE, 10), qxtest::field_def(FA_INT32),
                     qxtest::field_def(FA_TEXT, 3, 0, 2)});
    qxtest::ImportResult r = run("abcdefg,12,1994-03-12,7,abcdefghij\r\nx,y\r\n");
    EXPECT_EQ(r.result, 10);
    EXPECT_EQ(column_texts(r),
              (Strings{"Field_01 T5", "Field_02 N0", "Field_03 T10", "Field_04 N0", "Field_05 T3x2"}));
    ASSERT_EQ(r.defs.size(), 5u);
    EXPECT_EQ(r.defs[2].attr, 0x41);
    EXPECT_EQ(r.defs[3].attr, 0x42);
    // "abcdefg" is cut to the 5-character width. In the short second line, "y" in the real column
    // becomes 0 and the missing cells stay empty.
    EXPECT_EQ(record_texts(r), (Strings{"abcde|12|1994-03-12|7|abcdefg", "x|0|~|~|~"}));
}

TEST_F(ImportTest, LineBreaksStayOnlyInFieldsThatAllowThem) {
    // A delimiter is needed so the CRLF inside each value does not end the record.
    host.texts(",", "\r\n", "\"");
    host.merge_list({qxtest::field_def(FA_TEXT, 20, IE_CASE_BREAKS), qxtest::field_def(FA_TEXT, 20)});
    qxtest::ImportResult r = run("\"a\r\nb\",\"c\r\nd\"\r\n");
    // The field marked IE_CASE_BREAKS keeps "\r\n", while in the plain field each of the two break
    // characters becomes a blank.
    EXPECT_EQ(record_texts(r), (Strings{"a\r\nb|c  d"}));
}

TEST_F(ImportTest, OpenFailures) {
    // A missing file and a missing folder both give 15, and a failed open leaves no source_state
    // behind.
    EXPECT_EQ(host.import(dos("MISSING.CSV")).result, 15);
    EXPECT_EQ(host.import(dos("NOFOLDER\\IN.CSV")).result, 15);
    EXPECT_EQ(host.job().source_state, nullptr);
    // A file another handle holds against writers may not be read: the
    // filter opens with deny-write.
    write_file("HELD.CSV", "a\r\n");
    uint16_t h = 0;
    std::string held = dos("HELD.CSV");
    // While h stays open the import answers 138. Once it is closed, the same file imports with 10.
    ASSERT_EQ(DOSOPENFILE(held.c_str(), 0x12, &h), 0);
    EXPECT_EQ(host.import(held).result, 138);
    DOSCLOSEFILE(h);
    EXPECT_EQ(host.import(held).result, 10);
}

TEST_F(ImportTest, AJobOfAnotherVersionIsRefused) {
    write_file("IN.CSV", "a\r\n");
    // Any version other than IEFILTER_VERSION is refused with 169 before the file is read.
    host.job().version = IEFILTER_VERSION + 1;
    EXPECT_EQ(host.import(dos("IN.CSV")).result, 169);
}

}  // namespace
