// Loading a file in bulk against storing its records one by one: for each
// index kind, the same records give the same data file byte for byte and
// indexes that hold the same entries in the same order, sound trees that
// take further insertions and deletions alike; a unique index that would
// hold a key twice stops the load; the switch turns it off.
#include <gtest/gtest.h>

#include <random>

#include "index_support.h"
#include "qx/fe_bulk.h"
#include "qx/fe_verify.h"
#include "records_db.h"

namespace {

// Long keys (more than a block's eighth) and short ones, many repeated.
const char* kDef =
    "NAME;TXT IXD;60;0;0\r\n"
    "NUM;NUM IXD;99999;1;0\r\n"
    "CODE;TXT IXU;12;2;0\r\n";

// One record's values for kDef's fields NAME, NUM and CODE.
struct Row {
    std::string name;
    double num;
    std::string code;
};

// The same seed always gives the same rows. Three names in ten come from seven short keys, three
// in ten are a run of one of three letters (30 to 54 long) followed by a number, and four in ten
// come from a thousand "K" keys.
std::vector<Row> rows(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Row> out;
    for (int i = 0; i < n; ++i) {
        Row r;
        const unsigned pick = rng() % 10;
        if (pick < 3) {
            r.name = "N" + std::to_string(rng() % 7);  // runs of one key over several blocks
        } else if (pick < 6) {
            r.name = std::string(30 + rng() % 25, char('a' + rng() % 3)) + std::to_string(rng() % 50);
        } else {
            r.name = "K" + std::to_string(rng() % 1000);
        }
        // Whole numbers from 0 to 399, so NUM's index holds many equal keys.
        r.num = double(rng() % 400);
        // Codes are distinct within one call, as CODE's unique index requires; tests that want a
        // clash make one on purpose.
        r.code = "C" + std::to_string(i);
        out.push_back(r);
    }
    return out;
}

using Entry = std::pair<std::string, int32_t>;

// The parameter is the data file version given to make, one per index kind.
class BulkLoadTest : public fetest::PeopleTest, public ::testing::WithParamInterface<int> {
protected:
    // The bulk switch is restored first, in case a test turned it off and then failed, so later
    // tests start with it on.
    void TearDown() override {
        qx::fe::set_bulk_load(true);
        for (FILEOBJECT* f : opened) FILECLOSEFREE(f, 0);
        PeopleTest::TearDown();
    }
    // Makes a file of the data file version given, open for exclusive use.
    FILEOBJECT* make(const std::string& base, uint16_t version) {
        // Writes the definition and an empty data file, reads the definition into a new object,
        // then creates the data file with the version set below. The file is closed and opened
        // again by name for exclusive writing.
        fetest::write_file(dir() / (base + ".QXD"), kDef);
        fetest::write_file(dir() / (base + ".QXF"), "");
        const std::string name = "D:\\" + base + ".QXF";
        FILEOBJECT* f = nullptr;
        EXPECT_EQ(FILENEWOBJ(session, name.c_str(), nullptr, nullptr, 0, nullptr, &f, 0), 0);
        EXPECT_EQ(FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr), 0);
        // The empty file was there for FILENEWOBJ; FILECREATEDATA then makes the data file from
        // nothing.
        std::filesystem::remove(dir() / (base + ".QXF"));
        f->header.version = version;
        EXPECT_EQ(FILECREATEDATA(f, nullptr, SH_WRITE), 0) << session->error_text;
        EXPECT_EQ(FILECLOSEFREE(f, 0), 0);
        f = nullptr;
        EXPECT_EQ(FILEOPENBYNAME(session, 0, nullptr, name.c_str(), nullptr, nullptr, SH_WRITE | 0x0F, nullptr, &f),
                  0)
            << session->error_text;
        if (f) opened.push_back(f);
        return f;
    }
    // Reads each field node as a FIELDREC; gives null when no field has the name.
    static FIELDREC* field_of(FILEOBJECT* f, const char* name) {
        for (LISTNODE* n = f->fields.first; n; n = n->next)
            if (std::strcmp(reinterpret_cast<FIELDREC*>(n)->name, name) == 0) return reinterpret_cast<FIELDREC*>(n);
        return nullptr;
    }
    // Fills the current record buffer only; writing it is left to the caller. An ASSERT here
    // returns from this helper alone.
    static void put(FILEOBJECT* f, const Row& r) {
        ASSERT_EQ(FILENEWREC(f, NR_BLANK | NR_RELEASE), 0);
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(r.name.c_str());
        v.v.str.len = uint16_t(r.name.size());
        ASSERT_EQ(FILESTOREVALUE(field_of(f, "NAME"), 0, &v), 0);
        v.v.str.text = const_cast<char*>(r.code.c_str());
        v.v.str.len = uint16_t(r.code.size());
        ASSERT_EQ(FILESTOREVALUE(field_of(f, "CODE"), 0, &v), 0);
        DMLVALUE n{};
        n.type = DML_FLOAT;
        n.v.real = r.num;
        ASSERT_EQ(FILESTOREVALUE(field_of(f, "NUM"), 0, &n), 0);
    }
    void store_all(FILEOBJECT* f, const std::vector<Row>& rs) {
        for (const Row& r : rs) {
            put(f, r);
            ASSERT_EQ(FILEWRITEREC(f, 0), 0) << session->error_text;
        }
    }
    // The records go to bulk_append one by one; bulk_finish writes the indexes and reports any
    // error.
    void load_all(FILEOBJECT* f, const std::vector<Row>& rs) {
        qx::fe::BulkLoad* load = nullptr;
        ASSERT_EQ(qx::fe::bulk_begin(f, nullptr, &load), 0);
        for (const Row& r : rs) {
            put(f, r);
            ASSERT_EQ(qx::fe::bulk_append(load), 0) << session->error_text;
        }
        ASSERT_EQ(qx::fe::bulk_finish(load), 0) << session->error_text;
    }
    // Every index's entries through a cursor of its own, in its order.
    static std::vector<std::vector<Entry>> entries(FILEOBJECT* f) {
        std::vector<std::vector<Entry>> out;
        for (LISTNODE* n = f->indexes.first; n; n = n->next) {
            // Each index's driver handle is used as its cursor.
            auto* cur = static_cast<INDEXCURSOR*>(reinterpret_cast<INDEXREC*>(n)->driver_handle);
            std::vector<Entry> v;
            // Moves first and then next until the move gives a nonzero code, collecting each key
            // and record id in index order.
            for (uint16_t e = FILEIDXMOVE(cur, IDXMOVE_FIRST); e == 0; e = FILEIDXMOVE(cur, IDXMOVE_NEXT))
                v.emplace_back(reinterpret_cast<const char*>(cur->key), cur->record_id);
            out.push_back(v);
        }
        return out;
    }
    // The file is flushed before the index files are read from disk, so their shapes match what
    // verify_file checked.
    void expect_sound(FILEOBJECT* f, const std::string& base) {
        std::string why;
        EXPECT_EQ(qx::fe::verify_file(f, &why), 0) << why;
        ASSERT_EQ(FILEFLUSH(f), 0);
        // Files base.1 to base.3, one per index of kDef.
        for (int i = 1; i <= 3; ++i) fetest::check_shape(fetest::read_file(dir() / (base + "." + std::to_string(i))));
    }
    std::vector<FILEOBJECT*> opened;
};

