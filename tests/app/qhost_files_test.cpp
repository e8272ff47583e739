// Output lists over database files: field items, ALL and *, ON, the define
// and assign passes into a new file, the clipboard channel, totals passes,
// and the page headings of a query's output.
#include <fstream>
#include <sstream>

#include "exchange/outputlist.h"
#include "exchange/queryhost/positioning.h"
#include "exchange/queryhost/qhstate.h"
#include "formview_support.h"
#include "interp/channels.h"
#include "interp/convert.h"
#include "interp/executor.h"
#include "qx/tokens.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"
#include "qhost_support.h"

using namespace fvtest;
using namespace qx::interp;
using qhosttest::screen_output;

namespace {

// Fixture over a file CUST whose fields are an indexed text, a number, a text of several elements
// and a calculated number carrying a formula and a help text. Each test starts with two records
// stored and Smith current; Jones is the record after it.
class QhostFiles : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        // DOWN's definition carries a formula line and a help line after its first line; the
        // define pass later copies both into the new file, and the test with a refusing cruncher
        // keeps only the help.
        make("CUST",
             "NAME;TXT IXD;10;0;0\r\n"
             "AMOUNT;NUM;9999.99;1;0\r\n"
             "TAGS;TXT;8 M5;2;0\r\n"
             "DOUBLE;NUM CLC;9999.99;3;0>>\r\n FRM AMOUNT * 2\r\n HLP Twice the amount\r\n");
        // The open must succeed before current() can hand back CUST as the file the helpers work
        // on.
        ASSERT_EQ(open("CUST").code, 0);
        cust = current();
        add(cust, {{"NAME", "Smith"}, {"AMOUNT", "12.5"}});
        add(cust, {{"NAME", "Jones"}, {"AMOUNT", "3"}});
        // The tests print Smith's values and then expect Jones as the next record, so RD_FIRST
        // must land on Smith, as the assertion below checks.
        ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST); }).code, 0);
        ASSERT_EQ(value(cust, "NAME"), "Smith");
    }
    void TearDown() override {
        // Every piece of global output state a test may change is put back here: the channel, the
        // list state, the current query, the column set and the page counters. This keeps an
        // output kind or a heading from leaking into the next test. The reset is wrapped so that
        // an error it raises stays inside the teardown.
        caught([] { RESETOUTPUTCHANNEL(); });
        g_output_list = OUTPUTLISTSTATE{};
        qx::exchange::g_current_query = nullptr;
        qx::exchange::g_column_set = nullptr;
        qx::exchange::g_page = qx::exchange::PageState{0, 0, 0, 0, 1, 0};
        FileLayerTest::TearDown();
    }
    // A command line run now: what it wrote to the screen (errors expected 0).
    std::string screen(const std::string& line) {
        // A nonzero error code is reported together with the line and the error text, but the
        // screen output is still returned so the comparison runs too.
        const auto ran = interptest::run_command(line);
        EXPECT_EQ(ran.code, 0) << line << " " << ran.text;
        return ran.output;
    }
    std::string file_text(const std::string& name) {
        // Binary mode keeps the \r\n line ends the file channel writes, so expectations can spell
        // them out.
        std::ifstream f(dir() / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Expectations that depend on how a number is formatted use this text rather than a literal.
    std::string shown(const char* name) { return FIELDVALUETEXT(field(cust, name)); }
    static std::string padded(const std::string& text, size_t width) {
        // Cuts to the width or pads with blanks: padded("Smith", 8) gives "Smith" and three
        // blanks, padded("Smith", 3) gives "Smi".
        return text.size() >= width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
    }
    // A new file "NEW" whose fields the define pass makes from a list.
    FILEOBJECT* define(const std::string& list) {
        FILEOBJECT* made = nullptr;
        EXPECT_EQ(caught([&] { made = NEWFILEOBJECT("NEW"); }).code, 0);
        // The define pass adds its fields to new_file, so this must be set before the pass runs.
        // The returned file is null only if NEWFILEOBJECT itself raised.
        g_output_list.new_file = made;
        const Caught c = caught([&] { OUTPUTLIST(list.c_str(), OL_DEFINE); });
        EXPECT_EQ(c.code, 0) << c.text;
        return made;
    }
    // The assign pass of a list into a new record of the file: the caught error.
    Caught assign(FILEOBJECT* made, const std::string& list) {
        // Steps in order: make the data file on the first call only, start a blank new record,
        // point next_target at the first view field so that list items fill the fields in view
        // order, then check and store. The first error raised stops the rest, and the record is
        // then not stored.
        return caught([&] {
            if (made->state != FS_READY) MAKENEWDATAFILE(made);
            if (uint16_t e = FILENEWREC(made, NR_BLANK | NR_INITIAL | NR_RELEASE)) RAISEERROR(e);
            g_output_list.next_target = NEXTVIEWFIELD(made, nullptr);
            OUTPUTLIST(list.c_str(), OL_ASSIGN);
            CHECKRECORD(made);
            if (uint16_t e = STORERECORD(made, 0)) RAISEERROR(e);
        });
    }
    FILEOBJECT* cust = nullptr;
};

// NAME prints in its width of ten and the empty element TAGS(1) prints as eight blanks. An
// expression such as NAME + "!" is not padded, &3 cuts to "Smi", and &]7 puts Smith at the right
// of seven.
TEST_F(QhostFiles, FieldItemsPrintInTheirDisplayWidth) {
    EXPECT_EQ(screen("? NAME; \"|\"; TAGS(1); \"|\" : ? NAME + \"!\" : ? &3 NAME; \"|\" : ? &]7 NAME; \"|\""),
              "Smith     |        |\nSmith!\nSmi|\n  Smith|\n");
    std::string all;
    // ALL prints each field in its display width followed by a one-blank separator, hence width +
    // 1 per field.
    for (const char* name : {"NAME", "AMOUNT", "TAGS", "DOUBLE"})
        all += padded(shown(name), field(cust, name)->display_width + 1u);
    EXPECT_EQ(screen("? ALL; \"|\""), all + "|\n");
    // * walks the files that take part in the query.
    EXPECT_EQ(screen("? *; \"|\""), "|\n");
    cust->host.query |= FHQ_USED;
    EXPECT_EQ(screen("? *; \"|\""), all + "|\n");
    cust->host.query = 0;
}

TEST_F(QhostFiles, DownListsWriteFieldsAsRecordViewLines) {
    // The labels are right-aligned so that each colon lands in the same column: 11 blanks + "NAME"
    // and 12 blanks + "Sum" are both 15 characters. A blank line ends the list.
    EXPECT_EQ(screen("? DOWN; NAME, AMOUNT AS \"Sum\""),
              std::string(11, ' ') + "NAME: Smith\n" + std::string(12, ' ') + "Sum: " + shown("AMOUNT") + "\n\n");
    // FIELD before DOWN drops the label, leaving only the value.
    EXPECT_EQ(screen("? FIELD; DOWN; NAME"), "Smith\n\n");
}

TEST_F(QhostFiles, AListOnAFilePrintsOnlyWhenItsRecordChanged) {
    // The first list ON the file prints, because its record counts as changed. The same record
    // does not print again, so only "next" appears. After reading the next record the list prints
    // Jones, and the file name matches regardless of case.
    EXPECT_EQ(screen("? ON \"CUST\"; NAME"), "Smith     \n");
    EXPECT_EQ(screen("? ON \"CUST\"; NAME : ? \"next\""), "next\n");
    ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_NEXT); }).code, 0);
    EXPECT_EQ(screen("? ON \"cust\"; NAME"), "Jones     \n");
}

