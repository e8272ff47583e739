// Message boxes and dialog runners: quiet messages as timed notes in the
// status bar, the answers of the box styles, the owner choice, the generic
// request's pattern, and the list requester over a stand-in source.
#include <cstring>
#include <functional>
#include <string>

#include "records/recstate.h"
#include "qx/reqdlg.h"
#include "qx/statusbar.h"
#include "qxplat/controls.h"
#include "qxplat/headless.h"
#include "shell/layout.h"
#include "shell/listreq.h"
#include "shell/utilhooks.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Fixture for the box tests: virtual time starts at 0 so note lengths can be stepped to the
// millisecond, the status bar must exist, and start-up beeps are cleared.
class ShellBoxes : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        headless::use_virtual_time(0);
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        ASSERT_TRUE(HWNDSTATUSBAR);
        headless::clear_beeps();
    }
    void TearDown() override {
        // Resets the list source so the read hook set by ShellListRequester does not reach later
        // tests.
        LISTSOURCE = LISTREQSOURCE{};
        ShellTest::TearDown();
    }
    // Dispatches every queued message, timer messages included, then forces any pending paint so
    // the status bar's drawn text is current.
    void pump() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        UpdateWindow(HWNDSTATUSBAR);
    }
    std::string shown() {
        pump();
        return qx::uwin::status_help_drawn(HWNDSTATUSBAR);
    }
    // A note shows for ms of virtual time: then the next text comes through.
    void expect_note_for(const std::string& text, uint32_t ms) {
        EXPECT_EQ(shown(), text);
        SHOWSTATUSTEXT(9501);
        headless::advance_time(ms - 1);
        EXPECT_EQ(shown(), text);
        headless::advance_time(1);
        EXPECT_EQ(shown(), "Ready");
    }
};

TEST_F(ShellBoxes, EndOfFileIsATimedNoteWithOneBell) {
    // Code 10 returns 1, rings once and shows no box: only the status note.
    EXPECT_EQ(ERRORBOX(nullptr, 10), 1);
    EXPECT_EQ(headless::beeps().size(), 1u);
    EXPECT_TRUE(headless::message_box_log().empty());
    expect_note_for("End of file", 1500);
}

TEST_F(ShellBoxes, ASwitchedOffMessageShowsNothing) {
    // The bar shows "Ready" first, so an unchanged "Ready" proves no note was drawn.
    SHOWSTATUSTEXT(9501);
    EXPECT_EQ(shown(), "Ready");
    // Setting 0x10 in MESSAGEOPTIONS switches off code 10's note; the same value in MESSAGEBELLS
    // switches off its bell.
    MESSAGEOPTIONS = 0x10;
    EXPECT_EQ(ERRORBOX(nullptr, 10), 1);
    EXPECT_EQ(shown(), "Ready");
    MESSAGEBELLS = 0x10;
    headless::clear_beeps();
    ERRORBOX(nullptr, 10);
    EXPECT_TRUE(headless::beeps().empty());
}

TEST_F(ShellBoxes, AQuietMessageNamedByAStringIdShowsFiveSeconds) {
    // A small number cast to a pointer is read as a string id; with flags 0x200 the message is
    // quiet and shows for 5000 ms.
    EXPECT_EQ(ERRORBOX(reinterpret_cast<const char*>(uintptr_t(20532)), 0x200), 1);
    expect_note_for("New record created", 5000);
}

TEST_F(ShellBoxes, ABreakIsAnOkNoteOfHalfASecond) {
    EXPECT_EQ(ERRORBOX(nullptr, 11), 1);
    expect_note_for("OK", 500);
}

TEST_F(ShellBoxes, QuietMessagesWithoutTheStatusBarAreDropped) {
    // After SHOWSTATUSBAR(1), code 8 still returns 1 but neither a note nor a box appears.
    SHOWSTATUSBAR(1);
    EXPECT_EQ(ERRORBOX(nullptr, 8), 1);
    EXPECT_TRUE(headless::message_box_log().empty());
}

