// The OLE client: the objects file block by block, objects as data (read,
// written back as read, drawn, made from the clipboard), client documents
// and records, verbs, Insert Object, Paste Special, Convert and Links, and a
// program that deletes a record with an object.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_shell_support.h"
#include "editors/image/image.h"
#include "editors/ole/ole.h"
#include "interp/interp.h"
#include "interp_support.h"
#include "objects/objects.h"
#include "program_runner.h"
#include "shell/menubars.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/resloaders.h"
#include "qx/msgnum.h"
#include "qxplat/controls.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"

using namespace qxplat;

namespace {

// The stores opened under this name are read and patched by the helpers below as ORDERS.QXO in
// dir(), beside the data file.
constexpr const char* kData = "C:\\ORDERS.QXF";

// Reads four bytes at offset at as a little-endian word. The loop starts at the highest byte and
// shifts each lower one in, so bytes 02 00 00 80 give 0x80000002. Nothing checks bounds, so at + 3
// must lie inside b.
uint32_t le32(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
    return v;
}
// Appends v low byte first, the order that le32 reads back.
void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
}
// The length counts the terminating NUL, so "DIB" is written as 4 followed by four bytes. An empty
// string is a bare zero length with no NUL after it.
void put_str(std::string& b, const std::string& s) {
    if (s.empty()) return put32(b, 0);
    put32(b, uint32_t(s.size() + 1));
    b += s;
    b += '\0';
}

// A packed 24-bit DIB of w x h pixels in two colours.
std::string small_dib(int w, int h) {
    // The header is the 40-byte BITMAPINFOHEADER: size, width, height, one plane and 24 bits, then
    // six zero words for no compression and no palette. Pixel rows follow directly, with no colour
    // table.
    std::string b;
    put32(b, 40);
    put32(b, uint32_t(w));
    put32(b, uint32_t(h));
    b += '\1';
    b += '\0';
    b += char(24);
    b += '\0';
    for (int i = 0; i < 6; ++i) put32(b, 0);
    // Each row is padded to a multiple of four bytes. w = 160 gives 480 bytes unchanged, w = 48
    // gives 144, and w = 5 would give 15 rounded up to 16.
    const int row = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y) {
        std::string r(size_t(row), '\0');
        for (int x = 0; x < w; ++x) {
            // The pattern is 8x8 squares that alternate, with each pixel stored blue, green, red.
            // Row 2 from the top and its bottom-up counterpart, row 117 of 120, both fall in even
            // bands (y / 8 is 0 and 14). So the drawing test's colours hold whichever way the rows
            // are laid out.
            const bool dark = (x / 8 + y / 8) % 2;
            r[size_t(x) * 3] = char(dark ? 0x80 : 0x20);
            r[size_t(x) * 3 + 1] = char(dark ? 0x20 : 0xC0);
            r[size_t(x) * 3 + 2] = char(dark ? 0x20 : 0xF0);
        }
        b += r;
    }
    return b;
}

// An object's stream: kind 1 link, 2 embedded, 3 static.
std::string object_bytes(int kind, const std::string& cls, const std::string& doc = "C:\\PIC.PNT",
                         const std::string& item = "", const std::string& native = "native data") {
    // Every object begins with the same 0x0501 word followed by its kind. A static object carries
    // nothing but the picture.
    std::string b;
    put32(b, 0x0501);
    put32(b, uint32_t(kind));
    // Appends the picture: the format name, the two extents, then the DIB's length and bytes. The
    // DIB is always 160x120.
    auto presentation = [&] {
        put_str(b, "DIB");
        put32(b, 4233);  // 160 pixels at 96 an inch
        put32(b, 3175);  // 120 pixels
        const std::string dib = small_dib(160, 120);
        put32(b, uint32_t(dib.size()));
        b += dib;
    };
    if (kind == 3) {
        presentation();
        return b;
    }
    put_str(b, cls);
    put_str(b, doc);
    put_str(b, item);
    // A link has no native data, so an empty string and two zero words stand where the embedded
    // data would go.
    if (kind == 1) {
        put_str(b, "");
        put32(b, 0);
        put32(b, 0);
    } else {
        put32(b, uint32_t(native.size()));
        b += native;
    }
    // The version word and a further word are repeated ahead of the picture that follows the
    // object's own data.
    put32(b, 0x0501);
    put32(b, 5);
    presentation();
    return b;
}

