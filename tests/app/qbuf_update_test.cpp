// Update runs (replace, delete and insert updates), the UPDATE statement, and
// the program's query and update buffers, on files made through the file
// layer.
#include <fstream>

#include "exchange/query/optimiser.h"
#include "exchange/queryhost/buffers.h"
#include "formview_support.h"
#include "interp_support.h"
#include "qxplat/dialogs.h"

using namespace fvtest;
using qx::exchange::g_buffers;

namespace {

constexpr uint16_t kAccessFileLocked = 0x0800;

class QbufUpdate : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
    }
    void TearDown() override {
        for (QUERYRECORD* q : made) QRYFREEQUERY(&g_buffers.queries, q);
        qx::exchange::free_all_buffers();
        qxplat::headless::message_box_script({});
        FileLayerTest::TearDown();
    }
    // CUST with Bob of Oslo and Ann of Lima; with an index on City when asked.
    void make_cust(bool indexed = false) {
        make("CUST", std::string("Name;TXT;10;0;0\r\nCity;TXT") + (indexed ? " IXD" : "") + ";8;1;0\r\n");
        ASSERT_EQ(open("CUST").code, 0);
        cust = current();
        add(cust, {{"Name", "Bob"}, {"City", "Oslo"}});
        add(cust, {{"Name", "Ann"}, {"City", "Lima"}});
    }
    // Every record of a file in its current order: "name/city" or "name".
    std::vector<std::string> records(FILEOBJECT* f) {
        std::vector<std::string> out;
        Caught c = caught([&] {
            for (uint16_t got = READRECORD(f, f->current_index, nullptr, RD_FIRST); got;
                 got = READRECORD(f, f->current_index, nullptr, RD_NEXT)) {
                std::string r = value(f, "Name");
                if (f->fields.count > 1) r += "/" + value(f, "City");
                out.push_back(r);
            }
        });
        EXPECT_EQ(c.code, 0) << c.text;
        return out;
    }
    // An update record of a kind with bound texts made from source text.
    QUERYRECORD* update(uint16_t kind, const std::string& statements, const std::string& condition = "") {
        QUERYRECORD* q = nullptr;
        EXPECT_EQ(QRYNEWQUERY(&g_buffers.queries, QK_UPDATE, &q, THEREPORTHOST), 0);
        EXPECT_EQ(QRYSETBUFFERS(q), 0);
        q->kind = kind;
        const std::string s = interptest::crunch(statements);
        std::memcpy(q->text[QT_COLUMNS], s.c_str(), s.size() + 1);
        const std::string c = condition.empty() ? "" : interptest::crunch(condition);
        std::memcpy(q->text[QT_CONDITION], c.c_str(), c.size() + 1);
        made.push_back(q);
        return q;
    }
    uint32_t run(QUERYRECORD* q, Caught* error = nullptr) {
        uint32_t n = 0;
        Caught c = caught([&] { n = RUNUPDATEQUERY(q); });
        if (error) *error = c;
        else EXPECT_EQ(c.code, 0) << c.text;
        return n;
    }
    void write_text(const std::string& name, const std::string& text) {
        std::ofstream(dir() / name, std::ios::binary) << text;
    }

    FILEOBJECT* cust = nullptr;
    std::vector<QUERYRECORD*> made;
};

TEST_F(QbufUpdate, AReplaceUpdateChangesTheSelectedRecordsOnly) {
    make_cust();
    auto ran = interptest::run_command("UPDATE City = \"Rome\" WHERE Name = \"Bob\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Bob/Rome", "Ann/Lima"}));
    EXPECT_EQ(cust->access & kAccessFileLocked, 0);
    EXPECT_EQ(qx::interp::g_run.run_flags & RF_UPDATING, 0);
    // The condition is compiled for the engine, and freed after the run.
    QUERYRECORD* q = update(QK_UPDATE, "City = \"Oslo\"", "Name = \"Ann\"");
    COMPILEQUERYCOND(q);
    EXPECT_NE(qx::exchange::compiled_condition(q), nullptr);
    EXPECT_EQ(run(q), 1u);
    EXPECT_EQ(qx::exchange::compiled_condition(q), nullptr);
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Bob/Rome", "Ann/Oslo"}));
    // Without a condition every record changes; the run counts them.
    EXPECT_EQ(run(update(QK_UPDATE, "City = \"Oslo\"")), 2u);
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Bob/Oslo", "Ann/Oslo"}));
    // A statement other than a field assignment runs as well.
    ran = interptest::run_command("n% = 0 : UPDATE n% = n% + 1 : City = Name END UPDATE : ? n%");
    ASSERT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "2\n");
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Bob/Bob", "Ann/Ann"}));
}

