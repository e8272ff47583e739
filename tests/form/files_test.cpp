// Form files: the bytes the writer produces, saving and loading back,
// older versions of the format, and damaged streams.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "file_host.h"
#include "qx/util_buffile.h"
#include "qxplat/dos.h"
#include "testsupport.h"

using namespace formtest;
namespace fs = std::filesystem;

namespace {

// Equal byte sequences; otherwise the first place they differ.
void expect_same(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // i advances while both sequences agree. They count as equal only if i reached the end of
    // both, so a sequence that is a prefix of the other fails, and the message gives the shorter
    // length as the first difference.
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    EXPECT_TRUE(i == got.size() && i == want.size())
        << "sizes " << got.size() << " and " << want.size() << ", first difference at " << i;
}

const uint16_t kSizes[20] = {52, 6, 1052, 24, 20, 18, 105, 24, 49, 49, 49, 49, 34, 10, 136, 40, 104, 88, 67, 67};

// Lays out the magic, a zero word, the header size, the version, the count 20, then 14 and
// data_head if heads is set, then the table. That is 4+8+4+40, giving a 52-byte header after a
// four-byte magic, or 48 bytes without heads. The offsets in the tests count from this.
Bytes header(const char* magic, uint16_t version = 107, bool heads = true, uint16_t data_head = 45) {
    Bytes h;
    h.text(magic).w16(0).w16(heads ? 52 : 48).w16(version).w16(20);
    if (heads) h.w16(14).w16(data_head);
    for (uint16_t s : kSizes) h.w16(s);
    return h;
}

// Shared with host_data through g_log: the record types written and read, a call counter, the
// write to fail, and a switch that makes every write store nothing.
struct HostLog {
    std::vector<uint16_t> written, read;
    int fail_at = 0;  // fail the n-th write
    int calls = 0;
    bool nothing = false;
};
// Set only between Files::SetUp and TearDown; host_data dereferences it without checking.
HostLog* g_log = nullptr;

// In mode 1, returns -1 while nothing is set, and 65 on the fail_at-th call counted from 1.
// Otherwise it passes proc a four-byte record: the word 2, then the record type. Other modes read
// four bytes back, pass on any stream error, refuse a record not opening with the word 2 with 67,
// and log the type.
int16_t host_data(FORMSTREAMPROC proc, void* stream, FORMHEAD* record, uint16_t mode, uint32_t) {
    if (mode == 1) {
        if (g_log->nothing) return -1;
        // calls is incremented before the compare, so the default fail_at of 0 never matches and
        // no write fails.
        if (++g_log->calls == g_log->fail_at) return 65;
        uint8_t b[4] = {2, 0, uint8_t(record->type), uint8_t(record->type >> 8)};
        g_log->written.push_back(record->type);
        return int16_t(proc(stream, b, 4));
    }
    uint8_t b[4];
    if (uint16_t e = proc(stream, b, 4)) return int16_t(e);
    if (b[0] != 2 || b[1] != 0) return 67;
    g_log->read.push_back(uint16_t(b[2] | (b[3] << 8)));
    return 0;
}

class Files : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // Set after the base SetUp so host_data finds this test's log, and cleared before the base
        // TearDown.
        g_log = &log;
    }
    void TearDown() override {
        g_log = nullptr;
        FileTest::TearDown();
    }
    // A second form made with the host's info procedure; each caller drops it itself with
    // DROPFORM.
    FORMRECORD* new_form() {
        FORMRECORD* f = nullptr;
        EXPECT_EQ(CREATEFORM(ctx, 0, 0, &Host::get_info, 0, &f, nullptr), 0);
        return f;
    }
    // Returns null if SELECTPAGE leaves p unset.
    static PAGERECORD* first(FORMRECORD* f) {
        PAGERECORD* p = nullptr;
        SELECTPAGE(f, nullptr, 1, 0, &p);
        return p;
    }
    static std::vector<FORMOBJECT*> objects_of(PAGERECORD* p) {
        std::vector<FORMOBJECT*> v;
        FORMOBJECT* o = nullptr;
        // The first call passes no object and each later call passes the previous one. The loop
        // stops at the first nonzero result, so an empty page gives an empty vector.
        for (uint16_t r = GETFORMOBJECT(p, 1, nullptr, &o); r == 0; r = GETFORMOBJECT(p, 4, o, &o)) v.push_back(o);
        return v;
    }
    // A keyed list on the form's heap, each node sized for its header plus 256 bytes. Each text
    // goes after the current last node, so the order is kept.
    LISTHEAD* strings(std::initializer_list<const char*> texts) {
        LISTHEAD* l = nullptr;
        LISTCREATE(&l, sizeof(LISTNODE) + 256, LIST_KEYED, form->heap);
        for (const char* t : texts) {
            LISTNODE* n;
            LISTADDNODE(l, t, l->last, &n);
        }
        return l;
    }
    // A form with every kind of object, a nested block with links, fonts,
    // files and host data.
    void build_everything() {
        // Installed before anything is saved, so saving calls host_data and the log fills.
        SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&host_data), 4);
        add(FT_RECTANGLE, 100, 100, 300, 300);
        add(FT_ELLIPSE, 500, 100, 300, 300);
        add(FT_LINE, 900, 400, 1200, 100);
        add(FT_IMAGE, 100, 500, 300, 300);
        add(FT_LABEL, 500, 500, 600, 200, "Customer");
        FONTLISTENTRY courier{};
        strcpy(courier.face, "Courier New");
        courier.pitch_family = 0x31;
        SETFORMFONT(ctx, nullptr, &courier, 12);
        DATAOBJECT* name = add_data(100, 900, 800, 200, "Name", 0, FT_TEXTBOX);
        char file[40] = "CUST";
        DATAFILE(form, name, file, 2);
        char formula[] = "Upper(Name)";
        char* f = formula;
        DATAFORMULA(form, name, &f, -1, 2);
        char fmt[] = "!";
        DATASTRING(form, name, fmt, -1, 2);
        add_data(100, 1200, 800, 200, nullptr, 0, FT_OPTION);
        add_data(100, 1500, 800, 200, nullptr, 0, FT_CHECK);
        add_data(100, 1800, 800, 200, nullptr, 0, FT_COMMAND);
        DATAOBJECT* list = add_data(1000, 900, 1500, 1000, "Kind", 0, FT_LIST);
        // The flag bits and the two columns are set directly on the list's extension. col_words
        // gets four bytes from the form's heap: one 16-bit word per column.
        list->listext->flags = 0x2000 | 0x0004;
        list->listext->columns = 2;
        list->listext->col_words = static_cast<uint16_t*>(nullptr);
        void* words = nullptr;
        SUBHEAPALLOC(form->heap, 4, &words);
        list->listext->col_words = static_cast<uint16_t*>(words);
        list->listext->col_words[0] = 1000;
        // The second column word carries 0x4000 besides its width of 500.
        list->listext->col_words[1] = 0x4000 | 500;
        list->listext->headings = strings({"Kind", "Code"});
        list->listext->items = strings({"Red", "1", "Green", "2"});
        DATAOBJECT* combo = add_data(1000, 2000, 1500, 200, nullptr, 0, FT_COMBO);
        combo->combo_style = 0x0002;
        DATAOBJECT* om = add_data(100, 3000, 800, 200, "Number");
        strcpy(file, "ORDERS");
        DATAFILE(form, om, file, 2);
        DATAOBJECT* lm = add_data(100, 3300, 800, 200, "Item");
        strcpy(file, "LINES");
        DATAFILE(form, lm, file, 2);
        // Orders and Lines each hold one data object bound to its own file. Lines is nested in
        // Orders, each block has its own row offset and row count, and Lines is sorted on
        // Item.LINES.
        DETAILBLOCK *orders = nullptr, *lines = nullptr;
        CREATEDB(ctx, page, &orders, "Orders");
        CREATEDB(ctx, page, &lines, "Lines");
        ADDDBOBJ(ctx, orders, om);
        ADDDBOBJ(ctx, lines, lm);
        SETDBROWOFFSET(ctx, orders, 1000);
        SETDBROWS(ctx, orders, 2);
        SETDBPARENT(ctx, lines, orders);
        SETDBROWOFFSET(ctx, lines, 250);
        SETDBROWS(ctx, lines, 3);
        SETDBSORT(lines, "Item.LINES", 0);
        struct L {
            // Fills one link while the counter is 0 and returns 18 on every later call. n is reset
            // between the two SETLINKS calls.
            static uint16_t form_links(FILELINK* l, void* host) {
                int& n = *static_cast<int*>(host);
                if (n++) return 18;
                strcpy(l->field1, "Id");
                strcpy(l->file1, "CUST");
                // Links CUST in the form itself, block 0, with ORDERS in block 1.
                l->block1 = 0;
                strcpy(l->field2, "Cust");
                strcpy(l->file2, "ORDERS");
                l->block2 = 1;
                l->flags = 1;
                return 0;
            }
            static uint16_t block_links(FILELINK* l, void* host) {
                int& n = *static_cast<int*>(host);
                if (n++) return 18;
                strcpy(l->field1, "Number");
                strcpy(l->file1, "ORDERS");
                l->block1 = 1;
                strcpy(l->field2, "Order");
                strcpy(l->file2, "LINES");
                l->block2 = 2;
                l->flags = 2;
                return 0;
            }
        };
        int n = 0;
        SETLINKS(form, nullptr, &L::form_links, &n);
        n = 0;
        SETLINKS(form, lines, &L::block_links, &n);
        // The host's table of open files, read through Host::set_file when SETFORMFILES records
        // the three files.
        host.open_files["CUST"] = {"C:\\DATA\\CUST.QXF", 1};
        host.open_files["ORDERS"] = {"C:\\DATA\\ORDERS.QXF", 4};
        host.open_files["LINES"] = {"C:\\DATA\\LINES.QXF", 0};
        ASSERT_EQ(SETFORMFILES(form, &Host::set_file, nullptr), 0);
        PAGERECORD* p2 = nullptr;
        // A second page, renamed Totals, with one rectangle, so the stream holds two pages.
        CREATEPAGE(ctx, form, page, 4000, 3000, &p2, "Second");
        SETPAGENAME(p2, "Totals");
        add(FT_RECTANGLE, 100, 100, 100, 100, nullptr, 0, 0, p2);
    }

    HostLog log;
};

