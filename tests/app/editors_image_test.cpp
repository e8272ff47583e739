// External file specifications, object references, the image windows of
// data windows (bars, scrolling, keys, sizes) and the question before an
// object's reference is replaced.
#include <cstdio>
#include <fstream>

#include "editors/image/image.h"
#include "editors/ole/ole.h"
#include "formview_support.h"
#include "interp_support.h"
#include "qxplat/user.h"
#include "shell/commands.h"
#include "shell/navigate.h"

using namespace fvtest;

namespace {

using qx::editors::parse_file_spec;

TEST(ImageSpec, OptionLettersSetTheReaderFlags) {
    const struct {
        const char* spec;
        const char* name;
        const char* extension;
        uint16_t flags;
        bool window_size, palette;
        int16_t printer_depth;
        int32_t number;
    } cases[] = {
        {"PHOTO.BMP", "PHOTO.BMP", ".BMP", 1, false, false, -1, OLE_NONE},
        {"PHOTO.BMP,sm", "PHOTO.BMP", ".BMP", 0x25, true, false, -1, OLE_NONE},
        {"photo.bmp  ,A", "photo.bmp", ".BMP", 0x61, true, false, -1, OLE_NONE},
        {"P.GIF,fgeh", "P.GIF", ".GIF", 0x1A, false, false, -1, OLE_NONE},
        {"P.PCX,c,pm", "P.PCX", ".PCX", 1, false, true, 4, OLE_NONE},
        {"P.PCX,PH", "P.PCX", ".PCX", 1, false, false, 16, OLE_NONE},
        {"P.PCX,pc", "P.PCX", ".PCX", 1, false, false, 0, OLE_NONE},
        {"ORDERS.OLE,12", "ORDERS.OLE", ".OLE", 1, false, false, -1, 12},
        {"ORDERS.OLE,-3", "ORDERS.OLE", ".OLE", 1, false, false, -1, -3},
        {"NOTES", "NOTES", "", 1, false, false, -1, OLE_NONE},
    };
    // Each case checks the name before the comma, with spaces before the comma trimmed, and the
    // extension in upper case even when the name is in lower case. It also checks the letter
    // flags, the depth and the number that follows an .OLE name. With no letters the flags are 1,
    // and a name without a dot has an empty extension.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        const qx::editors::FileSpec s = parse_file_spec(c.spec);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.extension, c.extension);
        EXPECT_EQ(s.flags, c.flags);
        EXPECT_EQ(s.window_size, c.window_size);
        EXPECT_EQ(s.palette, c.palette);
        EXPECT_EQ(s.printer_depth, c.printer_depth);
        EXPECT_EQ(s.number, c.number);
    }
}

TEST(ObjectReference, NumbersAreReadInAnyCaseAndWritten) {
    // A number is read only after an .OLE extension, in any case. An empty or overlong number
    // gives OLE_NONE, and so does a dot that appears only in a directory name.
    EXPECT_EQ(OLEREFNUMBER("ORDERS.OLE,12"), 12);
    EXPECT_EQ(OLEREFNUMBER("orders.ole,3"), 3);
    EXPECT_EQ(OLEREFNUMBER("ORDERS.OLE"), OLE_NONE);
    EXPECT_EQ(OLEREFNUMBER("ORDERS.OLE,"), OLE_NONE);
    EXPECT_EQ(OLEREFNUMBER("PHOTO.BMP,12"), OLE_NONE);
    EXPECT_EQ(OLEREFNUMBER("C:\\A.B\\X.Ole,99999999999"), OLE_NONE);
    char out[40];
    // The extension is replaced by ".ole" and the number. With OLE_NONE the reference is cut down
    // to the bare name, so "ORDERS.OLE,12" becomes "ORDERS".
    OLEWRITEREF("PHOTO.BMP", out, sizeof out, 7);
    EXPECT_STREQ(out, "PHOTO.ole,7");
    OLEWRITEREF("ORDERS.OLE,12", out, sizeof out, 13);
    EXPECT_STREQ(out, "ORDERS.ole,13");
    OLEWRITEREF("C:\\PIC.S\\PHOTO", out, sizeof out, 2);
    EXPECT_STREQ(out, "C:\\PIC.S\\PHOTO.ole,2");
    OLEWRITEREF("ORDERS.OLE,12", out, sizeof out, OLE_NONE);
    EXPECT_STREQ(out, "ORDERS");
}

