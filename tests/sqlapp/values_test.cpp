// The values of references in SQL statements, on SQLite and PostgreSQL:
// outside an INTO clause a value is a parameter of the statement, or a
// literal of its type where the statement takes none; never SQL text, never
// a name. Hostile values in each way a text could have turned them into SQL,
// passwords of every punctuation mark, and NULL of each type read back.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qxplat/module.h"
#include "sql_program.h"

namespace {

using sqlapptest::SqlTest;
using sqlapptest::trimmed;

class SqlValues : public SqlTest, public ::testing::WithParamInterface<std::string> {
protected:
    // A BASIC text expression of a value (a double quote as CHR$(34)).
    static std::string quoted(const std::string& value) {
        std::string out = "\"";
        for (char c : value) out += c == '"' ? std::string("\" + CHR$(34) + \"") : std::string(1, c);
        return out + "\"";
    }
    // The statements the trace shows run ("execute ..." and the lines of
    // text that continue them), without the parameters.
    static std::string executed(const std::string& trace) {
        std::istringstream in(trace);
        std::string line, out;
        bool in_statement = false;
        while (std::getline(in, line)) {
            if (line.rfind("qxsql ", 0) == 0) in_statement = line.find(": execute ") != std::string::npos;
            if (in_statement) out += line + "\n";
        }
        return out;
    }
};

// Values that would change a statement if they became its text.
const char* const kHostile[] = {
    "x' OR '1'='1", "name OR 1=1", "x'; DELETE FROM ic; --", "-- x", "/* x", "x' || name || '",
    "name",         ") OR (1=1",   "1; DROP TABLE ic",       "\\' OR 1=1 --",
};

TEST_P(SqlValues, HostileValuesStayValues) {
    SQLTEST_SERVER(s, GetParam());
    // Each way the quotes of a text could be misread before a reference.
    const std::vector<std::vector<std::string>> forms = {
        {"SQL SELECT COUNT(*) INTO :n% FROM ic /* don't */ WHERE name = :v$"},
        {"SQL SELECT COUNT(*) AS \"it's\" INTO :n% FROM ic WHERE name = :v$"},
        {"SQL SELECT COUNT(*) INTO :n% FROM ic -- it's", "SQL WHERE name = :v$"},
        {"SQL SELECT COUNT(*) INTO :n% FROM ic WHERE name = ':v$'"},
        {"SQL SELECT COUNT(*) INTO :n% FROM ic WHERE name = 'it''s' OR", "SQL name = :v$"},
    };
    std::vector<std::string> body = {"REM", "SQL DROP TABLE IF EXISTS ic", "REM",
                                     "SQL CREATE TABLE ic (name VARCHAR(40), pw VARCHAR(40))", "REM",
                                     "SQL INSERT INTO ic VALUES ('alpha', 'a1'), ('beta', 'b2')", "REM",
                                     "DEBUG SQL, 1", "n% = 0"};
    std::string expected;
    std::vector<std::string> values(std::begin(kHostile), std::end(kHostile));
    values.push_back("alpha");  // the one that matches: each form works
    for (const auto& form : forms)
        for (const std::string& v : values) {
            body.push_back("v$ = " + quoted(v));
            body.insert(body.end(), form.begin(), form.end());
            body.push_back("? n%");
            body.push_back("REM");
            expected += v == "alpha" ? "1\n" : "0\n";
        }
    // A one-word text is no name: the login check needs the password.
    for (const auto& [user, password, count] : std::vector<std::tuple<const char*, const char*, const char*>>{
             {"name", "pw", "0"}, {"alpha", "pw", "0"}, {"alpha", "a1", "1"}}) {
        body.push_back("u$ = \"" + std::string(user) + "\" : p$ = \"" + password + "\"");
        body.push_back("SQL SELECT COUNT(*) INTO :n% FROM ic WHERE name = :u$ AND pw = :p$");
        body.push_back("? n%");
        expected += std::string(count) + "\n";
    }
    body.push_back("SQL SELECT COUNT(*) INTO :n% FROM ic");
    body.push_back("? n%");
    expected += "2\n";
    testing::internal::CaptureStderr();
    const auto ran = run(with_table(s, body));
    const std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, expected);
    // No value reached the server as text: each went as a parameter.
    const std::string statements = executed(trace);
    for (const char* v : kHostile) {
        if (std::string(v) != "name") {  // a column of the statements
            EXPECT_EQ(statements.find(v), std::string::npos) << v << " in\n" << statements;
        }
        EXPECT_NE(trace.find(std::string(": '") + v + "'"), std::string::npos) << v;
    }
}

