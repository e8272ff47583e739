// Dialog templates: the 16-bit in-memory layout and the resource source.
#include "dlg_support.h"

using namespace dlgtest;

namespace {
// Builds the in-memory template byte by byte: a dialog header followed by two items, with all 16-
// and 32-bit values little-endian.
std::vector<uint8_t> handmade() {
    std::vector<uint8_t> b;
    // Writes the low byte first, then the high byte of the value as 16 bits.
    auto w16 = [&](int v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(uint16_t(v) >> 8)); };
    // Writes a 32-bit value as its low 16-bit half, then its high half.
    auto w32 = [&](uint32_t v) { w16(int(v & 0xFFFF)), w16(int(v >> 16)); };
    // Writes the string's bytes and a terminating zero.
    auto sz = [&](const char* s) {
        while (*s) b.push_back(uint8_t(*s++));
        b.push_back(0);
    };
    // The 32-bit dialog style comes first; the test compares it bit for bit.
    w32(0x80400080u | 0x10000000u | 0x00C00000u | 0x40u);
    // One byte gives the item count, 2 here.
    b.push_back(2);
    // x and y are 0, and the size is 120 by 60 dialog units.
    w16(0), w16(0), w16(120), w16(60);
    // The caption is the third zero-terminated string.
    sz(""), sz(""), sz("Hello");
    // The point size comes before the face name.
    w16(8), sz("MS Sans Serif");
    // First item: x 4, y 40, width 40, height 14, id 257, then its 32-bit style.
    w16(4), w16(40), w16(40), w16(14), w16(257), w32(0x50010000u);
    // The class is written as the full string "BUTTON", then the text, then a zero count of extra
    // data bytes.
    sz("BUTTON"), sz("&Go"), b.push_back(0);
    w16(4), w16(8), w16(100), w16(12), w16(300), w32(0x50810080u);
    // Here the class is the single byte 0x81, which the parser reads as "EDIT". The 2 is the count
    // of the extra data bytes 7 and 9 that follow.
    b.push_back(0x81), sz("text"), b.push_back(2), b.push_back(7), b.push_back(9);
    return b;
}
}  // namespace

TEST_F(DlgTest, InMemoryLayoutParsesFieldByField) {
    std::vector<uint8_t> b = handmade();
    DialogTemplate t;
    ASSERT_TRUE(parse_dialog_template(b.data(), b.size(), &t));
    EXPECT_EQ(t.style, 0x80400080u | 0x10000000u | 0x00C00000u | 0x40u);
    EXPECT_EQ(t.cx, 120);
    EXPECT_EQ(t.caption, "Hello");
    EXPECT_EQ(t.points, 8);
    EXPECT_EQ(t.face, "MS Sans Serif");
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].cls, "BUTTON");
    EXPECT_EQ(t.items[0].text, "&Go");
    EXPECT_EQ(t.items[0].id, 257);
    EXPECT_EQ(t.items[1].cls, "EDIT");
    EXPECT_EQ(t.items[1].style, 0x50810080u);
    EXPECT_EQ(t.items[1].data, (std::vector<uint8_t>{7, 9}));
    // Written back, a standard class name becomes its one-byte number.
    std::vector<uint8_t> again = build_dialog_template(t);
    // "BUTTON" took 7 bytes with its terminator, and building writes it back as one byte, so the
    // result is 6 bytes shorter.
    EXPECT_EQ(again.size(), b.size() - 6);
    DialogTemplate t2;
    ASSERT_TRUE(parse_dialog_template(again.data(), again.size(), &t2));
    // A second parse and build gives the same bytes, so the short form is stable.
    EXPECT_EQ(build_dialog_template(t2), again);
    EXPECT_EQ(t2.items[0].cls, "BUTTON");
    // Every cut-short template is refused.
    for (size_t n = 0; n < b.size(); ++n) EXPECT_FALSE(parse_dialog_template(b.data(), n, &t)) << n;
    // An unknown predefined class number is refused.
    std::vector<uint8_t> bad = b;
    // Every byte equal to 0x81 is replaced with 0x8F, including the second item's class byte.
    for (size_t i = 0; i < bad.size(); ++i)
        if (bad[i] == 0x81) bad[i] = 0x8F;
    EXPECT_FALSE(parse_dialog_template(bad.data(), bad.size(), &t));
}

TEST_F(DlgTest, InMemoryTemplateRunsAsDialog) {
    std::vector<uint8_t> b = handmade();
    // Takes the raw bytes with their size, so the parser can refuse a cut-short template here as
    // well.
    HWND dlg = CreateDialogIndirectSized(0, b.data(), b.size(), nullptr, record_proc, 0);
    ASSERT_NE(dlg, nullptr);
    char buf[16];
    GetWindowText(dlg, buf, sizeof buf);
    EXPECT_STREQ(buf, "Hello");
    GetDlgItemText(dlg, 300, buf, sizeof buf);
    EXPECT_STREQ(buf, "text");
    // Focus goes to the first item, the button with id 257.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 257));
    // x = 0, y = 0 is the owner's (here the screen's) corner.
    RECT r;
    GetClientRect(dlg, &r);
    // The template's 120 by 60 dialog units, mapped through the dialog's font, must equal the
    // client area's size.
    RECT du{0, 0, 120, 60};
    MapDialogRect(dlg, &du);
    EXPECT_EQ(r.right, du.right);
    EXPECT_EQ(r.bottom, du.bottom);
}

