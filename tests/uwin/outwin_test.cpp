/*
 * Tests the output window library, which stores text written with DOWINDOWOUTPUT in an
 * OUTPUTRECORD reached through window long 0. In that store line feeds become zero bytes and
 * attribute codes sit inline among the text. The fixture builds a main window for each test and
 * sizes popups so their client area holds a whole number of rows. It then inspects the record, the
 * clipboard and the messages the main window logs. A fake host callback table records its calls in
 * the global HostLog, so the tests can check register, cancel, deregister and title order for MDI
 * windows. Further tests cover scrolling, selection and copy, the window ring, file display, help
 * mode, the icon and painting against golden pictures.
 */
#include "qx/outwin.h"

#include <cstring>
#include <fstream>
#include <string>

#include "golden.h"
#include "qx/help.h"
#include "qxplat/dos.h"
#include "qxplat/gdi.h"
#include "qxplat/globalmem.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;

// A host that records what the output windows ask of it.
struct HostLog {
    // Each callback appends one readable line here, so a test can compare the whole sequence with
    // a vector literal.
    std::vector<std::string> calls;
    // When nonzero, host_register fails with 1 and leaves *out unwritten.
    uint16_t refuse_register = 0;
    // host_cancel returns this value, and the close test expects a nonzero value to keep the
    // window open.
    uint16_t cancel_close = 0;
};
// This is global because the plain function pointers in g_callbacks have no other way to reach
// test state. SetUp replaces it with a fresh HostLog before each test.
HostLog g_host;

// On success the host hands back object handle 77, which later shows up in the record, in the
// cancel and deregister lines and in QXWM_OBJECTCLOSING.
uint16_t host_register(uint16_t cls, const char* name, QXOBJHANDLE* out, HWND) {
    g_host.calls.push_back("register " + std::to_string(cls) + " " + (name ? name : ""));
    if (g_host.refuse_register) return 1;
    *out = 77;
    return 0;
}
void host_deregister(QXOBJHANDLE* object) {
    g_host.calls.push_back("deregister " + std::to_string(*object));
}
void host_event(QXOBJHANDLE object, uint16_t event) {
    g_host.calls.push_back("event " + std::to_string(object) + " " + std::to_string(event));
}
void host_copy(uint16_t on) {
    g_host.calls.push_back("copy " + std::to_string(on));
}
uint16_t host_cancel(QXOBJHANDLE object, uint16_t event) {
    g_host.calls.push_back("cancel " + std::to_string(object) + " " + std::to_string(event));
    return g_host.cancel_close;
}
void host_titles() {
    g_host.calls.push_back("titles");
}

// There are nine slots in order. The fourth, fifth and sixth are left null, so the library is
// exercised with some callbacks absent.
HOSTCALLBACKS g_callbacks{host_register, host_deregister, host_event,  nullptr,    nullptr,
                          nullptr,       host_copy,       host_cancel, host_titles};

// Collects each finished line passed to the line hook, for tests that install line_hook.
std::vector<std::string> g_lines;
void line_hook(HWND, const char* line) {
    g_lines.push_back(line);
}