TEST_F(ShellBoxes, TheStylesAnswer) {
    const struct {
        uint16_t style;
        int answer;
        uint16_t result;
    } cases[] = {{292, IDNO, 0}, {35, IDNO, 2}, {35, IDYES, 1}, {35, IDCANCEL, 0}, {33, IDOK, 1}};
    // Each case scripts one box answer. With style 35, Yes gives 1, No 2 and Cancel 0; with style
    // 292, No gives 0; with style 33, OK gives 1.
    for (const auto& c : cases) {
        headless::message_box_script({c.answer});
        EXPECT_EQ(MESSAGEBOX(20009, 0, c.style), c.result) << c.style << " " << c.answer;
    }
}

// Window procedure for the foreign window class: default handling only.
LRESULT plain(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProc(h, m, w, l);
}

TEST_F(ShellBoxes, ABoxOverAnotherProgramsWindowIsOwnedByTheFrame) {
    WNDCLASS wc{};
    wc.lpfnWndProc = plain;
    wc.lpszClassName = "OtherProgram";
    RegisterClass(&wc);
    HWND other = CreateWindow("OtherProgram", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                              nullptr, 0, nullptr);
    SetActiveWindow(other);
    ASSERT_EQ(GetActiveWindow(), other);
    // Even with another program's window active, the box is owned by the frame, and ERRORBOX
    // leaves HWNDOWNER as it was.
    EXPECT_EQ(box_owner(), HWNDFRAME);
    HWND saved = HWNDOWNER;
    ERRORBOX(nullptr, 88);
    EXPECT_EQ(HWNDOWNER, saved);
    EXPECT_EQ(headless::message_box_log().size(), 1u);
    DestroyWindow(other);
}

std::string g_pattern;
// Records the pattern the generic request hook receives; returning 0 makes AUTODIALOGBOX return 0.
int16_t capture(AUTODLGREQUEST* r) {
    g_pattern = r->pattern;
    return 0;
}

TEST_F(ShellBoxes, AnExtensionBecomesTheListPattern) {
    utility_hooks().generic_request = capture;
    char buf[80] = {};
    // A bare extension such as ".QXV" gets "*" put in front; a pattern that already has a wildcard
    // passes unchanged.
    EXPECT_EQ(AUTODIALOGBOX(20102, 0, buf, 79, ".QXV", 0, 1), 0);
    EXPECT_EQ(g_pattern, "*.QXV");
    AUTODIALOGBOX(20102, 0, buf, 79, "A*.TXT", 0, 1);
    EXPECT_EQ(g_pattern, "A*.TXT");
}

AUTODLGREQUEST g_request{};
// Copies the request before changing it; filter_index 3 comes back as REQUESTRESULT, and the
// hook's 1 is AUTODIALOGBOX's result.
int16_t keep_request(AUTODLGREQUEST* r) {
    g_request = *r;
    r->result = 1;
    r->filter_index = 3;
    return 1;
}
int16_t no_dialog(AUTODLGREQUEST* r) {
    // A hook result of -1 makes AUTODIALOGBOX answer 0, whatever result the hook set.
    r->result = 9;
    return -1;
}

