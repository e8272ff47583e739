// The SQL example over include/qxfile.h prints the same lines on both servers.
#include <gtest/gtest.h>

#include <string>

#include "sql_env.h"
#include "testsupport.h"

namespace {

const char* const kListing =
    "item                    qty     price\n"
    "Bolt M6                 250      0.12\n"
    "Hammer                    7     12.95\n"
    "Spanner                  12      4.50\n";

std::string run_example(const sqltest::Server& srv) {
    // The example frees the link, which unloads the driver manager and the
    // drivers before a leak check could name them; the links' own memory is
    // checked in this program, which keeps them.
    std::string cmd =
        "ASAN_OPTIONS=detect_leaks=0 " + (qxtest::bin_dir() / "sqlexample").string() + " " + srv.source;
    if (!srv.user.empty()) cmd += " " + srv.user + " " + srv.password;
    std::string out;
    EXPECT_EQ(qxtest::run_command(cmd + " 2>&1", &out), 0) << out;
    return out;
}

TEST(SqlExample, CreatesFillsAndListsATable) {
    SQLTEST_SERVER(srv, "lite");
    EXPECT_EQ(run_example(*srv), kListing);
    EXPECT_EQ(run_example(*srv), kListing);  // and again over the table it made
}

TEST(SqlExample, PrintsTheSameLinesOnPostgreSQL) {
    SQLTEST_SERVER(srv, "postgres");
    EXPECT_EQ(run_example(*srv), kListing);
}

}  // namespace