// Each test starts with a registry of three classes and leaves through OLECLEANUP. The store
// helpers talk to the stream procedure through the single shared stream record, so they set and
// clear its store around every use.
class OleTest : public qxtest::EditorShellTest {
protected:
    // Paint has a server and two verbs, Sheet has a server without verbs, and Sound has a verb but
    // no server. The Insert, verb and Links tests depend on exactly these entries.
    void SetUp() override {
        EditorShellTest::SetUp();
        registry("Paint = Paint Picture\n"
                 "Paint\\protocol\\StdFileEditing\\server = paint\n"
                 "Paint\\protocol\\StdFileEditing\\verb\\0 = &Edit\n"
                 "Paint\\protocol\\StdFileEditing\\verb\\1 = &Open\n"
                 "Sheet = Worksheet\n"
                 "Sheet\\protocol\\StdFileEditing\\server = sheet\n"
                 "Sound = Sound Clip\n"
                 "Sound\\protocol\\StdFileEditing\\verb\\0 = &Play\n");
    }
    void TearDown() override {
        // The library is cleaned up first, and then the library pointer goes back to the default,
        // so a substitute table such as the one in the failed-save test is never used after its
        // test.
        OLECLEANUP();
        qx::editors::ole::set_library(nullptr);
        EditorShellTest::TearDown();
    }
    // Overwrites the whole registry file on each call.
    void registry(const std::string& text) { std::ofstream(dir() / "win" / "QXREG.DAT") << text; }
    std::string bytes(const std::string& name) { return qxtest::file_text(dir() / name); }
    // An object written into the store through the stream procedure, in
    // pieces as the library writes: its id.
    int32_t put(const std::string& b, size_t piece = 100) {
        // Mode 2 opens the store for writing. The information test shows that no store file exists
        // before the first write.
        OLESTORE s;
        EXPECT_EQ(OLESTOREOPEN(2, kData, &s), 0);
        // The stream procedure reaches its store only through this shared record. It is pointed at
        // s for the writes and cleared again before the store closes, so no later stream call
        // reaches a closed store.
        OLESTREAMREC* rec = qx::editors::ole::stream_record();
        rec->store = &s;
        qx::editors::ole::stream_start(&s, 0);
        // Feeds b in writes of piece bytes. For example, 600 bytes in pieces of 7 is 85 full
        // writes and a last one of 5 bytes, so block boundaries fall in the middle of writes.
        for (size_t at = 0; at < b.size(); at += piece) {
            const uint32_t n = uint32_t(std::min(piece, b.size() - at));
            EXPECT_EQ(STREAMPUT(&rec->stream, b.data() + at, n), n);
        }
        rec->store = nullptr;
        // An object's id is the number of its first block.
        const int32_t id = int32_t(s.first_block);
        EXPECT_EQ(OLESTORECLOSE(&s), 0);
        return id;
    }
    // Bytes read back from an object.
    std::string get(int32_t id, size_t n, bool* ok) {
        OLESTORE s;
        // Mode 0 opens the store for reading only.
        EXPECT_EQ(OLESTOREOPEN(0, kData, &s), 0);
        OLESTREAMREC* rec = qx::editors::ole::stream_record();
        rec->store = &s;
        qx::editors::ole::stream_start_read(&s, uint32_t(id));
        // ok is true only when all n bytes come back. A read past the end of the chain, or of a
        // freed object, returns fewer.
        std::string out(n, '\0');
        *ok = STREAMGET(&rec->stream, out.data(), uint32_t(n)) == n;
        rec->store = nullptr;
        OLESTORECLOSE(&s);
        return out;
    }
    // Every block is 256 bytes long and starts with its link word.
    uint32_t link(uint32_t block) { return le32(bytes("ORDERS.QXO"), block * 256); }
    // Block 0 is the header, and header word w sits at byte 4 * w.
    uint32_t header(int word) { return le32(bytes("ORDERS.QXO"), size_t(word) * 4); }
    // The file is opened for input and output so it is patched in place rather than truncated. One
    // little-endian word is written over the block's link.
    void patch_link(uint32_t block, uint32_t value) {
        std::fstream f(dir() / "ORDERS.QXO", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(block) * 256);
        std::string b;
        put32(b, value);
        f.write(b.data(), 4);
    }
    OLEDOCUMENT* document() {
        OLEDOCUMENT* d = nullptr;
        EXPECT_EQ(OLEOPENDOCUMENT(kData, &d), 0);
        return d;
    }
    // A shown object of the store: its record.
    OLEOBJRECORD* open_object(OLEDOCUMENT* d, int32_t id, uint16_t* error = nullptr) {
        // The title and rectangle are fixed, and only the document and the id vary. The result is
        // null on failure, and the code comes back through error when that is given.
        OLEOPENREQUEST q;
        q.document = d;
        q.title = "Picture";
        q.rect = RECT{40, 60, 200, 200};
        q.object_id = id;
        const uint16_t e = OLEOPENFIELDOBJECT(&q);
        if (error) *error = e;
        return q.result;
    }
    // The clipboard holding these formats.
    void clipboard(const std::vector<std::pair<UINT, std::string>>& formats) {
        // ASSERT inside a void helper returns from this helper only, not from the test.
        ASSERT_TRUE(OpenClipboard(HWNDFRAME));
        EmptyClipboard();
        for (const auto& [format, data] : formats) {
            // Each format gets its own movable block. SetClipboardData takes over the handle, so
            // nothing is freed here.
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, data.size());
            std::memcpy(GlobalLock(h), data.data(), data.size());
            GlobalUnlock(h);
            SetClipboardData(format, h);
        }
        CloseClipboard();
    }
    static std::string link_data(const std::string& cls, const std::string& doc, const std::string& item) {
        // Three NUL-ended strings and one more NUL that closes the list. std::string + char
        // appends the NUL bytes literally.
        return cls + '\0' + doc + '\0' + item + '\0' + '\0';
    }
    void embedded_on_clipboard() {
        // The native data together with an owner link make the data embeddable, and the DIB is its
        // picture.
        clipboard({{ole_format_native(), "picture data"},
                   {ole_format_ownerlink(), link_data("Paint", "C:\\A.PNT", "")},
                   {CF_DIB, small_dib(48, 32)}});
    }
    // Key-press timestamps rise by 10 from 1010. Tests give their presses before the call that
    // opens a dialog, and the dialog meets them in the order given.
    uint32_t t_ = 1000;
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
};

// ---- The objects file ----

TEST_F(OleTest, AnObjectTakesAChainOfBlocksAndItsReleaseKeepsTheChainOnTheFreeList) {
    // 600 bytes need three 252-byte payloads (2 x 252 = 504 < 600), so the object takes blocks 1
    // to 3.
    const std::string b(600, 'x');
    ASSERT_EQ(put(b, 7), 1);
    // The first block carries the 0x80000000 mark with next block 2. Block 2 links to 3, and block
    // 3 ends the chain with 0.
    EXPECT_EQ(link(1), 0x80000002u);
    EXPECT_EQ(link(2), 3u);
    EXPECT_EQ(link(3), 0u);
    EXPECT_EQ(header(3), 4u);  // next block
    EXPECT_EQ(header(2), 1u);  // objects
    // The block size is a two-byte field at offset 16.
    EXPECT_EQ(uint8_t(bytes("ORDERS.QXO")[16]) | uint8_t(bytes("ORDERS.QXO")[17]) << 8, 256);
    bool ok = false;
    EXPECT_EQ(get(1, 600, &ok), b);
    // The chain holds 3 x 252 = 756 bytes. Reading exactly that much succeeds, and one byte more
    // fails.
    EXPECT_TRUE(ok);
    get(1, 3 * 252, &ok);
    EXPECT_TRUE(ok);
    get(1, 3 * 252 + 1, &ok);
    EXPECT_FALSE(ok) << "beyond the chain";

    // On release the first block gains bit 30 beside its mark and keeps its link, so the chain
    // stays whole on the free list.
    ASSERT_EQ(OLESTOREDELETE(kData, 1), 0);
    EXPECT_EQ(link(1), 0xC0000002u);
    EXPECT_EQ(link(3), 0u);
    // Header word 0 now names block 1, word 1 reads 3 (the number of blocks released), and the
    // object count falls to 0.
    EXPECT_EQ(header(0), 0x40000001u);
    EXPECT_EQ(header(1), 3u);
    EXPECT_EQ(header(2), 0u);
    get(1, 4, &ok);
    EXPECT_FALSE(ok) << "a freed object is not read";

    // A one-block object takes block 1 back instead of appending at block 4. Word 1 drops to 2 and
    // word 0 now names block 2.
    EXPECT_EQ(put("small"), 1);
    EXPECT_EQ(header(0), 0xC0000002u);
    EXPECT_EQ(header(1), 2u);
}

