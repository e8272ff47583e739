// The twelve driver entries on SQLite and PostgreSQL, through the server link
// qxsqlodb.so as the main program loads it, and through the same core acting
// as a driver without scrollable cursors.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core.h"
#include "qx/fe_sql.h"
#include "sql_env.h"
#include "sql_session.h"

namespace {

using sqltest::Columns;
using sqltest::Session;
using sqltest::text_of;

// The core of this test program, without scrollable cursors: every row is
// kept by the link.
uint16_t forward_only_connect(uintptr_t, uintptr_t, uint16_t, const char* server, const char* database,
                              const char* user, const char* password) {
    // A nonzero code from connect_words is the caller's answer, and the unconnected Connection is
    // freed on return; only a connected one goes into the session table, whose add gives the
    // handle.
    auto c = std::make_unique<qx::sqllink::Connection>(QXSQL_OEM);
    if (uint16_t e = c->connect_words(server, database, user, password)) return e;
    return qx::sqllink::sessions().add(std::move(c));
}
// A cancel only tells the connection to cancel and keeps its handle; every other code removes the
// session. The answer is 0 in both cases.
uint16_t forward_only_end(uint16_t handle, uint16_t code) {
    if (code == QXSQL_CANCEL) {
        if (auto* c = qx::sqllink::sessions().find(handle)) c->cancel();
    } else {
        qx::sqllink::sessions().remove(handle);
    }
    return 0;
}
// The slots are in the same order as the twelve ordinals the server link exports. Only connect and
// end are this program's own, so every other entry runs the core's code on sessions made by
// forward_only_connect.
const SQLDRIVERTABLE kForwardOnly = {forward_only_connect, SQLDRVSEND,    SQLDRVEXECUTE,    SQLDRVDESCRIBE,
                                     SQLDRVFETCH,          SQLDRVGETDATA, SQLDRVTABLE,      SQLDRVOPTION,
                                     SQLDRVERROR,          SQLDRVDEBUG,   forward_only_end, SQLDRVCOUNT};

// Each case runs on the server named by its parameter ("lite" or "postgres") with a fresh session
// through the loaded server link, and that session is ended in TearDown.
class LinkTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        srv = sqltest::server_or_skip(GetParam());
        if (!srv)
            GTEST_SKIP() << (GetParam() == "postgres" ? sqltest::why_no_postgres() : sqltest::why_no_lite());
        // A null connect slot means qxsqlodb.so did not load, because the slots are filled only
        // when LoadLibrary succeeds.
        s.t = &sqltest::server_link().t;
        ASSERT_NE(s.t->connect, nullptr);
        connect();
    }
    void TearDown() override {
        // Only a real handle is ended: 0 means none was made, and values from QXSQL_FAILED up are
        // error codes from connect rather than handles.
        if (s.h && s.h < QXSQL_FAILED) s.t->end(s.h, QXSQL_END_SESSION);
    }
    void connect() {
        // An empty database word keeps the database named in the data source.
        s.h = s.t->connect(0, 0, 0, srv->source.c_str(), "", srv->user.c_str(), srv->password.c_str());
        ASSERT_LT(s.h, QXSQL_FAILED) << link_error();
    }
    // Handle 0 holds the text of the last failed connect, as
    // ABadSourceGivesTheDriversTextForHandleZero shows.
    std::string link_error() const {
        char buf[QXSQL_ERROR_SIZE] = {};
        s.t->error(0, buf);
        return buf;
    }
    void exec(const std::string& sql) { ASSERT_EQ(s.run(sql), 0) << sql << ": " << s.error(); }
    // The drop may fail when the table does not exist yet, so only the create must succeed.
    void fresh(const std::string& table, const std::string& columns) {
        s.run("DROP TABLE \"" + table + "\"");
        exec("CREATE TABLE \"" + table + "\" (" + columns + ")");
    }
    bool pg() const { return srv->postgres; }

    const sqltest::Server* srv = nullptr;
    Session s;
};

