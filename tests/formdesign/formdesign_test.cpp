// The outside form designer and form builder with the libraries of the
// tests beside the test program: the calls by ordinal, the report's program
// the designer writes, Save Report As, and the forms the builder lays out.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/queryhost/buffers.h"
#include "formmaker.h"
#include "formview/forms/designer.h"
#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview_support.h"
#include "interp/events.h"
#include "interp/interp.h"
#include "interp/recorder.h"
#include "interp_support.h"
#include "objects/core/core.h"
#include "objects/forms/forms.h"
#include "qx/reqdlg.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "qxplat/module.h"
#include "shell/commands.h"
#include "shell/utilhooks.h"

namespace {

namespace fs = std::filesystem;
using namespace fvtest;

std::vector<std::string> g_names;  // the names the Save As dialog answers, in turn
std::vector<std::string> g_asked;  // the names the dialog was opened with

int16_t answer_name(AUTODLGREQUEST* r) {
    g_asked.push_back(r->text);
    if (g_names.empty()) return 0;
    std::strcpy(r->text, g_names.front().c_str());
    g_names.erase(g_names.begin());
    return 1;
}

class FormDesign : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        for (const char* v : {"QXFRED_ANSWER", "QXFRED_PROGRAM", "QXFRBL_ANSWER", "QXFRBL_ERROR", "QXFRBL_INIT"})
            ::unsetenv(v);
        g_names.clear();
        g_asked.clear();
        make("CUST", "NAME;TXT;20;0;0\r\nID;NUM IXD;9999;1;1\r\n");
        std::ofstream(dir() / "win" / "QXFRCTRL.INI") << "[Builder]\n";
        qx::shell::utility_hooks().generic_request = answer_name;
    }
    void TearDown() override {
        qx::shell::utility_hooks().generic_request = nullptr;
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        if (REPORTFORM) caught([] { CLOSEREPORTFORM(0); });
        caught([] { FREEREPORTQUERY(); });
        qx::formview::unload_form_designer();
        qx::formview::unload_form_builder();
        FileLayerTest::TearDown();
    }
    template <typename T>
    static T entry(void* module, const char* name) {
        return module ? reinterpret_cast<T>(qxplat::GetProcAddress(reinterpret_cast<uintptr_t>(module), name))
                      : nullptr;
    }
    std::string designer_log() {
        auto f = entry<const char* (*)(int)>(FORMDESIGNLIB(), "QXFREDTESTLOG");
        return f ? f(1) : "(not loaded)";
    }
    std::string builder_log() {
        char program[260] = {};
        qxplat::GetModuleFileName(0, program, sizeof program);
        std::string path = program;
        path = path.substr(0, path.find_last_of('\\') + 1) + "QXFRBL30.DLL";
        const qxplat::HINSTANCE m = qxplat::LoadLibrary(path.c_str());
        if (m < 32) return "(not loaded)";
        auto f = reinterpret_cast<const char* (*)(int)>(qxplat::GetProcAddress(m, "QXFRBLTESTLOG"));
        std::string out = f ? f(1) : "(no log)";
        qxplat::FreeLibrary(m);
        return out;
    }
    // A form on CUST saved as name.
    void make_form(const std::string& path, bool report) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path, report);
    }
    static uint16_t command(uint16_t id) {
        return qx::interp::catch_errors(0x41FF, [&] { DOMENUCOMMAND(HWNDFRAME, id, 0); });
    }
    FORMINSTANCE* window_form() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    // The report REP on CUST, open as the report form with a designer query.
    void open_report() {
        make_form("C:\\REP.QXV", true);
        uint16_t r = 0;
        ASSERT_EQ(caught([&] { r = OPENREPORTFORM("REP", 0); }).code, 0);
        ASSERT_EQ(r, 0);
        QUERYRECORD* q = nullptr;
        ASSERT_EQ(QRYNEWQUERY(&qx::exchange::g_buffers.queries, QK_QUERY, &q, qx::host::query_report_host()), 0);
        qx::exchange::g_buffers.report_query = q;
        ASSERT_EQ(SETUPREPORTQUERY(q, qx::host::query_report_host()), 0);
    }
    std::string text_of(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// The designer is loaded once and called by ordinal 4 with the window's
// form and its context; without a form the answer is 41, a form locked
// against design gives 6.
TEST_F(FormDesign, TheDesignerOpensOnTheWindowsForm) {
    EXPECT_EQ(DESIGNFORM("", CURWINDOW), 41);
    make_form("C:\\CUST.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUST", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(designer_log(), "init\n");
    EXPECT_EQ(DESIGNFORM("C:\\CUST.QXV", CURWINDOW), 0);
    EXPECT_EQ(designer_log(), "design [C:\\CUST.QXV] window form 0\n");
    // A changed form is bound to its files again and stays the window's.
    ::setenv("QXFRED_ANSWER", "1", 1);
    FORMINSTANCE* fi = window_form();
    EXPECT_EQ(DESIGNFORM("", CURWINDOW), 0);
    EXPECT_EQ(window_form(), fi);
    EXPECT_NE(fi->bindings, nullptr);
    uint16_t flags = 0;
    FORMFLAGS(fi->form, &flags, 1);
    flags |= FF_RESTRICTED;
    FORMFLAGS(fi->form, &flags, 2);
    EXPECT_EQ(DESIGNFORM("", CURWINDOW), 6);
    EXPECT_EQ(designer_log(), "design [] window form 0\n");
}

// While data entry runs in the window's form the designer is refused (505);
// the timer asks for it from inside the entry's wait.
TEST_F(FormDesign, TheDesignerIsRefusedWhileTheFormIsEntered) {
    make_form("C:\\CUST.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUST", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    qxplat::headless::use_virtual_time(qxplat::headless::time_now());
    static uint16_t during = 0;
    during = 0;
    qxplat::SetTimer(nullptr, 0, 10, [](qxplat::HWND, qxplat::UINT, qxplat::UINT id, qxplat::DWORD) {
        qxplat::KillTimer(nullptr, id);
        during = DESIGNFORM("", CURWINDOW);
        qxplat::headless::press_at(qxplat::headless::time_now() + 10, qxplat::VK_ESCAPE);
    });
    FORMINSTANCE* fi = window_form();
    DATAOBJECT* first = nullptr;
    FINDDATANUMBER(fi->form, 1, nullptr, &first);
    ASSERT_NE(first, nullptr);
    uint16_t changed = 0;
    caught([&] { ENTERFORMDATA(first, 0, 0, 1, &changed); });
    EXPECT_EQ(during, 505);
    EXPECT_EQ(designer_log().find("design"), std::string::npos);
    // After the entry the designer opens.
    EXPECT_EQ(DESIGNFORM("", CURWINDOW), 0);
}

// While the designer has the window's form the window is in form-design
// state: the form is not freed (471), neither by CLOSE FORM nor by its Form
// object, and no control takes the focus; while it has the report form,
// the report stays (478) and the window's own form may go. The state ends
// with the design call.
TEST_F(FormDesign, TheFormInTheDesignerIsHeld) {
    make_form("C:\\CUST.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUST", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(LOADFORMDESIGNER(), 0);
    auto during = entry<void (*)(void (*)(void*), void*)>(FORMDESIGNLIB(), "QXFREDTESTDURING");
    ASSERT_NE(during, nullptr);
    struct Seen {
        bool state = false, own_form = false;
        uint16_t freed = 0, removed = 0, closed = 0, report_freed = 0, report_removed = 0, focused = 0;
        FORMINSTANCE* kept = nullptr;
    } seen;
    during(
        [](void* data) {
            auto* s = static_cast<Seen*>(data);
            s->state = window_in_design(CURWINDOW);
            s->own_form = qx::formview::form_in_designer(CURWINDOW);
            FORMINSTANCE* fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
            s->freed = FREEFORMINSTANCE(qx::formview::window_slot(CURWINDOW));
            // A form that was not held is gone now.
            fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
            DATAOBJECT* first = nullptr;
            if (fi) FINDDATANUMBER(fi->form, 1, nullptr, &first);
            s->focused = first ? qx::objects::forms::OBFORMFOCUSTO(fi, first, 1) : 0;
            s->report_freed = REPORTFORM ? FREEFORMINSTANCE(&REPORTFORM) : 0;
            s->report_removed = REPORTFORM && REPORTFORM->form_object ? REPORTFORM->form_object->Remove() : 0;
            s->removed = fi && fi->form_object ? fi->form_object->Remove() : 0;
            s->closed = CURWINDOW->form ? caught([] { CLOSEFORM(0); }).code : 0;
            s->kept = static_cast<FORMINSTANCE*>(CURWINDOW->form);
        },
        &seen);
    FORMINSTANCE* fi = window_form();
    EXPECT_EQ(DESIGNFORM("", CURWINDOW), 0);
    EXPECT_TRUE(seen.state);
    EXPECT_TRUE(seen.own_form);
    EXPECT_EQ(seen.freed, 471);
    EXPECT_EQ(seen.closed, 471);
    EXPECT_EQ(seen.removed, 471);
    EXPECT_EQ(seen.focused, 471);
    EXPECT_EQ(seen.kept, fi);
    EXPECT_FALSE(window_in_design(CURWINDOW));

    open_report();
    seen = Seen{};
    FORMINSTANCE* report = REPORTFORM;
    EXPECT_EQ(DESIGNREPORT("", qx::exchange::g_buffers.report_query, 0, CURWINDOW), 0);
    EXPECT_TRUE(seen.state);
    EXPECT_FALSE(seen.own_form);
    EXPECT_EQ(seen.report_freed, 478);
    EXPECT_EQ(seen.report_removed, 478);
    EXPECT_EQ(seen.focused, 0);
    EXPECT_EQ(REPORTFORM, report);
    // The window's own form was not in the designer: its object removed it.
    EXPECT_EQ(seen.removed, 0);
    EXPECT_EQ(seen.kept, nullptr);
    EXPECT_FALSE(window_in_design(CURWINDOW));
    during(nullptr, nullptr);
}

// The window's scroll events are held back while it is in form-design
// state, and raised again after; meanwhile a program cannot make it the
// window its statements work on (SetQXLWindow: 471).
TEST_F(FormDesign, NoScrollEventsWhileTheFormIsDesigned) {
    interptest::set_up();
    make_form("C:\\CUST.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUST", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    static const auto scroll = [] {
        return interptest::run_program({"Quaxel.Window.OnScrollV = \"Scrolled\"",
                                        "Quaxel.Window.ScrollV = 30", "WAIT FOR 1", "? \"end\"", "END",
                                        "SUB Scrolled()", "? \"scrolled\"", "END SUB"});
    };
    const auto first = scroll();
    ASSERT_NE(first.output.find("scrolled"), std::string::npos) << first.output << first.code;
    ASSERT_EQ(LOADFORMDESIGNER(), 0);
    auto during = entry<void (*)(void (*)(void*), void*)>(FORMDESIGNLIB(), "QXFREDTESTDURING");
    ASSERT_NE(during, nullptr);
    std::string designing;
    during(
        [](void* data) {
            *static_cast<std::string*>(data) =
                scroll().output +
                interptest::run_program({"ON ERROR GOTO t", "DIM a AS ViewWindow", "SET a = Quaxel.Window",
                                         "Quaxel.SetQXLWindow(a)", "END",
                                         "t: ? \"err\"; ERRNO", "END"})
                    .output;
        },
        &designing);
    EXPECT_EQ(DESIGNFORM("", CURWINDOW), 0);
    during(nullptr, nullptr);
    EXPECT_EQ(designing.find("scrolled"), std::string::npos) << designing;
    EXPECT_NE(designing.find("end"), std::string::npos) << designing;
    // Nor can a program make it the current window.
    EXPECT_NE(designing.find("err471"), std::string::npos) << designing;
    EXPECT_NE(scroll().output.find("scrolled"), std::string::npos);
}

// ModifyForm runs the designer with the form's name; ModifyReport with the
// report's query.
TEST_F(FormDesign, ModifyCommandsRunTheDesigner) {
    EXPECT_EQ(command(5025), 475);
    EXPECT_EQ(command(5026), 464);
    make_form("C:\\CUST.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUST", 0, 0); }).code, 0);
    EXPECT_EQ(command(5025), 0);
    open_report();
    EXPECT_EQ(command(5026), 0);
    EXPECT_EQ(designer_log(), "init\ndesign [C:\\CUST.QXV] window form 0\ndesign [] window form query 0\n");
}

// Blank Form makes an empty form in the window and opens the designer on
// it; Blank Report an empty report form named UNTITLED with a new query,
// the designer given "/r ".
TEST_F(FormDesign, BlankFormAndBlankReport) {
    ASSERT_EQ(command(5004), 0);
    ASSERT_NE(window_form(), nullptr);
    ASSERT_EQ(command(5006), 0);
    ASSERT_TRUE(REPORTFORM);
    char name[80] = {};
    GETFORMNAME(REPORTFORM->form, name, sizeof name);
    EXPECT_STREQ(name, "C:\\UNTITLED.QXV");
    EXPECT_NE(qx::exchange::g_buffers.report_query, nullptr);
    EXPECT_EQ(designer_log(), "init\ndesign [] window form 0\ndesign [/r ] window form query 0\n");
}

// Save Report As refuses "UNTITLED" with 216 and asks again; the designer
// prepares the query, writes its data into the form file and the report's
// program beside it; the save is recorded.
TEST_F(FormDesign, SaveReportAsWithTheDesigner) {
    open_report();
    g_names = {"UNTITLED", "SALES"};
    std::vector<std::string> lines;
    const uint16_t e = qx::interp::catch_errors(0x41FF, [&] { EXPECT_EQ(SAVEREPORTAS(REPORTFORM), 0); });
    EXPECT_EQ(e, 0);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0], "REP");  // the base name
    const auto boxes = qxplat::headless::message_box_log();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().find("Invalid macro name"), std::string::npos) << boxes.front();
    EXPECT_TRUE(fs::exists(dir() / "SALES.QXV"));
    EXPECT_EQ(text_of(dir() / "SALES.QXP"), "REM SALES\r\n? \"report SALES\"\r\n");
    EXPECT_EQ(designer_log(), "init\nprepare query\nhostdata C:\\SALES.QXV\nprogram SALES 16 query\n");
    char name[80] = {};
    GETFORMNAME(REPORTFORM->form, name, sizeof name);
    EXPECT_STREQ(name, "C:\\SALES.QXV");
    // Cancelled: 11, nothing written.
    EXPECT_EQ(SAVEREPORTAS(REPORTFORM), 11);
}

