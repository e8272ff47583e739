// The form status report as an output procedure receives it: texts, tabs
// (shown here as TAB characters) and column codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "form_host.h"
#include "qxplat/dos.h"

using namespace formtest;

namespace {

// calls counts every call, including the one answered with 65. A fail_at of 0 never matches,
// because the count starts at 1.
struct Sink {
    std::string text;
    int calls = 0;
    int fail_at = 0;  // answer 65 to this call
};
// output is a plain function, so it reaches the fixture's sink through this pointer, which is set
// for the length of each test.
Sink* g_sink = nullptr;

// Every call must pass through the word 7 and the user value 0x12345. A failing call returns
// before anything is recorded. Codes other than 10000, 10004 and 10005 leave no trace in the text.
uint16_t output(const char* text, uint16_t code, uint16_t word, uint32_t user) {
    EXPECT_EQ(word, 7);
    EXPECT_EQ(user, 0x12345u);
    Sink& s = *g_sink;
    if (++s.calls == s.fail_at) return 65;
    if (code == 10000) s.text += text ? text : "";
    if (code == 10004) s.text += '\t';
    if (code == 10005) s.text += '\x06';
    return 0;
}

class Status : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        g_sink = &sink;
    }
    void TearDown() override {
        g_sink = nullptr;
        FormTest::TearDown();
    }
    // The report is split at each CR LF. Any text after the last CR LF is dropped.
    std::vector<std::string> report() {
        EXPECT_EQ(DOFORMSTATUS(form, 7, &output, 0x12345), 0);
        std::vector<std::string> v;
        std::string all = sink.text;
        size_t at = 0;
        for (size_t e; (e = all.find("\r\n", at)) != std::string::npos; at = e + 2) v.push_back(all.substr(at, e - at));
        return v;
    }
    // The function returns the first line with the prefix. It points into v, so callers reach the
    // following lines with +1 and must keep v alive.
    static const std::string* starting(const std::vector<std::string>& v, const std::string& s) {
        for (const std::string& l : v)
            if (l.compare(0, s.size(), s) == 0) return &l;
        return nullptr;
    }
    void add_file(const std::string& name) {
        LISTNODE* n = nullptr;
        // New files go after the current last node, so they are listed in the order they were
        // added.
        ASSERT_EQ(LISTADDNODE(&form->files, nullptr, form->files.last, &n), 0);
        auto* f = reinterpret_cast<FORMFILEENTRY*>(n);
        f->type = FT_FILE;
        std::strcpy(f->name, name.c_str());
    }

    Sink sink;
};

TEST_F(Status, SevenFilesListFiveThenTwoIndented) {
    for (int i = 1; i <= 7; ++i) add_file("FILE" + std::to_string(i));
    auto v = report();
    const std::string* first = starting(v, "Files used: ");
    ASSERT_NE(first, nullptr);
    // Each name is padded to 12 characters: FILE1 plus seven spaces. At most five names go on a
    // line.
    EXPECT_EQ(*first, "Files used: \tFILE1       \tFILE2       \tFILE3       \tFILE4       \tFILE5       ");
    const std::string* second = first + 1;
    // The continuation line starts with 12 spaces, the length of "Files used: ", so the names line
    // up under the first ones.
    EXPECT_EQ(*second, std::string(12, ' ') + "\tFILE6       \tFILE7       ");
}