// The low byte of the version word flags parameter support and the high byte must not pass 0x80.
// The twelve entries are read as consecutive pointers and numbered as the ordinals 3 to 14 they
// were loaded from.
TEST(ServerLink, AnswersItsVersionAndServesEveryEntry) {
    const auto& link = sqltest::server_link();
    ASSERT_NE(link.version, nullptr);
    uint16_t v = link.version();
    EXPECT_EQ(v & 0xFF, QXSQL_VERSION_PARAMETERS);  // it takes parameters
    EXPECT_LE(v >> 8, 0x80);
    const void* const* entries = reinterpret_cast<const void* const*>(&link.t);
    for (int i = 0; i < 12; ++i) EXPECT_NE(entries[i], nullptr) << "ordinal " << i + 3;
}

// For each bad source, connect and error(0) give the same code, and the driver's text names the
// cause. A handle never handed out answers QXSQL_NOT_CONNECTED to both error and send.
TEST(ServerLink, ABadSourceGivesTheDriversTextForHandleZero) {
    const auto& t = sqltest::server_link().t;
    struct Case {
        const char* source;
        uint16_t code;
        const char* text;
    } cases[] = {
        {"NOSUCHSOURCE", QXSQL_FAILED, "Data source name not found"},
        {"A};B", QXSQL_BAD_CONNECT, "Invalid data source name"},
        {"", QXSQL_BAD_CONNECT, "No data source name"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.connect(0, 0, 0, c.source, "", "u", "p"), c.code) << c.source;
        char buf[QXSQL_ERROR_SIZE] = {};
        EXPECT_EQ(t.error(0, buf), c.code);
        EXPECT_NE(std::string(buf).find(c.text), std::string::npos) << buf;
    }
    char buf[QXSQL_ERROR_SIZE];
    EXPECT_EQ(t.error(31999, buf), QXSQL_NOT_CONNECTED);
    EXPECT_EQ(t.send(31999, "x", 1, 0), QXSQL_NOT_CONNECTED);
}

// Widths include room for the sign. For example, smallint has 5 digits and width 6 (as in -32768),
// and integer has 10 digits and width 11. On PostgreSQL, numeric(8,2) gives 6 integer digits and 2
// decimals in width 10.
TEST_P(LinkTest, DescribesAndReadsEveryKindOfColumn) {
    fresh("kinds", "t varchar(20), i smallint, l integer, x text, n numeric(8,2), d date, s timestamp");
    exec(
        "INSERT INTO kinds VALUES ('Smith', 12, 70000, 'a long note', 3.25, '1993-12-31', '1993-12-31 "
        "23:59:58')");
    ASSERT_EQ(s.run("SELECT t, i, l, x, n, d, s FROM kinds"), QXSQL_RESULT) << s.error();
    struct Expect {
        const char* name;
        uint8_t type;
        uint16_t length;
        uint8_t width, int_digits, decimals;
    };
    // SQLite's driver reports a numeric column as a double without its scale.
    const Expect number =
        pg() ? Expect{"n", QXSQL_NUMBER, 10, 10, 6, 2} : Expect{"n", QXSQL_NUMBER, 14, 14, 10, 2};
    const Expect expect[] = {
        {"t", QXSQL_TEXT, 20, 20, 0, 0},
        {"i", QXSQL_INTEGER, 6, 6, 5, 0},
        {"l", QXSQL_LONG, 11, 11, 10, 0},
        {"x", QXSQL_TEXT, QXSQL_LONG_LENGTH, QXSQL_LONG_WIDTH, 0, 0},
        number,
        {"d", QXSQL_DATE, 10, 10, 0, 0},
        {"s", QXSQL_TIME, 19, 19, 0, 0},
    };
    ASSERT_EQ(s.cols.size(), std::size(expect));
    for (size_t i = 0; i < std::size(expect); ++i) {
        const SQLCOLUMN& c = s.cols[i];
        const Expect& e = expect[i];
        EXPECT_STREQ(c.name, e.name);
        EXPECT_EQ(c.type, e.type) << e.name;
        EXPECT_EQ(c.length, e.length) << e.name;
        EXPECT_EQ(c.width, e.width) << e.name;
        EXPECT_EQ(c.int_digits, e.int_digits) << e.name;
        EXPECT_EQ(c.decimals, e.decimals) << e.name;
    }
    ASSERT_EQ(s.fetch(), QXSQL_ROW) << s.error();
    // A nonzero indicator marks a column that holds a value; NullGivesIndicatorZeroAndAZeroedValue
    // shows 0 for null.
    for (size_t i = 0; i < s.cols.size(); ++i) EXPECT_NE(s.cols[i].indicator, 0) << i;
    EXPECT_EQ(text_of(s.cols[0]), "Smith");
    EXPECT_EQ(s.cols[1].value.i16, 12);
    EXPECT_EQ(s.cols[2].value.i32, 70000);
    EXPECT_EQ(text_of(s.cols[3]), "a long note");
    EXPECT_DOUBLE_EQ(s.cols[4].value.real, 3.25);
    // Day numbers as the file engine counts them.
    const uint16_t parts[3] = {1993, 12, 31};
    EXPECT_EQ(s.cols[5].value.i32, FILEDATETODAYS(nullptr, parts));
    EXPECT_STREQ(s.cols[5].text, "1993-12-31");
    // A timestamp's number is milliseconds since midnight: ((23*60+59)*60+58)*1000 = 86398000. Its
    // date appears only in the text.
    EXPECT_EQ(s.cols[6].value.i32, ((23 * 60 + 59) * 60 + 58) * 1000);
    EXPECT_STREQ(s.cols[6].text, "1993-12-31 23:59:58");
    // The table holds one row, so a second fetch finds no more.
    EXPECT_EQ(s.fetch(), QXSQL_NO_MORE);
}

