// Import and export: the format registry, cell references, the import into
// database files with its conflict rules and error log, the closing and the
// Import/Export dialogs, and the programs of tests/programs/importexport.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <functional>
#include <sstream>

#include "exchange/importexport/importexport.h"
#include "formview_support.h"
#include "interp_support.h"
#include "program_runner.h"
#include "shell/prefs.h"
#include "shell/utilhooks.h"
#include "qx/reqdlg.h"
#include "shell_golden.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"

using namespace fvtest;
using namespace qxplat;
using qx::exchange::ie::job;
using qx::exchange::ie::registry;

namespace {

// Empty subclass whose only role is to give the program runs their own test suite name.
class ImportPrograms : public qxtest::ProgramsTest {};

TEST_F(ImportPrograms, EachProgramWritesWhatItShould) {
    // Runs every program of the importexport folder with that folder copied in, and expects at
    // least four of them; the after hook is called with each program's base path and its name.
    run_programs("importexport",
                 {.copy_folder = true,
                  .at_least = 4,
                  .after = [this](const std::filesystem::path& base, const std::string& name) {
                      // Only trip.qxp has an extra check: the CUST.CSV it leaves in the test
                      // folder must match, byte for byte, the file named by its base path plus
                      // ".kept".
                      if (name != "trip.qxp") return;
                      EXPECT_EQ(qxtest::file_text(dir() / "CUST.CSV"), qxtest::file_text(base.string() + ".kept"));
                  }});
}

// Columns are written as letters with A as 1 and no zero digit: 28 is 26+2, so AB; 703 is
// 676+26+1, so AAA; 1379 is 2·676+26+1, so BAA. A zero row or a negative column gives empty text.
TEST(CellReferences, ColumnsAreLettersAndRowsNumbers) {
    struct Case {
        int16_t row, column;
        const char* text;
    };
    for (const Case& c : {Case{10, 28, "AB10"}, Case{1, 703, "AAA1"}, Case{1, 1379, "BAA1"}, Case{7, 2, "B7"},
                          Case{0, 3, ""}, Case{5, -1, ""}}) {
        char out[16];
        CELLREFTEXT(out, c.row, c.column);
        EXPECT_STREQ(out, c.text) << c.row << " " << c.column;
    }
    char out[16];
    // Values past the limits come back as the largest reference: YYZ is 25·676+25·26+26, that is
    // column 17576, and the row stops at 9999.
    CELLREFTEXT(out, 12000, 20000);
    EXPECT_STREQ(out, "YYZ9999");
    int16_t row = 0, column = 0;
    // Leading blanks are skipped and lower-case letters are taken as upper case.
    PARSECELLREF("  b7", &row, &column);
    EXPECT_EQ(row, 7);
    EXPECT_EQ(column, 2);
    // Text that holds no reference sets both outputs to -1.
    PARSECELLREF("", &row, &column);
    EXPECT_EQ(row, -1);
    EXPECT_EQ(column, -1);
}

// Typed separators are lists of decimal character codes: "13,10" is stored as CR LF and
// separator_codes turns the stored text back into the same list. A list containing 300, which is
// no byte code, keeps only the codes before it, so "65,300,66" stores just "A". Text that is not a
// list of codes is stored as typed.
TEST(SeparatorTexts, TypedCodesAndChoicesReadBack) {
    char stored[IE_SEP_SIZE];
    qx::exchange::ie::separator_from_text("13,10", stored);
    EXPECT_STREQ(stored, "\r\n");
    EXPECT_EQ(qx::exchange::ie::separator_codes(stored), "13,10");
    qx::exchange::ie::separator_from_text("59", stored);
    EXPECT_STREQ(stored, ";");
    qx::exchange::ie::separator_from_text("65,300,66", stored);
    EXPECT_STREQ(stored, "A");
    qx::exchange::ie::separator_from_text("||", stored);
    EXPECT_STREQ(stored, "||");
}

// Runs a dialog; act sees it up and ends it.
std::function<void(HWND)> g_act;
// Timer callback that kills its own timer so it runs only once. It fires only when a modal
// dialog's message loop dispatches it, so the active window it passes to g_act is the dialog that
// is then up.
void act_now(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    if (g_act) g_act(GetActiveWindow());
}

// Draws a dialog whole and compares it with its picture.
void picture(const std::filesystem::path& root, HWND d, const char* name) {
    // SWP_FRAMECHANGED makes the frame repaint too. Together with the invalidate and the
    // synchronous updates of the dialog and each child, this puts the whole dialog on screen
    // before its window rectangle is compared with the golden picture.
    SetWindowPos(d, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(d, nullptr, TRUE);
    UpdateWindow(d);
    for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    RECT r;
    GetWindowRect(d, &r);
    EXPECT_TRUE(shelltest::matches_golden(root, r, name));
}

POINT centre(HWND d, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(d, id), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The closing dialog of a logged job is confirmed once it is up.
void confirm_closing() {
    // Command 10 confirms the closing dialog. The timer must be armed before the import starts,
    // because the import blocks inside that dialog's modal loop.
    g_act = [](HWND d) { SendMessage(d, WM_COMMAND, 10, 0); };
    SetTimer(nullptr, 0, 10, act_now);
}

// job() is state shared by every test, so its report flags and conflict rule are reset both before
// and after each test. SetUp also registers qxcasd30.so, which provides the ASCII Delimited format
// the tests below rely on.
class ImportExport : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        ASSERT_NE(registry(), nullptr);
        ASSERT_EQ(REGISTERFILTERLIBRARY((qxtest::bin_dir() / "qxcasd30.so").c_str()), 0);
        job().report_flags = 0;
        job().conflict_rule = 0;
    }
    void TearDown() override {
        job().report_flags = 0;
        job().conflict_rule = 0;
        FileLayerTest::TearDown();
    }
    interptest::Ran run(const std::string& line) { return interptest::run_command(line); }
    std::string text_of(const std::string& name) {
        // Read in binary mode so CR LF stays intact; the log comparisons below expect each line to
        // end in "\r".
        std::ifstream f(dir() / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Counts formats with the given title, so that a format registered twice shows up as 2.
    static size_t count(const std::list<IEFORMAT>& list, const std::string& title) {
        size_t n = 0;
        for (const IEFORMAT& f : list) n += f.title == title;
        return n;
    }
    // A file CUST with a unique NAME, a required CITY and an amount.
    FILEOBJECT* customers() {
        // Each line of the definition describes one field. The test names give NAME as unique,
        // CITY as required and AMOUNT as a number. A single record, Al/Rome/1, is added.
        make("CUST", "NAME;TXT IXU;10;0;0\r\nCITY;TXT REQ;12;1;0\r\nAMOUNT;NUM;9999.99;2;0\r\n");
        EXPECT_EQ(open("CUST").code, 0);
        FILEOBJECT* f = current();
        add(f, {{"NAME", "Al"}, {"CITY", "Rome"}, {"AMOUNT", "1"}});
        return f;
    }
    std::vector<std::string> rows(FILEOBJECT* f) {
        std::vector<std::string> out;
        // The first read is wrapped in caught, so an error on an empty file yields no rows instead
        // of failing. Later reads stop when READRECORD returns 0. Rows come in the order of the
        // current index, which puts Al before Bo.
        for (bool more = caught([&] { READRECORD(f, f->current_index, nullptr, RD_FIRST); }).code == 0 &&
                         !(f->current_record == FE_NO_RECORD);
             more; more = READRECORD(f, f->current_index, nullptr, RD_NEXT) != 0)
            out.push_back(value(f, "NAME") + "|" + value(f, "CITY") + "|" + value(f, "AMOUNT"));
        return out;
    }
    std::vector<std::string> log_lines() {
        std::vector<std::string> out;
        std::istringstream in(text_of("QXIMPORT.LOG"));
        // getline splits only on \n, so each line keeps its trailing \r.
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

TEST_F(ImportExport, TheDelimitedFilterGivesItsFormatInBothLists) {
    EXPECT_EQ(count(registry()->imports, "ASCII Delimited"), 1u);
    EXPECT_EQ(count(registry()->exports, "ASCII Delimited"), 1u);
    IEFORMAT* f = nullptr;
    const char* title = nullptr;
    // A second argument of 1 looks up an import format and 2 an export format; format 1 is ASCII
    // Delimited with the code ASD.
    ASSERT_EQ(FINDIEFORMAT(1, 1, &f, &title), 0);
    EXPECT_STREQ(title, "ASCII Delimited");
    EXPECT_STREQ(f->code, "ASD");
    EXPECT_EQ(f->layout, IE_LAYOUT_DELIMITED);
    // Format 13 exists only for import, so asking for it as an export gives 307.
    EXPECT_EQ(FINDIEFORMAT(13, 2, &f, &title), 307);  // the native format imports only
    EXPECT_EQ(FINDIEFORMAT(13, 1, &f, &title), 0);
    EXPECT_EQ(FINDIEFORMAT(15, 2, &f, &title), 0);
    // A library file that cannot be found makes registration return 165.
    EXPECT_EQ(REGISTERFILTERLIBRARY((dir() / "missing.so").c_str()), 165);
}

TEST_F(ImportExport, ASettingNamingAMissingLibraryIsShownWithItsName) {
    setting("x", "y");
    // Appends a library entry that names a file that does not exist. DONEIMPORTEXPORT followed by
    // INITIMPORTEXPORT makes the settings be read again.
    std::ofstream(dir() / "win" / "QX30.INI", std::ios::app) << "[ImportExport Libs]\nIelib1=NOSUCH.DLL\n";
    DONEIMPORTEXPORT();
    // Drains the message boxes logged earlier, so that only those shown by the new init are
    // counted below.
    headless::message_box_log();
    // A library that cannot be opened does not make init fail; it only shows one message box
    // naming the library.
    ASSERT_EQ(INITIMPORTEXPORT(), 0);
    const auto shown = headless::message_box_log();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("NOSUCH.DLL"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("Can't open library"), std::string::npos) << shown[0];
}

// Library 1 adds Test Names to both lists, with format 50 carrying a 16-character code. Library 2
// adds an export-only format. Library 3 registers with 0 but adds nothing. Library 4 is refused
// with 169. That leaves imports at +1 and exports at +2.
TEST_F(ImportExport, FiltersRegisterWhatTheyOffer) {
    auto library = [](int n) { return (qxtest::bin_dir() / "tests" / ("qxtflt" + std::to_string(n) + ".so")).string(); };
    const size_t imports = registry()->imports.size(), exports = registry()->exports.size();
    ASSERT_EQ(REGISTERFILTERLIBRARY(library(1).c_str()), 0);
    EXPECT_EQ(count(registry()->imports, "Test Names"), 1u);
    EXPECT_EQ(count(registry()->exports, "Test Names"), 1u);
    IEFORMAT* f = nullptr;
    ASSERT_EQ(FINDIEFORMAT(50, 1, &f, nullptr), 0);
    EXPECT_STREQ(f->code, "ABCDEFGHIJKLMNOP");
    ASSERT_EQ(REGISTERFILTERLIBRARY(library(2).c_str()), 0);
    EXPECT_EQ(count(registry()->imports, "Test Export"), 0u);
    EXPECT_EQ(count(registry()->exports, "Test Export"), 1u);
    EXPECT_EQ(REGISTERFILTERLIBRARY(library(3).c_str()), 0);
    EXPECT_EQ(REGISTERFILTERLIBRARY(library(4).c_str()), 169);
    EXPECT_EQ(registry()->imports.size(), imports + 1);
    EXPECT_EQ(registry()->exports.size(), exports + 2);
}

TEST_F(ImportExport, NamesOfANewFileAreMadeValidAndUnique) {
    ASSERT_EQ(REGISTERFILTERLIBRARY((qxtest::bin_dir() / "tests" / "qxtflt1.so").c_str()), 0);
    std::strcpy(job().target_name, "ORDERS");
    // With the merge bit cleared, the import creates the target file ORDERS instead of adding to
    // one.
    job().options &= uint8_t(~IE_MERGE);
    // As from a running program: one index, on the first field.
    qx::interp::g_run.program_running = 1;
    const Caught c = caught([] { IMPORTINTOFILE(nullptr, "DATA.TST", 50); });
    qx::interp::g_run.program_running = 0;
    ASSERT_EQ(c.code, 0) << c.text;
    FILEOBJECT* f = current();
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->name, "ORDERS");
    EXPECT_TRUE(std::filesystem::exists(dir() / "ORDERS.QXF"));
    std::vector<std::string> names;
    for (FIELDREC* x = NEXTVIEWFIELD(f, nullptr); x; x = NEXTVIEWFIELD(f, x)) names.push_back(x->name);
    // The field names from the filter have been made valid and unique: a repeated name gets the
    // suffix _01 and the third name begins with an underscore.
    EXPECT_EQ(names, (std::vector<std::string>{"Name", "Name_01", "_2nd_Value"}));
    ASSERT_NE(f->current_index, nullptr);
    EXPECT_STREQ(f->current_index->name, "Name");
    EXPECT_EQ(f->indexes.count, 1u);
    // Two records were imported, and the only index is the one on Name.
    EXPECT_EQ(f->header.records, 2u);
}

TEST_F(ImportExport, TheHostSourceHandsAFilterEveryShownField) {
    FILEOBJECT* f = customers();
    add(f, {{"NAME", "Bo"}, {"CITY", "Oslo"}});
    ASSERT_EQ(REGISTERFILTERLIBRARY((qxtest::bin_dir() / "tests" / "qxtflt1.so").c_str()), 0);
    // The option is restored before the assertions, so a failure cannot leave descending order set
    // for later tests.
    job().options |= IE_DESCENDING;
    const Caught c = caught([f] { EXPORTFROMFILE(f, "OUT.TST", 50); });
    job().options &= uint8_t(~IE_DESCENDING);
    ASSERT_EQ(c.code, 0) << c.text;
    // The test filter writes the field count, then one line per record in descending NAME order.
    // Bo has no AMOUNT, so that position is empty.
    EXPECT_EQ(text_of("TESTFLT.OUT"), "fields=3\nBo|Oslo|\nAl|Rome|1\n");
}

// Conflict rule 0 skips a row whose NAME is already present. Row 2, Al from Lima, meets the
// existing Al: it is not stored and appears in the log as error 309. The log holds a title line, a
// column header and that one entry.
TEST_F(ImportExport, SkipStoresNothingAndLogsTheRow) {
    FILEOBJECT* f = customers();
    write("DATA.CSV", "Bo,Oslo,2\r\nAl,Lima,3\r\n");
    job().report_flags = IE_LOG_ERRORS;
    job().conflict_rule = 0;
    confirm_closing();
    const auto r = run("IMPORT \"DATA.CSV\" TO FILE \"CUST\"");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(rows(f), (std::vector<std::string>{"Al|Rome|1", "Bo|Oslo|2"}));
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u) << text_of("QXIMPORT.LOG");
    EXPECT_EQ(lines[0], "DATA.CSV Imported on Nov/14/2023 at 22:13\r");
    EXPECT_EQ(lines[1], "Row     \tField/Index     \tError \tDescription\r");
    EXPECT_EQ(lines[2], "2       \t                \t309   \tUnique index conflict - Record skipped\r");
    // Skipping leaves the index unique.
    EXPECT_TRUE(f->current_index->unique || (f->current_index->flags & IX_UNIQUE));
}

// Without IE_LOG_ERRORS the first conflict, 309, becomes the result of the whole import, and no
// log is written.
TEST_F(ImportExport, WithoutTheLogAConflictEndsTheImport) {
    customers();
    write("DATA.CSV", "Al,Lima,3\r\n");
    const auto r = run("IMPORT \"DATA.CSV\" TO FILE \"CUST\"");
    EXPECT_EQ(r.code, 309);
    EXPECT_FALSE(std::filesystem::exists(dir() / "QXIMPORT.LOG"));
}

// Rule 1 replaces the existing record. Row 1, "Al,,3", lacks the required CITY: it is logged with
// 50 and the old Al/Rome/1 is kept. Row 2 replaces Cy/Oslo/5 with Cy/Pisa/7, and the replacement
// is logged against row 2 and NAME with 308.
TEST_F(ImportExport, ReplaceKeepsTheEarlierRecordWhenTheNewOneFailsItsChecks) {
    FILEOBJECT* f = customers();
    add(f, {{"NAME", "Cy"}, {"CITY", "Oslo"}, {"AMOUNT", "5"}});
    write("DATA.CSV", "Al,,3\r\nCy,Pisa,7\r\n");
    job().report_flags = IE_LOG_ERRORS;
    job().conflict_rule = 1;
    confirm_closing();
    const auto r = run("IMPORT \"DATA.CSV\" TO FILE \"CUST\"");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(rows(f), (std::vector<std::string>{"Al|Rome|1", "Cy|Pisa|7"}));
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 4u) << text_of("QXIMPORT.LOG");
    EXPECT_NE(lines[2].find("\t50    \t"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3].rfind("2       \tNAME", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("308"), std::string::npos) << lines[3];
}

// Rule 3 clears the unique flag of the index so that both Al records stay. The definition file
// CUST.QXD is rewritten with IXD, and the change is logged as 437.
TEST_F(ImportExport, DuplicateMakesTheIndexNonUniqueAndKeepsBoth) {
    FILEOBJECT* f = customers();
    write("DATA.CSV", "Al,Lima,3\r\n");
    job().report_flags = IE_LOG_ERRORS;
    job().conflict_rule = 3;
    confirm_closing();
    ASSERT_EQ(run("IMPORT \"DATA.CSV\" TO FILE \"CUST\"").code, 0);
    EXPECT_EQ(rows(f).size(), 2u) << text_of("QXIMPORT.LOG") << f->header.records;
    EXPECT_FALSE(f->current_index->unique || (f->current_index->flags & IX_UNIQUE));
    EXPECT_NE(text_of("CUST.QXD").find("IXD"), std::string::npos);
    EXPECT_NE(text_of("QXIMPORT.LOG").find("437"), std::string::npos);
}

// Rule 4 merges into the existing Al: CITY becomes Lima, while the empty AMOUNT leaves the stored
// 1 in place.
TEST_F(ImportExport, MergeGivesTheExistingRecordTheNewValues) {
    FILEOBJECT* f = customers();
    write("DATA.CSV", "Al,Lima,\r\n");
    job().report_flags = IE_LOG_ERRORS;
    job().conflict_rule = 4;
    confirm_closing();
    ASSERT_EQ(run("IMPORT \"DATA.CSV\" TO FILE \"CUST\"").code, 0);
    EXPECT_EQ(rows(f), (std::vector<std::string>{"Al|Lima|1"}));
}

TEST_F(ImportExport, AskTakesTheAnswerOfTheConflictDialog) {
    FILEOBJECT* f = customers();
    write("DATA.CSV", "Al,Lima,3\r\n");
    job().report_flags = IE_LOG_ERRORS;
    job().conflict_rule = 5;
    // The timer callback must be captureless to convert to a timer function pointer, so the values
    // it shares with the test are static.
    static std::vector<std::string> seen;
    static std::filesystem::path root;
    root = source_root();
    seen.clear();
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(nullptr, id);
        HWND d = GetActiveWindow();
        picture(root, d, "ie16080");
        char text[64] = {};
        // List 106 shows the new row's values and list 105 shows the existing record's, one field
        // per line; item 1 of 105 is CITY.
        SendDlgItemMessage(d, 106, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
        seen.push_back(text);
        SendDlgItemMessage(d, 105, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
        seen.push_back(text);
        // Armed before pressing Replace, because the closing dialog comes up inside the same
        // import once this dialog ends.
        confirm_closing();
        SendMessage(d, WM_COMMAND, 108, 0);  // Replace
    });
    ASSERT_EQ(run("IMPORT \"DATA.CSV\" TO FILE \"CUST\"").code, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].rfind("NAME: Al", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].rfind("CITY: Rome", 0), 0u) << seen[1];
    EXPECT_EQ(rows(f), (std::vector<std::string>{"Al|Lima|3"}));
}

TEST_F(ImportExport, ExportReadsInDescendingOrderAndEmptyValuesAreEmpty) {
    FILEOBJECT* f = customers();
    add(f, {{"NAME", "Bo"}, {"CITY", "Oslo"}});
    const auto r = run("EXPORT FILE \"CUST\" DESCENDING TO \"OUT.CSV\"");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_of("OUT.CSV"), "Bo,Oslo,\r\nAl,Rome,1\r\n");
    // With IE_NOVALUE set in the attribute, the value counts as empty and comes out as "", even
    // though its data pointer is null.
    IEVALUE empty{nullptr, uint16_t(FA_REAL | IE_NOVALUE)};
    IEFIELDDEF def{};
    def.attr = FA_REAL;
    EXPECT_STREQ(GETASCIIDATA(&job(), &empty, &def), "");
}

TEST_F(ImportExport, ExportDialogFollowsTheTypedNameAndStoresTheTexts) {
    customers();
    std::string shown;
    HWND separator = nullptr;
    g_act = [&](HWND d) {
        SetDlgItemText(d, 104, "OUT.CSV");
        // The change notice is sent explicitly; handling it is what picks the format in combo box
        // 100 from the typed extension .CSV.
        SendMessage(d, WM_COMMAND, MAKEWPARAM(104, EN_CHANGE), LPARAM(GetDlgItem(d, 104)));
        char title[64] = {};
        GetDlgItemText(d, 100, title, sizeof title);
        shown = title;
        separator = GetDlgItem(d, 115);
        // The separator is typed as codes and stored as CR LF; with box 132 cleared, the job is
        // expected to have IE_ANSI set.
        SetDlgItemText(d, 115, "13,10");
        CheckDlgButton(d, 132, 0);
        SendMessage(d, WM_COMMAND, IDOK, 0);
    };
    SetTimer(nullptr, 0, 10, act_now);
    // Argument 1 opens the export dialog; OK returns 1.
    EXPECT_EQ(IMPORTEXPORTDIALOG(1), 1);
    EXPECT_EQ(shown, "ASCII Delimited");
    EXPECT_STREQ(job().record_separator, "\r\n");
    EXPECT_TRUE(job().options & IE_ANSI);
    EXPECT_STREQ(job().target_name, "OUT.CSV");
    EXPECT_EQ(qx::exchange::ie::separator_display(job().record_separator), "{Return Linefeed}");
    EXPECT_NE(separator, nullptr);
}

TEST_F(ImportExport, ExportDialogByMouseAndKeyboard) {
    customers();
    g_act = [&](HWND d) {
        picture(source_root(), d, "ie16021");
        // Each event gets a later time than the one before it, so the click, the eight characters
        // and the OK click arrive in order.
        uint32_t t = headless::time_now() + 1;
        const POINT name = centre(d, 104);
        headless::click_at(t++, name.x, name.y);
        for (char c : std::string("KEYS.CSV")) headless::char_at(t++, uint8_t(c));
        const POINT ok = centre(d, IDOK);
        headless::click_at(t + 5, ok.x, ok.y);
    };
    SetTimer(nullptr, 0, 10, act_now);
    EXPECT_EQ(IMPORTEXPORTDIALOG(1), 1);
    EXPECT_STREQ(job().target_name, "KEYS.CSV");
    // Typing the .CSV name also sets the target title to the matching format.
    EXPECT_STREQ(job().target_title, "ASCII Delimited");
}

// Browse asks for a file by the format's pattern: the chosen source fills
// the import's source and proposes the target; the export's target side
// takes the chosen name as it is.
TEST_F(ImportExport, BrowseFillsTheNameFieldsOfTheDialogs) {
    customers();
    static std::vector<std::string> patterns;
    patterns.clear();
    // The hook replaces the file request. The first call answers with a full path and any later
    // call with OUT.CSV, and each call records the pattern it was given.
    qx::shell::utility_hooks().generic_request = [](AUTODLGREQUEST* r) -> int16_t {
        patterns.emplace_back(r->pattern);
        std::strcpy(r->text, patterns.size() == 1 ? "C:\\IN\\SALES.CSV" : "OUT.CSV");
        return 1;
    };
    static std::string source, target, exported;
    g_act = [](HWND d) {
        const LRESULT at = SendDlgItemMessage(d, 100, CB_FINDSTRINGEXACT, WPARAM(-1),
                                              reinterpret_cast<LPARAM>("ASCII Delimited"));
        SendDlgItemMessage(d, 100, CB_SETCURSEL, WPARAM(at), 0);
        SendMessage(d, WM_COMMAND, MAKEWPARAM(100, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 100)));
        // Button 108 is Browse on the import side. The source field 105 takes the full path, and
        // the target field 106 is proposed from its base name with the QXF extension, here
        // SALES.QXF.
        SendMessage(d, WM_COMMAND, MAKEWPARAM(108, BN_CLICKED), 0);
        char t[128] = {};
        GetDlgItemText(d, 105, t, sizeof t);
        source = t;
        GetDlgItemText(d, 106, t, sizeof t);
        target = t;
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    };
    SetTimer(nullptr, 0, 10, act_now);
    // Cancel makes the dialog return -1.
    EXPECT_EQ(IMPORTEXPORTDIALOG(0), -1);
    g_act = [](HWND d) {
        // Button 109 is Browse on the export side; the chosen name goes into field 104 unchanged.
        SendMessage(d, WM_COMMAND, MAKEWPARAM(109, BN_CLICKED), 0);
        char t[128] = {};
        GetDlgItemText(d, 104, t, sizeof t);
        exported = t;
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    };
    SetTimer(nullptr, 0, 10, act_now);
    EXPECT_EQ(IMPORTEXPORTDIALOG(1), -1);
    g_act = nullptr;
    // The hooks are cleared before the assertions, so a failure cannot leave them set for other
    // tests.
    qx::shell::utility_hooks().generic_request = nullptr;
    ASSERT_EQ(patterns.size(), 2u);
    EXPECT_EQ(patterns[0], "*.CSV");
    EXPECT_EQ(source, "C:\\IN\\SALES.CSV");
    EXPECT_EQ(target, "SALES.QXF");
    EXPECT_EQ(exported, "OUT.CSV");
}

