// Record-pointer tables on files made through the file layer: how many rows
// a chunk holds before it spills to a sort file, the order of the rows, rows
// whose records went away, and the accumulators of report totals.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "exchange/queryhost/rectable.h"
#include "exchange/queryhost/totals.h"
#include "formview_support.h"

using namespace fvtest;

namespace {

class QhostTables : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        ::setenv("TEMP", "C:\\", 1);
    }
    // FREERECORDTABLES runs first, so that tables a test never freed are gone with their sort
    // files before the file layer is torn down. Several tests never call RECTABLEFREE.
    void TearDown() override {
        FREERECORDTABLES();
        for (REPENTRY* e : entries_) delete e;
        ::unsetenv("TEMP");
        FileLayerTest::TearDown();
    }
    // T with a text key of the given width and a number.
    FILEOBJECT* make_t(int width = 15) {
        // The two lines are the field definitions, each ending in CRLF. make_t(4), for example,
        // gives a NAME of 4 characters, which fits the four-digit keys of the merge test.
        make("T", "NAME;TXT;" + std::to_string(width) + ";0;0\r\nAMOUNT;NUM;9999999999;1;0\r\n");
        const Caught c = open("T");
        EXPECT_EQ(c.code, 0) << c.text;
        return current();
    }
    // An order list of the file's Key field (descending when asked).
    LISTHEAD* order(FILEOBJECT* f, bool descending = false) {
        // order_ is set up anew on each call and gets one zero-filled entry, so the list holds
        // just the NAME key.
        EXPECT_EQ(LISTINIT(&order_, sizeof(REPENTRY), LIST_ZEROFILL, MAINHEAP), 0);
        LISTNODE* node = nullptr;
        EXPECT_EQ(LISTADDNODE(&order_, nullptr, nullptr, &node), 0);
        auto* e = reinterpret_cast<REPENTRY*>(node);
        e->field = field(f, "NAME");
        // RE_ORDER is always set, and RE_DESCENDING is added only when asked for.
        e->flags = uint16_t(RE_ORDER | (descending ? RE_DESCENDING : 0));
        return &order_;
    }
    // The table is made for one file. Its slot 0 is filled before RECTABLEINIT gets the memory
    // budget. Any error raised inside is caught and must be 0.
    RECORDTABLE* table(FILEOBJECT* f, LISTHEAD* list, uint32_t memory = 1000000) {
        RECORDTABLE* t = nullptr;
        Caught c = caught([&] {
            RECTABLENEW(1, list, &t);
            t->files[0] = f;
            RECTABLEINIT(t, memory);
        });
        EXPECT_EQ(c.code, 0);
        return t;
    }
    // Collects a row: the key's text as the current value, the record number as given.
    void collect(RECORDTABLE* t, FILEOBJECT* f, const std::string& key, int32_t id) {
        // The key's text becomes the field's current value, and current_record carries the id.
        // RECTABLEADD takes the row from both.
        SETFIELDFROMTEXT(field(f, "NAME"), key.c_str(), uint16_t(key.size()));
        f->current_record = id;
        Caught c = caught([&] { RECTABLEADD(t); });
        ASSERT_EQ(c.code, 0) << c.text;
    }
    std::vector<int32_t> sorted_ids(RECORDTABLE* t) {
        std::vector<int32_t> out;
        Caught c = caught([&] {
            RECTABLESORT(t, 1000000);
            int32_t id = 0;
            // first is 1 only on the first fetch and 0 after it. The loop ends on the first
            // nonzero answer, which is the end of the table.
            for (uint16_t first = 1; RECTABLEFETCHIDS(t, first, &id) == 0; first = 0) out.push_back(id);
        });
        EXPECT_EQ(c.code, 0) << c.text;
        return out;
    }
    // rfind with position 0 is a prefix test. It counts the files of dir() whose names start with
    // QXS, which are the sort files a spilling table leaves.
    int sort_files() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            if (e.path().filename().string().rfind("QXS", 0) == 0) ++n;
        return n;
    }
    LISTHEAD order_{};
    std::vector<REPENTRY*> entries_;
};

