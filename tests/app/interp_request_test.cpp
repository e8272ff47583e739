// The REQUEST statement: message-box types answered from QX_ANSWERS in runs
// of the main program, typed answers of the request dialog, lists of records
// and of array elements, a validation's ELSE REQUEST, and the statement's
// errors.
#include <filesystem>
#include <string>
#include <vector>

#include "records/files/callbacks.h"
#include "interp/executor.h"
#include "interp_support.h"
#include "qx/tokens.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "shell/listreq.h"
#include "shell_support.h"

using namespace qxplat;

namespace {

// Called by the BELL statement while the fixture's replacement is installed, so a BELL line just
// before a REQUEST runs the test's action before that request's dialog opens; when null, BELL does
// nothing.
void (*g_action)() = nullptr;
// Inside the dialog once it is up.
void (*g_inside)(HWND) = nullptr;

// Starts the shell for every test and swaps BELL's handler for one that runs g_action. TearDown
// puts the old handler back and clears both hooks, so no later test runs a stale action.
class InterpRequest : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // replace_statement hands back the handler it replaced. The lambda captures nothing, so it
        // reads the global hook instead of a member.
        saved_bell_ = qx::interp::replace_statement(TK_BELL, [] {
            if (g_action) g_action();
        });
    }
    void TearDown() override {
        qx::interp::replace_statement(TK_BELL, saved_bell_);
        g_action = nullptr;
        g_inside = nullptr;
        ShellTest::TearDown();
    }
    qx::interp::StatementHandler saved_bell_ = nullptr;
};

// Types a line into the next dialog, ending with Return.
void type_line(const char* text) {
    // One time stamp serves every key, so the characters and the closing Return all carry the same
    // time.
    const uint32_t t = headless::time_now();
    for (const char* p = text; *p; ++p) headless::char_at(t, uint8_t(*p));
    headless::press_at(t, VK_RETURN);
}

// Type 104 stores 1 for yes and 0 for no. Type 103 stores 1 for yes, 2 for no and 0 for cancel.
// With QX_ANSWERS empty, both boxes store 1.
TEST_F(InterpRequest, MessageBoxTypesStoreTheButtonAnswer) {
    write("REQ.QXP", "REQUEST \"Go on?\", \"\", 104, r%\n? r%\nREQUEST \"Three\", \"\", 103, s%\n? s%\n");
    const struct {
        const char* answers;
        const char* out;
    } cases[] = {{"", "1\n1\n"}, {"no,no", "0\n2\n"}, {"yes,cancel", "1\n0\n"}};
    for (const auto& c : cases) {
        // QX_ANSWERS gives the buttons in the order the boxes come up, so "no,no" answers both
        // boxes no and prints 0 then 2.
        const Run r = run("qx30", "REQ.QXP", "", std::string("QX_DISPLAY=headless QX_ANSWERS='") + c.answers + "'");
        EXPECT_EQ(r.status, 0) << c.answers << r.err;
        EXPECT_EQ(r.out, c.out) << c.answers;
        EXPECT_NE(r.err.find("Go on?"), std::string::npos) << r.err;
    }
}

// Each case pairs one program line with the error number it ends with. Type 20 with nothing after
// the answer gives 41; type 25 gives 41 for a count of 0, 101 for a string item and 111 for a
// number.
TEST_F(InterpRequest, Errors) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {
        {"REQUEST \"x\", \"\", 50", 41},
        {"REQUEST \"x\", \"\", 28", 41},
        {"REQUEST \"x\", \"\", 152", 27},
        {"REQUEST \"x\", \"\", 20, r%, a$", 41},
        {"REQUEST \"x\", \"\", 5, r%, a$", 44},
        {"REQUEST 12", 28},
        {"REQUEST \"x\", \"\", 25, r%, a$, 0, b$", 41},
        {"REQUEST \"x\", \"\", 25, r%, a$, 5, b$", 101},
        {"REQUEST \"x\", \"\", 25, r%, a$, 5, 12", 111},
    };
    for (const auto& c : cases) EXPECT_EQ(interptest::run_program({c.line}).code, c.code) << c.line;
}

