// The data views in a running shell: the painted table as a picture, the
// cell editor's keys, in-place editing with typed keys and the field
// selection's order.
#include <cstring>
#include <string>
#include <vector>

#include "records/filelayer.h"
#include "formview/views.h"
#include "formview/views/celledit.h"
#include "formview/views/viewstate.h"
#include "interp/interp.h"
#include "interp/recorder.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "qx/statusbar.h"
#include "shell/commands.h"
#include "shell/layout.h"
#include "shell/msgloop.h"
#include "shell/iconbars.h"
#include "interp/shellport.h"
#include "shell/ports.h"
#include "shell/textarea.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

class Views : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        headless::use_virtual_time(1000);
    }
    void TearDown() override {
        qx::formview::end_cell_edit();
        ShellTest::TearDown();
    }
    uint16_t command(const std::string& line) {
        static std::vector<char> held;
        held.assign(line.size() * 2 + 2, 0);
        CBCRUNCH(line.c_str(), held.data(), 1);
        const uint16_t code = qx::interp::run_trapped(
            0x41FF, [](void*) { qx::interp::run_statements(1, held.data()); }, nullptr);
        if (code) REPORTERROR(0, code);
        QXSETERRORTEXT(nullptr, 0);
        return uint16_t(code & ERR_NUMBER);
    }
    void make_file() {
        for (const char* line :
             {"CREATE \"CUST\"", "ADD \"WHO;TXT IXD;10\"", "ADD \"CITY;TXT;12\"", "ADD \"AGE;NUM;999\"",
              "MAKE \"CUST\"", "BLANK : WHO = \"Cy\" : CITY = \"Oslo\" : AGE = 31 : STORE",
              "BLANK : WHO = \"Al\" : CITY = \"Rome\" : AGE = 42 : STORE",
              "BLANK : WHO = \"Bo\" : CITY = \"Lima\" : AGE = 7 : STORE"})
            ASSERT_EQ(command(line), 0) << line;
    }
    WINDOWCONTEXT* window() { return CURWINDOW; }
    FIELDREC* field(const char* name) {
        for (LISTNODE* n = window()->current_file->fields.first; n; n = n->next)
            if (!std::strcmp(reinterpret_cast<FIELDREC*>(n)->name, name)) return reinterpret_cast<FIELDREC*>(n);
        return nullptr;
    }
    // The client area of the data window on the screen.
    RECT client_on_screen() {
        RECT r{};
        GetClientRect(window()->window, &r);
        POINT o{0, 0};
        ClientToScreen(window()->window, &o);
        OffsetRect(&r, o.x, o.y);
        return r;
    }
    // Keys typed from now on, 10 ms apart.
    void type(const std::string& text) {
        for (char c : text) {
            t_ += 10;
            if (c == '\r') headless::press_at(t_, VK_RETURN);
            else if (c == '\t') headless::press_at(t_, VK_TAB);
            else headless::char_at(t_, uint8_t(c));
        }
    }
    uint16_t edit_record() {
        uint16_t result = 0;
        const uint16_t code = qx::interp::run_trapped(
            0x41FF, [](void* r) { *static_cast<uint16_t*>(r) = qx::formview::view_call(VIEW_EDIT_RECORD, CURWINDOW, 0); },
            &result);
        if (code) REPORTERROR(0, code);
        return code ? uint16_t(0x8000 | (code & ERR_NUMBER)) : result;
    }
    std::string value_of(const char* name) {
        std::string v = FIELDVALUETEXT(field(name));
        while (!v.empty() && v.back() == ' ') v.pop_back();
        return v;
    }
    uint32_t t_ = headless::time_now();
};

TEST_F(Views, PaintedTableShowsNamesRowsAndTheCurrentRowInverted) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    RECT r = client_on_screen();
    r.right = r.left + 240;
    r.bottom = r.top + 80;
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "views_table"));
}

TEST_F(Views, PaintedTableWithoutNamesHasNoHeaderBand) {
    make_file();
    ASSERT_EQ(command("SET FIELDS OFF"), 0);
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    RECT r = client_on_screen();
    r.right = r.left + 240;
    r.bottom = r.top + 80;
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "views_table_nonames"));
}

TEST_F(Views, MdiTableNeverAsksForAVerticalBarAPageViewForBoth) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    const auto& vw = qx::formview::view_window(window());
    if (MDIMODE) EXPECT_FALSE(vw.bars & qx::formview::VB_VERT);
    ASSERT_EQ(command("SET PAGE : VIEW"), 0);
    if (MDIMODE) EXPECT_EQ(vw.bars & (qx::formview::VB_VERT | qx::formview::VB_HORZ),
                           qx::formview::VB_VERT | qx::formview::VB_HORZ);
}

TEST_F(Views, OverwriteReplacesTheCharacterAtTheCaret) {
    make_file();
    HWND edit = CreateWindow("edit", "abc", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 100, 20,
                             window()->window, nullptr, 0, nullptr);
    window()->edit_control = edit;
    qx::formview::SUBCLASSCELLEDIT(edit);
    EXPECT_TRUE(qx::formview::ISCELLEDITSUBCLASSED(edit));
    const bool insert = qx::host::change_insert_mode(2);
    qx::host::change_insert_mode(0);
    SendMessage(edit, EM_SETSEL, 1, 1);
    SendMessage(edit, WM_CHAR, 'X', 0);
    char text[16] = {};
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "aXc");
    qx::host::change_insert_mode(insert ? 1 : 0);
    qx::formview::ENDCELLEDIT(window());
    EXPECT_EQ(window()->edit_control, nullptr);
    EXPECT_FALSE(IsWindow(edit));
}

TEST_F(Views, EnterEndsASingleLineCellAndBreaksAMultiLineTextField) {
    make_file();
    struct Case {
        DWORD style;
        bool multiline_text;
        uint16_t end;
        const char* text;
    } cases[] = {
        {WS_CHILD | ES_AUTOHSCROLL, false, 13, "ab"},
        {WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, true, 0, "a\r\nb"},
        {WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, false, 13, "ab"},
    };
    for (const Case& c : cases) {
        HWND edit = CreateWindow("edit", "ab", c.style, 0, 0, 100, 40, window()->window, nullptr, 0, nullptr);
        window()->edit_control = edit;
        qx::formview::SUBCLASSCELLEDIT(edit);
        FIELDREC f{};
        f.attr = FA_TEXT;
        if (c.multiline_text) f.format.text.flags = TF_R;
        qx::formview::g_cell_field = &f;
        qx::formview::g_cell_end = 0;
        SendMessage(edit, EM_SETSEL, 1, 1);
        SendMessage(edit, WM_KEYDOWN, VK_RETURN, 0);
        SendMessage(edit, WM_CHAR, '\r', 0);
        char text[16] = {};
        GetWindowText(edit, text, sizeof text);
        EXPECT_EQ(qx::formview::g_cell_end, c.end) << c.multiline_text;
        EXPECT_STREQ(text, c.text);
        qx::formview::ENDCELLEDIT(window());
    }
}

TEST_F(Views, EndKeysGiveTheirCodes) {
    EXPECT_EQ(qx::formview::CELLEDITENDKEY(VK_DOWN), 436);
    EXPECT_EQ(qx::formview::CELLEDITENDKEY(VK_UP), 435);
    EXPECT_EQ(qx::formview::CELLEDITENDKEY(VK_TAB), 13);
    EXPECT_EQ(qx::formview::CELLEDITENDKEY(VK_RETURN), 13);
    qx::interp::g_run.break_mask = 0;
    EXPECT_EQ(qx::formview::CELLEDITENDKEY(VK_CANCEL), 0);  // breaking switched off
    qx::interp::g_run.break_mask = 0xFF;
    EXPECT_EQ(qx::formview::CELLEDITENDKEY(VK_CANCEL), 459);
}

