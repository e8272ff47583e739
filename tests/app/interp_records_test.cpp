// The file and record statements on files of the current window: defining
// and making files, share words, deleting records, indexes and keys, and
// the selection of records by condition with its key ranges.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formview_support.h"
#include "interp/filestmts.h"
#include "interp_support.h"
#include "interp/executor.h"
#include "interp/runtime.h"
#include "qx/tokens.h"
#include "interp/setstmt.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"

using namespace fvtest;

namespace {

class RecordStatements : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        // Each SetUp empties the shared list, so a test sees only the records tested by its own
        // selections.
        tested.clear();
        // The hook records the first field's value of each record that a selection tests, so a
        // test can check which records a condition examined and in what order.
        qx::interp::g_selection_test_hook = [](FILEOBJECT* f) { tested.push_back(value_of(f)); };
    }
    void TearDown() override {
        // The hook and the error number are globals; clearing them here keeps them from reaching
        // the next test.
        qx::interp::g_selection_test_hook = nullptr;
        qx::interp::g_run.err_number = 0;
        FileLayerTest::TearDown();
    }
    static std::string value_of(FILEOBJECT* f) {
        // Gives the trimmed value of the file's first field: WHO in PEOPLE, F in NUMS and W in
        // WORDS. It gives an empty string when the file has no fields.
        const char* key = f->fields.first ? FIELDVALUETRIMMED(reinterpret_cast<FIELDREC*>(f->fields.first)) : "";
        return key;
    }
    // PEOPLE with Cy/Oslo, Al/Rome and Bo/Lima, indexed on WHO.
    void people() {
        // A program that runs to its last line ends with ERR_STOP. Any other code means that a
        // statement failed while the file was being built.
        auto ran = interptest::run_program({
            "CREATE \"PEOPLE\"",
            "ADD \"WHO;TXT IXD;10\"",
            "ADD \"TOWN;TXT;12\"",
            "MAKE \"PEOPLE\"",
            "BLANK : WHO = \"Cy\" : TOWN = \"Oslo\" : STORE",
            "BLANK : WHO = \"Al\" : TOWN = \"Rome\" : STORE",
            "BLANK : WHO = \"Bo\" : TOWN = \"Lima\" : STORE",
        });
        ASSERT_EQ(ran.code, ERR_STOP) << ran.code << " " << ran.text;
    }
    // NUMS with an indexed number F holding 1 to 30 (stored in a shuffled order).
    void numbers() {
        // Each field definition ends with CRLF. F is the indexed field, so key order differs from
        // the order of storing.
        make("NUMS", "F;NUM IXD;999;0;0\r\nNAME;TXT;10;1;0\r\n");
        ASSERT_EQ(open("NUMS").code, 0);
        FILEOBJECT* f = current();
        for (int i = 0; i < 30; ++i) {
            // 7 and 30 share no factor, so i from 0 to 29 gives each of 1 to 30 once, in a
            // shuffled order. For example, i = 0 gives 1, i = 1 gives 8, i = 2 gives 15 and i = 5
            // gives 35 % 30 + 1 = 6.
            const int n = (i * 7) % 30 + 1;
            add(f, {{"F", std::to_string(n)}, {"NAME", "n" + std::to_string(n)}});
        }
    }
    // Runs one command line of statements separated by colons. Its code, output and message are
    // returned together.
    interptest::Ran run(const std::string& line) { return interptest::run_command(line); }
    // The member is static so that the hook's captureless lambda can reach it.
    static inline std::vector<std::string> tested;
};