// A 24-bit picture of w x h at 96 pixels per inch.
void write_bmp(const std::filesystem::path& path, int w, int h) {
    // Each pixel row is padded to a multiple of 4 bytes: 40 pixels give 120 bytes, 50 pixels give
    // 150 bytes padded to 152.
    const int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + size_t(row) * h);
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    // In BMP layout, the 54-byte offset is the 14-byte file header plus the 40-byte info header.
    // The value 3780 pixels per metre is about 96 per inch.
    put(2, uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(row * h), 4);
    put(38, 3780, 4);
    put(42, 3780, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &b[54 + size_t(y) * row + size_t(x) * 3];
            // In BMP byte order the bytes are blue, green, red. Blue follows x, green follows y,
            // and red draws 20-pixel squares.
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t((x / 20 + y / 20) % 2 ? 200 : 40);
        }
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line runs.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Opens PHOTOS, with a text field and an external field, and writes a small, a wide and a big
// bitmap. TearDown closes the current image display before the file layer goes away.
class ImageWindows : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("PHOTOS", "NAME;TXT;10;0;0\r\nPICTURE;EXT;20;1;0\r\n");
        ASSERT_EQ(open("PHOTOS").code, 0);
        photos = current();
        write_bmp(dir() / "SMALL.BMP", 40, 30);
        write_bmp(dir() / "WIDE.BMP", 2000, 40);
        write_bmp(dir() / "BIG.BMP", 2000, 1500);
    }
    void TearDown() override {
        IMGCLOSECURRENT();
        FileLayerTest::TearDown();
    }
    IMAGEDISPLAY& display() { return CURWINDOW->image; }
    FILEOBJECT* photos = nullptr;
};