TEST_F(ShellBoxes, TheRequestRecordIsFilledFieldByField) {
    utility_hooks().generic_request = keep_request;
    OPENMODE = 0;
    HELPCONTEXT = 204;
    DLGPOSX = 5;
    DLGPOSY = 7;
    char buf[101] = "KEY";
    // The flags split as the checks below show: 0x10009 gives flags_a 9 and flags_b ADB_NEWWINDOW,
    // and 0x1001 gives kind 1 and options ADO_OPEN.
    EXPECT_EQ(AUTODIALOGBOX(20088, 20089, buf, 100, ".QXF", 0x10009, 0x1001), 1);
    EXPECT_EQ(g_request.prompt, QXTEXT(20088));
    EXPECT_EQ(g_request.prompt2, QXTEXT(20089));
    EXPECT_EQ(g_request.text, buf);
    EXPECT_EQ(g_request.max_len, 100);
    EXPECT_EQ(g_request.flags_a, 9);
    EXPECT_EQ(g_request.flags_b, ADB_NEWWINDOW);
    EXPECT_EQ(g_request.kind, 1);
    EXPECT_EQ(g_request.options, ADO_OPEN);
    EXPECT_STREQ(g_request.pattern, "*.QXF");
    EXPECT_EQ(g_request.check_text, nullptr);
    EXPECT_EQ(g_request.x, 5);
    EXPECT_EQ(g_request.y, 7);
    EXPECT_EQ(g_request.help_id, 204);
    EXPECT_EQ(g_request.list_proc, AUTODLGDATA);
    // A data window without a file offers no new window.
    EXPECT_EQ(g_request.new_window, 0);
    // The call uses up the globals: OPENMODE becomes 1, and the help context and dialog position
    // go back to 0.
    EXPECT_EQ(OPENMODE, 1);
    EXPECT_EQ(REQUESTRESULT, 3);
    EXPECT_EQ(HELPCONTEXT, 0);
    EXPECT_EQ(DLGPOSX, 0);
    // A check box's text takes the extension's place; no dialog counts as
    // Cancel and keeps the open mode.
    EXPECT_EQ(AUTODIALOGBOX(20083, 20084, buf, 30, "&Descending Order", 0x4009, 6), 1);
    EXPECT_STREQ(g_request.check_text, "&Descending Order");
    EXPECT_STREQ(g_request.pattern, "");
    utility_hooks().generic_request = no_dialog;
    EXPECT_EQ(AUTODIALOGBOX(20083, 0, buf, 30, nullptr, 0, 0), 0);
    EXPECT_EQ(OPENMODE, 1);
}

TEST_F(ShellBoxes, TheFileLayersNotesAreQuiet) {
    // Note 20041 goes to the status bar only, with no box.
    qx::host::note_in_status(20041);
    EXPECT_EQ(shown(), "Opening this file for read/write access");
    EXPECT_TRUE(headless::message_box_log().empty());
}

// A file of n records named by their numbers.
int g_records = 0;
std::string g_value;
// List source over records 1 to g_records, where key and record both equal the record's number. A
// key lookup takes atoi of the key, raised to at least 1, so "12" starts at record 12; any step
// outside the range returns 10.
uint16_t read_record(void*, uint16_t mode, const LISTROWPOS* at, const char* key, LISTROWPOS* pos,
                     const char* values[4], uint16_t* count) {
    int r = 0;
    switch (mode) {
        case LRS_FIRST: r = 1; break;
        case LRS_LAST: r = g_records; break;
        case LRS_NEXT: r = int(at->record) + 1; break;
        case LRS_PREV: r = int(at->record) - 1; break;
        case LRS_KEY: r = std::max(1, std::atoi(key)); break;
        default: break;
    }
    if (r < 1 || r > g_records) return 10;
    pos->key = pos->record = uint32_t(r);
    g_value = std::to_string(r);
    // The value points into g_value, which the next call overwrites.
    values[0] = g_value.c_str();
    *count = 1;
    return 0;
}

std::function<void(HWND)> g_act;
// Runs from a timer inside the dialog's modal loop and kills that timer first so it fires only
// once; the active window is then the requester.
void act_now(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    HWND dialog = GetActiveWindow();
    if (g_act) g_act(dialog);
}

class ShellListRequester : public ShellBoxes {
protected:
    void SetUp() override {
        ShellBoxes::SetUp();
        LISTSOURCE.read = read_record;
        // The hook and row width stay in place until the base TearDown resets LISTSOURCE.
        LISTSOURCE.row_width = 72;
    }
    // The ten visible rows of the requester's list.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (int i = 0; i < 10; ++i) out.push_back(list_row_text(i));
        return out;
    }
    // Runs the requester; act sees it up and ends it.
    uint16_t run(char* buffer, uint16_t max, std::function<void(HWND)> act) {
        g_act = std::move(act);
        SetTimer(nullptr, 0, 10, act_now);
        return AUTODIALOGBOX(20088, 0, buffer, max, nullptr, 0, 9);
    }
    // Pads the result to ten rows with empty strings, as a short file leaves them.
    static std::vector<std::string> numbered(int from, int to) {
        std::vector<std::string> out;
        for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
        while (out.size() < 10) out.push_back("");
        return out;
    }
};