TEST_F(Status, TheTitleAndTheFiguresComeFirst) {
    SETFORMNAME(form, "ORDERS");
    add(FT_RECTANGLE, 0, 0, 100, 100);
    auto v = report();
    ASSERT_GE(v.size(), 7u);
    EXPECT_EQ(v[0].rfind("Status for form: ORDERS on  ", 0), 0u) << v[0];
    EXPECT_EQ(v[1], "");
    EXPECT_EQ(v[2].rfind("Directory:       ", 0), 0u);
    EXPECT_EQ(v[5], "Pages in form:   1");
    // Free space is printed in full, above 4 GB too.
    qxplat::DosDiskSpace space{};
    ASSERT_EQ(qxplat::dos_disk_free(0, &space), 0);
    ASSERT_EQ(v[3].rfind("Disk space free: ", 0), 0u);
    // The 17 characters before the number are the "Disk space free: " label.
    uint64_t printed = std::strtoull(v[3].c_str() + 17, nullptr, 10);
    // Both values must fall on the same side of 4 GB. A difference of up to 1 GB is allowed
    // because free space can change between the two readings.
    EXPECT_EQ(printed > 0xFFFFFFFFull, space.free_bytes > 0xFFFFFFFFull);
    EXPECT_LT(printed > space.free_bytes ? printed - space.free_bytes : space.free_bytes - printed, 1ull << 30);
    EXPECT_EQ(v[4].rfind("Memory free:     ", 0), 0u);
    EXPECT_EQ(v[6], "");
    EXPECT_EQ(v[7], "Page: 1");
}

TEST_F(Status, DataObjectsAndBlocksByPage) {
    DATAOBJECT* plain = add_data(100, 100, 500, 200);
    SETFOBJNAME(plain, "Plain", 0);
    DATAOBJECT* field = add_data(100, 400, 500, 200, "NAME", 2);
    SETOBJFILE(field, "CUST");
    SETOBJFORMULA(field, "UPPER(NAME)", -1);
    DATAOBJECT* member = add_data(100, 1000, 500, 200, "ITEM", 3);
    DETAILBLOCK* b = nullptr;
    ASSERT_EQ(CREATEDB(ctx, page, &b, "Lines"), 0);
    ASSERT_EQ(ADDDBOBJ(ctx, b, member), 0);
    SETDBROWS(ctx, b, 2);
    auto v = report();
    const std::string* none = nullptr;
    for (const std::string& l : v)
        if (l.find("Plain") != std::string::npos) none = &l;
    ASSERT_NE(none, nullptr);
    // For a data object with only a name, the column 80 characters from the line's end reads
    // (None).
    EXPECT_EQ(none->substr(none->size() - 80, 6), "(None)");
    const std::string* named = starting(v, "TextBox       \tObj");
    ASSERT_NE(named, nullptr);
    const std::string* with_file = nullptr;
    for (const std::string& l : v)
        if (l.find("NAME.CUST") != std::string::npos) with_file = &l;
    ASSERT_NE(with_file, nullptr);
    EXPECT_EQ(*(with_file + 1), "    \tUPPER(NAME)");
    const std::string* block = starting(v, "\tDetail block: Lines");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(*(block + 1), "    \tColumns: 1");
    EXPECT_EQ(*(block + 2), "    \tRows: 2");
    EXPECT_EQ((block + 3)->rfind("    \tTextBox", 0), 0u);  // the master, indented one level
    EXPECT_NE((block + 3)->find("ITEM"), std::string::npos);
}

TEST_F(Status, AFailingOutputProcedureGetsNoFurtherCall) {
    sink.fail_at = 1;
    // When the first call fails, the report stops at once with that call's 65.
    EXPECT_EQ(DOFORMSTATUS(form, 7, &output, 0x12345), 65);
    EXPECT_EQ(sink.calls, 1);
    // A missing form or a missing output procedure gives 41.
    EXPECT_EQ(DOFORMSTATUS(nullptr, 7, &output, 0), 41);
    EXPECT_EQ(DOFORMSTATUS(form, 7, nullptr, 0), 41);
}

TEST_F(Status, AReportsPageIsHeadedByItsName) {
    // With the report flag set, the wording changes from form to Report, and each page is headed
    // by its name rather than its number.
    form->flags |= FF_REPORT;
    SETPAGENAME(page, "Header");
    auto v = report();
    EXPECT_EQ(v[0].rfind("Status for Report: (untitled) on  ", 0), 0u) << v[0];
    EXPECT_TRUE(starting(v, "Pages in Report: 1"));
    EXPECT_TRUE(starting(v, "Page: Header"));
}

}  // namespace