TEST_F(InterpRequest, ATypedProgramNameLosesItsExtension) {
    // BELL runs just before the REQUEST line, so the typed name and its Return are waiting when
    // the dialog opens.
    g_action = [] { type_line("PROG.QXP"); };
    const auto ran = interptest::run_program(
        {"a$ = \"old\"", "BELL", "REQUEST @10, 20, \"Program?\", \"\", 12, r%, a$", "? r%; \"[\"; a$; \"]\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    // The dialog answers the name with its folder (C: is the test's folder).
    EXPECT_NE(ran.output.find("1[C:\\PROG]"), std::string::npos) << ran.output;
}

TEST_F(InterpRequest, ACancelledDialogKeepsTheValue) {
    // Nothing typed: the dialog ends as Escape.
    const auto ran = interptest::run_program({"a$ = \"old\"", "REQUEST \"Name?\", \"\", 1, r%, a$", "? r%; a$"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_NE(ran.output.find("0old"), std::string::npos) << ran.output;
}

// Used as g_action. BELL only starts a 10 ms thread timer, and its tick is dispatched by the
// message loop of the dialog that the next REQUEST opens, so g_inside is handed that dialog as the
// active window.
void when_up() {
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT id, DWORD) {
        // Killed on its first tick: a SetTimer timer repeats and would otherwise call g_inside
        // again in later dialogs.
        KillTimer(nullptr, id);
        if (g_inside) g_inside(GetActiveWindow());
    });
}
std::vector<std::string> g_rows;

// Index order of WHO: Al Rome, Bo Rome, Cy Kiev, Di Oslo.
const std::vector<std::string> kPeople = {
    "CREATE \"PEOPLE\"",
    "ADD \"WHO;TXT IXD;10\"",
    "ADD \"TOWN;TXT;12\"",
    "MAKE \"PEOPLE\"",
    "BLANK : WHO = \"Cy\" : TOWN = \"Kiev\" : STORE",
    "BLANK : WHO = \"Di\" : TOWN = \"Oslo\" : STORE",
    "BLANK : WHO = \"Bo\" : TOWN = \"Rome\" : STORE",
    "BLANK : WHO = \"Al\" : TOWN = \"Rome\" : STORE",
};

std::vector<std::string> with(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

TEST_F(InterpRequest, AListOfRecordsWithWhereLeavesTheFileAsItWas) {
    // The file's own filter leaves out Kiev; it stands on Bo.
    g_action = when_up;
    g_inside = [](HWND d) {
        g_rows.clear();
        // list_row_text gives an empty string for a row past the list's end, which is why two of
        // the four rows come back empty.
        for (int i = 0; i < 4; ++i) g_rows.push_back(qx::shell::list_row_text(i));
        // Control 102 takes the answer text, and IDOK then ends the dialog as if OK were pressed.
        SetDlgItemText(d, 102, "Bo");
        SendMessage(d, WM_COMMAND, IDOK, 0);
    };
    const auto ran = interptest::run_program(with(
        kPeople, {"SELECT WHERE TOWN <> \"Kiev\"", "SELECT FIRST : SELECT NEXT", "BELL",
                  "REQUEST \"Who?\", \"\", 20, r%, a$, 10, WHO, TOWN WHERE TOWN = \"Rome\"",
                  "? r%; \"[\"; a$; \"]\"; WHO", "SELECT NEXT : ? WHO", "SELECT PREVIOUS : SELECT PREVIOUS : ? WHO"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_EQ(g_rows, (std::vector<std::string>{"Al\tRome", "Bo\tRome", "", ""}));
    // Traced: r% is 1 and a$ is Bo, and WHO is still Bo, padded to its 10 characters. SELECT NEXT
    // then reaches Di because the file's own filter still skips Kiev, and two SELECT PREVIOUS go
    // back through Bo to Al.
    EXPECT_NE(ran.output.find("1[Bo]Bo        \nDi        \nAl        \n"), std::string::npos) << ran.output;
}

TEST_F(InterpRequest, TypeTwentyFourListsThroughTheFilesFilter) {
    // Type 24 keeps the file's filter, type 20 lists every record.
    g_rows.clear();
    g_action = when_up;
    g_inside = [](HWND d) {
        for (int i = 0; i < 4; ++i) g_rows.push_back(qx::shell::list_row_text(i));
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    };
    const auto ran = interptest::run_program(with(
        kPeople, {"SELECT WHERE TOWN <> \"Rome\"", "BELL", "REQUEST \"Who?\", \"\", 24, r%, a$, 10, WHO",
                  "? r%; \"[\"; a$; \"]\"", "BELL", "REQUEST \"Who?\", \"\", 20, r%, a$, 10, WHO"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_EQ(g_rows, (std::vector<std::string>{"Cy", "Di", "", "", "Al", "Bo", "Cy", "Di"}));
    // Cancelling leaves r% at 0 and a$ as it was, which is empty because the program never set it.
    EXPECT_NE(ran.output.find("0[]"), std::string::npos) << ran.output;
}

TEST_F(InterpRequest, TypeTwentyFivePreparesTheFirstRecordsInColumns) {
    // At most the row count of records, through the WHERE filter; ORDER asks for columns.
    g_rows.clear();
    g_action = when_up;
    g_inside = [](HWND d) {
        // Control 103 is the list box. Its rows are read directly into a 64-character buffer, with
        // the fields of a row joined by a tab.
        HWND list = GetDlgItem(d, 103);
        char text[64];
        for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            g_rows.push_back(text);
        }
        SetDlgItemText(d, 102, "Di");
        SendMessage(d, WM_COMMAND, IDOK, 0);
    };
    const auto ran = interptest::run_program(
        with(kPeople, {"BELL", "REQUEST \"Who?\", \"\", 25, r%, a$, 2, WHO, TOWN WHERE TOWN <> \"Rome\" ORDER",
                       "? r%; \"[\"; a$; \"]\"", "SELECT FIRST : SELECT NEXT : ? WHO"}));
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_EQ(g_rows, (std::vector<std::string>{"Cy\tKiev", "Di\tOslo"}));
    // SELECT FIRST then NEXT reach Bo, the second record in WHO's order with Rome included, so the
    // request's WHERE did not stay on the file.
    EXPECT_NE(ran.output.find("1[Di]\nBo"), std::string::npos) << ran.output;
}

TEST_F(InterpRequest, AListOfArrayElements) {
    // At most the row count of elements; numbers answer up to their first blank.
    g_action = when_up;
    g_inside = [](HWND d) {
        g_rows.clear();
        HWND list = GetDlgItem(d, 103);
        char text[64];
        for (int i = 0; i < int(SendMessage(list, LB_GETCOUNT, 0, 0)); ++i) {
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            g_rows.push_back(text);
        }
        // Numbers are read up to their first blank, so w% becomes 20 and the program prints r% 1
        // and then 40, giving "140".
        SetDlgItemText(d, 102, "20 kg  ");
        SendMessage(d, WM_COMMAND, IDOK, 0);
    };
    const auto ran = interptest::run_program(
        {"DIM n%(3)", "DIM u$(3)", "n%(0) = 10 : n%(1) = 20 : n%(2) = 30", "u$(0) = \"g\" : u$(1) = \"kg\"",
         "BELL", "REQUEST \"Weight?\", \"\", 25, r%, w%, 2, n%, u$", "? r%; w% * 2"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.code;
    EXPECT_EQ(g_rows, (std::vector<std::string>{"10\tg", "20\tkg"}));
    EXPECT_NE(ran.output.find("140"), std::string::npos) << ran.output;
}

TEST_F(InterpRequest, AStoreThatBreaksARuleWithElseRequestIsDecidedByTheAnswer) {
    write("MK.QXP", "CREATE \"V\"\r\nADD \"QTY;NUM;9999\"\r\nMAKE \"V\"\r\n");
    write("ST.QXP", "OPEN FILE \"V\"\r\nBLANK : QTY = 12\r\nSTORE\r\n? \"stored\"\r\nSELECT FIRST : ? QTY\r\n");
    // With "yes,yes" the record is stored and the run ends with status 0. A no at either box
    // leaves it unstored and gives status 1.
    const struct {
        const char* answers;
        bool stored;
    } cases[] = {{"yes,yes", true}, {"no", false}, {"yes,no", false}};
    for (const auto& c : cases) {
        // Removing V.QXF makes every case store into a file made afresh by MK.QXP.
        std::filesystem::remove(dir() / "V.QXF");
        ASSERT_EQ(run("qx30", "MK.QXP", "", "QX_DISPLAY=headless").status, 0);
        // The definition is rewritten after MAKE, so the field carries the rule QTY < 10, which 12
        // breaks, with ELSE REQUEST on the next line.
        write("V.QXD", "5\r\nQTY            ;NUM VAL         ;9999.                 ;0  ;0  ;4  ;1  ;4  ;>\r\n"
                       " VAL QTY < 10 ELSE REQUEST \"Sure?\", \"\", 104\r\n");
        const Run r = run("qx30", "ST.QXP", "", std::string("QX_DISPLAY=headless QX_ANSWERS='") + c.answers + "'");
        EXPECT_EQ(r.out.find("stored\n  12") != std::string::npos, c.stored) << c.answers << r.out << r.err;
        EXPECT_EQ(r.status, c.stored ? 0 : 1) << c.answers;
        EXPECT_NE(r.err.find("Sure?"), std::string::npos) << r.err;
    }
}

TEST_F(InterpRequest, AValidationsElseRequestAsksAndTheAnswerDecides) {
    interptest::set_up();
    // crunch gives the clause in the bound form the run loop executes. rest points into code,
    // which stays alive for both callback calls.
    const std::string code = interptest::crunch("ELSE REQUEST \"Sure?\", \"\", 104");
    const auto* rest = reinterpret_cast<const uint8_t*>(code.c_str());
    // The scripted answer is taken by the next box: yes makes the callback return 0, and no makes
    // it return 51 with 0x400 set.
    headless::message_box_script({IDYES});
    uint16_t retry = 9;
    EXPECT_EQ(qx::records::VALCALLBACK(nullptr, nullptr, rest, &retry), 0);
    headless::message_box_script({IDNO});
    EXPECT_EQ(qx::records::VALCALLBACK(nullptr, nullptr, rest, &retry), 51 | 0x400);
    const auto shown = headless::message_box_log();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("Sure?"), std::string::npos);
}

}  // namespace