TEST_P(LinkTest, NullGivesIndicatorZeroAndAZeroedValue) {
    fresh("nulls", "t varchar(5), n integer, d date");
    exec("INSERT INTO nulls VALUES (NULL, NULL, NULL)");
    ASSERT_EQ(s.run("SELECT t, n, d FROM nulls"), QXSQL_RESULT) << s.error();
    // The row is fetched through the table directly, so each column is read only by the getdata in
    // the loop below.
    ASSERT_EQ(s.t->fetch(s.h, 1, 0), QXSQL_ROW);
    for (uint16_t i = 0; i < 3; ++i) {
        SQLCOLUMN& c = s.cols[i];
        // The filler byte and indicator 7 make sure getdata has written both the value and the
        // indicator, rather than leaving them as they were.
        std::memset(&c.value, 0x5A, sizeof c.value);
        c.indicator = 7;
        s.t->getdata(s.h, uint16_t(i + 1), &c);
        EXPECT_EQ(c.indicator, 0) << i;
        SQLVALUE zero;
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&c.value, &zero, sizeof zero), 0) << i;
    }
}

TEST_P(LinkTest, CatalogueRequestsListTablesAndColumns) {
    fresh("cat_t", "first_col integer, second_col varchar(10)");
    // The table list has three columns, with the table name in the second (index 1).
    ASSERT_EQ(s.run("", QXSQL_SEND_TABLES), QXSQL_RESULT) << s.error();
    ASSERT_EQ(s.cols.size(), 3u);
    std::vector<std::string> tables = s.texts(1);
    EXPECT_NE(std::find(tables.begin(), tables.end(), "cat_t"), tables.end());
    ASSERT_EQ(s.run("cat_t", QXSQL_SEND_COLUMNS), QXSQL_RESULT) << s.error();
    // A columns request answers one row per column, with the column name in the first result
    // column.
    EXPECT_EQ(s.texts(0), (std::vector<std::string>{"first_col", "second_col"}));
    // "_" is no wildcard: a table of another name is not listed.
    fresh("catXt", "other integer");
    ASSERT_EQ(s.run("cat_t", QXSQL_SEND_COLUMNS), QXSQL_RESULT) << s.error();
    EXPECT_EQ(s.texts(0).size(), 2u);
    // The database list has a single column.
    ASSERT_EQ(s.run("", QXSQL_SEND_DATABASES), QXSQL_RESULT) << s.error();
    EXPECT_EQ(s.cols.size(), 1u);
}