TEST_F(QhostTables, AChunkOfFifteenByteKeysHolds16376RowsAndTheNextSpills) {
    FILEOBJECT* f = make_t();
    RECORDTABLE* t = table(f, order(f));
    ASSERT_EQ(t->entry_size, 19);
    // The keys run from K99999 down to K83624, so the rows arrive in the reverse of their sorted
    // order.
    for (int32_t i = 1; i <= 16376; ++i) collect(t, f, "K" + std::to_string(100000 - i), i);
    EXPECT_EQ(t->spilled_flag, 0);
    EXPECT_EQ(sort_files(), 0);
    // Row 16377 does not fit, so the full chunk of 16376 rows goes to one sort file. Its key K0
    // sorts before every other key.
    collect(t, f, "K0", 16377);
    EXPECT_EQ(t->spilled_flag, 1);
    EXPECT_EQ(t->spilled, 16376u);
    EXPECT_EQ(sort_files(), 1);
    const std::vector<int32_t> ids = sorted_ids(t);
    ASSERT_EQ(ids.size(), 16377u);
    EXPECT_EQ(ids.front(), 16377);
    // The order is ascending: K0 (id 16377) first, then K83624 (id 16376), then K83625 (id 16375),
    // and so on.
    for (size_t k = 1; k < ids.size(); ++k) ASSERT_EQ(ids[k], int32_t(16377 - k)) << k;
    RECTABLEFREE(t);
    // Freeing the table removes its sort file.
    EXPECT_EQ(sort_files(), 0);
}

TEST_F(QhostTables, EqualKeysComeInTheByteOrderOfTheirRecordNumbers) {
    FILEOBJECT* f = make_t();
    RECORDTABLE* t = table(f, order(f));
    for (int32_t id : {1, 256, 2, 257}) collect(t, f, "same", id);
    // With equal keys the 4-byte record numbers decide, compared byte by byte from the low byte.
    // 256 is 00 01 00 00 and 1 is 01 00 00 00, so 256 comes before 1, and 257 before 2.
    EXPECT_EQ(sorted_ids(t), (std::vector<int32_t>{256, 1, 257, 2}));
}

