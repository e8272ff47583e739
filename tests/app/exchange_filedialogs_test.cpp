// The file dialogs: File Definition, Field Properties, Text Format, Index
// Definition, Field Selection, Date and Time Format, the Open File road,
// Shared Access Options and File Access Passwords, run on virtual time with
// scripted clicks, keys and answers.
#include <sodium.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "exchange/filedialogs/filedialogs.h"
#include "formview/views.h"
#include "formmaker.h"
#include "formview/forms/forminstance.h"
#include "formview_support.h"
#include "interp_support.h"
#include "program_runner.h"
#include "qx/fe_storage.h"
#include "qx/reqdlg.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "shell/commands.h"
#include "shell/prefs.h"
#include "shell/utilhooks.h"
#include "shell_golden.h"

using namespace fvtest;
using namespace qxplat;

namespace {

// Steps run one after the other while dialogs are up, each on the active
// window, 10 ms of virtual time apart unless a step asks for a later time.
struct Step {
    // Templated so any lambda converts into a Step, which lets a brace list of plain lambdas build
    // a `std::deque<Step>`; the delay defaults to 10 ms.
    template <typename F>
    Step(F f, UINT ms = 10) : act(std::move(f)), delay(ms) {}
    // Called with the window that is active when the step fires, not the dialog that was active
    // when the list was armed.
    std::function<void(HWND)> act;
    // Virtual milliseconds between arming this step and running it; a step is armed when the one
    // before it fires, or by `steps()` for the first.
    UINT delay;
};
// Consumed from the front by `step_proc`; a new `steps()` call replaces whatever is left.
std::deque<Step> g_steps;
UINT g_timer = 0;  // the one timer that runs steps; others are stale
// Each timer is killed as soon as it fires, so every step runs at most once; an id other than
// `g_timer` belongs to an earlier or replaced list and is dropped.
void step_proc(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    if (id != g_timer || g_steps.empty()) return;
    // The action is moved out before the pop so that it outlives its queue entry.
    auto step = std::move(g_steps.front().act);
    g_steps.pop_front();
    // The next step is armed first: this one may run a nested dialog.
    g_timer = g_steps.empty() ? 0 : SetTimer(nullptr, 0, g_steps.front().delay, step_proc);
    // Taking the active window at firing time means a step that follows a click which opened a
    // nested dialog acts on that nested dialog.
    step(GetActiveWindow());
}
// Must be called before the blocking dialog call, because the steps only run from that dialog's
// message loop; arming a new first timer makes any older timer stale.
void steps(std::deque<Step> list) {
    g_steps = std::move(list);
    g_timer = g_steps.empty() ? 0 : SetTimer(nullptr, 0, g_steps.front().delay, step_proc);
}

// `lParam` is 0, so the dialog sees a button click with no control handle attached.
void click(HWND d, int id) {
    SendMessage(d, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), 0);
}
// Unlike `click`, this passes the control's handle in `lParam` for handlers that look at the
// sending window.
void notify(HWND d, int id, UINT code) {
    SendMessage(d, WM_COMMAND, MAKEWPARAM(WORD(id), WORD(code)), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
}
void set_text(HWND d, int id, const char* text) {
    SetDlgItemText(d, id, text);
}
// Reads at most 255 characters; longer text comes back cut short. The zeroed buffer leaves an
// empty string if nothing is copied.
std::string text_of(HWND d, int id) {
    char b[256] = {};
    GetDlgItemText(d, id, b, sizeof b);
    return b;
}
bool on(HWND d, int id) {
    return IsWindowEnabled(GetDlgItem(d, id)) != 0;
}
int lines(HWND d, int id) {
    return int(SendDlgItemMessage(d, id, LB_GETCOUNT, 0, 0));
}
// Assumes list items are shorter than the 256-byte buffer.
std::string line(HWND d, int id, int i) {
    char b[256] = {};
    SendDlgItemMessage(d, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
    return b;
}
// `LB_SETCURSEL` raises no notification by itself, so `LBN_SELCHANGE` is sent by hand to make the
// dialog react as it would to a user's choice.
void select_line(HWND d, int id, int i) {
    SendDlgItemMessage(d, id, LB_SETCURSEL, WPARAM(i), 0);
    notify(d, id, LBN_SELCHANGE);
}
// Matches by prefix (`rfind` at position 0), so the first line that merely starts with the name
// wins. When nothing matches it records a non-fatal failure and returns -1, which lets the step go
// on.
int select_named(HWND d, int id, const std::string& name) {
    for (int i = 0; i < lines(d, id); ++i)
        if (line(d, id, i).rfind(name, 0) == 0) {
            select_line(d, id, i);
            return i;
        }
    ADD_FAILURE() << "no line " << name;
    return -1;
}
// `position` is a place in combo 123's list, not a type code; in the tests below, position 3 ends
// as `FA_INT32`, 4 as `FA_INT16` and 2 as `FA_REAL`. `CBN_SELCHANGE` is sent because
// `CB_SETCURSEL` does not notify.
void choose_type(HWND d, int position) {
    SendDlgItemMessage(d, 123, CB_SETCURSEL, WPARAM(position), 0);
    notify(d, 123, CBN_SELCHANGE);
}

// Answers of the one-line and file requests, in order.
std::deque<std::function<int16_t(AUTODLGREQUEST*)>> g_requests;
// Installed as the generic request hook in `SetUp`. Each request takes the next scripted answer;
// once the queue is empty it returns 0, which the callers below treat as a cancelled request.
int16_t answer_request(AUTODLGREQUEST* r) {
    if (g_requests.empty()) return 0;
    auto a = std::move(g_requests.front());
    g_requests.pop_front();
    return a(r);
}
// Captures the text by value, so the answer can run long after the caller's string is gone. It
// copies the text into `r->text`, sets the open mode and new-window fields, and returns 1 as an
// accepted request.
std::function<int16_t(AUTODLGREQUEST*)> typed(const std::string& text, uint16_t open_mode = 0,
                                              uint16_t new_window = 0) {
    return [=](AUTODLGREQUEST* r) -> int16_t {
        std::strcpy(r->text, text.c_str());
        r->result = open_mode;
        r->new_window = new_window;
        return 1;
    };
}

// Base fixture: routes requests to the scripted answers and starts each test with empty step,
// request, message-box and beep records.
class FileDialogs : public FileLayerTest {
protected:
    // The discarded `message_box_log()` call empties the log, since each call hands back the boxes
    // shown since the previous call, which `boxes()` relies on.
    void SetUp() override {
        FileLayerTest::SetUp();
        qx::shell::utility_hooks().generic_request = answer_request;
        g_requests.clear();
        g_steps.clear();
        headless::message_box_log();
        headless::clear_beeps();
    }
    // Zeroing `g_timer` makes every timer left from this test stale for the next one.
    void TearDown() override {
        g_requests.clear();
        g_steps.clear();
        g_timer = 0;
        FileLayerTest::TearDown();
    }
    // Only the boxes shown since the last call, so consecutive checks within one test see separate
    // batches.
    std::vector<std::string> boxes() { return headless::message_box_log(); }
    // Substring match, so a short phrase finds a longer message.
    static bool has_box(const std::vector<std::string>& log, const std::string& text) {
        for (const auto& b : log)
            if (b.find(text) != std::string::npos) return true;
        return false;
    }
};

// ---------------------------------------------------------------------------
// Text Format.

TEST_F(FileDialogs, TextFormatKeepsLengthAndResponsesWithinTheLimits) {
    // Each case runs the dialog once from its own length, count and case byte, applies `act`, then
    // presses OK and checks the stored values and beeps. For example, "500 x 10" comes back with
    // length 400 and one beep, while "656 responses of 100" keeps length 100 and ends with a count
    // of 10.
    struct Case {
        const char* what;
        uint16_t length, count, case_byte;
        std::function<void(HWND)> act;
        uint16_t want_length, want_count, want_case;
        size_t beeps;
    } cases[] = {
        {"500 x 10", 500, 10, 0, [](HWND) {}, 400, 10, 0, 1},
        {"returns at length 2 dropped", 2, 1, 0x20, [](HWND) {}, 2, 1, 0, 0},
        {"returns kept at length 3", 3, 1, 0x20, [](HWND) {}, 3, 1, 0x20, 0},
        {"a count of 0 left", 10, 3, 0,
         [](HWND d) {
             set_text(d, 240, "0");
             notify(d, 240, EN_KILLFOCUS);
         },
         10, 1, 0, 1},
        {"656 responses of 100", 100, 1, 0, [](HWND d) { set_text(d, 240, "656"); }, 100, 10, 0, 1},
        {"logical", 30, 2, 0, [](HWND d) { click(d, 235); }, 1, 1, 0x10, 0},
        {"uppercase", 30, 1, 0, [](HWND d) { click(d, 231); }, 30, 1, 2, 0},
    };
    // Runs one dialog per case, in turn, on the same virtual clock.
    for (const Case& c : cases) {
        // Beeps accumulate across dialogs, so they are cleared before each case.
        headless::clear_beeps();
        // Local copies, because the dialog writes through the pointers and the cases are const.
        uint16_t len = c.length, count = c.count, cb = c.case_byte;
        bool logical_disables = false;
        // The first step applies the case and records whether controls 237, 240 and 236 are all
        // disabled; that record is checked only when the expected case byte is 0x10.
        steps({[&](HWND d) {
                   c.act(d);
                   logical_disables = !on(d, 237) && !on(d, 240) && !on(d, 236);
               },
               [](HWND d) { click(d, IDOK); }});
        // The last argument picks the dialog's variant; the picture test below draws both 0 and 1
        // against different pictures.
        ASSERT_EQ(TEXTFORMATDLG(&cb, &len, &count, 0), 1) << c.what;
        EXPECT_EQ(len, c.want_length) << c.what;
        EXPECT_EQ(count, c.want_count) << c.what;
        EXPECT_EQ(cb, c.want_case) << c.what;
        EXPECT_EQ(headless::beeps().size(), c.beeps) << c.what;
        if (c.want_case == 0x10) EXPECT_TRUE(logical_disables);
    }
}

// Characters go to the focused edit through `WM_CHAR`, and the Return press is scheduled 1 ms
// later. The Cancel step 500 ms on would make the dialog answer 0, so the answer of 1 shows that
// Return itself accepted the dialog, with 656 held to 10.
TEST_F(FileDialogs, TextFormatTakesTheTypedCountOnEnter) {
    uint16_t len = 100, count = 1, cb = 0;
    steps({[](HWND d) {
               SetFocus(GetDlgItem(d, 240));
               // Selecting everything makes the typed "656" replace the existing "1" instead of
               // adding to it.
               SendDlgItemMessage(d, 240, EM_SETSEL, 0, -1);
               for (char ch : std::string("656")) SendMessage(GetFocus(), WM_CHAR, WPARAM(ch), 0);
               headless::press_at(GetTickCount() + 1, VK_RETURN);
           },
           Step([](HWND d) { click(d, IDCANCEL); }, 500)});
    ASSERT_EQ(TEXTFORMATDLG(&cb, &len, &count, 0), 1);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(len, 100);
}

// ---------------------------------------------------------------------------
// Date and Time Format.

TEST_F(FileDialogs, DateFormatControlsSetTheFormatBytes) {
    // Each case starts from a whole `DATEFORMAT`, applies one control change and OK, and compares
    // every byte with `want`.
    struct Case {
        const char* what;
        DATEFORMAT start;
        std::function<void(HWND)> act;
        DATEFORMAT want;
    } cases[] = {
        {"DMY without first separator",
         {0, '/', 0x21, 0x43, ':', 0},
         [](HWND d) { click(d, 130); },
         {0, '/', 0xAA, 0x43, ':', 0}},
        {"MDY with a separator",
         {'/', '/', 0x22, 0x43, ':', 0},
         [](HWND d) { click(d, 131); },
         {'/', '/', 0x21, 0x43, ':', 0}},
        {"YMD",
         {'/', '/', 0x21, 0x43, ':', 0},
         [](HWND d) { click(d, 132); },
         {'/', '/', 0x22, 0x41, ':', 0}},
        {"emptied separator",
         {'.', '.', 0x22, 0x43, ':', 0},
         [](HWND d) {
             set_text(d, 136, "");
             notify(d, 136, EN_CHANGE);
         },
         {'.', 0, 0x22, 0x43, ':', 0}},
        {"full month name",
         {'.', '.', 0x22, 0x43, ':', 0},
         [](HWND d) {
             SendDlgItemMessage(d, 133, CB_SETCURSEL, 2, 0);
             notify(d, 133, CBN_SELCHANGE);
         },
         {'.', '.', 0x42, 0x43, ':', 0}},
    };
    // The failure message prints only the four fields the cases vary.
    for (const Case& c : cases) {
        DATEFORMAT f = c.start;
        steps({c.act, [](HWND d) { click(d, IDOK); }});
        ASSERT_EQ(DATEFORMATDLG(&f), 1) << c.what;
        EXPECT_EQ(std::memcmp(&f, &c.want, sizeof f), 0)
            << c.what << ": " << int(f.sep1) << " " << int(f.sep2) << " " << int(f.month) << " "
            << int(f.year);
    }
    // After the cases, a changed choice followed by Cancel must answer 0 and leave `f` byte for
    // byte as it was.
    DATEFORMAT f{'/', '/', 0x22, 0x43, ':', 0};
    const DATEFORMAT before = f;
    steps({[](HWND d) { click(d, 132); }, [](HWND d) { click(d, IDCANCEL); }});
    EXPECT_EQ(DATEFORMATDLG(&f), 0);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

// Control 131 is expected to turn on both `DF_SECONDS` and `DF_THOUSANDTHS`. The sample in control
// 139 is read 10 ms after that click and again 1500 ms later; the two readings must differ.
TEST_F(FileDialogs, TimeFormatMillisecondsNeedSecondsAndTheSampleTicks) {
    DATEFORMAT f{'/', '/', 0x22, 0x43, ':', DF_TIME};
    std::string first, second;
    steps({[](HWND d) { click(d, 131); }, [&](HWND d) { first = text_of(d, 139); },
           Step([&](HWND d) { second = text_of(d, 139); }, 1500), [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(TIMEFORMATDLG(&f), 1);
    EXPECT_EQ(f.tflags & (DF_SECONDS | DF_THOUSANDTHS), DF_SECONDS | DF_THOUSANDTHS);
    EXPECT_FALSE(first.empty());
    EXPECT_NE(first, second);  // more than a virtual second went by

    // Runs on the same `f`, so the flags start set; control 130 must clear both of them.
    steps({[](HWND d) { click(d, 130); }, [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(TIMEFORMATDLG(&f), 1);
    EXPECT_EQ(f.tflags & (DF_SECONDS | DF_THOUSANDTHS), 0);
}

// ---------------------------------------------------------------------------
// Index Definition.

class IndexDialog : public FileDialogs {
protected:
    // Per the expectations below, NAME starts indexed and unique, CITY indexed without unique, and
    // AMOUNT unindexed.
    void SetUp() override {
        FileDialogs::SetUp();
        make("CUST", "NAME;TXT IXU;10;0;0\r\nCITY;TXT IXD;12;1;0\r\nAMOUNT;NUM;9999.99;2;0\r\n");
        ASSERT_EQ(open("CUST").code, 0);
        // The file just opened; the tests read its field records directly.
        cust = current();
    }
    FILEOBJECT* cust = nullptr;
};

// Adding AMOUNT through list 243 and taking it away again through list 244 in one session leaves
// neither attribute bit set, but the rebuild mark stays.
TEST_F(IndexDialog, AddingAndRemovingLeavesNoIndexButARebuildMark) {
    FIELDREC* amount = field(cust, "AMOUNT");
    steps({[](HWND d) {
               select_named(d, 243, "AMOUNT");
               click(d, 241);
           },
           [](HWND d) {
               select_named(d, 244, "AMOUNT");
               click(d, 240);
           },
           [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(INDEXDEFDIALOG(cust), 1);
    EXPECT_EQ(amount->attr & (FA_INDEXED | FA_UNIQUE), 0);
    EXPECT_TRUE(amount->flags & FF_REBUILD);
}

// Three changes are made, then Cancel; every attribute word must equal its copy taken before the
// dialog, and neither indexed field may carry a rebuild mark.
TEST_F(IndexDialog, CancelRestoresTheIndexesAndUniqueOptions) {
    FIELDREC* name = field(cust, "NAME");
    FIELDREC* city = field(cust, "CITY");
    FIELDREC* amount = field(cust, "AMOUNT");
    // Copied before the dialog runs, since the dialog changes these records in place.
    const uint16_t before[3] = {name->attr, city->attr, amount->attr};
    steps({[](HWND d) {
               select_named(d, 243, "AMOUNT");
               click(d, 246);
               click(d, 241);
           },
           [](HWND d) {
               select_named(d, 244, "CITY");
               click(d, 240);
           },
           [](HWND d) {
               select_named(d, 244, "NAME");
               click(d, 246);  // unique no more
           },
           [](HWND d) { click(d, IDCANCEL); }});
    ASSERT_EQ(INDEXDEFDIALOG(cust), 0);
    EXPECT_EQ(name->attr, before[0]);
    EXPECT_EQ(city->attr, before[1]);
    EXPECT_EQ(amount->attr, before[2]);
    EXPECT_FALSE(name->flags & FF_REBUILD);
    EXPECT_FALSE(city->flags & FF_REBUILD);
}

// Control 246 is read for each field in list 244 before NAME's unique option is switched off.
TEST_F(IndexDialog, UniqueCanBeDroppedButNotAdded) {
    bool unique_on_name = false, unique_on_city = true;
    // Each `select_named` changes which field control 246 reflects, so the reads must sit between
    // the selections.
    steps({[&](HWND d) {
               select_named(d, 244, "NAME");
               unique_on_name = on(d, 246) && IsDlgButtonChecked(d, 246);
               select_named(d, 244, "CITY");
               unique_on_city = on(d, 246);
               select_named(d, 244, "NAME");
               click(d, 246);
           },
           [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(INDEXDEFDIALOG(cust), 1);
    EXPECT_TRUE(unique_on_name);
    EXPECT_FALSE(unique_on_city);
    // Still indexed, but no longer unique.
    EXPECT_EQ(field(cust, "NAME")->attr & (FA_INDEXED | FA_UNIQUE), FA_INDEXED);
}

// ---------------------------------------------------------------------------
// Field Selection.

TEST_F(IndexDialog, FieldSelectionListsAFieldTwiceAndNeedsALine) {
    // CITY is added twice to list 103 and both lines are counted; the two clicks on 104 then empty
    // it, and OK must be disabled with no line left.
    int listed = 0;
    bool ok_after_delete = true;
    steps({[&](HWND d) {
               select_named(d, 102, "CITY");
               click(d, 241);
               select_named(d, 102, "CITY");
               click(d, 241);
               listed = lines(d, 103);
               click(d, 104);
               click(d, 104);
               ok_after_delete = on(d, IDOK);
           },
           [](HWND d) {
               select_named(d, 102, "AMOUNT");
               // A double-click notification on list 102 is sent here, with no control handle, in
               // place of a click on 241; AMOUNT still ends up selected.
               SendMessage(d, WM_COMMAND, MAKEWPARAM(102, LBN_DBLCLK), 0);
               select_named(d, 102, "NAME");
               click(d, 241);
           },
           [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(FIELDSELECTDLG(), 1);
    EXPECT_EQ(listed, 2);
    EXPECT_FALSE(ok_after_delete);
    // Read back in list order, so AMOUNT, added first, comes first.
    const auto chosen = qx::records::selected_fields(cust);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_STREQ(chosen[0]->name, "AMOUNT");
    EXPECT_STREQ(chosen[1]->name, "NAME");
    EXPECT_TRUE(qx::records::field_selection_on(cust));
}

// Control 105 fills the list with all three fields. The drag messages carry two positions in
// `lParam`; the second names position 9, past the three lines, and only NAME being last is
// checked.
TEST_F(IndexDialog, FieldSelectionDragMovesALine) {
    steps({[](HWND d) { click(d, 105); },
           [](HWND d) { SendMessage(d, WM_COMMAND, QXDLG_DRAGMOVE, MAKELPARAM(1, 3)); },
           [](HWND d) { SendMessage(d, WM_COMMAND, QXDLG_DRAGMOVE, MAKELPARAM(1, 9)); },
           [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(FIELDSELECTDLG(), 1);
    const auto chosen = qx::records::selected_fields(cust);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_STREQ(chosen[2]->name, "NAME");
}

// The pointer over the Selected Fields list is the drag cursor; elsewhere
// the class cursors stay.
TEST_F(IndexDialog, FieldSelectionShowsTheDragCursorOverItsList) {
    // Over list 102 the dialog leaves the arrow cursor; over list 103 it reports the message
    // handled (1) and shows a different, non-null cursor.
    LRESULT over_list = 0;
    HCURSOR over_fields = nullptr, shown = nullptr;
    steps({[&](HWND d) {
               // `WM_SETCURSOR` takes the hit-test code in the low word and the triggering mouse
               // message in the high word.
               const LPARAM moving = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
               SendMessage(d, WM_SETCURSOR, reinterpret_cast<WPARAM>(GetDlgItem(d, 102)), moving);
               over_fields = GetCursor();
               over_list = SendMessage(d, WM_SETCURSOR, reinterpret_cast<WPARAM>(GetDlgItem(d, 103)), moving);
               shown = GetCursor();
           },
           [](HWND d) { click(d, IDCANCEL); }});
    // The answer is not checked; only the cursors recorded in the step matter.
    FIELDSELECTDLG();
    EXPECT_EQ(over_fields, LoadCursor(0, IDC_ARROW));
    EXPECT_EQ(over_list, 1);
    EXPECT_NE(shown, nullptr);
    EXPECT_NE(shown, over_fields);
}

// The first run's Cancel makes the command end with code 11. In the second run, after control 3
// and CITY's addition, only CITY remains, even though the command named NAME.
TEST_F(IndexDialog, OpenFieldsAskRunsTheFieldSelection) {
    steps({[](HWND d) { click(d, IDCANCEL); }});
    EXPECT_EQ(interptest::run_command("OPEN FIELDS NAME ASK").code, 11);
    steps({[](HWND d) {
               click(d, 3);
               select_named(d, 102, "CITY");
               click(d, 241);
           },
           [](HWND d) { click(d, IDOK); }});
    EXPECT_EQ(interptest::run_command("OPEN FIELDS NAME ASK").code, 0);
    const auto chosen = qx::records::selected_fields(cust);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_STREQ(chosen[0]->name, "CITY");
}

// ---------------------------------------------------------------------------
// Passwords and Shared Access.

TEST_F(FileDialogs, PasswordsMustBeReenteredAlike) {
    // The area is read as three 11-byte slots: "full" lands at offset 22, "rw" at offset 11, and
    // offset 0 stays empty. The second step's mismatched re-entry must raise the "incorrectly
    // re-entered" box and leave a window whose control 103 still holds "full"; only the fourth
    // step's matching entry completes the dialog.
    char area[33] = {};
    bool stayed = false;
    steps({[](HWND d) {
               set_text(d, 103, "full");
               set_text(d, 105, "rw");
               click(d, IDOK);
           },
           [](HWND d) {
               set_text(d, 103, "full");
               set_text(d, 105, "rx");
               click(d, IDOK);
           },
           [&](HWND d) {
               stayed = IsWindow(d) && text_of(d, 103) == "full";
               click(d, IDOK);
           },
           [](HWND d) {
               set_text(d, 103, "full");
               set_text(d, 105, "rw");
               click(d, IDOK);
           }});
    ASSERT_EQ(PASSWORDDLG(area), 1);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(has_box(boxes(), "incorrectly re-entered"));
    EXPECT_STREQ(area + 22, "full");
    EXPECT_STREQ(area + 11, "rw");
    EXPECT_STREQ(area, "");

    // With no passwords typed, two OKs finish the dialog with no message box.
    char empty[33] = {};
    steps({[](HWND d) { click(d, IDOK); }, [](HWND d) { click(d, IDOK); }});
    EXPECT_EQ(PASSWORDDLG(empty), 1);
    EXPECT_TRUE(boxes().empty());
}

// Control 108 must be enabled at first and disabled once 106 is clicked; 103 is clicked before OK,
// and the stored open mode must hold exactly the four flags expected.
TEST_F(FileDialogs, OthersReadOnlyDisablesAutoUpdate) {
    bool before = false, after = true;
    steps({[&](HWND d) {
               before = on(d, 108);
               click(d, 106);
               after = on(d, 108);
               click(d, 103);
           },
           [](HWND d) { click(d, IDOK); }});
    ASSERT_EQ(SHAREDACCESSDLG(0, "C:\\DATA\\CUST.QXF"), 1);
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_EQ(qx::exchange::open_mode(), OM_CHOSEN | OM_ASKED | OM_READONLY | OM_OTHERS_READONLY);
}

// ---------------------------------------------------------------------------
// The Open File road.

class OpenRoad : public FileDialogs {
protected:
    // Three files, each with a single text field, exist on disk but are not open.
    void SetUp() override {
        FileDialogs::SetUp();
        for (const char* n : {"CUST", "ORD", "ITEM"}) make(n, "NAME;TXT;10;0;0\r\n");
    }
    // Compares names case-insensitively against every file open in the current window; with no
    // current window it answers false.
    bool open_in_window(const char* name) {
        if (!CURWINDOW) return false;
        for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next)
            if (strcasecmp(reinterpret_cast<FILEOBJECT*>(n)->name, name) == 0) return true;
        return false;
    }
    // Names come from the first recent-files list in stored order, skipping entries without a
    // name; the tests expect the newest first.
    std::vector<std::string> recent() {
        std::vector<std::string> names;
        for (const auto& e : RECENTFILES[0].entries)
            if (e.name) names.emplace_back(e.name);
        return names;
    }
};

// One answer lists a folder, then three names separated by spaces, the last without an extension.
// All three must open, ITEM must end current, and the recent list must run ITEM first and CUST
// third, the reverse of opening order.
TEST_F(OpenRoad, SeveralChosenFilesOpenInTurnAndEachIsRecent) {
    g_requests.push_back(typed("C:\\ CUST.QXF ORD.QXF ITEM"));
    EXPECT_EQ(OPENFILEFLOW(1, 0, ".QXF"), 1);
    for (const char* n : {"CUST", "ORD", "ITEM"}) EXPECT_TRUE(open_in_window(n)) << n;
    EXPECT_STREQ(current()->name, "ITEM");
    const auto names = recent();
    ASSERT_GE(names.size(), 3u);
    EXPECT_NE(names[0].find("ITEM.QXF"), std::string::npos) << names[0];
    EXPECT_NE(names[2].find("CUST.QXF"), std::string::npos) << names[2];
}

// Unlike `OPENFILEFLOW`, this answers 0 on success; a name with no file behind it must give a
// non-zero answer.
TEST_F(OpenRoad, TheExportedEntryAddsTheExtension) {
    g_requests.push_back(typed("C:\\ORD"));
    EXPECT_EQ(OPENQXFILEEX(1), 0);
    EXPECT_TRUE(open_in_window("ORD"));
    g_requests.push_back(typed("C:\\NOSUCH"));
    EXPECT_NE(OPENQXFILEEX(1), 0);
}

// CUST is already open from the main folder, so asking for the same name from OTHER must be
// refused with a box. The request is then asked again, and the scripted 0 ends it; an empty queue
// proves the second request happened.
TEST_F(OpenRoad, ANameOpenFromAnotherFolderIsRefusedWhenSharingIsAsked) {
    ASSERT_EQ(open("CUST").code, 0);
    std::filesystem::create_directories(dir() / "OTHER");
    g_requests.push_back(typed("C:\\OTHER\\CUST.QXF", 1));
    g_requests.push_back([](AUTODLGREQUEST*) -> int16_t { return 0; });
    EXPECT_EQ(OPENFILEFLOW(1, 0, ".QXF"), 1);
    EXPECT_TRUE(has_box(boxes(), "another directory"));
    EXPECT_TRUE(g_requests.empty());  // the request was asked again
}

// The open mode of 1 in the answer brings up the sharing dialog; choosing 103 there must open CUST
// without write sharing.
TEST_F(OpenRoad, SharingOptionsChosenOpenTheFileAsAsked) {
    g_requests.push_back(typed("C:\\CUST.QXF", 1));
    steps({[](HWND d) { click(d, 103); }, [](HWND d) { click(d, IDOK); }});
    EXPECT_EQ(OPENFILEFLOW(1, 0, ".QXF"), 1);
    ASSERT_TRUE(open_in_window("CUST"));
    EXPECT_FALSE(current()->share & SH_WRITE);
}

// ---------------------------------------------------------------------------
// File Definition.

class FileDefinition : public FileDialogs {
protected:
    // TOTAL is a calculated field carrying a formula text; NAME and SEEN are indexed.
    void SetUp() override {
        FileDialogs::SetUp();
        make("CUST",
             "NAME;TXT IXD;10;0;0\r\nQTY;NML;99999;1;0\r\nSEEN;DAT IXD;DD/MM/YY;2;0\r\n"
             "TOTAL;NUM CAL;9999.99;3;0>\r\n FRM QTY * 2\r\n");
        ASSERT_EQ(open("CUST").code, 0);
        cust = current();
    }
    // Runs the dialog with the steps; its answer.
    uint16_t run(std::deque<Step> list) {
        steps(std::move(list));
        return FILEDEFDIALOG();
    }
    FILEOBJECT* cust = nullptr;
};

// Each template drawn whole, compared with its picture.
TEST_F(FileDefinition, EveryTemplateLooksAsDrawn) {
    // Static, so the inner lambdas can use it without capturing it.
    static std::filesystem::path root;
    root = source_root();
    auto picture = [](const char* name) {
        return [name](HWND d) {
            // The frame change and invalidation, followed by an update of the dialog and then of
            // each child, force a full paint before the screen area is compared with the stored
            // picture.
            SetWindowPos(d, nullptr, 0, 0, 0, 0,
                         SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(d, nullptr, TRUE);
            UpdateWindow(d);
            for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
            RECT r;
            GetWindowRect(d, &r);
            EXPECT_TRUE(shelltest::matches_golden(root, r, name));
        };
    };
    auto close = [](HWND d) { click(d, IDCANCEL); };
    // Each dialog is shown once, compared, and cancelled; the answers are ignored.
    run({picture("fd16012"), close});
    uint16_t len = 20, count = 1, cb = 0;
    steps({picture("fd16013"), close});
    TEXTFORMATDLG(&cb, &len, &count, 0);
    steps({picture("fd16056"), close});
    TEXTFORMATDLG(&cb, &len, &count, 1);
    steps({picture("fd16014"), close});
    INDEXDEFDIALOG(cust);
    steps({picture("fd16026"), close});
    FIELDSELECTDLG();
    DATEFORMAT f{'/', '/', 0x22, 0x43, ':', 0};
    steps({picture("fd16010"), close});
    DATEFORMATDLG(&f);
    steps({picture("fd16050"), close});
    TIMEFORMATDLG(&f);
    char area[33] = {};
    steps({picture("fd16035"), close});
    PASSWORDDLG(area);
    steps({picture("fd16037"), close});
    SHAREDACCESSDLG(0, "C:\\CUST.QXF");
    FILEDEFWORK work{};
    // A properties record built around QTY with an empty definition work area, enough to draw that
    // dialog.
    FIELDPROPSWORK props{cust, field(cust, "QTY"), &work, 0, 0, 0, 0};
    steps({picture("fd16015"), close});
    FIELDPROPSDLG(&props);
}

// With QTY selected, Add (115) takes the typed name PIECES. The new field must copy QTY's type and
// every byte of its number format, and the file must be marked as changed.
TEST_F(FileDefinition, AddTakesTheSelectedFieldsTypeAndFormat) {
    g_requests.push_back(typed("PIECES"));
    const uint16_t answer = run({[](HWND d) {
                                     select_named(d, 117, "QTY");
                                     click(d, 115);
                                 },
                                 [](HWND d) { click(d, 133); }});
    EXPECT_EQ(answer, 1);
    FIELDREC* count = field(cust, "PIECES");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->attr & (FA_TYPEMASK | FA_EXTERNAL), FA_INT32);
    EXPECT_EQ(std::memcmp(&count->format.num, &field(cust, "QTY")->format.num, sizeof(NUMFORMAT)), 0);
    EXPECT_TRUE(cust->host.open_flags & FHO_DEF_CHANGED);
}

// A new number field gets a format that holds its type's values (the
// default number format has no integer digits: an Integer field took one
// digit): the language's pictures "-99999" and "-9999999999", the sign's
// place included, decimals beside them.
TEST_F(FileDefinition, ANewNumberFieldHoldsItsTypesValues) {
    struct Case {
        const char* name;
        int type_position;
        uint16_t type;
        uint8_t digits, decimals;
        uint16_t width;
    };
    // UNITS: picture -99999 gives 5 digits, and the sign makes a width of 6. LONGER: 10 digits
    // plus the sign give 11. PRICE: 10 digits, 2 decimals, the sign and the decimal point give 14.
    for (const Case& c : {Case{"UNITS", 4, FA_INT16, 5, 0, 6}, Case{"LONGER", 3, FA_INT32, 10, 0, 11},
                          Case{"PRICE", 2, FA_REAL, 10, 2, 14}}) {
        // Static, so the captureless step lambda can read the case's position.
        static int position;
        position = c.type_position;
        g_requests.push_back(typed(c.name));
        run({[](HWND d) {
                 select_named(d, 117, "NAME");
                 click(d, 115);
                 choose_type(d, position);
             },
             [](HWND d) { click(d, 133); }});
        FIELDREC* f = field(cust, c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->attr & FA_TYPEMASK, c.type) << c.name;
        EXPECT_EQ(f->format.num.int_digits, c.digits) << c.name;
        EXPECT_EQ(f->format.num.dec_digits, c.decimals) << c.name;
        EXPECT_EQ(f->format.num.sign, ' ') << c.name;
        uint16_t width = 0;
        FILEFIELDWIDTH(f, &width);
        EXPECT_EQ(width, c.width) << c.name;
        // The width reported for the file and the width used for entry must agree.
        EXPECT_EQ(qx::records::field_entry_width(f), c.width) << c.name;
    }
    // A field whose format was chosen keeps it.
    EXPECT_EQ(field(cust, "QTY")->format.num.int_digits, 5);
}

// Both requests answer TOTAL, and the boxes are answered No, then Yes. TOTAL is deleted but stays
// listed; the first Add from NAME is declined at the "deleted field" box, and the second revives
// TOTAL. It then carries NAME's text type, is neither deleted nor calculated, and has no formula.
TEST_F(FileDefinition, DeletedFieldsAreRevivedWithTheWorkingType) {
    g_requests.push_back(typed("TOTAL"));
    g_requests.push_back(typed("TOTAL"));
    headless::message_box_script({IDNO, IDYES});
    bool listed = false;
    run({[&](HWND d) {
             select_named(d, 117, "TOTAL");
             click(d, 116);
             listed = select_named(d, 117, "TOTAL") >= 0;
             select_named(d, 117, "NAME");
             click(d, 115);  // No
             click(d, 115);  // Yes
         },
         [](HWND d) { click(d, 133); }});
    const auto log = boxes();
    EXPECT_TRUE(has_box(log, "deleted field of this name"));
    EXPECT_TRUE(listed);
    FIELDREC* total = field(cust, "TOTAL");
    EXPECT_EQ(total->attr & (FA_TYPEMASK | FA_EXTERNAL | FA_DELETED | FA_CALCULATED), FA_TEXT);
    EXPECT_EQ(total->texts[TEXT_FRM], nullptr);
}

// Deleting an indexed field drops its index bit and marks it for rebuild.
TEST_F(FileDefinition, DeletingAnIndexedFieldMarksItForRebuild) {
    run({[](HWND d) {
             select_named(d, 117, "NAME");
             click(d, 116);
         },
         [](HWND d) { click(d, 133); }});
    FIELDREC* name = field(cust, "NAME");
    EXPECT_EQ(name->attr & (FA_DELETED | FA_INDEXED), FA_DELETED);
    EXPECT_TRUE(name->flags & FF_REBUILD);
}

// Cancel with nothing changed answers 0 and shows no box. After a change, Cancel asks: the
// scripted IDCANCEL keeps the dialog open, and IDOK on the second Cancel closes it, making exactly
// two boxes.
TEST_F(FileDefinition, CancelAsksOnlyAfterAChange) {
    EXPECT_EQ(run({[](HWND d) { click(d, IDCANCEL); }}), 0);
    EXPECT_TRUE(boxes().empty());
    headless::message_box_script({IDCANCEL, IDOK});
    bool stayed = false;
    EXPECT_EQ(run({[](HWND d) {
                       select_named(d, 117, "QTY");
                       click(d, 113);
                       click(d, IDCANCEL);
                   },
                   [&](HWND d) {
                       stayed = IsWindow(d) && GetDlgItem(d, 117);
                       click(d, IDCANCEL);
                   }}),
              0);
    EXPECT_TRUE(stayed);
    const auto log = boxes();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(has_box(log, "lose your work"));
}

// Copy (130), then Paste (131), of the indexed NAME. The paste lands under a different name that
// begins with "NAME", with neither index bit, and keeps the text length of 10.
TEST_F(FileDefinition, CopyOfAnIndexedFieldPastesUnindexedUnderANewName) {
    run({[](HWND d) {
             select_named(d, 117, "NAME");
             click(d, 130);
             click(d, 131);
         },
         [](HWND d) { click(d, 133); }});
    int names = 0;
    FIELDREC* pasted = nullptr;
    // Counts fields whose names start with "NAME" and keeps the one that is not NAME itself as the
    // pasted copy.
    for (LISTNODE* n = cust->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (std::strncmp(f->name, "NAME", 4) == 0) ++names;
        if (std::strncmp(f->name, "NAME", 4) == 0 && std::strcmp(f->name, "NAME") != 0) pasted = f;
    }
    EXPECT_EQ(names, 2);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->attr & (FA_INDEXED | FA_UNIQUE), 0);
    EXPECT_EQ(pasted->format.text.length, 10);
}

// Each of the two clipboard texts is offered to Paste, and each must be refused with the "wrong
// format" box.
TEST_F(FileDefinition, PastedTextIsReadWithinItsLines) {
    for (const std::string& text : {std::string("NEW;TXT;10;0;0>\r\n"), std::string(400, 'A') + "\r\n"}) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The terminating NUL is copied too; after `SetClipboardData` the clipboard owns the
        // handle.
        HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(b), text.c_str(), text.size() + 1);
        GlobalUnlock(b);
        // Registering a name that is already registered returns the same format id, so this is the
        // format the dialog reads.
        SetClipboardData(RegisterClipboardFormat("QXCLIPFLD"), b);
        CloseClipboard();
        run({[](HWND d) { click(d, 131); }, [](HWND d) { click(d, 133); }});
        const auto log = boxes();
        EXPECT_TRUE(has_box(log, "wrong format")) << text.substr(0, 20) << (log.empty() ? "" : log[0]);
    }
}

// Each run is followed by its own check of `boxes()`, which returns only that run's boxes.
TEST_F(FileDefinition, TypeChangesGuardIndexesAndFormulas) {
    // Date to Text on an indexed field asks first; Cancel keeps the date.
    headless::message_box_script({IDCANCEL});
    run({[](HWND d) {
             select_named(d, 117, "SEEN");
             choose_type(d, 0);
         },
         [](HWND d) { click(d, 133); }});
    EXPECT_TRUE(has_box(boxes(), "index to be rebuilt"));
    EXPECT_EQ(field(cust, "SEEN")->attr & FA_TYPEMASK, FA_DATE);
    // Date to Long Integer is the same kind of value: no question.
    run({[](HWND d) {
             select_named(d, 117, "SEEN");
             choose_type(d, 3);
         },
         [](HWND d) { click(d, 133); }});
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(field(cust, "SEEN")->attr & FA_TYPEMASK, FA_INT32);
    // A calculated field keeps its kind.
    run({[](HWND d) {
             select_named(d, 117, "TOTAL");
             choose_type(d, 0);
         },
         [](HWND d) { click(d, 133); }});
    EXPECT_TRUE(has_box(boxes(), "types don't match"));
    EXPECT_EQ(field(cust, "TOTAL")->attr & FA_TYPEMASK, FA_REAL);
    // Long Integer fields have no decimals.
    run({[](HWND d) {
             select_named(d, 117, "TOTAL");
             choose_type(d, 4);
         },
         [](HWND d) { click(d, 133); }});
    EXPECT_TRUE(has_box(boxes(), "types don't match"));
}

// A type reached by the arrow keys in the Data Type box counts only once
// Space confirms it; a choice by the mouse counts at once.
TEST_F(FileDefinition, ArrowKeysInTheTypeBoxWaitForSpace) {
    // The arrow key alone must leave QTY as `FA_INT32`, read in a separate step; the Space key
    // then commits `FA_INT16`.
    uint16_t after_arrow = 0;
    run({[](HWND d) {
             select_named(d, 117, "QTY");
             // The arrow key moves the box on from Long Integer to Integer.
             SendDlgItemMessage(d, 123, WM_KEYDOWN, VK_DOWN, 0);
         },
         [&](HWND) { after_arrow = field(cust, "QTY")->attr & FA_TYPEMASK; },
         [](HWND d) { SendDlgItemMessage(d, 123, WM_KEYDOWN, VK_SPACE, 0); },
         [](HWND d) { click(d, 133); }});
    EXPECT_EQ(after_arrow, FA_INT32);
    EXPECT_EQ(field(cust, "QTY")->attr & FA_TYPEMASK, FA_INT16);
}

// With version 0, position 4 stores `FA_REAL`, where a newer file gets `FA_INT16`. With control
// 127 disabled, a type change on the indexed NAME is refused with an "exclusive access" box, and
// NAME stays text.
TEST_F(FileDefinition, OldFilesGetDecimalAndLockedIndexesRefuse) {
    cust->version = 0;
    run({[](HWND d) {
             select_named(d, 117, "QTY");
             choose_type(d, 4);
         },
         [](HWND d) { click(d, 133); }});
    EXPECT_EQ(field(cust, "QTY")->attr & FA_TYPEMASK, FA_REAL);

    run({[](HWND d) {
             select_named(d, 117, "NAME");
             EnableWindow(GetDlgItem(d, 127), FALSE);
             choose_type(d, 2);
         },
         [](HWND d) { click(d, 133); }});
    const auto log = boxes();
    EXPECT_TRUE(has_box(log, "exclusive access"));
    EXPECT_EQ(field(cust, "NAME")->attr & FA_TYPEMASK, FA_TEXT);
}

// The read password is set before the dialog. Control 107 must show a non-empty text other than
// "look", and 105 must be empty. The re-entry copies the owner's 107 text back unchanged, so the
// read password stays "look", update becomes "right", and full stays unset. No box may contain
// "right".
TEST_F(FileDefinition, PasswordsShowAMaskAndAreKeptAsHashes) {
    uint8_t area[33] = {};
    ASSERT_EQ(FILEPASSSET(area, PASS_READ, "look"), 0);
    ASSERT_EQ(FILESETPASSAREA(cust, area), 0);
    std::string shown_read, shown_rw;
    run({[](HWND d) { click(d, 128); },
         [&](HWND d) {
             shown_read = text_of(d, 107);
             shown_rw = text_of(d, 105);
             set_text(d, 105, "right");
             click(d, IDOK);
         },
         [](HWND d) {
             set_text(d, 107, text_of(GetWindow(d, GW_OWNER), 107).c_str());
             set_text(d, 105, "right");
             click(d, IDOK);
         },
         [](HWND d) { click(d, 133); }});
    EXPECT_NE(shown_read, "look");
    EXPECT_FALSE(shown_read.empty());
    EXPECT_TRUE(shown_rw.empty());
    EXPECT_TRUE(cust->host.open_flags & FHO_PASS_CHANGED);
    uint8_t next[33] = {};
    ASSERT_TRUE(qx::exchange::take_new_passwords(cust, next));
    EXPECT_EQ(FILEPASSMATCH(next, PASS_READ, "look"), 0);
    EXPECT_EQ(FILEPASSMATCH(next, PASS_UPDATE, "right"), 0);
    EXPECT_EQ(FILEPASSISSET(next, PASS_FULL), 0);
    for (const auto& b : boxes()) EXPECT_EQ(b.find("right"), std::string::npos);
}

// ---------------------------------------------------------------------------
// End to end, as a new user would: Open File, a Long Integer field with an
// index and a Read/Write password, Save through the Modify File command;
// then the main program opens the file.

TEST_F(OpenRoad, ANewUserDefinesAFieldAndAPassword) {
    // The passwords are hashed as the program hashes them.
    qx::fe::set_password_hash_limits(crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    g_requests.push_back(typed("C:\\CUST.QXF"));
    ASSERT_EQ(OPENFILEFLOW(1, 0, ".QXF"), 1);
    FILEOBJECT* cust = current();
    ASSERT_NE(cust, nullptr);
    g_requests.push_back(typed("Qty"));
    // The steps add Qty, choose position 3, index it through 127 and the index dialog, then set
    // "right" in both password controls, once in 128's dialog and once in the re-entry.
    steps({[](HWND d) { click(d, 115); }, [](HWND d) { choose_type(d, 3); }, [](HWND d) { click(d, 127); },
           [](HWND d) {
               select_named(d, 243, "Qty");
               click(d, 241);
           },
           [](HWND d) { click(d, IDOK); }, [](HWND d) { click(d, 128); },
           [](HWND d) {
               set_text(d, 105, "right");
               set_text(d, 107, "right");
               click(d, IDOK);
           },
           [](HWND d) {
               set_text(d, 105, "right");
               set_text(d, 107, "right");
               click(d, IDOK);
           },
           [](HWND d) { click(d, 133); }});
    // File > Modify > File: the dialog, then the definition applied (saved,
    // the index built, the passwords set).
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5024, 0); });
    ASSERT_EQ(c.code, 0) << c.text;
    FIELDREC* qty = field(cust, "Qty");
    ASSERT_NE(qty, nullptr);
    EXPECT_EQ(qty->attr & (FA_TYPEMASK | FA_INDEXED), FA_INT32 | FA_INDEXED);
    uint8_t left[33] = {};
    // False once the apply has consumed the new passwords.
    EXPECT_FALSE(qx::exchange::take_new_passwords(cust, left));
    close_all();
    // The password suffix used in "CUST;right" must not reach the recent names.
    for (const auto& name : recent()) EXPECT_EQ(name.find(';'), std::string::npos) << name;
    ASSERT_FALSE(recent().empty());
    EXPECT_NE(recent()[0].find("CUST.QXF"), std::string::npos);

    write("GOOD.QXP", "OPEN FILE \"CUST;right\"\n? FIELDINFO$(\"Qty\", 0)\n? FIELDINFO$(\"Qty\", 3)\n");
    write("BAD.QXP", "OPEN FILE \"CUST;wrong\"\n");
    // Points the separate program's Windows folder and drive C at the test folder, without a
    // display.
    const std::string env = "QX_WINDIR='" + (dir() / "win").string() + "' QX_DRIVE_C='" + dir().string() +
                            "' QX_DISPLAY=headless";
    Run good = run("qx30", "GOOD.QXP", "", env);
    EXPECT_EQ(good.status, 0) << good.err;
    // Expected output: field type NML, then index mark IXD.
    EXPECT_EQ(good.out, "NML\nIXD\n") << good.err;
    Run bad = run("qx30", "BAD.QXP", "", env);
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("Access to file not allowed"), std::string::npos) << bad.err;
    // The refusal must not echo the wrong password.
    EXPECT_EQ(bad.err.find("wrong"), std::string::npos) << bad.err;
}

// ---------------------------------------------------------------------------
// The menu commands: New File applies the definition made in the dialog,
// Modify File changes an open file's, Modify Index builds a marked index.

TEST_F(OpenRoad, NewFileByTheMenuMakesTheFileAndOpensIt) {
    // The first answer names the new file; the second names the field that Add (115) creates in
    // the definition dialog.
    g_requests.push_back(typed("C:\\NEWF.QXF"));
    g_requests.push_back(typed("Who"));
    steps({[](HWND d) { click(d, 115); }, [](HWND d) { click(d, 133); }});
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5003, 0); });
    ASSERT_EQ(c.code, 0) << c.text;
    ASSERT_TRUE(open_in_window("NEWF"));
    EXPECT_EQ(current()->state, FS_READY);
    EXPECT_NE(field(current(), "Who"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir() / "NEWF.QXF"));
    ASSERT_FALSE(recent().empty());
    EXPECT_NE(recent()[0].find("NEWF.QXF"), std::string::npos) << recent()[0];
    // The file holds records of its definition.
    Caught store = caught([&] {
        FILEOBJECT* f = current();
        FILENEWREC(f, 7);
        SETFIELDFROMTEXT(field(f, "Who"), "Ann", 3);
        STORERECORD(f, 0);
    });
    EXPECT_EQ(store.code, 0) << store.text;
}

// Cancel, then Yes at the following question, must leave no open file and nothing on disk.
TEST_F(OpenRoad, NewFileCancelledLeavesNoFile) {
    g_requests.push_back(typed("C:\\GONE.QXF"));
    steps({[](HWND d) { click(d, IDCANCEL); }, [](HWND d) { click(d, IDYES); }});
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5003, 0); });
    EXPECT_EQ(c.code, 0) << c.text;
    EXPECT_FALSE(open_in_window("GONE"));
    EXPECT_FALSE(std::filesystem::exists(dir() / "GONE.QXF"));
}

// CUST.QXF already exists, so New File must fail with error number 43.
TEST_F(OpenRoad, NewFileOfAnExistingNameIsRefused) {
    g_requests.push_back(typed("C:\\CUST.QXF"));
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5003, 0); });
    EXPECT_EQ(c.code & ERR_NUMBER, 43);
}

// A stored record makes the new index be built over existing data. The second program must see Qty
// indexed and NAME padded to its width of 10 ("Ann" plus 7 spaces).
TEST_F(OpenRoad, ModifyFileAddsAnIndexedFieldToAFileWithRecords) {
    g_requests.push_back(typed("C:\\CUST.QXF"));
    Caught opened = caught([] { DOMENUCOMMAND(HWNDFRAME, 5009, 0); });
    ASSERT_EQ(opened.code, 0) << opened.text;
    FILEOBJECT* cust = current();
    ASSERT_NE(cust, nullptr);
    Caught stored = caught([&] {
        FILENEWREC(cust, 7);
        SETFIELDFROMTEXT(field(cust, "NAME"), "Ann", 3);
        STORERECORD(cust, 0);
    });
    ASSERT_EQ(stored.code, 0) << stored.text;
    g_requests.push_back(typed("Qty"));
    steps({[](HWND d) { click(d, 115); }, [](HWND d) { choose_type(d, 3); }, [](HWND d) { click(d, 127); },
           [](HWND d) {
               select_named(d, 243, "Qty");
               click(d, 241);
           },
           [](HWND d) { click(d, IDOK); }, [](HWND d) { click(d, 133); }});
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5024, 0); });
    ASSERT_EQ(c.code, 0) << c.text;
    FIELDREC* qty = field(cust, "Qty");
    ASSERT_NE(qty, nullptr);
    EXPECT_EQ(qty->attr & (FA_TYPEMASK | FA_INDEXED), FA_INT32 | FA_INDEXED);
    EXPECT_NE(qty->index, nullptr);
    EXPECT_FALSE(cust->host.open_flags & FHO_DEF_CHANGED);
    close_all();

    write("CHK.QXP", "OPEN FILE \"CUST\"\n? FIELDINFO$(\"Qty\", 0)\n? FIELDINFO$(\"Qty\", 3)\nSELECT FIRST\n? NAME\n");
    const std::string env = "QX_WINDIR='" + (dir() / "win").string() + "' QX_DRIVE_C='" + dir().string() +
                            "' QX_DISPLAY=headless";
    Run run_check = run("qx30", "CHK.QXP", "", env);
    EXPECT_EQ(run_check.status, 0) << run_check.err;
    EXPECT_EQ(run_check.out, "NML\nIXD\nAnn       \n") << run_check.err;
}

// A form and a report form that show the file go before its definition
// changes.
TEST_F(OpenRoad, ModifyFileClosesTheFormsThatShowTheFile) {
    // Opens a form and a report form on CUST. Even though the definition dialog is cancelled, both
    // must be closed.
    ASSERT_EQ(open("CUST").code, 0);
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save("C:\\CUSTF.QXV");
    }
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save("C:\\CUSTR.QXV", true);
    }
    ASSERT_EQ(qx::formview::open_form("CUSTF"), 0);
    ASSERT_NE(CURWINDOW->form, nullptr);
    ASSERT_EQ(caught([] { OPENREPORTFORM("CUSTR", 0); }).code, 0);
    ASSERT_NE(REPORTFORM, nullptr);
    steps({[](HWND d) { click(d, IDCANCEL); }});
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5024, 0); });
    EXPECT_EQ(c.code, 0) << c.text;
    EXPECT_EQ(CURWINDOW->form, nullptr);
    EXPECT_EQ(REPORTFORM, nullptr);
}

