// The form event loop behind Process: the focus moved by keys among the
// controls of a form, typed values stored on leaving a text box, the
// controls' focus and click events, and the ways the loop ends.
#include "exchange/importexport/importexport.h"
#include "formview/forms/entry.h"
#include "objects/forms/eventloop.h"
#include "formview/forms/forms.h"
#include "formview/views.h"
#include "interp/events.h"
#include "interp/interp.h"
#include "interp_support.h"
#include "objects/objects.h"
#include "formview_support.h"
#include "formmaker.h"
#include "objects/app/app.h"
#include "objects/forms/forms.h"
#include "qxplat/controls.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/module.h"
#include "qxplat/user.h"
#include "qx/fe_recordops.h"
#include "qx/help.h"

using namespace fvtest;
using namespace qxplat;
using namespace qx::formview;
using qx::objects::forms::FORMOBJECTOFWINDOW;
using qx::objects::forms::HELDOBJECTS;

namespace {

const char* kCust =
    "NAME;TXT;20;0;0\r\n"
    "CITY;TXT;20;1;0\r\n"
    "ID;NUM IXD;9999;2;1\r\n";

class FormEvents : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
    }
    // Name and City of CUST as text boxes.
    void make_cust_form(const std::string& name) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, "City", "CUST");
        m.save("C:\\" + name + ".QXV");
    }
    void TearDown() override {
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        FileLayerTest::TearDown();
    }
    FORMINSTANCE* instance() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    qx::objects::forms::FORMOBJECTREC* form() { return qx::objects::forms::form_of_instance(instance()); }
    qx::objects::core::OBJECT* control(uint16_t n) {
        DATAOBJECT* o = nullptr;
        FINDDATANUMBER(instance()->form, n, nullptr, &o);
        return qx::objects::forms::OBOFRECORD(o);
    }
    // A customer Ann of Oslo shown in the form CUSTF.
    void open_customer() {
        ASSERT_EQ(open("CUST").code, 0);
        add(qx::records::find_open_file(CURWINDOW, "CUST"), {{"NAME", "Ann"}, {"CITY", "Oslo"}, {"ID", "5"}});
        close_all();
        make_cust_form("CUSTF");
        uint16_t r = 0;
        ASSERT_EQ(caught([&] { r = OPENFORM("CUSTF", 0, 0); }).code, 0);
        ASSERT_EQ(r, 0);
        ASSERT_NE(form(), nullptr);
    }
    std::string field_value(const char* field_name) {
        return FIELDVALUETRIMMED(field(qx::records::find_open_file(CURWINDOW, "CUST"), field_name));
    }
    static std::string clipboard() {
        std::string out;
        if (!OpenClipboard(nullptr)) return "<held>";
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            auto g = static_cast<HGLOBAL>(h);
            out = static_cast<const char*>(GlobalLock(g));
            GlobalUnlock(g);
        }
        CloseClipboard();
        return out;
    }
};

// EditCopy while a text box is edited copies the edit window's selection,
// and a posted run request ends the loop and goes on to the outer loop.
TEST_F(FormEvents, EditCopyTakesTheEditsSelectionAndARunRequestEndsTheLoop) {
    ASSERT_NO_FATAL_FAILURE(open_customer());
    const uint16_t kept = PREFS.edit_attr;
    PREFS.edit_attr |= 0x02;  // the whole text selected as the edit opens
    OBHOLDERSET(&form()->next_active, control(2));
    PostMessage(HWNDFRAME, 1125, 5044, 0);
    PostMessage(HWNDFRAME, 1137, 0, 0);
    uint16_t r = 0;
    EXPECT_EQ(caught([&] { r = FORMEVENTLOOP(); }).code, 0);
    PREFS.edit_attr = kept;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(clipboard(), "Oslo");
    // The edit ended and the request waits for the outer loop.
    EXPECT_EQ(CURWINDOW->edit_control, nullptr);
    EXPECT_FALSE(qx::objects::core::OBISEVENTPROCESS());
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, HWNDFRAME, 1137, 1137, PM_REMOVE));
}

