// Tables of a data source opened as database files of the engine (source:table
// and source:owner.table), read through the SQL driver's slots, and the query
// hooks that let the server select rows, on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_driver.h"
#include "qx/fe_sql.h"
#include "qx/fe_storage.h"
#include "qx/query.h"
#include "qx/reftable.h"
#include "qx/tokens.h"
#include "qxfile.h"
#include "sql_env.h"
#include "sql_session.h"
#include "testsupport.h"

namespace {

using Names = std::vector<std::string>;

// FILESQLCONNECT takes its strings and its output addresses as integers, so each pointer is passed
// through this cast.
uintptr_t u(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// The key image of a text for an index.
KEYIMAGE text_key(INDEXREC* ix, const char* value, uint8_t* buf) {
    // The image starts empty and points into the caller's buffer, so buf must outlive the returned
    // KEYIMAGE. A failed conversion is only an EXPECT failure, and the image is still returned.
    KEYIMAGE out{0, buf};
    DMLVALUE t{};
    t.type = DML_TEXT;
    t.v.str.text = const_cast<char*>(value);
    t.v.str.len = uint16_t(std::strlen(value));
    EXPECT_EQ(FILEKEYFROMVALUE(ix, &t, &out), 0);
    return out;
}

// A range of keys and the record ids it must give, in order.
struct RangeCase {
    // Both bounds are inclusive ("Oslo".."Oslo" gives both Oslo rows). A low bound above the high
    // one ("Oslo".."Bergen") gives no ids.
    const char* low;
    const char* high;
    std::vector<uint32_t> ids;
};

// Range is the DRV_IDXRANGE entry taken from the file's driver. The list it returns is freed
// through the file's own driver context, and only when it is non-null, since an empty range may
// give no list.
template <typename Range>
void expect_range(FILEOBJECT* f, INDEXREC* ix, Range range, const RangeCase& c) {
    // One byte past KEYIMAGE_MAX for each bound, so two keys can be built side by side without
    // sharing storage.
    uint8_t lb[KEYIMAGE_MAX + 1] = {}, hb[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE lo = text_key(ix, c.low, lb), hi = text_key(ix, c.high, hb);
    uint32_t count = 99;
    uint32_t* list = nullptr;
    ASSERT_EQ(range(ix->driver_handle, &lo, &hi, &count, &list), 0) << c.low;
    EXPECT_EQ(std::vector<uint32_t>(list, list + count), c.ids) << c.low << ".." << c.high;
    if (list) FILEIDXFREERANGE(reinterpret_cast<FEDRIVERCTX*>(&f->driver_context), list);
}

// Each test runs once per server name. SetUp connects the engine's session and fetches the driver
// table for the same connection. It then rebuilds CUSTOMERS and ORDERS with known rows, so every
// test starts from the same four customers and four orders.
class TableTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // With no server, srv stays null; TearDown checks that and skips the closing that would
        // need a session.
        srv = sqltest::server_or_skip(GetParam());
        if (!srv)
            GTEST_SKIP() << (GetParam() == "postgres" ? sqltest::why_no_postgres() : sqltest::why_no_lite());
        // Sets the folder the engine takes its SQL link from. TearDown sets it back to null after
        // the engine is shut down.
        qx::fe::sql_link_folder(qxtest::bin_dir().c_str());
        // The engine is started before any session use; the handle it gives is released by
        // FILETERM in TearDown.
        ASSERT_EQ(FILEINIT(0, 0, "SQLTEST", 0, 16, 32, &handle), 0);
        session = QXFILE_SESSION(handle);
        char completed[QXSQL_COMPLETED_SIZE];
        // The connection number is written through its address into connection. The completed
        // connect text lands in a local buffer and is not used further.
        ASSERT_EQ(FILESQLCONNECT(0, session, u(srv->source.c_str()), QXSQL_OEM, u(srv->user.c_str()),
                                 u(srv->password.c_str()), 0, 0, u(completed), u(&connection)),
                  0)
            << session->error_text;
        // Fills entries as an array of twelve entry points, so the test's own Session talks to the
        // very connection the opened files read through.
        ASSERT_EQ(FILESQLINFO(reinterpret_cast<QXFARPROC*>(&entries), 12), 0);
        // Session keeps a pointer to entries, so entries must stay a member for as long as s is
        // used.
        s = sqltest::Session{&entries, connection};
        // fresh ignores the DROP result because the table may not exist yet; only the CREATE must
        // succeed.
        fresh("CUSTOMERS", "\"Id\" integer primary key, \"Name\" varchar(20), \"City\" varchar(20)");
        fresh("ORDERS", "\"OrderNo\" integer primary key, \"CustId\" integer, \"Amount\" integer");
        // Rows go in out of key order: files read them in key order.
        exec("INSERT INTO \"CUSTOMERS\" VALUES (3, 'Carol', 'Oslo')");
        exec("INSERT INTO \"CUSTOMERS\" VALUES (1, 'Alice', 'Bergen')");
        exec("INSERT INTO \"CUSTOMERS\" VALUES (4, 'Dave', 'Aarhus')");
        exec("INSERT INTO \"CUSTOMERS\" VALUES (2, 'Bob', 'Oslo')");
        // Orders 11 and 13 belong to Bob (2), 10 to Carol (3) and 12 to Alice (1); Dave has none.
        // The join tests rely on these pairs.
        exec("INSERT INTO \"ORDERS\" VALUES (10, 3, 7)");
        exec("INSERT INTO \"ORDERS\" VALUES (11, 2, 3)");
        exec("INSERT INTO \"ORDERS\" VALUES (12, 1, 9)");
        exec("INSERT INTO \"ORDERS\" VALUES (13, 2, 12)");
    }
    // Files are closed before the disconnect and the disconnect comes before FILETERM, so nothing
    // is left using a connection or session that is already gone.
    void TearDown() override {
        if (!srv) return;
        for (FILEOBJECT* f : opened) FILECLOSEFREE(f, 0);
        FILESQLDISCONNECT(session, srv->source.c_str());
        FILETERM(handle);
        qx::fe::sql_link_folder(nullptr);
    }
    // run answers 0 only for statements without a result set, so exec is for DDL and DML. A failed
    // ASSERT here returns from this helper only, not from the calling test.
    void exec(const std::string& sql) { ASSERT_EQ(s.run(sql), 0) << sql << ": " << s.error(); }
    void fresh(const std::string& table, const std::string& columns) {
        // A name is quoted here; only the CREATE statement below has to succeed.
        s.run("DROP TABLE \"" + table + "\"");
        exec("CREATE TABLE \"" + table + "\" (" + columns + ")");
    }
    // *out is cleared first, so a failed open leaves null behind. Only files that opened are
    // recorded for TearDown to close.
    uint16_t open(const std::string& table, FILEOBJECT** out) {
        *out = nullptr;
        const std::string name = srv->source + ":" + table;
        uint16_t r = FILEOPENBYNAME(session, 0, nullptr, name.c_str(), nullptr, nullptr, SH_WRITE | SH_DELETE,
                                    nullptr, out);
        if (!r) opened.push_back(*out);
        return r;
    }
    FILEOBJECT* open_ok(const std::string& table) {
        FILEOBJECT* f = nullptr;
        EXPECT_EQ(open(table, &f), 0) << session->error_text;
        return f;
    }
    // Each list node is cast to the FIELDREC it belongs to. The result is null when no field has
    // that name.
    static FIELDREC* field(FILEOBJECT* f, const char* name) {
        for (LISTNODE* n = f->fields.first; n; n = n->next)
            if (std::strcmp(reinterpret_cast<FIELDREC*>(n)->name, name) == 0) return reinterpret_cast<FIELDREC*>(n);
        return nullptr;
    }
    // Gives "?" for a missing field or a failed format. Padding spaces are trimmed at both ends so
    // fixed-width values compare as plain strings. Values longer than this buffer need their own
    // buffer, as LongTextsAreKeptWhole uses.
    static std::string text(FILEOBJECT* f, const char* name) {
        char buf[300] = {};
        FIELDREC* fld = field(f, name);
        if (!fld || FILEVALUETEXT(fld, 0, buf, sizeof buf)) return "?";
        std::string t = buf;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        while (!t.empty() && t.front() == ' ') t.erase(t.begin());
        return t;
    }
    // Every record of a walk in storage order (no index) or in an index's order.
    static Names walk(FILEOBJECT* f, const char* shown, INDEXREC* x = nullptr, bool back = false) {
        Names out;
        for (uint16_t r = FILEREADREC(f, x, nullptr, back ? 2 : 1, 0); r == 0;
             r = FILEREADREC(f, x, nullptr, back ? 8 : 4, 0))
            out.push_back(text(f, shown));
        return out;
    }
    // A six-byte reference: the 0xFF marker, the field-reference kind, then four bytes written by
    // ref_put with the field's binding.
    static std::string field_ref(FILEOBJECT* f, const char* name) {
        uint8_t ref[6] = {0xFF, qx::kRefField};
        qx::ref_put(ref + 2, qx_ref_bind(field(f, name), QXREF_FIELD));
        return std::string(reinterpret_cast<char*>(ref), 6);
    }
    // A two-byte token: the 0xFF marker and the token id. The length is given so the 0xFF is not
    // taken as part of a longer literal.
    static std::string token(uint8_t id) { return std::string("\xFF", 1) + char(id); }
    // The rows of a statement: the shown field of each file, joined by "/".
    static Names rows(void* st, const std::vector<std::pair<FILEOBJECT*, const char*>>& shown) {
        Names out;
        for (uint16_t r = FILESQLQRYFETCH(st, 1); r == 0; r = FILESQLQRYFETCH(st, 4)) {
            std::string row;
            for (auto& [f, name] : shown) row += (row.empty() ? "" : "/") + text(f, name);
            out.push_back(row);
        }
        return out;
    }

    const sqltest::Server* srv = nullptr;
    // Stays QXFILE_NONE until FILEINIT gives a real handle.
    uintptr_t handle = QXFILE_NONE;
    FILESESSION* session = nullptr;
    uint16_t connection = 0;
    SQLDRIVERTABLE entries{};
    sqltest::Session s;
    std::vector<FILEOBJECT*> opened;
};

TEST_P(TableTest, ColumnsAreFieldsAndRowsComeInKeyOrder) {
    FILEOBJECT* f = open_ok("CUSTOMERS");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->share & SH_SQL);
    Names fields;
    for (LISTNODE* n = f->fields.first; n; n = n->next) fields.push_back(reinterpret_cast<FIELDREC*>(n)->name);
    EXPECT_EQ(fields, (Names{"Id", "Name", "City"}));
    EXPECT_EQ(field(f, "Id")->attr & FA_TYPEMASK, FA_INT32);
    EXPECT_EQ(field(f, "Name")->attr & FA_TYPEMASK, FA_TEXT);
    EXPECT_EQ(field(f, "Name")->format.text.length, 20);
    // The record count the file reports must match what the server counts, here 4.
    EXPECT_EQ(f->header.records, uint32_t(s.scalar("SELECT COUNT(*) FROM \"CUSTOMERS\"")));
    EXPECT_EQ(walk(f, "Name"), (Names{"Alice", "Bob", "Carol", "Dave"}));
    EXPECT_EQ(walk(f, "Name", nullptr, true), (Names{"Dave", "Carol", "Bob", "Alice"}));
    // After a full walk, reading the first record again puts the file back on Alice (Id 1).
    EXPECT_EQ(FILEREADREC(f, nullptr, nullptr, 1, 0), 0);
    EXPECT_EQ(text(f, "Id"), "1");
    EXPECT_EQ(text(f, "City"), "Bergen");
}