// Cancel, then Yes, must drop the added Extra field and leave the definition unchanged.
TEST_F(OpenRoad, ModifyFileCancelledKeepsTheDefinition) {
    g_requests.push_back(typed("C:\\CUST.QXF"));
    ASSERT_EQ(caught([] { DOMENUCOMMAND(HWNDFRAME, 5009, 0); }).code, 0);
    FILEOBJECT* cust = current();
    g_requests.push_back(typed("Extra"));
    steps({[](HWND d) { click(d, 115); }, [](HWND d) { click(d, IDCANCEL); }, [](HWND d) { click(d, IDYES); }});
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5024, 0); });
    EXPECT_EQ(c.code, 0) << c.text;
    for (LISTNODE* n = cust->fields.first; n; n = n->next)
        EXPECT_STRNE(reinterpret_cast<FIELDREC*>(n)->name, "Extra");
    EXPECT_FALSE(cust->host.open_flags & FHO_DEF_CHANGED);
}

// Marking NAME in the index dialog under command 5033 must leave an index built and no rebuild
// mark.
TEST_F(OpenRoad, ModifyIndexBuildsTheMarkedIndex) {
    g_requests.push_back(typed("C:\\CUST.QXF"));
    ASSERT_EQ(caught([] { DOMENUCOMMAND(HWNDFRAME, 5009, 0); }).code, 0);
    FILEOBJECT* cust = current();
    steps({[](HWND d) {
               select_named(d, 243, "NAME");
               click(d, 241);
           },
           [](HWND d) { click(d, IDOK); }});
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5033, 0); });
    ASSERT_EQ(c.code, 0) << c.text;
    FIELDREC* name = field(cust, "NAME");
    EXPECT_TRUE(name->attr & FA_INDEXED);
    EXPECT_NE(name->index, nullptr);
    EXPECT_FALSE(name->flags & FF_REBUILD);
}