TEST_F(Views, TypedCityIsStoredAfterTheQuestion) {
    make_file();
    ASSERT_EQ(command("SET TEXT VIEW ON : SET RECORD : SELECT FIRST"), 0);
    headless::message_box_log();
    // With "Auto Select Text on Edit" a typed value replaces the old one.
    const uint16_t attr = PREFS.edit_attr;
    PREFS.edit_attr = 0x02;
    // WHO stays, CITY becomes Oslo, AGE stays: Enter on the last field asks.
    type("\rOslo\r\r");
    EXPECT_EQ(edit_record(), 1);
    PREFS.edit_attr = attr;
    EXPECT_EQ(value_of("CITY"), "Oslo");
    ASSERT_EQ(command("SELECT FIRST"), 0);
    EXPECT_EQ(value_of("WHO"), "Al");
    EXPECT_EQ(value_of("CITY"), "Oslo");
    const auto boxes = headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Save this record?"), std::string::npos) << boxes[0];
}

// A number field takes what its values may be typed as: one without a
// picture (the free format) a whole number, one with a picture its width;
// characters past it are refused with a beep, never cut afterwards.
TEST_F(Views, TypedNumbersTakeTheFieldsWidthAndBeepPastIt) {
    for (const char* line : {"CREATE \"NUMS\"", "ADD \"ID;NUM\"", "ADD \"QTY;NUM;999\"", "MAKE \"NUMS\"",
                             "BLANK : ID = 1 : QTY = 2 : STORE"})
        ASSERT_EQ(command(line), 0) << line;
    ASSERT_EQ(command("SET TEXT VIEW ON : SET RECORD : SELECT FIRST"), 0);
    const uint16_t attr = PREFS.edit_attr;
    PREFS.edit_attr = 0x02;
    MESSAGEOPTIONS |= 0x40;  // no question: Enter on the last field stores
    headless::clear_beeps();
    type("123456\r34567\r");
    edit_record();
    PREFS.edit_attr = attr;
    MESSAGEOPTIONS &= uint16_t(~0x40);
    EXPECT_EQ(headless::beeps().size(), 2u);
    ASSERT_EQ(command("SELECT FIRST"), 0);
    EXPECT_EQ(FIELDVALUETRIMMED(field("ID")), std::string("123456"));
    EXPECT_EQ(FIELDVALUETRIMMED(field("QTY")), std::string("345"));
}

namespace {
std::vector<uintptr_t> g_status_ids;
WNDPROC g_status_proc = nullptr;
LRESULT status_spy(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == QXSB_SHOWHELP && uintptr_t(lp) < 65536) g_status_ids.push_back(uintptr_t(lp));
    return CallWindowProc(g_status_proc, h, m, wp, lp);
}
}  // namespace

// A cell being edited shows "Editing field data" (a field without help
// text) in the status line, and "Ready" when the editing ends.
TEST_F(Views, TheStatusLineShowsTheEditingAndThenReady) {
    make_file();
    ASSERT_EQ(command("SET TEXT VIEW ON : SET RECORD : SELECT FIRST"), 0);
    ASSERT_TRUE(HWNDSTATUSBAR);
    g_status_ids.clear();
    g_status_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(&status_spy)));
    type("\x1b");
    edit_record();
    SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_status_proc));
    ASSERT_GE(g_status_ids.size(), 2u);
    EXPECT_EQ(g_status_ids.front(), qx::formview::kStatusEditing);
    EXPECT_EQ(g_status_ids.back(), qx::formview::kStatusReady);
}

TEST_F(Views, CharacterModeAsksEvenWhenNothingChangedUnlessTheOptionIsOff) {
    make_file();
    ASSERT_EQ(command("SET TEXT VIEW ON : SET RECORD : SELECT FIRST"), 0);
    headless::message_box_log();
    type("\r\r\r");
    EXPECT_EQ(edit_record(), 1);
    EXPECT_EQ(headless::message_box_log().size(), 1u);
    MESSAGEOPTIONS |= 0x40;
    type("\r\r\r");
    EXPECT_EQ(edit_record(), 1);
    EXPECT_TRUE(headless::message_box_log().empty());
    MESSAGEOPTIONS &= uint16_t(~0x40);
}

TEST_F(Views, FieldSelectionShowsTheChosenFieldsInTheirOrder) {
    make_file();
    ASSERT_EQ(command("OPEN FIELDS CITY, WHO"), 0);
    FILEOBJECT* file = window()->current_file;
    FIELDREC* first = NEXTVIEWFIELD(file, nullptr);
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->name, "CITY");
    EXPECT_STREQ(NEXTVIEWFIELD(file, first)->name, "WHO");
    EXPECT_EQ(NEXTVIEWFIELD(file, NEXTVIEWFIELD(file, first)), nullptr);
    ASSERT_EQ(command("OPEN FIELDS ADD AGE"), 0);
    EXPECT_EQ(qx::formview::shown_field_count(file), 3u);
    ASSERT_EQ(command("CLOSE FIELDS"), 0);
    EXPECT_STREQ(NEXTVIEWFIELD(file, nullptr)->name, "WHO");
    // ASK runs the Field Selection dialog: cancelled, it is a break.
    qxplat::SetTimer(nullptr, 0, 10, [](qxplat::HWND, qxplat::UINT, qxplat::UINT id, qxplat::DWORD) {
        qxplat::KillTimer(nullptr, id);
        qxplat::SendMessage(qxplat::GetActiveWindow(), qxplat::WM_COMMAND, qxplat::IDCANCEL, 0);
    });
    EXPECT_EQ(command("OPEN FIELDS CITY ASK"), 11);
}

// Posted mouse messages reach the painted view through its window procedure.
class ViewMouse : public Views {
protected:
    void SetUp() override {
        Views::SetUp();
        make_file();
        ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
        m_ = qx::formview::g_metrics;
    }
    void post(UINT msg, int x, int y, WPARAM keys = 0) {
        PostMessage(window()->window, msg, keys, LPARAM(uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16)));
    }
    void pump() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    // x of the start of the shown column n (0 first) and of the gap after it.
    int column_x(int n) {
        int x = m_.char_width / 2;
        FIELDREC* f = NEXTVIEWFIELD(window()->current_file, nullptr);
        for (int i = 0; i < n; ++i, f = NEXTVIEWFIELD(window()->current_file, f))
            x += (f->display_width + 1) * m_.char_width;
        return x;
    }
    int gap_x(int n) {
        FIELDREC* f = NEXTVIEWFIELD(window()->current_file, nullptr);
        for (int i = 0; i < n; ++i) f = NEXTVIEWFIELD(window()->current_file, f);
        return column_x(n) + f->display_width * m_.char_width + m_.char_width / 2;
    }
    qx::formview::ViewMetrics m_;
};

TEST_F(ViewMouse, AColumnNarrowsToOneCharacterNoLess) {
    const int y = m_.line_height / 2;
    post(WM_LBUTTONDOWN, gap_x(1), y, MK_LBUTTON);
    post(WM_MOUSEMOVE, 0, y, MK_LBUTTON);
    post(WM_LBUTTONUP, 0, y);
    pump();
    EXPECT_EQ(field("CITY")->display_width, 1);
    EXPECT_TRUE(window()->current_file->host.open_flags & FHO_DEF_CHANGED);
}