TEST_F(QhostFiles, DefineAndAssignPassesMakeANewFileOfTheItems) {
    // The list mixes a field, a labelled expression, a text constant, a plain number field and a
    // calculated field. Each new field is named after the field, its AS label, or the constant's
    // own text.
    const std::string list = interptest::crunch("NAME, 2 * 3 AS \"Six\", \"abc\", AMOUNT, DOUBLE");
    FILEOBJECT* made = define(list);
    ASSERT_NE(made, nullptr);
    std::vector<std::string> names;
    for (FIELDREC* f = NEXTVIEWFIELD(made, nullptr); f; f = NEXTVIEWFIELD(made, f)) names.push_back(f->name);
    EXPECT_EQ(names, (std::vector<std::string>{"NAME", "Six", "abc", "AMOUNT", "DOUBLE"}));
    FIELDREC* name = field(made, "NAME");
    // NAME keeps its text type, length 10 and index, and becomes the key of the new file's current
    // index.
    EXPECT_EQ(name->attr & FA_TYPEMASK, FA_TEXT);
    EXPECT_EQ(name->format.text.length, 10);
    EXPECT_TRUE(name->attr & FA_INDEXED);
    ASSERT_NE(made->current_index, nullptr);
    EXPECT_EQ(made->current_index->key_field, name);
    // The expression becomes a real number field. The constant becomes a text exactly as long as
    // itself, and as the third item it lands on row 2.
    EXPECT_EQ(field(made, "Six")->attr & FA_TYPEMASK, FA_REAL);
    EXPECT_EQ(field(made, "abc")->attr & FA_TYPEMASK, FA_TEXT);
    EXPECT_EQ(field(made, "abc")->format.text.length, 3);
    EXPECT_EQ(field(made, "abc")->row, 2);
    FIELDREC* twice = field(made, "DOUBLE");
    // DOUBLE keeps its calculated attribute, and its formula and help text are copied from CUST's
    // field.
    EXPECT_TRUE(twice->attr & FA_CALCULATED);
    EXPECT_STREQ(twice->texts[TEXT_FRM], "AMOUNT * 2");
    EXPECT_STREQ(twice->texts[TEXT_HLP], "Twice the amount");

    // The assign pass takes Smith's record: Six is 2 * 3 = 6, AMOUNT is 12.5, and DOUBLE is
    // recalculated in the new file as 12.5 * 2 = 25.
    const Caught c = assign(made, list);
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(value(made, "NAME"), "Smith");
    EXPECT_EQ(std::stod(value(made, "Six")), 6.0);
    EXPECT_EQ(value(made, "abc"), "abc");
    EXPECT_EQ(std::stod(value(made, "AMOUNT")), 12.5);
    EXPECT_EQ(std::stod(value(made, "DOUBLE")), 25.0);
}