TEST_P(TableTest, AnSqlTableIsReadOnly) {
    FILEOBJECT* f = open_ok("CUSTOMERS");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(FILEREADREC(f, nullptr, nullptr, 1, 0), 0);
    // Writing and deleting both answer 6, and the server count below proves nothing reached the
    // table.
    EXPECT_EQ(FILEWRITEREC(f, 0), 6);
    EXPECT_EQ(FILEDELETEREC(f, 1, nullptr), 6);
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM \"CUSTOMERS\""), 4);
}

TEST_P(TableTest, ChangesOnTheServerShowWhenARecordIsRead) {
    FILEOBJECT* f = open_ok("CUSTOMERS");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(FILEREADREC(f, nullptr, nullptr, 1, 0), 0);
    exec("UPDATE \"CUSTOMERS\" SET \"City\" = 'Tromso' WHERE \"Id\" = 2");
    exec("DELETE FROM \"CUSTOMERS\" WHERE \"Id\" = 3");
    // The key is a bound parameter of the statement that reads the row.
    entries.debug(connection, 1);
    testing::internal::CaptureStderr();
    // From Alice, the next record is Bob (Id 2). The trace shows he is read by a statement with a
    // "= ?" placeholder, with 2 bound as parameter 1.
    EXPECT_EQ(FILEREADREC(f, nullptr, nullptr, 4, 0), 0);
    const std::string trace = testing::internal::GetCapturedStderr();
    entries.debug(connection, 0);
    EXPECT_EQ(text(f, "City"), "Tromso");
    EXPECT_NE(trace.find("= ?"), std::string::npos) << trace;
    EXPECT_NE(trace.find("parameter 1: 2"), std::string::npos) << trace;
    // The deleted row's record reports its key gone once, then walks pass it.
    EXPECT_EQ(FILEREADREC(f, nullptr, nullptr, 4, 0), 135);
    EXPECT_EQ(f->header.records, 3u);
    EXPECT_EQ(walk(f, "Name"), (Names{"Alice", "Bob", "Dave"}));
    EXPECT_EQ(walk(f, "Name", nullptr, true), (Names{"Dave", "Bob", "Alice"}));
    // Opened again, the table is read afresh.
    ASSERT_EQ(FILECLOSEFREE(f, 0), 0);
    // Taken out of opened so TearDown does not close it a second time.
    opened.erase(std::find(opened.begin(), opened.end(), f));
    FILEOBJECT* g = open_ok("CUSTOMERS");
    ASSERT_NE(g, nullptr);
    // A fresh open lists the rows as they are now: Bergen (1), the updated Tromso (2) and Aarhus
    // (4).
    EXPECT_EQ(walk(g, "City"), (Names{"Bergen", "Tromso", "Aarhus"}));
}