TEST_F(OleTest, AReleaseIsRefusedTwiceAndForABrokenChain) {
    ASSERT_EQ(put("one"), 1);
    ASSERT_EQ(OLESTOREDELETE(kData, 1), 0);
    // A freed one-block object has the freed mark and no next block.
    EXPECT_EQ(link(1), 0xC0000000u) << "a one-block object keeps its freed mark";
    const std::string before = bytes("ORDERS.QXO");
    // A second release returns 71 and leaves the file byte-identical.
    EXPECT_EQ(OLESTOREDELETE(kData, 1), 71);
    EXPECT_EQ(bytes("ORDERS.QXO"), before);
    // Two objects after it never share a block.
    EXPECT_EQ(put("two"), 1);
    // "two" took freed block 1. "three" finds the free list empty and takes fresh block 2.
    EXPECT_EQ(put("three"), 2);

    // 600 bytes take blocks 3 to 5.
    const int32_t long_one = put(std::string(600, 'y'));
    ASSERT_EQ(long_one, 3);
    struct Case {
        uint32_t block, value;
        uint16_t want;
    } cases[] = {
        {5, 4, 72},            // a loop
        {5, 99, 72},           // a link beyond the file
        {4, 0x80000005u, 72},  // another object's first block in the chain
        {3, 4, 72},            // a first block without its mark
    };
    // Each case damages one link, expects 72, and then puts the saved link back. The final release
    // succeeding shows that the refused ones left the chain releasable.
    for (const Case& c : cases) {
        const uint32_t saved = link(c.block);
        patch_link(c.block, c.value);
        EXPECT_EQ(OLESTOREDELETE(kData, long_one), c.want) << c.block << " " << c.value;
        patch_link(c.block, saved);
    }
    EXPECT_EQ(OLESTOREDELETE(kData, long_one), 0);
}

TEST_F(OleTest, AnObjectIsReadNoFurtherThanItsChain) {
    // A static object holds only the 160x120 picture, 57668 bytes in all. That fills 229 blocks
    // (228 x 252 = 57456 is too few), starting at block 2.
    const std::string b = object_bytes(3, "");
    ASSERT_EQ(put("first"), 1);
    const int32_t id = put(b);
    ASSERT_EQ(id, 2);
    OLEDOCUMENT* d = document();
    // Its first block linking to itself: the load stops at the loop.
    const uint32_t saved = link(2);
    // The first block keeps its mark but links to itself.
    patch_link(2, 0x80000002u);
    uint16_t e = 0;
    EXPECT_EQ(open_object(d, id, &e), nullptr);
    EXPECT_EQ(e, 72);
    // A later block linking back to the first.
    patch_link(2, saved);
    // b was the last object written, so its final block is the file's last block.
    const uint32_t last = (uint32_t(bytes("ORDERS.QXO").size()) / 256) - 1;
    patch_link(last, 2);
    EXPECT_EQ(open_object(d, id, &e), nullptr);
    EXPECT_EQ(e, 72);
    patch_link(last, 0);
    // The picture's length claims far more than the chain holds: the reader
    // gets nothing past the chain's end and the object does not load.
    std::string longer = b;
    const size_t size_at = 8 + 4 + 4 + 4 + 4;  // version, kind, "DIB" length and text, width, height
    // The DIB is the last field, so its stored length is everything after this length word.
    ASSERT_EQ(le32(longer, size_at), uint32_t(b.size() - size_at - 4));
    // 0xFFFFFFFF far exceeds what a 229-block chain holds. The load fails with kCantOpenOleObject
    // rather than the 72 of a damaged chain.
    for (int i = 0; i < 4; ++i) longer[size_at + size_t(i)] = char(0xFF);
    const int32_t claimed = put(longer);
    EXPECT_EQ(open_object(d, claimed, &e), nullptr);
    EXPECT_EQ(e, qx::msg::kCantOpenOleObject);
    // The untouched object loads.
    EXPECT_NE(open_object(d, id, &e), nullptr);
    EXPECT_EQ(e, 0);
}

TEST_F(OleTest, AHeaderFromDiskIsCheckedAndInformationNeedsNoFile) {
    int32_t count = -1, size = -1;
    // For a store that does not exist, the count and size are both zero and no file is created.
    EXPECT_EQ(OLESTOREINFO("C:\\ORDERS.QXO", &count, &size), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(std::filesystem::exists(dir() / "ORDERS.QXO"));
    put(std::string(300, 'z'));
    EXPECT_EQ(OLESTOREINFO("C:\\ORDERS.QXO", &count, &size), 0);
    EXPECT_EQ(count, 1);
    // 300 bytes take two blocks, plus header block 0, which gives 3 x 256.
    EXPECT_EQ(size, 3 * 256);
    // Each case breaks one header field and must be reported as 72. They are the two-byte block
    // size at 16, the next-block word at 12 (0, or 4000, beyond a three-block file), word 0 and
    // word 1.
    struct Case {
        size_t at;
        uint32_t value;
    } cases[] = {{16, 300}, {12, 0}, {12, 4000}, {0, 77}, {4, 9}};
    const std::string good = bytes("ORDERS.QXO");
    for (const Case& c : cases) {
        std::string b = good;
        // The block size field is two bytes wide; the others are four.
        for (int i = 0; i < (c.at == 16 ? 2 : 4); ++i) b[c.at + size_t(i)] = char(c.value >> (8 * i));
        std::ofstream(dir() / "ORDERS.QXO", std::ios::binary) << b;
        EXPECT_EQ(OLESTOREINFO("C:\\ORDERS.QXO", &count, &size), 72) << c.at;
    }
    // A file shorter than the header also gives 72.
    std::ofstream(dir() / "ORDERS.QXO", std::ios::binary) << "short";
    EXPECT_EQ(OLESTOREINFO("C:\\ORDERS.QXO", &count, &size), 72);
}

TEST_F(OleTest, ObjectsCopyIntoANewStoreBackToBack) {
    // The ids work out as follows. The 600 a's take blocks 1 to 3 (id 1), "b" takes block 4, and
    // the 300 c's take 5 and 6 (id 5). Deleting 4 and then writing "d" reuses block 4.
    put(std::string(600, 'a'));
    put("b");
    put(std::string(300, 'c'));
    OLESTOREDELETE(kData, 4);
    put(std::string(20, 'd'));  // reuses block 4
    // The copy opens a second store, and each OLESTORECOPY returns the object's id in that store.
    ASSERT_EQ(OLESTORECOPYOPEN(kData, "C:\\NEW.QXF"), 0);
    int32_t ids[3];
    const int32_t from[3] = {1, 4, 5};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(OLESTORECOPY(from[i], &ids[i]), 0);
    int32_t dummy = 0;
    // Block 2 lies inside object 1's chain, so it names no object.
    EXPECT_EQ(OLESTORECOPY(2, &dummy), 72) << "not a first block";
    ASSERT_EQ(OLESTORECOPYCLOSE(), 0);
    // Copied back to back in order, the chains need 3, 1 and 2 blocks. The new ids therefore
    // happen to match the old ones.
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 4);
    EXPECT_EQ(ids[2], 5);
    const std::string copy = bytes("NEW.QXO");
    // In the new header, words 0 and 1 are zero because nothing was freed, and word 2 counts the
    // three objects.
    EXPECT_EQ(le32(copy, 0), 0u);
    EXPECT_EQ(le32(copy, 4), 0u);
    EXPECT_EQ(le32(copy, 8), 3u);
    EXPECT_EQ(copy.substr(256 + 4, 252), std::string(252, 'a'));
    EXPECT_EQ(le32(copy, 256), 0x80000002u);
    EXPECT_EQ(copy.substr(4 * 256 + 4, 20), std::string(20, 'd'));
}