TEST_F(RecordStatements, NavigationKeepsTheLastRecordAtTheEnd) {
    people();
    auto ran = run("SELECT FIRST : ? WHO; EOF(\"PEOPLE\") : SELECT LAST : SELECT NEXT : ? WHO; EOF(\"PEOPLE\")");
    EXPECT_EQ(ran.code, 0) << ran.text;
    // WHO order is Al, Bo, Cy. SELECT NEXT from the last record stays on Cy and sets EOF to -1
    // instead of leaving the record.
    EXPECT_EQ(ran.output, "Al        0\nCy        -1\n");
    // From the end, PREVIOUS steps back one key to Bo, and EOF is cleared.
    ran = run("SELECT PREVIOUS : ? WHO; EOF(\"PEOPLE\")");
    EXPECT_EQ(ran.output, "Bo        0\n");
    // After Bo is removed, the current record becomes the next key, Cy, and two records remain.
    ran = run("SELECT KEY \"Bo\" : SELECT REMOVE : ? RECCOUNT(\"PEOPLE\"); TRIM$(WHO)");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "2Cy\n");
    // BLANK DUPLICATE starts from a copy of the current record Al, so Di keeps Al's town, Rome.
    ran = run("SELECT FIRST : BLANK DUPLICATE : WHO = \"Di\" : STORE LOCK : UNLOCK CURRENT RECORD : "
              "SELECT KEY \"Di\" : ? TRIM$(TOWN); RECCOUNT(\"PEOPLE\")");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "Rome3\n");
    ran = run("BLANK : WHO = \"Ed\" : STORE, 2 : ? RECCOUNT(\"PEOPLE\") : LOCK ALL : UNLOCK ALL");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "3\n");  // STORE, 2 only flushes
}

TEST_F(RecordStatements, RemoveFromFileWithAndWithoutACondition) {
    people();
    auto ran = run("REMOVE FROM FILE \"PEOPLE\" WHERE TOWN = \"Rome\" : ? RECCOUNT(\"PEOPLE\")");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "2\n");
    ran = run("SELECT FIRST : ? TRIM$(WHO)");
    EXPECT_EQ(ran.output, "Bo\n");  // the filter went with the deletion
    ran = run("REMOVE FROM FILE \"PEOPLE\" : ? RECCOUNT(\"PEOPLE\")");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "0\n");
}

TEST_F(RecordStatements, StatementErrors) {
    people();
    // Each case is a single command line and the error code it must end with.
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"INDEX \"\" : SELECT KEY \"Bo\"", 7},
        {"MAKE \"TOOLONGNM\"", 28},
        {"MAKE \"PEOPLE\"", 43},
        {"MAKE \"\"", 40},
        {"MAKE \"NOSUCH\"", 15},
        {"CLOSE PRINTER", 109},
        {"SELECT FIRST FILE \"NOSUCH\"", 5},
        {"SELECT FIRST INDEX \"NOSUCH\"", 1},
        {"ADD \"\"", 41},
        {"SELECT WHERE TOWN = \"x\" THEN", 84},
        {"SELECT WHERE 12", 85},
        {"CREATE \"PEOPLE\"", 43},
    };
    // The cases run in order on the same open file, so each one starts from whatever the earlier
    // cases left.
    for (const auto& c : cases) EXPECT_EQ(run(c.line).code, c.code) << c.line;
}

TEST_F(RecordStatements, KeySearchAndIndexChoice) {
    people();
    // A missing key such as Bz lands on the next key after it, Cy. The found flag from the hit on
    // Bo is -1.
    auto ran = run("INDEX WHO : SELECT KEY \"Bo\" : ? TRIM$(TOWN); FOUND(\"PEOPLE\") : SELECT KEY \"Bz\" : ? TRIM$(WHO)");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "Lima-1\nCy\n");
    // An empty index name gives the order of storing, where Cy was stored first. Naming WHO again
    // gives key order, where Al comes first.
    ran = run("INDEX \"\" : SELECT FIRST : ? TRIM$(WHO) : INDEX \"WHO\" : SELECT FIRST : ? TRIM$(WHO)");
    EXPECT_EQ(ran.output, "Cy\nAl\n");
}