TEST_P(TableTest, RowsAreReadAgainByKeysOfEveryKind) {
    struct Case {
        const char* key_type;
        const char* key;
    } cases[] = {{"varchar(10)", "'it''s'"}, {"numeric(8,2)", "12.5"}, {"integer", "7"}};
    for (const Case& c : cases) {
        fresh("KEYED", std::string("\"K\" ") + c.key_type + " primary key, \"V\" varchar(10)");
        exec(std::string("INSERT INTO \"KEYED\" VALUES (") + c.key + ", 'before')");
        FILEOBJECT* f = open_ok("KEYED");
        ASSERT_NE(f, nullptr) << c.key_type;
        ASSERT_EQ(FILEREADREC(f, nullptr, nullptr, 1, 0), 0) << c.key_type;
        EXPECT_EQ(text(f, "V"), "before");
        exec("UPDATE \"KEYED\" SET \"V\" = 'after'");
        // Reading the first record again after the UPDATE shows "after", so the row is fetched
        // anew by its key instead of served from what was read before.
        ASSERT_EQ(FILEREADREC(f, nullptr, nullptr, 1, 0), 0) << c.key_type;
        EXPECT_EQ(text(f, "V"), "after") << c.key_type;
        ASSERT_EQ(FILECLOSEFREE(f, 0), 0);
        opened.erase(std::find(opened.begin(), opened.end(), f));
    }
    // A null key (SQLite allows one) leaves the row as it was read.
    if (srv->postgres) return;
    fresh("KEYED", "\"K\" varchar(10) primary key, \"V\" varchar(10)");
    exec("INSERT INTO \"KEYED\" VALUES (NULL, 'kept')");
    FILEOBJECT* f = open_ok("KEYED");
    ASSERT_NE(f, nullptr);
    // Two walks in a row both give the row, so the null key does not lose the record on a re-read.
    EXPECT_EQ(walk(f, "V"), (Names{"kept"}));
    EXPECT_EQ(walk(f, "V"), (Names{"kept"}));
}