TEST_P(LinkTest, PiecesJoinIntoOneStatement) {
    fresh("pieces", "n integer");
    exec("INSERT INTO pieces VALUES (4)");
    for (const char* piece : {"SELECT n", "FROM pieces", "WHERE n = 4"})
        ASSERT_EQ(s.t->send(s.h, piece, uint16_t(std::strlen(piece)), 0), 0);
    uint16_t n = 0;
    EXPECT_EQ(s.t->execute(s.h, &n), QXSQL_RESULT) << s.error();
    EXPECT_EQ(n, 1);
    // Pieces past 65535 bytes in all are refused, and nothing of them stays.
    const std::string half(40000, ' ');
    EXPECT_EQ(s.t->send(s.h, half.data(), uint16_t(half.size()), 0), 0);
    EXPECT_EQ(s.t->send(s.h, half.data(), uint16_t(half.size()), 0), QXSQL_TOO_LONG);
    EXPECT_EQ(s.t->execute(s.h, &n), QXSQL_FAILED);
}

TEST_P(LinkTest, CountGivesTheRowsAStatementChanged) {
    fresh("counted", "n integer");
    exec("INSERT INTO counted VALUES (1), (2), (3), (4), (5)");
    exec("UPDATE counted SET n = n + 10 WHERE n <= 3");
    // Starting at -5 shows that count writes the value. The UPDATE matches rows 1, 2 and 3.
    int32_t count = -5;
    EXPECT_EQ(s.t->count(s.h, &count), 0);
    EXPECT_EQ(count, 3);
}

TEST_P(LinkTest, ASyntaxErrorGivesTheServersText) {
    EXPECT_EQ(s.run("SELEC 1 FROM nowhere"), QXSQL_FAILED);
    char buf[QXSQL_ERROR_SIZE];
    // error on the session handle returns the same code the statement gave, together with the
    // server's text.
    EXPECT_EQ(s.t->error(s.h, buf), QXSQL_FAILED);
    EXPECT_NE(std::string(buf).find("syntax error"), std::string::npos) << buf;
    // The session goes on.
    EXPECT_EQ(s.scalar("SELECT 1"), 1);
}

TEST_P(LinkTest, ATenThousandCharacterTextArrivesWhole) {
    fresh("longs", "x text");
    std::string big;
    // The letters a to z repeat until the string reaches 10000 bytes.
    for (int i = 0; big.size() < 10000; ++i) big += char('a' + i % 26);
    exec("INSERT INTO longs VALUES ('" + big + "')");
    ASSERT_EQ(s.run("SELECT x FROM longs"), QXSQL_RESULT) << s.error();
    ASSERT_EQ(s.t->fetch(s.h, 1, 0), QXSQL_ROW);
    SQLCOLUMN& c = s.cols[0];
    s.t->getdata(s.h, 1, &c);
    // Indicator -1 with the whole text means the value came in one call. The next call finds
    // nothing left and gives indicator 0.
    EXPECT_EQ(c.indicator, -1);
    EXPECT_EQ(text_of(c), big);
    s.t->getdata(s.h, 1, &c);  // nothing is left
    EXPECT_EQ(c.indicator, 0);
    // A null column pointer is accepted.
    s.t->getdata(s.h, 1, nullptr);
    EXPECT_EQ(s.t->fetch(s.h, 1, 0), QXSQL_NO_MORE);

    // Past 65535 bytes a long value comes in pieces.
    exec("DELETE FROM longs");
    // Both forms build 35000 copies of "ab", which is 70000 bytes. For SQLite,
    // hex(zeroblob(35000)) gives 70000 zeros, and each "00" becomes "ab".
    exec(std::string("INSERT INTO longs VALUES (") +
         (pg() ? "repeat('ab', 35000)" : "replace(hex(zeroblob(35000)), '00', 'ab')") + ")");
    ASSERT_EQ(s.run("SELECT x FROM longs"), QXSQL_RESULT) << s.error();
    ASSERT_EQ(s.t->fetch(s.h, 1, 0), QXSQL_ROW);
    std::string whole;
    std::vector<uint16_t> pieces;
    // Reading stops at the first call with indicator 0; the cap of four calls bounds the loop if
    // that never comes. 70000 bytes arrive as 65535 and then 4465.
    for (int i = 0; i < 4; ++i) {
        s.t->getdata(s.h, 1, &c);
        if (!c.indicator) break;
        pieces.push_back(c.value.str.len);
        whole += text_of(c);
    }
    EXPECT_EQ(pieces, (std::vector<uint16_t>{65535, 70000 - 65535}));
    EXPECT_EQ(whole.size(), 70000u);
    EXPECT_EQ(whole.find_first_not_of("ab"), std::string::npos);
}