TEST_F(ImportExport, ImportDialogRefusesAnEndCellBeforeTheStart) {
    customers();
    bool open_after = false;
    g_act = [&](HWND d) {
        picture(source_root(), d, "ie16020");
        SetDlgItemText(d, 105, "DATA.CSV");
        SetDlgItemText(d, 106, "NEWF");
        // The end cell A5 lies before the start cell B10, so OK is refused with an "Invalid
        // parameter" box and the dialog stays open. IsWindow records that, and Cancel then ends
        // the dialog.
        SetDlgItemText(d, 120, "B10");
        SetDlgItemText(d, 121, "A5");
        SendMessage(d, WM_COMMAND, IDOK, 0);
        open_after = IsWindow(d);
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    };
    headless::message_box_log();
    SetTimer(nullptr, 0, 10, act_now);
    EXPECT_EQ(IMPORTEXPORTDIALOG(0), -1);
    EXPECT_TRUE(open_after);
    const auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Invalid parameter"), std::string::npos) << log[0];
}

TEST_F(ImportExport, TheClosingDialogCountsTheWarningsOrClosesItself) {
    FILEOBJECT* f = customers();
    // All three rows conflict with the existing Al under the skip rule, giving three warnings; the
    // log holds two header lines plus three entries.
    write("DATA.CSV", "Al,A,1\r\nAl,B,2\r\nAl,C,3\r\n");
    job().report_flags = IE_LOG_ERRORS;
    job().conflict_rule = 0;
    // Static so the lambda's reference stays valid after the dialog; it hides the fixture's count
    // only inside this test.
    static std::string count;
    g_act = [&](HWND d) {
        picture(source_root(), d, "ie16081");
        char text[64] = {};
        GetDlgItemText(d, 101, text, sizeof text);
        count = text;
        SendMessage(d, WM_COMMAND, 10, 0);
    };
    SetTimer(nullptr, 0, 10, act_now);
    job().options |= IE_MERGE;
    EXPECT_EQ(IMPORTINTOFILE(f, "DATA.CSV", 1), 0);
    EXPECT_EQ(count, "There were 3 errors/warnings");
    EXPECT_EQ(log_lines().size(), 5u);
    // No error: the dialog closes after two seconds of virtual time, the old log stays.
    const std::string before = text_of("QXIMPORT.LOG");
    write("MORE.CSV", "Bo,B,2\r\n");
    // With no action set, nobody presses the closing dialog. It must close by itself after at
    // least 2000 virtual ticks, and an import with no errors leaves the earlier log as it was.
    g_act = nullptr;
    const uint32_t start = ticks();
    job().options |= IE_MERGE;
    EXPECT_EQ(IMPORTINTOFILE(f, "MORE.CSV", 1), 0);
    EXPECT_GE(ticks() - start, 2000u);
    EXPECT_EQ(text_of("QXIMPORT.LOG"), before);
}