TEST_P(TableTest, LongTextsAreKeptWhole) {
    fresh("NOTES", "\"Id\" integer primary key, \"Short\" varchar(300), \"Body\" text");
    const std::string longer(300, 'x');
    const std::string longest(5000, 'y');
    exec("INSERT INTO \"NOTES\" VALUES (1, '" + longer + "', '" + longest + "')");
    FILEOBJECT* f = open_ok("NOTES");
    ASSERT_NE(f, nullptr);
    // Columns of 255 characters or more are long: the longest text field,
    // their values cut there.
    EXPECT_EQ(field(f, "Short")->format.text.length, QXSQL_LONG_LENGTH);
    EXPECT_EQ(field(f, "Body")->format.text.length, QXSQL_LONG_LENGTH);
    ASSERT_EQ(FILEREADREC(f, nullptr, nullptr, 1, 0), 0);
    // The 6000-byte buffer is larger than text()'s 300 bytes, which could not hold the long
    // values.
    std::vector<char> buf(6000);
    ASSERT_EQ(FILEVALUETEXT(field(f, "Short"), 0, buf.data(), uint16_t(buf.size())), 0);
    EXPECT_EQ(std::string(buf.data()), longer);
    ASSERT_EQ(FILEVALUETEXT(field(f, "Body"), 0, buf.data(), uint16_t(buf.size())), 0);
    EXPECT_EQ(std::string(buf.data()), std::string(QXSQL_LONG_LENGTH, 'y'));
}