// Create Template copies the current file's definition under the name
// chosen and lists it; New File from the current file as its template makes
// an empty file of the same definition without the dialog.
TEST_F(OpenRoad, TemplatesCopyADefinition) {
    // Command 5106 copies CUST's definition to SHAPE.QXF and lists it among the templates.
    g_requests.push_back(typed("C:\\CUST.QXF"));
    ASSERT_EQ(caught([] { DOMENUCOMMAND(HWNDFRAME, 5009, 0); }).code, 0);
    g_requests.push_back(typed("C:\\SHAPE"));
    Caught made = caught([] { DOMENUCOMMAND(HWNDFRAME, 5106, 0); });
    ASSERT_EQ(made.code, 0) << made.text;
    EXPECT_TRUE(std::filesystem::exists(dir() / "SHAPE.QXF"));
    bool listed = false;
    for (LISTNODE* n = TEMPLATELIST.first; n; n = n->next)
        listed = listed || std::string(reinterpret_cast<TEMPLATEENTRY*>(n)->path).find("SHAPE.QXF") != std::string::npos;
    EXPECT_TRUE(listed);

    const uint32_t before = TEMPLATELIST.count;
    // Picks the list's last node as the template. The template count must end where it started,
    // because a node for the current file is added and removed again.
    g_requests.push_back([](AUTODLGREQUEST* r) -> int16_t {
        std::strcpy(r->text, "C:\\TWIN.QXF");
        r->from_template = 1;
        r->chosen_template = r->templates ? r->templates->last : nullptr;
        return 1;
    });
    Caught twin = caught([] { DOMENUCOMMAND(HWNDFRAME, 5003, 0); });
    ASSERT_EQ(twin.code, 0) << twin.text;
    ASSERT_TRUE(open_in_window("TWIN"));
    EXPECT_NE(field(current(), "NAME"), nullptr);
    EXPECT_EQ(TEMPLATELIST.count, before);  // the current file's node went again
}

