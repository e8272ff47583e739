// Program-built dialogs: records, controls, and running them against a
// stand-in interpreter.
#include "qx/dialg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "interp_stub.h"
#include "qxplat/atom.h"
#include "qxplat/clock.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"

// The ordinal table the dialog library exports; it is read entry by entry until an entry whose
// ordinal is zero, as OrdinalsReachTheExports does.
extern "C" const QXORDINAL QXDIAL30_ORDINALS[];

namespace {

using namespace dialtest;
using namespace qxplat;

// Maps the id of each pending timer to the work it runs. The map is a function-local static, and
// SetUp and TearDown clear it, so that no work left over from one test fires inside the next.
std::map<UINT, std::function<void()>>& later_work() {
    static std::map<UINT, std::function<void()>> m;
    return m;
}
// The timer callback. It kills the timer first, so that each piece of work runs once. It moves the
// work out and erases its entry before calling it, because the work may call later() and add to
// this same map while it runs, as the nested-dialog test does. An id with no entry only has its
// timer stopped.
void later_proc(HWND, UINT, UINT id, DWORD) {
    auto it = later_work().find(id);
    KillTimer(nullptr, id);
    if (it == later_work().end()) return;
    auto f = std::move(it->second);
    later_work().erase(it);
    f();
}

// The owner window passes every message to the default procedure; the tests only look at the
// window's handle and check that it is enabled again after a dialog.
LRESULT owner_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProc(h, m, wp, lp);
}

// Each test starts from a reset headless platform, an owner window of class QXV3DATACLASS and one
// empty dialog record created as "CHOOSE", whose callbacks lead into in_. Controls added later are
// numbered in the order they are added.
class DialgTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        headless::use_virtual_time(1000);
        later_work().clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = owner_proc;
        wc.lpszClassName = "QXV3DATACLASS";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
        RegisterClass(&wc);
        owner_ = CreateWindow("QXV3DATACLASS", "Quaxel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400,
                              nullptr, nullptr, 0, nullptr);
        // The record is zeroed first, and its callbacks and object are filled in afterwards; the
        // memset would wipe them if the order were reversed. Object 1 is the handle that
        // AnEventProcedureThatEndsTheDialog finds offered first.
        std::memset(&d_, 0, sizeof d_);
        d_.callbacks = in_.callbacks();
        d_.object = 1;
        ASSERT_EQ(DIALGCREATE(0, 10, 10, 200, 120, "Choose", nullptr, 0, &d_, "CHOOSE", 0), 0);
    }
    void TearDown() override {
        // The record is destroyed before the platform is reset, while its windows and atoms still
        // exist.
        DIALGDESTROY(&d_);
        later_work().clear();
        headless::reset();
    }
    // SetTimer with no window returns a fresh id, and the work is stored under that id. It runs
    // from later_proc once the running dialog's loop dispatches that timer. For example, later(10,
    // f) runs f about 10 ms into the dialog's loop.
    static void later(UINT ms, std::function<void()> f) { later_work()[SetTimer(nullptr, 0, ms, later_proc)] = std::move(f); }
    // Runs the dialog; at 10 ms `inside` sees it up. A quit that ended the
    // loop is taken away again.
    uint16_t call(uint16_t* value, std::function<void(HWND)> inside = nullptr) {
        // The lambda holds its own copy of inside, so the function still exists when the timer
        // fires. GetActiveWindow is read at that moment, when the dialog is up.
        if (inside) later(10, [inside] { inside(GetActiveWindow()); });
        // Blocks in the dialog's own loop until the dialog ends; value, when given, receives the
        // result of the button that ended it.
        const uint16_t r = DIALGCALL(owner_, &d_, value);
        MSG m;
        while (PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) quits_++;
        return r;
    }
    // Returns the n-th control, counting from 0 in the order added, from the record's control
    // list; the list node is reinterpreted as the control item.
    DIALGITEM* item(int n) {
        LISTNODE* node = nullptr;
        LISTGETNTH(&d_.controls, uint32_t(n), &node);
        return reinterpret_cast<DIALGITEM*>(node);
    }
    // Builds the dialog-and-control pair that the per-control DIALG functions take.
    DIALGPAIR pair(int n) { return DIALGPAIR{&d_, item(n)}; }
    // Imitates a click: the control id goes in the low word and BN_CLICKED in the high word, and
    // the message is sent straight to the dialog.
    static void command(HWND dlg, int id) { SendMessage(dlg, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), 0); }
    // Ids start at 257, so the third control added (n = 2) has id 259.
    static int id_of(int n) { return 257 + n; }
    // Adds a 40 by 14 button at 10,90 that ends the dialog with the literal 7. By default its
    // style is 0x0001, which asks for it to be the default button.
    uint16_t add_ok(uint32_t style = 0x0001, const char* caption = "OK") {
        return DIALGADDBUTTON(&d_, 10, 90, 40, 14, style, DLGV_LITERAL, caption, DLGV_LITERAL, 7, DLGB_END, nullptr,
                              nullptr, nullptr, 0);
    }
    // The variables, arrays and event procedures that the dialog reads and writes through
    // d_.callbacks.
    Interp in_;
    DIALGRECORD d_{};
    HWND owner_ = nullptr;
    // The number of WM_QUIT messages that call() has taken from the queue since the test started.
    int quits_ = 0;
};