// ---- Objects as data ----

TEST_F(OleTest, AnObjectSavedUnchangedWritesTheBytesItWasReadFrom) {
    const std::string b = object_bytes(2, "Paint");
    ASSERT_EQ(put(b), 1);
    OLEDOCUMENT* d = document();
    OLEOBJRECORD* r = open_object(d, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, OT_EMBEDDED);
    EXPECT_STREQ(r->name, "1000");
    ASSERT_NE(r->window, nullptr);
    RECT bounds{};
    ASSERT_TRUE(OLEGETBOUNDS(r, &bounds));
    EXPECT_EQ(bounds.right, 160);
    EXPECT_EQ(bounds.bottom, 120);
    // A second view shares the record.
    EXPECT_EQ(open_object(d, 1), r);
    // The second open returns the same record, and use_count counts both views.
    EXPECT_EQ(r->use_count, 2);

    // The record is given key 5 and marked changed, so saving key 5 writes it out again.
    r->record_key = 5;
    r->state |= ORS_CHANGED;
    ASSERT_EQ(OLESAVERECORDOBJECTS(d, 5), 0);
    ASSERT_GT(r->object_id, 0);
    bool ok = false;
    // The object written back matches the bytes it was read from, byte for byte.
    EXPECT_EQ(get(r->object_id, b.size(), &ok), b);
    EXPECT_TRUE(ok);
    // The new chain replaces the old one, so the object count stays at 1.
    EXPECT_EQ(header(2), 1u) << "the old chain left with its count";
}

TEST_F(OleTest, AnUnregisteredClassShowsAsAPictureWithoutVerbs) {
    // "Drawing" has no registry entry, so this object opens as static.
    const int32_t sound_id = put(object_bytes(2, "Drawing"));
    const int32_t paint_id = put(object_bytes(2, "Paint"));
    const int32_t bad_id = put("not an object");
    ASSERT_GT(bad_id, paint_id);
    OLEDOCUMENT* d = document();
    OLEOBJRECORD* sound = open_object(d, sound_id);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->type, OT_STATIC);
    // A static object has no verbs to run.
    EXPECT_EQ(OLEDOVERB(sound, 0), qx::msg::kCantOpenOleObject);
    OLEOBJRECORD* paint = open_object(d, paint_id);
    ASSERT_NE(paint, nullptr);
    // Paint is registered, but its server does not start in these tests, so the verb fails and the
    // open mark is cleared.
    EXPECT_EQ(OLEDOVERB(paint, 0), qx::msg::kCantCreateANewObjectOrStartObject);
    EXPECT_EQ(paint->open, 0) << "the open mark is taken back";
    uint16_t e = 0;
    // Bytes that are not an object, and id 0, both fail the same way.
    EXPECT_EQ(open_object(d, bad_id, &e), nullptr);
    EXPECT_EQ(e, qx::msg::kCantOpenOleObject);
    EXPECT_EQ(open_object(d, 0, &e), nullptr);
    EXPECT_EQ(e, qx::msg::kCantOpenOleObject);
    char verbs[64];
    // The verbs are packed NUL-separated. "&Edit" plus its NUL is 6 bytes, so "&Open" starts at
    // verbs + 6, and the return value is their count.
    EXPECT_EQ(OLEREADVERBS("Paint", verbs, sizeof verbs), 2);
    EXPECT_STREQ(verbs, "&Edit");
    EXPECT_STREQ(verbs + 6, "&Open");
}

TEST_F(OleTest, AnObjectWindowDrawsThePicture) {
    ASSERT_EQ(put(object_bytes(2, "Paint")), 1);
    OLEDOCUMENT* d = document();
    OLEOBJRECORD* r = open_object(d, 1);
    ASSERT_NE(r, nullptr);
    UpdateWindow(r->window);
    RECT client{};
    GetClientRect(r->window, &client);
    EXPECT_EQ(client.right, 160);
    EXPECT_EQ(client.bottom, 120);
    // Point (2,2) lies in the first light square and (10,2) in the dark square beside it, since x
    // / 8 is 0 and 1.
    POINT p{2, 2};
    ClientToScreen(r->window, &p);
    const uint32_t light = headless::screen_pixels()[p.y * headless::screen_width() + p.x] & 0xFFFFFF;
    POINT q{10, 2};
    ClientToScreen(r->window, &q);
    const uint32_t dark = headless::screen_pixels()[q.y * headless::screen_width() + q.x] & 0xFFFFFF;
    EXPECT_NE(light, dark);
    EXPECT_EQ(light, 0x20C0F0u) << std::hex << light;
    EXPECT_EQ(dark, 0x802020u) << std::hex << dark;
    // Releasing the object destroys its window, and the record leaves the document's list.
    OLERELEASEOBJECT(r, 0);
    EXPECT_EQ(d->first, nullptr) << "the window took its record with it";
}

// ---- Documents, saving and abandoning ----

TEST_F(OleTest, PastedObjectsGetProvisionalIdsUntilTheirRecordIsSaved) {
    OLEDOCUMENT* d = document();
    embedded_on_clipboard();
    std::vector<OLEOBJRECORD*> records;
    for (int i = 0; i < 3; ++i) {
        OLEOPENREQUEST q;
        q.document = d;
        // All three records share key 9, so one save writes them all.
        q.record_key = 9;
        OLEOBJRECORD* r = nullptr;
        ASSERT_EQ(OLENEWOBJECTRECORD(d, &q, &r), 0);
        ASSERT_TRUE(OpenClipboard(HWNDFRAME));
        // The library builds each object from the embedded data placed on the clipboard above,
        // with the clipboard held open around the call.
        EXPECT_EQ(qx::editors::ole::lib().CreateFromClip("StdFileEditing", &r->client, d->client_doc, r->name,
                                                          &r->object, OLERENDER_DRAW, 0),
                  OLE_OK);
        CloseClipboard();
        r->state = ORS_NEW;
        records.push_back(r);
    }
    EXPECT_STREQ(records[0]->name, "1000");
    EXPECT_STREQ(records[2]->name, "1002");
    // Until they are saved, the ids count down from 0 (0, -1, -2), so none equals a positive store
    // id.
    EXPECT_EQ(records[0]->object_id, 0);
    EXPECT_EQ(records[1]->object_id, -1);
    EXPECT_EQ(records[2]->object_id, -2);
    // Abandoning another record leaves the objects file alone.
    EXPECT_EQ(OLECLOSERECORDOBJECTS(d, 8), 0);
    // Closing key 8, which has no records, creates no store file.
    EXPECT_FALSE(std::filesystem::exists(dir() / "ORDERS.QXO"));
    ASSERT_EQ(OLESAVERECORDOBJECTS(d, 9), 0);
    for (OLEOBJRECORD* r : records) {
        EXPECT_GT(r->object_id, 0);
        EXPECT_EQ(r->state & (ORS_NEW | ORS_CHANGED), 0);
    }
    // After the save the store counts the three objects.
    EXPECT_EQ(header(2), 3u);
    // A record abandoned with a new object: the object goes, the file stays.
    const std::string before = bytes("ORDERS.QXO");
    OLEOPENREQUEST q;
    q.document = d;
    q.record_key = 10;
    OLEOBJRECORD* r = nullptr;
    ASSERT_EQ(OLENEWOBJECTRECORD(d, &q, &r), 0);
    ASSERT_TRUE(OpenClipboard(HWNDFRAME));
    qx::editors::ole::lib().CreateFromClip("StdFileEditing", &r->client, d->client_doc, r->name, &r->object,
                                           OLERENDER_DRAW, 0);
    CloseClipboard();
    r->state = ORS_NEW;
    // With use_count 0, closing key 10 takes the record out of the list.
    r->use_count = 0;
    // The new object never reached the store, so the file is byte-identical and the list is back
    // to the three saved records.
    EXPECT_EQ(OLECLOSERECORDOBJECTS(d, 10), 0);
    EXPECT_EQ(bytes("ORDERS.QXO"), before);
    int count = 0;
    for (OLEOBJRECORD* x = d->first; x; x = x->next) ++count;
    EXPECT_EQ(count, 3);
}

