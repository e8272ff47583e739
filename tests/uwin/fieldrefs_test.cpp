/*
 * Tests GCOMFILES, which scans one line of program text for field.file references. With only a
 * list, it adds file names to that list. With a GCOM_PAIRS request, it adds field/file pairs. With
 * a GCOM_RENAME request and an output buffer, it writes the rewritten line in crunched form. The
 * fixture builds a sub-heap and two lists on it before each test and frees them afterwards.
 * Helpers turn the lists into vectors and uncrunch the output so they can be compared. A return of
 * 14 marks a name that is too long or a rewrite that does not fit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qx/cruncher.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace {

class FieldRefs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SUBHEAPCREATE(&heap_, 4096, 0), 0);
        // The file list is keyed with 32 bytes of room past each node header. CollectsFileNames
        // shows that "orders" is not added after "ORDERS", so keys match without regard to case.
        ASSERT_EQ(LISTINIT(&files_, sizeof(LISTNODE) + 32, LIST_KEYED | LIST_KIND_NATIONAL, heap_), 0);
        // Each zero-filled node of the pair list carries one GCOMPAIR.
        ASSERT_EQ(LISTINIT(&pairs_, sizeof(LISTNODE) + sizeof(GCOMPAIR), LIST_ZEROFILL, heap_), 0);
    }
    void TearDown() override {
        LISTFREE(&files_);
        LISTFREE(&pairs_);
        // The heap is destroyed last because both lists allocate from it.
        SUBHEAPDESTROY(heap_);
    }
    std::vector<std::string> file_names() {
        std::vector<std::string> v;
        // Walks from first along next, so names come out in the order they were added.
        for (LISTNODE* n = files_.first; n; n = n->next) v.emplace_back(list_node_key(n));
        return v;
    }
    std::vector<std::pair<std::string, std::string>> pair_list() {
        std::vector<std::pair<std::string, std::string>> v;
        for (LISTNODE* n = pairs_.first; n; n = n->next) {
            auto* p = static_cast<GCOMPAIR*>(list_node_data(n));
            v.emplace_back(p->field, p->file);
        }
        return v;
    }
    // Starts from a zero-filled request; the mode decides whether GCOMFILES collects pairs or
    // renames.
    static GCOMREQUEST request(uint16_t mode, const char* of, const char* ofile, const char* nf, const char* nfile) {
        GCOMREQUEST r{};
        r.mode = mode;
        std::strcpy(r.old_field, of);
        std::strcpy(r.old_file, ofile);
        std::strcpy(r.new_field, nf);
        std::strcpy(r.new_file, nfile);
        return r;
    }
    // GCOMFILES writes crunched text, so it is uncrunched here to compare it as readable source.
    static std::string shown(const char* crunched) { return qx::uncrunch_line(crunched); }

    SUBHEAP heap_ = 0;
    LISTHEAD files_{};
    LISTHEAD pairs_{};
};

TEST_F(FieldRefs, CollectsFileNames) {
    // A quoted file name is stored without its quotes, and names keep the case of their first
    // appearance.
    EXPECT_EQ(GCOMFILES("PRINT Amount.\"Sales 94\", Cost.ORDERS", &files_, nullptr, nullptr), 0);
    EXPECT_EQ(file_names(), (std::vector<std::string>{"Sales 94", "ORDERS"}));
    // "orders" matches the stored "ORDERS", so only "Stock" is added.
    EXPECT_EQ(GCOMFILES("x = Price.orders + Qty.Stock", &files_, nullptr, nullptr), 0);
    EXPECT_EQ(file_names(), (std::vector<std::string>{"Sales 94", "ORDERS", "Stock"}));
}

TEST_F(FieldRefs, SkipsWhatIsNoFieldReference) {
    // Each line only looks like field.file. It holds type suffixes, labels after GOTO or GOSUB, a
    // number, procedure names after CALL, SUB and FN, quoted or commented text, REM, SQL, or a
    // suffixed right side.
    const char* lines[] = {
        "PRINT Total%.ORDERS, n$.X, a!%.Y, b#%.Z",
        "GOTO lbl.x: GOSUB a.b",
        "IF x THEN GOTO l.1 ELSE y = 1.5e-3",
        "CALL Proc.One(1)",
        "SUB Calc.Me",
        "PRINT \"Cost.ORDERS\" ' Cost.ORDERS",
        "REM Cost.ORDERS",
        "SQL SELECT Cost.ORDERS",
        "PRINT FN PMT.X(1)",
        "PRINT a.n$",
    };
    for (const char* l : lines) {
        EXPECT_EQ(GCOMFILES(l, &files_, nullptr, nullptr), 0) << l;
        // front() is evaluated only when the expectation fails, which means the list is not empty.
        EXPECT_TRUE(file_names().empty()) << l << " gave " << file_names().front();
    }
}

TEST_F(FieldRefs, NamesTooLong) {
    // A 16-character field name gives 14, while 15 characters pass. For quoted file names, 31
    // characters give 14 and 30 pass.
    EXPECT_EQ(GCOMFILES("PRINT Abcdefghijklmnop.F", &files_, nullptr, nullptr), 14);
    EXPECT_EQ(GCOMFILES("PRINT Abcdefghijklmno.F", &files_, nullptr, nullptr), 0);
    EXPECT_EQ(GCOMFILES("PRINT A.\"1234567890123456789012345678901\"", &files_, nullptr, nullptr), 14);
    EXPECT_EQ(GCOMFILES("PRINT A.\"123456789012345678901234567890\"", &files_, nullptr, nullptr), 0);
}

TEST_F(FieldRefs, CollectsPairsOnce) {
    GCOMREQUEST r = request(GCOM_PAIRS, "", "", "", "");
    // Fields compare with case and files without it. "Cost.orders" repeats "Cost.ORDERS", but
    // "cost.ORDERS" is a new pair.
    EXPECT_EQ(GCOMFILES("PRINT Cost.ORDERS, Cost.orders, Qty.ORDERS, cost.ORDERS", &pairs_, &r, nullptr), 0);
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(pair_list(), (std::vector<P>{{"Cost", "ORDERS"}, {"Qty", "ORDERS"}, {"cost", "ORDERS"}}));
    // "Orders" matches "ORDERS", so this adds nothing. A pair with an empty file name is not added
    // either, and a repeated pair is added only once.
    EXPECT_EQ(ADDTOFL(&pairs_, "Qty", "Orders"), 0);
    EXPECT_EQ(ADDTOFL(&pairs_, "Amount", ""), 0);
    EXPECT_EQ(pair_list().size(), 3u);
    EXPECT_EQ(ADDTOFL(&pairs_, "Amount", "SALES"), 0);
    EXPECT_EQ(ADDTOFL(&pairs_, "Amount", "SALES"), 0);
    EXPECT_EQ(pair_list().size(), 4u);
}

TEST_F(FieldRefs, RenamesFilesAndFields) {
    char out[GCOM_OUTPUT_SIZE];
    // A file rename is written in upper case, and the request's new_file is upper-cased in place
    // as well.
    GCOMREQUEST r = request(GCOM_RENAME, "Cost", "ORDERS", "Cost", "ord2");
    EXPECT_EQ(GCOMFILES("PRINT Cost.ORDERS", nullptr, &r, out), 0);
    EXPECT_EQ(shown(out), "PRINT Cost.ORD2");
    EXPECT_STREQ(r.new_file, "ORD2");

    r = request(GCOM_RENAME, "Qty", "ORDERS", "Qty", "ORD2");
    // When the file name changes, every reference to that file is renamed, here Cost as well as
    // Qty.
    EXPECT_EQ(GCOMFILES("PRINT Cost.ORDERS, Qty.orders", nullptr, &r, out), 0);
    EXPECT_EQ(shown(out), "PRINT Cost.ORD2,Qty.ORD2");

    r = request(GCOM_RENAME, "Cost", "ORD2", "Price", "ORD2");
    // When only the field changes, only that field on that file is renamed, so Cost.OTHER stays as
    // it is.
    EXPECT_EQ(GCOMFILES("PRINT Cost.ORD2 + Cost.OTHER", nullptr, &r, out), 0);
    EXPECT_EQ(shown(out), "PRINT Price.ORD2 + Cost.OTHER");

    // The new file name keeps its quotes because it holds a space.
    r = request(GCOM_RENAME, "Amount", "Sales 94", "Total", "SALES 95");
    EXPECT_EQ(GCOMFILES("x = Amount.\"Sales 94\" * 2", nullptr, &r, out), 0);
    EXPECT_EQ(shown(out), "x = Total.\"SALES 95\" * 2");

    r = request(GCOM_RENAME, "Cost", "OTHER", "Price", "THIRD");
    // The output is preset so that the test can see it emptied when no reference matches.
    std::strcpy(out, "stale");
    EXPECT_EQ(GCOMFILES("PRINT Cost.ORDERS", nullptr, &r, out), 0);
    EXPECT_STREQ(out, "");  // nothing changed
}

// A hundred references, each growing by 25 characters, overflow GCOM_OUTPUT_SIZE. GCOMFILES
// returns 14, leaves the output empty and writes nothing past its end.
TEST_F(FieldRefs, RenamingNeverWritesPastTheOutput) {
    std::string line = "PRINT ";
    for (int k = 0; k < 100; ++k) line += "a.B,";
    char out[GCOM_OUTPUT_SIZE + 8];
    // Fills the whole buffer with 0x55 so that any write beyond GCOM_OUTPUT_SIZE shows up in the
    // tail.
    std::memset(out, 0x55, sizeof out);
    GCOMREQUEST r = request(GCOM_RENAME, "x", "B", "x", "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(GCOMFILES(line.c_str(), nullptr, &r, out), 14);
    EXPECT_STREQ(out, "");
    for (size_t k = GCOM_OUTPUT_SIZE; k < sizeof out; ++k) EXPECT_EQ(out[k], 0x55);

    // A long source line is crunched whole, never into a fixed buffer.
    std::string long_line = "PRINT " + std::string(2000, '?') + " Cost.ORDERS";
    // The reference after 2000 leading characters is still found.
    EXPECT_EQ(GCOMFILES(long_line.c_str(), &files_, nullptr, nullptr), 0);
    EXPECT_EQ(file_names(), (std::vector<std::string>{"ORDERS"}));
}

TEST_F(FieldRefs, DoesNothingWithoutTextOrTarget) {
    // A null line, or no list, request or output to write to, returns 0 and changes nothing.
    EXPECT_EQ(GCOMFILES(nullptr, &files_, nullptr, nullptr), 0);
    EXPECT_EQ(GCOMFILES("PRINT a.B", nullptr, nullptr, nullptr), 0);
    GCOMREQUEST r = request(GCOM_RENAME, "a", "B", "a", "C");
    EXPECT_EQ(GCOMFILES("PRINT a.B", nullptr, &r, nullptr), 0);
    EXPECT_TRUE(file_names().empty());
}

}  // namespace