// Builds the expected file for a form named F1 with one rectangle and one label, field by field,
// and compares it byte for byte.
TEST_F(Files, WriterProducesTheTabledBytes) {
    SETFOBJNAME(form, "F1", 0);
    FORMOBJECT* r = add(FT_RECTANGLE, 100, 200, 300, 400);
    FORMOBJECT* l = add(FT_LABEL, 1000, 200, 500, 300, "Hi");
    ASSERT_EQ(SAVEFORM(ctx, form, "T:\\PLAIN.QXV", nullptr, 0), 0);
    char rn[40], ln[40], pn[40];
    // The names come from the host, so their lengths and text are read back to go into the
    // expected bytes.
    GETFOBJNAME(page, pn, 30);  // the host named the page
    GETFOBJNAME(r, rn, 30);
    GETFOBJNAME(l, ln, 30);
    Bytes e = header("FDFO");
    // The font record: type 15, a 32-byte face padded with zeros, then its remaining fields.
    e.w16(15).field("Arial", 32).w16(0).w8(0x22).w8(0).w8(0).w8(0);
    // The form record: type 1, name length 2, flags 0, then the name F1.
    e.w16(1).w16(2).w16(0).text("F1");
    // The page record: type 2, the name length, 256 four-byte palette entries from SCOLPAL, the
    // size fields, and the page name last.
    e.w16(2).w16(uint16_t(strlen(pn)));
    qxplat::PALETTEENTRY pal[256];
    SCOLPAL(pal);
    for (auto& p : pal) e.w8(p.peRed).w8(p.peGreen).w8(p.peBlue).w8(p.peFlags);
    e.w16(7980).w16(10000).zeros(16).w16(0).w8(0).w8(1).text(pn);
    // Rectangle record of type 3. The stored right and bottom are one less than left plus width:
    // 100+300-1 is 399 and 200+400-1 is 599. The label below works the same way, giving 1499 and
    // 499.
    e.w16(3).w16(uint16_t(strlen(rn))).w16(100).w16(200).w16(399).w16(599).w16(1);
    e.w8(1).w8(0).w8(2).w8(1).w8(0).w8(3).w16(0).w16(0).text(rn);
    e.w16(7).w16(uint16_t(strlen(ln))).w16(1000).w16(200).w16(1499).w16(499).w16(1);
    // The label's text Hi follows its name and ends with a NUL.
    e.w8(1).w8(0).w8(0).w8(0).w16(10).w16(2).w8(0).w8(1).text(ln).text("Hi").w8(0);
    // The end marker that closes the stream.
    e.w16(0xFFFE);
    expect_same(bytes("PLAIN.QXV"), e.b);
    // A successful save clears the modified flag.
    EXPECT_FALSE(form->flags & FF_MODIFIED);
    // A host that stores nothing leaves no marker: the same bytes.
    SETFORMCALLBACK(ctx, reinterpret_cast<FORMPROC>(&host_data), 4);
    log.nothing = true;
    ASSERT_EQ(SAVEFORM(ctx, form, "T:\\NOTHING.QXV", nullptr, 0), 0);
    expect_same(bytes("NOTHING.QXV"), e.b);
    // Only the file remains in the folder: no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 2);
}

