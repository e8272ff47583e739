// The File menu's form and report commands and Reorganize, carried out as
// the user's: the dialogs answered, what they save, open and record; and
// the designer and builder missing from the program's folder.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formmaker.h"
#include "formview/forms/designer.h"
#include "formview/forms/forms.h"
#include "formview_support.h"
#include "interp/interp.h"
#include "interp/recorder.h"
#include "interp/startprog.h"
#include "formview/fileinfo.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/reqdlg.h"
#include "qxplat/dialogs.h"
#include "shell/commands.h"
#include "shell/utilhooks.h"

namespace {

namespace fs = std::filesystem;
using namespace fvtest;

std::vector<std::string> g_names;

int16_t answer_name(AUTODLGREQUEST* r) {
    if (g_names.empty()) return 0;
    std::strcpy(r->text, g_names.front().c_str());
    g_names.erase(g_names.begin());
    return 1;
}

std::string squeeze(const std::string& s) {
    std::string out;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (c != ' ' || quoted) out += c;
    }
    return out;
}

class FormCommands : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        g_names.clear();
        make("CUST", "NAME;TXT;20;0;0\r\nID;NUM IXD;9999;1;1\r\n");
        qx::shell::utility_hooks().generic_request = answer_name;
    }
    void TearDown() override {
        qx::shell::utility_hooks().generic_request = nullptr;
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        if (REPORTFORM) caught([] { CLOSEREPORTFORM(0); });
        qx::interp::reset_recorder();
        FileLayerTest::TearDown();
    }
    static Caught command(uint16_t id) {
        return caught([&] { DOMENUCOMMAND(HWNDFRAME, id, 0); });
    }
    void make_form(const std::string& path, bool report) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path, report);
    }
    FORMINSTANCE* window_form() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    std::string form_name(FORMINSTANCE* fi) {
        char name[80] = {};
        GETFORMNAME(fi->form, name, sizeof name);
        return name;
    }
    // The lines body records.
    template <typename F>
    std::vector<std::string> record(F&& body) {
        PROGRAMRECORD* before = qx::interp::g_run.program;
        PROGRAMRECORD* program = MACSTARTPROGRAM("C:\\MACRO.QXP", MSP_MACRO, nullptr, 0);
        EXPECT_TRUE(program);
        if (!program) return {};
        if (before) GETPROGRAM(GP_GIVEN, before, 0);
        body();
        MACSTOP(program);
        std::vector<std::string> out;
        PROGRAMLINE* line = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
        const char* at = nullptr;
        while (NEXTPROGRAMLINE(&line, &at)) {
            char text[600] = {};
            uint16_t length = sizeof text;
            qx_uncrunch(at, text, &length, nullptr, nullptr);
            if (text[0]) out.push_back(squeeze(text));
        }
        CLOSEPROGRAM(program);
        // Without the SUB and END SUB lines.
        if (out.size() >= 2) out = std::vector<std::string>(out.begin() + 1, out.end() - 1);
        return out;
    }
};

