// The ODBC link qxodbc30.so through the file engine's SQL bridge, as the main
// program reaches it: sources, connections in the "?" form and by words, the
// twelve entries from FILESQLINFO, tables of a source, character sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qx/fe_sql.h"
#include "qxfile.h"
#include "sql_env.h"
#include "sql_session.h"
#include "testsupport.h"

namespace {

using sqltest::Session;
using sqltest::text_of;

uintptr_t u(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        qx::fe::sql_link_folder(qxtest::bin_dir().c_str());
        ASSERT_EQ(FILEINIT(0, 0, "SQLTEST", 0, 16, 32, &handle), 0);
        session = QXFILE_SESSION(handle);
    }
    void TearDown() override {
        // A test that stopped early leaves no connection to the next.
        for (const sqltest::Server* srv : {sqltest::lite(), sqltest::postgres()})
            if (srv) FILESQLDISCONNECT(session, srv->source.c_str());
        FILETERM(handle);
        qx::fe::sql_link_folder(nullptr);
    }
    // A connection by words, or in the "?" form when user is "?".
    uint16_t connect(const std::string& source, uint16_t charset, const std::string& user,
                     const std::string& secret, uint16_t prompt = 0) {
        completed[0] = 0;
        connection = 0;
        return FILESQLCONNECT(0, session, u(source.c_str()), charset, u(user.c_str()), u(secret.c_str()), 0,
                              prompt, u(completed), u(&connection));
    }
    uint32_t session_count() const {
        const uint8_t* p = session->sql_state + QXSQL_STATE_COUNT;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // The twelve entries of the connected link.
    SQLDRIVERTABLE entries() {
        SQLDRIVERTABLE t{};
        EXPECT_EQ(FILESQLINFO(reinterpret_cast<QXFARPROC*>(&t), 12), 0);
        return t;
    }
    std::string error() const { return session->error_text; }

    uintptr_t handle = QXFILE_NONE;
    FILESESSION* session = nullptr;
    char completed[QXSQL_COMPLETED_SIZE];
    uint16_t connection = 0;
};

TEST_F(EngineTest, SourcesListTheConfiguredDataSources) {
    SQLNAMEENTRY names[8];
    SQLNAMELIST list{names, 8, 0, 0};
    ASSERT_EQ(FILESQLSOURCES(session, &list, sizeof list), 0);
    std::vector<std::string> got;
    for (uint16_t i = 0; i < list.count; ++i) got.push_back(names[i].name);
    std::vector<std::string> want;
    if (sqltest::lite()) want.push_back("QXLITE");
    if (sqltest::postgres()) want.push_back("QXPG");
    EXPECT_EQ(got, want);
    EXPECT_EQ(list.total, list.count);
    // A short list keeps what fits and counts the rest.
    SQLNAMELIST one{names, 1, 0, 0};
    ASSERT_EQ(FILESQLSOURCES(session, &one, sizeof one), 0);
    EXPECT_EQ(one.count, std::min<size_t>(1, want.size()));
    EXPECT_EQ(one.total, want.size());
    EXPECT_EQ(FILESQLSOURCES(session, &one, 4), 41);
    EXPECT_FALSE(qx::fe::sql_connected());
}

TEST_F(EngineTest, AConnectionCountsAndTheLastDisconnectFreesTheLink) {
    SQLTEST_SERVER(srv, "lite");
    ASSERT_EQ(connect(srv->source, QXSQL_OEM, "", ""), 0) << error();
    EXPECT_GE(connection, 1);
    EXPECT_EQ(qx::fe::sql_connection_count(), 1u);
    EXPECT_EQ(session_count(), 1u);
    EXPECT_STREQ(completed, "DSN=QXLITE");
    const uint16_t first = connection;
    EXPECT_EQ(connect(srv->source, QXSQL_OEM, "", ""), 154);  // one per source and session
    connection = first;

    SQLDRIVERTABLE t = entries();
    EXPECT_EQ(t.connect, nullptr);  // connecting goes through the engine
    const void* const* e = reinterpret_cast<const void* const*>(&t);
    for (int i = 1; i < 12; ++i) EXPECT_NE(e[i], nullptr) << "entry " << i;

    Session s{&t, connection};
    s.run("DROP TABLE listed");
    ASSERT_EQ(s.run("CREATE TABLE listed (n integer)"), 0) << s.error();
    SQLNAMEENTRY names[64];
    SQLNAMELIST list{names, 64, 0, 0};
    ASSERT_EQ(FILESQLLIST(session, srv->source.c_str(), &list), 0) << error();
    bool found = false;
    for (uint16_t i = 0; i < list.count; ++i)
        found |= std::string(names[i].name) == "listed" && !names[i].system;
    EXPECT_TRUE(found);
    EXPECT_EQ(FILESQLLIST(session, "OTHER", &list), 185);

    EXPECT_EQ(FILESQLSETCONN(session, u(srv->source.c_str()), QXSQL_ANSI), 0);
    EXPECT_EQ(FILESQLSETCONN(session, u(srv->source.c_str()), 3), 41);
    EXPECT_EQ(FILESQLSETCONN(session, u("OTHER"), QXSQL_ANSI), 185);

    EXPECT_EQ(FILESQLDISCONNECT(session, "OTHER"), 185);
    EXPECT_EQ(error(), "OTHER");
    EXPECT_EQ(FILESQLDISCONNECT(session, srv->source.c_str()), 0);
    EXPECT_EQ(session_count(), 0u);
    EXPECT_FALSE(qx::fe::sql_connected());
    EXPECT_EQ(FILESQLINFO(reinterpret_cast<QXFARPROC*>(&t), 12), 185);
}

TEST_F(EngineTest, TheQuestionFormAsksForALoginAndHidesThePassword) {
    SQLTEST_SERVER(srv, "postgres");
    const std::string wrong = "UID=" + srv->user + ";PWD=not" + srv->password;
    EXPECT_EQ(connect(srv->source, QXSQL_OEM, "?", wrong, 1), 167);
    EXPECT_NE(error().find("password"), std::string::npos) << error();
    EXPECT_EQ(error().find(srv->password), std::string::npos);
    // Without the prompt flag the refusal is an ordinary failure; so is a
    // text without any password.
    EXPECT_EQ(connect(srv->source, QXSQL_OEM, "?", wrong, 0), 182);
    EXPECT_EQ(connect(srv->source, QXSQL_OEM, "?", "", 1), 167);
    EXPECT_FALSE(qx::fe::sql_connected());

    // With the link's trace on (from a connection that keeps the link
    // loaded) the connect text shows without its password.
    const sqltest::Server* other = sqltest::lite();
    uint16_t keeper = 0;
    if (other) {
        ASSERT_EQ(connect(other->source, QXSQL_OEM, "", ""), 0) << error();
        keeper = connection;
        entries().debug(0, 255);
    }
    const std::string right = "UID=" + srv->user + ";PWD={" + srv->password + "}";
    ::testing::internal::CaptureStderr();
    const uint16_t answer = connect(srv->source, QXSQL_OEM, "?", right, 1);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(answer, 0) << error();
    if (other) {
        EXPECT_NE(trace.find("connect DSN=QXPG;UID=" + srv->user), std::string::npos) << trace;
        EXPECT_EQ(trace.find(srv->password), std::string::npos) << trace;
        entries().debug(0, 0);
        entries().debug(connection, 0);
        EXPECT_NE(keeper, connection);
        EXPECT_EQ(FILESQLDISCONNECT(session, other->source.c_str()), 0);
    }
    const std::string done = completed;
    EXPECT_NE(done.find("DSN=QXPG"), std::string::npos) << done;
    EXPECT_NE(done.find("UID=" + srv->user), std::string::npos) << done;
    EXPECT_EQ(done.find("PWD"), std::string::npos) << done;
    EXPECT_EQ(done.find(srv->password), std::string::npos) << done;
    SQLDRIVERTABLE t = entries();
    Session s{&t, connection};
    EXPECT_EQ(s.scalar("SELECT 41 + 1"), 42);
    EXPECT_EQ(FILESQLDISCONNECT(session, srv->source.c_str()), 0);

    // The completed text connects again once a password is added (the
    // login dialog's road goes by words).
    ASSERT_EQ(connect(srv->source, QXSQL_OEM, "?", done + ";PWD=" + srv->password, 1), 0) << error();
    EXPECT_EQ(FILESQLDISCONNECT(session, srv->source.c_str()), 0);
    ASSERT_EQ(connect(srv->source, QXSQL_OEM, srv->user, srv->password), 0) << error();
    EXPECT_EQ(FILESQLDISCONNECT(session, srv->source.c_str()), 0);
    EXPECT_FALSE(qx::fe::sql_connected());
}

TEST_F(EngineTest, ConnectTextsThatCouldLoadCodeOrAddPairsAreRefused) {
    SQLTEST_SERVER(srv, "lite");
    const char* texts[] = {
        "DRIVER=/tmp/evil.so",
        "Driver={/tmp/evil.so}",
        "SETUP=/tmp/evil.so",
        "FILEDSN=/tmp/x.dsn",
        "SAVEFILE=/tmp/x.dsn",
        "LoadExt=/tmp/ext.so",
        "UID={a;Database=/tmp/other.db}",
        "DSN=ANOTHER",
        "UID={unclosed",
        "garbage",
    };
    for (const char* text : texts) {
        EXPECT_EQ(connect(srv->source, QXSQL_OEM, "?", text, 1), 183) << text;
        EXPECT_FALSE(error().empty()) << text;
    }
    EXPECT_FALSE(qx::fe::sql_connected());
    // A registered driver's name and the source's own name are fine.
    ASSERT_EQ(connect(srv->source, QXSQL_OEM, "?", "DSN=qxlite;DRIVER=SQLite3;UID={a}}b}", 1), 0) << error();
    EXPECT_EQ(FILESQLDISCONNECT(session, srv->source.c_str()), 0);
}

class EngineCharsetTest : public EngineTest, public ::testing::WithParamInterface<std::string> {};

// Text crosses the driver as characters of the connection's set: OEM "Ä"
// (0x8E) under set 2, ANSI "Ä" (0xC4) under set 1, one character on the
// server either way.
TEST_P(EngineCharsetTest, TheConnectionsSetDecidesTheBytes) {
    SQLTEST_SERVER(srv, GetParam());
    ASSERT_EQ(connect(srv->source, QXSQL_OEM, srv->user, srv->password), 0) << error();
    SQLDRIVERTABLE t = entries();
    Session s{&t, connection};
    s.run("DROP TABLE umlauts");
    ASSERT_EQ(s.run("CREATE TABLE umlauts (n integer, name varchar(10))"), 0) << s.error();
    ASSERT_EQ(s.run("INSERT INTO umlauts VALUES (1, '\x8E')"), 0) << s.error();
    ASSERT_EQ(FILESQLSETCONN(session, u(srv->source.c_str()), QXSQL_ANSI), 0);
    ASSERT_EQ(s.run("INSERT INTO umlauts VALUES (2, '\xC4')"), 0) << s.error();
    struct Case {
        uint16_t charset;
        const char* bytes;
    } cases[] = {{QXSQL_ANSI, "\xC4"}, {QXSQL_OEM, "\x8E"}};
    for (const Case& c : cases) {
        ASSERT_EQ(FILESQLSETCONN(session, u(srv->source.c_str()), c.charset), 0);
        ASSERT_EQ(s.run("SELECT name FROM umlauts ORDER BY n"), QXSQL_RESULT) << s.error();
        EXPECT_EQ(s.texts(0), (std::vector<std::string>{c.bytes, c.bytes})) << c.charset;
    }
    EXPECT_EQ(FILESQLDISCONNECT(session, srv->source.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, EngineCharsetTest, ::testing::Values("lite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