// A text continued on the next SQL line holds the value as it is.
TEST_P(SqlValues, ATextContinuedOnTheNextLineKeepsTheValue) {
    SQLTEST_SERVER(s, GetParam());
    std::vector<std::string> body = {"REM", "SQL DROP TABLE IF EXISTS il", "REM",
                                     "SQL CREATE TABLE il (id INTEGER, name VARCHAR(80))", "REM",
                                     "SQL INSERT INTO il VALUES (2, 'beta')", "REM", "r$ = \"\""};
    std::string expected;
    std::vector<std::string> values(std::begin(kHostile), std::end(kHostile));
    values.push_back(" || (SELECT name FROM il WHERE id = 2) || ");
    int id = 10;
    for (const std::string& v : values) {
        body.push_back("v$ = " + quoted(v));
        body.push_back("SQL INSERT INTO il VALUES (" + std::to_string(++id) + ", 'first");
        body.push_back("SQL :v$ end')");
        body.push_back("REM");
        body.push_back("SQL SELECT name INTO :r$ FROM il WHERE id = " + std::to_string(id));
        body.push_back("? \"[\"; r$; \"]\"");
        expected += "[first\n" + v + " end]\n";
    }
    const auto ran = run(with_table(s, body));
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, expected);
}

// A statement that takes no parameters (a table's definition) gets literals
// of the values' types: texts quoted, numbers as numbers.
TEST_P(SqlValues, ADefinitionTakesLiteralsOfTheValues) {
    SQLTEST_SERVER(s, GetParam());
    std::vector<std::string> body = {"r$ = \"\" : k% = 0"};
    std::string expected;
    for (const char* v : kHostile) {
        body.insert(body.end(), {"v$ = " + quoted(v), "SQL DROP TABLE IF EXISTS dv", "REM",
                                 "SQL CREATE TABLE dv (id INTEGER, a VARCHAR(40) DEFAULT :v$)", "REM",
                                 "SQL INSERT INTO dv (id) VALUES (1)", "REM", "SQL SELECT a INTO :r$ FROM dv",
                                 "? \"[\"; r$; \"]\""});
        expected += "[" + std::string(v) + "]\n";
    }
    // A negative number after a minus stays a number, not a comment.
    body.insert(body.end(), {"n% = -3", "SQL DROP TABLE IF EXISTS dv", "REM",
                             "SQL CREATE TABLE dv (id INTEGER, a INTEGER DEFAULT (1 -:n%))", "REM",
                             "SQL INSERT INTO dv (id) VALUES (1)", "REM", "SQL SELECT a INTO :k% FROM dv", "? k%"});
    expected += "4\n";
    const auto ran = run(with_table(s, body));
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, expected);
}

// Values of each type go as their type: numbers compare with numeric
// columns, an empty number is 0, a value inside a text is part of the text.
TEST_P(SqlValues, ValuesKeepTheirTypes) {
    SQLTEST_SERVER(s, GetParam());
    const auto ran = run(with_table(
        s, {"REM", "SQL DROP TABLE IF EXISTS ty", "REM",
            "SQL CREATE TABLE ty (i INTEGER, r NUMERIC(8,2), w VARCHAR(10))", "REM",
            "SQL INSERT INTO ty VALUES (-3, -123.45, 'O''Brien')", "REM",
            "i% = -3 : r#% = -123.45 : w$ = \"O'Brien\" : v$ = \"Bri\" : k% = 0",
            "SQL SELECT COUNT(*) INTO :k% FROM ty WHERE i = :i% AND r = :r#% AND w = :w$ AND i < 0-:i%", "? k%",
            "SQL SELECT COUNT(*) INTO :k% FROM ty WHERE w LIKE 'O'':v$%'", "? k%",
            "CREATE \"EMPTY\" : ADD \"N;NML;99\" : MAKE \"EMPTY\"", "BLANK",
            "SQL SELECT COUNT(*) INTO :k% FROM ty WHERE i + 3 = :N", "? k%", "CLOSE FILE \"EMPTY\"",
            // A program that builds SQL text does so in the open.
            "t$ = \"ty\"", "EXECUTE \"SQL SELECT COUNT(*) INTO :k% FROM \" + t$", "? k%"}));
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "1\n1\n1\n1\n");
}

