// The SQL statement of programs against the SQLite and PostgreSQL sources:
// connections through the server link and through ODBC, INTO targets,
// listings, references put into the text, and the test links for versions
// and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "interp_support.h"
#include "qxplat/charset.h"
#include "sql_program.h"

namespace {

using sqlapptest::SqlTest;
using sqlapptest::trimmed;
namespace sql = qx::exchange::sql;

class SqlServerTest : public SqlTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(SqlServerTest, EachRowOfASelectIntoVariables) {
    SQLTEST_SERVER(s, GetParam());
    const auto ran = run(with_table(s, {
                                           "n$ = \"\" : a% = 0",
                                           "SQL PREPARE SELECT name, amount INTO :n$, :a% FROM t",
                                           "SQL WHERE amount > 5 AND amount < 20 ORDER BY name",
                                           "SQL FETCH 1",
                                           "WHILE STATUS <> 10",
                                           "? n$ : ? a%",
                                           "SQL FETCH 1",
                                           "WEND",
                                       }));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "beta\n7\ngamma\n12\n");
}

TEST_P(SqlServerTest, IntoTargetsAndFetchForms) {
    SQLTEST_SERVER(s, GetParam());
    struct Case {
        std::vector<std::string> body;
        std::string output;
        uint16_t code;
    };
    const Case cases[] = {
        // The last row stays; the end of the rows is STATUS 10.
        {{"x$ = \"\" : y% = 0", "SQL SELECT name, amount INTO :x$, :y% FROM t ORDER BY amount", "st% = STATUS : ? x$ : ? y% : ? st%"},
         "O'Brien\n20\n10\n",
         ERR_STOP},
        // Successive rows go to successive elements; past the dimension 102.
        {{"DIM v$(4)", "SQL SELECT name INTO :v$(1) FROM t ORDER BY amount", "? v$(1) : ? v$(4)"},
         "alpha\nO'Brien\n",
         ERR_STOP},
        {{"DIM w$(2)", "SQL SELECT name INTO :w$(1) FROM t"}, "", 102},
        // FETCH with neither count nor INTO lists the headings only.
        {{"SQL PREPARE SELECT name FROM t", "SQL FETCH"}, "name                 \n-------------------- \n", ERR_STOP},
        // FETCH INTO with no count stores the column names.
        {{"a$ = \"\" : b$ = \"\"", "SQL PREPARE SELECT name, amount FROM t", "SQL FETCH INTO :a$, :b$",
          "? a$ : ? b$"},
         "name\namount\n",
         ERR_STOP},
        // Backwards from the last row.
        {{"n$ = \"\"", "SQL PREPARE SELECT name INTO :n$ FROM t ORDER BY amount", "SQL FETCH 1, 4", "? n$",
          "SQL FETCH -2", "? n$"},
         "O'Brien\nbeta\n",
         ERR_STOP},
        // A FETCH gathers no continuation lines: the next SQL line runs on its own.
        {{"n$ = \"\" : k% = 0", "SQL PREPARE SELECT name INTO :n$ FROM t ORDER BY amount", "SQL FETCH 1",
          "SQL SELECT COUNT(*) INTO :k% FROM t", "? n$ : ? k%"},
         "alpha\n4\n",
         ERR_STOP},
        // Two colons send one.
        {{"c$ = \"\"", "SQL SELECT 'a::b' INTO :c$ FROM t WHERE amount = 3", "? c$"}, "a:b\n", ERR_STOP},
        // A NULL column leaves an empty value, not the previous row's.
        {{"m$ = \"\"", "SQL SELECT note INTO :m$ FROM t WHERE amount < 10 ORDER BY amount", "? \"[\" + m$ + \"]\""},
         "[]\n",
         ERR_STOP},
        // A second text cancels the unread rows of the first.
        {{"n$ = \"\"", "SQL PREPARE SELECT name INTO :n$ FROM t", "REM", "SQL SELECT 1 FROM t WHERE 1 = 0",
          "SQL FETCH 1"},
         "",
         186},
        // An error handler that takes over ends the statement in progress.
        {{"n$ = \"\"", "ON ERROR GOTO h", "SQL PREPARE SELECT name INTO :n$ FROM t", "DIM q%(1)", "q%(5) = 1",
          "h: SQL FETCH 1"},
         "",
         186},
        {{"SQL BUILDFILE \"ABCDEFGHI\" SELECT name FROM t"}, "", 14},
        {{"SQL BUILDFILE \"X\""}, "", 17},
    };
    for (const Case& c : cases) {
        const auto ran = run(with_table(s, c.body));
        EXPECT_EQ(ran.code, c.code) << c.body.front() << ": " << ran.text;
        if (c.code == ERR_STOP) {
            EXPECT_EQ(ran.output, c.output) << c.body.front();
        }
        qx::exchange::close_sql_connections();
    }
}