TEST_P(LinkTest, EndingTheSessionFreesItsHandle) {
    uint16_t old = s.h;
    // After end, the old number answers QXSQL_NOT_CONNECTED.
    EXPECT_EQ(s.t->end(s.h, QXSQL_END_SESSION), 0);
    char buf[QXSQL_ERROR_SIZE];
    EXPECT_EQ(s.t->error(old, buf), QXSQL_NOT_CONNECTED);
    // s.h is cleared first so the ASSERT in connect sees the new handle.
    s.h = 0;
    connect();
    EXPECT_EQ(s.h, old);  // the lowest free number
}

TEST_P(LinkTest, CancelDropsTheResult) {
    ASSERT_EQ(s.run("SELECT 1"), QXSQL_RESULT);
    EXPECT_EQ(s.t->end(s.h, QXSQL_CANCEL), 0);
    // A cancel drops the pending result, so fetch fails. execute also fails because no statement
    // pieces are waiting.
    EXPECT_EQ(s.t->fetch(s.h, 1, 0), QXSQL_FAILED);
    EXPECT_EQ(s.t->execute(s.h, nullptr), QXSQL_FAILED);  // nothing sent
}

TEST_P(LinkTest, OptionsAndTransactions) {
    fresh("opts", "n integer");
    struct Case {
        const char* option;
        uint16_t code;
    } cases[] = {
        {"TIMEOUT=5", 0},
        {"timeout = 0", 0},
        {"AUTOCOMMIT=OFF", 0},
        {"COMMIT", 0},
        {"ROLLBACK", 0},
        {"AUTOCOMMIT=ON", 0},
        {"TIMEOUT=x", QXSQL_BAD_OPTION},
        {"AUTOCOMMIT=MAYBE", QXSQL_BAD_OPTION},
        {"COMMIT=1", QXSQL_BAD_OPTION},
        {"FLUSH", QXSQL_BAD_OPTION},
        {"", QXSQL_BAD_OPTION},
    };
    // Option names take either case and spaces around "=". A non-numeric timeout, an autocommit
    // value other than ON or OFF, a value after COMMIT, an unknown word and an empty text are all
    // refused.
    for (const Case& c : cases) EXPECT_EQ(s.t->option(s.h, c.option), c.code) << c.option;
    ASSERT_EQ(s.t->option(s.h, "AUTOCOMMIT=OFF"), 0);
    // With autocommit off, row 1 is rolled back and row 2 is committed, so exactly one row
    // remains.
    exec("INSERT INTO opts VALUES (1)");
    ASSERT_EQ(s.t->option(s.h, "ROLLBACK"), 0) << s.error();
    exec("INSERT INTO opts VALUES (2)");
    ASSERT_EQ(s.t->option(s.h, "COMMIT"), 0) << s.error();
    ASSERT_EQ(s.t->option(s.h, "AUTOCOMMIT=ON"), 0);
    EXPECT_EQ(s.scalar("SELECT count(*) FROM opts"), 1);
}