// A library whose saving fails once.
int g_save_calls = 0;
// The first call fails with OLE_ERROR_STREAM, and every later call goes to the default library's
// SaveToStream. The test resets the counter before use.
OLESTATUS failing_save(LPOLEOBJECT o, OLESTREAM* s) {
    if (g_save_calls++ == 0) return OLE_ERROR_STREAM;
    return ole_library()->SaveToStream(o, s);
}

TEST_F(OleTest, AFailedSaveIsTriedAgainAndItsIdStillReachesTheRecord) {
    ASSERT_EQ(put(object_bytes(2, "Paint")), 1);
    OLEDOCUMENT* d = document();
    OLEOBJRECORD* r = open_object(d, 1);
    ASSERT_NE(r, nullptr);
    // This is a copy of the default table with only SaveToStream swapped.
    OleLibrary double_lib = *ole_library();
    double_lib.SaveToStream = failing_save;
    g_save_calls = 0;
    qx::editors::ole::set_library(&double_lib);
    r->record_key = 3;
    r->state |= ORS_CHANGED;
    // The stream failure comes back as kProblemWritingFile, and the record stays changed so the
    // next save tries it again.
    EXPECT_EQ(OLESAVERECORDOBJECTS(d, 3), qx::msg::kProblemWritingFile);
    EXPECT_TRUE(r->state & ORS_CHANGED);
    EXPECT_EQ(OLESAVERECORDOBJECTS(d, 3), 0);
    EXPECT_GT(r->object_id, 0);
    EXPECT_FALSE(r->state & ORS_CHANGED);
    // double_lib is local, so the pointer is reset before the table goes out of scope and before
    // TearDown runs.
    qx::editors::ole::set_library(nullptr);
}

// ---- Insert Object, Paste Special, Convert ----

TEST_F(OleTest, InsertOverAShownObjectAsksAndKeepsItWhenCreationFails) {
    ASSERT_EQ(put(object_bytes(2, "Paint")), 1);
    OLEDOCUMENT* d = document();
    OLEOBJRECORD* shown = open_object(d, 1);
    ASSERT_NE(shown, nullptr);
    LPOLEOBJECT object = shown->object;
    HWND window = shown->window;
    OLEOPENREQUEST q;
    q.document = d;
    q.owner = this;
    q.object_id = 1;
    // The dialog: Enter takes the first class; then the question, No.
    press(VK_RETURN);
    // Enter picks Paint Picture, the first class listed. No at the question ends the insert with
    // kBreak and leaves the shown object as it was.
    headless::message_box_script({IDNO});
    EXPECT_EQ(OLEINSERTOBJECT(&q), qx::msg::kBreak);
    EXPECT_EQ(shown->object, object);
    // Yes this time, but Paint's server cannot start, so the shown object, its window and the
    // single record all remain.
    press(VK_RETURN);
    headless::message_box_script({IDYES});
    EXPECT_EQ(OLEINSERTOBJECT(&q), qx::msg::kCantCreateANewObjectOrStartObject);
    EXPECT_EQ(shown->object, object);
    EXPECT_EQ(shown->window, window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(d->first, shown);
    EXPECT_EQ(shown->next, nullptr);
}

TEST_F(OleTest, InsertListsOnlyClassesWithAServer) {
    // Dialog 16067 has its class list at control 100.
    HWND dialog = QXCREATEDIALOGPARAM(16067, HWNDFRAME, OLEINSERTPROC, 0);
    ASSERT_NE(dialog, nullptr);
    HWND list = GetDlgItem(dialog, 100);
    // Sound has verbs but no server, so only Paint and Sheet are listed, by display name.
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 2);
    char text[64];
    SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Paint Picture");
    SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Worksheet");
    DestroyWindow(dialog);
    char cls[256];
    // OLEFINDCLASS maps a display name back to its class key, and a name that is not an exact
    // display name fails.
    EXPECT_TRUE(OLEFINDCLASS("Worksheet", cls));
    EXPECT_STREQ(cls, "Sheet");
    EXPECT_FALSE(OLEFINDCLASS("Sound Clip x", cls));
}

TEST_F(OleTest, PasteSpecialOffersWhatTheClipboardHolds) {
    OLEDOCUMENT* d = document();
    OLEOPENREQUEST q;
    q.document = d;
    q.owner = this;
    uint16_t kind = 0;
    // Text alone: "Text" only (Down stays on it).
    clipboard({{CF_TEXT, std::string("hello") + '\0'}});
    // Only "Text" is offered, so Down leaves the selection where it is. The result is kind 1 and
    // no record is made.
    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(OLEPASTESPECIAL(&kind, &q), 0);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(d->first, nullptr);
    // Link-only data: Enter pastes a link.
    clipboard({{ole_format_objectlink(), link_data("Sheet", "C:\\BUDGET.XLS", "R1C1:R2C2")}, {CF_DIB, small_dib(48, 32)}});
    // An object link with its picture: the first entry pastes a link, kind 4. The record is a new,
    // visible link whose topic is the document path.
    press(VK_RETURN);
    EXPECT_EQ(OLEPASTESPECIAL(&kind, &q), 0);
    EXPECT_EQ(kind, 4);
    ASSERT_NE(d->first, nullptr);
    OLEOBJRECORD* r = d->first;
    EXPECT_EQ(r->type, OT_LINK);
    EXPECT_EQ(r->state & ORS_NEW, ORS_NEW);
    EXPECT_TRUE(IsWindowVisible(r->window));
    EXPECT_EQ(qx::editors::ole::atom_text(r->topic_atom), "C:\\BUDGET.XLS");
    // Embeddable data: the object entry first, "Paste" embeds it.
    embedded_on_clipboard();
    // With native and owner-link data the object entry comes first. Enter embeds it as kind 3,
    // appended after the link.
    press(VK_RETURN);
    q.object_id = OLE_NONE;
    EXPECT_EQ(OLEPASTESPECIAL(&kind, &q), 0);
    EXPECT_EQ(kind, 3);
    ASSERT_NE(r->next, nullptr);
    EXPECT_EQ(r->next->type, OT_EMBEDDED);
}