TEST_P(TableTest, NamesThatDoNotOpen) {
    FILEOBJECT* f = nullptr;
    // An unknown table fails, and f stays null because open clears it first.
    EXPECT_NE(open("NOSUCHTABLE", &f), 0);
    EXPECT_EQ(f, nullptr);
    // A source that is not connected in this session.
    EXPECT_EQ(FILEOPENBYNAME(session, 0, nullptr, "ELSEWHERE:CUSTOMERS", nullptr, nullptr, 0, nullptr, &f), 185);
}

TEST_P(TableTest, AnOwnerQualifiesTheTable) {
    if (!srv->postgres) GTEST_SKIP() << "SQLite has no owners";
    // With an owner, the part before the dot goes to the file's qualifier and the part after it
    // names the table.
    FILEOBJECT* f = open_ok("public.CUSTOMERS");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->qualifier, "public");
    EXPECT_EQ(walk(f, "Name").size(), 4u);
}

TEST_P(TableTest, TheServerSelectsWithBoundParameters) {
    FILEOBJECT* c = open_ok("CUSTOMERS");
    FILEOBJECT* o = open_ok("ORDERS");
    ASSERT_TRUE(c && o);
    // O.CustId = C.Id AND C.City = "Oslo"
    const std::string cond = field_ref(o, "CustId") + token(TK_EQ) + field_ref(c, "Id") + token(TK_AND) +
                             field_ref(c, "City") + token(TK_EQ) + "\"Oslo\"";
    // The file list for a query ends with a null.
    FILEOBJECT* files[] = {c, o, nullptr};
    void* st = nullptr;
    entries.debug(connection, 1);
    ASSERT_EQ(FILESQLQRYPREPARE(files, cond.c_str(), &st), 0);
    ASSERT_NE(st, nullptr);
    testing::internal::CaptureStderr();
    Names got = rows(st, {{c, "Name"}, {o, "OrderNo"}});
    const std::string trace = testing::internal::GetCapturedStderr();
    std::sort(got.begin(), got.end());
    // The Oslo customers are Bob and Carol, so the join gives Bob with orders 11 and 13, and Carol
    // with 10. Rows are sorted because no order was asked for.
    EXPECT_EQ(got, (Names{"Bob/11", "Bob/13", "Carol/10"}));
    // The text "Oslo" reaches the server as bound parameter 1 and never as a literal in the SQL.
    EXPECT_NE(trace.find("parameter 1: 'Oslo'"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("= 'Oslo'"), std::string::npos) << trace;
    // The record ids are the files' own.
    EXPECT_GT(c->current_record, 0);
    EXPECT_EQ(FILESQLQRYFREE(st), 0);
    // A second free of the same statement is refused with 41.
    EXPECT_EQ(FILESQLQRYFREE(st), 41);
}

TEST_P(TableTest, AValueHoldingQuotesOrSqlStaysAValue) {
    FILEOBJECT* c = open_ok("CUSTOMERS");
    ASSERT_NE(c, nullptr);
    FILEOBJECT* files[] = {c, nullptr};
    // Each value has doubled double quotes inside one text literal and stays a single text. The
    // fetch finds no row (10), and the count of 4 shows no statement within it ran.
    for (const std::string value : {"Oslo\"\" OR \"\"1\"\"=\"\"1", "x'); DROP TABLE \"\"CUSTOMERS\"\"; --"}) {
        const std::string cond = field_ref(c, "City") + token(TK_EQ) + "\"" + value + "\"";
        void* st = nullptr;
        ASSERT_EQ(FILESQLQRYPREPARE(files, cond.c_str(), &st), 0) << value;
        EXPECT_EQ(FILESQLQRYFETCH(st, 1), 10) << value;
        EXPECT_EQ(FILESQLQRYFREE(st), 0);
    }
    EXPECT_EQ(s.scalar("SELECT COUNT(*) FROM \"CUSTOMERS\""), 4);
}

TEST_P(TableTest, TermsTheServerCannotTakeAreRefused) {
    FILEOBJECT* c = open_ok("CUSTOMERS");
    ASSERT_NE(c, nullptr);
    FILEOBJECT* files[] = {c, nullptr};
    void* st = nullptr;
    // A > comparison, an unknown field reference, an unclosed text, a sign
    // before a field.
    const std::string bad[] = {field_ref(c, "Id") + token(TK_GT) + "2",
                               token(TK_MINUS) + field_ref(c, "Id") + token(TK_EQ) + "1",
                               std::string("\xFF") + char(qx::kRefField) + "\x7F\x7F\x7F\x7F" + token(TK_EQ) + "1",
                               field_ref(c, "City") + token(TK_EQ) + "\"Oslo"};
    // Each condition is refused at prepare with 41, and no statement is handed back.
    for (const std::string& cond : bad) {
        EXPECT_EQ(FILESQLQRYPREPARE(files, cond.c_str(), &st), 41);
        EXPECT_EQ(st, nullptr);
    }
}

TEST_P(TableTest, TheServerDeliversAnOrderOnTheFirstTable) {
    FILEOBJECT* c = open_ok("CUSTOMERS");
    FILEOBJECT* o = open_ok("ORDERS");
    ASSERT_TRUE(c && o);
    const std::string cond = field_ref(o, "CustId") + token(TK_EQ) + field_ref(c, "Id") + token(TK_AND) +
                             field_ref(o, "Amount") + token(TK_NE) + token(TK_MINUS) + "1";
    FILEOBJECT* files[] = {c, o, nullptr};
    void* st = nullptr;
    ASSERT_EQ(FILESQLQRYPREPARE(files, cond.c_str(), &st), 0);
    REPENTRY by_city{};
    by_city.field = field(c, "City");
    by_city.flags = RE_DESCENDING;
    REPENTRY by_amount{};
    by_amount.field = field(o, "Amount");
    // The order list is built by hand. by_amount.link.next stays zero from its initialiser, which
    // ends the list.
    LISTHEAD order{};
    order.first = &by_city.link;
    order.last = &by_amount.link;
    by_city.link.next = &by_amount.link;
    order.count = 2;
    uint16_t delivered = 0;
    ASSERT_EQ(FILESQLQRYPLAN(st, &order, &delivered), 0);
    // Only one entry of the order is delivered: City descending, on the first file.
    EXPECT_EQ(delivered, 1);
    Names got = rows(st, {{c, "City"}});
    // The rows are Carol/Oslo, Bob/Oslo twice and Alice/Bergen. City descending puts the three
    // Oslo rows before Bergen.
    EXPECT_EQ(got, (Names{"Oslo", "Oslo", "Oslo", "Bergen"}));
    // Without the order the rows are the same.
    ASSERT_EQ(FILESQLQRYRESET(st), 0);
    ASSERT_EQ(FILESQLQRYBEGIN(st), 0);
    got = rows(st, {{c, "City"}});
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (Names{"Bergen", "Oslo", "Oslo", "Oslo"}));
    EXPECT_EQ(FILESQLQRYFREE(st), 0);
}