class OutWinTest : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        // The globals outlive each test, so they are reset here to keep one test's calls and lines
        // out of the next.
        g_host = HostLog{};
        g_lines.clear();
        main_ = make_main();
    }
    void TearDown() override {
        // Clears the hook so later output is not pushed into g_lines after this test has finished.
        qx::uwin::set_output_line_hook(nullptr);
        UwinTest::TearDown();
    }
    // A popup output window whose client area shows rows whole lines.
    HWND popup(int rows = 10, const LOGFONT* font = nullptr) {
        RECT place{50, 50, 400, 300};
        // With no window pointer passed to text_arg the window is a popup owned by main_, and it
        // may fail and return null. The early return lets the caller assert on that.
        HWND w = CREATEOUTPUTWINDOW(main_, qx::text_arg("Output"), font, &place, 0, nullptr, nullptr);
        if (!w) return w;
        const OUTPUTRECORD* r = rec(w);
        RECT wr{}, cr{};
        GetWindowRect(w, &wr);
        GetClientRect(w, &cr);
        // (wr.bottom - wr.top) - cr.bottom is the non-client height, because the client rect
        // starts at 0. Adding rows * line_height makes the client exactly rows lines tall; with 10
        // rows of 16 pixels it adds 160.
        MoveWindow(w, wr.left, wr.top, wr.right - wr.left,
                   (wr.bottom - wr.top) - cr.bottom + rows * r->line_height, TRUE);
        return w;
    }
    // An MDI frame: the main window's client.
    HWND mdi_client() {
        CLIENTCREATESTRUCT ccs;
        ccs.idFirstChild = 100;
        return CreateWindow("MDICLIENT", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 580, 340, main_,
                            nullptr, 0, &ccs);
    }
    // The window's record pointer is kept in window long 0; a zero there means the window has no
    // record.
    static OUTPUTRECORD* rec(HWND w) { return reinterpret_cast<OUTPUTRECORD*>(GetWindowLongPtr(w, 0)); }
    static uint16_t out(HWND w, const std::string& s) {
        return DOWINDOWOUTPUT(w, s.data(), uint32_t(s.size()));
    }
    static std::string stored(HWND w) {
        const OUTPUTRECORD* r = rec(w);
        // Takes write_pos bytes rather than stopping at the first zero, so the stored line ends
        // and attribute bytes are compared as well.
        return std::string(r->text, r->write_pos);
    }
    static std::string clipboard() {
        // An empty string comes back both when the clipboard cannot be opened and when it holds no
        // CF_TEXT.
        std::string s;
        if (!OpenClipboard(nullptr)) return s;
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            s = static_cast<const char*>(GlobalLock(static_cast<HGLOBAL>(h)));
            GlobalUnlock(static_cast<HGLOBAL>(h));
        }
        CloseClipboard();
        return s;
    }
    // Client point of character column col on view row row.
    static LPARAM at(HWND w, int col, int row) {
        const OUTPUTRECORD* r = rec(w);
        // The point lies 4 + col * char_width + 1 pixels across and 2 pixels into the row. With
        // char_width 8, column 6 on row 1 with line_height 16 gives (53, 18).
        return MAKELPARAM(WORD(4 + col * r->char_width + 1), WORD(row * r->line_height + 2));
    }
    HWND main_ = nullptr;
};

TEST_F(OutWinTest, LinesEndAtLineFeedsAndCarriageReturnsAreDropped) {
    HWND w = popup();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(out(w, "AB\r\nD"), 0);
    // The carriage return is dropped and the line feed stored as a zero byte, so 5 input bytes
    // leave 4 in the store.
    EXPECT_EQ(stored(w), std::string("AB\0D", 4));
    // Only the line ended by the line feed counts; "D" is still open.
    EXPECT_EQ(rec(w)->line_count, 1);
    uint16_t col = 0;
    // After "D" the open line has one character, so the column is 1.
    EXPECT_EQ(GETOUTPUTCOLUMN(w, &col), 0);
    EXPECT_EQ(col, 1);
    // Attribute pairs take no column.
    EXPECT_EQ(DOWINDOWCONTROL(w, OUTA_BOLD), 0);
    GETOUTPUTCOLUMN(w, &col);
    EXPECT_EQ(col, 1);
    // The bold control is stored as two bytes after "D", yet the column stays at 1.
    EXPECT_EQ(stored(w), std::string("AB\0D\x04\x32", 6));
}

TEST_F(OutWinTest, OverlongLinesKeepTheirStartAndLaterLinesAreWhole) {
    HWND w = popup();
    // Set directly on the record so the window keeps only the first 10 characters of each line.
    rec(w)->column_limit = 10;
    EXPECT_EQ(out(w, "0123456789ABCDEF\nnext line\n"), 0);
    // Characters past the limit are dropped, but the line feed still ends the line, so "next line"
    // starts fresh and is kept whole.
    EXPECT_EQ(stored(w), std::string("0123456789\0next line\0", 21));
    EXPECT_EQ(rec(w)->line_count, 2);
    EXPECT_EQ(rec(w)->widest_line, 11);  // the column count plus one
}