TEST_P(SqlServerTest, ValuesPutIntoTheTextNeverRewriteIt) {
    SQLTEST_SERVER(s, GetParam());
    struct Case {
        std::string value;
        std::string where;
        std::string count;
    };
    const Case cases[] = {
        {"O'Brien", "name = ':v$'", "1"},
        {"x' OR '1'='1", "name = ':v$'", "0"},
        {"x' OR '1'='1", "name = :v$", "0"},
        {"1 OR 1=1", "name = :v$", "0"},
        // A name is a value too: never a column.
        {"note", ":v$ = 'x'", "0"},
        {"name", "name = :v$", "0"},
    };
    for (const Case& c : cases) {
        std::string literal;
        for (char ch : c.value) literal += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        const auto ran = run(with_table(s, {"v$ = \"" + literal + "\" : k% = 0",
                                            "SQL SELECT COUNT(*) INTO :k% FROM t WHERE " + c.where, "? k%"}));
        EXPECT_EQ(ran.code, ERR_STOP) << c.value << ": " << ran.text;
        EXPECT_EQ(ran.output, c.count + "\n") << c.value << " in " << c.where;
        qx::exchange::close_sql_connections();
    }
}

TEST_P(SqlServerTest, FilesFromResultsAndTablesFromFiles) {
    SQLTEST_SERVER(s, GetParam());
    struct Case {
        std::vector<std::string> body;
        std::string output;
    };
    const std::string list = "SELECT FIRST : WHILE NOT EOF(\"COPYT\") : ? TRIM$(NAME); \"|\"; AMOUNT : SELECT NEXT : WEND";
    const Case cases[] = {
        // A new file of the result's columns and rows.
        {{"SQL BUILDFILE \"COPYT\" SELECT name, amount FROM t WHERE amount < 10 ORDER BY amount",
          "? RECCOUNT(\"COPYT\")", list},
         "2\nalpha|3\nbeta|7\n"},
        // Only the columns.
        {{"SQL CREATEFILE \"COPYT\" SELECT name, amount FROM t", "? RECCOUNT(\"COPYT\")"}, "0\n"},
        // INTO a field of another file adds a record per row.
        {{"CREATE \"NAMES\" : ADD \"WHO;TXT;20\" : MAKE \"NAMES\"",
          "SQL SELECT name INTO :WHO FROM t WHERE amount > 5 ORDER BY name", "? RECCOUNT(\"NAMES\")",
          "SELECT FIRST : WHILE NOT EOF(\"NAMES\") : ? TRIM$(WHO) : SELECT NEXT : WEND"},
         "3\nO'Brien\nbeta\ngamma\n"},
        // A table made from a file gives the same records back.
        {{"CREATE \"SRC\" : ADD \"NAME;TXT;10\" : ADD \"AMOUNT;NUM;9999\" : MAKE \"SRC\"",
          "BLANK : NAME = \"Cy\" : AMOUNT = 4 : STORE", "BLANK : NAME = \"Al\" : AMOUNT = 12 : STORE",
          "SQL DROP TABLE IF EXISTS src", "REM", "SQL BUILDTABLE src",
          "SQL BUILDFILE \"COPYT\" SELECT * FROM src ORDER BY 2", list},
         "Al|12\nCy|4\n"},  // the new file's index is on its first field
    };
    for (const Case& c : cases) {
        const auto ran = run(with_table(s, c.body));
        EXPECT_EQ(ran.code, ERR_STOP) << c.body.front() << ": " << ran.text;
        EXPECT_EQ(trimmed(ran.output), c.output) << c.body.front();
        qx::exchange::close_sql_connections();
        for (const char* f : {"COPYT", "NAMES", "SRC"}) {
            run({std::string("CLOSE FILE \"") + f + "\""});
            for (const char* ext : {".QXF", ".QXD", ".QXI", ".QXO"}) std::filesystem::remove(dir() / (std::string(f) + ext));
        }
    }
}

