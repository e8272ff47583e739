// The databases the SQL link tests run against: an odbcinst.ini and an
// odbc.ini written in a private folder (ODBCSYSINI, ODBCINI), an SQLite
// source whose database is a file there, and a PostgreSQL source served by a
// private cluster that listens only on a Unix socket in that folder.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "qx/sqllink.h"

namespace sqltest {

struct Server {
    std::string source;  // data source name
    std::string user;    // login (PostgreSQL)
    std::string password;
    bool postgres = false;
};

// The SQLite source (always there when its driver is installed).
const Server* lite();
// The PostgreSQL source, or null when its tools are missing or it did not
// start; why() tells which.
const Server* postgres();
const std::string& why_no_postgres();
const std::string& why_no_lite();

// Folder of the configuration and the SQLite database.
const std::string& folder();

// The server link (qxsqlodb.so) as the main program loads it.
struct Link {
    SQLDRIVERTABLE t{};
    QXSQLVERSIONPROC version = nullptr;
};
const Link& server_link();

// Server parameter for value-parameterised tests: "lite" or "postgres";
// skips the test when that server is not there.
const Server* server_or_skip(const std::string& which);

}  // namespace sqltest

#define SQLTEST_SERVER(var, which)                                                     \
    const sqltest::Server* var = sqltest::server_or_skip(which);                       \
    if (!var) {                                                                        \
        GTEST_SKIP() << (which == std::string("postgres") ? sqltest::why_no_postgres() \
                                                          : sqltest::why_no_lite());   \
    }                                                                                  \
    static_assert(true)