TEST_F(ViewMouse, MovingTheThirdColumnFirstTurnsTheSelectionOn) {
    const int y = m_.line_height / 2;
    post(WM_LBUTTONDOWN, column_x(2) + 2, y, MK_LBUTTON);
    post(WM_MOUSEMOVE, 1, y, MK_LBUTTON);
    post(WM_LBUTTONUP, 1, y);
    pump();
    FILEOBJECT* file = window()->current_file;
    EXPECT_TRUE(qx::records::field_selection_on(file));
    EXPECT_STREQ(NEXTVIEWFIELD(file, nullptr)->name, "AGE");
    EXPECT_STREQ(NEXTVIEWFIELD(file, NEXTVIEWFIELD(file, nullptr))->name, "WHO");
}

TEST_F(ViewMouse, TheCursorShowsWhatAPressWouldDo) {
    const int header = m_.line_height / 2, row = m_.line_height + m_.line_height / 2;
    const struct {
        int x, y;
        uint16_t cursor;
    } cases[] = {{column_x(1) + 2, header, 15005}, {gap_x(1), header, 15000}, {column_x(1) + 2, row, 15023}};
    for (const auto& c : cases) {
        post(WM_MOUSEMOVE, c.x, c.y);
        pump();
        EXPECT_EQ(headless::current_cursor(), qx::formview::view_cursor(c.cursor)) << c.cursor;
        EXPECT_NE(headless::current_cursor(), nullptr);
    }
}

TEST_F(ViewMouse, DoubleClickOnTheSeparatorGivesTheNaturalWidthAtMost30) {
    FIELDREC* who = field("WHO");
    qx::formview::set_column_width(who, 3);
    qx::formview::paint_data_view(window(), nullptr, 0x0113);
    post(WM_LBUTTONDBLCLK, gap_x(0), m_.line_height / 2);
    pump();
    EXPECT_EQ(who->display_width, 10);
}

TEST_F(ViewMouse, EscapeLeavesTheColumnAsItWas) {
    const int y = m_.line_height / 2;
    const uint8_t before = field("CITY")->display_width;
    post(WM_LBUTTONDOWN, gap_x(1), y, MK_LBUTTON);
    post(WM_MOUSEMOVE, 0, y, MK_LBUTTON);
    PostMessage(window()->window, WM_KEYDOWN, VK_ESCAPE, 0);
    pump();
    EXPECT_EQ(field("CITY")->display_width, before);
}

TEST_F(ViewMouse, ARowCursorFailureMidPaintLeavesTheFileOnItsRecord) {
    FILEOBJECT* file = window()->current_file;
    ASSERT_GE(file->cursors.count, 2u);
    CURSORREC* current = file->current_cursor;
    auto* second = reinterpret_cast<CURSORREC*>(file->cursors.first->next);
    ASSERT_NE(second, current);
    FILEOBJECT* owner = second->file;
    second->file = reinterpret_cast<FILEOBJECT*>(uintptr_t(1));  // refused by the engine
    const uint16_t e = qx::interp::run_trapped(
        0x41FF, [](void*) { qx::formview::paint_data_view(CURWINDOW, nullptr, 0x0103); }, nullptr);
    second->file = owner;
    EXPECT_NE(e, 0);
    if (e) REPORTERROR(0, e);
    EXPECT_EQ(file->current_cursor, current);
    EXPECT_EQ(value_of("WHO"), "Al");
}

TEST_F(Views, SetEditAttrChangesOnlyTheSystemColoursBit) {
    PREFS.edit_attr = 2;  // Auto Select Text on Edit
    ASSERT_EQ(command("SET EDIT ATTR ON"), 0);
    EXPECT_EQ(PREFS.edit_attr, 3);
    ASSERT_EQ(command("SET EDIT ATTR OFF"), 0);
    EXPECT_EQ(PREFS.edit_attr, 2);
}

TEST_F(Views, AnOverlappingPageFieldIsRefusedWithABeep) {
    make_file();
    ASSERT_EQ(command("SET PAGE : VIEW"), 0);
    FILEOBJECT* file = window()->current_file;
    FIELDREC* who = field("WHO");
    FIELDREC* city = field("CITY");
    who->row = 0, who->column = 0, who->height = 1;
    city->row = 2, city->column = 0, city->height = 1;
    field("AGE")->row = 4;
    headless::clear_beeps();
    EXPECT_EQ(qx::formview::place_page_field(file, city, 0, 5), 0);
    EXPECT_EQ(headless::beeps().size(), 1u);
    EXPECT_EQ(city->row, 2);
    // Areas that only meet at an edge are accepted.
    EXPECT_EQ(qx::formview::place_page_field(file, city, 1, 0), 1);
    EXPECT_EQ(city->row, 1);
}

TEST_F(Views, TextPageFieldMustEndByColumn272) {
    make_file();
    FILEOBJECT* file = window()->current_file;
    FIELDREC* age = field("AGE");
    struct Case {
        int column, extent, row, result;
    } cases[] = {{262, 10, 40, 0}, {263, 10, 40, -1}, {0, 5, 256, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(qx::formview::PAGEPLACEFREE(file, c.column, c.row, c.extent, age), c.result) << c.column;
}

TEST_F(Views, OpenFileWindowOpensTheFileInANewWindowAndDropsItOnFailure) {
    make_file();
    ASSERT_EQ(command("CLOSE"), 0);
    const uint32_t windows = WINDOWLIST.count;
    WINDOWCONTEXT* first = window();
    ASSERT_EQ(command("OPEN FILE WINDOW \"CUST\""), 0);
    if (MDIMODE) {
        EXPECT_EQ(WINDOWLIST.count, windows + 1);
        EXPECT_NE(window(), first);
    }
    ASSERT_TRUE(window()->current_file);
    EXPECT_STREQ(window()->current_file->name, "CUST");
    const uint32_t now = WINDOWLIST.count;
    EXPECT_NE(command("OPEN FILE WINDOW \"NOSUCH\""), 0);
    EXPECT_EQ(WINDOWLIST.count, now);
}

}  // namespace

// Mouse and keys scripted on the platform's clock, as a user gives them.
class ViewLayout : public Views {
protected:
    void SetUp() override {
        Views::SetUp();
        make_file();
    }
    void show(const char* statement) {
        ASSERT_EQ(command(statement), 0);
        m_ = qx::formview::g_metrics;
        // Fields one below another on the page.
        int row = 0;
        for (const char* name : {"WHO", "CITY", "AGE"}) {
            FIELDREC* f = field(name);
            f->row = uint8_t(row), f->column = 0, f->height = 1;
            row += 2;
        }
        window()->current_file->host.open_flags &= ~FHO_DEF_CHANGED;
        if (window()->view & WCV_DISPLAY_FONT) qx::formview::paint_data_view(window(), nullptr, 0x0113);
        SetFocus(window()->window);
    }
    POINT screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(window()->window, &p);
        return p;
    }
    // A press at (x0, y0), the mouse moved to (x1, y1) and released there.
    void drag(int x0, int y0, int x1, int y1) {
        const POINT a = screen(x0, y0), b = screen(x1, y1);
        t_ += 1000;  // not a double click of the last press
        headless::mouse_at(t_, a.x, a.y);
        headless::button_at(t_ += 10, 0, true, a.x, a.y);
        headless::mouse_at(t_ += 10, (a.x + b.x) / 2, (a.y + b.y) / 2);
        headless::mouse_at(t_ += 10, b.x, b.y);
        headless::button_at(t_ += 10, 0, false, b.x, b.y);
    }
    void key(unsigned vk) { headless::press_at(t_ += 10, vk); }
    // Runs until the scripted input is used up.
    void run() {
        MSG m;
        while (headless::pending_input() || PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
            else if (!WaitMessage()) break;
        }
    }
    bool layout_changed() { return (window()->current_file->host.open_flags & FHO_DEF_CHANGED) != 0; }
    // The record view's label column and the top of a shown field.
    int label_x() { return m_.char_width; }
    int record_top(const char* name) {
        int y = 0;
        for (FIELDREC* f = NEXTVIEWFIELD(window()->current_file, nullptr); f && f != field(name);
             f = NEXTVIEWFIELD(window()->current_file, f))
            y += std::max<int>(1, f->height) * m_.line_height;
        return y;
    }
    qx::formview::ViewMetrics m_;
};