TEST_F(QhostFiles, AFormulaThatDoesNotCrunchForTheNewFileIsDropped) {
    // The session's cruncher refuses every text while the new file is defined.
    static CRNCHCALLBACK kept;
    // The cruncher is restored straight after define, so that only the define pass sees the
    // refusal.
    kept = MAINSESSION->crunch;
    MAINSESSION->crunch = [](const char*, const uint8_t**, uint16_t*, FILEOBJECT*) -> uint16_t { return 16; };
    FILEOBJECT* made = define(interptest::crunch("DOUBLE"));
    MAINSESSION->crunch = kept;
    FIELDREC* twice = field(made, "DOUBLE");
    // A formula that will not crunch for the new file is dropped along with the calculated
    // attribute, while the help text stays.
    EXPECT_FALSE(twice->attr & FA_CALCULATED);
    EXPECT_EQ(twice->texts[TEXT_FRM], nullptr);
    EXPECT_STREQ(twice->texts[TEXT_HLP], "Twice the amount");
    EXPECT_EQ(made->current_index, nullptr);  // DOUBLE is not indexed
}

TEST_F(QhostFiles, AssignPassLaysATextOverSeveralElementsWithinItsLength) {
    const std::string copy = interptest::crunch("TAGS");  // bound to CUST's field
    FILEOBJECT* made = define(copy);
    FIELDREC* tags = field(made, "TAGS");
    // CUST's "8 M5" format gives five elements of eight characters each.
    ASSERT_EQ(tags->format.text.count, 5);
    const auto elements = [&] {
        std::vector<std::string> out;
        for (uint8_t k = 0; k < 5; ++k) {
            // Each element is read by setting element. The loop then returns element to 0 so that
            // later reads and assigns start at the first element.
            tags->element = k;
            out.push_back(FIELDVALUETEXT(tags));
        }
        tags->element = 0;
        return out;
    };
    ASSERT_EQ(assign(made, interptest::crunch("\"ab\"")).code, 0);
    // A short text fills the first element and clears the rest.
    EXPECT_EQ(elements(), (std::vector<std::string>{"ab", "", "", "", ""}));
    ASSERT_EQ(assign(made, interptest::crunch("\"0123456789ABCDEFGHIJ\"")).code, 0);
    // A text of 20 characters spreads over the first three elements, and the last two stay empty.
    EXPECT_EQ(elements(), (std::vector<std::string>{"01234567", "9ABCDEFG", "IJ", "", ""}));
    // A field of several elements is copied element by element.
    FIELDREC* source = field(cust, "TAGS");
    // "red" goes into element 3 of CUST's TAGS, and element is then set back to 0 before the copy.
    // The copy takes element by element, so "red" lands in element 3 and the earlier text is
    // cleared.
    source->element = 3;
    const DMLVALUE red = text_value("red");
    ASSERT_EQ(caught([&] { SETFIELDVALUE(source, &red); }).code, 0);
    source->element = 0;
    ASSERT_EQ(assign(made, copy).code, 0);
    EXPECT_EQ(elements(), (std::vector<std::string>{"", "", "", "red", ""}));
}

