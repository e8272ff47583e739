// A form written as a program: the statements for files, links, variables,
// attributes, objects, blocks and pages, compared line by line and with a
// golden program text; texts from the form never leave their literals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_host.h"
#include "testsupport.h"

using namespace formtest;

namespace {

// Saves through a second context that has no callback in slot 3.
// TheHostWritesTheProgramWhenItHasTheSlot shows that a context with that slot notifies the host
// and writes no file.
class Program : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        plain = GETFORMCONTEXT(nullptr, heap);  // no host: the library writes the program
        ASSERT_NE(plain, nullptr);
    }
    void TearDown() override {
        // Released before FileTest::TearDown, since the context lives on the fixture's heap.
        RELEASEFORMCONTEXT(plain);
        FileTest::TearDown();
    }
    // Only the bare name is passed in; it is written under T:\, and bytes() reads it back by the
    // same bare name.
    uint16_t save(const char* name = "PROG.QXP") { return SAVEFPROC(plain, form, (std::string("T:\\") + name).c_str()); }
    // Lines are cut at each CR LF. Text after the last pair is dropped, so the expectation
    // compares the position reached with the size: "A\r\nB" yields {"A"} with at 3 against a size
    // of 4, and fails.
    std::vector<std::string> lines(const char* name = "PROG.QXP") {
        std::vector<uint8_t> b = bytes(name);
        std::string all(b.begin(), b.end());
        std::vector<std::string> v;
        size_t at = 0;
        for (size_t e; (e = all.find("\r\n", at)) != std::string::npos; at = e + 2) v.push_back(all.substr(at, e - at));
        EXPECT_EQ(at, all.size()) << "every line ends with CR LF";
        return v;
    }
    static bool has(const std::vector<std::string>& v, const std::string& part) {
        for (const std::string& l : v)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Matches a prefix and returns a pointer into v, valid only while v lives.
    static const std::string* find(const std::vector<std::string>& v, const std::string& start) {
        for (const std::string& l : v)
            if (l.compare(0, start.size(), start) == 0) return &l;
        return nullptr;
    }
    // SETFORMFILES asks set_file about the files that the form's bound objects use, so it must
    // follow the fields that name them. CaptionsQuotesVariablesAndFileFields calls it a second
    // time once those fields exist.
    void files() {
        host.open_files["CUST"] = {"C:\\DATA\\", 0x0004};
        host.open_files["ORDERS"] = {"C:\\DATA\\", 0x0021};
        ASSERT_EQ(SETFORMFILES(form, &Host::set_file, nullptr), 0);
    }
    // Every field shares x 500, width 1500 and height 250. The name travels as the object's text
    // and the number as its second word, and a file is bound only when one is given.
    DATAOBJECT* field(uint16_t type, int16_t y, const char* name, const char* file, uint16_t number) {
        DATAOBJECT* d = add_data(500, y, 1500, 250, name, number, type);
        if (file) {
            EXPECT_EQ(SETOBJFILE(d, file), 0);
        }
        return d;
    }

    FORMCONTEXT* plain = nullptr;
};

// Without files the program is two subroutines, main calling PROG, and ends with "FORM 1" and "END
// SUB". The line between the subroutines is not checked.
TEST_F(Program, AFormWithoutFilesOpensNoneAndEndsWithForm1) {
    add(FT_RECTANGLE, 100, 100, 1000, 500);
    ASSERT_EQ(save(), 0);
    auto v = lines();
    ASSERT_GE(v.size(), 8u);
    EXPECT_EQ(v[0], "SUB main()");
    EXPECT_EQ(v[1], "    CALL PROG()");
    EXPECT_EQ(v[2], "    END SUB");
    EXPECT_EQ(v[4], "SUB PROG()");
    EXPECT_FALSE(has(v, "OPEN FILE"));
    EXPECT_EQ(v[v.size() - 2], "FORM 1");
    EXPECT_EQ(v.back(), "END SUB");
    EXPECT_TRUE(has(v, "SET FORM USING 3"));
    EXPECT_TRUE(find(v, "CREATE FORM \"UNTITLED\","));
    EXPECT_TRUE(find(v, "ADD FORM 1,100,100,"));
}