// LOCK and WAIT follow the value of SELECT KEY (before FILE and INDEX): the
// record found is read locked; without LOCK it is read unlocked.
TEST_F(RecordStatements, KeyLockLocksTheRecordFound) {
    people();
    ASSERT_EQ(run("CLOSE FILE \"PEOPLE\" : OPEN FILE SHARE \"PEOPLE\"").code, 0);  // shared: records lock
    const struct {
        const char* line;
        bool locked;
    } cases[] = {
        {"SELECT KEY \"Bo\" LOCK", true},
        {"SELECT KEY \"Bo\" LOCK WAIT", true},
        {"SELECT KEY \"Bo\" LOCK FILE \"PEOPLE\" INDEX \"WHO\"", true},
        {"SELECT KEY \"B\" + \"o\" LOCK WAIT INDEX \"WHO\"", true},
        {"SELECT KEY \"Bo\" INDEX \"WHO\"", false},
    };
    // BELL tells whether the current record is locked, before the command's
    // end lets the locks go.
    static int locks = -1;
    // BELL is replaced by a probe for the whole loop, and the saved handler is put back after the
    // loop.
    const auto saved = qx::interp::replace_statement(TK_BELL, [] {
        const FILEOBJECT* f = CURWINDOW ? CURWINDOW->current_file : nullptr;
        const RECENTRY* e = f && f->current_cursor ? f->current_cursor->entry : nullptr;
        // -1 means that there was no window, file or cursor. This keeps a failed probe apart from
        // an unlocked record, which has 0 locks.
        locks = e ? e->lock_count : -1;
    });
    for (const auto& c : cases) {
        locks = -1;
        const auto ran =
            run(std::string(c.line) + " : BELL : ? TRIM$(TOWN); FOUND(\"PEOPLE\") : UNLOCK CURRENT RECORD");
        EXPECT_EQ(ran.code, 0) << c.line << ": " << ran.text;
        EXPECT_EQ(ran.output, "Lima-1\n") << c.line;
        EXPECT_EQ(locks, c.locked ? 1 : 0) << c.line;
    }
    qx::interp::replace_statement(TK_BELL, saved);
}

// LOOKUP reads the record of a key that its field's index holds (the found
// flag follows); EXISTS only asks the index. A miss leaves the record.
TEST_F(RecordStatements, LookupAndExistsAskTheFieldsIndex) {
    numbers();
    // Record n9 becomes current, so the first LOOKUP can be seen to move the record.
    ASSERT_EQ(run("SELECT KEY 9").code, 0);
    const struct {
        const char* line;
        uint16_t code;
        const char* output;
    } cases[] = {
        {"? LOOKUP(17, F); FOUND(\"NUMS\"); TRIM$(NAME)", 0, "-1-1n17\n"},
        {"? LOOKUP(31, F); FOUND(\"NUMS\"); TRIM$(NAME)", 0, "00n17\n"},
        {"? LOOKUP(4.0, F, 1); TRIM$(NAME)", 0, "-1n4\n"},
        {"? EXISTS(30, F); EXISTS(0, F); FOUND(\"NUMS\"); TRIM$(NAME)", 0, "-10-1n4\n"},
        {"? LOOKUP(\"5\", F)", 20, ""},
        {"? LOOKUP(5, F, 2)", 32, ""},
        {"? LOOKUP(5, F + 1)", 41, ""},
        {"? EXISTS(5, 5)", 41, ""},
        {"? LOOKUP(5, NAME)", 7, ""},
        {"? LOOKUP(5)", 31, ""},
        {"? TRIM$(NAME)", 0, "n4\n"},
    };
    for (const auto& c : cases) {
        const auto ran = run(c.line);
        EXPECT_EQ(ran.code, c.code) << c.line << " " << ran.text;
        EXPECT_EQ(ran.output, c.output) << c.line;
    }
}

TEST_F(RecordStatements, ShareWordsOfOpenFile) {
    people();
    // The file is closed so that each case opens it afresh and sets the share word once.
    ASSERT_EQ(run("CLOSE").code, 0);
    const struct {
        const char* clause;
        uint16_t word;
    } cases[] = {{"SHARE, 4 ", 0x124}, {"SHARE, 8 ", 8}, {"SHARE ", 0x120}, {"", 8}, {"CLEAR ", 16}};
    for (const auto& c : cases) {
        auto ran = run(std::string("OPEN FILE ") + c.clause + "\"PEOPLE\" : CLOSE");
        EXPECT_EQ(ran.code, 0) << c.clause << ran.text;
        EXPECT_EQ(qx::interp::g_last_open_share, c.word) << c.clause;
    }
    EXPECT_EQ(run("OPEN FILE SHARE, 9 \"PEOPLE\"").code, 27);
}

