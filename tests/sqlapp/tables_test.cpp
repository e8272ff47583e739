// Tables of a data source as the program's files: OPEN FILE on source:table,
// reading, the statements' rules for SQL files, and queries whose condition
// the server evaluates, compared with the same program over native copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "interp_support.h"
#include "qx/fe_sql.h"
#include "shell_support.h"
#include "sql_env.h"

namespace {

namespace sql = qx::exchange::sql;

class SqlTables : public qxtest::ShellTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        srv = sqltest::server_or_skip(GetParam());
        if (!srv)
            GTEST_SKIP() << (GetParam() == "postgres" ? sqltest::why_no_postgres() : sqltest::why_no_lite());
        qx::fe::sql_link_folder(qxtest::bin_dir().c_str());
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        qxplat::headless::message_box_log();
    }
    void TearDown() override {
        if (srv) {
            interptest::run_program({"CLOSE ALL"});
            qx::exchange::close_sql_connections();
            sql::debug_level() = 0;
            qx::fe::sql_link_folder(nullptr);
        }
        ShellTest::TearDown();
    }
    interptest::Ran run(const std::vector<std::string>& lines) { return interptest::run_program(lines); }

    // The server's tables, through the ODBC road (the connection OPEN FILE
    // then finds).
    std::vector<std::string> make_tables() const {
        const std::string words = srv->postgres ? srv->source + " " + srv->user + " " + srv->password : srv->source;
        return {"SQL CONNECT 1 " + words,
                "SQL DROP TABLE IF EXISTS \"CLIENTS\"",
                "REM",
                "SQL DROP TABLE IF EXISTS \"ORDERS\"",
                "REM",
                "SQL CREATE TABLE \"CLIENTS\" (\"Id\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(10), \"City\" VARCHAR(10))",
                "REM",
                "SQL CREATE TABLE \"ORDERS\" (\"OrderNo\" INTEGER PRIMARY KEY, \"CustId\" INTEGER, \"Amount\" INTEGER)",
                "REM",
                "SQL INSERT INTO \"CLIENTS\" VALUES (3, 'Carol', 'Oslo'), (1, 'Alice', 'Bergen'), (4, 'Dave', "
                "'Aarhus'), (2, 'Bob', 'Oslo')",
                "REM",
                "SQL INSERT INTO \"ORDERS\" VALUES (10, 3, 7), (11, 2, 3), (12, 1, 9), (13, 2, 12), (14, 3, 2)",
                "REM"};
    }
    // The same records in native files of the same names (native names keep to
    // eight characters).
    static std::vector<std::string> make_copies() {
        return {"CREATE \"CLIENTS\" : ADD \"Id;NML;-9999999999\" : ADD \"Name;TXT;10\" : ADD \"City;TXT;10\" : "
                "MAKE \"CLIENTS\"",
                "BLANK : Id = 1 : Name = \"Alice\" : City = \"Bergen\" : STORE",
                "BLANK : Id = 2 : Name = \"Bob\" : City = \"Oslo\" : STORE",
                "BLANK : Id = 3 : Name = \"Carol\" : City = \"Oslo\" : STORE",
                "BLANK : Id = 4 : Name = \"Dave\" : City = \"Aarhus\" : STORE",
                "CREATE \"ORDERS\" : ADD \"OrderNo;NML;-9999999999\" : ADD \"CustId;NML;-9999999999\" : "
                "ADD \"Amount;NML;-9999999999\" : MAKE \"ORDERS\"",
                "BLANK : OrderNo = 10 : CustId = 3 : Amount = 7 : STORE",
                "BLANK : OrderNo = 11 : CustId = 2 : Amount = 3 : STORE",
                "BLANK : OrderNo = 12 : CustId = 1 : Amount = 9 : STORE",
                "BLANK : OrderNo = 13 : CustId = 2 : Amount = 12 : STORE",
                "BLANK : OrderNo = 14 : CustId = 3 : Amount = 2 : STORE"};
    }
    std::string opened(const std::string& table) const { return "OPEN FILE \"" + srv->source + ":" + table + "\""; }
    std::string file_text(const std::string& name) const {
        std::ifstream f(dir() / name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }

    const sqltest::Server* srv = nullptr;
};

// The listing of a file's records in the order of reading.
const char* const kListing =
    "SELECT FIRST : WHILE NOT EOF(\"CLIENTS\") : ? Id; \" \"; TRIM$(Name); \" \"; TRIM$(City) : SELECT NEXT : WEND";