TEST_P(TableTest, AnIndexIsTheKeysetInTheKeyFieldsOrder) {
    FILEOBJECT* f = open_ok("CUSTOMERS");
    ASSERT_NE(f, nullptr);
    KEYFIELDNODE key{{nullptr, nullptr}, field(f, "City"), 0};
    LISTHEAD keys{};
    keys.first = keys.last = &key.link;
    keys.count = 1;
    auto build = qx::fe::driver<DRV_BUILDINDEX>(f);
    ASSERT_NE(build, nullptr);
    INDEXREC* ix = nullptr;
    ASSERT_EQ(build(&keys, "City", 0, nullptr, 0, &ix), 0) << session->error_text;
    ASSERT_NE(ix, nullptr);
    // City ascending gives Aarhus (Dave), Bergen (Alice), Oslo (Bob), Oslo (Carol); the equal Oslo
    // keys keep record order 2 before 3.
    EXPECT_EQ(walk(f, "Name", ix), (Names{"Dave", "Alice", "Bob", "Carol"}));
    EXPECT_EQ(walk(f, "Name", ix, true), (Names{"Carol", "Bob", "Alice", "Dave"}));
    // A key looked up, present and absent.
    uint8_t bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE k{0, bytes};
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>("Oslo");
    v.v.str.len = 4;
    ASSERT_EQ(FILEKEYFROMVALUE(ix, &v, &k), 0);
    // Direction 0 with a key looks that key up. "Oslo" lands on its first record, Bob, and the
    // next read gives Carol.
    EXPECT_EQ(FILEREADREC(f, ix, &k, 0, 0), 0);
    EXPECT_EQ(text(f, "Name"), "Bob");
    EXPECT_EQ(FILEREADREC(f, ix, nullptr, 4, 0), 0);
    EXPECT_EQ(text(f, "Name"), "Carol");
    // A saved position comes back.
    uint8_t saved[128];
    auto save = qx::fe::driver<DRV_SAVEINDEXPOS>(f);
    auto restore = qx::fe::driver<DRV_RESTOREINDEXPOS>(f);
    ASSERT_TRUE(save && restore);
    // The position saved is at Carol. After reading the first record (Dave) and restoring, the
    // previous record is Bob, which proves the restore went back to Carol.
    ASSERT_EQ(save(ix, saved), 0);
    EXPECT_EQ(FILEREADREC(f, ix, nullptr, 1, 0), 0);
    ASSERT_EQ(restore(ix, saved), 0);
    EXPECT_EQ(FILEREADREC(f, ix, nullptr, 8, 0), 0);
    EXPECT_EQ(text(f, "Name"), "Bob");
    // Ranges of keys give the record ids in key order.
    auto range = qx::fe::driver<DRV_IDXRANGE>(f);
    ASSERT_NE(range, nullptr);
    // "B".."P" covers Bergen and both Oslo keys (ids 1, 2, 3). "Aarhus".."Zz" covers every key in
    // key order (4, 1, 2, 3). "Paris".."Rome" holds no key.
    const RangeCase cases[] = {{"Oslo", "Oslo", {2, 3}},    {"B", "P", {1, 2, 3}}, {"Aarhus", "Zz", {4, 1, 2, 3}},
                 {"Paris", "Rome", {}},       {"Oslo", "Bergen", {}}};
    for (const RangeCase& c : cases) expect_range(f, ix, range, c);
    // The engine's key lookup of the current record goes through the range.
    ASSERT_EQ(FILEREADREC(f, nullptr, nullptr, 1, 0), 0);
    int32_t found = 0;
    EXPECT_EQ(FILEFINDKEY(ix, &found), 0);
    // The current record is Alice after reading the first record, and the key lookup finds her
    // record id 1.
    EXPECT_EQ(found, 1);
    auto erase = qx::fe::driver<DRV_ERASEINDEX>(f);
    ASSERT_NE(erase, nullptr);
    EXPECT_EQ(erase(ix), 0);
    // Erasing takes the index off the file, and walks go back to storage order.
    EXPECT_EQ(f->indexes.count, 0u);
    EXPECT_EQ(walk(f, "Name"), (Names{"Alice", "Bob", "Carol", "Dave"}));
}