// A report form saved with the designer's data loads through the
// designer's reader: a new report query, kept, the group option word read
// back, and the designer's set-up called; a report form without that data
// keeps no query and is not set up; a failing set-up fails the open and
// leaves no report form.
TEST_F(FormDesign, AReportLoadsThroughTheDesigner) {
    open_report();
    *qx::formview::report_group_option() = 48;
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = SAVEFORMTOFILE(REPORTFORM, "REP"); }).code, 0);
    ASSERT_EQ(r, 0);
    ASSERT_EQ(caught([] { CLOSEREPORTFORM(0); }).code, 0);
    FREEREPORTQUERY();
    *qx::formview::report_group_option() = 16;
    designer_log();
    ASSERT_EQ(caught([&] { r = OPENREPORTFORM("REP", 0); }).code, 0);
    EXPECT_EQ(r, 0);
    EXPECT_NE(qx::exchange::g_buffers.report_query, nullptr);
    EXPECT_EQ(*qx::formview::report_group_option(), 48);
    EXPECT_EQ(designer_log(), "read 7000 query report\nsetup block query form 48 host file\n");

    ASSERT_EQ(caught([] { CLOSEREPORTFORM(0); }).code, 0);
    make_form("C:\\PLAIN.QXV", true);
    ASSERT_EQ(caught([&] { r = OPENREPORTFORM("PLAIN", 0); }).code, 0);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(REPORTFORM);
    EXPECT_EQ(qx::exchange::g_buffers.report_query, nullptr);
    EXPECT_EQ(designer_log(), "");

    ASSERT_EQ(caught([] { CLOSEREPORTFORM(0); }).code, 0);
    ::setenv("QXFRED_SETUP", "52", 1);
    caught([&] { r = OPENREPORTFORM("REP", 0); });
    ::unsetenv("QXFRED_SETUP");
    EXPECT_EQ(r, 52);
    EXPECT_FALSE(REPORTFORM);
    EXPECT_EQ(qx::exchange::g_buffers.report_query, nullptr);
}