TEST_F(QhostFiles, AssignPassConvertsValuesToTheFieldsType) {
    FILEOBJECT* made = define(interptest::crunch("AMOUNT, NAME"));
    // A text into a number field, a number into a text field: 20.
    EXPECT_EQ(assign(made, interptest::crunch("\"x\", \"y\"")).code, 20);
    EXPECT_EQ(assign(made, interptest::crunch("1, 2")).code, 20);
    const Caught c = assign(made, interptest::crunch("7, \"a much longer text than ten\""));
    ASSERT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(std::stod(value(made, "AMOUNT")), 7.0);
    // A text longer than NAME's ten characters is cut to fit rather than refused.
    EXPECT_EQ(value(made, "NAME"), "a much lon");
}

TEST_F(QhostFiles, TheClipboardChannelEndsEveryFieldWithATab) {
    // The record added here is the current one: its empty NAME comes out as a single blank, and
    // its AMOUNT as the field's shown text.
    add(cust, {{"AMOUNT", "4"}});
    ASSERT_EQ(caught([] { OPENOUTPUTFILE("CLIP.TXT", 0); }).code, 0);
    // The file opens first and the kind is switched to clipboard afterwards, so the clipboard
    // channel writes into CLIP.TXT and nothing reaches the screen.
    g_output_kind = OUT_CLIPBOARD;
    EXPECT_EQ(screen("? NAME, AMOUNT, \"z\""), "");
    // Resetting closes the channel, and only then is the file read back.
    ASSERT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
    EXPECT_EQ(file_text("CLIP.TXT"), " \t" + shown("AMOUNT") + "\tz\t\r\n");
}