TEST_F(ViewLayout, ARecordFieldGrowsByItsLabelsEdgeAndNeverBelowOneLine) {
    show("SET RECORD : SELECT FIRST : VIEW");
    const int edge = record_top("CITY") + m_.line_height - 1;
    drag(label_x(), edge, label_x(), edge + 2 * m_.line_height);
    run();
    EXPECT_EQ(field("CITY")->height, 3);
    EXPECT_TRUE(layout_changed());
    const int low = record_top("CITY") + 3 * m_.line_height - 1;
    drag(label_x(), low, label_x(), 0);
    run();
    EXPECT_EQ(field("CITY")->height, 1);
}

TEST_F(ViewLayout, ARecordFieldDraggedToTheTopComesFirstInTheSelection) {
    show("SET RECORD : SELECT FIRST : VIEW");
    const int y = record_top("AGE") + 2;
    drag(label_x(), y, label_x(), 1);
    run();
    FILEOBJECT* file = window()->current_file;
    EXPECT_TRUE(qx::records::field_selection_on(file));
    EXPECT_STREQ(NEXTVIEWFIELD(file, nullptr)->name, "AGE");
    EXPECT_TRUE(layout_changed());
}

TEST_F(ViewLayout, APageFieldMovesByItsLabelUnlessItWouldMeetAnother) {
    show("SET PAGE : SELECT FIRST : VIEW");
    FIELDREC* age = field("AGE");
    const int y = 4 * m_.line_height + m_.line_height / 2;
    // Onto CITY's row and columns: refused with a beep.
    headless::clear_beeps();
    drag(2, y, 2, y - 2 * m_.line_height);
    run();
    EXPECT_EQ(age->row, 4);
    EXPECT_FALSE(headless::beeps().empty());
    EXPECT_FALSE(layout_changed());
    // Down three rows and right five columns: free.
    drag(2, y, 2 + 5 * m_.char_width, y + 3 * m_.line_height);
    run();
    EXPECT_EQ(age->row, 7);
    EXPECT_EQ(age->column, 5);
    EXPECT_TRUE(layout_changed());
}

TEST_F(ViewLayout, EscapeDuringAPageDragLeavesTheFieldWhereItWas) {
    show("SET PAGE : SELECT FIRST : VIEW");
    const POINT a = screen(2, m_.line_height / 2), b = screen(2 + 8 * m_.char_width, 9 * m_.line_height);
    headless::mouse_at(t_ += 10, a.x, a.y);
    headless::button_at(t_ += 10, 0, true, a.x, a.y);
    headless::mouse_at(t_ += 10, b.x, b.y);
    key(VK_ESCAPE);
    headless::button_at(t_ += 10, 0, false, b.x, b.y);
    run();
    EXPECT_EQ(field("WHO")->row, 0);
    EXPECT_EQ(field("WHO")->column, 0);
}

TEST_F(ViewLayout, HoldingADragPastTheEdgeScrollsOnTheTimer) {
    show("SET PAGE : SELECT FIRST : VIEW");
    RECT client{};
    GetClientRect(window()->window, &client);
    const POINT a = screen(2, m_.line_height / 2), out = screen(client.right + 5, m_.line_height / 2);
    headless::mouse_at(t_ += 10, a.x, a.y);
    headless::button_at(t_ += 10, 0, true, a.x, a.y);
    headless::mouse_at(t_ += 10, out.x, out.y);
    // Held still for a second: the drag timer repeats the scroll.
    t_ += 1000;
    headless::key_at(t_, VK_ESCAPE, true);
    headless::key_at(t_ + 1, VK_ESCAPE, false);
    headless::button_at(t_ += 10, 0, false, out.x, out.y);
    run();
    EXPECT_GE(qx::formview::view_file(window()->current_file).hscroll, 4);
    EXPECT_EQ(field("WHO")->column, 0);
}

TEST_F(ViewLayout, ChangeLayoutNarrowsAPaintedColumnWithTheKeys) {
    show("SET TABLE : SELECT FIRST : VIEW");
    const uint8_t before = field("WHO")->display_width;
    key(VK_LEFT);
    key(VK_LEFT);
    key(VK_RETURN);
    DOMENUCOMMAND(HWNDFRAME, 5048, 0);
    EXPECT_EQ(field("WHO")->display_width, before - 2);
}

TEST_F(ViewLayout, TextTableColumnsShiftTheTextArea) {
    show("SET TEXT VIEW ON : SET TABLE : SELECT FIRST : VIEW");
    FIELDREC* who = field("WHO");
    auto line_text = [&](int n) {
        LISTNODE* l = window()->text_lines.first;
        for (int i = 0; l && i < n; ++i) l = l->next;
        auto* t = reinterpret_cast<TEXTLINE*>(l);
        return t && t->text ? std::string(t->text, t->length) : std::string();
    };
    const std::string header = line_text(0);
    ASSERT_EQ(header.find("CITY"), size_t(who->display_width + 1));
    // Widened by 3 from the separator before CITY: every line moves right.
    qx::formview::SHIFTTEXTCOLUMNS(window(), who->display_width + 4, who->display_width + 1);
    EXPECT_EQ(line_text(0).find("CITY"), size_t(who->display_width + 4));
    // A double click in CITY makes WHO as wide as its natural width.
    who->display_width = 4;
    qx::formview::view_call(VIEW_RESET_DISPLAY, window(), 0);
    CLEARCURRENTTEXTAREA();
    ASSERT_EQ(command("VIEW"), 0);
    const std::string narrow = line_text(0);
    ASSERT_EQ(narrow.find("CITY"), 5u);
    qx::formview::view_call(VIEW_DRAG_FIELD, window(), view_click_argument(6, 0, 1));
    EXPECT_EQ(who->display_width, 10);
    EXPECT_EQ(line_text(0).find("CITY"), 11u);
    EXPECT_TRUE(layout_changed());
}

TEST_F(ViewLayout, TextPageFieldMovesWithTheKeys) {
    show("SET TEXT VIEW ON : SET PAGE : SELECT FIRST : VIEW");
    FIELDREC* who = field("WHO");
    key(VK_RIGHT);
    key(VK_RIGHT);
    key(VK_DOWN);
    key(VK_RETURN);
    DOMENUCOMMAND(HWNDFRAME, 5048, 0);
    EXPECT_EQ(who->column, 2);
    EXPECT_EQ(who->row, 1);
    EXPECT_TRUE(layout_changed());
}

