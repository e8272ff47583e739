// Updates with the optimiser's option: the optimiser prepares their
// condition, so what it refuses reaches the program, and nothing of the
// preparation stays behind.
#include "exchange/queryhost/buffers.h"
#include "query_support.h"

namespace {

using namespace qopttest;

class QueryUpdate : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        open_files();
        add(cust, {{"Name", "Bob"}, {"City", "Oslo"}});
        add(cust, {{"Name", "Ann"}, {"City", "Lima"}});
        ASSERT_EQ(interptest::run_command("SET QUERY ON").code, 0);
    }
    void TearDown() override {
        interptest::run_command("SET QUERY OFF");
        QueryTest::TearDown();
    }
    std::string cities() {
        std::string out;
        for (uint16_t got = READRECORD(cust, nullptr, nullptr, RD_FIRST); got;
             got = READRECORD(cust, nullptr, nullptr, RD_NEXT))
            out += value(cust, "City") + " ";
        return out;
    }
    // No field keeps its assignment mark and no index its lookup mark.
    void expect_no_marks() {
        for (FILEOBJECT* f : {cust, ord}) {
            for (LISTNODE* n = f->fields.first; n; n = n->next)
                EXPECT_EQ(reinterpret_cast<FIELDREC*>(n)->flags & FF_ASSIGNED, 0)
                    << reinterpret_cast<FIELDREC*>(n)->name;
            for (LISTNODE* n = f->indexes.first; n; n = n->next)
                EXPECT_EQ(reinterpret_cast<INDEXREC*>(n)->flags & IX_NOLOOKUP, 0);
        }
        EXPECT_EQ(qx::exchange::g_buffers.optimiser, nullptr);
        EXPECT_EQ(qx::interp::g_run.run_flags & RF_QUERYOPT, 0);
    }
};

TEST_F(QueryUpdate, WhatTheOptimiserRefusesReachesTheProgram) {
    const struct {
        const char* command;
        uint16_t error;
        const char* cities;
    } cases[] = {
        {"UPDATE City = \"x\" WHERE ERRNO = 0", 291, "Oslo Lima "},
        {"UPDATE City = LEFT$(City + Name, 3) : Rate = Rate * 2 WHERE ERRNO = 0", 291, "Oslo Lima "},
        {"UPDATE City = \"x\" WHERE Name", 85, "Oslo Lima "},
        {"UPDATE City = \"x\" WHERE Id *= 5", 179, "Oslo Lima "},
        // Statements of another form than field = expression: the plain walk.
        {"UPDATE n% = 1 : City = Name WHERE ERRNO >= 0", 0, "Bob Ann "},
        // A sound condition.
        {"UPDATE City = City + \"!\" WHERE Name > \"B\"", 0, "Bob! Ann "},
    };
    for (const auto& c : cases) {
        const interptest::Ran ran = interptest::run_command(c.command);
        EXPECT_EQ(ran.code & ERR_NUMBER, c.error) << c.command;
        EXPECT_EQ(cities(), c.cities) << c.command;
        expect_no_marks();
    }
}

}  // namespace

namespace {

int g_cust_reads = 0;
FILEOBJECT* g_counted = nullptr;

TEST_F(QueryUpdate, TheOptimiserWalksByTheIndexAndChangesWhatThePlainWalkChanges) {
    for (int i = 0; i < 20; ++i) add(cust, {{"Name", "N" + std::to_string(i)}, {"City", i % 10 ? "Rome" : "Oslo"}});
    g_counted = cust;
    qx::records::set_read_hook([](FILEOBJECT* f) { g_cust_reads += f == g_counted; });
    struct Off {
        ~Off() { qx::records::set_read_hook(nullptr); }
    } off;
    const std::string command = "UPDATE Rate = Rate + 1 : City = City + \"!\" WHERE City = \"Oslo\" OR City = \"Lima\"";
    std::string before = cities();
    g_cust_reads = 0;
    ASSERT_EQ(interptest::run_command("UPDATE Name = Name + \"+\" WHERE City = \"Oslo\"").code, 0);
    // The key lookup reads the three records of Oslo and the one after them.
    EXPECT_LE(g_cust_reads, 4);
    ASSERT_EQ(interptest::run_command(command).code, 0);
    const std::string optimised = cities();
    expect_no_marks();
    // The same update without the option, on the records as they were.
    ASSERT_EQ(interptest::run_command("UPDATE City = LEFT$(City, LEN(City) - 1) WHERE City LIKE \"*!\"").code, 0);
    EXPECT_EQ(cities(), before);
    ASSERT_EQ(interptest::run_command("SET QUERY OFF").code, 0);
    g_cust_reads = 0;
    ASSERT_EQ(interptest::run_command(command).code, 0);
    EXPECT_GT(g_cust_reads, 20);
    EXPECT_EQ(cities(), optimised);
    EXPECT_EQ(optimised.find("Oslo! Lima! Oslo! Rome"), 0u) << optimised;
}

}  // namespace