TEST_F(RecordStatements, ARangeReadsOnlyTheKeysItCovers) {
    numbers();
    // With AND the two comparisons form one key range on F, so the walk reads only keys 10 to 19.
    auto ran = run("SELECT WHERE F >= 10 AND F < 20 : SELECT FIRST : WHILE NOT EOF(\"NUMS\") : SELECT NEXT : WEND");
    EXPECT_EQ(ran.code, 0) << ran.text;
    std::vector<std::string> expected;
    // The expected keys ascend even though they were stored shuffled, because the walk follows F's
    // index.
    for (int i = 10; i < 20; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(tested, expected);
    tested.clear();
    // OR gives no single range, so all 30 records are tested.
    ran = run("SELECT WHERE F >= 10 OR F < 20 : SELECT FIRST : WHILE NOT EOF(\"NUMS\") : SELECT NEXT : WEND");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(tested.size(), 30u);
}

TEST_F(RecordStatements, RangeBoundsFollowTheComparisons) {
    numbers();
    FILEOBJECT* f = current();
    // r refers to the file's range, so each later SELECT WHERE can be read through it.
    const SELRANGE& r = f->host.range;
    // Of the two lower bounds, 5 and 7, the range keeps the tighter one, 7.
    ASSERT_EQ(run("SELECT WHERE F > 5 AND F < 10 AND F > 7").code, 0);
    EXPECT_EQ(r.bits, 16 | 64);
    EXPECT_EQ(r.lower.v.real, 7);
    // An equality takes over from the other bound: the range becomes F = 3 even though F > 1 is
    // also given.
    ASSERT_EQ(run("SELECT WHERE F = 3 AND F > 1").code, 0);
    EXPECT_EQ(r.bits, 1);
    EXPECT_EQ(r.lower.v.real, 3);
    // The parenthesised condition yields no key field, so no range is used.
    ASSERT_EQ(run("SELECT WHERE (F = 3)").code, 0);
    EXPECT_EQ(r.key_field, nullptr);
    ASSERT_EQ(run("SELECT WHERE NAME >= \"x\" AND F = 2").code, 0);
    EXPECT_EQ(r.bits, 1);  // NAME has no index
    // Under F <= 4, the last record is the bound itself.
    EXPECT_EQ(run("SELECT WHERE F <= 4 : SELECT LAST : ? F + 0").output, "4\n");
    // Under F > 28, the walk starts above the bound: 29, then 30.
    EXPECT_EQ(run("SELECT WHERE F > 28 : SELECT FIRST : ? F + 0 : SELECT NEXT : ? F + 0").output, "29\n30\n");
}

TEST_F(RecordStatements, TextBoundsTakeTheirKeys) {
    make("WORDS", "W;TXT IXD;12;0;0\r\n");
    ASSERT_EQ(open("WORDS").code, 0);
    FILEOBJECT* f = current();
    for (const char* w : {"apple", "table", "tack", "tabby", "zoo"}) add(f, {{"W", w}});
    const SELRANGE& r = f->host.range;
    // The range holds the key formed from the text, "t`ble", and not the text as written.
    ASSERT_EQ(run("SELECT WHERE W >= \"tAble\"").code, 0);
    EXPECT_STREQ(r.lower_key, "t`ble");
    EXPECT_EQ(r.bits, 32);
    // With "Table" as the bound, no key field is taken and the range is not used.
    ASSERT_EQ(run("SELECT WHERE W >= \"Table\"").code, 0);
    EXPECT_EQ(r.key_field, nullptr);
    const std::string loop = " : SELECT FIRST : WHILE NOT EOF(\"WORDS\") : ? TRIM$(W); \" \"; : SELECT NEXT : WEND : ?";
    // The range starts at "tab", so apple is never tested. The walk then runs to the end of the
    // file, testing zoo, which the condition rejects.
    auto ran = run("SELECT WHERE W >= \"tab\" AND W < \"tad\"" + loop);
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "tabby table tack \n");
    EXPECT_EQ(tested, (std::vector<std::string>{"tabby", "table", "tack", "zoo"}));  // "tad" gives no upper key
    tested.clear();
    // A LIKE pattern with a fixed prefix bounds the walk at both ends, so only the three words
    // starting with "ta" are tested.
    ran = run("SELECT WHERE W LIKE \"ta*\"" + loop);
    EXPECT_EQ(r.bits, 256);
    EXPECT_EQ(ran.output, "tabby table tack \n");
    EXPECT_EQ(tested.size(), 3u);
}