// Open Form by its dialog, then Save Form As under a new name: the file is
// written, the form takes the name, the save is recorded; a cancelled
// dialog saves nothing.
TEST_F(FormCommands, OpenFormAndSaveItUnderANewName) {
    EXPECT_EQ(command(5021).code, 475);
    make_form("C:\\CUST.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    g_names = {"CUST"};
    const auto opened = record([&] { ASSERT_EQ(command(5010).code, 0); });
    EXPECT_EQ(opened, std::vector<std::string>{"OPENFORM\"C:\\CUST.QXV\""});
    ASSERT_NE(window_form(), nullptr);
    EXPECT_EQ(form_name(window_form()), "C:\\CUST.QXV");
    g_names = {"COPY"};
    const auto lines = record([&] { EXPECT_EQ(command(5021).code, 0); });
    EXPECT_TRUE(fs::exists(dir() / "COPY.QXV"));
    EXPECT_EQ(form_name(window_form()), "C:\\COPY.QXV");
    EXPECT_EQ(lines, std::vector<std::string>{"Window.Form.Save(\"C:\\COPY.QXV\")"});
    fs::remove(dir() / "COPY.QXV");
    EXPECT_EQ(command(5021).code, 0);
    EXPECT_FALSE(fs::exists(dir() / "COPY.QXV"));
}

// A button's statements run by the user are recorded as written, as a
// command line; without the flag, or while a program runs, nothing is.
TEST_F(FormCommands, AButtonsStatementsAreRecorded) {
    FormMaker m;
    m.add(FT_TEXTBOX, "Name", "CUST");
    m.add(FT_COMMAND, "", nullptr, "? Name.CUST");
    m.save("C:\\BTN.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("BTN", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    FORMINSTANCE* fi = window_form();
    ASSERT_NE(fi, nullptr);
    FORMFORMULA* button = nullptr;
    for (LISTNODE* n = fi->formulas->first; n; n = n->next)
        if (std::strcmp(reinterpret_cast<FORMFORMULA*>(n)->text, "? Name.CUST") == 0)
            button = reinterpret_cast<FORMFORMULA*>(n);
    ASSERT_NE(button, nullptr);
    const auto run = [&](uint16_t flag) {
        EXPECT_EQ(RUNOBJECTCODE(fi, nullptr, button->code, uint16_t(button->code_length - 1), flag), 0);
    };
    EXPECT_EQ(record([&] { run(1); }), std::vector<std::string>{"?Name.CUST"});
    EXPECT_EQ(record([&] { run(0); }), std::vector<std::string>{});
}

// Open Report: a report with a program asks whether to run it; No opens it
// as the report form and records LOAD REPORT. Save Report needs a report.
TEST_F(FormCommands, OpenReportWithoutRunningIt) {
    EXPECT_EQ(command(5022).code, 464);
    make_form("C:\\REP.QXV", true);
    ASSERT_EQ(open("CUST").code, 0);
    g_names = {"REP"};
    qxplat::headless::message_box_script({qxplat::IDNO});
    const auto lines = record([&] { EXPECT_EQ(command(5011).code, 0); });
    ASSERT_TRUE(REPORTFORM);
    EXPECT_EQ(form_name(REPORTFORM), "C:\\REP.QXV");
    EXPECT_EQ(lines, std::vector<std::string>{"LOADREPORT\"C:\\REP.QXV\""});
    const auto boxes = qxplat::headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Run report program?"), std::string::npos) << boxes[0];
}

// Without the designer and the builder in the program's folder, the
// commands that need them give 165 naming the library; the designer is
// looked for again at every call, the builder not after its first failure.
// (The libraries of the tests are put beside the program for a moment.)
TEST_F(FormCommands, MissingDesignerAndBuilder) {
    make_form("C:\\CUST.QXV", false);
    ASSERT_EQ(open("CUST").code, 0);
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUST", 0, 0); }).code, 0);
    for (uint16_t id : {5025, 5004, 5006}) {
        const Caught c = command(id);
        EXPECT_EQ(c.code, 165) << id;
        EXPECT_EQ(c.text, "QXFRED30.DLL") << id;
    }
    EXPECT_EQ(DESIGNFORM("", CURWINDOW), 165);
    EXPECT_EQ(FORMDESIGNLIB(), nullptr);
    for (uint16_t id : {5005, 5007}) {
        const Caught c = command(id);
        EXPECT_EQ(c.code, 165) << id;
        EXPECT_EQ(c.text, "QXFRBL30.DLL") << id;
    }
    EXPECT_EQ(LOADFORMBUILDER(), 165);
    // The window keeps its form.
    EXPECT_NE(window_form(), nullptr);
    // Once the libraries are there, the designer loads at the next call; the
    // builder only after it is given back.
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    struct Placed {
        std::vector<fs::path> files;
        ~Placed() {
            for (const auto& f : files) fs::remove(f);
        }
    } placed;
    for (const char* lib : {"qxfred30.so", "qxfrbl30.so"}) {
        placed.files.push_back(here / lib);
        fs::copy_file(here / "formdesign" / lib, here / lib, fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(LOADFORMDESIGNER(), 0);
    EXPECT_NE(FORMDESIGNLIB(), nullptr);
    EXPECT_EQ(LOADFORMBUILDER(), 165);
    qx::formview::unload_form_builder();
    EXPECT_EQ(LOADFORMBUILDER(), 0);
    qx::formview::unload_form_builder();
    qx::formview::unload_form_designer();
}

// Reorganize: the question, the destination dialog (the data file's full
// name), the file reorganised and the command recorded; dBASE and SQL files
// are refused, and there must be a file.
TEST_F(FormCommands, ReorganizeTheCurrentFile) {
    EXPECT_EQ(command(5103).code, 44);
    ASSERT_EQ(open("CUST").code, 0);
    FILEOBJECT* f = current();
    for (int i = 1; i <= 6; ++i) add(f, {{"NAME", "N" + std::to_string(i)}, {"ID", std::to_string(i)}});
    const auto before = fs::file_size(dir() / "CUST.QXF");
    g_names = {"C:\\CUST.QXF"};
    const auto lines = record([&] {
        const Caught c = command(5103);
        EXPECT_EQ(c.code, 0) << c.text;
    });
    EXPECT_EQ(lines, std::vector<std::string>{"REORGANIZEFILE\"CUST\"TO\"C:\\CUST.QXF\""});
    ASSERT_TRUE(CURWINDOW->current_file);
    EXPECT_EQ(FILEINFOFROMDISK(16, CURWINDOW->current_file), 6);
    EXPECT_LE(fs::file_size(dir() / "CUST.QXF"), before);
    // Cancel at the question: nothing happens.
    qxplat::headless::message_box_script({qxplat::IDCANCEL});
    g_names = {"C:\\OTHER.QXF"};
    EXPECT_EQ(command(5103).code, 0);
    EXPECT_FALSE(fs::exists(dir() / "OTHER.QXF"));
}

}  // namespace