// ProcessClear ends the focused control's edit and stores what it holds.
TEST_F(FormEvents, ClearingTheEventsStoresTheFocusedText) {
    ASSERT_NO_FATAL_FAILURE(open_customer());
    ASSERT_EQ(qx::objects::core::OBSETPROCESSSTATE(1, 1), 0);
    HELDOBJECTS held;
    EXPECT_EQ(MOVEFOCUS(0, &held, control(1), control(1), form()), 0);
    ASSERT_NE(CURWINDOW->edit_control, nullptr);
    SetWindowText(CURWINDOW->edit_control, "Bea");
    SendMessage(CURWINDOW->edit_control, EM_SETMODIFY, 1, 0);
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    EXPECT_EQ(field_value("NAME"), "Bea");
    EXPECT_EQ(CURWINDOW->edit_control, nullptr);
    EXPECT_EQ(qx::objects::core::application()->focus_count, 0);
    EXPECT_TRUE(held.objects.empty());
    qx::objects::core::OBSETPROCESSSTATE(0, 0);
}

// Focus procedures that print the control and the value it stored.
const char* kFocusProcs =
    "END\r\n"
    "SUB lostname()\r\n? \"lost Name \"; TRIM$(Name)\r\nEND SUB\r\n"
    "SUB lostcity()\r\n? \"lost City \"; TRIM$(City)\r\nEND SUB\r\n"
    "SUB gotname()\r\n? \"got Name\"\r\nEND SUB\r\n"
    "SUB gotcity()\r\n? \"got City\"\r\nEND SUB\r\n";

const char* kBind =
    "OPEN FORM \"CUSTF\" : BLANK FORM\r\n"

    "Quaxel.Forms(1).Controls(1).OnLostFocus = \"lostname\"\r\n"
    "Quaxel.Forms(1).Controls(2).OnLostFocus = \"lostcity\"\r\n";