TEST_F(RecordStatements, ConditionsOverTwoFilesAreRefused) {
    people();
    numbers();
    // F belongs to NUMS and TOWN to PEOPLE, so the condition names fields of two files and is
    // refused.
    EXPECT_EQ(run("SELECT WHERE F = 1 AND TOWN = \"Rome\"").code, 92);
}

TEST_F(RecordStatements, BreakDuringASearchResetsTheRecord) {
    numbers();
    FILEOBJECT* f = current();
    ASSERT_EQ(run("SELECT FIRST").code, 0);
    qxplat::BYTE keys[256] = {};
    // Setting the high bit makes the platform report the cancel key as held down while the search
    // runs.
    keys[qxplat::VK_CANCEL] = 0x80;
    qxplat::SetKeyboardState(keys);
    // NAME has no index, so the search walks every record, and the hook still sees all 30 before
    // the run ends with code 11.
    auto ran = interptest::run_program({"SELECT WHERE NAME = \"none\"", "SELECT FIRST"});
    // The key is released right away, so no later statement sees a break.
    keys[qxplat::VK_CANCEL] = 0;
    qxplat::SetKeyboardState(keys);
    EXPECT_EQ(ran.code, 11);
    EXPECT_EQ(tested.size(), 30u);
    // After the break, the file is left with no valid current record.
    EXPECT_LE(f->current_record, 0);
}

}  // namespace

namespace {

// Reuses the record fixture, with its hook and its PEOPLE file.
class ReportBlocks : public RecordStatements {};

TEST_F(ReportBlocks, AQueryClauseGoesOnOverProgramLines) {
    people();
    auto ran = interptest::run_program({
        "SELECT WHO,",
        "  TOWN,",
        "  WHO",
        "WHERE TOWN = \"Rome\"",
        "END SELECT",
        "? \"after\"",
    });
    // Parsed whole, the query runs, and the program goes on after END SELECT.
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // The header lists the columns as given, WHO twice, and the only row is the Rome record.
    EXPECT_EQ(ran.output, "WHO        TOWN         WHO       \n\nAl         Rome         Al        \n\nafter\n");
    // The query read back holds its parts in crunched form. UNCRUNCHEXPR writes the text and
    // returns its length, which is where the terminator goes.
    QUERYRECORD* q = qx::interp::select_query(false);
    ASSERT_NE(q, nullptr);
    char text[600];
    text[UNCRUNCHEXPR(q->text[QT_COLUMNS], text)] = 0;
    EXPECT_STREQ(text, "WHO,TOWN,WHO");
    text[UNCRUNCHEXPR(q->text[QT_CONDITION], text)] = 0;
    EXPECT_STREQ(text, "TOWN = \"Rome\"");
}

// BELL stands in for the report output that runs the heading block.
TEST_F(ReportBlocks, BlocksRunWhenTheOutputCallsThem) {
    // Each BELL now runs the heading block, standing in for report output.
    const auto saved =
        qx::interp::replace_statement(TK_BELL, [] { RUNREPORTBLOCK(&qx::interp::g_report_blocks.heading); });
    auto ran = interptest::run_program({
        "DIM x%",
        "HEADING",
        "x% = x% + 1 : ? \"head\"; x%",
        "END HEADING",
        "? \"body\"",
        "BELL : BELL : ? \"end\"; x%",
    });
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // The HEADING block does not run where it is written, so "body" prints first. Each BELL runs
    // it once, taking x% to 1 and then 2.
    EXPECT_EQ(ran.output, "body\nhead1\nhead2\nend2\n");
    // This heading's block runs BELL and so runs itself, and the run ends with 106.
    ran = interptest::run_program({"HEADING", "BELL", "END HEADING", "BELL"});
    EXPECT_EQ(ran.code, 106);
    // A second FOOTING in one run ends with 106.
    ran = interptest::run_program({"FOOTING 3 : ? \"f\" : END FOOTING", "FOOTING 2", "END FOOTING"});
    EXPECT_EQ(ran.code, 106);
    EXPECT_EQ(interptest::run_program({"FOOTING 1", "END FOOTING"}).code, ERR_STOP);  // a new run starts afresh
    // The real BELL is put back so that later tests use it.
    qx::interp::replace_statement(TK_BELL, saved);
}

}  // namespace

