// The fixture of the SQL statement's tests: the main program started with
// the SQL links of the build, programs run through the interpreter against
// the sources of sql_env.h.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "interp_support.h"
#include "qx/fe_sql.h"
#include "shell_support.h"
#include "sql_env.h"

namespace sqlapptest {

class SqlTest : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        qx::fe::sql_link_folder(qxtest::bin_dir().c_str());
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        qxplat::headless::message_box_log();
    }
    void TearDown() override {
        qx::exchange::close_sql_connections();
        qx::exchange::sql::debug_level() = 0;
        qx::fe::sql_link_folder(nullptr);
        ShellTest::TearDown();
    }

    interptest::Ran run(const std::vector<std::string>& lines) { return interptest::run_program(lines); }

    // The connect words of the server link for a server.
    static std::string link_words(const sqltest::Server* s) {
        return s->postgres ? s->source + ",," + s->user + "," + s->password : s->source;
    }
    // The ODBC road's words.
    static std::string odbc_words(const sqltest::Server* s) {
        return s->postgres ? s->source + " " + s->user + " " + s->password : s->source;
    }

    // Connects connection 1 through the server link and makes table t.
    std::vector<std::string> with_table(const sqltest::Server* s, std::vector<std::string> body) {
        std::vector<std::string> lines = {
            "SQL CONNECT 1 qxsqlodb " + link_words(s),
            "SQL DROP TABLE IF EXISTS t",
            "REM each statement ends where a line of another statement follows",
            "SQL CREATE TABLE t (name VARCHAR(20), amount INTEGER, note VARCHAR(10))",
            "REM",
            "SQL INSERT INTO t VALUES ('alpha', 3, 'x'), ('beta', 7, NULL), ('gamma', 12, 'z')",
            "REM",
            "SQL INSERT INTO t VALUES ('O''Brien', 20, 'q')",
        };
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back("SQL DISCONNECT 1");
        return lines;
    }
};

// The text without the blanks that end its lines (fields print at their width).
inline std::string trimmed(const std::string& text) {
    std::string out;
    size_t blanks = 0;
    for (char c : text) {
        if (c == ' ') {
            ++blanks;
            continue;
        }
        if (c != '\n') out.append(blanks, ' ');
        blanks = 0;
        out.push_back(c);
    }
    return out;
}


}  // namespace sqlapptest