TEST_P(SqlServerTest, CountsAndOptions) {
    SQLTEST_SERVER(s, GetParam());
    const auto ran = run(with_table(s, {"n&% = 0", "SQL OPTION AUTOCOMMIT=OFF", "REM",
                                        "SQL UPDATE t SET note = 'u' WHERE amount > 5", "SQL GETCOUNT INTO :n&%",
                                        "? n&%", "SQL GETCOUNT", "SQL OPTION ROLLBACK", "REM",
                                        "SQL SELECT COUNT(*) INTO :n&% FROM t WHERE note = 'u'", "? n&%",
                                        "SQL OPTION NONSENSE"}));
    EXPECT_EQ(ran.code, 193) << ran.text;
    EXPECT_EQ(ran.output, "3\n3\n0\n");
}

// The main program itself runs a program that makes, fills and reads a table.
TEST_P(SqlServerTest, TheMainProgramRunsAnSqlProgram) {
#if defined(QX_SANITIZED)  // a sanitizer build, any compiler
    // The ODBC driver manager's blocks of a connect are reported from
    // libraries unloaded by then, where no suppression can name them.
    GTEST_SKIP() << "leak reports from unloaded ODBC libraries";
#endif
    SQLTEST_SERVER(s, GetParam());
    const std::string program =
        "SQL CONNECT 1 qxsqlodb " + link_words(s) +
        "\nSQL DROP TABLE IF EXISTS t\nREM\nSQL CREATE TABLE t (name VARCHAR(20), amount INTEGER)\nREM\n"
        "SQL INSERT INTO t VALUES ('alpha', 3), ('beta', 7), ('gamma', 12)\n"
        "n$ = \"\" : a% = 0\n"
        "SQL PREPARE SELECT name, amount INTO :n$, :a% FROM t WHERE amount > 5 ORDER BY name\n"
        "SQL FETCH 1\nWHILE STATUS <> 10\n? n$; \" \"; a%\nSQL FETCH 1\nWEND\nSQL DISCONNECT 1\n";
    write("SQLDEMO.QXP", program);
    const Run r = ShellTest::run("qx30", "SQLDEMO.QXP", "", "QX_DISPLAY=headless");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(r.out), "beta 7\ngamma 12\n") << r.err;
    EXPECT_EQ(r.err.find(s->password.empty() ? "\x01" : s->password), std::string::npos);
}