TEST_F(ViewLayout, BackspaceInACellDeletesBeforeTheCaret) {
    show("SET RECORD : SELECT FIRST : VIEW");
    MESSAGEOPTIONS |= 0x40;
    headless::press_at(t_ += 10, VK_END);
    for (int i = 0; i < 4; ++i) headless::press_at(t_ += 10, VK_BACK);
    type("Rome\r\r\r");
    EXPECT_EQ(edit_record(), 1);
    MESSAGEOPTIONS &= uint16_t(~0x40);
    EXPECT_EQ(value_of("WHO"), "Rome");
}

TEST_F(Views, ScrollingRecordsMovesAsFarAsThereAreRecords) {
    make_file();
    ASSERT_EQ(command("SET TEXT VIEW ON : SET RECORD : SELECT FIRST"), 0);
    const struct {
        intptr_t count;
        const char* who;
    } steps[] = {{2, "Cy"}, {5, "Cy"}, {-1, "Bo"}, {-9, "Al"}};
    for (const auto& s : steps) {
        qx::formview::view_call(VIEW_SCROLL_RECORDS, window(), s.count);
        EXPECT_EQ(value_of("WHO"), s.who) << s.count;
    }
}

TEST_F(ViewLayout, DraggingInATextTableMovesTheSeparatorBeforeTheColumn) {
    show("SET TEXT VIEW ON : SET TABLE : SELECT FIRST : VIEW");
    FIELDREC* who = field("WHO");
    ASSERT_EQ(who->display_width, 10);
    const TEXTCARET& k = window()->text.caret;
    const int cw = TEXTCHARWIDTH, lh = TEXTLINEHEIGHT;
    // From CITY's third character three cells left: WHO is 3 narrower.
    const int x = k.x_origin + 13 * cw + cw / 2, y = k.y_origin + lh / 2;
    drag(x, y, x - 3 * cw, y);
    run();
    EXPECT_EQ(who->display_width, 7);
    EXPECT_TRUE(layout_changed());
}

TEST_F(ViewLayout, ADoubleClickOnAPageLabelsEndGivesTheNaturalWidth) {
    show("SET PAGE : SELECT FIRST : VIEW");
    FIELDREC* who = field("WHO");
    who->width = 4;
    const int label_end = int(std::strlen("WHO") + 1) * m_.cap_width;
    PostMessage(window()->window, WM_LBUTTONDBLCLK, 0, LPARAM(uint32_t(label_end - 2) | (uint32_t(m_.line_height / 2) << 16)));
    run();
    EXPECT_EQ(who->width, who->format_width);
    EXPECT_TRUE(layout_changed());
}

// The layout editors while a macro is being recorded: each change is
// recorded as MODIFY VIEW with the field's six layout bytes (the text views:
// MODIFY TABLE VIEW and MODIFY PAGE VIEW), a move also as the new field
// order; an edit that changes nothing records nothing.
class ViewRecording : public ViewLayout {
protected:
    void TearDown() override {
        MACENDMACRO();
        qx::interp::reset_recorder();
        ViewLayout::TearDown();
    }
    // The statements recorded while body runs (the macro's frame left out,
    // blanks outside quotes and remarks dropped).
    template <typename F>
    std::vector<std::string> recorded(F&& body) {
        PROGRAMRECORD* program = MACBEGINMACRO("C:\\REC.QXP", "REC");
        EXPECT_TRUE(program);
        if (!program) return {};
        body();
        MACSTOP(program);
        std::vector<std::string> lines;
        for (LISTNODE* n = program->lines.first->next; n; n = n->next) {
            char text[600] = {};
            uint16_t length = sizeof text;
            qx_uncrunch(reinterpret_cast<PROGRAMLINE*>(n)->text, text, &length, nullptr, nullptr);
            std::string line = text;
            if (size_t rem = line.find("REM"); rem != std::string::npos) line.erase(rem);
            std::string squeezed;
            for (char c : line)
                if (c != ' ') squeezed += c;
            while (!squeezed.empty() && squeezed.back() == ':') squeezed.pop_back();
            lines.push_back(squeezed);
        }
        CLOSEPROGRAM(program);
        // SUB main() .. END SUB, an empty line, SUB REC(), DIRECTORY; END SUB
        // and the empty last line.
        if (lines.size() < 8) return {};
        return std::vector<std::string>(lines.begin() + 6, lines.end() - 2);
    }
    // MODIFY VIEW of a field as its layout stands now.
    std::string modify_view(const char* name) {
        FIELDREC* f = field(name);
        return "MODIFYVIEW" + std::string(name) + ".CUST," + std::to_string(f->row) + "," +
               std::to_string(f->column) + "," + std::to_string(f->height) + "," + std::to_string(f->width) + "," +
               std::to_string(f->display_width) + "," + std::to_string(f->format_width);
    }
    int gap_after_first() { return m_.char_width / 2 + field("WHO")->display_width * m_.char_width + m_.char_width / 2; }
};

TEST_F(ViewRecording, AResizedTableColumnIsRecordedWithItsLayout) {
    show("SET TABLE : SELECT FIRST : VIEW");
    const int y = m_.line_height / 2, x = gap_after_first();
    const auto lines = recorded([&] {
        drag(x, y, x - 3 * m_.char_width, y);
        run();
    });
    EXPECT_EQ(field("WHO")->display_width, 7);
    EXPECT_EQ(lines, std::vector<std::string>{modify_view("WHO")});
}

TEST_F(ViewRecording, AMovedPageFieldIsRecordedWithItsLayout) {
    show("SET PAGE : SELECT FIRST : VIEW");
    const int y = 4 * m_.line_height + m_.line_height / 2;
    const auto lines = recorded([&] {
        drag(2, y, 2 + 5 * m_.char_width, y + 3 * m_.line_height);
        run();
    });
    ASSERT_EQ(field("AGE")->row, 7);
    EXPECT_EQ(lines, std::vector<std::string>{modify_view("AGE")});
}

TEST_F(ViewRecording, ARecordFieldsHeightAndMoveAreRecordedWithTheNewOrder) {
    show("SET RECORD : SELECT FIRST : VIEW");
    const int edge = record_top("CITY") + m_.line_height - 1;
    auto lines = recorded([&] {
        drag(label_x(), edge, label_x(), edge + 2 * m_.line_height);
        run();
    });
    ASSERT_EQ(field("CITY")->height, 3);
    EXPECT_EQ(lines, std::vector<std::string>{modify_view("CITY")});
    // AGE dragged to the top: the selection is switched on in the new order.
    const int y = record_top("AGE") + 2;
    lines = recorded([&] {
        drag(label_x(), y, label_x(), 1);
        run();
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"OPENFIELDSAGE,WHO,CITY:VIEW"}));
    // Dropped where it is: the order stands, nothing is recorded.
    lines = recorded([&] {
        drag(label_x(), 2, label_x(), 3);
        run();
    });
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
}

TEST_F(ViewRecording, AnEditThatChangesNothingRecordsNothing) {
    const struct {
        const char* view;
        int x, y;
    } cases[] = {
        {"SET TABLE : SELECT FIRST : VIEW", -1, 0},
        {"SET RECORD : SELECT FIRST : VIEW", 1, 0},
        {"SET PAGE : SELECT FIRST : VIEW", 2, 0},
    };
    for (const auto& c : cases) {
        show(c.view);
        const int x = c.x < 0 ? gap_after_first() : c.x;
        const int y = c.view[4] == 'R' ? m_.line_height - 1 : m_.line_height / 2;
        const auto lines = recorded([&] {
            drag(x, y, x, y);
            run();
        });
        EXPECT_TRUE(lines.empty()) << c.view << ::testing::PrintToString(lines);
        EXPECT_FALSE(layout_changed()) << c.view;
    }
}