// The link goes straight into the form's list, with the node's storage used as a FILELINK. A
// report must then leave out the link variable and the closing "FORM 1".
TEST_F(Program, AReportHasNoLinksNoForm1AndNoDimensions) {
    field(FT_TEXTBOX, 2000, "NAME", "CUST", 2);
    field(FT_TEXTBOX, 2500, "ITEM", "ORDERS", 3);
    files();
    form->flags |= FF_REPORT;
    LISTHEAD* l = &form->links;
    LISTNODE* n = nullptr;
    ASSERT_EQ(LISTADDNODE(l, nullptr, l->last, &n), 0);
    auto* k = reinterpret_cast<FILELINK*>(n);
    std::strcpy(k->field1, "ID");
    std::strcpy(k->file1, "CUST");
    std::strcpy(k->field2, "CUSTID");
    std::strcpy(k->file2, "ORDERS");
    // A field with no file and with its element set to 7 directly is expected to come out as the
    // bare "GLOBAL TOTAL", with no subscript.
    DATAOBJECT* v7 = field(FT_TEXTBOX, 100, "TOTAL", nullptr, 1);
    v7->element = 7;
    ASSERT_EQ(save(), 0);
    auto v = lines();
    EXPECT_TRUE(has(v, "SET REPORT USING 3"));
    EXPECT_TRUE(find(v, "CREATE REPORT "));
    EXPECT_FALSE(has(v, "flinks$"));
    EXPECT_FALSE(has(v, "FORM 1"));
    const std::string* global = find(v, "GLOBAL ");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(*global, "GLOBAL TOTAL");
    // Through the flags given in files(), CUST comes out with SHARE,4 and its path as given, while
    // ORDERS gets a plain OPEN FILE with ".DBF" appended.
    EXPECT_TRUE(find(v, "OPEN FILE SHARE,4 \"C:\\DATA\\CUST\""));
    EXPECT_TRUE(find(v, "OPEN FILE \"C:\\DATA\\ORDERS.DBF\""));
    EXPECT_TRUE(find(v, "FILE \"CUST\""));
}

// A 200-character label is built up over three assignments to ftext$: one plain and the rest
// appending with "ftext$ = ftext$ + ". The label's ADD FORM statement then ends with the variable
// rather than a literal.
TEST_F(Program, LongLabelsGoThroughTextVariables) {
    std::string text(200, 'x');
    add(FT_LABEL, 100, 100, 3000, 1000, text.c_str());
    ASSERT_EQ(save(), 0);
    auto v = lines();
    int assignments = 0;
    for (const std::string& l : v) assignments += l.compare(0, 9, "ftext$ = ") == 0;
    EXPECT_EQ(assignments, 3);
    const std::string* add_line = find(v, "ADD FORM 5,");
    ASSERT_NE(add_line, nullptr);
    EXPECT_EQ(add_line->substr(add_line->size() - 7), ",ftext$");
    EXPECT_TRUE(find(v, "ftext$ = ftext$ + \"xxx"));
}