namespace {

class RecordText : public RecordStatements {
protected:
    void TearDown() override {
        // One test turns copy newlines off, so the default is restored for the tests after it.
        qx::interp::g_settings.copy_newline = true;
        RecordStatements::TearDown();
    }
    // The whole block is read by its GlobalSize, so trailing NULs come along. c_text cuts the text
    // at the first NUL. The result is empty when the clipboard cannot be opened or holds nothing
    // in that format.
    static std::string clipboard(qxplat::UINT format) {
        std::string text;
        if (!qxplat::OpenClipboard(nullptr)) return text;
        if (auto h = static_cast<qxplat::HGLOBAL>(qxplat::GetClipboardData(format))) {
            const char* p = static_cast<const char*>(qxplat::GlobalLock(h));
            text.assign(p, qxplat::GlobalSize(h));
            qxplat::GlobalUnlock(h);
        }
        qxplat::CloseClipboard();
        return text;
    }
    // Puts the bytes as given, with no terminator added, so a test can supply a block that lacks
    // one.
    static void put(qxplat::UINT format, const std::string& bytes) {
        ASSERT_TRUE(qxplat::OpenClipboard(nullptr));
        qxplat::EmptyClipboard();
        qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, bytes.size());
        std::memcpy(qxplat::GlobalLock(h), bytes.data(), bytes.size());
        qxplat::GlobalUnlock(h);
        qxplat::SetClipboardData(format, h);
        qxplat::CloseClipboard();
    }
    static std::string c_text(const std::string& s) { return std::string(s.c_str()); }
};

TEST_F(RecordText, CopyTheCurrentRecordAndReadItBack) {
    people();
    auto ran = run("SELECT FIRST : COPY FROM CURRENT : COPY TO a$, b$ : ? a$ + \"|\" + b$");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "Al|Rome\n");
    // Fields of a record are joined by a tab, and each record ends with CRLF.
    EXPECT_EQ(c_text(clipboard(qxplat::CF_TEXT)), "Al\tRome\r\n");
    // The named fields are copied in the order given, TOWN then WHO. With copy newlines off, no
    // CRLF is added.
    ran = run("SET COPY NEWLINE OFF : COPY FROM TOWN, WHO");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(c_text(clipboard(qxplat::CF_TEXT)), "Rome\tAl");
}

TEST_F(RecordText, PastedLinesBecomeRecordsWithTheOtherFieldsBlank) {
    people();
    // Each CRLF line becomes a new record, and a tab moves on to the next field.
    put(qxplat::CF_TEXT, "Dee\r\nEve\tParis and a much longer town\r\n");
    auto ran = run("COPY TO CURRENT : ? RECCOUNT(\"PEOPLE\") : SELECT KEY \"Dee\" : ? \"[\"; TRIM$(TOWN); \"]\" : "
                   "SELECT KEY \"Eve\" : ? \"[\"; TRIM$(TOWN); \"]\"");
    EXPECT_EQ(ran.code, 0) << ran.text;
    // 3 + 2 gives 5 records. Dee has no tab, so its TOWN is blank. Eve's town is cut to TOWN's 12
    // characters, "Paris and a ", and then trimmed.
    EXPECT_EQ(ran.output, "5\n[]\n[Paris and a]\n");
}