TEST_F(OutWinTest, TheStoreGrowsInStepsAndKeepsEveryLine) {
    HWND w = popup();
    qx::uwin::set_output_line_hook(line_hook);
    std::string all;
    for (int i = 0; i < 125; ++i) {
        // Each line is its number padded with x to 79 characters plus a line feed, so 125 lines
        // make 10000 bytes exactly.
        std::string line = std::to_string(i) + std::string(79 - std::to_string(i).size(), 'x') + "\n";
        all += line;
    }
    ASSERT_EQ(all.size(), 10000u);
    EXPECT_EQ(out(w, all), 0);
    const OUTPUTRECORD* r = rec(w);
    EXPECT_EQ(r->capacity % 4000, 0u);
    // The store grows in 4000-byte steps: 10000 bytes need three steps, giving 12000.
    EXPECT_EQ(r->capacity, 12000u);
    EXPECT_EQ(r->line_count, 125);
    // Each line feed is stored as one zero byte, so the byte count is unchanged.
    EXPECT_EQ(r->write_pos, 10000u);
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\n') all[i] = 0;
    EXPECT_EQ(stored(w), all);
    ASSERT_EQ(g_lines.size(), 125u);
    EXPECT_EQ(g_lines[124], "124" + std::string(76, 'x'));
}

TEST_F(OutWinTest, EachByteIsConvertedToAnsiOnce) {
    HWND w = popup();
    qx::uwin::set_output_line_hook(line_hook);
    // The single byte has no line end yet. FLUSHWINDOWOUTPUT moves it into the store converted,
    // and the hook has not run.
    out(w, "\x81");
    EXPECT_EQ(FLUSHWINDOWOUTPUT(w), 0);
    EXPECT_EQ(stored(w), "\xFC");
    out(w, "\x81\n\x94");
    // The flushed byte is not converted a second time, the new one is converted, and the byte
    // after the line feed starts the next line.
    EXPECT_EQ(stored(w), std::string("\xFC\xFC\0\x94", 4));
    ASSERT_EQ(g_lines.size(), 1u);
    // The hook receives the finished line as stored, in its converted form.
    EXPECT_EQ(g_lines[0], "\xFC\xFC");
}

TEST_F(OutWinTest, OutputToAWindowThatIsGoneOrNotAnOutputWindow) {
    HWND w = popup();
    DestroyWindow(w);
    // Every call on a destroyed window is expected to return 11.
    EXPECT_EQ(out(w, "x"), 11);
    EXPECT_EQ(DOWINDOWCONTROL(w, OUTA_BOLD), 11);
    EXPECT_EQ(FLUSHWINDOWOUTPUT(w), 11);
    // A live window without an output record gets 89 instead.
    EXPECT_EQ(out(main_, "x"), 89);
    int16_t flag = 5;
    HASSELECTEDTEXT(main_, &flag);
    // HASSELECTEDTEXT writes 0 into the flag for a window that is not an output window,
    // overwriting the 5.
    EXPECT_EQ(flag, 0);
}

TEST_F(OutWinTest, MachineCodeStopsTheFileDisplay) {
    const auto path = dir() / "PROG.EXE";
    {
        std::ofstream f(path, std::ios::binary);
        std::string block(512, 'a');
        // The same 512-byte block is rewritten: the first write has 200 bytes of 1.
        for (int i = 0; i < 200; ++i) block[size_t(i)] = char(1);
        f << block;  // 200 replaced: goes on
        // Only bytes 0 to 99 change to 2, so bytes 100 to 199 of the second block still hold 1
        // from the first write.
        for (int i = 0; i < 100; ++i) block[size_t(i)] = char(2);
        f << block;  // 300 in all: stops here
        f << std::string(512, 'z');
    }
    std::string dos;
    // FILELIST takes a DOS path, so the host path is converted first.
    ASSERT_EQ(dos_from_host(path.c_str(), &dos), 0);
    RECT place{10, 10, 300, 200};
    // The test expects 67 when the display stops on the machine-code block, yet the display window
    // is still created.
    EXPECT_EQ(FILELIST(main_, dos.data(), nullptr, &place, 0, nullptr), 67);
    HWND w = GetWindow(main_, GW_HWNDFIRST);
    HWND found = nullptr;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        char title[100] = {};
        GetWindowText(h, title, sizeof title);
        // The window is found by its title among the desktop's top-level windows.
        if (std::string(title) == "Display - PROG.EXE") found = h;
    }
    (void)w;
    ASSERT_NE(found, nullptr);
    const std::string text = stored(found);
    // Only the first two 512-byte blocks are stored; the block of z bytes never appears.
    EXPECT_EQ(text.size(), 1024u);
    // The control byte at the start is shown as 31, not as the 1 in the file.
    EXPECT_EQ(uint8_t(text[0]), 31);
    EXPECT_EQ(text.back(), 'a');
    char missing[] = "Z:\\NO\\SUCH.TXT";
    // A path that does not exist returns 68, a different code from the stopped display.
    EXPECT_EQ(FILELIST(main_, missing, nullptr, &place, 0, nullptr), 68);
}