// An import into a new file while no program runs: the Index Definition
// dialog asks for its indexes (here one on its first field), the window
// shows the new file and its definition is listed among the recent files,
// and a text import offers the File Definition (answered No).
TEST_F(ImportExport, ANewFileFromTextAsksForItsIndexesAndOffersItsDefinition) {
    write("NEWONE.CSV", "Ann,1\r\nBo,2\r\n");
    static bool asked = false;
    asked = false;
    g_act = [](HWND d) {
        // Control 243, the field list, exists only in the Index Definition dialog. Its first field
        // is selected, button 241 adds it as an index, and OK follows.
        asked = GetDlgItem(d, 243) != nullptr;
        SendDlgItemMessage(d, 243, LB_SETCURSEL, 0, 0);
        SendMessage(d, WM_COMMAND, MAKEWPARAM(243, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 243)));
        SendMessage(d, WM_COMMAND, MAKEWPARAM(241, BN_CLICKED), 0);
        SendMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    SetTimer(nullptr, 0, 10, act_now);
    headless::message_box_log();
    // Answers No to the offer to modify the file definition; it is expected to be the only message
    // box shown.
    headless::message_box_script({IDNO});
    job().options = uint8_t(job().options & ~IE_MERGE);
    EXPECT_EQ(IMPORTINTOFILE(nullptr, "NEWONE.CSV", 1), 0);
    g_act = nullptr;
    EXPECT_TRUE(asked);
    const auto boxes = headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("NEWONE"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("Modify File Definition"), std::string::npos) << boxes[0];
    FILEOBJECT* made = CURWINDOW ? CURWINDOW->current_file : nullptr;
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->name, "NEWONE");
    ASSERT_EQ(made->indexes.count, 1u);
    // The only index is keyed on the first field of the new file.
    EXPECT_EQ(reinterpret_cast<INDEXREC*>(made->indexes.first)->key_field,
              reinterpret_cast<FIELDREC*>(made->fields.first));
    EXPECT_EQ(std::count(notices.begin(), notices.end(), 1), 1) << "the titles are told once";
    ASSERT_TRUE(RECENTFILES[0].entries[0].name);
    EXPECT_NE(std::string(RECENTFILES[0].entries[0].name).find("NEWONE.QXD"), std::string::npos)
        << RECENTFILES[0].entries[0].name;
    // Cancelled, the dialog ends the import with a break.
    write("NEWTWO.CSV", "Cy,3\r\n");
    // Cancelling the Index Definition dialog asks whether to end the import. The scripted Yes
    // agrees, and the import then ends with error number 11.
    g_act = [](HWND d) { SendMessage(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); };
    SetTimer(nullptr, 0, 10, act_now);
    headless::message_box_script({IDYES});  // "This action will terminate the import": proceed
    const Caught c = caught([] { IMPORTINTOFILE(nullptr, "NEWTWO.CSV", 1); });
    g_act = nullptr;
    EXPECT_EQ(c.code & ERR_NUMBER, 11);
}

}  // namespace