TEST_F(Files, DataObjectStringsAndListData) {
    DATAOBJECT* a = add_data(100, 100, 500, 200, nullptr);
    DATAOBJECT* b = add_data(100, 400, 500, 200, "Qty");
    DATAOBJECT* list = add_data(100, 700, 500, 500, nullptr, 0, FT_LIST);
    list->listext->flags = 0x2000;
    list->listext->items = strings({"a"});
    ASSERT_EQ(SAVEPAGE(ctx, page, "T:\\PAGE.QXV", nullptr, 0), 0);
    std::vector<uint8_t> got = bytes("PAGE.QXV");
    char pn[40];
    GETFOBJNAME(page, pn, 30);
    size_t at = 4 + 52 + 40 + 1052 + strlen(pn);  // magic, header, one font, the page and its name
    // The little-endian word at off.
    auto word = [&](size_t off) { return unsigned(got[off] | (got[off + 1] << 8)); };
    ASSERT_EQ(word(at), FT_TEXTBOX);
    size_t name_a = word(at + 2);
    EXPECT_EQ(word(at + 30), 0u);  // no names: nothing after the record but its own name
    // Skips the 49-byte record and its name.
    at += 49 + name_a;
    ASSERT_EQ(word(at), FT_TEXTBOX);
    size_t name_b = word(at + 2);
    at += 49 + name_b;
    // Qty is written as its three letters and a NUL, then a single NUL for the file name: 5 bytes
    // in all.
    EXPECT_EQ(got[at], 'Q');
    EXPECT_EQ(got[at + 3], 0);  // the field name's NUL
    EXPECT_EQ(got[at + 4], 0);  // an absent file name is a single NUL
    at += 5;
    ASSERT_EQ(word(at), FT_LIST);
    // The list extension's length, 98, sits 53 bytes into the record. The 67-byte record, the
    // extension and the name are skipped to reach the list data.
    EXPECT_EQ(word(at + 53), 98u);
    size_t name_l = word(at + 2);
    at += 67 + 98 + name_l;
    EXPECT_EQ(word(at), 500u);  // the column word: a single column as wide as the list
    EXPECT_EQ(word(at + 2), 0u);  // no headings list: a single word 0
    EXPECT_EQ(word(at + 4), 0u);  // no source fields
    EXPECT_EQ(word(at + 6), 2u);  // the item "a" and its NUL
    (void)a;
    (void)b;
}