// Ids follow the order in which controls are added. The first label and the edit get WS_GROUP, but
// the second label, which follows a label, does not. Each control is registered under its name;
// the two labels share one number and the edit has another.
TEST_F(DialgTest, ControlsGetIdsStylesAndObjects) {
    ASSERT_EQ(DIALGADDTEXT(&d_, 4, 4, 40, 8, 0, DLGV_LITERAL, "First", "L1", nullptr, 0), 0);
    ASSERT_EQ(DIALGADDTEXT(&d_, 4, 14, 40, 8, 0, DLGV_LITERAL, "Second", "L2", nullptr, 0), 0);
    QXOBJHANDLE edit_object = 0;
    ASSERT_EQ(DIALGADDEDIT(&d_, 4, 24, 80, 12, 0, DLGV_BOUND, "NAME$", 30, "E1", &edit_object, 0), 0);
    EXPECT_EQ(item(0)->id, 257);
    EXPECT_EQ(item(2)->id, 259);
    EXPECT_TRUE(item(0)->style & WS_GROUP);
    EXPECT_FALSE(item(1)->style & WS_GROUP);
    EXPECT_TRUE(item(2)->style & WS_GROUP);
    EXPECT_EQ(item(2)->style, 0x50810000u | WS_GROUP);
    EXPECT_EQ(d_.control_count, 3);
    EXPECT_EQ(edit_object, 102u);
    EXPECT_EQ(in_.registered, (std::vector<std::pair<uint16_t, std::string>>{
                                  {26325, "L1"}, {26325, "L2"}, {26326, "E1"}}));
}

// A name of 16 characters is refused with 14 and an empty name with 452, while 15 characters are
// taken. Captions stop at 255 characters. A maximum length of 4099 is refused with 33, both when
// set and when added. Failed adds leave only the first edit counted.
TEST_F(DialgTest, LimitsOfNamesCaptionsAndLengths) {
    EXPECT_EQ(DIALGSETNAME(&d_, "ABCDEFGHIJKLMNOP", 16), 14);
    EXPECT_EQ(DIALGSETNAME(&d_, "", 0), 452);
    EXPECT_EQ(DIALGSETNAME(&d_, "ABCDEFGHIJKLMNO", 15), 0);
    EXPECT_STREQ(d_.name, "ABCDEFGHIJKLMNO");
    const std::string long_caption(256, 'c');
    EXPECT_EQ(DIALGSETCAPTION(&d_, long_caption.c_str(), 256), 6);
    EXPECT_EQ(DIALGSETCAPTION(&d_, long_caption.c_str(), 255), 0);
    // 256 bytes hold the 255-character caption and its terminator.
    char buf[256];
    EXPECT_EQ(DIALGGETCAPTION(&d_, buf), 0);
    EXPECT_EQ(std::strlen(buf), 255u);
    ASSERT_EQ(DIALGADDEDIT(&d_, 4, 24, 80, 12, 0, DLGV_BOUND, "NAME$", 30, nullptr, nullptr, 0), 0);
    DIALGPAIR p = pair(0);
    EXPECT_EQ(DIALGSETITEMMAXLENGTH(&p, 4099), 33);
    EXPECT_EQ(DIALGSETITEMMAXLENGTH(&p, 4098), 0);
    EXPECT_EQ(DIALGSETHELPCONTEXT(&d_, -1), 419);
    EXPECT_EQ(DIALGADDEDIT(&d_, 4, 24, 80, 12, 0, DLGV_BOUND, "X$", 4099, nullptr, nullptr, 0), 33);
    EXPECT_EQ(DIALGADDTEXT(&d_, 4, 4, 40, 8, 0, 0x80, "x", nullptr, nullptr, 0), 3);
    EXPECT_EQ(d_.control_count, 1);
}