// Times and timestamps read into a text keep all they have; the listing's
// dates take the session's width, so the columns after them stay in place.
TEST_P(SqlServerTest, TimesIntoTextsAndTheListingsWidths) {
    SQLTEST_SERVER(s, GetParam());
    const auto ran = run(with_table(
        s, {"REM", "SQL DROP TABLE IF EXISTS tm", "REM", "SQL CREATE TABLE tm (ts TIMESTAMP, d DATE, n INTEGER)",
            "REM", "SQL INSERT INTO tm VALUES ('2024-03-15 10::30::45', '1970-03-15', 7)", "ts$ = \"\"",
            "SQL SELECT ts INTO :ts$ FROM tm", "? ts$", "SQL SELECT d, n FROM tm"}));
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    std::vector<std::string> lines;
    std::istringstream in(ran.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << ran.output;
    EXPECT_EQ(lines[0], "2024-03-15 10:30:45");
    const std::string date = lines[3].substr(0, lines[3].find(' '));
    EXPECT_EQ(lines[2].find(' '), date.size()) << ran.output;
    EXPECT_EQ(lines[3].rfind('7'), lines[2].rfind('-')) << ran.output;
}

// Catalogue listings put each row on one line; GETCOUNT counts the rows a
// statement changed, -1 after a SELECT, alike on both servers.
TEST_P(SqlServerTest, CataloguesAndCounts) {
    SQLTEST_SERVER(s, GetParam());
    const auto ran = run(with_table(s, {"REM", "SQL GETTABLES", "SQL SELECT name FROM t", "SQL GETCOUNT", "REM",
                                        "SQL UPDATE t SET note = 'u' WHERE amount > 5", "SQL GETCOUNT"}));
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    std::istringstream in(ran.output);
    std::string line;
    bool listed = false;
    while (std::getline(in, line) && line.rfind("name", 0) != 0)
        if (line.find(" t ") != std::string::npos) listed = line.find("TABLE") != std::string::npos;
    EXPECT_TRUE(listed) << ran.output;
    EXPECT_NE(ran.output.find("\n-1\n3\n"), std::string::npos) << ran.output;
}

// The text of a driver's error stays for ERR$(0) with its code in STATUS;
// a connect text refused by the server is the server's error with its
// reason, not a function that cannot be found.
TEST_P(SqlServerTest, ErrorTextsStayForTheProgram) {
    SQLTEST_SERVER(s, GetParam());
    const std::string bad_connect = s->postgres ? "SQL CONNECT 2 " + s->source + " ? UID=" + s->user + ";PWD=wrong"
                                                : "SQL CONNECT 2 " + s->source + " ? Database=/no/such/dir/x.db";
    const auto ran = run(with_table(
        s, {"ON ERROR GOTO h", "SQL SELECT * FROM no_such_table_here", "ON ERROR GOTO k", bad_connect, "END",
            "h: ? ERRNO; \" \"; STATUS <> 0; \" \"; INSTR(ERR$(0), \"no_such_table_here\") > 0", "RESUME NEXT",
            "k: ? ERRNO", "? LEN(ERR$(0)) > 0"}));
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "182 -1 -1\n182\n-1\n") << ran.output;
}

// The error box shows a driver's message whole, past the 80 characters of
// a message's insert text.
TEST_P(SqlServerTest, TheErrorBoxShowsTheWholeMessage) {
#if defined(QX_SANITIZED)  // a sanitizer build, any compiler
    GTEST_SKIP() << "leak reports from unloaded ODBC libraries";
#endif
    SQLTEST_SERVER(s, GetParam());
    const std::string table = std::string(70, 'q') + "_end";
    write("LONGERR.QXP", "SQL CONNECT 1 qxsqlodb " + link_words(s) + "\nSQL SELECT * FROM " + table + "\n");
    const Run r = ShellTest::run("qx30", "LONGERR.QXP", "", "QX_DISPLAY=headless");
    EXPECT_NE(r.status, 0);
    // PostgreSQL cuts a name to 63 characters; its reason comes after it.
    EXPECT_NE(r.err.find(s->postgres ? "does not exist" : table.c_str()), std::string::npos) << r.err;
}