TEST_F(RecordText, TheLinkNamesTheSelectionAndPastesAsACalculation) {
    people();
    FILEOBJECT* f = current();
    ASSERT_EQ(run("SELECT WHERE TOWN = \"Rome\" : SELECT FIRST").code, 0);
    // caught turns a thrown error into a code and a message, so the test checks for 0 and does not
    // stop.
    ASSERT_EQ(caught([&] { RECORDTOTEXT(f, 99); }).code, 0);
    const std::string link = clipboard(qxplat::RegisterClipboardFormat("Link"));
    // The expected link block is "QX30", NUL, the file's name, NUL, the selection as a query, and
    // then two NULs.
    const std::string expected = std::string("QX30\0", 5) + GETFILEPARTNAME(f, 0) + std::string("\0", 1) +
                                 "SELECT ALL WHERE TOWN = \"Rome\"" + std::string("\0\0", 2);
    EXPECT_EQ(link, expected);
    numbers();
    FIELDREC* number = field(current(), "F");
    uint16_t done = 0;
    // The link becomes a DDE$ calculation in texts[0]. In the query, each quote is rebuilt with
    // CHR$(34), and on the number field F the whole expression is wrapped in VAL.
    Caught c = caught([&] { done = PASTELINKFIELD(number); });
    EXPECT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(done, 1u);
    ASSERT_NE(number->texts[0], nullptr);
    EXPECT_EQ(std::string(number->texts[0]),
              "VAL(DDE$(\"QX30\",\"" + std::string(GETFILEPARTNAME(f, 0)) +
                  "\",\"SELECT ALL WHERE TOWN = \"+CHR$(34)+\"Rome\"+CHR$(34)+\"\"))");
    EXPECT_TRUE(number->attr & FA_CALCULATED);
    // A link block without its terminators is read within its size.
    put(qxplat::RegisterClipboardFormat("Link"), "QX30");
    FIELDREC* name = field(current(), "NAME");
    // The scripted answer IDOK meets the message box that the short link raises.
    qxplat::headless::message_box_script({qxplat::IDOK});
    c = caught([&] { done = PASTELINKFIELD(name); });
    EXPECT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(done, 1u);
    // With only "QX30" in the block, both names come out empty, and the text field NAME gets DDE$
    // without VAL.
    EXPECT_STREQ(name->texts[0], "DDE$(\"QX30\",\"\",\"\")");
}

}  // namespace

namespace {

using FileStatements = RecordStatements;

TEST_F(FileStatements, ModifyKeepsTheFieldsPlaceAndValues) {
    people();
    FILEOBJECT* f = current();
    FIELDREC* who = field(f, "WHO");
    FIELDREC* town = field(f, "TOWN");
    // Five values are refused with code 83. With six, the first value sets row to 1 and the sixth
    // sets format_width to 6.
    EXPECT_EQ(run("MODIFY VIEW TOWN, 1, 2, 3, 4, 5").code, 83);
    ASSERT_EQ(run("MODIFY VIEW TOWN, 1, 2, 3, 4, 5, 6").code, 0);
    EXPECT_EQ(town->row, 1);
    EXPECT_EQ(town->format_width, 6);
    // PAGE VIEW takes a column and a row: 7 and 9.
    ASSERT_EQ(run("MODIFY PAGE VIEW TOWN, 7, 9").code, 0);
    EXPECT_EQ(town->column, 7);
    EXPECT_EQ(town->row, 9);
    EXPECT_EQ(run("MODIFY TABLE VIEW TOWN, 256").code, 27);
    // The view changes that were accepted have marked the file's definition as changed.
    EXPECT_TRUE(f->host.open_flags & FHO_DEF_CHANGED);
    // Changing WHO, the indexed field, ends with 86.
    EXPECT_EQ(run("MODIFY WHO \"WHO;TXT;20\"").code, 86);
    // TOWN is widened to 20. Its value survives, and it keeps its place after WHO in the field
    // list.
    auto ran = run("MODIFY TOWN \"TOWN;TXT;20\" : SELECT KEY \"Bo\" : ? TRIM$(TOWN)");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "Lima\n");
    EXPECT_EQ(reinterpret_cast<FIELDREC*>(f->fields.first), who);
    EXPECT_EQ(reinterpret_cast<FIELDREC*>(f->fields.last), town);
    uint16_t width = 0;
    FILEFIELDWIDTH(town, &width);
    EXPECT_EQ(width, 20);
}