TEST_F(ImageWindows, BarsComeOnlyWhenThePictureNeedsThem) {
    const struct {
        const char* name;
        bool horz, vert;
    } cases[] = {{"SMALL.BMP", false, false}, {"WIDE.BMP", true, false}, {"BIG.BMP", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the wide and big pictures get a horizontal bar, and only the big one gets a
        // vertical bar. Every picture shown marks the window WCF_EXTERNAL.
        ASSERT_EQ(caught([&] { IMGSHOWFILE(photos, c.name, 0); }).code, 0);
        ASSERT_TRUE(display().window);
        EXPECT_EQ(bool(display().bars & IDB_HORZ), c.horz);
        EXPECT_EQ(bool(display().bars & IDB_VERT), c.vert);
        EXPECT_TRUE(CURWINDOW->flags & WCF_EXTERNAL);
    }
}

TEST_F(ImageWindows, EndScrollsToTheBottomRightAndHomeBack) {
    ASSERT_EQ(caught([&] { IMGSHOWFILE(photos, "BIG.BMP", 0); }).code, 0);
    qxplat::HWND w = display().window;
    qxplat::RECT client{};
    qxplat::GetClientRect(w, &client);
    qxplat::SendMessage(w, qxplat::WM_KEYDOWN, qxplat::VK_END, 0);
    // End scrolls to the picture size minus the client size. Both scroll bars then read 1000,
    // which is the top of their range whatever the picture's size.
    EXPECT_EQ(display().scroll_x, 2000 - client.right);
    EXPECT_EQ(display().scroll_y, 1500 - client.bottom);
    EXPECT_EQ(qxplat::GetScrollPos(w, qxplat::SB_VERT), 1000);
    EXPECT_EQ(qxplat::GetScrollPos(w, qxplat::SB_HORZ), 1000);
    qxplat::SendMessage(w, qxplat::WM_KEYDOWN, qxplat::VK_UP, 0);
    // Up moves back by half the client height.
    EXPECT_EQ(display().scroll_y, 1500 - client.bottom - client.bottom / 2);
    qxplat::SendMessage(w, qxplat::WM_KEYDOWN, qxplat::VK_HOME, 0);
    EXPECT_EQ(display().scroll_x, 0);
    EXPECT_EQ(display().scroll_y, 0);
    // The thumb at its middle: half the room.
    qxplat::SendMessage(w, qxplat::WM_HSCROLL, qxplat::MAKEWPARAM(qxplat::WORD(qxplat::SB_THUMBPOSITION), 500), 0);
    // Thumb position 500 is half of the 1000 range, so half the horizontal room.
    EXPECT_EQ(display().scroll_x, (2000 - client.right) / 2);
}

TEST_F(ImageWindows, ScaledReadsFitTheWindowWithTheirDepth) {
    // The scaled read fits the window: no bars, a width under 2000 and colour mode 4.
    ASSERT_EQ(caught([&] { IMGSHOWFILE(photos, "BIG.BMP,sm", 0); }).code, 0);
    EXPECT_EQ(display().colour_mode, 4);
    EXPECT_FALSE(display().bars & (IDB_HORZ | IDB_VERT));
    EXPECT_LT(display().width, 2000);
}

TEST_F(ImageWindows, EmptyFieldsAndMissingFilesCloseTheDisplay) {
    ASSERT_EQ(caught([&] { IMGSHOWFILE(photos, "SMALL.BMP", 0); }).code, 0);
    ASSERT_TRUE(display().window);
    ASSERT_EQ(FILENEWREC(photos, NR_BLANK | NR_RELEASE), 0);
    // After a blank record, showing the field closes the window and clears WCF_EXTERNAL.
    ASSERT_EQ(caught([&] { IMGSHOWFILE(photos, nullptr, 1); }).code, 0);
    EXPECT_FALSE(display().window);
    EXPECT_FALSE(CURWINDOW->flags & WCF_EXTERNAL);
    const Caught c = caught([&] { IMGSHOWFILE(photos, "NONE.BMP", 0); });
    // A missing file reports 79, with its name as the error text. A bare .OLE name with no number
    // reports 280.
    EXPECT_EQ(c.code, 79);
    EXPECT_EQ(c.text, "NONE.BMP");
    EXPECT_FALSE(display().window);
    EXPECT_EQ(caught([&] { IMGSHOWFILE(photos, "ORDERS.OLE", 0); }).code, 280);
}

TEST_F(ImageWindows, ATextFileOpensInTheEditorAndAnObjectInItsWindow) {
    std::ofstream(dir() / "NOTES.TXT", std::ios::binary) << "a note\r\n";
    ASSERT_EQ(caught([&] { IMGSHOWFILE(photos, "NOTES.TXT", 0); }).code, 0);
    // A text file opens in the text editor instead of an image window, and closing the display
    // closes that editor too.
    EXPECT_TRUE(display().shows & IDS_TEXT);
    EXPECT_FALSE(display().window) << "no image window for a text";
    EXPECT_NE(qx::editors::editor_window(), nullptr);
    IMGCLOSECURRENT();
    EXPECT_EQ(qx::editors::editor_window(), nullptr);

    // Object 1 of the objects store: a static 8 x 8 picture.
    auto put32 = [](std::string& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char(uint8_t(v >> (8 * i)));
    };
    std::string dib, b;
    put32(dib, 40);
    put32(dib, 8);
    put32(dib, 8);
    dib += std::string("\1\0\x18\0", 4);
    for (int i = 0; i < 6; ++i) put32(dib, 0);
    dib += std::string(8 * 8 * 3, '\x60');
    // The stream record's fields come first, then the DIB built above: an info header for 8 x 8
    // pixels at 24 bits, then grey pixels.
    put32(b, 0x0501);
    put32(b, 3);
    put32(b, 4);
    b += std::string("DIB", 4);
    put32(b, 83);
    put32(b, 83);
    put32(b, uint32_t(dib.size()));
    b += dib;
    {
        OLESTORE store;
        ASSERT_EQ(OLESTOREOPEN(2, GETFILEPARTNAME(photos, 0), &store), 0);
        OLESTREAMREC* rec = qx::editors::ole::stream_record();
        // The stream record points at the store only while the bytes are put, and is detached
        // again before the store is closed.
        rec->store = &store;
        qx::editors::ole::stream_start(&store, 0);
        ASSERT_EQ(STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())), b.size());
        rec->store = nullptr;
        ASSERT_EQ(OLESTORECLOSE(&store), 0);
    }
    add(photos, {{"NAME", "obj"}, {"PICTURE", "PHOTOS.OLE,1"}});
    // Showing the record opens object 1 in its own visible window. Closing the display removes the
    // document's record for that object.
    ASSERT_EQ(caught([&] { IMGSHOWFILE(photos, nullptr, 1); }).code, 0);
    EXPECT_TRUE(display().shows & IDS_OBJECT);
    EXPECT_EQ(display().object_number, 1);
    auto* document = static_cast<OLEDOCUMENT*>(photos->host.objects_store);
    ASSERT_NE(document, nullptr);
    OLEOBJRECORD* record = qx::editors::ole::record_of_id(document, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->window && qxplat::IsWindowVisible(record->window)) << "its object window shows";
    IMGCLOSECURRENT();
    EXPECT_EQ(qx::editors::ole::record_of_id(document, 1), nullptr);
}