// Saving a loaded copy must reproduce the first file exactly, and the host data read back must
// match what was written, in order.
TEST_F(Files, SaveLoadSaveGivesTheSameBytes) {
    build_everything();
    ASSERT_EQ(SAVEFORM(ctx, form, "T:\\ALL.QXV", nullptr, 0), 0);
    std::vector<uint8_t> saved = bytes("ALL.QXV");
    EXPECT_FALSE(log.written.empty());
    FORMRECORD* other = new_form();
    ASSERT_EQ(LOADFORM(ctx, other, "T:\\ALL.QXV", 7, nullptr, 0), 0);
    EXPECT_EQ(log.read, log.written);
    uintptr_t pages = 0;
    GETFORMINFO(other, nullptr, 2, &pages);
    EXPECT_EQ(pages, 2u);
    EXPECT_EQ(other->blocks.count, 2u);
    EXPECT_EQ(other->files.count, 3u);
    ASSERT_EQ(SAVEFORM(ctx, other, "T:\\AGAIN.QXV", nullptr, 0), 0);
    expect_same(bytes("AGAIN.QXV"), saved);
    PAGERECORD* p = first(other);
    std::vector<FORMOBJECT*> objs = objects_of(p);
    ASSERT_GT(objs.size(), 10u);
    // The fifth object added was the label, so the object order survives the round trip.
    EXPECT_STREQ(GETOBJECTTEXT(objs[4]), "Customer");
    EXPECT_EQ(DROPFORM(ctx, other), 0);
}