TEST_P(BulkLoadTest, GivesTheFileThatStoringTheRecordsGives) {
    const uint16_t version = uint16_t(GetParam());
    const std::vector<Row> rs = rows(2500, 7);
    FILEOBJECT* slow = make("SLOW", version);
    FILEOBJECT* fast = make("FAST", version);
    ASSERT_TRUE(slow && fast);
    store_all(slow, rs);
    load_all(fast, rs);
    // ASSERTs inside the helpers return only from the helpers, so a fatal failure is checked here
    // before the results are compared.
    if (HasFatalFailure()) return;
    ASSERT_EQ(fast->header.records, rs.size());
    const auto want = entries(slow);
    EXPECT_EQ(entries(fast), want);
    expect_sound(fast, "FAST");
    ASSERT_EQ(FILEFLUSH(slow), 0);
    // Both data files must match byte for byte, not just in their records.
    EXPECT_EQ(fetest::read_file(dir() / "FAST.QXF"), fetest::read_file(dir() / "SLOW.QXF"));

    // The loaded trees, their blocks full, take further changes as the
    // others do.
    const std::vector<Row> more = rows(600, 8);
    for (size_t i = 0; i < more.size(); ++i) {
        Row r = more[i];
        // "M" codes cannot clash with the earlier "C" codes in CODE's unique index.
        r.code = "M" + std::to_string(i);
        for (FILEOBJECT* f : {slow, fast}) {
            put(f, r);
            ASSERT_EQ(FILEWRITEREC(f, 0), 0) << session->error_text;
        }
    }
    for (FILEOBJECT* f : {slow, fast}) {
        int n = 0;
        // Deletes up to 900 records from the start in storage order, reading the next after each
        // delete, the same way in both files.
        for (uint16_t r = FILEREADREC(f, nullptr, nullptr, RD_FIRST, 0); r == 0 && n < 900; ++n) {
            ASSERT_EQ(FILEDELETEREC(f, 1, nullptr), 0) << session->error_text;
            r = FILEREADREC(f, nullptr, nullptr, RD_NEXT, 0);
        }
    }
    EXPECT_EQ(entries(fast), entries(slow));
    expect_sound(fast, "FAST");
}

