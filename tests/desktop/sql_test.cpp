// The SQL Connection dialog of "SQL ?" on a desktop: keys move between its
// fields and type a data source, a click on OK connects through the server
// link, and the program lists what the server answers. File, Open, SQL
// Table opens a table of a source as the window's file.
#include <glob.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

struct Place {
    int x, y;
};
constexpr Place kConnectOk{146, 243};      // OK of the SQL Connection dialog
constexpr Place kStartBoxOk{515, 352};     // OK of the box at the start
constexpr Place kConnectionsOk{269, 261};  // OK of SQL Connections
constexpr Place kTableOk{95, 210};         // OK of Open SQL Table

std::string click_at(Place a) {
    return "mousemove " + std::to_string(a.x) + " " + std::to_string(a.y) + " click 1";
}

std::string sqlite_driver() {
    std::string found;
    for (const char* p : {"/usr/lib/*/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"}) {
        glob_t g{};
        if (::glob(p, 0, nullptr, &g) == 0 && g.gl_pathc) found = g.gl_pathv[0];
        ::globfree(&g);
        if (!found.empty()) break;
    }
    return found;
}

}  // namespace

TEST_F(DesktopTest, TheSqlConnectionDialogTakesKeysAndAClick) {
    const std::string driver = sqlite_driver();
    if (driver.empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    write("odbcinst.ini", "[SQLite3]\nDriver=" + driver + "\n");
    write("odbc.ini", "[QXLITE]\nDriver=SQLite3\nDatabase=" + (dir() / "lite.db").string() + "\n");
    write("win/QX30.INI", "[Quaxel]\nUsername=ANNA\n");
    write("SQLQ.QXP", "SQL ?\nSQL SELECT 'linked' AS said\nWAIT k$\n");
    Process qx = start({"SQLQ.QXP"}, {{"ODBCSYSINI", dir().string()}, {"ODBCINI", (dir() / "odbc.ini").string()}});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "sql-connection"));
    // From the library's box to the server's field, and the source typed.
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "type QXLITE"));
    ASSERT_TRUE(xdo(x(), click_at(kConnectOk)));
    ASSERT_TRUE(shows(x(), "sql-connected"));
    end_with(qx, SIGTERM);
    EXPECT_NE(read("win/QX30.INI").find("Sserver=QXLITE"), std::string::npos) << read("win/QX30.INI");
}

// File, Open, SQL Table by keys and clicks: with no source connected the
// command offers SQL Connections first; the source connected there, the
// table chosen in Open SQL Table and OK clicked, the window shows the
// table's first record in key order.
TEST_F(DesktopTest, OpenSqlTableByKeysAndClicks) {
    const std::string driver = sqlite_driver();
    if (driver.empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    write("odbcinst.ini", "[SQLite3]\nDriver=" + driver + "\n");
    write("odbc.ini", "[QXLITE]\nDriver=SQLite3\nDatabase=" + (dir() / "lite.db").string() + "\n");
    const std::map<std::string, std::string> odbc{{"ODBCSYSINI", dir().string()},
                                                  {"ODBCINI", (dir() / "odbc.ini").string()}};
    write("MAKE.QXP",
          "SQL CONNECT 1 QXLITE\nSQL CREATE TABLE picked (a INTEGER PRIMARY KEY, b VARCHAR(8))\nREM\n"
          "SQL INSERT INTO picked VALUES (2, 'two'), (1, 'one')\nREM\nSQL DISCONNECT 1\n");
    auto headless = odbc;
    headless["QX_DISPLAY"] = "headless";
    Process make = start({"MAKE.QXP"}, headless);
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({}, odbc);
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "start"));
    ASSERT_TRUE(xdo(x(), click_at(kStartBoxOk)));
    ASSERT_TRUE(shows(x(), "idle"));
    ASSERT_TRUE(xdo(x(), "key alt+f o q"));
    ASSERT_TRUE(shows(x(), "sqltable-sources"));
    ASSERT_TRUE(xdo(x(), "key alt+d Home alt+n"));
    ASSERT_TRUE(shows(x(), "sqltable-connected"));
    ASSERT_TRUE(xdo(x(), click_at(kConnectionsOk)));
    ASSERT_TRUE(shows(x(), "sqltable-dialog"));
    ASSERT_TRUE(xdo(x(), "type picked"));
    ASSERT_TRUE(xdo(x(), click_at(kTableOk)));
    ASSERT_TRUE(shows(x(), "sqltable-opened"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