TEST_F(ImageWindows, InsertObjectWithoutAnObjectFieldReports9) {
    // An external field narrower than 14 holds no object reference.
    make("NARROW", "NAME;TXT;10;0;0\r\nPIC;EXT;13;1;0\r\n");
    ASSERT_EQ(open("NARROW").code, 0);
    // With only a 13-wide external field, command 5058 reports 9, while command 5100 still returns
    // 0.
    EXPECT_EQ(caught([&] { OLEMENUCOMMAND(5058); }).code, 9);
    EXPECT_EQ(OLEMENUCOMMAND(5100), 0);
}

TEST_F(ImageWindows, ReplacingAnObjectAsksAndDeletesOnlyOnceWritten) {
    add(photos, {{"NAME", "A"}, {"PICTURE", "ORDERS.OLE,12"}});
    FIELDREC* picture = field(photos, "PICTURE");
    const DMLVALUE next = text_value("ORDERS.OLE,13");
    uint16_t count = 0;

    // Answering No leaves the old reference in place and queues no deletion.
    qxplat::headless::message_box_script({qxplat::IDNO});
    EXPECT_EQ(caught([&] { SETFIELDVALUE(picture, &next); }).code, 0);
    EXPECT_EQ(value(photos, "PICTURE"), "ORDERS.OLE,12");
    qx::editors::pending_deletions(&count);
    EXPECT_EQ(count, 0);

    // Yes, then the change abandoned: the object stays referenced and kept.
    qxplat::headless::message_box_script({qxplat::IDYES});
    EXPECT_EQ(caught([&] { SETFIELDVALUE(picture, &next); }).code, 0);
    EXPECT_EQ(value(photos, "PICTURE"), "ORDERS.OLE,13");
    qx::editors::pending_deletions(&count);
    EXPECT_EQ(count, 1);
    // Rereading the record abandons the change and brings back ",12". The deletion stays pending
    // until the record is written.
    ASSERT_EQ(FILEREADREC(photos, nullptr, nullptr, RD_FIRST | RD_LOCK, 0), 0);
    EXPECT_EQ(value(photos, "PICTURE"), "ORDERS.OLE,12");
    qx::editors::pending_deletions(&count);
    EXPECT_EQ(count, 1);
    // Its record written again still refers to it: the deletion is dropped.
    ASSERT_EQ(caught([&] { SETFIELDFROMTEXT(field(photos, "NAME"), "B", 1); }).code, 0);
    // The written record still refers to object 12, so the pending deletion is dropped rather than
    // carried out.
    ASSERT_EQ(STORERECORD(photos, 0), 0);
    qx::editors::pending_deletions(&count);
    EXPECT_EQ(count, 0);

    // Yes, then stored: the deletion goes with the write.
    ASSERT_EQ(FILEREADREC(photos, nullptr, nullptr, RD_FIRST | RD_LOCK, 0), 0);
    qxplat::headless::message_box_script({qxplat::IDYES});
    EXPECT_EQ(caught([&] { SETFIELDVALUE(picture, &next); }).code, 0);
    qx::editors::pending_deletions(&count);
    EXPECT_EQ(count, 1);
    // Storing the changed record carries out the deletion and clears the pending count.
    ASSERT_EQ(STORERECORD(photos, 0), 0);
    qx::editors::pending_deletions(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(value(photos, "PICTURE"), "ORDERS.OLE,13");
}

}  // namespace

namespace {

// A file with two external fields: the commands step between them, and
// Show external data shows the first one.
class ExternalSteps : public FileLayerTest {
protected:
    // CARDS has external fields FRONT and BACK, with a text field between them. The one record
    // fills both, and each test steps through them.
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CARDS", "NAME;TXT;10;0;0\r\nFRONT;EXT;20;1;0\r\nNOTE;TXT;10;2;0\r\nBACK;EXT;20;3;0\r\n");
        ASSERT_EQ(open("CARDS").code, 0);
        cards = current();
        write_bmp(dir() / "FRONT.BMP", 40, 30);
        write_bmp(dir() / "BACK.BMP", 50, 20);
        add(cards, {{"NAME", "one"}, {"FRONT", "FRONT.BMP"}, {"BACK", "BACK.BMP"}});
    }
    void TearDown() override {
        IMGCLOSECURRENT();
        FileLayerTest::TearDown();
    }
    std::string shown_title() {
        char title[100] = {};
        // Returns an empty title when no image window is open.
        if (CURWINDOW->image.window) qxplat::GetWindowText(CURWINDOW->image.window, title, sizeof title);
        return title;
    }
    const char* shown_field() {
        FIELDREC* f = qx::editors::shown_external_field(cards);
        return f ? f->name : "";
    }
    // Runs a menu command inside the error trap and returns its code, 0 when it succeeds.
    static uint16_t command(uint16_t id) {
        return qx::interp::catch_errors(TRAP_CALLBACK, [id] { DOMENUCOMMAND(HWNDFRAME, id, 0); });
    }
    FILEOBJECT* cards = nullptr;
};