TEST_F(Files, FailedSaveKeepsTheEarlierFile) {
    build_everything();
    ASSERT_EQ(SAVEFORM(ctx, form, "T:\\KEEP.QXV", nullptr, 0), 0);
    std::vector<uint8_t> before = bytes("KEEP.QXV");
    // This change marks the form modified, so the flag can be checked after the failed save.
    add(FT_RECTANGLE, 0, 0, 10, 10);
    log.calls = 0;
    // calls is reset, so the third host-data write of the next save returns 65; SAVEFORM passes
    // that code back.
    log.fail_at = 3;
    EXPECT_EQ(SAVEFORM(ctx, form, "T:\\KEEP.QXV", nullptr, 0), 65);
    expect_same(bytes("KEEP.QXV"), before);
    // One entry only: the failed save left no other file beside KEEP.QXV.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
    EXPECT_TRUE(form->flags & FF_MODIFIED);
    // A path into a folder that does not exist gives 69.
    EXPECT_EQ(SAVEFORM(ctx, form, "T:\\NODIR\\X.QXV", nullptr, 0), 69);
}

TEST_F(Files, TrailingHostDataAndFlags) {
    SETFOBJNAME(form, "Report", 0);
    uint16_t flags = FF_REPORT;
    FORMFLAGS(form, &flags, 2);
    // Appends three bytes after the form: 'e', 'n', and the low byte of the user value passed to
    // SAVEFORM, 9 here.
    auto write_tail = [](BUFFILE* f, uint32_t user) -> uint16_t {
        uint8_t b[3] = {'e', 'n', uint8_t(user)};
        return BUFWRITE(f, b, 3);
    };
    ASSERT_EQ(SAVEFORM(ctx, form, "T:\\TAIL.QXV", write_tail, 9), 0);
    std::vector<uint8_t> b = bytes("TAIL.QXV");
    ASSERT_GE(b.size(), 7u);
    // The marker word comes just before the three tail bytes, so its low byte is five from the
    // end.
    EXPECT_EQ(b[b.size() - 5], 0xFD);  // -3
    EXPECT_EQ(b.back(), 9);
    uint16_t got = 0;
    // Reads the flags from the file alone, with no form loaded.
    EXPECT_EQ(LOADFORMFLAGS("T:\\TAIL.QXV", heap, &got), 0);
    EXPECT_EQ(got & FF_REPORT, FF_REPORT);
    // Static, because the captureless lambda that converts to a function pointer cannot capture
    // it.
    static std::string tail;
    auto read_tail = [](BUFFILE* f, uint32_t) -> uint16_t {
        char c[3];
        uint16_t e = BUFREAD(f, c, 3);
        tail.assign(c, 3);
        return e;
    };
    FORMRECORD* other = new_form();
    EXPECT_EQ(LOADFORM(ctx, other, "T:\\TAIL.QXV", 1, nullptr, 0), 254);  // a report, forms only
    // With 2 the same file loads, and read_tail gets the three bytes after the marker.
    EXPECT_EQ(LOADFORM(ctx, other, "T:\\TAIL.QXV", 2, read_tail, 0), 0);
    EXPECT_EQ(tail, std::string("en\x09"));
    EXPECT_TRUE(other->flags & FF_REPORT);
    char name[40];
    GETFOBJNAME(other, name, 30);
    EXPECT_STREQ(name, "Report");
    DROPFORM(ctx, other);
    // A file with a different magic; LOADFORMFLAGS still returns its flags word, 1 here.
    put_file("OLD.Q2V", {'F', 'E', 'D', 'F', 8, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    EXPECT_EQ(LOADFORMFLAGS("T:\\OLD.Q2V", heap, &got), 0);
    EXPECT_EQ(got, 1);
    put_file("BAD.QXV", {'N', 'O', 'P', 'E'});
    // An unknown magic gives 67; the missing file below gives 68.
    EXPECT_EQ(LOADFORMFLAGS("T:\\BAD.QXV", heap, &got), 67);
    EXPECT_EQ(LOADFORMFLAGS("T:\\NONE.QXV", heap, &got), 68);
}

// Loads a saved form's pages into a form that already has a numbered text box and one block, then
// checks that the loaded numbers move above the existing ones.
TEST_F(Files, LoadPageAddsPagesAndNumbersAfterTheForm) {
    build_everything();
    ASSERT_EQ(SAVEFORM(ctx, form, "T:\\ALL.QXV", nullptr, 0), 0);
    FORMRECORD* other = new_form();
    PAGERECORD* at = first(other);
    // The form's own text box is added with 7 in its parameters; the loaded data objects are
    // expected to start at 8.
    ADDOBJPARAMS p{nullptr, 0, 7, nullptr};
    ASSERT_EQ(ADDOBJECT(ctx, at, FT_TEXTBOX, 0, 0, 100, 100, &p, nullptr), 0);
    DETAILBLOCK* own = nullptr;
    CREATEDB(ctx, at, &own, "Own");
    ASSERT_EQ(LOADPAGE(ctx, at, "T:\\ALL.QXV", nullptr, 0), 0);
    uintptr_t pages = 0;
    GETFORMINFO(other, nullptr, 2, &pages);
    EXPECT_EQ(pages, 3u);
    PAGERECORD* added = nullptr;
    SELECTPAGE(other, at, 4, 0, &added);
    uint16_t lowest = 0xFFFF;
    for (FORMOBJECT* o : objects_of(added))
        if (ISDATAOBJECT(o) == 0) lowest = std::min(lowest, static_cast<DATAOBJECT*>(o)->data_number);
    EXPECT_EQ(lowest, 8);
    EXPECT_EQ(other->blocks.count, 3u);  // the stream's blocks 1 and 2 became 2 and 3
    DETAILBLOCK* b = nullptr;
    ASSERT_EQ(FINDDB(other, 0, "Lines", &b), 0);
    // In the stream, Lines was block 2 with parent 1. Both move up by the one block the form
    // already had, and the numbers in Lines' link follow.
    EXPECT_EQ(b->number, 3);
    EXPECT_EQ(b->parent, 2);
    ASSERT_NE(b->links, nullptr);
    auto* l = reinterpret_cast<FILELINK*>(b->links->first);
    EXPECT_EQ(l->block1, 2);
    EXPECT_EQ(l->block2, 3);
    // The same blocks again: their names exist now.
    EXPECT_EQ(LOADPAGE(ctx, at, "T:\\ALL.QXV", nullptr, 0), 218);
    DROPFORM(ctx, other);
}

// A stream of version 102 with blocks 3 and 5, a header without head sizes,
// objects off and over the page, and host data that no procedure reads.
std::vector<uint8_t> older_stream() {
    // A version 104 header without the two head sizes, so its size word is 48.
    Bytes s = header("FDFO", 104, false);
    s.w16(1).w16(0).w16(0);  // form record: name length, flags; then its link
    // A link record of type 14: field and file names of 32 bytes each, with block numbers 3 and 5,
    // then a closing zero word.
    s.w16(14).field("Id", 32).field("A", 32).w16(3).field("Ref", 32).field("B", 32).w16(5).w16(0);
    s.w16(2).w16(0);
    // An all-zero palette of 256 entries, then a page of 5000 by 5000 named P1.
    for (int i = 0; i < 256; ++i) s.w32(0);
    s.w16(5000).w16(5000).field("P1", 16).w16(0).w8(0).w8(0);
    // A host-data record with five bytes. The load below passes no procedure, and it is still
    // expected to succeed.
    s.w16(0xFFFC).w16(5).text("abcde");
    // Detail blocks 3 and 5 (5 inside 3), version 104 layout.
    auto block = [&](uint16_t number, uint16_t parent, const char* name) {
        // Record type 17 with its name length, number and parent, fixed filler, and the name last.
        s.w16(17).w16(uint16_t(strlen(name))).w16(number).w16(parent).w16(1).w16(1).w16(1).w16(0).w16(0).w16(0x28).w16(0)
            .zeros(4).field("", 62).text(name);
    };
    block(3, 0, "Head");
    block(5, 3, "Rows");
    // Data objects with the 41-byte head: the rest lands after the data value.
    auto data = [&](uint16_t block_number, uint16_t left) {
        // A data record of type 11 placed in block_number. The test expects its value to be 0
        // after conversion, so the 0x12345678 after the head must not become the value.
        s.w16(11).w16(0).w16(left).w16(100).w16(left + 400).w16(300).w16(1);
        s.w8(1).w8(0).w8(2).w8(1).w16(1).w16(block_number).w16(0x6000 | 0x8000);
        s.w8(255).w8(0).w16(10).w16(0).w32(0).w32(0).w16(0xFFFF).w8(0);
        s.w32(0x12345678).w32(0);  // the rest of the 49 bytes, past the 41-byte head
    };
    data(5, 100);
    data(3, 600);
    // Of these two, the test expects only the overhanging one to remain, cut to the page, leaving
    // three objects.
    s.w16(3).w16(0).w16(6000).w16(100).w16(6100).w16(200).w16(1).zeros(10);  // wholly beyond the page
    s.w16(3).w16(0).w16(4500).w16(100).w16(5500).w16(200).w16(1).zeros(10);  // overhanging
    s.w16(0xFFFE);
    return s.b;
}

// Blocks 3 and 5 become 1 and 2 in order, and the link and the data objects follow: the object in
// block 5 ends up in block 2.
TEST_F(Files, OlderStreamsAreConverted) {
    put_file("OLD.QXV", older_stream());
    FORMRECORD* other = new_form();
    ASSERT_EQ(LOADFORM(ctx, other, "T:\\OLD.QXV", 7, nullptr, 0), 0);
    DETAILBLOCK *b1 = nullptr, *b2 = nullptr;
    ASSERT_EQ(FINDDB(other, 1, nullptr, &b1), 0);
    ASSERT_EQ(FINDDB(other, 2, nullptr, &b2), 0);
    EXPECT_EQ(b2->parent, 1);
    auto* l = reinterpret_cast<FILELINK*>(other->links.first);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->block1, 1);
    EXPECT_EQ(l->block2, 2);
    EXPECT_EQ(l->flags, 1);  // up to version 104: the first side marked in a form
    std::vector<FORMOBJECT*> objs = objects_of(first(other));
    ASSERT_EQ(objs.size(), 3u);
    auto* d = static_cast<DATAOBJECT*>(objs[0]);
    EXPECT_EQ(d->block_number, 2);
    EXPECT_EQ(d->value, 0u);
    EXPECT_EQ(static_cast<DATAOBJECT*>(objs[1])->block_number, 1);
    EXPECT_EQ(objs[2]->rect.right, 5000);  // cut to the page
    EXPECT_EQ(first(other)->refresh, 1);
    DROPFORM(ctx, other);
}

// One corruption: bytes written over a good stream at offset at, and the code LOADFORM must
// return.
struct Damage {
    const char* what;
    size_t at;  // offset into a good stream, or npos to cut
    std::vector<uint8_t> bytes;
    uint16_t result;
};

TEST_F(Files, DamagedStreamsAreRefused) {
    FORMOBJECT* label = add(FT_LABEL, 100, 100, 500, 200, "Text");
    SETFOBJNAME(label, "L", 0);
    DATAOBJECT* list = add_data(100, 400, 500, 500, nullptr, 0, FT_LIST);
    SETFOBJNAME(list, "Lst", 0);
    ASSERT_EQ(SAVEFORM(ctx, form, "T:\\GOOD.QXV", nullptr, 0), 0);
    std::vector<uint8_t> good = bytes("GOOD.QXV");
    char pn[40];
    GETFOBJNAME(page, pn, 30);
    // Magic and header, one 40-byte font record, the 6-byte form record with the five letters of
    // Form1, then the page record and its name.
    size_t label_at = 4 + 52 + 40 + 6 + 5 + 1052 + strlen(pn);  // after "Form1" and the page
    // The 24-byte label record, its one-letter name L, and its text Text with a NUL.
    size_t list_at = label_at + 24 + 1 + 5;
    // Each case overwrites one or two bytes. For example, a name length of 31 gives 33 while 40
    // gives 67.
    const Damage cases[] = {
        {"magic", 0, {'X'}, 67},
        {"header type", 4, {1}, 67},
        {"version", 8, {108}, 107},
        {"count", 10, {21}, 67},
        {"header size", 6, {50}, 67},
        {"label size below its head", 4 + 12 + 14, {10}, 67},
        {"name length 31", label_at + 2, {31}, 33},
        {"name length 40", label_at + 2, {40}, 67},
        {"label text", label_at + 20, {0xA1, 0x0F}, 67},
        {"font index", label_at + 16, {7}, 67},
        {"extension length", list_at + 53, {97}, 67},
        {"columns", list_at + 67 + 2, {100}, 67},
        {"value column", list_at + 67 + 4, {2}, 67},
        {"record type", label_at, {12}, 67},
        {"data block", list_at + 22, {0x00, 0x20}, 222},
        {"host data first", 4 + 52, {0xFC, 0xFF}, 114},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        // Bytes are overwritten in place, so the file keeps its length.
        for (size_t i = 0; i < c.bytes.size(); ++i) bad[c.at + i] = c.bytes[i];
        put_file("BAD.QXV", bad);
        FORMRECORD* other = new_form();
        EXPECT_EQ(LOADFORM(ctx, other, "T:\\BAD.QXV", 7, nullptr, 0), c.result);
        // A refused load leaves no objects on the new form's first page.
        EXPECT_EQ(GETOBJECTCOUNT(first(other)), 0);
        DROPFORM(ctx, other);
    }
    // Every cut of the stream loads or fails cleanly.
    for (size_t n = 0; n < good.size(); n += 7) {
        put_file("CUT.QXV", std::vector<uint8_t>(good.begin(), good.begin() + long(n)));
        FORMRECORD* other = new_form();
        LOADFORM(ctx, other, "T:\\CUT.QXV", 7, nullptr, 0);
        DROPFORM(ctx, other);
    }
    // A stream that ends without its end marker still loads.
    put_file("NOEND.QXV", std::vector<uint8_t>(good.begin(), good.end() - 2));
    FORMRECORD* other = new_form();
    EXPECT_EQ(LOADFORM(ctx, other, "T:\\NOEND.QXV", 7, nullptr, 0), 0);
    EXPECT_EQ(GETOBJECTCOUNT(first(other)), 2);
    DROPFORM(ctx, other);
}

}  // namespace