TEST_F(Program, CaptionsQuotesVariablesAndFileFields) {
    files();
    DATAOBJECT* check = field(FT_CHECK, 100, "PAID", "CUST", 1);
    // The expected text shows that a quote inside the caption becomes ~ and that ~ splits the
    // caption: Say "yes"~No is written as "Say ~yes~","No".
    ASSERT_EQ(SETOBJFORMULA(check, "Say \"yes\"~No", -1), 0);
    DATAOBJECT* e3 = field(FT_TEXTBOX, 500, "QTY", nullptr, 2);
    // "QTY" with element 3 and "qty" with element 7 are expected to give a single declaration,
    // GLOBAL QTY(7), so names are matched without regard to case and the larger element is kept.
    SETOBJFLD(e3, "QTY", 3);
    DATAOBJECT* e7 = field(FT_TEXTBOX, 900, "qty", nullptr, 3);
    SETOBJFLD(e7, "qty", 7);
    DATAOBJECT* onfile = field(FT_TEXTBOX, 1300, "NAME", "CUST", 4);
    // A field bound to a file is written as NAME.CUST with its number, and its own string must not
    // appear anywhere in the statement.
    ASSERT_EQ(SETOBJSTRING(onfile, "ignored", -1), 0);
    files();
    ASSERT_EQ(save(), 0);
    auto v = lines();
    EXPECT_TRUE(has(v, ",\"Say ~yes~\",\"No\""));
    const std::string* global = find(v, "GLOBAL ");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(*global, "GLOBAL QTY(7)");
    EXPECT_TRUE(find(v, "ERASE \"QTY\""));
    const std::string* text = find(v, "ADD FORM 6,");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->find(",NAME.CUST,4"), std::string::npos);
    EXPECT_EQ(text->find("ignored"), std::string::npos);
    EXPECT_EQ(text->substr(text->size() - 2), ",4");
    EXPECT_TRUE(find(v, "ADD FORM 7,")->find(",QTY(3),2") != std::string::npos);
    // With file fields present, the line before the last is expected to be "SELECT FORM FIRST
    // :FORM 1" rather than the bare "FORM 1".
    EXPECT_EQ(v[v.size() - 2], "SELECT FORM FIRST :FORM 1");
}

TEST_F(Program, TheHostWritesTheProgramWhenItHasTheSlot) {
    ASSERT_EQ(SAVEFPROC(ctx, form, "T:\\HOST.QXP"), 0);
    EXPECT_TRUE(host.notified(form, 32));
    EXPECT_TRUE(bytes("HOST.QXP").empty());
    // A null form or an empty file name gives 41.
    EXPECT_EQ(SAVEFPROC(plain, nullptr, "T:\\X.QXP"), 41);
    EXPECT_EQ(SAVEFPROC(plain, form, ""), 41);
}

TEST_F(Program, NamesFromTheFormNeverLeaveTheirLiterals) {
    SETFORMNAME(form, "Evil\"\r\nERASE \"ALL");
    SETPAGENAME(page, "P\"1\n");
    add(FT_LABEL, 100, 100, 1000, 300, "Line one\rINJECT \"x\"");
    DATAOBJECT* c = field(FT_COMMAND, 500, "GO", nullptr, 1);
    SETOBJFORMULA(c, "Run\nDELETE", -1);
    ASSERT_EQ(save(), 0);
    auto v = lines();
    // These are the only prefixes a line may start with. A form text that broke out of its literal
    // would start a line that matches none of them.
    static const char* const kStarts[] = {"SUB ",   "    CALL ",     "    END SUB", "SET FORM", "CREATE FORM ",
                                          "ADD FORM ", "ftext$ = ",  "ERASE ",      "GLOBAL ",  "FORM 1",
                                          "END SUB"};
    for (const std::string& l : v) {
        if (l.empty()) continue;
        bool known = false;
        for (const char* s : kStarts) known |= l.compare(0, std::strlen(s), s) == 0;
        EXPECT_TRUE(known) << l;
        EXPECT_EQ(l.find('\r'), std::string::npos);
        EXPECT_EQ(l.find('\n'), std::string::npos);
    }
    // Each quote becomes ~, and CR and LF are joined in as CHR$(13) and CHR$(10), so no line break
    // reaches the file.
    EXPECT_TRUE(has(v, "CREATE FORM \"Evil~\" + CHR$(13) + \"\" + CHR$(10) + \"ERASE ~ALL\""));
    // A name that would stand bare in a statement is refused, and the old
    // program stays as it was.
    std::vector<uint8_t> before = bytes("PROG.QXP");
    // A field name, and below a file name, is written bare in a statement. One holding CR LF or a
    // quote makes the save fail with 46, leaving the earlier file byte for byte.
    SETOBJFLD(c, "X\r\nKILL", -1);
    EXPECT_EQ(save(), 46);
    EXPECT_EQ(bytes("PROG.QXP"), before);
    SETOBJFLD(c, "GO", -1);
    SETOBJFILE(c, "F\"ILE");
    EXPECT_EQ(save(), 46);
    EXPECT_EQ(bytes("PROG.QXP"), before);
    // Exactly one file in the directory: the refused saves leave nothing else behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator{}), 1);
}