TEST_F(ViewRecording, TheTextViewsRecordTheTableWidthAndThePagePlace) {
    show("SET TEXT VIEW ON : SET TABLE : SELECT FIRST : VIEW");
    const TEXTCARET& k = window()->text.caret;
    const int cw = TEXTCHARWIDTH, lh = TEXTLINEHEIGHT;
    const int x = k.x_origin + 13 * cw + cw / 2, y = k.y_origin + lh / 2;
    auto lines = recorded([&] {
        drag(x, y, x - 3 * cw, y);
        run();
    });
    EXPECT_EQ(lines, std::vector<std::string>{"MODIFYTABLEVIEWWHO.CUST,7"});
    // The page place as MODIFY PAGE VIEW reads it: column, then row.
    show("SET TEXT VIEW ON : SET PAGE : SELECT FIRST : VIEW");
    lines = recorded([&] {
        key(VK_RIGHT);
        key(VK_RIGHT);
        key(VK_DOWN);
        key(VK_RETURN);
        DOMENUCOMMAND(HWNDFRAME, 5048, 0);
    });
    ASSERT_EQ(field("WHO")->column, 2);
    EXPECT_EQ(lines, std::vector<std::string>{"MODIFYPAGEVIEWWHO.CUST,2,1"});
}

// A read-only calculated field is not edited, but the edit run that passes
// it runs its calculation, in both display ways.
TEST_F(Views, ASkippedCalculatedFieldIsCalculatedAgain) {
    auto trimmed_value = [&](const char* name) {
        std::string v = value_of(name);
        v.erase(0, v.find_first_not_of(' '));
        return v;
    };
    for (const char* line : {"CREATE \"CALCS\"", "ADD \"WHO;TXT IXD;10\"", "ADD \"AGE;NUM;999\"",
                             "ADD \"TWICE;NUM CAL;9999\", \"AGE*2\"", "MAKE \"CALCS\"",
                             "BLANK : WHO = \"Cy\" : AGE = 31 : STORE"})
        ASSERT_EQ(command(line), 0) << line;
    for (const char* view : {"SET RECORD : SELECT FIRST : VIEW", "SET TEXT VIEW ON : SET RECORD : SELECT FIRST"}) {
        ASSERT_EQ(command(view), 0) << view;
        ASSERT_EQ(trimmed_value("TWICE"), "62");
        // AGE changed without calculating: TWICE still shows the old value.
        ASSERT_EQ(command("AGE = 40"), 0);
        ASSERT_EQ(trimmed_value("TWICE"), "62");
        MESSAGEOPTIONS |= 0x40;
        type("\r\r");
        edit_record();
        MESSAGEOPTIONS &= uint16_t(~0x40);
        EXPECT_EQ(trimmed_value("TWICE"), "80") << view;
        ASSERT_EQ(command("SELECT FIRST"), 0);
        ASSERT_EQ(command("AGE = 31 : STORE"), 0);
        ASSERT_EQ(trimmed_value("TWICE"), "62");
    }
}

namespace {
// Posts one message to the frame when the next field is entered.
UINT g_post_message = 0;
WPARAM g_post_wparam = 0;
int g_post_after = 0;
WNDPROC g_post_proc = nullptr;
LRESULT post_on_field(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == QXSB_SHOWHELP && uintptr_t(lp) == qx::formview::kStatusEditing && g_post_message && g_post_after-- == 0) {
        PostMessage(HWNDFRAME, g_post_message, g_post_wparam, 0);
        g_post_message = 0;
    }
    return CallWindowProc(g_post_proc, h, m, wp, lp);
}
}  // namespace

// SaveRecord chosen from the menu while a cell is edited: the field's text
// is taken, the edit run ends and the command runs after it, storing the
// record; a click on the menu bar leaves the cell being edited.
TEST_F(Views, SaveRecordFromTheMenuDuringACellEditStoresTheRecord) {
    make_file();
    ASSERT_EQ(command("SET RECORD : SELECT FIRST : VIEW"), 0);
    ASSERT_TRUE(HWNDSTATUSBAR);
    g_post_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(&post_on_field)));
    const struct {
        UINT message;
        WPARAM wparam;
    } cases[] = {{WM_NCLBUTTONDOWN, HTMENU}, {QXM_MENUCOMMAND, 5081}, {QXM_ICONCOMMAND, 0}};
    // The icon bar's SaveRecord button.
    uint16_t save_button = 0;
    for (uint16_t n = 0; n < 100 && !save_button; ++n) {
        char name[17] = {};
        uint32_t object = 0;
        if (FINDICONBARCOMMAND(n, name, &object) && !std::strcmp(name, "SaveRecord")) save_button = n;
    }
    ASSERT_NE(save_button, 0);
    for (const auto& c : cases) {
        ASSERT_EQ(command("SELECT FIRST"), 0);
        g_post_message = c.message;
        g_post_wparam = c.message == QXM_ICONCOMMAND ? save_button : c.wparam;
        g_post_after = 1;  // on entering the second field
        headless::press_at(t_ += 10, VK_END);
        for (int i = 0; i < 2; ++i) headless::press_at(t_ += 10, VK_BACK);
        type("Zed\t");
        const bool click = c.message == WM_NCLBUTTONDOWN;
        if (click) type("Q\t\t");
        MESSAGEOPTIONS |= 0x40;
        const uint16_t code = edit_record();
        MESSAGEOPTIONS &= uint16_t(~0x40);
        EXPECT_EQ(code, 1) << c.message;
        EXPECT_EQ(value_of("WHO"), "Zed");
        // After the click the keys still went to the cell.
        if (click) EXPECT_NE(value_of("CITY"), "Rome");
        for (int i = 0; i < 4; ++i) MESSAGELOOP(0);
    }
    SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_post_proc));
    // The record was stored by the command that ran after the edit.
    EXPECT_FALSE(RECORDCHANGED(window()->current_file));
    ASSERT_EQ(command("SELECT LAST"), 0);
    EXPECT_EQ(value_of("WHO"), "Zed");
}

// A command sent to the cell leaves it and goes to the main window only
// while the shell takes commands; while it is busy the cell beeps and
// stays, and the menu keys are refused the same way.
TEST_F(Views, CommandsInTheCellWaitForTheShellToBeIdle) {
    make_file();
    ASSERT_EQ(command("SET RECORD : SELECT FIRST : VIEW"), 0);
    HWND edit = CreateWindow("edit", "", WS_CHILD, 0, 0, 50, 20, window()->window, nullptr, 0, nullptr);
    ASSERT_TRUE(edit);
    qx::formview::SUBCLASSCELLEDIT(edit);
    const uint16_t kept = UISTATEWORD;
    const struct {
        bool idle;
        UINT message;
        WPARAM wparam;
        bool ends;
    } cases[] = {{false, WM_COMMAND, 5081, false},
                 {false, WM_SYSCOMMAND, SC_KEYMENU, false},
                 {true, WM_COMMAND, 5081, true}};
    for (const auto& c : cases) {
        UISTATEWORD = c.idle ? uint16_t(kept | UI_IDLE | UI_IDLE2) : uint16_t(kept & ~(UI_IDLE | UI_IDLE2));
        headless::clear_beeps();
        qx::formview::g_cell_end = 0;
        SendMessage(edit, c.message, c.wparam, 0);
        MSG posted;
        const bool sent = PeekMessage(&posted, HWNDFRAME, WM_COMMAND, WM_COMMAND, PM_REMOVE) != 0;
        EXPECT_EQ(qx::formview::g_cell_end, c.ends ? 26 : 0) << c.message << c.idle;
        EXPECT_EQ(sent, c.ends) << c.message << c.idle;
        EXPECT_EQ(headless::beeps().empty(), c.ends) << c.message << c.idle;
    }
    UISTATEWORD = kept;
    qx::formview::g_cell_end = 0;
    window()->edit_control = edit;
    qx::formview::RESTORECELLEDIT(window());
}