TEST_F(FormEvents, TwoLinesTypedIntoTwoTextBoxesAreStoredAsTheFocusLeavesThem) {
    make_cust_form("CUSTF");
    write("ENTRY.QXP", std::string(kBind) + "Quaxel.Forms(1).Controls(1).SetFocus\r\nQuaxel.Process\r\n? \"not reached\"\r\n" +
                           kFocusProcs);
    Run r = run("qx30", "ENTRY.QXP", "Bob\nOslo\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "lost Name Bob\nlost City Oslo\n") << r.err;
    // With no input left the loop ends with 11 and the run fails.
    EXPECT_EQ(r.status, 1) << r.err;
}

// The order of the focus events as keys move the focus, and the ways the
// loop ends, as programs see them.
TEST_F(FormEvents, FocusEventsAndTheEndsOfTheLoop) {
    make_cust_form("CUSTF");
    const std::string got =
        "Quaxel.Forms(1).Controls(1).OnGotFocus = \"gotname\"\r\n"
        "Quaxel.Forms(1).Controls(2).OnGotFocus = \"gotcity\"\r\n";
    struct Case {
        const char* statements;
        const char* input;
        const char* out;
        int status;
        const char* err = "";
    };
    const Case cases[] = {
        // Tab stores the text, then the box loses the focus and the next one gets it;
        // Shift+Tab goes back, and Tab from the last box round to the first.
        {"Quaxel.Forms(1).Controls(1).SetFocus\r\nQuaxel.Process\r\n", "Ann{Tab}{}\n{Shift+Tab}{}\n{Tab}{}\nRome{Tab}{}\n",
         "got Name\nlost Name Ann\ngot City\nlost City \ngot Name\nlost Name Ann\ngot City\nlost City Rome\ngot Name\n", 1},
        // Process inside Process is refused: the error of the event procedure ends the loop.
        {"Quaxel.Forms(1).Controls(1).OnGotFocus = \"again\"\r\nQuaxel.Forms(1).Controls(1).SetFocus\r\n"
         "Quaxel.Process\r\n",
         "", "", 1},
        // ProcessClear outside the loop ends nothing and gives no error.
        {"Quaxel.ProcessClear\r\n? \"cleared\"\r\n", "", "cleared\n", 0},
        // With no control to focus the loop has nothing to wait for.
        {"Quaxel.Process\r\n? \"after\"\r\n", "", "", 1},
    };
    for (const Case& c : cases) {
        write("EV.QXP", std::string(kBind) + got + c.statements + kFocusProcs +
                            "SUB again()\r\nQuaxel.Process()\r\nEND SUB\r\n");
        Run r = run("qx30", "EV.QXP", c.input, "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.statements << r.err;
        EXPECT_EQ(r.status, c.status) << c.statements << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.statements << r.err;
    }
}

// The application object's key events see the loop's keys first: the
// character they hand back is the one the focused box gets, and a key a
// procedure ran for is an event (with no control focused the loop ends).
TEST_F(FormEvents, TheApplicationsKeyEventsTakeTheLoopsKeysFirst) {
    make_cust_form("CUSTF");
    const std::string keys =
        "Quaxel.OnKeyPress = \"pressed\"\r\n"
        "Quaxel.OnKeyUp = \"up\"\r\n";
    const std::string procs =
        "SUB pressed(c%)\r\n? \"press \"; c%\r\nIF c% = 97 THEN c% = 122\r\nEND SUB\r\n"
        "SUB up(k%, s%)\r\nIF k% = 9 THEN ? \"up Tab\"\r\nEND SUB\r\n";
    const struct {
        const char* statements;
        const char* input;
        const char* out;
        int status;
    } cases[] = {
        // a becomes z in the box; Tab stores what the box holds.
        {"Quaxel.Forms(1).Controls(1).SetFocus\r\nQuaxel.Process\r\n", "bab{Tab}{}\n",
         "press 98\npress 97\npress 98\nlost Name bzb\nup Tab\n", 1},
        // Without a focused control the key's procedure is the event that ends Process.
        {"Quaxel.Process\r\n? \"after\"\r\n", "q{}\n", "press 113\nafter\n", 0},
    };
    for (const auto& c : cases) {
        write("KEYS.QXP", std::string(kBind) + keys + c.statements + kFocusProcs + procs);
        Run r = run("qx30", "KEYS.QXP", c.input, "QX_DISPLAY=headless");
        EXPECT_EQ(r.out, c.out) << c.statements << r.err;
        EXPECT_EQ(r.status, c.status) << c.statements << r.err;
    }
}

// Escape while the frame is in help mode only leaves help mode: the text
// typed so far stays in the box, and Tab stores it.
TEST_F(FormEvents, EscapeInHelpModeLeavesHelpModeOnly) {
    ASSERT_NO_FATAL_FAILURE(open_customer());
    const uint16_t kept = PREFS.edit_attr;
    PREFS.edit_attr &= uint16_t(~0x02);  // the caret after the text
    OBHOLDERSET(&form()->next_active, control(1));
    if (!headless::virtual_time()) headless::use_virtual_time(1000);
    uint32_t t = headless::time_now();
    for (char c : std::string("Bo")) headless::char_at(t += 10, uint8_t(c));
    headless::press_at(t += 10, VK_ESCAPE);
    headless::press_at(t += 10, VK_TAB);
    SETHELPMODE(HWNDFRAME, 1);
    uint16_t r = 0;
    EXPECT_EQ(caught([&] { r = FORMEVENTLOOP(); }).code, 0);
    PREFS.edit_attr = kept;
    EXPECT_EQ(r, 11) << "the input ran out";
    EXPECT_EQ(INHELPMODE(HWNDFRAME), 0);
    EXPECT_EQ(field_value("NAME"), "AnnBo");
}

// An Alt mnemonic focuses the check box its caption names and clicks it.
TEST_F(FormEvents, AnAltMnemonicFocusesItsButtonAndClicksIt) {
    write("MN.QXP",
          "GLOBAL V$, N$\r\n"
          "SET FORM USING 2\r\n"
          "CREATE FORM \"MN\", 400, 300\r\n"
          "ADD FORM 7, 10, 10, 100, 20, N$\r\n"
          "ADD FORM 9, 10, 50, 80, 24, V$, 0, \"Y\", \"N\", \"&Vip\"\r\n"
          "FORM 1\r\n"
          "Quaxel.Forms(1).Controls(1).OnLostFocus = \"lost\"\r\n"
          "Quaxel.Forms(1).Controls(2).OnGotFocus = \"got\"\r\n"
          "Quaxel.Forms(1).Controls(2).OnClick = \"clicked\"\r\n"
          "Quaxel.Forms(1).Controls(1).SetFocus\r\n"
          "Quaxel.Process\r\n"
          "END\r\n"
          "SUB lost()\r\n? \"lost \"; N$\r\nEND SUB\r\n"
          "SUB got()\r\n? \"got\"\r\nEND SUB\r\n"
          "SUB clicked()\r\n? \"clicked \"; V$\r\nEND SUB\r\n");
    Run r = run("qx30", "MN.QXP", "Bo{Alt+V}{}\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "lost Bo\ngot\nclicked Y\n") << r.err;
    // A character that no caption names changes nothing.
    r = run("qx30", "MN.QXP", "Bo{Alt+Q}{}\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "") << r.err;
}

// The windows of running forms follow the process state: while a program
// runs outside a data-entry process only the current one stays enabled,
// and the program's end gives them back.
TEST_F(FormEvents, RunningFormWindowsFollowTheProcessState) {
    using namespace qx::objects::core;
    open_customer();
    WINDOWCONTEXT* shown = CURWINDOW;
    ASSERT_TRUE(shown->window && FORMOBJECTOFWINDOW(shown));
    ASSERT_EQ(MDIMODE, 1);
    uint16_t& running = qx::interp::g_run.program_running;
    running = 1;
    OBENABLEFORMWINDOWS(0);
    EXPECT_TRUE(IsWindowEnabled(shown->window));  // the current window
    CURWINDOW = nullptr;
    struct Step {
        const char* what;
        uint16_t (*change)();
        bool enabled;
    };
    const Step steps[] = {
        {"a program runs", [] { OBENABLEFORMWINDOWS(0); return uint16_t(0); }, false},
        {"data entry", [] { return OBSETPROCESSSTATE(1, 1); }, true},
        {"kept only while no program runs", [] { OBENABLEFORMWINDOWS(1); return uint16_t(0); }, false},
        {"flag cleared", [] { OBENABLEFORMWINDOWS(2); return uint16_t(0); }, true},
        {"data entry over", [] { return OBSETPROCESSSTATE(0, 0); }, false},
        {"the program ended", [] {
             qx::interp::g_run.program_running = 0;
             OBENABLEFORMWINDOWS(0);
             return uint16_t(0);
         }, true},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(s.change(), 0) << s.what;
        EXPECT_EQ(IsWindowEnabled(shown->window) != 0, s.enabled) << s.what;
    }
    CURWINDOW = shown;
    running = 0;
}

// Backspace held with a click, while no program runs, ends an event process
// left running; the click is posted again for the form event loop.
TEST_F(FormEvents, BackspaceAndAClickEscapeAnEventProcessLeftRunning) {
    using namespace qx::objects::core;
    open_customer();
    MSG click{};
    click.hwnd = CURWINDOW->window;
    click.message = WM_LBUTTONDOWN;
    click.wParam = MK_LBUTTON;
    click.lParam = MAKELPARAM(2, 2);
    ASSERT_EQ(OBSETPROCESSSTATE(1, 0), 0);
    EXPECT_FALSE(OBPROCESSESCAPE(&click));  // Backspace is not held
    BYTE keys[256] = {};
    keys[VK_BACK] = 0x80;
    SetKeyboardState(keys);
    qx::interp::g_run.program_running = 1;
    EXPECT_FALSE(OBPROCESSESCAPE(&click));  // a program runs
    qx::interp::g_run.program_running = 0;
    EXPECT_TRUE(OBPROCESSESCAPE(&click));
    EXPECT_FALSE(OBISEVENTPROCESS());
    EXPECT_FALSE(OBISDATAENTRYPROCESS());
    // Without an event process a click is left to the loop.
    EXPECT_FALSE(OBPROCESSESCAPE(&click));
    keys[VK_BACK] = 0;
    SetKeyboardState(keys);
}

}  // namespace

namespace {

// Tab from the last shown row of a detail block moves the block by a row
// and focuses the new row's first control, after the row's text is stored.
TEST_F(FormEvents, TabFromTheLastRowOfABlockMovesItByARow) {
    make("ORDERS", "CUSTID;NUM IXD;9999;0;0\r\nITEM;TXT;20;1;0\r\n");
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(qx::records::find_open_file(CURWINDOW, "CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    for (const char* item : {"a", "b", "c", "d"})
        add(qx::records::find_open_file(CURWINDOW, "ORDERS"), {{"CUSTID", "5"}, {"ITEM", item}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3, 1, "ORD");
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\MF.QXV");
    }
    write("ROWS.QXP",
          "OPEN FORM \"MF\"\r\n"
          "Quaxel.Forms(1).Controls(5).OnGotFocus = \"got\"\r\n"
          "Quaxel.Forms(1).Controls(5).OnLostFocus = \"lost\"\r\n"
          "Quaxel.Forms(1).Controls(5).SetFocus\r\n"
          "Quaxel.Process\r\n"
          "END\r\n"
          "SUB got()\r\n? \"got \"; TRIM$(Item)\r\nEND SUB\r\n"
          "SUB lost()\r\n? \"lost \"; TRIM$(Item)\r\nEND SUB\r\n");
    Run r = run("qx30", "ROWS.QXP", "X{Tab}{}\nQ{Tab}{}\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "got b\nlost bX\ngot a\nlost aQ\ngot \n") << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
}

}  // namespace

namespace {

// An unlinked block whose last row holds the file's last record does not
// move: Tab from that row goes on round to the first control.
TEST_F(FormEvents, TabFromTheLastRecordOfAnUnlinkedBlockGoesOnAsUsual) {
    ASSERT_EQ(open("CUST").code, 0);
    for (const char* name : {"a", "b", "c"}) add(qx::records::find_open_file(CURWINDOW, "CUST"), {{"NAME", name}});
    close_all();
    {
        FormMaker m;
        DATAOBJECT* name = m.add(FT_TEXTBOX, "Name", "CUST");
        m.block({name}, 3, 1, "ROWS");
        m.save("C:\\UB.QXV");
    }
    write("UB.QXP",
          "OPEN FORM \"UB\"\r\n"
          "Quaxel.Forms(1).Controls(2).OnGotFocus = \"got\"\r\n"
          "Quaxel.Forms(1).Controls(4).OnLostFocus = \"lost\"\r\n"
          "Quaxel.Forms(1).Controls(4).SetFocus\r\n"
          "Quaxel.Process\r\n"
          "END\r\n"
          "SUB got()\r\n? \"got \"; TRIM$(Name)\r\nEND SUB\r\n"
          "SUB lost()\r\n? \"lost \"; TRIM$(Name)\r\nEND SUB\r\n");
    Run r = run("qx30", "UB.QXP", "{Tab}{}\n", "QX_DISPLAY=headless");
    // The rows show c, b, a: nothing follows a.
    EXPECT_EQ(r.out, "lost a\ngot c\n") << r.err;
}

}  // namespace

namespace {

// A text box bound to a field of a file without a current record makes a
// new record as it takes the focus, showing the fields' initial values;
// left unchanged the record goes again, and what is typed keeps it.
TEST_F(FormEvents, TheFocusMakesANewRecordThatIsKeptOnlyWhenTyped) {
    make("CUST",
         "NAME;TXT;20;0;0\r\n"
         "CITY;TXT CON;20;1;0>\r\n FRM \"Oslo\"\r\n"
         "ID;NUM IXD;9999;2;1\r\n");
    make_cust_form("CUSTF");
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUSTF", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    FILEOBJECT* cust = qx::records::find_open_file(CURWINDOW, "CUST");
    ASSERT_NE(cust, nullptr);
    auto binding = [&](uint16_t n) {
        DATAOBJECT* o = nullptr;
        FINDDATANUMBER(instance()->form, n, nullptr, &o);
        return object_binding(o);
    };
    auto shown = [&](uint16_t n) {
        BINDINGNODE* b = binding(n);
        return b->value_held && b->value_text ? std::string(b->value_text, b->value_length) : std::string();
    };
    EXPECT_EQ(shown(2), "");
    ASSERT_EQ(qx::objects::core::OBSETPROCESSSTATE(1, 1), 0);
    HELDOBJECTS held;
    EXPECT_EQ(MOVEFOCUS(0, &held, control(1), control(1), form()), 0);
    EXPECT_EQ(cust->current_cursor->record_id, 0);
    EXPECT_EQ(shown(2), "Oslo");
    EXPECT_TRUE(binding(1)->binding.flags & DBF_NEWRECORD);
    // Left without a key: no record again; the next box makes its own.
    EXPECT_EQ(MOVEFOCUS(0, &held, control(2), control(2), form()), 0);
    EXPECT_EQ(cust->current_cursor->record_id, 0);
    EXPECT_TRUE(binding(2)->binding.flags & DBF_NEWRECORD);
    EXPECT_EQ(shown(2), "Oslo");
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    EXPECT_EQ(cust->current_cursor->record_id, 0);
    EXPECT_EQ(shown(2), "");
    EXPECT_FALSE(binding(1)->binding.flags & DBF_NEWRECORD);
    EXPECT_EQ(FORMHASCHANGES(), 0);
    uint32_t written = 0;
    EXPECT_EQ(caught([&] { SAVEFORMRECORDSEX(0, &written); }).code, 0);
    EXPECT_EQ(written, 0u);
    // Typed into: the record stays pending with its id and is written.
    EXPECT_EQ(MOVEFOCUS(0, &held, control(1), control(1), form()), 0);
    EXPECT_EQ(qx::objects::forms::OBIFALIVE(form()->focused), control(1));
    ASSERT_NE(CURWINDOW->edit_control, nullptr);
    SetWindowText(CURWINDOW->edit_control, "Bea");
    SendMessage(CURWINDOW->edit_control, EM_SETMODIFY, 1, 0);
    EXPECT_EQ(MOVEFOCUS(0, &held, control(2), control(2), form()), 0);
    EXPECT_LT(cust->current_cursor->record_id, 0);
    EXPECT_FALSE(binding(1)->binding.flags & DBF_NEWRECORD);
    EXPECT_FALSE(binding(2)->binding.flags & DBF_NEWRECORD);
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    EXPECT_NE(FORMHASCHANGES(), 0);
    EXPECT_EQ(caught([&] { SAVEFORMRECORDSEX(0, &written); }).code, 0);
    EXPECT_EQ(written, 1u);
    ASSERT_EQ(caught([&] { READRECORD(cust, nullptr, nullptr, RD_FIRST); }).code, 0);
    EXPECT_EQ(field_value("NAME"), "Bea");
    EXPECT_EQ(field_value("CITY"), "Oslo");
    EXPECT_TRUE(held.objects.empty());
    qx::objects::core::OBSETPROCESSSTATE(0, 0);
}

}  // namespace

namespace {

// A record the focus made that an event procedure then filled is kept
// when the control is left without a key.
TEST_F(FormEvents, ARecordFilledMeanwhileIsKeptWhenTheControlIsLeft) {
    make_cust_form("CUSTF");
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUSTF", 0, 0); }).code, 0);
    FILEOBJECT* cust = qx::records::find_open_file(CURWINDOW, "CUST");
    ASSERT_EQ(qx::objects::core::OBSETPROCESSSTATE(1, 1), 0);
    HELDOBJECTS held;
    EXPECT_EQ(MOVEFOCUS(0, &held, control(1), control(1), form()), 0);
    ASSERT_EQ(cust->current_cursor->record_id, 0);
    ASSERT_EQ(caught([&] { SETFIELDFROMTEXT(field(cust, "CITY"), "Rome", 4); }).code, 0);
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    EXPECT_LT(cust->current_cursor->record_id, 0);
    EXPECT_EQ(field_value("CITY"), "Rome");
    EXPECT_NE(FORMHASCHANGES(), 0);
    qx::objects::core::OBSETPROCESSSTATE(0, 0);
}

}  // namespace

namespace {

// A form that locks on entry locks the record of the row a control takes
// the focus in; one that does not locks nothing.
TEST_F(FormEvents, LocksOnEntryTakeTheRowsRecord) {
    make("ORDERS", "CUSTID;NUM IXD;9999;0;0\r\nITEM;TXT;20;1;0\r\n");
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS").code, 0);
    add(qx::records::find_open_file(CURWINDOW, "CUST"), {{"NAME", "Ann"}, {"ID", "5"}});
    for (const char* item : {"a", "b"}) add(qx::records::find_open_file(CURWINDOW, "ORDERS"), {{"CUSTID", "5"}, {"ITEM", item}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3, 1, "ORD");
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save("C:\\MF.QXV");
    }
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("MF", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    FILEOBJECT* orders = qx::records::find_open_file(CURWINDOW, "ORDERS");
    auto locked = [&] {
        int n = 0;
        for (LISTNODE* e = orders->entries.first; e; e = e->next)
            if (reinterpret_cast<RECENTRY*>(e)->lock_count) ++n;
        return n;
    };
    ASSERT_EQ(qx::objects::core::OBSETPROCESSSTATE(1, 1), 0);
    HELDOBJECTS held;
    EXPECT_EQ(MOVEFOCUS(0, &held, control(3), control(3), form()), 0);
    EXPECT_EQ(locked(), 0);
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    form()->auto_locking = 1;
    EXPECT_EQ(MOVEFOCUS(0, &held, control(3), control(3), form()), 0);
    EXPECT_EQ(locked(), 1);
    EXPECT_EQ(orders->current_cursor->entry->lock_count, 1);
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    form()->auto_locking = 0;
    qx::objects::core::OBSETPROCESSSTATE(0, 0);
}

}  // namespace

namespace {

// The mail poll while Process runs: the poll timer the MailBox arms fires in
// the loop, which asks the test mail library (beside the test program) for
// the unread count; more mail than before queues OnMailReceived.
TEST_F(FormEvents, ThePollTimerInTheLoopQueuesTheMailEvent) {
    ASSERT_NO_FATAL_FAILURE(open_customer());
    ::setenv("QXMAIL_INIT", "1", 1);
    struct Unbind {
        ~Unbind() {
            qx::objects::end_mail();
            FLUSHALLEVENTS();
            UNLOADMAILLIBRARY();
            ::unsetenv("QXMAIL_INIT");
        }
    } unbind;
    ASSERT_EQ(LOADMAILLIBRARY(), 0);
    ASSERT_NE(MAILLIBRARY, nullptr);
    auto set_unread = reinterpret_cast<void (*)(uint16_t)>(
        GetProcAddress(MAILLIBRARY->module, "MAILTESTSETUNREAD"));
    ASSERT_NE(set_unread, nullptr);
    set_unread(2);
    if (!headless::virtual_time()) headless::use_virtual_time(1000);
    // A key a minute later ends the loop should the mail not come.
    headless::char_at(headless::time_now() + 60000, uint8_t('k'));
    const auto r = interptest::run_program({
        "Quaxel.MailBox.Logon(\"Zed\", \"secret\")",
        "Quaxel.MailBox.OnMailReceived = \"mail\"",
        "Quaxel.OnKeyPress = \"pressed\"",
        "Quaxel.MailBox.PollTime = 5",
        "Quaxel.Process",
        "? \"after\"",
        "END",
        "SUB mail()",
        "? \"mail \"; Quaxel.MailBox.UnreadMessageCount",
        "END SUB",
        "SUB pressed(c%)",
        "? \"no mail\"",
        "END SUB",
    });
    headless::clear_input();
    EXPECT_EQ(r.output, "mail 2\nafter\n") << r.text;
}

}  // namespace