TEST_F(QbufUpdate, ReKeyedRecordsOfTheCurrentIndexChangeOnce) {
    make_cust(true);
    ASSERT_NE(cust->current_index, nullptr);
    add(cust, {{"Name", "Cid"}, {"City", "Bern"}});
    auto ran = interptest::run_command("UPDATE City = City + \"!\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Cid/Bern!", "Ann/Lima!", "Bob/Oslo!"}));
    ran = interptest::run_command("UPDATE City = \"A\" + City WHERE Name <> \"Ann\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Cid/ABern!", "Bob/AOslo!", "Ann/Lima!"}));
}

TEST_F(QbufUpdate, AnErrorPartWayKeepsWhatWasStoredAndUnlocks) {
    make_cust();
    // Bob comes first and is changed; Ann's value raises 32.
    Caught error;
    run(update(QK_UPDATE, "City = LEFT$(REPLICATE(\"x\", (ASC(Name) - 66) * -5000), 1) + \"R\""), &error);
    EXPECT_EQ(error.code, 32);
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Bob/R", "Ann/Lima"}));
    EXPECT_EQ(cust->access & kAccessFileLocked, 0);
    EXPECT_EQ(cust->host.layer_flags & FHL_SHARE_SAVED, 0);
    EXPECT_EQ(qx::interp::g_run.run_flags & (RF_UPDATING | RF_QUERYOPT), 0);
    EXPECT_EQ(g_buffers.optimiser, nullptr);
}

TEST_F(QbufUpdate, DeleteUpdatesAskFirst) {
    make_cust();
    // No: nothing changes.
    qxplat::headless::message_box_log();
    qxplat::headless::message_box_script({qxplat::IDNO, qxplat::IDNO});
    EXPECT_EQ(run(update(QK_DELETE_UPDATE, "Name")), 0u);
    EXPECT_EQ(run(update(QK_DELETE_UPDATE, "Name", "Name = \"Bob\"")), 0u);
    auto shown = qxplat::headless::message_box_log();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("This action deletes all data from the file."), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("This action deletes data from the file."), std::string::npos) << shown[1];
    EXPECT_EQ(records(cust).size(), 2u);
    // With a condition only the matches go.
    add(cust, {{"Name", "Bob"}, {"City", "Bern"}});
    qxplat::headless::message_box_script({qxplat::IDYES});
    EXPECT_EQ(run(update(QK_DELETE_UPDATE, "Name", "Name = \"Bob\"")), 2u);
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Ann/Lima"}));
    // Without one the file is emptied in one step.
    add(cust, {{"Name", "Cid"}, {"City", "Bern"}});
    qxplat::headless::message_box_script({qxplat::IDYES});
    EXPECT_EQ(run(update(QK_DELETE_UPDATE, "Name")), 1u);
    EXPECT_TRUE(records(cust).empty());
    EXPECT_EQ(cust->header.records, 0u);
    EXPECT_EQ(cust->host.layer_flags & FHL_SHARE_SAVED, 0);
    // A delete or insert update must name a field of its target.
    Caught error;
    run(update(QK_DELETE_UPDATE, "1"), &error);
    EXPECT_EQ(error.code, 44);
}

