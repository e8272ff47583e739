// SQL bridge and query hooks, with and without the ODBC link.
#include <cstring>
#include <string>

#include "fe_support.h"
#include "qx/fe_sql.h"
#include "qx/fe_storage.h"

namespace {

class SqlBridgeTest : public fetest::SessionTest {
protected:
    // Clears the link folder after each test, so a folder chosen by one test, either the empty one
    // or tests/fakeodbc, does not carry into the next.
    void TearDown() override {
        qx::fe::sql_link_folder(nullptr);
        SessionTest::TearDown();
    }
    void use_fake_link() {
        // Points the bridge at tests/fakeodbc under the binary directory; the sources, lists and
        // answers the later tests expect ("PAYROLL", "STOCK", "login refused") come from the
        // library loaded there.
        qx::fe::sql_link_folder((qxtest::bin_dir() / "tests" / "fakeodbc").c_str());
    }
    // Passes the source name as an address in an integer argument, as u() does for the other
    // bridge calls; flag goes into the eighth argument, which the connection test sets to 5.
    uint16_t connect(const char* source, uint16_t flag = 0) {
        return FILESQLCONNECT(0, session, reinterpret_cast<uintptr_t>(source), 0, 0, 0, 0, flag, 0, 7);
    }
    // The bridge reports failure text through the session's error_text buffer.
    std::string error() const { return session->error_text; }
};

uintptr_t u(const char* s) { return reinterpret_cast<uintptr_t>(s); }

TEST_F(SqlBridgeTest, WithoutTheLinkInItsFolderLoadingFails) {
    // The program's directory holds the real link; an empty folder stands
    // for one without it.
    qx::fe::sql_link_folder(dir().c_str());
    char buffer[64];
    EXPECT_EQ(FILESQLSOURCES(session, buffer, sizeof buffer), 165);
    std::string e = error();
    // The text must at least hold the library's file name before its tail can be compared.
    ASSERT_GE(e.size(), 12u);
    EXPECT_EQ(e.substr(e.size() - 12), "QXODBC30.DLL");
    session->error_text[0] = 0;
    EXPECT_EQ(FILESQLCONNECT(0, session, u("PAYROLL"), 0, 0, 0, 0, 0, 0, 0), 165);
    EXPECT_FALSE(qx::fe::sql_connected());
}

TEST_F(SqlBridgeTest, WithoutAConnectionTheBridgeAndHooksAnswerAtOnce) {
    char buffer[64];
    QXFARPROC info[kSqlInfoEntries] = {};
    // With no connection open, every session-level call gives 185, even FILESQLSETCONN with a zero
    // source name.
    EXPECT_EQ(FILESQLLIST(session, "PAYROLL", buffer), 185);
    EXPECT_EQ(FILESQLDISCONNECT(session, "PAYROLL"), 185);
    EXPECT_EQ(FILESQLINFO(info, 12), 185);
    EXPECT_EQ(FILESQLSETCONN(session, 0, 2), 185);

    FILEOBJECT sql_file{};
    // Gives the hooks a file that carries the bridge's own driver, the kind that prepare accepts
    // once connected; every hook still answers 167 here.
    sql_file.driver = qx::fe::sql_driver();
    FILEOBJECT* files = &sql_file;
    void* stmt = nullptr;
    uint16_t delivered = 0;
    EXPECT_EQ(FILESQLQRYPREPARE(&files, "", &stmt), 167);
    EXPECT_EQ(FILESQLQRYPLAN(stmt, nullptr, &delivered), 167);
    EXPECT_EQ(FILESQLQRYRESET(stmt), 167);
    EXPECT_EQ(FILESQLQRYBEGIN(stmt), 167);
    EXPECT_EQ(FILESQLQRYFETCH(stmt, 1), 167);
    EXPECT_EQ(FILESQLQRYFREE(stmt), 167);
}

TEST_F(SqlBridgeTest, PrepareChecksItsFileFirst) {
    use_fake_link();
    ASSERT_EQ(connect("PAYROLL"), 0);
    FILEOBJECT* none = nullptr;
    void* stmt = nullptr;
    // Both a null entry in the file array and a null array give 44.
    EXPECT_EQ(FILESQLQRYPREPARE(&none, "", &stmt), 44);
    EXPECT_EQ(FILESQLQRYPREPARE(nullptr, "", &stmt), 44);
    FILEOBJECT* native = object("PLAIN");
    // A file with another driver gives 41, and prepare leaves the statement pointer null.
    EXPECT_EQ(FILESQLQRYPREPARE(&native, "", &stmt), 41);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(FILESQLDISCONNECT(session, "PAYROLL"), 0);
}

TEST_F(SqlBridgeTest, AnAbsentLinkFolderGivesCantOpenLibrary) {
    qx::fe::sql_link_folder(dir().c_str());
    char buffer[64];
    EXPECT_EQ(FILESQLSOURCES(session, buffer, sizeof buffer), 165);
    // Only checks that the library's name appears somewhere in the text, not where.
    EXPECT_NE(error().find("QXODBC30.DLL"), std::string::npos);
}

TEST_F(SqlBridgeTest, SourcesLoadTheLinkOnlyForTheCall) {
    use_fake_link();
    char buffer[64] = {};
    EXPECT_EQ(FILESQLSOURCES(session, buffer, sizeof buffer), 0);
    // The names come packed one after another, each ending in a zero byte: "PAYROLL" takes bytes 0
    // to 7, so "STOCK" starts at 8.
    EXPECT_STREQ(buffer, "PAYROLL");
    EXPECT_STREQ(buffer + 8, "STOCK");
    EXPECT_EQ(FILESQLSOURCES(session, buffer, 4), 14);  // the link's own answer
    // The sources call loads the link only for itself: afterwards nothing is connected and
    // FILESQLLIST answers 185 as with no link.
    EXPECT_FALSE(qx::fe::sql_connected());
    EXPECT_EQ(FILESQLLIST(session, "PAYROLL", buffer), 185);
}

TEST_F(SqlBridgeTest, AFailedFirstConnectFreesTheLinkAndKeepsItsText) {
    use_fake_link();
    EXPECT_EQ(connect("BAD"), 172);
    // 172 comes with the link's own failure text copied into error_text.
    EXPECT_EQ(error(), "login refused");
    EXPECT_FALSE(qx::fe::sql_connected());
    // With no other connection open, the failed connect unloads the link, so FILESQLINFO has
    // nothing to ask and gives 185.
    EXPECT_EQ(qx::fe::sql_connection_count(), 0u);
    QXFARPROC info[kSqlInfoEntries] = {};
    EXPECT_EQ(FILESQLINFO(info, 12), 185);
}

TEST_F(SqlBridgeTest, AConnectionServesListInfoOptionsAndQueries) {
    use_fake_link();
    ASSERT_EQ(connect("PAYROLL", 5), 0);
    EXPECT_TRUE(qx::fe::sql_connected());
    EXPECT_EQ(qx::fe::sql_connection_count(), 1u);
    EXPECT_EQ(session->sql_state[10], 1);

    char buffer[64] = {};
    EXPECT_EQ(FILESQLLIST(session, "PAYROLL", buffer), 0);
    EXPECT_STREQ(buffer, "STAFF");
    EXPECT_EQ(FILESQLLIST(session, "NONE", buffer), 172);
    EXPECT_EQ(error(), "no such source");

    QXFARPROC info[kSqlInfoEntries] = {};
    // Only 12 is accepted as the second argument here; 11 gives 41.
    EXPECT_EQ(FILESQLINFO(info, 11), 41);
    ASSERT_EQ(FILESQLINFO(info, 12), 0);
    for (int i = 0; i < kSqlInfoEntries; ++i) {
        ASSERT_NE(info[i], nullptr);
        // Each filled entry is callable and answers 3 plus its slot, so slot 0 gives 3 and slot 1
        // gives 4.
        EXPECT_EQ(reinterpret_cast<uint16_t (*)()>(info[i])(), 3 + i);
    }
    EXPECT_EQ(FILESQLSETCONN(session, u("PAYROLL"), 2), 0);
    // Option 2 is accepted for PAYROLL; option 3 is refused with 41.
    EXPECT_EQ(FILESQLSETCONN(session, u("PAYROLL"), 3), 41);

    FILEOBJECT sql_file{};
    sql_file.driver = qx::fe::sql_driver();
    FILEOBJECT* files = &sql_file;
    void* stmt = nullptr;
    uint16_t delivered = 0;
    ASSERT_EQ(FILESQLQRYPREPARE(&files, "", &stmt), 0);
    EXPECT_NE(stmt, nullptr);
    EXPECT_EQ(FILESQLQRYPLAN(stmt, nullptr, &delivered), 0);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(FILESQLQRYRESET(stmt), 0);
    EXPECT_EQ(FILESQLQRYBEGIN(stmt), 0);
    EXPECT_EQ(FILESQLQRYFETCH(stmt, 1), 0);
    // Fetch with 4 gives 10 where fetch with 1 gave 0.
    EXPECT_EQ(FILESQLQRYFETCH(stmt, 4), 10);
    EXPECT_EQ(FILESQLQRYFREE(stmt), 0);

    EXPECT_EQ(FILESQLDISCONNECT(session, "PAYROLL"), 0);
    EXPECT_FALSE(qx::fe::sql_connected());
    // Once disconnected, the hooks answer 167 as in the test without a connection.
    EXPECT_EQ(FILESQLQRYFETCH(stmt, 1), 167);
}

TEST_F(SqlBridgeTest, DisconnectCountsWhatTheSessionLost) {
    use_fake_link();
    ASSERT_EQ(connect("PAYROLL"), 0);
    ASSERT_EQ(connect("STOCK"), 0);
    EXPECT_EQ(qx::fe::sql_connection_count(), 2u);
    // A failure that leaves the connection: count kept, the name as error text.
    EXPECT_EQ(FILESQLDISCONNECT(session, "KEEP"), 185);
    EXPECT_EQ(error(), "KEEP");
    EXPECT_EQ(qx::fe::sql_connection_count(), 2u);
    // A failed connect with connections open keeps the link; a failure
    // without text leaves the text as it was.
    session->error_text[0] = 0;
    EXPECT_EQ(connect("QUIET"), 172);
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(qx::fe::sql_connected());
    // Dropping one of two connections keeps the link loaded; only the last disconnect unloads it.
    EXPECT_EQ(FILESQLDISCONNECT(session, "STOCK"), 0);
    EXPECT_EQ(qx::fe::sql_connection_count(), 1u);
    EXPECT_TRUE(qx::fe::sql_connected());
    EXPECT_EQ(FILESQLDISCONNECT(session, "PAYROLL"), 0);
    EXPECT_EQ(qx::fe::sql_connection_count(), 0u);
    EXPECT_FALSE(qx::fe::sql_connected());
}

}  // namespace