TEST_F(ExternalSteps, NextAndPreviousStepThroughTheExternalFields) {
    // Step 0 shows the first external field, and steps of 1 and -1 move between fields. Each move
    // returns -1; a step past either end returns 0 and leaves the shown field as it was.
    EXPECT_EQ(STEPEXTERNAL(0), -1);
    EXPECT_STREQ(shown_field(), "FRONT");
    EXPECT_EQ(shown_title(), "FRONT.BMP");
    EXPECT_EQ(STEPEXTERNAL(1), -1);
    EXPECT_STREQ(shown_field(), "BACK");
    EXPECT_EQ(shown_title(), "BACK.BMP");
    EXPECT_EQ(STEPEXTERNAL(1), 0) << "past the last";
    EXPECT_STREQ(shown_field(), "BACK");
    EXPECT_EQ(STEPEXTERNAL(-1), -1);
    EXPECT_STREQ(shown_field(), "FRONT");
    EXPECT_EQ(STEPEXTERNAL(-1), 0) << "before the first";
}

TEST_F(ExternalSteps, TheMenuCommandsShowTheFieldsAndReport2AtTheEnd) {
    ASSERT_EQ(STEPEXTERNAL(0), -1);
    // Command 5075 steps forward and 5076 steps back. Either one reports 2 when there is no field
    // left in its direction.
    EXPECT_EQ(command(5075), 0);
    EXPECT_EQ(shown_title(), "BACK.BMP");
    EXPECT_EQ(command(5075), 2);
    EXPECT_EQ(command(5076), 0);
    EXPECT_EQ(shown_title(), "FRONT.BMP");
    EXPECT_EQ(command(5076), 2);
    EXPECT_TRUE(CURWINDOW->flags & WCF_EXTERNAL);
}

TEST_F(ExternalSteps, AnotherRecordShowsItsOwnPicture) {
    // The second record has only FRONT, set to BACK.BMP. The window title shows which record's
    // FRONT is on display after each selection.
    add(cards, {{"NAME", "two"}, {"FRONT", "BACK.BMP"}});
    auto select = [](uint16_t code) {
        return qx::interp::catch_errors(TRAP_CALLBACK, [code] { SELECTRECORDCMD(code); });
    };
    ASSERT_EQ(select(3), 0);
    ASSERT_EQ(STEPEXTERNAL(0), -1);
    EXPECT_EQ(shown_title(), "FRONT.BMP");
    ASSERT_EQ(select(7), 0);
    EXPECT_EQ(shown_title(), "BACK.BMP");
    ASSERT_EQ(select(5), 0);
    EXPECT_EQ(shown_title(), "FRONT.BMP");
}

TEST_F(ExternalSteps, ShowExternalDataShowsTheFirstFieldOrBringsItsWindowBack) {
    // SELECTRECORDCMD(12) opens the window on the first external field. If a window is already
    // open, it keeps the field it shows.
    EXPECT_EQ(qx::interp::catch_errors(TRAP_CALLBACK, [] { SELECTRECORDCMD(12); }), 0);
    ASSERT_TRUE(CURWINDOW->image.window);
    EXPECT_EQ(shown_title(), "FRONT.BMP");
    ASSERT_EQ(STEPEXTERNAL(1), -1);
    // Shown already: the window stays with what it shows.
    EXPECT_EQ(qx::interp::catch_errors(TRAP_CALLBACK, [] { SELECTRECORDCMD(12); }), 0);
    EXPECT_EQ(shown_title(), "BACK.BMP");
    // A file without external fields has nothing to show.
    IMGCLOSECURRENT();
    make("PLAIN", "NAME;TXT;10;0;0\r\n");
    ASSERT_EQ(open("PLAIN").code, 0);
    // A file with no external field reports 9.
    EXPECT_EQ(qx::interp::catch_errors(TRAP_CALLBACK, [] { SELECTRECORDCMD(12); }), 9);
}

}  // namespace