// "order" is a keyword and "my table" has a space, so both must be quoted. The first row's text is
// SQL that would drop sentinel if it were pasted into the statement; it must be stored as data.
TEST_P(LinkTest, TableTransferQuotesNamesAndBindsValues) {
    fresh("sentinel", "n integer");
    s.run("DROP TABLE \"my table\"");
    Columns cols(4);
    auto set = [&](size_t i, const char* name, uint8_t type, uint16_t length, uint8_t digits,
                   uint8_t decimals) {
        std::strcpy(cols[i].name, name);
        cols[i].type = type;
        cols[i].length = length;
        cols[i].int_digits = digits;
        cols[i].decimals = decimals;
    };
    set(0, "order", QXSQL_TEXT, 40, 0, 0);
    set(1, "qty", QXSQL_LONG, 11, 10, 0);
    set(2, "price", QXSQL_NUMBER, 10, 6, 2);
    set(3, "due", QXSQL_DATE, 10, 0, 0);
    // Room for the 40-byte column plus the terminator.
    char text[41];
    int32_t qty = 0;
    double price = 0;
    int32_t due = 0;
    // value.field points at the caller's variables, and each QXSQL_INSERT reads them as they are
    // at that call. Rows are therefore given by rewriting the variables.
    const void* values[] = {text, &qty, &price, &due};
    for (size_t i = 0; i < 4; ++i) {
        cols[i].value.field = values[i];
        // -1 marks a value; the second row sets 0 on due to store a null.
        cols[i].indicator = -1;
    }
    // The transfer runs in three calls: create plus begin, one insert per row, then end.
    ASSERT_EQ(s.t->table(s.h, "my table", cols.first(), QXSQL_CREATE | QXSQL_BEGIN_INSERT), 0) << s.error();
    const uint16_t parts[3] = {2001, 2, 3};
    struct Row {
        const char* order;
        int32_t qty;
        double price;
        bool null_due;
    } rows[] = {{"x'); DROP TABLE sentinel; --", 7, 12.5, false}, {"plain", -3, 0.25, true}};
    for (const Row& r : rows) {
        std::strcpy(text, r.order);
        qty = r.qty;
        price = r.price;
        due = FILEDATETODAYS(nullptr, parts);
        cols[3].indicator = r.null_due ? 0 : -1;
        ASSERT_EQ(s.t->table(s.h, "my table", cols.first(), QXSQL_INSERT), 0) << s.error();
    }
    ASSERT_EQ(s.t->table(s.h, "my table", cols.first(), QXSQL_END_INSERT), 0) << s.error();

    // Sorting by qty DESC gives 7 then -3, the same order as rows.
    ASSERT_EQ(s.run("SELECT \"order\", qty, price, due FROM \"my table\" ORDER BY qty DESC"), QXSQL_RESULT)
        << s.error();
    for (const Row& r : rows) {
        ASSERT_EQ(s.fetch(), QXSQL_ROW) << s.error();
        EXPECT_EQ(text_of(s.cols[0]), r.order);
        EXPECT_EQ(s.cols[1].value.i32, r.qty);
        EXPECT_DOUBLE_EQ(s.cols[2].value.real, r.price);
        EXPECT_EQ(s.cols[3].indicator == 0, r.null_due);
        if (!r.null_due) {
            EXPECT_STREQ(s.cols[3].text, "2001-02-03");
        }
    }
    // The count only succeeds if sentinel still exists, and it was left empty.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM sentinel"), 0);  // still there
}

TEST_P(LinkTest, AnUnfinishedTransferLeavesNoTable) {
    s.run("DROP TABLE half");
    Columns cols(1);
    std::strcpy(cols[0].name, "n");
    cols[0].type = QXSQL_LONG;
    int32_t n = 5;
    cols[0].value.field = &n;
    cols[0].indicator = -1;
    ASSERT_EQ(s.t->table(s.h, "half", cols.first(), QXSQL_CREATE | QXSQL_BEGIN_INSERT), 0) << s.error();
    ASSERT_EQ(s.t->table(s.h, "half", cols.first(), QXSQL_INSERT), 0) << s.error();
    // Another statement before the end of inserting rolls it all back.
    EXPECT_EQ(s.run("SELECT count(*) FROM half"), QXSQL_FAILED);
    EXPECT_EQ(s.t->table(s.h, "half", cols.first(), QXSQL_END_INSERT), QXSQL_FAILED);
}