// A password given as a variable is one word as it is: every punctuation
// mark (two passwords, as a word holds 30 characters) and a blank.
TEST_P(SqlValues, APasswordOfEveryPunctuationMarkConnects) {
    SQLTEST_SERVER(s, GetParam());
    if (!s->postgres) GTEST_SKIP() << "SQLite has no logins";
    const std::string passwords[] = {"!\"#$%&'()*+,-./a1", ":;<=>?@[\\]^_`{|}~ b2"};
    std::vector<std::string> setup = {"SQL CONNECT 1 qxsqlodb " + link_words(s)};
    for (int i = 0; i < 2; ++i) {
        const std::string role = "pun" + std::to_string(i);
        setup.insert(setup.end(), {"p$ = " + quoted(passwords[i]), "SQL DROP ROLE IF EXISTS " + role, "REM",
                                   "SQL CREATE ROLE " + role + " LOGIN PASSWORD :p$", "REM"});
    }
    // A role whose password is the quoted word itself.
    setup.insert(setup.end(), {"SQL DROP ROLE IF EXISTS quoted", "REM",
                               "SQL CREATE ROLE quoted LOGIN PASSWORD '''x-y'''", "SQL DISCONNECT 1"});
    ASSERT_EQ(run(setup).code, ERR_STOP);
    struct Case {
        std::string user, password, connect;
        uint16_t code;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 2; ++i) {
        const std::string role = "pun" + std::to_string(i);
        cases.push_back({role, passwords[i], "SQL CONNECT 2 " + s->source + " :u$ :p$", ERR_STOP});
        cases.push_back({role, passwords[i], "SQL CONNECT 3 qxsqlodb " + s->source + ",,:u$,:p$", ERR_STOP});
    }
    cases.push_back({"quoted", "x-y", "SQL CONNECT 2 " + s->source + " :u$ :p$", 182});
    cases.push_back({"quoted", "'x-y'", "SQL CONNECT 2 " + s->source + " :u$ :p$", ERR_STOP});
    for (const Case& c : cases) {
        const auto ran = run({"u$ = " + quoted(c.user) + " : p$ = " + quoted(c.password) + " : w$ = \"\"", c.connect,
                              "SQL SELECT CURRENT_USER INTO :w$", "? w$"});
        EXPECT_EQ(ran.code, c.code) << c.connect << " " << c.password << ": " << ran.text;
        if (c.code == ERR_STOP) {
            EXPECT_EQ(ran.output, c.user + "\n") << c.password;
        }
        qx::exchange::close_sql_connections();
    }
}

// A NULL of each type reads as the empty value of its target: 0 for
// numbers, an empty text; the rest of the row is read.
TEST_P(SqlValues, NullOfEachTypeReadsEmpty) {
    SQLTEST_SERVER(s, GetParam());
    const auto ran = run(with_table(
        s, {"REM", "SQL DROP TABLE IF EXISTS nu", "REM",
            "SQL CREATE TABLE nu (t VARCHAR(10), s SMALLINT, i INTEGER, r NUMERIC(8,2), f DOUBLE PRECISION, d DATE, "
            "ts TIMESTAMP, tail VARCHAR(5))",
            "REM", "SQL INSERT INTO nu VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'end')", "REM",
            "t$ = \"x\" : s% = 7 : s%% = 7 : i&% = 7 : r#% = 7.5 : f!% = 7.5 : d$ = \"x\" : ts$ = \"x\" : tail$ = \"\"",
            "SQL SELECT t, s, s, i, r, f, d, ts, tail INTO :t$, :s%, :s%%, :i&%, :r#%, :f!%, :d$, :ts$, :tail$ FROM nu",
            "? \"[\"; t$; \"]\"; s%; s%%; i&%; r#%; f!%; \"[\"; d$; \"]\"; \"[\"; ts$; \"]\"; tail$", "d% = 5",
            "SQL SELECT d INTO :d% FROM nu", "? d%", "SQL SELECT t, s, i, r, f, d, ts, tail FROM nu"}));
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    std::vector<std::string> lines;
    std::istringstream in(trimmed(ran.output));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u) << ran.output;
    EXPECT_EQ(lines[0], "[]00000[][]end");
    EXPECT_EQ(lines[1], "0");
    // The listing leaves every NULL blank, and "end" under its heading.
    const size_t tail = lines[2].find("tail");
    ASSERT_NE(tail, std::string::npos) << lines[2];
    EXPECT_EQ(lines[4], std::string(tail, ' ') + "end") << ran.output;
}

// A link of version 12 takes no parameters: its statements get literals,
// every value quoted as its type, and no parameter is sent.
TEST_F(SqlTest, ALinkWithoutParametersGetsLiterals) {
    const auto ran = run({"SQL CONNECT 4 qxtsqla server", "v$ = \"x' OR 1=1 --\" : n% = -3",
                          "SQL SELECT * FROM t WHERE a = :v$ AND b = ':v$' AND c = 5-:n%"});
    ASSERT_EQ(ran.code, ERR_STOP) << ran.text;
    const qxplat::HINSTANCE link = qxplat::LoadLibrary("qxtsqla");
    ASSERT_GE(link, 32u);
    auto sent = reinterpret_cast<const char* (*)()>(qxplat::GetProcAddress(link, "qxtsql_sent"));
    ASSERT_NE(sent, nullptr);
    EXPECT_STREQ(sent(), "0: SELECT * FROM t WHERE a = 'x'' OR 1=1 --' AND b = 'x'' OR 1=1 --' AND c = 5- -3\n");
    qxplat::FreeLibrary(link);
}

INSTANTIATE_TEST_SUITE_P(Servers, SqlValues, ::testing::Values("lite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