namespace {
// The frame takes the command a cell passes on while a program runs; the
// program may be stopped by it.
constexpr WPARAM kProbeCommand = 4321;
int g_probe_seen = 0;
bool g_probe_stops = false;
WNDPROC g_frame_proc = nullptr;
LRESULT frame_probe(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND && LOWORD(wp) == kProbeCommand) {
        ++g_probe_seen;
        if (g_probe_stops) qx::interp::g_run.program_running = 0;
        return 0;
    }
    return CallWindowProc(g_frame_proc, h, m, wp, lp);
}
WNDPROC g_probe_status_proc = nullptr;
bool g_probe_pending = false;
LRESULT probe_on_field(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == QXSB_SHOWHELP && uintptr_t(lp) == qx::formview::kStatusEditing && g_probe_pending) {
        g_probe_pending = false;
        PostMessage(CURWINDOW->edit_control, WM_COMMAND, kProbeCommand, 0);
    }
    return CallWindowProc(g_probe_status_proc, h, m, wp, lp);
}
}  // namespace

// A command that leaves the cell while a program runs is served by the
// message loop and the same cell goes on with what was typed; when the
// program was stopped meanwhile the edit run ends there.
TEST_F(Views, ACellGoesOnAfterAProgramsEventUnlessTheProgramStopped) {
    make_file();
    ASSERT_EQ(command("SET RECORD : SELECT FIRST : VIEW"), 0);
    ASSERT_TRUE(HWNDSTATUSBAR && HWNDFRAME);
    g_probe_status_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(&probe_on_field)));
    g_frame_proc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtr(HWNDFRAME, GWL_WNDPROC, reinterpret_cast<intptr_t>(&frame_probe)));
    const uint16_t kept = UISTATEWORD;
    for (const bool stops : {false, true}) {
        ASSERT_EQ(command("SELECT FIRST"), 0);
        g_probe_seen = 0;
        g_probe_stops = stops;
        g_probe_pending = true;
        UISTATEWORD = uint16_t(kept | UI_IDLE | UI_IDLE2);
        qx::interp::g_run.program_running = 1;
        headless::press_at(t_ += 10, VK_END);
        for (int i = 0; i < 2; ++i) headless::press_at(t_ += 10, VK_BACK);
        type("Zed\t\t\t");
        const uint16_t code = edit_record();
        qx::interp::g_run.program_running = 0;
        UISTATEWORD = kept;
        EXPECT_EQ(code, 1) << stops;
        EXPECT_EQ(g_probe_seen, 1) << stops;
        EXPECT_EQ(value_of("WHO"), stops ? "Al" : "Zed") << stops;
        EXPECT_EQ(qx::formview::g_cell_field, nullptr);
        for (int i = 0; i < 12; ++i) MESSAGELOOP(0);
        if (RECORDCHANGED(window()->current_file)) ASSERT_EQ(command("BLANK"), 0);
    }
    SetWindowLongPtr(HWNDFRAME, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_frame_proc));
    SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_probe_status_proc));
}

// Leaving a painted table's cell upwards from its first field offers to
// save the new record; it is read back (or the one beside it
// when it was not kept) and the table refilled.
TEST_F(Views, APaintedTableOffersToSaveAndReadsANewRecordBack) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    const uint16_t attr = PREFS.edit_attr;
    PREFS.edit_attr = 0x02;
    const struct {
        bool fresh;
        int answer;
        const char* who;   // the current record's WHO afterwards
        const char* last;  // the file's last WHO afterwards
    } cases[] = {{true, IDYES, "Dan", "Dan"}, {true, IDNO, "Al", "Dan"}};
    for (const auto& c : cases) {
        ASSERT_EQ(command("SELECT FIRST"), 0);
        if (c.fresh) ASSERT_EQ(command("BLANK"), 0);
        type(c.fresh ? "Dan" : "Zed");
        headless::press_at(t_ += 10, VK_UP);
        headless::message_box_log();
        headless::message_box_script({c.answer});
        EXPECT_EQ(edit_record(), 1);
        const auto boxes = headless::message_box_log();
        ASSERT_EQ(boxes.size(), 1u) << c.who;
        EXPECT_NE(boxes[0].find("Save current changes?"), std::string::npos) << boxes[0];
        FILEOBJECT* file = window()->current_file;
        EXPECT_FALSE(RECORDCHANGED(file)) << c.who;
        ASSERT_TRUE(file->current_cursor);
        EXPECT_GE(file->current_cursor->record_id, 1) << c.who;
        EXPECT_EQ(value_of("WHO"), c.who);
        ASSERT_EQ(command("SELECT LAST"), 0);
        EXPECT_EQ(value_of("WHO"), c.last) << c.who;
    }
    PREFS.edit_attr = attr;
}

// Editing starts by leaving the shell's busy state, unless a program runs.
TEST_F(Views, EditingLeavesTheBusyStateWhenNoProgramRuns) {
    make_file();
    ASSERT_EQ(command("SET RECORD : SELECT FIRST : VIEW"), 0);
    for (const bool running : {false, true}) {
        BEGINBUSY();
        ASSERT_TRUE(shell_busy());
        qx::interp::g_run.program_running = running ? 1 : 0;
        type("\x1b");
        edit_record();
        qx::interp::g_run.program_running = 0;
        EXPECT_EQ(shell_busy(), running) << running;
        if (shell_busy()) ENDBUSY(0);
        for (int i = 0; i < 4; ++i) MESSAGELOOP(0);
    }
}

// A value typed over a stored record's cell in a painted table is the one
// checked and stored: showing the table again never reads the record back
// over its unsaved changes. Both ways out: Tab through the last field (the
// record's own question) and Up from the field (the view's save offer).
TEST_F(Views, APaintedTableKeepsAValueTypedOverAStoredRecord) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    const uint16_t attr = PREFS.edit_attr;
    PREFS.edit_attr = 0x02;
    const struct {
        const char* select;  // FIRST: Al, LAST: Cy
        const char* who;
        const char* keys;
        bool up;
        int answer;
        const char* box;
        const char* city;
    } cases[] = {{"SELECT FIRST", "Al", "\tOslo\t\t", false, IDOK, "Save this record?", "Oslo"},
                 {"SELECT LAST", "Cy", "\tParis", true, IDYES, "Save current changes?", "Paris"}};
    for (const auto& c : cases) {
        ASSERT_EQ(command(c.select), 0);
        headless::message_box_log();
        headless::message_box_script({c.answer});
        type(c.keys);
        // Up goes back to WHO, and Up from the first field ends the run.
        for (int i = 0; c.up && i < 2; ++i) headless::press_at(t_ += 10, VK_UP);
        EXPECT_EQ(edit_record(), 1) << c.city;
        const auto boxes = headless::message_box_log();
        ASSERT_EQ(boxes.size(), 1u) << c.city;
        EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        EXPECT_FALSE(RECORDCHANGED(window()->current_file)) << c.city;
        ASSERT_EQ(command("SELECT FIRST"), 0);
        ASSERT_EQ(command(c.select), 0);
        EXPECT_EQ(value_of("WHO"), c.who);
        EXPECT_EQ(value_of("CITY"), c.city);
    }
    PREFS.edit_attr = attr;
}