TEST_F(OutWinTest, PageDownAndThumbMoveTheViewInThousandths) {
    HWND w = popup(20);
    std::string text;
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\n";
    out(w, text);
    OUTPUTRECORD* r = rec(w);
    // popup(20) made the client exactly 20 rows tall.
    ASSERT_EQ(r->visible_rows, 20);
    EXPECT_EQ(PROCSCROLLKEYS(w, VK_NEXT), 1);
    EXPECT_EQ(r->top_line, 20);
    // With 100 lines and 20 rows the top line can reach 80. Scroll positions are thousandths of
    // that range: 20 / 80 * 1000 = 250.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 250);
    // top_offset is the byte offset of the top line in the store, so the text from there reads up
    // to that line's zero byte.
    EXPECT_EQ(std::string(r->text + r->top_offset), "line 20");
    // Thumb position 1000 is the end of the range, so the top line becomes 80.
    SendMessage(w, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 1000), 0);
    EXPECT_EQ(r->top_line, 80);
    EXPECT_EQ(std::string(r->text + r->top_offset), "line 80");
    PROCSCROLLKEYS(w, VK_NEXT);
    // At the last page, Page Down leaves the top line where it is.
    EXPECT_EQ(r->top_line, 80);
    PROCSCROLLKEYS(w, VK_UP);
    EXPECT_EQ(r->top_line, 79);
    EXPECT_EQ(std::string(r->text + r->top_offset), "line 79");
    PROCSCROLLKEYS(w, VK_HOME);
    EXPECT_EQ(r->top_line, 0);
    EXPECT_EQ(r->top_offset, 0u);
    // A key the scroll handler does not use returns 0, while handled keys return 1.
    EXPECT_EQ(PROCSCROLLKEYS(w, VK_F5), 0);
}

TEST_F(OutWinTest, KeysTypedIntoTheWindowScrollIt) {
    HWND w = popup(10);
    std::string text;
    for (int i = 0; i < 30; ++i) text += std::string(60, char('a' + i % 26)) + "\n";
    out(w, text);
    SetActiveWindow(w);
    SetFocus(w);
    // The keys are queued at fixed times and go through the real input path to the focused window
    // when run_input runs.
    headless::press_at(3000, VK_DOWN);
    headless::press_at(3010, VK_END);
    headless::press_at(3020, VK_RIGHT);
    run_input();
    OUTPUTRECORD* r = rec(w);
    EXPECT_EQ(r->top_line, 20);
    // One Right press is expected to reach column 8, or the widest scroll possible if that is
    // smaller.
    EXPECT_EQ(r->left_col, std::min<int>(8, r->widest_line - r->visible_cols));
}