TEST_P(LinkTest, OemBytesReachTheServerAsCharacters) {
    fresh("chars", "n integer, name varchar(10)");
    // "Ä" in the OEM page; and the ANSI byte of "Ä" that a caller working in
    // ANSI would send, which must come back as it went.
    const std::string bytes[] = {"\x8E", "\xC4"};
    for (int i = 0; i < 2; ++i)
        exec("INSERT INTO chars VALUES (" + std::to_string(i) + ", '" + bytes[i] + "')");
    // Each name must come back byte for byte and as one character on the server. The length's
    // column type differs between drivers, so both number kinds are handled.
    ASSERT_EQ(s.run("SELECT name, length(name) FROM chars ORDER BY n"), QXSQL_RESULT) << s.error();
    for (const std::string& b : bytes) {
        ASSERT_EQ(s.fetch(), QXSQL_ROW) << s.error();
        EXPECT_EQ(text_of(s.cols[0]), b);
        EXPECT_EQ(s.cols[1].type == QXSQL_NUMBER ? int32_t(s.cols[1].value.real) : s.cols[1].value.i32, 1);
    }
    // The OEM byte in a literal matches only the first row.
    EXPECT_EQ(s.scalar("SELECT count(*) FROM chars WHERE name = '\x8E'"), 1);
}