// A designer that fails to write the program leaves the program that was
// there, and no temporary file; the form file is written.
TEST_F(FormDesign, AFailedProgramLeavesTheOldOne) {
    open_report();
    std::ofstream(dir() / "REP.QXP") << "OLD\r\n";
    ::setenv("QXFRED_PROGRAM", "52", 1);
    uint16_t r = 0;
    caught([&] { r = SAVEFORMTOFILE(REPORTFORM, "REP"); });
    EXPECT_EQ(r, 52);
    EXPECT_EQ(text_of(dir() / "REP.QXP"), "OLD\r\n");
    for (const auto& f : fs::directory_iterator(dir())) EXPECT_NE(f.path().extension(), ".TMP") << f.path();
    ::unsetenv("QXFRED_PROGRAM");
    caught([&] { r = SAVEFORMTOFILE(REPORTFORM, "REP"); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(text_of(dir() / "REP.QXP"), "REM REP\r\n? \"report REP\"\r\n");
}

// A report without fields gives 466, to Save Report As and to the program
// generation.
TEST_F(FormDesign, AReportWithoutFields) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, nullptr, nullptr);
        m.save("C:\\EMPTY.QXV", true);
    }
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENREPORTFORM("EMPTY", 0); }).code, 0);
    ASSERT_EQ(r, 0);
    EXPECT_EQ(SAVEREPORTAS(REPORTFORM), 466);
    EXPECT_EQ(GENERATEREPORTPROGRAM(), 466);
    EXPECT_EQ(command(5022), 466);
}