TEST_F(OutWinTest, SelectionsCopyTheirPartsAndNothingSelectedCopiesAll) {
    HWND w = popup(10);
    out(w, "first line   \nsecond line\nthird\n");
    // The drag starts at column 6 of row 0 and ends at column 6 of row 1. The mouse move in
    // between ends at a different point from the button release.
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, at(w, 6, 0));
    SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, at(w, 3, 1));
    SendMessage(w, WM_LBUTTONUP, 0, at(w, 6, 1));
    int16_t flag = 0;
    HASSELECTEDTEXT(w, &flag);
    EXPECT_EQ(flag, 1);
    const char *start = nullptr, *end = nullptr;
    GETOUTPUTWINDOWDATA(w, &start, &end);
    // The selection runs from column 6 of "first line   " up to, but not including, column 6 of
    // "second line", and takes the zero byte between them.
    EXPECT_EQ(std::string(start, end), std::string("line   \0second", 14));
    SendMessage(w, WM_COMMAND, QXCMD_COPY, 0);
    // The copy drops the trailing spaces of a line and turns each zero byte into a carriage return
    // and line feed.
    EXPECT_EQ(clipboard(), "line\r\nsecond");
    // A click without moving leaves nothing selected: everything is copied.
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, at(w, 2, 2));
    SendMessage(w, WM_LBUTTONUP, 0, at(w, 2, 2));
    SendMessage(w, WM_COMMAND, QXCMD_COPY, 0);
    // A copy of everything ends each line with a carriage return and line feed, including the
    // last, and drops "first line"'s trailing spaces.
    EXPECT_EQ(clipboard(), "first line\r\nsecond line\r\nthird\r\n");
}

TEST_F(OutWinTest, AttributesAndLayoutCodesCopyAsTabs) {
    HWND w = popup(10);
    out(w,
        "\x03"
        "12\t");
    DOWINDOWCONTROL(w, OUTA_BOLD);
    out(w, "B\t\n");
    SendMessage(w, WM_COMMAND, QXCMD_COPY, 0);
    // The expected copy has nothing before "12", two tabs between "12" and "B", and no tab left
    // before the line end.
    EXPECT_EQ(clipboard(), "12\t\tB\r\n");
}

TEST_F(OutWinTest, WindowPaintsAttributesRunsSelectionAndPartialRow) {
    LOGFONT font{};
    font.lfHeight = -13;
    font.lfWeight = FW_NORMAL;
    std::strcpy(font.lfFaceName, "MS Sans Serif");
    HWND w = popup(6, &font);
    RECT wr{}, cr{};
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    // The height grows by half a line so the bottom row is only partly shown in the picture.
    MoveWindow(w, wr.left, wr.top, 360, (wr.bottom - wr.top) + rec(w)->line_height / 2, TRUE);
    out(w, "Plain text, then ");
    DOWINDOWCONTROL(w, OUTA_BOLD);
    out(w, "bold");
    DOWINDOWCONTROL(w, OUTA_NOBOLD);
    out(w, " and ");
    DOWINDOWCONTROL(w, OUTA_UNDERLINE);
    out(w, "underlined");
    DOWINDOWCONTROL(w, OUTA_PLAIN);
    out(w, "\n");
    // Colour controls are base codes plus an offset. This sets the background to base plus 3 and
    // the text to the base value.
    DOWINDOWCONTROL(w, OUTA_BACK_WINDOW + 3);
    DOWINDOWCONTROL(w, OUTA_TEXT_WINDOW);
    out(w, "caption colours");
    DOWINDOWCONTROL(w, OUTA_BACK_WINDOW);
    DOWINDOWCONTROL(w, OUTA_TEXT_WINDOW + 1);
    out(w,
        "\n\x06"
        "1.5\t\x06"
        "22.25\t\x03"
        "iii\t\x02"
        "WWW\n");
    for (int i = 0; i < 6; ++i) out(w, "row " + std::to_string(i) + "\n");
    // This leaves a selection from column 2 of row 3 to column 4 of row 4, so the golden picture
    // includes selected text.
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, at(w, 2, 3));
    SendMessage(w, WM_LBUTTONUP, 0, at(w, 4, 4));
    paint_now(w);
    RECT r{};
    GetWindowRect(w, &r);
    // The window's screen rectangle is compared with the stored picture named "output-window".
    EXPECT_TRUE(matches_golden(r, "output-window"));
}