TEST_F(FileStatements, IndexesAndCopiesOfDefinitions) {
    people();
    // With the unique index on TOWN, the first record is Lima, which sorts before Oslo and Rome.
    auto ran = run("CREATE INDEX ON TOWN UNIQUE : INDEX TOWN : SELECT FIRST : ? TRIM$(TOWN)");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "Lima\n");
    // A second index on the same field ends with 100, and the form without ON ends with 110.
    EXPECT_EQ(run("CREATE INDEX ON TOWN").code, 100);
    EXPECT_EQ(run("CREATE INDEX TOWN").code, 110);
    ASSERT_EQ(run("CREATE NEW FILE \"COPY\" FROM FILE \"PEOPLE\"").code, 0);
    EXPECT_TRUE(std::filesystem::exists(dir() / "COPY.QXD"));
    EXPECT_EQ(run("CREATE NEW FILE \"COPY2\" FROM \"PEOPLE\"").code, 110);
    // The new file has PEOPLE's definition but none of its records.
    ran = run("OPEN FILE \"COPY\" : ? RECCOUNT(\"COPY\") : FILE \"PEOPLE\" : ? RECCOUNT(\"PEOPLE\")");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "0\n3\n");
    // Once the index is removed, naming it ends with code 1, the same code as an unknown index.
    EXPECT_EQ(run("REMOVE INDEX TOWN : INDEX TOWN").code, 1);
    ASSERT_EQ(run("REMOVE FILE \"COPY\"").code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir() / "COPY.QXF"));
    // After CLOSE ALL, naming PEOPLE ends with code 5, the same code as a file that is not open.
    EXPECT_EQ(run("CLOSE ALL : FILE \"PEOPLE\"").code, 5);
}

TEST_F(FileStatements, UpdateMarksFollowCalculations) {
    make("CALC", "A;NUM IXD;999;0;0\r\nB;NUM IXD;999;1;0\r\nC;NUM IXD;999;2;0\r\n");
    ASSERT_EQ(open("CALC").code, 0);
    FILEOBJECT* f = current();
    FIELDREC* a = field(f, "A");
    FIELDREC* b = field(f, "B");
    FIELDREC* c = field(f, "C");
    // B is calculated from A.
    b->texts[0] = static_cast<char*>(std::malloc(4));
    std::strcpy(b->texts[0], "A+1");
    b->attr |= FA_CALCULATED;
    // A one-entry list of files kept on the stack. It must outlive both mark calls.
    struct Node {
        LISTNODE link;
        FILEOBJECT* file;
    } node{{nullptr, nullptr}, f};
    LISTHEAD files{};
    files.first = files.last = &node.link;
    files.count = 1;
    CLEARCHANGEMARKS(&files);
    // Only A is marked as changed. B is marked through its calculation, and C, which depends on
    // neither, stays unmarked.
    a->flags |= 0x02;
    MARKCHANGEDINDEXES(&files);
    EXPECT_TRUE(a->index->flags & 0x20);
    EXPECT_TRUE(b->index->flags & 0x20);
    EXPECT_FALSE(c->index->flags & 0x20);
    // Clearing the marks resets A's change bits as well.
    CLEARCHANGEMARKS(&files);
    EXPECT_EQ(a->flags & 0x06, 0);
    // B is returned to an ordinary field with no text before the fixture tears down.
    std::free(b->texts[0]);
    b->texts[0] = nullptr;
    b->attr &= uint16_t(~FA_CALCULATED);
}

}  // namespace