TEST_F(QhostTables, ADescendingTextKeySortsZBeforeA) {
    FILEOBJECT* f = make_t();
    RECORDTABLE* t = table(f, order(f, true));
    collect(t, f, "Anna", 1);
    collect(t, f, "Zoe", 2);
    collect(t, f, "Max", 3);
    EXPECT_EQ(sorted_ids(t), (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(QhostTables, SmallMemoryMergesSeveralChunksInOrder) {
    FILEOBJECT* f = make_t(4);
    // A budget of 2400 bytes holds few rows, so the 1000 rows fill several chunks, yet only one
    // sort file is left.
    RECORDTABLE* t = table(f, order(f), 2400);
    // 7919 and 1000 share no factor, so (i * 7919) % 1000 takes every value from 0 to 999 once.
    // For example, i = 1 gives key 1919, and i = 1000 gives 1000, the smallest key.
    for (int32_t i = 1; i <= 1000; ++i) collect(t, f, std::to_string(1000 + (i * 7919) % 1000), i);
    EXPECT_EQ(t->spilled_flag, 1);
    const std::vector<int32_t> ids = sorted_ids(t);
    ASSERT_EQ(ids.size(), 1000u);
    // The k-th id is the one whose key is 1000 + k.
    for (size_t k = 0; k < ids.size(); ++k) ASSERT_EQ((ids[k] * 7919) % 1000, int32_t(k)) << k;
    EXPECT_EQ(sort_files(), 1);
    FREERECORDTABLES();
    EXPECT_EQ(sort_files(), 0);
}

TEST_F(QhostTables, ARowWhoseRecordWentAwayIsSkippedOnASharedFileAndRaisesOnAnExclusiveOne) {
    FILEOBJECT* f = make_t();
    for (bool exclusive : {false, true}) {
        // Each round adds its own three records under its prefix, so the table of the second round
        // holds only the x records.
        const std::string p = exclusive ? "x" : "s";
        std::vector<int32_t> ids;
        for (const std::string k : {"a", "b", "c"}) {
            add(f, {{"NAME", p + k}});
            ids.push_back(f->current_record);
        }
        RECORDTABLE* t = table(f, order(f));
        for (int32_t id : ids) {
            // Here the rows are collected from the record the cursor stands on, not from a field
            // value set by hand as in collect.
            ASSERT_EQ(FILECURSORGOTO(f->current_cursor, id), 0);
            ASSERT_EQ(FILESETCURSOR(f, f->current_cursor), 0);
            Caught c = caught([&] { RECTABLEADD(t); });
            ASSERT_EQ(c.code, 0);
        }
        // Another user deletes the middle row's record after the collection.
        for (uint16_t got = READRECORD(f, nullptr, nullptr, RD_FIRST | RD_LOCK); got && value(f, "NAME") != p + "b";
             got = READRECORD(f, nullptr, nullptr, RD_NEXT | RD_LOCK)) {
        }
        // The locked read loop stops on the b record. FILEDELETEREC then removes it while the
        // table still holds its id.
        ASSERT_EQ(value(f, "NAME"), p + "b");
        ASSERT_EQ(FILEDELETEREC(f, 0, nullptr), 0);
        const uint16_t share = f->share;
        // Deny-write is added only for the exclusive round. The old share is put back right after
        // the fetches, before any check can end the round early.
        if (exclusive) f->share |= SH_DENYWRITE;
        std::vector<std::string> seen;
        uint16_t skipped = 0;
        Caught c = caught([&] {
            RECTABLESORT(t, 1000000);
            for (uint16_t first = 1;; first = 0) {
                const uint16_t e = RECTABLEFETCH(t, first);
                // 10 ends the fetching. Any other nonzero answer is a row whose record could not
                // be read.
                if (e == 10) break;
                if (e) ++skipped;
                else seen.push_back(value(f, "NAME"));
            }
        });
        f->share = share;
        // In the exclusive round the missing record raises an error after xa, so xc is never
        // reached. In the shared round it is counted as skipped and the loop goes on.
        if (exclusive) {
            EXPECT_NE(c.code, 0);
            EXPECT_EQ(seen, (std::vector<std::string>{"xa"}));
        } else {
            EXPECT_EQ(c.code, 0) << c.text;
            EXPECT_EQ(skipped, 1);
            EXPECT_EQ(seen, (std::vector<std::string>{"sa", "sc"}));
        }
        RECTABLEFREE(t);
    }
}

TEST_F(QhostTables, TheVarianceOfLargeCloseValuesStaysExactAndNeverNegative) {
    FILEOBJECT* f = make_t();
    REPTOTAL total{};
    total.field = field(f, "AMOUNT");
    total.summary = RS_VAR | RS_SD;
    RESETTOTALS(&total);
    // The mean is 1000000010 and the deviations are -6, -3, 3 and 6, whose squares sum to 90. 90 /
    // (4 - 1) = 30, the sample variance, and its square root is the standard deviation.
    for (const char* x : {"1000000004", "1000000007", "1000000013", "1000000016"}) {
        SETFIELDFROMTEXT(total.field, x, uint16_t(std::strlen(x)));
        Caught c = caught([&] { TOTALADD(&total); });
        ASSERT_EQ(c.code, 0);
    }
    EXPECT_NEAR(qx::exchange::total_value(&total, RS_VAR), 30.0, 1e-6);
    EXPECT_NEAR(qx::exchange::total_value(&total, RS_SD), std::sqrt(30.0), 1e-6);
    RESETTOTALS(&total);
    // Three equal values must give a variance of exactly 0. A slightly negative one would make the
    // square root NaN.
    for (int k = 0; k < 3; ++k) {
        SETFIELDFROMTEXT(total.field, "0.1", 3);
        caught([&] { TOTALADD(&total); });
    }
    EXPECT_EQ(qx::exchange::total_value(&total, RS_VAR), 0.0);
    EXPECT_FALSE(std::isnan(qx::exchange::total_value(&total, RS_SD)));
    CLEARREPORTSETUP();
}

}  // namespace