// Only 255 controls fit. The refused control is neither listed nor registered, so all three counts
// stay at 255.
TEST_F(DialgTest, TheTwoHundredFiftySixthControlIsRefused) {
    for (int i = 0; i < 255; ++i) ASSERT_EQ(DIALGADDTEXT(&d_, 0, 0, 4, 4, 0, 0, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(DIALGADDTEXT(&d_, 0, 0, 4, 4, 0, 0, nullptr, nullptr, nullptr, 0), 88);
    EXPECT_EQ(d_.control_count, 255);
    EXPECT_EQ(d_.controls.count, 255u);
    EXPECT_EQ(in_.registered.size(), 255u);
}

// The check box is bound to the integer YES% and has the literal on value 5 and the off value 0.
TEST_F(DialgTest, CheckBoxValuesComeBackAsLanguageValues) {
    ASSERT_EQ(DIALGADDCHECKBOX(&d_, 4, 4, 80, 12, 0, DLGV_LITERAL, "&Yes", DLGV_LITERAL | DLGV_INTEGER, 5,
                               DLGV_LITERAL | DLGV_INTEGER, 0, DLGV_BOUND | DLGV_INTEGER, "YES%", nullptr, nullptr, 0),
              0);
    DIALGPAIR p = pair(0);
    DMLVALUE v{};
    EXPECT_EQ(DIALGGETCHECKONVAL(&p, &v), 0);
    EXPECT_EQ(v.type, DML_LONG);
    EXPECT_EQ(v.v.i32, 5);
    // A text on value under a numeric binding becomes a number.
    EXPECT_EQ(DIALGSETCHECKONVAL(&p, DLGV_LITERAL | DLGV_TEXT, reinterpret_cast<uintptr_t>("2,5"), ','), 0);
    // "2,5" read with ',' as the decimal separator gives 2.5, so the on value becomes DML_FLOAT.
    EXPECT_EQ(DIALGGETCHECKONVAL(&p, &v), 0);
    EXPECT_EQ(v.type, DML_FLOAT);
    EXPECT_EQ(v.v.real, 2.5);
    EXPECT_EQ(DIALGGETCHECKOFFVAL(&p, &v), 0);  // kept as it was
    EXPECT_EQ(v.type, DML_LONG);
    EXPECT_EQ(v.v.i32, 0);
    // Whole numbers given with a numeric binding become reals.
    EXPECT_EQ(DIALGSETCHECKBINDING(&p, DLGV_BOUND | DLGV_REAL, "RATE", DLGV_LITERAL | DLGV_INTEGER, 3,
                                   DLGV_LITERAL | DLGV_TEXT, reinterpret_cast<uintptr_t>("0.5"), '.'),
              0);
    // After rebinding to the real RATE, "0.5" read with '.' gives 0.5, and the integer on value 3
    // is read back as the real 3.0.
    EXPECT_EQ(DIALGGETCHECKOFFVAL(&p, &v), 0);
    EXPECT_EQ(v.type, DML_FLOAT);
    EXPECT_EQ(v.v.real, 0.5);
    EXPECT_EQ(DIALGGETCHECKONVAL(&p, &v), 0);
    EXPECT_EQ(v.v.real, 3.0);
    // A text binding refuses numbers.
    EXPECT_EQ(DIALGSETCHECKBINDING(&p, DLGV_BOUND | DLGV_TEXT, "ANSWER$", DLGV_LITERAL | DLGV_INTEGER, 3,
                                   DLGV_KEEP, 0, '.'),
              20);
    // Mismatched on and off kinds, and an unbound check box.
    EXPECT_EQ(DIALGADDCHECKBOX(&d_, 4, 4, 80, 12, 0, 0, nullptr, DLGV_LITERAL | DLGV_INTEGER, 1,
                               DLGV_LITERAL | DLGV_TEXT, reinterpret_cast<uintptr_t>("no"), 0, nullptr, nullptr,
                               nullptr, 0),
              3);
    ASSERT_EQ(DIALGADDCHECKBOX(&d_, 4, 4, 80, 12, 0, 0, nullptr, DLGV_LITERAL | DLGV_INTEGER, 1,
                               DLGV_LITERAL | DLGV_INTEGER, 0, 0, nullptr, nullptr, nullptr, 0),
              0);
    // The check box with mismatched kinds was refused with 3 and never added, so the unbound box
    // is control 1; asking it for its on value gives 420.
    DIALGPAIR q = pair(1);
    EXPECT_EQ(DIALGGETCHECKONVAL(&q, &v), 420);
}

// Both buttons ask to be the default. The second one keeps it, and the first loses bit 0x0001 from
// its style.
TEST_F(DialgTest, ASecondDefaultButtonTakesTheDefault) {
    ASSERT_EQ(add_ok(), 0);
    ASSERT_EQ(add_ok(0x0001, "Other"), 0);
    DIALGPAIR first = pair(0), second = pair(1);
    int16_t is_default = -1;
    EXPECT_EQ(DIALGGETBUTTONDEFAULT(&first, &is_default), 0);
    EXPECT_EQ(is_default, 0);
    EXPECT_FALSE(item(0)->style & 0x0001);
    EXPECT_EQ(DIALGGETBUTTONDEFAULT(&second, &is_default), 0);
    EXPECT_EQ(is_default, 1);
}

// With x and y both 0, the dialog is placed in the middle of the 1024 by 768 headless screen; a
// window 300 wide, for example, gets left = (1024 - 300) / 2 = 362. Cancel leaves value 0 and
// pressed -1, clears the window and state, and enables the owner again.
TEST_F(DialgTest, ADialogAtZeroOpensCentred) {
    d_.x = d_.y = 0;
    ASSERT_EQ(add_ok(), 0);
    RECT r{};
    uint16_t value = 99;
    EXPECT_EQ(call(&value, [&](HWND dlg) {
                  GetWindowRect(dlg, &r);
                  command(dlg, IDCANCEL);
              }),
              0);
    EXPECT_EQ(value, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    EXPECT_EQ(r.left, (1024 - w) / 2);
    EXPECT_EQ(r.top, (768 - h) / 2);
    EXPECT_EQ(d_.pressed, -1);
    EXPECT_EQ(d_.window, nullptr);
    EXPECT_EQ(d_.state, 0);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

// With a frame, a label and OK, focus starts on OK (id_of(2) = 259). With an edit placed first,
// focus starts on the edit (257).
TEST_F(DialgTest, TheFocusGoesToTheDefaultButtonAfterFramesAndLabels) {
    ASSERT_EQ(DIALGADDGROUPBOX(&d_, 2, 2, 100, 60, 0, DLGV_LITERAL, "Frame", nullptr, nullptr, 0), 0);
    ASSERT_EQ(DIALGADDTEXT(&d_, 4, 10, 40, 8, 0, DLGV_LITERAL, "Label", nullptr, nullptr, 0), 0);
    ASSERT_EQ(add_ok(), 0);
    int focus = 0;
    call(nullptr, [&](HWND dlg) {
        focus = GetDlgCtrlID(GetFocus());
        command(dlg, IDCANCEL);
    });
    EXPECT_EQ(focus, id_of(2));

    // The record is rebuilt so that the second layout starts again from id 257.
    DIALGDESTROY(&d_);
    ASSERT_EQ(DIALGCREATE(0, 10, 10, 200, 120, "Choose", nullptr, 0, &d_, "CHOOSE", 0), 0);
    ASSERT_EQ(DIALGADDEDIT(&d_, 4, 4, 80, 12, 0, DLGV_LITERAL, "text", 10, nullptr, nullptr, 0), 0);
    ASSERT_EQ(add_ok(), 0);
    call(nullptr, [&](HWND dlg) {
        focus = GetDlgCtrlID(GetFocus());
        command(dlg, IDCANCEL);
    });
    EXPECT_EQ(focus, id_of(0));
}

// In add order, the layout is: edit 257 bound to NAME$, Small 258 and Large 259 bound to SIZE%
// with the values 1 and 2, check box 260 bound to MORE%, and OK 261.
class BoundDialgTest : public DialgTest {
protected:
    void SetUp() override {
        DialgTest::SetUp();
        in_.vars["NAME$"] = text("Ada");
        in_.vars["SIZE%"] = integer(1);
        in_.vars["MORE%"] = integer(0);
        ASSERT_EQ(DIALGADDEDIT(&d_, 4, 4, 80, 12, 0, DLGV_BOUND, "NAME$", 20, nullptr, nullptr, 0), 0);
        // i = 1 and i = 2 give the y positions 22 and 34 and the return values 1 and 2; since
        // SIZE% is 1, Small opens checked.
        for (int i = 1; i <= 2; ++i)
            ASSERT_EQ(DIALGADDOPTIONBUTTON(&d_, 4, 10 + 12 * i, 60, 12, 0, DLGV_LITERAL, i == 1 ? "&Small" : "&Large",
                                           DLGV_LITERAL | DLGV_INTEGER, uintptr_t(i), DLGV_BOUND | DLGV_INTEGER,
                                           "SIZE%", nullptr, nullptr, 0),
                      0);
        ASSERT_EQ(DIALGADDCHECKBOX(&d_, 4, 50, 60, 12, 0, DLGV_LITERAL, "&More", DLGV_LITERAL | DLGV_INTEGER, 1,
                                   DLGV_LITERAL | DLGV_INTEGER, 0, DLGV_BOUND | DLGV_INTEGER, "MORE%", nullptr,
                                   nullptr, 0),
                  0);
        ASSERT_EQ(add_ok(), 0);
    }
    // Changes every bound control of the dialog that is up.
    static void change_all(HWND dlg) {
        SetDlgItemText(dlg, 257, "Bea");
        CheckRadioButton(dlg, 258, 259, 259);
        CheckDlgButton(dlg, 260, 1);
    }
};

// Each control shows its variable when the dialog opens: the edit shows "Ada", Small is checked
// and More is not.
TEST_F(BoundDialgTest, ControlsShowTheVariables) {
    std::string name;
    UINT small = 0, more = 1;
    call(nullptr, [&](HWND dlg) {
        char b[40] = {};
        GetDlgItemText(dlg, 257, b, sizeof b);
        name = b;
        small = IsDlgButtonChecked(dlg, 258);
        more = IsDlgButtonChecked(dlg, 260);
        command(dlg, IDCANCEL);
    });
    EXPECT_EQ(name, "Ada");
    EXPECT_EQ(small, 1u);
    EXPECT_EQ(more, 0u);
}

// Cancel discards every change. An IDOK command, sent with id 1 rather than the button's 261, ends
// with value 0 and pressed 0, and it stores the edit's text, Large's value 2 and the check box's
// on value 1.
TEST_F(BoundDialgTest, CancelLeavesTheVariablesAndOkStoresThem) {
    call(nullptr, [&](HWND dlg) {
        change_all(dlg);
        command(dlg, IDCANCEL);
    });
    EXPECT_EQ(in_.vars["NAME$"].text, "Ada");
    EXPECT_EQ(in_.vars["SIZE%"].integer, 1);
    EXPECT_EQ(in_.vars["MORE%"].integer, 0);

    uint16_t value = 99;
    EXPECT_EQ(call(&value, [&](HWND dlg) {
                  change_all(dlg);
                  command(dlg, IDOK);
              }),
              0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(d_.pressed, 0);
    EXPECT_EQ(in_.vars["NAME$"].text, "Bea");
    EXPECT_EQ(in_.vars["SIZE%"].integer, 2);
    EXPECT_EQ(in_.vars["MORE%"].integer, 1);
}

// The inner dialog has edit 257 bound to NOTE$ and OK 258. The outer dialog's More... is its sixth
// control, so its id is 257 + 5 = 262.
TEST_F(BoundDialgTest, CancelAfterANestedOkRestoresWhatTheNestedDialogChanged) {
    DIALGRECORD inner{};
    inner.callbacks = in_.callbacks();
    ASSERT_EQ(DIALGCREATE(0, 20, 20, 120, 60, "Inner", nullptr, 0, &inner, "INNER", 0), 0);
    in_.vars["NOTE$"] = text("old note");
    ASSERT_EQ(DIALGADDEDIT(&inner, 4, 4, 80, 12, 0, DLGV_BOUND, "NOTE$", 20, nullptr, nullptr, 0), 0);
    ASSERT_EQ(DIALGADDBUTTON(&inner, 4, 30, 40, 14, 1, DLGV_LITERAL, "OK", 0, 0, DLGB_END, nullptr, nullptr,
                             nullptr, 0),
              0);
    ASSERT_EQ(DIALGADDBUTTON(&d_, 60, 90, 40, 14, 0, DLGV_LITERAL, "More...", 0, 0, DLGB_NESTED, &inner, nullptr,
                             nullptr, 0),
              0);
    std::string during;
    // command(dlg, 262) blocks inside the nested dialog's loop, so the work scheduled just before
    // it runs while that dialog is up. The work scheduled after the nested OK fires back in the
    // outer loop; by then the outer lambda has returned, which is why dlg is copied into it.
    call(nullptr, [&](HWND dlg) {
        change_all(dlg);
        later(10, [&] {
            HWND nested = GetActiveWindow();
            SetDlgItemText(nested, 257, "new note");
            command(nested, 258);  // its OK button
            later(10, [&, dlg] {
                during = in_.vars["NOTE$"].text;
                command(dlg, IDCANCEL);
            });
        });
        command(dlg, 262);  // More...
    });
    EXPECT_EQ(during, "new note");
    EXPECT_EQ(in_.vars["NOTE$"].text, "old note");
    EXPECT_EQ(in_.vars["NAME$"].text, "Ada");  // stored before the nested dialog, restored
    EXPECT_EQ(in_.vars["SIZE%"].integer, 1);
    DIALGDESTROY(&inner);
}

// The return value is bound to CHOICE%, so it is read at the click: 42, not 3. Asking a bound
// return for its literal gives 421 until the literal 9 is set.
TEST_F(DialgTest, AnExpressionReturnValueGivesItsCurrentValue) {
    in_.vars["CHOICE%"] = integer(3);
    ASSERT_EQ(DIALGADDBUTTON(&d_, 10, 90, 40, 14, 0, DLGV_LITERAL, "Go", DLGV_BOUND, reinterpret_cast<uintptr_t>("CHOICE%"),
                             DLGB_END, nullptr, nullptr, nullptr, 0),
              0);
    uint16_t value = 0;
    EXPECT_EQ(call(&value, [&](HWND dlg) {
                  in_.vars["CHOICE%"] = integer(42);
                  command(dlg, 257);
              }),
              0);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(d_.pressed, 257);
    DIALGPAIR p = pair(0);
    int32_t literal = 0;
    EXPECT_EQ(DIALGGETBUTTONRETURN(&p, &literal), 421);
    EXPECT_EQ(DIALGSETBUTTONRETURN(&p, 9), 0);
    EXPECT_EQ(DIALGGETBUTTONRETURN(&p, &literal), 0);
    EXPECT_EQ(literal, 9);
}

// The procedure is keyed by the button's object handle and event 0. Its result 17 comes back from
// DIALGCALL with 0x8000 added, which gives 0x8011.
TEST_F(DialgTest, AnEventProcedureThatEndsTheDialog) {
    QXOBJHANDLE button = 0;
    ASSERT_EQ(DIALGADDBUTTON(&d_, 10, 90, 40, 14, 0, DLGV_LITERAL, "Go", DLGV_LITERAL, 1, DLGB_END, nullptr, "GO",
                             &button, 0),
              0);
    in_.procedures[{button, 0}] = [] { return uint16_t(17); };
    uint16_t value = 0;
    EXPECT_EQ(call(&value, [&](HWND dlg) { command(dlg, 257); }), 0x8000 + 17);
    EXPECT_EQ(in_.offered.front(), (std::pair<QXOBJHANDLE, uint16_t>{1, 1}));  // the dialog opened
}

// LIKE$ = "Pear" preselects index 1. The scripted changes select indexes 0 and 2 and deselect 1.
// OK then writes the selected texts, in order, to the start of PICKED$ and leaves the third entry
// untouched.
TEST_F(DialgTest, ListsShowTheArrayAndStoreTheirSelection) {
    in_.arrays["FRUIT$"] = {text("Apple"), text("Pear"), text("Plum")};
    in_.arrays["PICKED$"] = {text("x"), text("x"), text("x")};
    in_.vars["LIKE$"] = text("Pear");
    ASSERT_EQ(DIALGADDLISTBOX(&d_, 4, 4, 80, 60, LBS_MULTIPLESEL, DLGV_BOUND, "LIKE$", DLGV_BOUND, "FRUIT$",
                              DLGV_BOUND, "PICKED$", nullptr, nullptr, 0),
              0);
    ASSERT_EQ(add_ok(), 0);
    int count = 0, selected = -1;
    call(nullptr, [&](HWND dlg) {
        count = int(SendDlgItemMessage(dlg, 257, LB_GETCOUNT, 0, 0));
        selected = int(SendDlgItemMessage(dlg, 257, LB_GETSEL, 1, 0));
        SendDlgItemMessage(dlg, 257, LB_SETSEL, TRUE, 0);
        SendDlgItemMessage(dlg, 257, LB_SETSEL, TRUE, 2);
        SendDlgItemMessage(dlg, 257, LB_SETSEL, FALSE, 1);
        command(dlg, IDOK);
    });
    EXPECT_EQ(count, 3);
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(in_.arrays["PICKED$"][0].text, "Apple");
    EXPECT_EQ(in_.arrays["PICKED$"][1].text, "Plum");
    EXPECT_EQ(in_.arrays["PICKED$"][2].text, "x");
}

// With nothing scheduled, the loop ends on its own. Value 5 becomes 0, pressed is -1 as for
// Cancel, and NAME$ keeps "Ada".
TEST_F(DialgTest, TheEndOfInputEndsTheDialogAsCancelWithoutAQuit) {
    in_.vars["NAME$"] = text("Ada");
    ASSERT_EQ(DIALGADDEDIT(&d_, 4, 4, 80, 12, 0, DLGV_BOUND, "NAME$", 20, nullptr, nullptr, 0), 0);
    ASSERT_EQ(add_ok(), 0);
    uint16_t value = 5;
    // Nothing is scripted: the headless loop has nothing left to wait for,
    // and nobody asked the program to quit.
    EXPECT_EQ(call(&value), 0);
    EXPECT_EQ(d_.pressed, -1);
    EXPECT_EQ(quits_, 0);
    EXPECT_EQ(in_.vars["NAME$"].text, "Ada");
}

// The quit ends the dialog as Cancel. Its message is left in the queue, where call() finds and
// counts it once.
TEST_F(DialgTest, AQuitEndsTheDialogAsCancelAndGoesOn) {
    in_.vars["NAME$"] = text("Ada");
    ASSERT_EQ(DIALGADDEDIT(&d_, 4, 4, 80, 12, 0, DLGV_BOUND, "NAME$", 20, nullptr, nullptr, 0), 0);
    ASSERT_EQ(add_ok(), 0);
    uint16_t value = 5;
    EXPECT_EQ(call(&value, [](HWND) { PostQuitMessage(4); }), 0);
    EXPECT_EQ(d_.pressed, -1);
    EXPECT_EQ(quits_, 1);
    EXPECT_EQ(in_.vars["NAME$"].text, "Ada");
}

// DLGS_CLOSE is set straight on the record from the timer, and the dialog's loop acts on it.
TEST_F(DialgTest, CaptionsFromExpressionsAndTheCloseRequest) {
    in_.vars["TITLE$"] = text("Hello \x84");  // OEM a-umlaut
    ASSERT_EQ(DIALGADDTEXT(&d_, 4, 4, 80, 8, 0, DLGV_BOUND, "TITLE$", nullptr, nullptr, 0), 0);
    ASSERT_EQ(add_ok(), 0);
    std::string label;
    call(nullptr, [&](HWND dlg) {
        char b[40] = {};
        GetDlgItemText(dlg, 257, b, sizeof b);
        label = b;
        d_.state |= DLGS_CLOSE;
    });
    EXPECT_EQ(label, "Hello \xE4");  // ANSI
    EXPECT_EQ(d_.pressed, 0);        // ended as OK
}

// The dialog's window properties split values in two: the record's address at 32 bits, and the
// help context at 16 bits, so 0x12345 gives 0x1 and 0x2345. Dlgcustom holds an atom for the name
// "CHOOSE". The icon control's own window is hidden, yet the icon is painted onto the dialog.
TEST_F(DialgTest, TheRunningDialogCarriesItsPropertiesAndDrawsItsIcons) {
    ASSERT_EQ(DIALGSETHELPCONTEXT(&d_, 0x12345), 0);
    std::vector<uint32_t> red(32 * 32, 0xFFFF0000u);  // opaque red, ARGB
    // A 32 by 32 image filled with opaque red serves as the icon handle.
    HICON icon = reinterpret_cast<HICON>(CreateCursorFromPixels(0, 0, 32, 32, red.data()));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(DIALGADDICON(&d_, 8, 8, 16, 16, 3, reinterpret_cast<uintptr_t>(icon), nullptr, nullptr, 0), 0);
    ASSERT_EQ(add_ok(), 0);
    bool hidden = false, drawn = false;
    std::string name;
    uintptr_t hi = 1, lo = 0, help_hi = 0, help_lo = 0;
    call(nullptr, [&](HWND dlg) {
        hi = reinterpret_cast<uintptr_t>(GetProp(dlg, "Prophi"));
        lo = reinterpret_cast<uintptr_t>(GetProp(dlg, "Proplo"));
        help_hi = reinterpret_cast<uintptr_t>(GetProp(dlg, "Prophelphi"));
        help_lo = reinterpret_cast<uintptr_t>(GetProp(dlg, "Prophelplo"));
        char b[32] = {};
        GlobalGetAtomName(ATOM(reinterpret_cast<uintptr_t>(GetProp(dlg, "Dlgcustom"))), b, sizeof b);
        name = b;
        InvalidateRect(dlg, nullptr, TRUE);
        UpdateWindow(dlg);
        hidden = !IsWindowVisible(GetDlgItem(dlg, 257));
        RECT r{8, 8, 24, 24};
        MapDialogRect(dlg, &r);
        POINT p{r.left, r.top};
        ClientToScreen(dlg, &p);
        const uint32_t* px = headless::screen_pixels();
        // The background colour is sampled 2 pixels above and to the left of the icon's corner.
        // The loop then searches the 32 by 32 block for any pixel that differs; rows are 1024
        // pixels wide.
        const uint32_t face = px[size_t(p.y - 2) * 1024 + size_t(p.x - 2)];
        for (int y = 0; y < 32 && !drawn; ++y)
            for (int x = 0; x < 32 && !drawn; ++x) drawn = px[size_t(p.y + y) * 1024 + size_t(p.x + x)] != face;
        command(dlg, IDCANCEL);
    });
    EXPECT_EQ((uint64_t(hi) << 32) | lo, uint64_t(reinterpret_cast<uintptr_t>(&d_)));
    EXPECT_EQ((help_hi << 16) | help_lo, 0x12345u);
    EXPECT_EQ(name, "CHOOSE");
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(GlobalFindAtom("CHOOSE"), 0);  // deleted with the window
}

// Focus requests and default-button changes are refused with 344 while the dialog is closed or
// shown, as the case may be. Focus set while the dialog is up takes effect by the time the next
// timer fires, so focus moves from 257 to 258, and noted becomes 1.
TEST_F(DialgTest, RequestsOfTheRunningDialog) {
    ASSERT_EQ(DIALGADDEDIT(&d_, 4, 4, 80, 12, 0, DLGV_LITERAL, "one", 10, nullptr, nullptr, 0), 0);
    ASSERT_EQ(DIALGADDEDIT(&d_, 4, 20, 80, 12, 0, DLGV_LITERAL, "two", 10, nullptr, nullptr, 0), 0);
    ASSERT_EQ(add_ok(), 0);
    DIALGPAIR second = pair(1), button = pair(2);
    int16_t noted = 0;
    EXPECT_EQ(DIALGITEMSETFOCUS(&second, &noted), 344);  // not while closed
    int before = 0, after = 0;
    uint16_t while_shown = 0;
    call(nullptr, [&](HWND dlg) {
        before = GetDlgCtrlID(GetFocus());
        EXPECT_EQ(DIALGITEMSETFOCUS(&second, &noted), 0);
        while_shown = DIALGSETBUTTONDEFAULT(&button, 0);
        later(10, [&, dlg] {
            after = GetDlgCtrlID(GetFocus());
            d_.state |= DLGS_CLOSE | DLGS_CANCEL;
        });
    });
    EXPECT_EQ(before, 257);
    EXPECT_EQ(noted, 1);
    EXPECT_EQ(after, 258);
    EXPECT_EQ(while_shown, 344);
    EXPECT_EQ(d_.pressed, -1);  // the close request asked for Cancel
}

// The table has 54 entries. Ordinals 5, 19 and 100 point at DIALGCALL, DIALGNESTEDCALL and
// DIALGMOVE, and DIALGVER reports 11.
TEST_F(DialgTest, OrdinalsReachTheExports) {
    std::map<uint16_t, void*> table;
    for (const QXORDINAL* o = QXDIAL30_ORDINALS; o->ordinal; ++o) table[o->ordinal] = o->proc;
    EXPECT_EQ(table[5], reinterpret_cast<void*>(&DIALGCALL));
    EXPECT_EQ(table[19], reinterpret_cast<void*>(&DIALGNESTEDCALL));
    EXPECT_EQ(table[100], reinterpret_cast<void*>(&DIALGMOVE));
    EXPECT_EQ(table.size(), 54u);
    uint16_t version = 0;
    EXPECT_EQ(DIALGVER(&version), 0);
    EXPECT_EQ(version, 11);
}

}  // namespace