// A query sent to the clipboard puts its output text there.
TEST_F(QhostFiles, AQueryToTheClipboardPutsItsRowsThereAsText) {
    // The SELECT gives "? QUERY" a last query to print. ORDER NAME puts Jones before Smith.
    EXPECT_NE(screen("SELECT NAME, AMOUNT ORDER NAME"), "");
    g_output_kind = OUT_CLIPBOARD;
    EXPECT_EQ(screen("? QUERY"), "");
    EXPECT_EQ(g_output_kind, OUT_CLIPBOARD);
    // The kind goes back to screen before the clipboard is read, so that no later step writes to
    // it.
    g_output_kind = OUT_SCREEN;
    ASSERT_TRUE(qxplat::OpenClipboard(nullptr));
    // The CF_TEXT handle is locked only long enough to copy its text, then unlocked, and the
    // clipboard is closed.
    auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(qxplat::CF_TEXT));
    ASSERT_NE(h, nullptr);
    const std::string text = static_cast<const char*>(qxplat::GlobalLock(h));
    qxplat::GlobalUnlock(h);
    qxplat::CloseClipboard();
    EXPECT_EQ(text, "NAME       AMOUNT \r\n\r\nJones         3   \r\nSmith        12.5 \r\n\r\n");
}

TEST_F(QhostFiles, CopyQueryPutsTheLastQueryOnTheClipboard) {
    EXPECT_NE(screen("SELECT NAME, AMOUNT ORDER NAME"), "");
    // COPY QUERY fills the clipboard without changing the output kind, as the next check shows.
    EXPECT_EQ(screen("COPY QUERY"), "");
    EXPECT_EQ(g_output_kind, OUT_SCREEN);
    ASSERT_TRUE(qxplat::OpenClipboard(nullptr));
    auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(qxplat::CF_TEXT));
    ASSERT_NE(h, nullptr);
    const std::string text = static_cast<const char*>(qxplat::GlobalLock(h));
    qxplat::GlobalUnlock(h);
    qxplat::CloseClipboard();
    EXPECT_EQ(text, "NAME       AMOUNT \r\n\r\nJones         3   \r\nSmith        12.5 \r\n\r\n");
}