TEST_F(DlgTest, ResourceSourceParses) {
    // Each line is a keyword followed by numbers and quoted strings. Escapes include a backslash
    // before a quote, a doubled backslash and \x with two hex digits. CONTROL styles are written
    // without 0x.
    const char* src =
        "# a comment\n"
        "DIALOG 16055 10 20 200 100\n"
        "STYLE 0x80C80080\n"
        "CAPTION \"Directory \\\"x\\\"\"\n"
        "FONT 8 \"MS Sans Serif\"\n"
        "CONTROL 101 \"STATIC\" \"C:\\\\\" 50000000 4 4 100 8\n"
        "CONTROL 1 \"BUTTON\" \"OK\\x21\" 50010001 150 4 40 14\n"
        "END\n";
    DialogTemplate t;
    std::string err;
    ASSERT_TRUE(parse_dialog_source(src, &t, &err)) << err;
    EXPECT_EQ(t.caption, "Directory \"x\"");
    // The FONT line adds DS_SETFONT to the given style.
    EXPECT_EQ(t.style, 0x80C80080u | DS_SETFONT);
    EXPECT_EQ(t.x, 10);
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].text, "C:\\");
    EXPECT_EQ(t.items[1].text, "OK!");
    // "50010001" was read as hex, giving 0x50010001.
    EXPECT_EQ(t.items[1].style, 0x50010001u);
    // Each bad source must fail, and the error must name where it failed. The cases are: STYLE
    // before DIALOG, a CONTROL one number short, an unclosed string, the unknown escape \q, a
    // missing END, an END after END, and a width of 99999.
    struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"STYLE 1\nEND\n", "line 1"},
        {"DIALOG 1 0 0 10 10\nCONTROL 1 \"BUTTON\" \"x\" 0 0 0 10\nEND\n", "line 2"},
        {"DIALOG 1 0 0 10 10\nCAPTION \"open\nEND\n", "line 2"},
        {"DIALOG 1 0 0 10 10\nCAPTION \"\\q\"\nEND\n", "line 2"},
        {"DIALOG 1 0 0 10 10\n", "END expected"},
        {"DIALOG 1 0 0 10 10\nEND\nEND\n", "line 3"},
        {"DIALOG 1 0 0 99999 10\nEND\n", "line 1"},
    };
    for (auto& c : bad) {
        err.clear();
        EXPECT_FALSE(parse_dialog_source(c.text, &t, &err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
    }
}

TEST_F(DlgTest, TemplatesFromTheLoader) {
    // Only id 77 gets a template. For any other id, false tells the dialog functions that no
    // template exists.
    SetDialogTemplateLoader([](HINSTANCE, uintptr_t id, DialogTemplate* out) {
        if (id != 77) return false;
        *out = all_controls();
        return true;
    });
    HWND dlg = CreateDialog(0, 77, nullptr, record_proc);
    EXPECT_NE(dlg, nullptr);
    // A missing template makes CreateDialog give null and DialogBox give -1.
    EXPECT_EQ(CreateDialog(0, 78, nullptr, record_proc), nullptr);
    EXPECT_EQ(DialogBox(0, 78, nullptr, record_proc), -1);
    // The loader is reset so later tests start without it.
    SetDialogTemplateLoader(nullptr);
}

// Each row gives a box type, its buttons in order and its default answer. MB_DEFBUTTON3 on a
// two-button box falls back to the first button, so MB_RETRYCANCEL answers IDRETRY.
TEST_F(DlgTest, MessageBoxAnswersFromTheScript) {
    struct {
        UINT type;
        std::vector<int> buttons;
        int def;
    } kinds[] = {{MB_OK, {IDOK}, IDOK},
                 {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
                 {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE},
                 {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, IDYES},
                 {MB_YESNO | MB_DEFBUTTON2 | MB_SYSTEMMODAL, {IDYES, IDNO}, IDNO},
                 {MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, IDRETRY}};
    for (auto& k : kinds) {
        EXPECT_EQ(message_box_buttons(k.type), k.buttons);
        EXPECT_EQ(message_box_default(k.type), k.def);
        // With no script, each box returns its default button at once.
        EXPECT_EQ(MessageBox(nullptr, "text", "cap", k.type), k.def);  // no script: the default
    }
    // Reading the log here leaves only the three boxes below in the final comparison.
    headless::message_box_log();
    headless::message_box_script({IDNO, IDRETRY, IDCANCEL});
    EXPECT_EQ(MessageBox(nullptr, "Save changes?", "Quaxel", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "Disk full", "Quaxel", MB_RETRYCANCEL), IDRETRY);
    // The scripted IDCANCEL is not a button of an MB_OK box, so the box answers its default, IDOK.
    // The log records caption and text, joined by a newline.
    EXPECT_EQ(MessageBox(nullptr, "Done", "Quaxel", MB_OK), IDOK);  // not a button of the box
    EXPECT_EQ(headless::message_box_log(),
              (std::vector<std::string>{"Quaxel\nSave changes?", "Quaxel\nDisk full", "Quaxel\nDone"}));
}