TEST_F(Program, ASortFieldOfSixtyOneCharactersIsWrittenWhole) {
    DATAOBJECT* item = field(FT_TEXTBOX, 1000, "ITEM", "ORDERS", 2);
    DETAILBLOCK* b = nullptr;
    ASSERT_EQ(CREATEDB(ctx, page, &b, "Lines"), 0);
    ASSERT_EQ(ADDDBOBJ(ctx, b, item), 0);
    // 30 + 1 + 30 = 61 characters. The statement ends with " ORDER " plus the sort, 7 + 61 = 68
    // characters, which the substr below takes from the end.
    const std::string field = "ITEM_NUMBER_OF_THE_ORDER_LINE1", file = "ORDERS_OF_EVERY_BRANCH_OFFICE1";
    const std::string sort = field + "." + file;
    ASSERT_EQ(sort.size(), 61u);
    ASSERT_EQ(SETDBSORT(b, sort.c_str(), 0), 0);
    files();
    ASSERT_EQ(save(), 0);
    std::vector<std::string> v = lines();
    const std::string* l = find(v, "ADD FORM REPLICATE");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->substr(l->size() - 68), " ORDER " + sort) << *l;
    // A file part longer than a file name would be cut short: refused.
    std::vector<uint8_t> before = bytes("PROG.QXP");
    // The file part here is 32 characters, and the save is expected to fail with 46 without
    // touching the file.
    ASSERT_EQ(SETDBSORT(b, ("ITEM." + file + "XY").c_str(), 0), 0);
    EXPECT_EQ(save(), 46);
    EXPECT_EQ(bytes("PROG.QXP"), before);
}

TEST_F(Program, GoldenProgramOfAFormWithBlocksAndPages) {
    SETFORMNAME(form, "C:\\FORMS\\ORDERS.QXV");
    LISTNODE* n = nullptr;
    ASSERT_EQ(LISTADDNODE(&form->links, nullptr, form->links.last, &n), 0);
    auto* k = reinterpret_cast<FILELINK*>(n);
    std::strcpy(k->field1, "ID");
    std::strcpy(k->file1, "CUST");
    std::strcpy(k->field2, "CUSTID");
    std::strcpy(k->file2, "ORDERS");
    add(FT_RECTANGLE, 100, 100, 5000, 200);
    add(FT_LABEL, 200, 400, 1500, 250, "Customer");
    field(FT_TEXTBOX, 400, "NAME", "CUST", 1);
    DATAOBJECT* item = field(FT_TEXTBOX, 1000, "ITEM", "ORDERS", 2);
    DETAILBLOCK* b = nullptr;
    ASSERT_EQ(CREATEDB(ctx, page, &b, "Lines"), 0);
    ASSERT_EQ(ADDDBOBJ(ctx, b, item), 0);
    ASSERT_EQ(SETDBROWS(ctx, b, 3), 0);
    ASSERT_EQ(SETDBSORT(b, "ITEM.ORDERS", 11), 0);
    DATAOBJECT* choice = field(FT_OPTION, 2500, "KIND", nullptr, 5);
    SETOBJSTRING(choice, "A", -1);
    SETOBJFORMULA(choice, "Kind A", -1);
    PAGERECORD* p2 = nullptr;
    ASSERT_EQ(CREATEPAGE(ctx, form, page, 4000, 3000, &p2, "Second"), 0);
    SETPAGENAME(p2, "Totals");
    add(FT_LINE, 100, 100, 2000, 0, nullptr, 0, 0, p2);
    files();
    ASSERT_EQ(save("ORDERS.QXP"), 0);
    std::vector<uint8_t> got = bytes("ORDERS.QXP");
    std::string path = (qxtest::data_dir() / "form" / "program.qxp").string();
    // With QX_UPDATE_GOLDEN set, the golden file is rewritten first, so that run only compares the
    // output with itself.
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(got.data()), std::streamsize(got.size()));
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> want{std::istreambuf_iterator<char>(in), {}};
    // The comparison is made as strings so that a mismatch prints readable program text.
    EXPECT_EQ(std::string(got.begin(), got.end()), std::string(want.begin(), want.end()));
}

}  // namespace