// Runs of characters to a text file come out as character by character:
// a paged file breaks the line at its width, tabs are not counted, zeros
// are left out.
TEST_F(QhostFiles, RunsOfCharactersToAFileAreCountedAsSingleOnes) {
    const struct {
        uint16_t kind;
        const char* expected;
        uint16_t column;
    } cases[] = {{OUT_PAGEDFILE, "abcd   efg\r\nhijk\tlmn", 7}, {OUT_FILE, "abcd   efghijk\tlmn", 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(caught([] { OPENOUTPUTFILE("W.TXT", 0); }).code, 0);
        g_output_kind = c.kind;
        // Width and column are set after the open so that the run starts at the line start with a
        // width of 10.
        g_channels.width = 10;
        g_channels.column = 0;
        ASSERT_EQ(caught([] {
                      OUTPUTCHARS("abcd", 4);
                      OUTPUTREPEAT(' ', 3);
                      OUTPUTCHARS("efghij", 6);
                      OUTPUTCHARS("k\tl", 3);
                      OUTPUTCHARS("m\0n", 3);
                  }).code,
                  0);
        // The column is read before the reset, which ends the channel.
        const uint16_t column = g_channels.column;
        ASSERT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
        g_channels.width = 80;
        EXPECT_EQ(file_text("W.TXT"), c.expected) << c.kind;
        if (c.kind & 0x400) EXPECT_EQ(column, c.column);
    }
}

// Justified values and line ends to a text file are the characters a
// converting channel sends one by one: blanks on either side, values cut
// or reaching the width, zeros and tabs inside, line ends counted into pages.
TEST_F(QhostFiles, JustifiedValuesAndLineEndsAreTheCharactersOneByOne) {
    struct Written {
        std::string text;
        uint16_t column, line, page;
    };
    // Only ansi_convert, report_output, width and page_length are restored from this copy; the
    // other channel fields are set afresh in each run.
    const Channels saved = g_channels;
    auto write = [&](uint16_t kind, bool one_by_one) {
        EXPECT_EQ(caught([] { OPENOUTPUTFILE("W.TXT", 0); }).code, 0);
        g_output_kind = kind;
        g_channels.width = 12;
        g_channels.page_length = 3;
        g_channels.column = g_channels.line = 0;
        g_channels.page = 1;
        // Setting both flags makes the channel send every character one by one. The same calls are
        // then made without them, and the two results must match.
        g_channels.ansi_convert = g_channels.report_output = one_by_one;
        EXPECT_EQ(caught([] {
                      // First line traced: "abc" takes its five as "abc" plus two blanks, then "
                      // 7 " is trimmed and set at the right of four as three blanks and "7".
                      // Together they give "abc     7".
                      OUTPUTJUSTIFIED("abc", 3, 5, 0);
                      OUTPUTJUSTIFIED("  7 ", 4, 4, 3);
                      OUTPUTNEWLINES(1);
                      OUTPUTJUSTIFIED("xy", 2, 6, 2);
                      OUTPUTJUSTIFIED("long text here", 14, 8, 1);
                      OUTPUTNEWLINES(2);
                      OUTPUTJUSTIFIED("a\tb", 3, 5, 0);
                      OUTPUTJUSTIFIED("c\0d", 3, 5, 0);
                      OUTPUTJUSTIFIED("wide value", 10, 11, 3);
                      OUTPUTNEWLINES(3);
                  }).code,
                  0);
        // Column, line and page are captured before the reset closes the channel.
        Written w{"", g_channels.column, g_channels.line, g_channels.page};
        EXPECT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
        g_channels.ansi_convert = saved.ansi_convert;
        g_channels.report_output = saved.report_output;
        g_channels.width = saved.width;
        g_channels.page_length = saved.page_length;
        w.text = file_text("W.TXT");
        return w;
    };
    for (uint16_t kind : {uint16_t(OUT_PAGEDFILE), uint16_t(OUT_FILE)}) {
        const Written runs = write(kind, false);
        const Written single = write(kind, true);
        // Text and counters must agree in both kinds. Only the plain file's text is also compared
        // with a literal.
        EXPECT_EQ(runs.text, single.text) << kind;
        EXPECT_EQ(runs.column, single.column) << kind;
        EXPECT_EQ(runs.line, single.line) << kind;
        EXPECT_EQ(runs.page, single.page) << kind;
        if (kind == OUT_FILE)
            EXPECT_EQ(runs.text, "abc     7\r\n  xy  long tex\r\n\r\na\tb  cd   wide value\r\n\r\n\r\n");
    }
}

TEST_F(QhostFiles, ATotalsPassPrintsNoRowOfItsOwn) {
    qhosttest::Columns c(2);
    qx::exchange::g_column_set = c.list();
    const std::string list = interptest::crunch("&6 AMOUNT, 2 * AMOUNT");
    // With a column set of two columns the totals pass writes just a blank and a line end, and no
    // value of either item.
    EXPECT_EQ(screen_output([&] { OUTPUTLIST(list.c_str(), 0x0004); }), " \n");
}

// A query record with a title and a crunched column list is made the current query. Its text
// entries point into this fixture's own buffers, so later changes to title show up in the
// headings, while a new columns string needs its pointer set again.
class QhostHeadings : public QhostFiles {
protected:
    void SetUp() override {
        QhostFiles::SetUp();
        std::strcpy(title, "Customers and orders");
        query.text[QT_TITLE] = title;
        columns = interptest::crunch("NAME, 2 * 3 AS \"Six\", &5 \"abc\", AMOUNT AS \"Sum\"");
        query.text[QT_COLUMNS] = columns.data();
        qx::exchange::g_current_query = &query;
    }
    std::string headings() {
        // Expected column headings: NAME padded to its width, then Six, then Sum padded to
        // AMOUNT's width, with a blank line after. The &5 constant adds nothing to this line.
        return padded("NAME", field(cust, "NAME")->display_width) + " Six" + std::string(7, ' ') +
               padded("Sum", field(cust, "AMOUNT")->display_width) + "\n\n";
    }
    QUERYRECORD query{};
    char title[QT_TITLE_CAPACITY + 2] = {};
    std::string columns;
};

TEST_F(QhostHeadings, APageHeadingHasTheDateTheTitleThePageAndTheColumnHeadings) {
    query.header_options = QH_DATE | QH_PAGE;
    DMLVALUE today{};
    today.type = DML_DATE;
    FILEGETDATE(&today.v.i32);
    const std::string date = FORMATVALUETEXT(&today, DML_DATE);
    // The heading puts the date in a field of 30, so the padding below needs it to be shorter than
    // that.
    ASSERT_LT(date.size(), 30u);
    // Heading line: the date padded to 30, the title, 20 blanks and "Page: ", followed by the page
    // number.
    const std::string line = date + std::string(30 - date.size(), ' ') + title + std::string(20, ' ') + "Page: ";
    EXPECT_EQ(screen_output(PRINTPAGEHEADING), line + "1\n\n" + headings());
    EXPECT_EQ(qx::exchange::g_page.heading_done, 1);
    // The first heading leaves OF_MORE_PAGES clear and the second sets it; PG then reads the page
    // number 2.
    EXPECT_FALSE(qx::exchange::g_page.output_flags & OF_MORE_PAGES);
    EXPECT_EQ(screen_output(PRINTPAGEHEADING), line + "2\n\n" + headings());
    EXPECT_TRUE(qx::exchange::g_page.output_flags & OF_MORE_PAGES);
    EXPECT_EQ(interptest::evaluate("PG").value.v.i16, 2);
}

TEST_F(QhostHeadings, TheFirstPageCanGoWithoutAndAQueryCanHaveItsOwnHeading) {
    query.header_options = QH_OMIT_FIRST;
    // With QH_OMIT_FIRST the first heading prints nothing, yet page 1 is counted and the heading
    // is marked done.
    EXPECT_EQ(screen_output(PRINTPAGEHEADING), "");
    EXPECT_EQ(qx::exchange::g_page.page, 1);
    EXPECT_EQ(qx::exchange::g_page.heading_done, 1);
    std::strcpy(title, "T");
    EXPECT_EQ(screen_output(PRINTPAGEHEADING), std::string(39, ' ') + "T\n\n" + headings());

    // A query with its own heading runs the program's HEADING block (BELL
    // asks for the page heading here).
    query.options = QO_HEADING_BLOCK;
    // BELL is replaced by a statement that asks for the page heading, so that the program triggers
    // it while its HEADING block is known. The old statement is returned and put back right after
    // the run.
    const auto bell = qx::interp::replace_statement(TK_BELL, [] { PRINTPAGEHEADING(); });
    const auto ran = interptest::run_program({"HEADING", "? \"own heading\"", "END HEADING", "BELL"});
    qx::interp::replace_statement(TK_BELL, bell);
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "own heading\n");
    qx::exchange::g_current_query = nullptr;
    // With no current query nothing is printed, but the page still counts up to 3.
    EXPECT_EQ(screen_output(PRINTPAGEHEADING), "");
    EXPECT_EQ(qx::exchange::g_page.page, 3);
}