// A value holding a character the code page lacks is refused, naming the
// column, the character and the setting that holds it; with that setting
// it reads.
TEST_P(SqlServerTest, ACharacterTheCodePageLacksIsNeverChanged) {
    SQLTEST_SERVER(s, GetParam());
    const int page = qxplat::oem_code_page();
    qxplat::set_oem_code_page(865);
    // \x92 r \x9B is "Ærø" in code page 865.
    const auto stored = run(with_table(s, {"REM", "SQL DROP TABLE IF EXISTS cp", "REM",
                                           "SQL CREATE TABLE cp (id INTEGER PRIMARY KEY, name VARCHAR(10))", "REM",
                                           "w$ = CHR$(146) + \"r\" + CHR$(155)",
                                           "SQL INSERT INTO cp VALUES (1, :w$)"}));
    ASSERT_EQ(stored.code, ERR_STOP) << stored.text;
    qxplat::set_oem_code_page(437);
    const std::vector<std::string> reads = {"SQL CONNECT 1 qxsqlodb " + link_words(s), "ON ERROR GOTO h",
                                            "n$ = \"\"", "SQL SELECT name INTO :n$ FROM cp", "? n$", "END",
                                            "h: ? ERRNO; \" \"; STATUS; \" \"; ERR$(0)"};
    const auto refused = run(reads);
    EXPECT_EQ(refused.code, ERR_STOP) << refused.text;
    EXPECT_EQ(refused.output, "182 32005 Column name: U+00F8 is not in code page 437 (QX_OEMCP=865 holds it)\n");
    qx::exchange::close_sql_connections();
    // Read as a file, the row is refused alike.
    const auto opened = run({"SQL CONNECT 2 " + odbc_words(s), "OPEN FILE \"" + s->source + ":cp\"", "? name"});
    EXPECT_EQ(opened.code, 182) << opened.text;
    run({"CLOSE ALL"});
    qx::exchange::close_sql_connections();
    qxplat::set_oem_code_page(865);
    EXPECT_EQ(run(reads).output, "\xC3\x86r\xC3\xB8\n");
    qxplat::set_oem_code_page(page);
}