TEST_F(OleTest, ConvertMakesAPictureOfALink) {
    ASSERT_EQ(put(object_bytes(1, "Sheet", "C:\\BUDGET.XLS", "A1")), 1);
    OLEDOCUMENT* d = document();
    OLEOBJRECORD* r = open_object(d, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->type, OT_LINK);
    // "Embedded Object" needs the server: the update fails (go on: Yes),
    // then the copy fails.
    press(VK_RETURN);
    // The first entry is Embedded Object. Updating the link fails because the Sheet server cannot
    // run, Yes goes on, and then the copy fails. The link stays a link, marked -2 for unavailable.
    headless::message_box_script({IDYES});
    EXPECT_EQ(OLECONVERTOBJECT(r), qx::msg::kCantCreateANewObjectOrStartObject);
    EXPECT_EQ(r->type, OT_LINK);
    EXPECT_EQ(r->update_option, -2);
    // "Picture".
    press(VK_DOWN);
    // Down selects Picture. The object becomes static with update_option -1 and is marked changed
    // for the next save.
    press(VK_RETURN);
    headless::message_box_script({IDYES});
    EXPECT_EQ(OLECONVERTOBJECT(r), 0);
    EXPECT_EQ(r->type, OT_STATIC);
    EXPECT_EQ(r->update_option, -1);
    EXPECT_TRUE(r->state & ORS_CHANGED);
    // A null record is refused.
    EXPECT_EQ(OLECONVERTOBJECT(nullptr), qx::msg::kCantOpenOleObject);
}

// ---- Links ----

TEST_F(OleTest, TheLinksDialogShowsUnavailableLinksAndRestoresOnCancel) {
    const int32_t ids[3] = {put(object_bytes(1, "Sheet", "C:\\BUDGET.XLS", "A1")),
                            put(object_bytes(1, "Sheet", "C:\\BUDGET.XLS", "B2")),
                            put(object_bytes(1, "Paint", "C:\\OTHER.PNT", ""))};
    OLEDOCUMENT* d = document();
    OLEOBJRECORD* a = open_object(d, ids[0]);
    OLEOBJRECORD* b = open_object(d, ids[1]);
    OLEOBJRECORD* c = open_object(d, ids[2]);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(OLEANYLINKS(), 0);
    // The documents are missing: the check marks the first link unavailable
    // and asks about repairing (No).
    headless::message_box_script({IDNO});
    // BUDGET.XLS and OTHER.PNT do not exist, so checking a fails and offers a repair, which No
    // declines. Only a is marked -2.
    EXPECT_EQ(OLECHECKLINKS(a), 1);
    EXPECT_EQ(a->update_option, -2);

    // In dialog 16069 the list is control 100, and 102 to 105 are the buttons that this test's
    // messages name.
    HWND dialog = QXCREATEDIALOGPARAM(16069, HWNDFRAME, OLELINKSPROC, 0);
    ASSERT_NE(dialog, nullptr);
    HWND list = GetDlgItem(dialog, 100);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 3);
    char row[256];
    SendMessage(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(row));
    // Each row holds the class's display name, the file name without its path, the item and the
    // status, separated by tabs.
    EXPECT_EQ(std::string(row), "Worksheet\tBUDGET.XLS\tA1\tUnavailable");
    auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; };
    EXPECT_FALSE(enabled(103)) << "Update Now";
    EXPECT_TRUE(enabled(105)) << "Change Link";
    // Two documents selected: no Change Link.
    SendMessage(list, LB_SETSEL, TRUE, 2);
    // LB_SETSEL takes the select flag in wParam and the row in lParam, with -1 meaning every row.
    // It sends no notification, so LBN_SELCHANGE is sent by hand. Row 2 adds OTHER.PNT to
    // BUDGET.XLS.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(100, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_FALSE(enabled(105));
    // Rows 2 and 3: Manual, then Cancel Link on row 3.
    SendMessage(list, LB_SETSEL, FALSE, -1);
    SendMessage(list, LB_SETSEL, TRUE, 1);
    SendMessage(list, LB_SETSEL, TRUE, 2);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(100, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // Neither row 1 nor row 2 was marked unavailable, so Update Now is enabled.
    EXPECT_TRUE(enabled(103));
    // Checking Manual sets update_option 2 on every selected link.
    CheckDlgButton(dialog, 102, 1);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);
    EXPECT_EQ(b->update_option, 2);
    EXPECT_EQ(c->update_option, 2);
    SendMessage(list, LB_SETSEL, FALSE, 1);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(100, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // With only row 3 selected, Cancel Link, confirmed with Yes, turns c static, and its row now
    // reads Static.
    headless::message_box_script({IDYES});
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    EXPECT_EQ(c->type, OT_STATIC);
    SendMessage(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(row));
    EXPECT_NE(std::string(row).find("\tStatic"), std::string::npos) << row;
    // Cancel gives both back.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    // Cancel restores each link from its backup. b returns to option 0, and c is a link again with
    // its backup released and its name kept.
    EXPECT_EQ(b->update_option, 0);
    EXPECT_EQ(c->type, OT_LINK);
    EXPECT_EQ(c->update_option, 0);
    EXPECT_EQ(c->backup, nullptr);
    EXPECT_STREQ(c->name, "1002");
}

// ---- The object verbs' menu ----

