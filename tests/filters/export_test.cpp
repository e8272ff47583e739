// Export through the delimited-text filter: the order of the source's calls,
// delimiting, the break check, failures, and files that read back.
#include <gtest/gtest.h>

#include <algorithm>

#include "filter_host.h"

namespace {

using Strings = std::vector<std::string>;
using qxtest::Cell;
using qxtest::field_def;
using qxtest::MemorySource;

Cell text(const std::string& s) {
    Cell c;
    c.attr = FA_TEXT;
    c.text = s;
    return c;
}
Cell real(double v) {
    Cell c;
    c.attr = FA_REAL;
    c.number = v;
    return c;
}
Cell whole(int32_t v) {
    Cell c;
    c.attr = FA_INT32;
    c.whole = v;
    return c;
}
// IE_NOVALUE marks the cell of the given type as having no value, so the export writes nothing
// between its separators.
Cell empty(uint16_t type) {
    Cell c;
    c.attr = uint16_t(type | IE_NOVALUE);
    return c;
}

// Two decimal digits make the export write 12.5 as "12.50".
IEFIELDDEF money() {
    IEFIELDDEF d = field_def(FA_REAL);
    d.num_format.dec_digits = 2;
    return d;
}

// Text, a number with two decimals and a long.
MemorySource sample() {
    MemorySource s;
    s.defs = {field_def(FA_TEXT, 20), money(), field_def(FA_INT32)};
    s.names = {"NAME", "PRICE", "COUNT"};
    // Each text tests one case: plain text, a field separator inside, delimiters inside and a line
    // break inside; the last two records also hold an empty real and an empty long.
    s.records = {
        {text("abc"), real(12.5), whole(7)},
        {text("a,b"), real(-1), whole(0)},
        {text("say \"hi\""), empty(FA_REAL), whole(3)},
        {text("x\r\ny"), real(0.25), empty(FA_INT32)},
    };
    return s;
}

// One long field per record holding the record's number, so the written lines read "0", "1" and so
// on.
MemorySource numbered(size_t n) {
    MemorySource s;
    s.defs = {field_def(FA_INT32)};
    for (size_t i = 0; i < n; ++i) s.records.push_back({whole(int32_t(i))});
    return s;
}

size_t lines(const std::string& s) {
    size_t n = 0;
    // Counts CR LF pairs, one per record under the default record separator.
    for (size_t at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", at + 2)) ++n;
    return n;
}

class ExportTest : public qxtest::FilterTest {};

TEST_F(ExportTest, DelimitingAsTheJobAsks) {
    const struct {
        const char* name;
        std::string delimiter;
        uint8_t options;
        std::string file;
    } cases[] = {
        {"no delimiter: values as they are", "", 0,
         "abc,12.50,7\r\na,b,-1.00,0\r\nsay \"hi\",,3\r\nx\r\ny,0.25,\r\n"},
        {"option 0x20 without a delimiter delimits nothing", "", IE_DELIMITED,
         "abc,12.50,7\r\na,b,-1.00,0\r\nsay \"hi\",,3\r\nx\r\ny,0.25,\r\n"},
        {"a delimiter and option 0x20 delimit every value", "\"", IE_DELIMITED,
         "\"abc\",\"12.50\",\"7\"\r\n\"a,b\",\"-1.00\",\"0\"\r\n\"say \"\"hi\"\"\",\"\",\"3\"\r\n"
         "\"x\r\ny\",\"0.25\",\"\"\r\n"},
        {"a delimiter alone delimits what would not read back", "\"", 0,
         "abc,12.50,7\r\n\"a,b\",-1.00,0\r\n\"say \"\"hi\"\"\",,3\r\n\"x\r\ny\",0.25,\r\n"},
    };
    // Each case sets its own separators and options on the shared host, so nothing carries over
    // from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.texts(",", "\r\n", c.delimiter);
        host.job().options = c.options;
        MemorySource s = sample();
        // A complete export returns 10, the value src_preamble gives when the records run out.
        EXPECT_EQ(host.export_to(dos("OUT.CSV"), s), 10);
        EXPECT_EQ(read_file("OUT.CSV"), c.file);
    }
}

TEST_F(ExportTest, CallsTheSourceInTheDriversOrder) {
    MemorySource s = sample();
    s.records.resize(1);
    ASSERT_EQ(host.export_to(dos("OUT.CSV"), s), 10);
    // The filter defines every field before prepare, calls preamble once more after the last
    // record to learn that no more follow, and ends with cleanup.
    EXPECT_EQ(s.calls, (Strings{"init", "define", "define", "define", "prepare", "preamble", "field", "field",
                                "field", "post", "preamble", "cleanup"}));
    EXPECT_EQ(s.value_text_calls, 2u);  // the number and the long
    // src_cleanup clears source_state, so nothing points at the source after the export.
    EXPECT_EQ(host.job().source_state, nullptr);
}

TEST_F(ExportTest, BreakCheckEveryTenRecords) {
    const struct {
        size_t records, break_at;
        uint16_t result;
        std::vector<uint16_t> counts;
        size_t written;
    } cases[] = {
        {25, 0, 10, {10, 10, 5}, 25}, {20, 0, 10, {10, 10}, 20}, {25, 2, 11, {10, 10}, 20},
        {25, 3, 11, {10, 10, 5}, 25}, {5, 1, 11, {5}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records, break at " + std::to_string(c.break_at));
        MemorySource s = numbered(c.records);
        s.break_at = c.break_at;
        EXPECT_EQ(host.export_to(dos("OUT.CSV"), s), c.result);
        EXPECT_EQ(s.break_counts, c.counts);
        EXPECT_EQ(lines(read_file("OUT.CSV")), c.written);
        EXPECT_EQ(s.calls.back(), "cleanup");
    }
}

TEST_F(ExportTest, AFailingSourceEndsTheExportAfterCleanUp) {
    MemorySource s = numbered(5);
    s.fail_preamble_at = 3;
    // The third preamble fails with 67: two lines are already written, the break check has seen 2
    // records, and cleanup still runs.
    EXPECT_EQ(host.export_to(dos("OUT.CSV"), s), 67);
    EXPECT_EQ(read_file("OUT.CSV"), "0\r\n1\r\n");
    EXPECT_EQ(s.break_counts, (std::vector<uint16_t>{2}));
    EXPECT_EQ(s.calls.back(), "cleanup");
}

TEST_F(ExportTest, NoFieldsWritesOnlyRecordSeparators) {
    MemorySource s;
    s.records = {{}, {}, {}};
    EXPECT_EQ(host.export_to(dos("OUT.CSV"), s), 10);
    // With no field definitions each record is written as its separator alone, and define is never
    // called.
    EXPECT_EQ(read_file("OUT.CSV"), "\r\n\r\n\r\n");
    EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "define"), 0);
}