TEST_F(QhostHeadings, FieldAndDownEndTheColumnHeadings) {
    const struct {
        const char* list;
        const char* ending;
    } cases[] = {{"NAME", "\r\n\r\n"}, {"NAME DOWN AMOUNT", "\r\n"}, {"NAME FIELD AMOUNT", ""}};
    // An empty title leaves only the column headings in the file.
    title[0] = 0;
    for (const auto& c : cases) {
        columns = interptest::crunch(c.list);
        // Each new columns string has a new buffer, so the query's pointer is set again.
        query.text[QT_COLUMNS] = columns.data();
        ASSERT_EQ(caught([] { OPENOUTPUTFILE("H.TXT", 0); }).code, 0);
        ASSERT_EQ(caught([] { PRINTPAGEHEADING(); }).code, 0);
        ASSERT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
        // A plain list ends the headings with two line ends, DOWN with one, and FIELD with none.
        EXPECT_EQ(file_text("H.TXT"), padded("NAME", field(cust, "NAME")->display_width) + c.ending) << c.list;
    }
}

TEST_F(QhostHeadings, ARunningReportBeginsEveryNewPageWithItsHeading) {
    std::strcpy(title, "T");
    // With no column list, the heading is just the title and its line ends.
    query.text[QT_COLUMNS] = nullptr;
    ASSERT_EQ(caught([] { OPENOUTPUTFILE("R.TXT", 0); }).code, 0);
    g_output_kind = OUT_PAGEDFILE;
    g_channels.page_length = 8;
    g_channels.line = 0;
    qx::exchange::g_page.output_flags = OF_REPORT;
    ASSERT_EQ(caught([] {
                  for (int i = 0; i < 8; ++i) OUTPUTLINE("x");
              }).code,
              0);
    ASSERT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
    g_channels.page_length = 66;
    std::string expected;
    for (int i = 0; i < 8; ++i) expected += "x\r\n";
    expected += "\f" + std::string(39, ' ') + "T\r\n\r\n\r\n\r\n";
    // Eight lines fill a page of 8. The form feed and the title heading follow them, and the page
    // counter in g_page still reads 1.
    EXPECT_EQ(file_text("R.TXT"), expected);
    EXPECT_EQ(qx::exchange::g_page.page, 1);
}