TEST_F(ShellListRequester, LastShowsTheLastTenRecords) {
    g_records = 25;
    std::vector<std::string> seen;
    char buf[20] = {};
    EXPECT_EQ(run(buf, 10,
                  [&](HWND d) {
                      // Command 116 moves to the end: with 25 records the rows show 16 to 25.
                      SendMessage(d, WM_COMMAND, 116, 0);
                      seen = rows();
                      SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                  }),
              0);
    EXPECT_EQ(seen, numbered(16, 25));
}

TEST_F(ShellListRequester, AShortFileLeavesRowsEmptyAndTenOnStays) {
    g_records = 3;
    std::vector<std::string> first, after;
    char buf[20] = {};
    run(buf, 10, [&](HWND d) {
        first = rows();
        // With only 3 records, command 109 leaves the rows just as they were.
        SendMessage(d, WM_COMMAND, 109, 0);
        after = rows();
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(first, numbered(1, 3));
    EXPECT_EQ(after, first);
}

TEST_F(ShellListRequester, PageDownInTheListMovesTenOn) {
    g_records = 25;
    std::vector<std::string> seen;
    // The Page Down key queued at the current time reaches the list before the 50 ms timer fires,
    // so the rows show 11 to 20.
    headless::press_at(headless::time_now(), VK_NEXT);
    char buf[20] = {};
    g_act = [&](HWND d) {
        seen = rows();
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    };
    SetTimer(nullptr, 0, 50, act_now);
    AUTODIALOGBOX(20088, 0, buf, 10, nullptr, 0, 9);
    EXPECT_EQ(seen, numbered(11, 20));
}

TEST_F(ShellListRequester, ATypedKeyStartsTheWindowAndOkAnswersInOem) {
    g_records = 25;
    std::vector<std::string> seen;
    // The buffer's "12" is looked up as a key, so the list opens at record 12.
    char buf[20] = "12";
    EXPECT_EQ(run(buf, 10,
                  [&](HWND d) {
                      seen = rows();
                      SetDlgItemText(d, 102, "caf\xe9");  // ANSI e acute
                      SendMessage(d, WM_COMMAND, IDOK, 0);
                  }),
              1);
    EXPECT_EQ(seen, numbered(12, 21));
    // OK converts the edit's ANSI text to OEM before copying it into the caller's buffer and
    // answers 1.
    EXPECT_STREQ(buf, "caf\x82");
}

TEST_F(ShellListRequester, CancelLeavesTheCallersText) {
    g_records = 5;
    char buf[20] = "2\x82";  // OEM
    EXPECT_EQ(run(buf, 10,
                  [&](HWND d) {
                      SetDlgItemText(d, 102, "changed");
                      SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                  }),
              0);
    // Cancel answers 0 and drops the edit's change, leaving the buffer byte for byte.
    EXPECT_STREQ(buf, "2\x82");
}

TEST_F(ShellListRequester, ChoosingARowFillsTheValue) {
    g_records = 5;
    char buf[20] = {};
    EXPECT_EQ(run(buf, 10,
                  [&](HWND d) {
                      HWND list = GetDlgItem(d, 103);
                      // Row 3 counts from 0, so the double-click chooses record 4, fills the
                      // buffer and ends the dialog with 1.
                      SendMessage(list, LB_SETCURSEL, 3, 0);
                      SendMessage(d, WM_COMMAND, MAKEWPARAM(103, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
                  }),
              1);
    EXPECT_STREQ(buf, "4");
}

}  // namespace