TEST_P(LinkTest, TheTraceHoldsNoPassword) {
    // If the source has no password, a made-up one is passed, so the check still has a string to
    // look for.
    const std::string secret = srv->password.empty() ? "not-a-real-secret" : srv->password;
    ::testing::internal::CaptureStderr();
    // Tracing through handle 0 goes to stderr, which is captured here. It covers one good connect,
    // one connect refused for a ";" in the database word, and the text sent.
    s.t->debug(0, 255);
    uint16_t h = s.t->connect(0, 0, 0, srv->source.c_str(), "", srv->user.c_str(), secret.c_str());
    uint16_t bad = s.t->connect(0, 0, 0, srv->source.c_str(), "x;y", srv->user.c_str(), secret.c_str());
    s.t->debug(0, 0);
    if (h < QXSQL_FAILED) {
        const char* q = "SELECT 1";
        s.t->send(h, q, 8, 0);
        s.t->end(h, QXSQL_END_SESSION);
    }
    std::string trace = ::testing::internal::GetCapturedStderr();
    EXPECT_LT(h, QXSQL_FAILED);
    EXPECT_EQ(bad, QXSQL_BAD_CONNECT);
    EXPECT_NE(trace.find("connect " + srv->source), std::string::npos) << trace;
    EXPECT_NE(trace.find("SELECT 1"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(secret), std::string::npos) << trace;
    char buf[QXSQL_ERROR_SIZE];
    s.t->error(0, buf);
    // The connect error text for handle 0 must not hold the password either.
    EXPECT_EQ(std::string(buf).find(secret), std::string::npos) << buf;
}

// The parameter itself names each instance, as in LinkTest.OptionsAndTransactions/lite.
INSTANTIATE_TEST_SUITE_P(Servers, LinkTest, ::testing::Values("lite", "postgres"),
                         [](const auto& info) { return info.param; });

// Fetching from a start row and backwards, with the driver's scrollable
// cursor and with rows kept by the link.
struct FetchCase {
    std::string server;
    // When true, rows come from the link's own store through kForwardOnly instead of the driver's
    // scrollable cursor.
    bool forward_only;
};

class FetchTest : public ::testing::TestWithParam<FetchCase> {};

// A nonzero start positions at that row whatever the direction, and 0 steps one row in the given
// direction. From row 5, four backward steps reach row 1, and the fifth finds none. Start 11 lies
// past the ten rows.
TEST_P(FetchTest, FromRowFiveThenBackwards) {
    SQLTEST_SERVER(srv, GetParam().server);
    // force_forward_only is a switch on the Connection class, set for this case and set back to
    // false at the end.
    qx::sqllink::Connection::force_forward_only(GetParam().forward_only);
    Session s;
    s.t = GetParam().forward_only ? &kForwardOnly : &sqltest::server_link().t;
    s.h = s.t->connect(0, 0, 0, srv->source.c_str(), "", srv->user.c_str(), srv->password.c_str());
    ASSERT_LT(s.h, QXSQL_FAILED);
    s.run("DROP TABLE numbers");
    ASSERT_EQ(s.run("CREATE TABLE numbers (n integer)"), 0) << s.error();
    ASSERT_EQ(s.run("INSERT INTO numbers VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10)"), 0);
    ASSERT_EQ(s.run("SELECT n FROM numbers ORDER BY n"), QXSQL_RESULT) << s.error();
    struct Step {
        int16_t direction;
        int32_t start;
        uint16_t answer;
        int32_t row;
    } steps[] = {
        {1, 5, QXSQL_ROW, 5},     {-1, 0, QXSQL_ROW, 4},     {-1, 0, QXSQL_ROW, 3}, {-1, 0, QXSQL_ROW, 2},
        {-1, 0, QXSQL_ROW, 1},    {-1, 0, QXSQL_NO_MORE, 0}, {1, 9, QXSQL_ROW, 9},  {1, 0, QXSQL_ROW, 10},
        {1, 0, QXSQL_NO_MORE, 0}, {1, 11, QXSQL_NO_MORE, 0}, {-1, 3, QXSQL_ROW, 3}, {1, 0, QXSQL_ROW, 4},
    };
    for (const Step& st : steps) {
        ASSERT_EQ(s.fetch(st.direction, st.start), st.answer) << st.direction << " " << st.start << s.error();
        if (st.answer == QXSQL_ROW) {
            EXPECT_EQ(s.cols[0].value.i32, st.row);
        }
    }
    s.t->end(s.h, QXSQL_END_SESSION);
    qx::sqllink::Connection::force_forward_only(false);
}

INSTANTIATE_TEST_SUITE_P(Servers, FetchTest,
                         ::testing::Values(FetchCase{"lite", false}, FetchCase{"lite", true},
                                           FetchCase{"postgres", false}, FetchCase{"postgres", true}),
                         [](const auto& info) {
                             // Instance names end in "_kept" for rows held by the link and
                             // "_scrolled" for the driver's cursor, as in postgres_kept.
                             return info.param.server + (info.param.forward_only ? "_kept" : "_scrolled");
                         });

// Words never become attributes of the connection.
TEST(ServerLinkWords, AUserNameChangesNoAttribute) {
    // The marker table is made in the source's own database, so a later session can tell which
    // database it reached.
    SQLTEST_SERVER(srv, "lite");
    const auto& t = sqltest::server_link().t;
    Session s{&t, t.connect(0, 0, 0, srv->source.c_str(), "", "", "")};
    ASSERT_LT(s.h, QXSQL_FAILED);
    s.run("DROP TABLE marker");
    ASSERT_EQ(s.run("CREATE TABLE marker (n integer)"), 0) << s.error();
    t.end(s.h, QXSQL_END_SESSION);

    const std::string other = sqltest::folder() + "/other.db";
    // Each user name carries ";" text that would change the driver or the database if it were
    // added to a connect text.
    for (std::string user : {std::string("a};DRIVER={x"), "a;Database=" + other}) {
        Session u{&t, t.connect(0, 0, 0, srv->source.c_str(), "", user.c_str(), "")};
        ASSERT_LT(u.h, QXSQL_FAILED) << user;
        // Count 0 means marker was found, so the source's database was used.
        EXPECT_EQ(u.scalar("SELECT count(*) FROM marker"), 0) << user;  // the source's own database
        t.end(u.h, QXSQL_END_SESSION);
        // With a database word the words go into a connect text: a ";" there
        // is refused.
        EXPECT_EQ(t.connect(0, 0, 0, srv->source.c_str(), "x.db", user.c_str(), ""), QXSQL_BAD_CONNECT);
    }
    // The Database word never reached the driver, so other.db was never created.
    EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