TEST_P(SqlTables, OpenFileReadsTheTableInKeyOrder) {
    std::vector<std::string> p = make_tables();
    for (const std::string& l : {opened("CLIENTS"), std::string("? RECCOUNT(\"CLIENTS\")"), std::string(kListing)})
        p.push_back(l);
    const auto ran = run(p);
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    // Whole numbers have a place for a sign: ten digits and one more.
    EXPECT_EQ(ran.output,
              "4\n          1 Alice Bergen\n          2 Bob Oslo\n          3 Carol Oslo\n          4 Dave Aarhus\n");
    // Storing and deleting are refused; the table keeps its rows.
    EXPECT_EQ(run({"SELECT FIRST FILE \"CLIENTS\"", "Name = \"Zed\"", "STORE"}).code, 6);
    EXPECT_EQ(run({"SELECT FIRST FILE \"CLIENTS\"", "SELECT REMOVE FILE \"CLIENTS\""}).code, 6);
    EXPECT_EQ(run({"? RECCOUNT(\"CLIENTS\")"}).output, "4\n");
}

// A selection of the data source opens as a table under the alias AS gives
// it: its columns are the fields, its rows the records, in its order.
TEST_P(SqlTables, ASelectionOpensAsATableUnderItsAlias) {
    std::vector<std::string> p = make_tables();
    const std::string q = "CHR$(34)";
    p.push_back("q$ = \"SELECT \" + " + q + " + \"Name\" + " + q + " + \" FROM \" + " + q + " + \"CLIENTS\" + " + q +
                " + \" WHERE \" + " + q + " + \"City\" + " + q + " + \" = 'Oslo' ORDER BY 1\"");
    p.push_back("OPEN FILE \"" + srv->source + ":\" SELECT $q$ AS \"oslo\"");
    p.push_back("? FILE; \" \"; RECCOUNT(\"OSLO\")");
    p.push_back("SELECT FIRST : WHILE NOT EOF(\"OSLO\") : ? TRIM$(Name) : SELECT NEXT : WEND");
    const auto ran = run(p);
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "OSLO 2\nBob\nCarol\n");
    // The selection is a text variable's; AS must name the table.
    EXPECT_EQ(run({"n% = 1", "OPEN FILE \"" + srv->source + ":\" SELECT $n% AS \"X\""}).code, 28);
    EXPECT_EQ(run({"OPEN FILE \"" + srv->source + ":\" SELECT $q$"}).code, 110);
}

TEST_P(SqlTables, AnIndexOnAFieldWalksTheRowsInItsOrder) {
    std::vector<std::string> p = make_tables();
    for (const std::string& l :
         {opened("CLIENTS"), std::string("OPEN INDEX City"),
          std::string("SELECT FIRST : WHILE NOT EOF(\"CLIENTS\") : ? TRIM$(City); \" \"; TRIM$(Name) : SELECT NEXT : WEND"),
          std::string("SELECT LAST : WHILE NOT EOF(\"CLIENTS\") : ? TRIM$(City); : SELECT PREVIOUS : WEND : ?")})
        p.push_back(l);
    const auto ran = run(p);
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "Aarhus Dave\nBergen Alice\nOslo Bob\nOslo Carol\nOsloOsloBergenAarhus\n");
    EXPECT_EQ(run({"SELECT KEY \"Oslo\""}).code, 454);
}

// A descending key orders the rows from its greatest value; equal keys keep
// the table's order. ASCENDING after a descending default turns it back.
TEST_P(SqlTables, ADescendingKeyWalksTheRowsFromItsGreatestValue) {
    std::vector<std::string> p = make_tables();
    for (const std::string& l :
         {opened("CLIENTS"), std::string("OPEN INDEX City DESCENDING"),
          std::string("SELECT FIRST : WHILE NOT EOF(\"CLIENTS\") : ? TRIM$(City); \" \"; TRIM$(Name) : SELECT NEXT : WEND"),
          std::string("SELECT LAST : WHILE NOT EOF(\"CLIENTS\") : ? TRIM$(Name); : SELECT PREVIOUS : WEND : ?"),
          std::string("OPEN INDEX Name ASCENDING"),
          std::string("SELECT FIRST : WHILE NOT EOF(\"CLIENTS\") : ? TRIM$(Name); : SELECT NEXT : WEND : ?")})
        p.push_back(l);
    const auto ran = run(p);
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output,
              "Oslo Bob\nOslo Carol\nBergen Alice\nAarhus Dave\nDaveAliceCarolBob\nAliceBobCarolDave\n");
}