TEST_F(ExportTest, TextsInTheWindowsCharacterSet) {
    MemorySource s;
    s.defs = {field_def(FA_TEXT, 10)};
    s.records = {{text("\x82t\x82")}};
    host.job().options = IE_ANSI;
    EXPECT_EQ(host.export_to(dos("OUT.CSV"), s), 10);
    // With IE_ANSI the text bytes are translated on the way out, as the expected file shows.
    EXPECT_EQ(read_file("OUT.CSV"), "\xe9t\xe9\r\n");
}

TEST_F(ExportTest, Failures) {
    MemorySource s = numbered(2);
    // A target in a missing folder gives 65 before the source is called at all.
    EXPECT_EQ(host.export_to(dos("NOFOLDER\\OUT.CSV"), s), 65);
    EXPECT_TRUE(s.calls.empty());
    // A job version one above IEFILTER_VERSION gives 169.
    host.job().version = IEFILTER_VERSION + 1;
    EXPECT_EQ(host.export_to(dos("OUT.CSV"), s), 169);
}

// What an export writes, an import reads back: texts with separators,
// delimiters and line breaks, under several choices of separators.
TEST_F(ExportTest, ExportedFilesReadBack) {
    // The values cover empty text, lone and doubled delimiters, separators, line-break bytes, a
    // tab and leading and trailing blanks.
    const Strings values = {"",       "a",  "a,b", "\"", "\"\"", "x\"y\"",     "\"lead",
                            "a\r\nb", "\r", "\n",  ",",  "end,", "semi;colon", "::",
                            "#",      "a:", "<",   "<<", "<x<",  "tab\there",  "  blanks  "};
    const struct {
        const char *field, *record, *delimiter;
    } configs[] = {
        {",", "\r\n", "\""}, {";", "\n", "'"}, {"::", "##", "\""}, {",x", "\r\n", "\""}, {"\t", "\r\n", "<<"},
    };
    for (const auto& c : configs) {
        for (uint8_t options : {uint8_t(0), uint8_t(IE_DELIMITED)}) {
            SCOPED_TRACE(std::string(c.field) + " " + c.delimiter + " " + std::to_string(options));
            MemorySource s;
            s.defs = {field_def(FA_TEXT, 40), field_def(FA_TEXT, 40)};
            for (const std::string& v : values) s.records.push_back({text(v), text("[" + v + "]")});
            // A fresh host per run, so merge lists and options from the previous run do not carry
            // over.
            qxtest::FilterHost h;
            h.texts(c.field, c.record, c.delimiter);
            h.job().options = options;
            ASSERT_EQ(h.export_to(dos("RT.CSV"), s), 10);
            // The merge list reads both columns as 40-character texts with IE_CASE_BREAKS, and
            // each must come back as written, line breaks included.
            h.merge_list({field_def(FA_TEXT, 40, IE_CASE_BREAKS), field_def(FA_TEXT, 40, IE_CASE_BREAKS)});
            qxtest::ImportResult r = h.import(dos("RT.CSV"));
            ASSERT_EQ(r.result, 10);
            ASSERT_EQ(r.records.size(), values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(r.records[i][0].text, values[i]) << i;
                EXPECT_EQ(r.records[i][1].text, "[" + values[i] + "]") << i;
            }
        }
    }
}

// Without a merge list the columns are inferred: numbers come back as numbers.
TEST_F(ExportTest, AnExportReadsBackAsColumns) {
    host.texts(",", "\r\n", "\"");
    MemorySource s = sample();
    ASSERT_EQ(host.export_to(dos("OUT.CSV"), s), 10);
    qxtest::ImportResult r = host.import(dos("OUT.CSV"));
    EXPECT_EQ(qxtest::column_texts(r), (Strings{"Field_01 T8", "Field_02 N5", "Field_03 N1"}));
    // Without a merge list, the line break in "x\r\ny" comes back as two blanks, empty values show
    // as "~", and reals lose trailing zeros through %g.
    EXPECT_EQ(qxtest::record_texts(r), (Strings{"abc|12.5|7", "a,b|-1|0", "say \"hi\"|~|3", "x  y|0.25|~"}));
}

}  // namespace