// The generated program opens as a program named after the report; over a
// changed one of that name 21058 is asked, and No keeps it.
TEST_F(FormDesign, GenerateReportProgram) {
    open_report();
    uint16_t r = 0;
    caught([&] { r = GENERATEREPORTPROGRAM(); });
    ASSERT_EQ(r, 0);
    PROGRAMRECORD* p = qx::interp::g_run.program;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->file.path, "C:\\REP.QXP");
    EXPECT_GE(p->lines.count, 3u);
    p->file.flags |= NFL_CHANGED;
    qxplat::headless::message_box_script({qxplat::IDNO});
    caught([&] { r = GENERATEREPORTPROGRAM(); });
    EXPECT_EQ(r, 0);
    const auto boxes = qxplat::headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Replace modified file?"), std::string::npos);
    EXPECT_TRUE(p->file.flags & NFL_CHANGED);
}

// The builder: 118 shows the new form in the window, 119 opens the designer
// on it; the record carries the settings file, the entries and the mode.
TEST_F(FormDesign, TheBuilderMakesANewForm) {
    ASSERT_EQ(open("CUST").code, 0);
    const std::string settings = "C:\\WIN\\QXFRCTRL.INI";
    ASSERT_EQ(caught([] { NEWFORMWITHBUILDER(CURWINDOW); }).code, 0);
    ASSERT_NE(window_form(), nullptr);
    const std::string log = builder_log();
    EXPECT_EQ(log.substr(0, 15), "init 1\nrun mode") << log;
    EXPECT_NE(log.find("entries window\nend\nfree\nfree\nprepare "), std::string::npos) << log;
    EXPECT_NE(log.find(" metrics\nbuild form\n"), std::string::npos) << log;
    EXPECT_NE(log.find("QXFRCTRL.INI"), std::string::npos) << log;
    EXPECT_EQ(designer_log(), "init\n");
    ::setenv("QXFRBL_ANSWER", "119", 1);
    ASSERT_EQ(caught([] { NEWFORMWITHBUILDER(CURWINDOW); }).code, 0);
    EXPECT_EQ(designer_log(), "design [] window form 0\n");
    // Anything else ends with the builder's error word; nothing is made.
    caught([] { CLOSEFORM(0); });
    ::setenv("QXFRBL_ANSWER", "2", 1);
    ::setenv("QXFRBL_ERROR", "7", 1);
    EXPECT_EQ(caught([] { NEWFORMWITHBUILDER(CURWINDOW); }).code, 7);
    EXPECT_EQ(window_form(), nullptr);
    ::unsetenv("QXFRBL_ERROR");
    EXPECT_EQ(caught([] { NEWFORMWITHBUILDER(CURWINDOW); }).code, 0);
    ::setenv("QXFRBL_INIT", "1", 1);
    EXPECT_EQ(caught([] { NEWFORMWITHBUILDER(CURWINDOW); }).code, 88);
}