namespace {
int g_cell_top = -1000;
WNDPROC g_cell_status_proc = nullptr;
// Notes where the cell lies (client coordinates) when it is first shown.
LRESULT cell_place_spy(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    WINDOWCONTEXT* w = CURWINDOW;
    if (m == QXSB_SHOWHELP && uintptr_t(lp) == qx::formview::kStatusEditing && w && w->edit_control &&
        g_cell_top == -1000) {
        RECT r{};
        GetWindowRect(w->edit_control, &r);
        POINT p{r.left, r.top};
        ScreenToClient(w->window, &p);
        g_cell_top = p.y;
    }
    return CallWindowProc(g_cell_status_proc, h, m, wp, lp);
}
}  // namespace

// A painted table's cell lies over the current record's row: a record made
// current by a click on its row is edited in that row.
TEST_F(Views, APaintedTableCellLiesOverTheCurrentRow) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    ASSERT_GE(window()->table_count, 3);
    const auto& m = qx::formview::g_metrics;
    const int header = m.line_height;  // field names are shown
    g_cell_status_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(&cell_place_spy)));
    const struct {
        int row;
        const char* who;
    } cases[] = {{1, "Bo"}, {2, "Cy"}, {0, "Al"}};
    for (const auto& c : cases) {
        int y = header + c.row * m.line_height + m.line_height / 2;
        // The first press makes the row current, the second edits it.
        qx::formview::view_call(VIEW_CLICK, window(), view_click_argument(m.char_width, y, VCK_PRESS));
        EXPECT_EQ(value_of("WHO"), c.who);
        g_cell_top = -1000;
        type("\x1b");
        qx::interp::run_trapped(
            0x41FF,
            [](void* arg) {
                const int at = *static_cast<int*>(arg);
                qx::formview::view_call(VIEW_CLICK, CURWINDOW, view_click_argument(qx::formview::g_metrics.char_width, at, VCK_PRESS));
            },
            &y);
        EXPECT_EQ(g_cell_top, header + c.row * m.line_height + 1 - GetSystemMetrics(SM_CYBORDER)) << c.who;
    }
    SetWindowLongPtr(HWNDSTATUSBAR, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_cell_status_proc));
}

// A click on another row of a painted table first offers to save the
// changed current record; nothing is asked when it is unchanged, and No
// leaves the file as it was.
TEST_F(Views, AClickOnAnotherRowOffersToSaveTheChangedRecord) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    const auto& m = qx::formview::g_metrics;
    const struct {
        const char* change;  // made to the current record before the click
        int answer;
        int row;             // the row clicked
        size_t boxes;
        const char* who;     // current afterwards
    } cases[] = {{"", IDYES, 1, 0, "Bo"}, {"CITY = \"Oslo\"", IDYES, 0, 1, "Al"}, {"CITY = \"Pisa\"", IDNO, 1, 1, "Bo"}};
    for (const auto& c : cases) {
        if (*c.change) ASSERT_EQ(command(c.change), 0);
        headless::message_box_log();
        headless::message_box_script({c.answer});
        int y = m.line_height + c.row * m.line_height + m.line_height / 2;
        EXPECT_EQ(qx::interp::run_trapped(
                      0x41FF,
                      [](void* at) {
                          qx::formview::view_call(VIEW_CLICK, CURWINDOW,
                                                  view_click_argument(qx::formview::g_metrics.char_width,
                                                                      *static_cast<int*>(at), VCK_PRESS));
                      },
                      &y),
                  0)
            << c.who;
        EXPECT_EQ(headless::message_box_log().size(), c.boxes) << c.who;
        EXPECT_EQ(value_of("WHO"), c.who);
    }
    ASSERT_EQ(command("SELECT FIRST"), 0);
    EXPECT_EQ(value_of("CITY"), "Rome");
    ASSERT_EQ(command("SELECT NEXT"), 0);
    EXPECT_EQ(value_of("WHO"), "Bo");
    EXPECT_EQ(value_of("CITY"), "Oslo");
}

// The record of a clicked row is where the file's reads go on from.
TEST_F(Views, ReadsGoOnFromTheClickedRow) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    const auto& m = qx::formview::g_metrics;
    qx::formview::view_call(VIEW_CLICK, window(),
                            view_click_argument(m.char_width, 2 * m.line_height + m.line_height / 2, VCK_PRESS));
    EXPECT_EQ(value_of("WHO"), "Bo");
    ASSERT_EQ(command("SELECT NEXT"), 0);
    EXPECT_EQ(value_of("WHO"), "Cy");
}

// Rows that share the current record's entry go without taking the current
// record with them.
TEST_F(Views, FirstAfterAClickedRowShowsEveryRowAgain) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    FILEOBJECT* file = window()->current_file;
    ASSERT_EQ(file->cursors.count, 3u);
    const auto& m = qx::formview::g_metrics;
    qx::formview::view_call(VIEW_CLICK, window(),
                            view_click_argument(m.char_width, 2 * m.line_height + m.line_height / 2, VCK_PRESS));
    ASSERT_EQ(value_of("WHO"), "Bo");
    ASSERT_EQ(command("SELECT FIRST : VIEW"), 0);
    EXPECT_EQ(value_of("WHO"), "Al");
    EXPECT_EQ(file->cursors.count, 3u);
    EXPECT_EQ(&file->current_cursor->link, file->cursors.first);
    ASSERT_EQ(command("SELECT NEXT"), 0);
    EXPECT_EQ(value_of("WHO"), "Bo");
}

// A painted table whose current record gets a new key in its cell is filled
// again, so that its rows keep the index's order; another field's change
// leaves the rows as they are.
TEST_F(Views, ANewKeyTypedInAPaintedTableRefillsItsRows) {
    make_file();
    ASSERT_EQ(command("SET TABLE : SELECT FIRST : VIEW"), 0);
    FILEOBJECT* file = window()->current_file;
    auto rows = [&] {
        std::vector<int32_t> ids;
        for (LISTNODE* n = file->cursors.first; n; n = n->next) ids.push_back(reinterpret_cast<CURSORREC*>(n)->record_id);
        return ids;
    };
    const auto before = rows();
    ASSERT_EQ(before.size(), 3u);
    const uint16_t attr = PREFS.edit_attr;
    PREFS.edit_attr = 0x02;
    MESSAGEOPTIONS |= 0x40;
    type("\tLuz\r\r");  // CITY of Al
    EXPECT_EQ(edit_record(), 1);
    EXPECT_EQ(value_of("CITY"), "Luz");
    EXPECT_EQ(rows(), before);
    type("Dd\r\r\r");  // WHO of Al: now last
    EXPECT_EQ(edit_record(), 1);
    MESSAGEOPTIONS &= uint16_t(~0x40);
    PREFS.edit_attr = attr;
    EXPECT_EQ(value_of("WHO"), "Dd");
    EXPECT_EQ(rows(), (std::vector<int32_t>{before[1], before[2], before[0]}));
}