// The "&Object" pop-up is found through the menu bar's objects: a selected
// object puts its verbs and its class's name there, and the pop-up's Menu
// object follows its items; without a selection it is grey again.
TEST_F(OleTest, TheObjectMenuShowsTheVerbsOfTheSelectedObject) {
    const int32_t id = put(object_bytes(2, "Paint"));
    OLEOBJRECORD* paint = open_object(document(), id);
    ASSERT_NE(paint, nullptr);
    HMENU bar = GetMenu(HWNDFRAME);
    ASSERT_NE(bar, nullptr);
    // The Edit menu holds the pop-up.
    HMENU edit = nullptr;
    int at = -1;
    // Searches every menu of the bar for a pop-up whose first item is 5052, and keeps the menu
    // holding it and its position.
    for (int i = 0; i < GetMenuItemCount(bar) && at < 0; ++i)
        if (HMENU sub = GetSubMenu(bar, i))
            for (int j = 0; j < GetMenuItemCount(sub); ++j)
                if (GetSubMenu(sub, j) && GetMenuItemID(GetSubMenu(sub, j), 0) == 5052) {
                    edit = sub;
                    at = j;
                }
    ASSERT_GE(at, 0);
    auto title = [&] {
        char t[128] = {};
        GetMenuString(edit, UINT(at), t, sizeof t, MF_BYPOSITION);
        return std::string(t);
    };
    auto items = [] {
        // The interpreter reaches the pop-up through the menu bar objects and prints the item
        // count, the first item's caption and the second item's number.
        const interptest::Ran r = interptest::run_program({"DIM m AS Menu", "SET m = Quaxel.MenuBars.NativeMenuBar.Menus(\"&Edit\").Items(\"&Object\")",
                                        "? m.Items.Count; \"|\"; m.Items(1).Caption; \"|\"; m.Items(2).Number"});
        // When the program does not end with ERR_STOP, the error number and text are appended, so
        // a failure shows up in the comparison.
        return r.output + (r.code == ERR_STOP ? "" : "error " + std::to_string(r.code & ERR_NUMBER) + " " + r.text);
    };
    // Paint's two verbs fill the pop-up as 5052 and 5053, and its display name leads the title.
    OLEUPDATEOBJECTMENU(HWNDFRAME, paint);
    EXPECT_EQ(title(), "Paint Picture &Object");
    EXPECT_EQ(GetMenuState(edit, UINT(at), MF_BYPOSITION) & MF_GRAYED, 0u);
    HMENU popup = GetSubMenu(edit, at);
    ASSERT_EQ(GetMenuItemCount(popup), 2);
    EXPECT_EQ(GetMenuItemID(popup, 1), 5053u);
    EXPECT_EQ(items(), "2|&Edit|5053\n");
    // Called again the verbs are not doubled.
    OLEUPDATEOBJECTMENU(HWNDFRAME, paint);
    EXPECT_EQ(GetMenuItemCount(popup), 2);
    // With no object, the title goes back to "&Object" and the entry is greyed. The Menu object
    // still reports the same items.
    OLEUPDATEOBJECTMENU(HWNDFRAME, nullptr);
    EXPECT_EQ(title(), "&Object");
    EXPECT_NE(GetMenuState(edit, UINT(at), MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_EQ(items(), "2|&Edit|5053\n");
}

// Only a pop-up of object verbs is handed out; an unknown menu or name is 246.
TEST_F(OleTest, FindingTheVerbsPopUpRefusesOtherMenus) {
    HMENU menu = GetMenu(HWNDFRAME);
    HMENU popup = nullptr;
    int at = -1;
    qx::objects::core::OBJECT* object = nullptr;
    // "&Edit" names a menu but not a verbs pop-up, so it gets 246.
    EXPECT_EQ(qx::objects::OBFINDMENUPOPUP("&Edit", &menu, &at, &popup, &object), 246);
    EXPECT_EQ(qx::objects::OBFINDMENUPOPUP("&object", &menu, &at, &popup, &object), 246) << "names match exactly";
    HMENU other = CreateMenu();
    EXPECT_EQ(qx::objects::OBFINDMENUPOPUP("&Object", &other, &at, &popup, &object), 246);
    DestroyMenu(other);
    // On success, menu becomes the menu holding the pop-up, at becomes its position and object is
    // set.
    EXPECT_EQ(qx::objects::OBFINDMENUPOPUP("&Object", &menu, &at, &popup, &object), 0);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(GetSubMenu(menu, at), popup);
    qx::objects::rebuild_menu_entries(object);
}

// The target-device block for printing objects: seven words (offsets from
// the data and sizes), the printer's names, then its device mode, which is
// also the environment.
TEST_F(OleTest, TheTargetDeviceBlockCarriesThePrintersNamesAndDeviceMode) {
    HGLOBAL h = qx::editors::printer_target_device();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(qx::editors::printer_target_device(), h) << "kept";
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    const size_t total = GlobalSize(h);
    // Header words are read little-endian.
    auto word = [&](int i) { return uint16_t(p[2 * i] | p[2 * i + 1] << 8); };
    // The offsets count from the data that follows the 14-byte header of seven words.
    const uint8_t* data = p + 14;
    const std::string device = reinterpret_cast<const char*>(data + word(0));
    EXPECT_EQ(device, "Quaxel PDF");
    EXPECT_EQ(word(0), 0);
    EXPECT_EQ(word(1), device.size() + 1);
    // Words 3 and 4, the device mode's offset and size, are repeated in words 5 and 6 as the
    // environment.
    EXPECT_EQ(word(3), word(5));
    EXPECT_EQ(word(4), word(6));
    ASSERT_EQ(word(4), 64);
    ASSERT_LE(14u + word(3) + word(4), total);
    const uint8_t* mode = data + word(3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mode)), device);
    // The device mode begins with the device name, and its two-byte size field at offset 36 holds
    // 64, the same as word 4.
    EXPECT_EQ(mode[36] | mode[37] << 8, 64) << "its own size";
    GlobalUnlock(h);
}

// ---- The Edit menu and the owner's record ----

// The Edit menu's object items follow the current window's object field;
// an object's owner file is moved to the object's record.
TEST_F(OleTest, TheEditMenuFollowsTheObjectFieldAndAnObjectFindsItsRecord) {
    HMENU bar = MENUBARSETS[0].menu->menu;
    auto grey = [bar](UINT id) { return (GetMenuState(bar, id, MF_BYCOMMAND) & MF_GRAYED) != 0; };
    // With no file open, item 5058 is greyed.
    UPDATEMENUSTATE();
    EXPECT_TRUE(grey(5058));
    const auto made = interptest::run_program(
        {"CREATE \"ORDERS\" : ADD \"Item;TXT;10\" : ADD \"Picture;EXT;20\" : MAKE \"ORDERS\"",
         "BLANK : Item = \"a\" : STORE", "BLANK : Item = \"b\" : STORE", "SELECT FIRST"});
    ASSERT_EQ(made.code, ERR_STOP) << made.text;
    UPDATEMENUSTATE();
    EXPECT_FALSE(grey(5058));
    EXPECT_FALSE(grey(5059));
    EXPECT_TRUE(grey(5050)) << "no link";
    EXPECT_TRUE(grey(5057)) << "no object selected";

    // After moving to the last record, position_owner with the last field (Picture) and the first
    // record's key brings the file back to that record.
    FILEOBJECT* file = CURWINDOW->current_file;
    ASSERT_NE(file, nullptr);
    const int32_t first = file->current_record;
    ASSERT_EQ(interptest::run_program({"SELECT LAST"}).code, ERR_STOP);
    ASSERT_NE(file->current_record, first);
    OLEOBJRECORD r;
    r.field = reinterpret_cast<FIELDREC*>(file->fields.last);
    r.record_key = first;
    EXPECT_EQ(qx::editors::ole::position_owner(&r), 0);
    EXPECT_EQ(file->current_record, first);
}

// ---- A program ----