// A column text longer than the language's longest text (4000) is cut to it
// as it goes into a variable or an element: the variable never holds more,
// LEN gives 4000 and the case functions take it.
TEST_P(SqlServerTest, ALongColumnIsCutToTheLongestTextOfAVariable) {
    SQLTEST_SERVER(s, GetParam());
    const auto text_of = [&](int n) {
        return s->postgres ? "'b' || repeat('x', " + std::to_string(n - 1) + ")"
                           : "'b' || replace(hex(zeroblob(" + std::to_string(n - 1) + ")), '00', 'x')";
    };
    for (int n : {3999, 4000, 4001, 32767, 32768, 65535, 100000}) {
        const auto ran = run({
            "SQL CONNECT 1 qxsqlodb " + link_words(s),
            "SQL DROP TABLE IF EXISTS big",
            "REM",
            "SQL CREATE TABLE big (k INTEGER, v TEXT)",
            "REM",
            "SQL INSERT INTO big VALUES (1, " + text_of(n) + ")",
            "n$ = \"\" : DIM e$(2)",
            "SQL SELECT v INTO :n$ FROM big WHERE k = 1",
            "REM",
            "SQL SELECT v INTO :e$(1) FROM big WHERE k = 1",
            "? LEN(n$); \"/\"; LEN(e$(1)); \"/\"; LEFT$(n$, 1); RIGHT$(UCASE$(n$), 1)",
            "? LEN(UCASE$(n$)); \"/\"; LEN(LCASE$(e$(1))); \"/\"; LEN(FCASE$(n$))",
            "SQL DISCONNECT 1",
        });
        const std::string length = std::to_string(std::min(n, 4000));
        EXPECT_EQ(ran.code, ERR_STOP) << n << ": " << ran.text;
        EXPECT_EQ(ran.output, length + "/" + length + "/bX\n" + length + "/" + length + "/" + length + "\n")
            << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SqlServerTest, ::testing::Values("lite", "postgres"),
                         [](const auto& info) { return info.param; });

// Where a statement takes no parameters a value is a literal of its type:
// never bare text, whatever it holds.
TEST(SqlReference, ValuesAreLiteralsOfTheirType) {
    auto text = [](const char* t) {
        sql::SqlValue v;
        v.text = t;
        return v;
    };
    auto number = [](double x) {
        sql::SqlValue v;
        v.type = QXSQL_NUMBER;
        v.real = x;
        return v;
    };
    auto whole = [](uint8_t type, int32_t n, bool null = false) {
        sql::SqlValue v;
        v.type = type;
        v.whole = n;
        v.null = null;
        return v;
    };
    struct Case {
        sql::SqlValue value;
        const char* literal;
    };
    const Case cases[] = {
        {text("note"), "'note'"},  // a name is a text, not a column
        {text("a.b,c_d"), "'a.b,c_d'"},
        {text("t; DROP TABLE t"), "'t; DROP TABLE t'"},
        {text("x' OR '1'='1"), "'x'' OR ''1''=''1'"},
        {text("1 OR 1=1"), "'1 OR 1=1'"},
        {text("-- /* */ || \\ \""), "'-- /* */ || \\ \"'"},
        {text(""), "''"},
        {number(12.5), "12.5"},
        {number(-0.1), "-0.1"},
        {number(1e300), "1e+300"},
        {number(std::nan("")), "NULL"},
        {whole(QXSQL_LONG, -3), "-3"},
        {whole(QXSQL_DATE, 0, true), "NULL"},
        {whole(QXSQL_TIME, 37845123), "'10:30:45.123'"},
    };
    for (const Case& c : cases) EXPECT_EQ(sql::literal_of(c.value), c.literal) << c.literal;
}

TEST_F(SqlTest, ConnectionsThroughTheLinkAndOdbc) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    auto& list = sql::connection_list();
    EXPECT_EQ(run({"SQL CONNECT 1 qxsqlodb " + s->source, "SQL CONNECT 2 " + s->source}).code, ERR_STOP);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->kind, sql::KIND_LINK);
    EXPECT_EQ(list[1]->kind, sql::KIND_ODBC);
    EXPECT_EQ(sql::current_connection(), list[1].get());
    EXPECT_EQ(sql::current_source_name(), s->source);
    // The same number through ODBC again is in use; through the link the
    // old connection is closed and the number reused.
    EXPECT_EQ(run({"SQL CONNECT 2 " + s->source}).code, 154);
    EXPECT_EQ(run({"SQL CONNECT 1 qxsqlodb " + s->source}).code, ERR_STOP);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(sql::current_connection(), list[0].get());
    // The status report lists both.
    testing::internal::CaptureStdout();
    qx::exchange::list_sql_connections();
    qx::shell::flush_text_mirror();
    const std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("Server connection 1: qxsqlodb"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Server connection 2: OEM  " + s->source), std::string::npos) << listed;
    // Disconnecting the current makes the first remaining current.
    EXPECT_EQ(run({"SQL DISCONNECT 1"}).code, ERR_STOP);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(sql::current_connection(), list[0].get());
    EXPECT_EQ(list[0]->number, 2);
    EXPECT_EQ(run({"SQL DISCONNECT 5"}).code, 157);
    EXPECT_EQ(run({"SQL DISCONNECT 2"}).code, ERR_STOP);
    EXPECT_TRUE(sql::current_source_name().empty());
    EXPECT_EQ(sql::current_connection(), nullptr);
}

// A statement loads no library into the program: on an SQLite source
// load_extension is refused, through the server link and through ODBC, and
// the library it names is never loaded (its constructor would leave a mark).
TEST_F(SqlTest, AnSqliteSourceLoadsNoLibraryAStatementNames) {
#if defined(QX_SANITIZED)  // a sanitizer build, any compiler
    GTEST_SKIP() << "leak reports from unloaded ODBC libraries";
#endif
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    const std::string library = (qxtest::bin_dir() / "tests" / "qxtloaded.so").string();
    ASSERT_TRUE(std::filesystem::exists(library));
    const std::filesystem::path mark = dir() / "LOADED";
    const std::string select = "SQL SELECT load_extension('" + library + "') INTO :k$\n";
    write("LOADEXT.QXP", "ON ERROR GOTO h\nk$ = \"\"\nSQL CONNECT 1 qxsqlodb " + s->source + "\n" + select +
                             "SQL DISCONNECT 1\nSQL CONNECT 2 " + s->source + "\n" + select +
                             "SQL DISCONNECT 2\nEND\n"
                             "h: ? ERRNO; \" \"; INSTR(ERR$(0), \"not allowed\") > 0\nRESUME NEXT\n");
    const Run r =
        ShellTest::run("qx30", "LOADEXT.QXP", "", "QX_DISPLAY=headless QX_TEST_LOADED=" + mark.string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "182 -1\n182 -1\n") << r.err;
    EXPECT_FALSE(std::filesystem::exists(mark));
}