TEST_P(BulkLoadTest, AUniqueIndexThatWouldHoldAKeyTwiceStopsTheLoad) {
    FILEOBJECT* f = make("DUP", uint16_t(GetParam()));
    ASSERT_TRUE(f);
    std::vector<Row> rs = rows(50, 3);
    // Records 10 and 40 now share a code; every append still answers 0, so the clash is found only
    // at finish.
    rs[40].code = rs[10].code;
    qx::fe::BulkLoad* load = nullptr;
    ASSERT_EQ(qx::fe::bulk_begin(f, nullptr, &load), 0);
    for (const Row& r : rs) {
        put(f, r);
        ASSERT_EQ(qx::fe::bulk_append(load), 0);
    }
    // 57 names the failure, and error_text names the field of the index at fault.
    EXPECT_EQ(qx::fe::bulk_finish(load), 57);
    EXPECT_STREQ(session->error_text, "CODE");
    // Every index stays empty, not just CODE's.
    for (const auto& v : entries(f)) EXPECT_TRUE(v.empty()) << "no index was written";
}

TEST_P(BulkLoadTest, IsRefusedWhereItDoesNotApplyAndWhenSwitchedOff) {
    FILEOBJECT* f = make("REF", uint16_t(GetParam()));
    ASSERT_TRUE(f);
    qx::fe::BulkLoad* load = nullptr;
    qx::fe::set_bulk_load(false);
    // With the switch off the load is refused with 6, and load stays null.
    EXPECT_EQ(qx::fe::bulk_begin(f, nullptr, &load), 6);
    qx::fe::set_bulk_load(true);
    store_all(f, rows(1, 1));
    // The same 6 once the file holds a record, even with the switch on.
    EXPECT_EQ(qx::fe::bulk_begin(f, nullptr, &load), 6) << "the file holds records";
    EXPECT_EQ(load, nullptr);
}

// Data file versions 1, 4 and 5, one per index kind.
INSTANTIATE_TEST_SUITE_P(IndexKinds, BulkLoadTest, ::testing::Values(1, 4, 5));

}  // namespace