TEST_F(OutWinTest, RingFindsWindowsByTitleAndClosesThemAll) {
    HWND client = mdi_client();
    HWND a =
        CREATEOUTPUTWINDOW(client, qx::text_arg("Display - A.TXT"), nullptr, nullptr, 0, nullptr, nullptr);
    // The second window is given the number 1690 in place of a title string.
    HWND b = CREATEOUTPUTWINDOW(client, 1690, nullptr, nullptr, 0, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The client's "WLFP" property holds the first window of the ring.
    EXPECT_EQ(GetProp(client, "WLFP"), a);
    EXPECT_EQ(GetProp(a, "WLNP"), b);
    // In a ring of two, a's "WLNP" and "WLPP" both point at b.
    EXPECT_EQ(GetProp(a, "WLPP"), b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(GetProp(a, "WLMP")), 1u);
    uint16_t status = 5;
    // "Display" matches the start of a's title, and status is set to 0.
    EXPECT_EQ(FINDOUTPUTWINDOW(client, "Display", &status), a);
    EXPECT_EQ(status, 0);
    // "Display - B" finds nothing, because b's title does not start with that text.
    EXPECT_EQ(FINDOUTPUTWINDOW(client, "Display - B", &status), nullptr);
    // Clearing window long 0 leaves b in the ring but without an output record.
    SetWindowLongPtr(b, 0, 0);  // a window of the ring without its record
    OUTPUTRECORD* saved = nullptr;
    EXPECT_EQ(FINDOUTPUTWINDOW(client, "Nothing", &status), nullptr);
    // Scanning a ring that holds a window without a record sets status to 89 when no title
    // matches.
    EXPECT_EQ(status, 89);
    (void)saved;
    DestroyWindow(b);
    // Destroying b unlinks it, so a's next window is a itself.
    EXPECT_EQ(GetProp(a, "WLNP"), a);
    // A null window closes every window in the client's ring and returns 1. Afterwards the
    // client's "WLFP" property is gone.
    EXPECT_EQ(DESTROYOUTPUTWINDOW(client, nullptr), 1);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(GetProp(client, "WLFP"), nullptr);
}

TEST_F(OutWinTest, HostRegistersMdiWindowsAndMayCancelTheirClose) {
    HWND client = mdi_client();
    HWND w = CREATEOUTPUTWINDOW(client, qx::text_arg("Out"), nullptr, nullptr, 0, &g_callbacks, "Results");
    ASSERT_NE(w, nullptr);
    // The handle that host_register wrote is kept in the record.
    EXPECT_EQ(rec(w)->object, 77u);
    ASSERT_GE(g_host.calls.size(), 2u);
    // The host is asked to register class 26341 under the name passed as the last argument.
    EXPECT_EQ(g_host.calls[0], "register 26341 Results");
    // Registration is followed by a title refresh, which is the last host call of creation.
    EXPECT_EQ(g_host.calls.back(), "titles");
    g_host.cancel_close = 1;
    main_log().clear();
    SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(w));
    // The host refused the close, so the window stays and the main window gets no closing message.
    EXPECT_TRUE(seen(QXWM_OBJECTCLOSING).empty());
    g_host.cancel_close = 0;
    // Setting refresh_titles makes the destroy end with a title refresh.
    rec(w)->refresh_titles = 1;
    g_host.calls.clear();
    DESTROYOUTPUTWINDOW(client, w);
    EXPECT_FALSE(IsWindow(w));
    ASSERT_EQ(seen(QXWM_OBJECTCLOSING).size(), 1u);
    EXPECT_EQ(seen(QXWM_OBJECTCLOSING)[0].lp, 77);
    // Destroying asks the host about event 2, which now returns 0. It then deregisters handle 77
    // and refreshes titles, in that order.
    EXPECT_EQ(g_host.calls, (std::vector<std::string>{"cancel 77 2", "deregister 77", "titles"}));
    // A refused registration fails the creation.
    g_host.refuse_register = 1;
    // With refusal set, CREATEOUTPUTWINDOW returns null.
    EXPECT_EQ(CREATEOUTPUTWINDOW(client, qx::text_arg("Out"), nullptr, nullptr, 0, &g_callbacks, nullptr),
              nullptr);
}