TEST_F(SqlTest, OdbcConnectTakesTheNextNumber) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    EXPECT_EQ(sql::SQLCONNECTODBC(s->source.c_str(), QXSQL_OEM), 0);
    EXPECT_EQ(sql::connection_list().back()->number, 1);
    EXPECT_EQ(sql::SQLDISCONNECTODBC(s->source.c_str()), 0);
    sql::add_test_connection(3, sql::KIND_LINK, nullptr);
    sql::add_test_connection(7, sql::KIND_LINK, nullptr);
    EXPECT_EQ(sql::SQLCONNECTODBC(s->source.c_str(), QXSQL_OEM), 0);
    EXPECT_EQ(sql::connection_list().back()->number, 8);
    EXPECT_EQ(sql::SQLFINDODBC(s->source.c_str()), 1);
    EXPECT_EQ(qx::exchange::sql_connect(s->source.c_str()), 0);  // connected already
    EXPECT_EQ(sql::connection_list().size(), 3u);
}

TEST_F(SqlTest, LinkVersionsAndFailures) {
    struct Case {
        std::string name;
        uint16_t code;
        std::string text;
    };
    const Case cases[] = {
        {"qxtsqla", ERR_STOP, ""},
        {"qxtsqlb", 169, "qxtsqlb"},
        {"qxtsqlc", 194, "QX30.EXE"},
        {"qxtsqld", 182, "the test server refused"},
    };
    for (const Case& c : cases) {
        const auto ran = run({"SQL CONNECT 4 " + c.name + " server"});
        EXPECT_EQ(ran.code, c.code) << c.name;
        if (!c.text.empty()) {
            EXPECT_NE(ran.text.find(c.text), std::string::npos) << c.name << ": " << ran.text;
        }
        EXPECT_EQ(sql::connection_list().size(), c.code == ERR_STOP ? 1u : 0u) << c.name;
        qx::exchange::close_sql_connections();
    }
    // Names that are no plain library names are data sources: never loaded.
    for (const char* name : {"..\\tests\\qxtsqlb", "qxtsqlbxx"}) {
        const auto ran = run({std::string("SQL CONNECT 4 ") + name});
        EXPECT_NE(ran.code, ERR_STOP) << name;
        EXPECT_NE(ran.code, 169) << name;
        EXPECT_TRUE(sql::connection_list().empty()) << name;
    }
}

TEST_F(SqlTest, DebugLevelReachesTheLinksTrace) {
    const sqltest::Server* s = sqltest::lite();
    if (!s) GTEST_SKIP() << sqltest::why_no_lite();
    testing::internal::CaptureStderr();
    const auto ran = run({"SQL CONNECT 1 qxsqlodb " + s->source, "DEBUG SQL, 3", "SQL SELECT 1", "DEBUG SQL OFF",
                          "SQL SELECT 2", "DEBUG SQL, 300"});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran.code, 27) << ran.text;
    EXPECT_NE(err.find("SELECT 1"), std::string::npos) << err;
    EXPECT_EQ(err.find("SELECT 2"), std::string::npos) << err;
    EXPECT_EQ(sql::debug_level(), 0);
}

TEST_F(SqlTest, NoConnectionIsError185) {
    EXPECT_EQ(run({"SQL SELECT 1"}).code, 185);
    EXPECT_EQ(run({"SQL OPTION COMMIT"}).code, 185);
    EXPECT_EQ(run({"SQL ?"}).code, 11);  // the dialog answers Cancel
}

}  // namespace