TEST_F(QhostHeadings, EjectBeforeTheLastGroupIsLeftOut) {
    ASSERT_EQ(caught([] { OPENOUTPUTFILE("E.TXT", 0); }).code, 0);
    g_output_kind = OUT_PAGEDFILE;
    g_channels.page_length = 4;
    g_channels.line = 0;
    qx::exchange::g_page.output_flags = OF_LAST_GROUP;
    EXPECT_EQ(screen("? \"a\" : EJECT GROUP : ? \"b\" : EJECT : ? \"c\""), "");
    ASSERT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
    g_channels.page_length = 66;
    // Under OF_LAST_GROUP, EJECT GROUP is left out, so "b" follows "a" directly. The plain EJECT
    // fills the four-line page with two blank lines and a form feed before "c".
    EXPECT_EQ(file_text("E.TXT"), "a\r\nb\r\n\r\n\r\n\fc\r\n");
}

TEST_F(QhostHeadings, AnEjectThatBeganAPageEndsTheListWithoutALineEnd) {
    ASSERT_EQ(caught([] { OPENOUTPUTFILE("E.TXT", 0); }).code, 0);
    g_output_kind = OUT_PAGEDFILE;
    g_channels.page_length = 4;
    g_channels.line = 0;
    EXPECT_EQ(screen("? \"a\" EJECT : ? \"b\""), "");
    ASSERT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
    g_channels.page_length = 66;
    // The EJECT inside the list fills the page after "a" with three blank lines. The list then
    // ends without a further line end, so "b" follows the form feed.
    EXPECT_EQ(file_text("E.TXT"), "a\r\n\r\n\r\n\r\n\fb\r\n");
}

TEST_F(QhostHeadings, EjectOnTheClipboardOrADatabaseFileDoesNothing) {
    for (uint16_t kind : {OUT_CLIPBOARD, OUT_DATABASE}) {
        ASSERT_EQ(caught([] { OPENOUTPUTFILE("C.TXT", 0); }).code, 0);
        g_output_kind = kind;
        // For these kinds EJECT, EJECT 3 and LOCATE write nothing at all into the file.
        EXPECT_EQ(screen("EJECT : EJECT 3 : LOCATE 5, 5"), "");
        ASSERT_EQ(caught([] { RESETOUTPUTCHANNEL(); }).code, 0);
        EXPECT_EQ(file_text("C.TXT"), "") << kind;
    }
}

}  // namespace