TEST_F(OutWinTest, FixedSizeAndHelpMode) {
    HWND w = popup(10);
    OUTPUTRECORD* r = rec(w);
    RECT before{};
    GetWindowRect(w, &before);
    // Setting both fixed sizes on the record holds the window at its current size.
    r->fixed_width = int16_t(before.right - before.left);
    r->fixed_height = int16_t(before.bottom - before.top);
    MoveWindow(w, before.left + 10, before.top, 500, 500, TRUE);
    RECT after{};
    GetWindowRect(w, &after);
    // The requested 500 by 500 is ignored, but the move of 10 pixels is applied.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.left, before.left + 10);
    HMENU sys = GetSystemMenu(w, FALSE);
    ASSERT_NE(sys, nullptr);
    SendMessage(w, WM_INITMENU, reinterpret_cast<WPARAM>(sys), 0);
    // A fixed-size window greys Size in the system menu but leaves Move enabled.
    EXPECT_TRUE(GetMenuState(sys, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_FALSE(GetMenuState(sys, SC_MOVE, MF_BYCOMMAND) & MF_GRAYED);
    r->not_movable = 1;
    // With not_movable set the move is ignored, and left stays where the earlier move put it.
    MoveWindow(w, before.left + 50, before.top, after.right - after.left, after.bottom - after.top, TRUE);
    GetWindowRect(w, &after);
    EXPECT_EQ(after.left, before.left + 10);

    SETHELPMODE(main_, 1);
    main_log().clear();
    // In help mode a caption click returns 0, and the test expects it to send the first of two
    // help messages.
    EXPECT_EQ(SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, 0), 0);
    SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, at(w, 0, 0));
    auto help = seen(QXWM_HELP);
    ASSERT_EQ(help.size(), 2u);
    // The caption and client clicks produce help messages with lp 800 and 799; the first also has
    // wp 8.
    EXPECT_EQ(help[0].wp, 8u);
    EXPECT_EQ(help[0].lp, 800);
    EXPECT_EQ(help[1].lp, 799);
}

TEST_F(OutWinTest, ActivationAndKeysTellTheMainWindow) {
    HWND w = popup(5);
    SetActiveWindow(main_);
    main_log().clear();
    SetActiveWindow(w);
    // Activating the output window hands the main window its accelerator table in wp, once.
    auto acc = seen(QXWM_ACCELERATORS);
    ASSERT_EQ(acc.size(), 1u);
    ACCEL table[4] = {};
    // The table has one entry, mapping F1 to command 5155.
    ASSERT_EQ(CopyAcceleratorTable(reinterpret_cast<HACCEL>(acc[0].wp), table, 4), 1);
    EXPECT_EQ(table[0].key, VK_F1);
    EXPECT_EQ(table[0].cmd, 5155);
    EXPECT_EQ(seen(QXWM_WINDOWSCROLLED).size(), 1u);
    SendMessage(w, WM_KEYDOWN, VK_F1, 0);
    SendMessage(w, WM_KEYDOWN, VK_ESCAPE, 0);
    // F1 and Escape each produce a help message, with wp 1 and wp 4. Caps Lock produces only a
    // key-state message.
    SendMessage(w, WM_KEYDOWN, VK_CAPITAL, 0);
    auto help = seen(QXWM_HELP);
    ASSERT_EQ(help.size(), 2u);
    EXPECT_EQ(help[0].wp, 1u);
    EXPECT_EQ(help[1].wp, 4u);
    EXPECT_EQ(seen(QXWM_KEYSTATE).size(), 1u);
}

TEST_F(OutWinTest, MinimisedWindowsShowTheLibraryIcon) {
    HWND w = popup(5);
    HICON icon = reinterpret_cast<HICON>(SendMessage(w, WM_QUERYDRAGICON, 0, 0));
    ASSERT_NE(icon, nullptr);
    // The icon: a window with a blue title bar on a transparent ground.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // Painting the bitmap white first makes the icon's transparent parts read as white.
    PatBlt(dc, 0, 0, 32, 32, WHITENESS);
    EXPECT_TRUE(DrawIcon(dc, 0, 0, icon));
    // Pixel (10, 6) falls in the icon's title bar colour, while the corner shows the white ground
    // through.
    EXPECT_EQ(GetPixel(dc, 10, 6), RGB(0, 64, 160));
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    // DrawIcon fails on a null icon.
    EXPECT_FALSE(DrawIcon(dc, 0, 0, nullptr));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    ShowWindow(w, SW_MINIMIZE);
    paint_now(w);
    EXPECT_TRUE(IsIconic(w));
}

}  // namespace