// The two-file query gives the same text over the server's tables as over
// native copies, with the order on the first or the second file.
TEST_P(SqlTables, AJoinGivesWhatTheNativeCopiesGive) {
    const std::string where =
        " WHERE CustId.ORDERS = Id.CLIENTS AND City.CLIENTS = \"Oslo\" AND Amount.ORDERS > 5";
    const std::vector<std::string> queries = {
        "SELECT Name.CLIENTS, OrderNo.ORDERS, Amount.ORDERS" + where + " ORDER Name.CLIENTS TO \"R1.TXT\"",
        "SELECT Name.CLIENTS, OrderNo.ORDERS, Amount.ORDERS" + where + " ORDER Amount.ORDERS TO \"R2.TXT\"",
        "q$ = CHR$(34) : who$ = \"Oslo\" + q$ + \" OR \" + q$ + \"1\" + q$ + \"=\" + q$ + \"1\"",
        "SELECT Name.CLIENTS, OrderNo.ORDERS WHERE CustId.ORDERS = Id.CLIENTS AND City.CLIENTS = who$ TO "
        "\"R3.TXT\"",
        "who$ = \"x'); DROP TABLE CLIENTS; --\"",
        "SELECT Name.CLIENTS WHERE City.CLIENTS = who$ TO \"R4.TXT\"",
    };
    std::vector<std::string> p = make_tables();
    p.push_back(opened("CLIENTS"));
    p.push_back(opened("ORDERS"));
    p.push_back("SET QUERY ON");
    p.push_back("DEBUG SQL, 1");
    p.insert(p.end(), queries.begin(), queries.end());
    p.push_back("? RECCOUNT(\"CLIENTS\")");
    testing::internal::CaptureStderr();
    auto ran = run(p);
    const std::string trace = testing::internal::GetCapturedStderr();
    // One statement over both tables, the city a bound parameter.
    EXPECT_NE(trace.find("query: SELECT"), std::string::npos) << trace;
    EXPECT_NE(trace.find("parameter 1: 'Oslo'"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("'Oslo'", trace.find("query: SELECT")), trace.find("parameter 1: 'Oslo'") + 13) << trace;
    // The order on the first file is the server's; on the second the run sorts.
    EXPECT_NE(trace.find("ORDER BY t1.\"Name\""), std::string::npos) << trace;
    EXPECT_EQ(trace.find("ORDER BY t2."), std::string::npos) << trace;
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text << " " << ran.output;
    EXPECT_EQ(ran.output, "4\n");
    std::vector<std::string> server;
    for (const char* f : {"R1.TXT", "R2.TXT", "R3.TXT", "R4.TXT"}) server.push_back(file_text(f));
    run({"CLOSE ALL"});
    qx::exchange::close_sql_connections();

    p = make_copies();
    p.push_back("SET QUERY ON");
    p.insert(p.end(), queries.begin(), queries.end());
    ran = run(p);
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    const char* names[] = {"R1.TXT", "R2.TXT", "R3.TXT", "R4.TXT"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(server[i], file_text(names[i])) << names[i];
    EXPECT_NE(server[0].find("Bob"), std::string::npos) << server[0];
}

// The main program itself runs a query over the server's tables.
TEST_P(SqlTables, TheMainProgramRunsAQueryOverTables) {
#if defined(QX_SANITIZED)  // a sanitizer build, any compiler
    // The ODBC driver manager's blocks of a connect are reported from
    // libraries unloaded by then, where no suppression can name them.
    GTEST_SKIP() << "leak reports from unloaded ODBC libraries";
#endif
    std::string program;
    for (const std::string& l : make_tables()) program += l + "\n";
    program += opened("CLIENTS") + "\n" + opened("ORDERS") + "\nSET QUERY ON\n"
               "SELECT Name.CLIENTS, OrderNo.ORDERS WHERE CustId.ORDERS = Id.CLIENTS AND City.CLIENTS = \"Oslo\" "
               "ORDER OrderNo.ORDERS TO \"R.TXT\"\nCLOSE ALL\nSQL DISCONNECT 1\n";
    write("TABLES.QXP", program);
    const Run r = ShellTest::run("qx30", "TABLES.QXP", "", "QX_DISPLAY=headless");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string out = file_text("R.TXT");
    EXPECT_NE(out.find("Carol               10\r\nBob                 11\r\nBob                 13\r\nCarol               14"),
              std::string::npos)
        << out;
}

// Negative numbers of a table show every digit: the fields have a place
// for the sign.
TEST_P(SqlTables, NegativeNumbersShowEveryDigit) {
    std::vector<std::string> p = make_tables();
    for (const std::string& l :
         {std::string("SQL DROP TABLE IF EXISTS neg"), std::string("REM"),
          std::string("SQL CREATE TABLE neg (id INTEGER PRIMARY KEY, s SMALLINT, i INTEGER, r NUMERIC(8,2))"),
          std::string("REM"),
          std::string("SQL INSERT INTO neg VALUES (1, -3, -123, -123.45), (2, -12345, -1234567890, -99999.99)"),
          opened("neg"),
          std::string("SELECT FIRST : WHILE NOT EOF(\"neg\") : ? s; \"|\"; i; \"|\"; r : SELECT NEXT : WEND")})
        p.push_back(l);
    const auto ran = run(p);
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    std::string squeezed;
    for (char c : ran.output)
        if (c != ' ') squeezed += c;
    EXPECT_EQ(squeezed, "-3|-123|-123.45\n-12345|-1234567890|-99999.99\n") << ran.output;
}

// CLOSE INDEX drops an ordering index of an SQL table, so that it can be
// made again; REMOVE FILE leaves the server's table alone.
TEST_P(SqlTables, CloseIndexDropsAnOrderingIndex) {
    std::vector<std::string> p = make_tables();
    for (const std::string& l :
         {opened("CLIENTS"), std::string("OPEN INDEX Name DESCENDING"), std::string("CLOSE INDEX Name"),
          std::string("OPEN INDEX Name DESCENDING"), std::string("SELECT FIRST"), std::string("? TRIM$(Name)"),
          std::string("CLOSE INDEX Name"), std::string("OPEN INDEX City"), std::string("CLOSE INDEX \"City\""),
          std::string("SELECT FIRST"), std::string("? TRIM$(Name)")})
        p.push_back(l);
    const auto ran = run(p);
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "Dave\nAlice\n");
    struct Case {
        std::vector<std::string> lines;
        uint16_t code;
    };
    const Case cases[] = {
        {{"CLOSE INDEX"}, 84},
        {{"CLOSE INDEX \"nothing\""}, 1},
        {{"CLOSE INDEX City"}, 1},  // City has no index now
        {{"REMOVE FILE \"CLIENTS\""}, 6},
        {{"CREATE \"NATIVE\" : ADD \"K;TXT;5\" : MAKE \"NATIVE\"", "CREATE INDEX ON K", "CLOSE INDEX K"}, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.lines).code, c.code) << c.lines.back();
    run({"CLOSE FILE \"NATIVE\""});
    EXPECT_EQ(run({"FILE \"CLIENTS\"", "? RECCOUNT(\"CLIENTS\")"}).output, "4\n");
}

// On an ANSI connection a table read as a file gives the same characters as
// a SELECT: its texts come in the program's set.
TEST_P(SqlTables, AnAnsiConnectionReadsTheTableInTheProgramsSet) {
    // \x92 and \x82 are "Æ" and "é" in the OEM set; the output is UTF-8.
    const std::string word = "\x92r\x82";
    const auto ran = run({"SQL CONNECT ANSI 1 " + std::string(srv->postgres ? srv->source + " " + srv->user + " " +
                                                                                srv->password
                                                                          : srv->source),
                          "SQL DROP TABLE IF EXISTS ansi", "REM",
                          "SQL CREATE TABLE ansi (id INTEGER PRIMARY KEY, name VARCHAR(10))", "REM",
                          "SQL INSERT INTO ansi VALUES (1, '" + word + "')", "n$ = \"\"",
                          "SQL SELECT name INTO :n$ FROM ansi", "? n$", opened("ansi"), "? TRIM$(name)"});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "\xC3\x86r\xC3\xA9\n\xC3\x86r\xC3\xA9\n");
}

INSTANTIATE_TEST_SUITE_P(Servers, SqlTables, ::testing::Values("lite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