class OlePrograms : public qxtest::ProgramsTest {
protected:
    // ORDERS: three records whose objects are 1 to 3 of ORDERS.QXO (their
    // references name the first blocks of a store written back to back, so
    // only one-block objects keep those numbers: the test writes its own).
    void make_orders(const std::vector<std::string>& objects) {
        write("MK.QXP",
              "CREATE \"ORDERS\"\nADD \"Item;TXT;10\"\nADD \"Picture;EXT;20\"\nMAKE \"ORDERS\"\n"
              "BLANK : Item = \"a\" : Picture = \"a.ole,1\" : STORE\n"
              "BLANK : Item = \"b\" : Picture = \"b.ole,2\" : STORE\n"
              "BLANK : Item = \"c\" : Picture = \"c.ole,3\" : STORE\nCLOSE\n");
        // The data file is made by a separate run of qx30, and the store is then written fresh
        // from this process.
        Run made = run("qx30", "MK.QXP");
        ASSERT_EQ(made.status, 0) << made.err;
        OLESTORE s;
        ASSERT_EQ(OLESTOREOPEN(2, kData, &s), 0);
        OLESTREAMREC* rec = qx::editors::ole::stream_record();
        rec->store = &s;
        // Each stream_start begins a new object. In a fresh store, one-block objects land on
        // blocks 1, 2 and 3, matching the field references.
        for (const std::string& b : objects) {
            qx::editors::ole::stream_start(&s, 0);
            ASSERT_EQ(STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())), b.size());
        }
        rec->store = nullptr;
        ASSERT_EQ(OLESTORECLOSE(&s), 0);
    }
};

// REORGANIZE copies each record's object into the new file's store, back
// to back, and its field names the new number.
TEST_F(OlePrograms, ReorganizingCopiesTheObjectsIntoTheNewStore) {
    make_orders({"one", "two", "three"});
    write("RE.QXP",
          "OPEN FILE \"ORDERS\"\nSELECT FIRST : SELECT REMOVE\nREORGANIZE FILE \"ORDERS\" TO \"ORD2\"\n"
          "CLOSE\nOPEN FILE \"ORD2\"\n? FILEINFO(\"ORD2\", 9)\nSELECT FIRST\nWHILE NOT EOF(\"ORD2\")\n"
          "? TRIM$(Item); \" \"; TRIM$(Picture)\nSELECT NEXT\nWEND\n");
    Run re = run("qx30", "RE.QXP");
    // The first record is gone. b and c now refer to objects 1 and 2, and FILEINFO 9 reports 2.
    EXPECT_EQ(re.out, "2\nb b.ole,1\nc c.ole,2\n") << re.err;
    OLESTORE s;
    ASSERT_EQ(OLESTOREOPEN(0, "C:\\ORD2.QXF", &s), 0);
    OLESTREAMREC* rec = qx::editors::ole::stream_record();
    rec->store = &s;
    // Each copied object is read back from the new store by its new id.
    for (const auto& [id, bytes] : std::vector<std::pair<int32_t, std::string>>{{1, "two"}, {2, "three"}}) {
        ASSERT_EQ(qx::editors::ole::stream_start_read(&s, uint32_t(id)), 0) << id;
        std::string got(bytes.size(), '\0');
        EXPECT_EQ(STREAMGET(&rec->stream, got.data(), uint32_t(got.size())), got.size()) << id;
        EXPECT_EQ(got, bytes) << id;
    }
    rec->store = nullptr;
    OLESTORECLOSE(&s);
}

// A record whose object's chain is damaged: the removal reports the damage
// (72), the record is gone and the record count says so, the next record is
// read as after any removal, and REORGANIZE leaves the orphaned object
// behind.
TEST_F(OlePrograms, RemovingARecordWhoseObjectIsDamagedKeepsTheCountAndMovesOn) {
    make_orders({"one", "two", "three"});
    {
        // Object 1's first block links past the end of the store.
        std::fstream f(dir() / "ORDERS.QXO", std::ios::in | std::ios::out | std::ios::binary);
        // The first-block mark stays, but the next block 0x99 lies beyond the store's four blocks.
        f.seekp(256);
        std::string b;
        put32(b, 0x80000099u);
        f.write(b.data(), 4);
    }
    write("DEL.QXP",
          "OPEN FILE \"ORDERS\"\nON ERROR GOTO trap\nSELECT FIRST : SELECT REMOVE\n"
          "? RECCOUNT(\"ORDERS\"); \" \"; FILEINFO(\"ORDERS\", 9); \" \"; TRIM$(Item)\n"
          "SELECT FIRST : ? TRIM$(Item)\nSELECT NEXT : ? TRIM$(Item)\nSELECT NEXT : ? EOF(\"ORDERS\")\nCLOSE\n"
          "OPEN FILE \"ORDERS\"\n? RECCOUNT(\"ORDERS\")\n"
          "REORGANIZE FILE \"ORDERS\" TO \"ORD2\"\nCLOSE\nEND\ntrap: ? \"error \"; ERRNO\nRESUME NEXT\n");
    // The trap prints "error 72" and resumes. RECCOUNT then gives 2 while FILEINFO 9 still gives
    // 3, since the damaged object was not released, and EOF after c prints -1.
    Run del = run("qx30", "DEL.QXP");
    // Two records and their count; the store still holds the damaged object.
    EXPECT_EQ(del.out, "error 72\n2 3 b\nb\nc\n-1\n2\n") << del.err;
    // ORD2's store holds only the two remaining records' objects: the header and two blocks.
    int32_t count = 0, size = 0;
    ASSERT_EQ(OLESTOREINFO("C:\\ORD2.QXO", &count, &size), 0);
    EXPECT_EQ(count, 2) << "only the objects of the records left";
    EXPECT_EQ(size, 3 * 256);
}

TEST_F(OlePrograms, RemovingARecordDeletesItsObjectAndReadingChangesNothing) {
    // These objects span many blocks, so only record a's reference (object 1, starting at block 1)
    // matches a real first block.
    make_orders({object_bytes(2, "Paint"), object_bytes(2, "Paint"), object_bytes(2, "Paint")});
    const std::string before = qxtest::file_text(dir() / "ORDERS.QXO");
    write("READ.QXP", "OPEN FILE \"ORDERS\"\n? FILEINFO(\"ORDERS\", 9)\nSELECT LAST\n? TRIM$(Item)\nCLOSE\n");
    Run read = run("qx30", "READ.QXP");
    EXPECT_EQ(read.out, "3\nc\n") << read.err;
    // Opening and reading alone leave the store byte-identical.
    EXPECT_EQ(qxtest::file_text(dir() / "ORDERS.QXO"), before);
    write("DELOBJ.QXP",
          "OPEN FILE \"ORDERS\"\n? FILEINFO(\"ORDERS\", 9)\nSELECT FIRST : SELECT REMOVE\n? FILEINFO(\"ORDERS\", 9)\n");
    Run del = run("qx30", "DELOBJ.QXP");
    EXPECT_EQ(del.out, "3\n2\n") << del.err;
    // The removal freed object 1: its first block now has both high bits set.
    EXPECT_EQ(le32(qxtest::file_text(dir() / "ORDERS.QXO"), 256) & 0xC0000000u, 0xC0000000u);
}

}  // namespace