// Each command's dialog is cancelled. None may fail, and the saved date format must be unchanged
// byte for byte.
TEST_F(OpenRoad, DialogCommandsCancelledChangeNothing) {
    g_requests.push_back(typed("C:\\CUST.QXF"));
    ASSERT_EQ(caught([] { DOMENUCOMMAND(HWNDFRAME, 5009, 0); }).code, 0);
    const DATEFORMAT before = PREFS.date_format;
    // Quick Report, Update, Date and Time Format, Indexes: each dialog
    // cancelled.
    for (uint16_t id : {5089, 5091, 5128, 5129, 5033}) {
        steps({[](HWND d) { click(d, IDCANCEL); }});
        Caught c = caught([&] { DOMENUCOMMAND(HWNDFRAME, id, 0); });
        EXPECT_EQ(c.code, 0) << id << " " << c.text;
    }
    EXPECT_EQ(std::memcmp(&before, &PREFS.date_format, sizeof before), 0);
    // Without a form the cascade removal does nothing.
    EXPECT_EQ(caught([] { DOMENUCOMMAND(HWNDFRAME, 5085, 0); }).code, 0);
}

// Three commands without their programs: 5101 ends quietly; 5138 gives error 15 with the program
// named in the text; 5135's request is answered 0 and ends with no error.
TEST_F(OpenRoad, OutsideServicesWithoutTheirProgramsSayWhy) {
    // Without the mail library Send Mail does nothing.
    EXPECT_EQ(caught([] { DOMENUCOMMAND(HWNDFRAME, 5101, 0); }).code, 0);
    // The dialog editor is not delivered: 15 names its program.
    Caught dialog_editor = caught([] { DOMENUCOMMAND(HWNDFRAME, 5138, 0); });
    EXPECT_EQ(dialog_editor.code & ERR_NUMBER, 15);
    EXPECT_NE(dialog_editor.text.find("QXDLG30.EXE"), std::string::npos) << dialog_editor.text;
    // Load Program's request cancelled.
    g_requests.push_back([](AUTODLGREQUEST*) -> int16_t { return 0; });
    EXPECT_EQ(caught([] { DOMENUCOMMAND(HWNDFRAME, 5135, 0); }).code, 0);
}

// OK on the time format dialog must not leave `DF_TIME` in the saved default format.
TEST_F(OpenRoad, TheTimeFormatKeepsItsTimeBitOutOfTheDefault) {
    steps({[](HWND d) { click(d, IDOK); }});
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5129, 0); });
    EXPECT_EQ(c.code, 0) << c.text;
    EXPECT_FALSE(PREFS.date_format.tflags & DF_TIME);
}

// A copy under the .DBF extension must fail with error 165 naming the missing library, and no file
// may open.
TEST_F(OpenRoad, ADBaseFileNamesTheMissingLibrary) {
    std::filesystem::copy_file(dir() / "CUST.QXF", dir() / "OLD.DBF");
    g_requests.push_back(typed("C:\\OLD.DBF"));
    Caught c = caught([] { DOMENUCOMMAND(HWNDFRAME, 5012, 0); });
    EXPECT_EQ(c.code & ERR_NUMBER, 165);
    EXPECT_NE(c.text.find("QXXDBF30"), std::string::npos) << c.text;
    EXPECT_FALSE(open_in_window("OLD"));
}

}  // namespace