// A new report: its query, the report name "UNTITLED", the printer's page
// for the layout, and with 118 its program generated.
TEST_F(FormDesign, TheBuilderMakesANewReport) {
    ASSERT_EQ(open("CUST").code, 0);
    const Caught c = caught([] { NEWREPORTWITHBUILDER(CURWINDOW); });
    ASSERT_TRUE(REPORTFORM);
    char name[80] = {};
    GETFORMNAME(REPORTFORM->form, name, sizeof name);
    EXPECT_STREQ(name, "C:\\UNTITLED.QXV");
    const std::string log = builder_log();
    EXPECT_NE(log.find("run mode 2 [UNTITLED]"), std::string::npos) << log;
    EXPECT_NE(log.find(" query group 16 entries"), std::string::npos) << log;
    QUERYRECORD* q = qx::exchange::g_buffers.report_query;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->report_options, 0x0810);
    // After the REPORT band, PAGE with header and footer, then SELECT with
    // its footer.
    ASSERT_EQ(q->report.count, 3u);
    EXPECT_EQ(reinterpret_cast<REPGROUP*>(q->report.last->prev)->group_bits, RG_HEADER | RG_FOOTER);
    EXPECT_EQ(reinterpret_cast<REPGROUP*>(q->report.last)->group_bits, RG_FOOTER);
    const std::string dlog = designer_log();
    EXPECT_NE(dlog.find("layout "), std::string::npos) << dlog;
    // The form uses no file yet: the program cannot be generated.
    EXPECT_EQ(c.code, 466);
}

// The settings file: the Windows directory's, else the BuilderIni key's,
// else the one beside the program; none raises 15 naming it.
TEST_F(FormDesign, TheBuildersSettingsFile) {
    FRBLRECORD record{};
    ASSERT_EQ(caught([&] { BUILDERSETTINGSFILE(&record); }).code, 0);
    EXPECT_STREQ(record.settings, "C:\\WIN\\QXFRCTRL.INI");
    fs::remove(dir() / "win" / "QXFRCTRL.INI");
    const Caught c = caught([&] { BUILDERSETTINGSFILE(&record); });
    EXPECT_EQ(c.code, 15);
    EXPECT_EQ(c.text, "QXFRCTRL.INI");
}

// A printer page side is cut to 64000 thousandths of an inch.
TEST(FormBuilderPage, PageSidesAreCut) {
    const struct {
        int32_t mm;
        uint16_t thousandths;
    } cases[] = {{0, 0}, {254, 10000}, {216, 8503}, {1625, 63976}, {1626, 64000}, {5000, 64000}, {-3, 0}};
    for (const auto& c : cases) EXPECT_EQ(qx::formview::builder_page_side(c.mm), c.thousandths) << c.mm;
}

}  // namespace