// A descending key: the walk, the find and the ranges run from the greatest
// key down; equal keys keep the record order.
TEST_P(TableTest, ADescendingKeyOrdersTheKeysetFromItsGreatestKey) {
    FILEOBJECT* f = open_ok("CUSTOMERS");
    ASSERT_NE(f, nullptr);
    KEYFIELDNODE key{{nullptr, nullptr}, field(f, "City"), 1};
    LISTHEAD keys{};
    keys.first = keys.last = &key.link;
    keys.count = 1;
    INDEXREC* ix = nullptr;
    ASSERT_EQ(qx::fe::driver<DRV_BUILDINDEX>(f)(&keys, "City", 0, nullptr, 0, &ix), 0) << session->error_text;
    ASSERT_NE(ix, nullptr);
    // City descending gives Oslo (Bob, Carol), Bergen (Alice), Aarhus (Dave), with Bob before
    // Carol by record order.
    EXPECT_EQ(walk(f, "Name", ix), (Names{"Bob", "Carol", "Alice", "Dave"}));
    EXPECT_EQ(walk(f, "Name", ix, true), (Names{"Dave", "Alice", "Carol", "Bob"}));
    // A present key; an absent one rests on the next smaller key.
    auto find = qx::fe::driver<DRV_IDXFIND>(f);
    ASSERT_NE(find, nullptr);
    // The driver's cursor for the index shows which record a find rested on.
    auto* cursor = static_cast<INDEXCURSOR*>(ix->driver_handle);
    uint8_t kb[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE k = text_key(ix, "Oslo", kb);
    EXPECT_EQ(find(ix->driver_handle, &k, 0, 1), 0);
    EXPECT_EQ(cursor->record_id, 2u);
    k = text_key(ix, "C", kb);
    // "C" is absent. The answer is 10 and the cursor rests on Bergen, the next smaller key, which
    // is record 1.
    EXPECT_EQ(find(ix->driver_handle, &k, 0, 1), 10);
    EXPECT_EQ(cursor->record_id, 1u);  // Bergen
    auto range = qx::fe::driver<DRV_IDXRANGE>(f);
    ASSERT_NE(range, nullptr);
    // Bounds are still given low to high in value, but the ids come in descending key order:
    // "B".."P" gives 2, 3, 1.
    const RangeCase cases[] = {{"Oslo", "Oslo", {2, 3}}, {"B", "P", {2, 3, 1}}, {"Aarhus", "Zz", {2, 3, 1, 4}},
                 {"Paris", "Rome", {}},    {"Oslo", "Bergen", {}}};
    for (const RangeCase& c : cases) expect_range(f, ix, range, c);
    // Erased, its order goes with it: a new index of the field is ascending.
    EXPECT_EQ(qx::fe::driver<DRV_ERASEINDEX>(f)(ix), 0);
    // The same key list is used again with the flag cleared, so the rebuilt index runs ascending
    // as in the test above.
    key.descending = 0;
    ASSERT_EQ(qx::fe::driver<DRV_BUILDINDEX>(f)(&keys, "City", 0, nullptr, 0, &ix), 0) << session->error_text;
    EXPECT_EQ(walk(f, "Name", ix), (Names{"Dave", "Alice", "Bob", "Carol"}));
}

// Both servers are listed, and a server that is not there skips its tests in SetUp.
INSTANTIATE_TEST_SUITE_P(Servers, TableTest, ::testing::Values("lite", "postgres"));

}  // namespace