TEST_F(QbufUpdate, InsertUpdatesAddOneRecordPerSelectedRecord) {
    make_cust();
    make("T", "Name;TXT;10;0;0\r\n");
    ASSERT_EQ(open("T").code, 0);
    FILEOBJECT* t = current();
    // T has fewer records, so it comes first in the query's files: it is
    // walked last, and not at all.
    EXPECT_EQ(run(update(QK_INSERT_UPDATE, "Name.T = Name.CUST + \"1\"")), 2u);
    EXPECT_EQ(records(t), (std::vector<std::string>{"Bob1", "Ann1"}));
    EXPECT_EQ(run(update(QK_INSERT_UPDATE, "Name.T = City.CUST", "Name.CUST = \"Ann\"")), 1u);
    EXPECT_EQ(records(t).size(), 3u);
    // The only file is the target: one record per record present at the start.
    EXPECT_EQ(run(update(QK_INSERT_UPDATE, "Name.T = \"copy\"")), 3u);
    EXPECT_EQ(records(t).size(), 6u);
    EXPECT_EQ(t->header.records, 6u);
}

TEST_F(QbufUpdate, LoadedUpdatesRunAloneAndBuffersGoWithTheirFiles) {
    make_cust();
    write_text("U.QXU", "QX\r\nCUST\r\n\r\nCity = \"Paris\"\r\nName = \"Ann\"\r\n");
    auto ran = interptest::run_command("LOAD UPDATE \"U\" : UPDATE");
    ASSERT_EQ(ran.code, 0) << ran.text;
    ASSERT_NE(g_buffers.update_buffer, nullptr);
    EXPECT_EQ(records(cust), (std::vector<std::string>{"Bob/Oslo", "Ann/Paris"}));
    // Loading leaves the window without a current file (the host's state change 2).
    SETCURFILE(cust);
    ran = interptest::run_command("SAVE UPDATE \"V\" : NEW UPDATE");
    ASSERT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(g_buffers.update_buffer, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir() / "V.QXU"));

    write_text("Q.QXQ", "QX\r\nCUST\r\n\r\n  \r\nTitle\r\nName\r\n\r\n\r\n\r\n");
    ran = interptest::run_command("LOAD QUERY \"Q\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    SETCURFILE(cust);
    ran = interptest::run_command("SAVE QUERY \"Q1\"");
    ASSERT_EQ(ran.code, 0) << ran.text;
    ASSERT_NE(g_buffers.query_buffer, nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir() / "Q1.QXQ"));
    // Closing the file the buffer uses frees it; saving then does nothing.
    ASSERT_EQ(caught([&] { CLOSEDBFILE(cust, 0, 0); }).code, 0);
    EXPECT_EQ(g_buffers.query_buffer, nullptr);
    ran = interptest::run_command("SAVE QUERY \"Q2\"");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_FALSE(std::filesystem::exists(dir() / "Q2.QXQ"));
    EXPECT_EQ(interptest::run_command("LOAD UPDATE \"" + std::string(79, 'A') + "\"").code, 28);
}

TEST_F(QbufUpdate, OpenFilesAreListedOncePerName) {
    make_cust();
    LISTHEAD list{};
    ASSERT_EQ(LISTINIT(&list, sizeof(QFILENODE), LIST_ZEROFILL, MAINHEAP), 0);
    LISTOPENFILES(&list);
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(reinterpret_cast<QFILENODE*>(list.first)->file, cust);
    CLEARLIST(&list);
    EXPECT_EQ(list.count, 0u);
    // One optimiser area at a time; freeing it empties the slot.
    QOPTAREA* area = nullptr;
    FILEOBJECT* none[] = {nullptr};
    uint16_t delivered = 0, error = 0;
    ASSERT_EQ(QOPTPREPARE("", nullptr, none, 0, &area, &delivered, &error), 0);
    EXPECT_EQ(SETQUERYOPT(area), 0);
    EXPECT_EQ(SETQUERYOPT(area), 106);
    FREEQUERYOPT();
    EXPECT_EQ(g_buffers.optimiser, nullptr);
    EXPECT_EQ(qx::interp::g_run.run_flags & RF_QUERYOPT, 0);
}

}  // namespace
