// The Number Format dialog.
#include "qx/numfmtdlg.h"

#include <cstring>
#include <string>

#include "dialog_support.h"
#include "golden.h"

namespace {

using namespace uwintest;

// Each test runs DLGNUMFORMAT from a painted main window and drives the dialog from a later()
// callback, which clicks controls in the dialog that run() has put up.
class NumFormatTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        main_ = make_main();
        UpdateWindow(main_);
    }
    int16_t run(NUMFORMAT* f, uint16_t kind, const NUMSEPS* seps = nullptr) {
        return DLGNUMFORMAT(main_, f, 55, kind, seps);
    }
    // Clicks a control of the dialog that is up, now.
    static void command(int id) { SendMessage(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0); }
    static NUMFORMAT fmt(uint8_t int_digits, uint8_t dec_digits) {
        // Only the digit counts vary. The other bytes start as flags 0 and blanks, with '0' in the
        // last byte.
        return NUMFORMAT{0, ' ', int_digits, dec_digits, ' ', '0'};
    }
    HWND main_ = nullptr;
};

TEST_F(NumFormatTest, ThePlusButtonStopsAtFourteenDigits) {
    // 165 and 166 add and remove an integer digit, and 167 and 168 a decimal one. A refused step
    // beeps and leaves the counts. Adding is refused once the two counts sum to 14 (13 + 0 may
    // still grow to 14), and removing is refused at 0.
    struct Case {
        uint8_t int_digits, dec_digits, button;
        uint8_t want_int, want_dec;
        size_t beeps;
    } cases[] = {
        {10, 4, 165, 10, 4, 1},  // 14 digits: refused
        {13, 0, 165, 14, 0, 0},  // the test is on the sum before adding
        {10, 3, 167, 10, 4, 0},
        {10, 4, 167, 10, 4, 1},
        {0, 2, 166, 0, 2, 1},
        {3, 0, 168, 3, 0, 1},
    };
    for (const Case& c : cases) {
        NUMFORMAT f = fmt(c.int_digits, c.dec_digits);
        headless::clear_beeps();
        later(10, [&] {
            command(c.button);
            command(IDOK);
        });
        EXPECT_EQ(run(&f, QXNUM_DECIMAL), 1);
        EXPECT_EQ(f.int_digits, c.want_int) << int(c.button);
        EXPECT_EQ(f.dec_digits, c.want_dec) << int(c.button);
        EXPECT_EQ(headless::beeps().size(), c.beeps) << int(c.button);
    }
}

// For integer kinds the dialog retitles itself and disables 167 and 168. It returns no decimal
// digits even though the caller passed 2.
TEST_F(NumFormatTest, IntegerKindsHaveNoDecimals) {
    NUMFORMAT f = fmt(6, 2);
    std::string title;
    bool more = true, less = true;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        title = window_text(dlg);
        more = IsWindowEnabled(GetDlgItem(dlg, 167));
        less = IsWindowEnabled(GetDlgItem(dlg, 168));
        command(IDOK);
    });
    EXPECT_EQ(run(&f, QXNUM_INTEGER), 1);
    EXPECT_EQ(title, "Integer Number Format");
    EXPECT_FALSE(more);
    EXPECT_FALSE(less);
    EXPECT_EQ(f.dec_digits, 0);

    later(10, [&] {
        title = window_text(GetActiveWindow());
        command(IDOK);
    });
    EXPECT_EQ(run(&f, QXNUM_LONG), 1);
    EXPECT_EQ(title, "Long Integer Number Format");
}

TEST_F(NumFormatTest, HoldingPlusRepeatsEveryHundredAndThirtyMilliseconds) {
    NUMFORMAT f = fmt(10, 0);
    later(10, [&] {
        HWND plus = GetDlgItem(GetActiveWindow(), 165);
        RECT r{};
        GetWindowRect(plus, &r);
        // The press is 100 ms ahead and the release comes six 130 ms intervals plus 60 ms later,
        // so six repeats fall inside the hold. IDOK follows well after the release.
        const uint32_t t0 = GetTickCount() + 100;
        headless::button_at(t0, 0, true, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        headless::button_at(t0 + 130 * 6 + 60, 0, false, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        later(2000, [] { command(IDOK); });
    });
    headless::clear_beeps();
    EXPECT_EQ(run(&f, QXNUM_DECIMAL), 1);
    // Repeats at 130, 260, 390 and 520 ms add four digits (14); those at 650
    // and 780 ms and the click at the release beep.
    EXPECT_EQ(f.int_digits, 14);
    EXPECT_EQ(headless::beeps().size(), 3u);
}

TEST_F(NumFormatTest, CancelLeavesTheCallersFormat) {
    NUMFORMAT f = fmt(5, 2);
    const NUMFORMAT before = f;
    later(10, [&] {
        // Every editing control is clicked before Cancel, yet the caller's struct must compare
        // equal byte for byte, so none of the clicks reaches it.
        for (int id : {165, 167, 152, 155, 160, 161, 163}) command(id);
        command(IDCANCEL);
    });
    EXPECT_EQ(run(&f, QXNUM_DECIMAL), 0);
    EXPECT_EQ(std::memcmp(&f, &before, sizeof f), 0);
}

TEST_F(NumFormatTest, ControlsSetTheFormatBytes) {
    // Each control changes one byte of fmt(5, 2). 150 and 151 set the last byte, 152 and 153 the
    // fifth, and 155 and 156 the second. 158 to 164 replace the flags byte; 159 sets two bits,
    // 0x0C.
    struct Case {
        int id;
        NUMFORMAT want;
    } cases[] = {
        {150, {0, ' ', 5, 2, ' ', ' '}},
        {151, {0, ' ', 5, 2, ' ', '0'}},
        {152, {0, ' ', 5, 2, '*', '0'}},
        {153, {0, ' ', 5, 2, '0', '0'}},
        {155, {0, '+', 5, 2, ' ', '0'}},
        {156, {0, 0, 5, 2, ' ', '0'}},
        {158, {0x04, ' ', 5, 2, ' ', '0'}},
        {159, {0x0C, ' ', 5, 2, ' ', '0'}},
        {160, {0x10, ' ', 5, 2, ' ', '0'}},
        {161, {0x02, ' ', 5, 2, ' ', '0'}},
        {162, {0x40, ' ', 5, 2, ' ', '0'}},
        {163, {0x20, ' ', 5, 2, ' ', '0'}},
        {164, {0x80, ' ', 5, 2, ' ', '0'}},
    };
    for (const Case& c : cases) {
        NUMFORMAT f = fmt(5, 2);
        later(10, [&] {
            command(c.id);
            command(IDOK);
        });
        EXPECT_EQ(run(&f, QXNUM_DECIMAL), 1);
        EXPECT_EQ(std::memcmp(&f, &c.want, sizeof f), 0) << c.id;
    }
    // A decimal added to a format without a trailing fill takes a blank
    // (blank fills chosen) or a zero.
    for (uint8_t lead : {' ', '0'}) {
        NUMFORMAT f{0, ' ', 5, 0, lead, 0};
        later(10, [&] {
            command(167);
            command(IDOK);
        });
        EXPECT_EQ(run(&f, QXNUM_DECIMAL), 1);
        EXPECT_EQ(f.dec_fill, lead);
    }
}

TEST_F(NumFormatTest, TheDialogShowsTheFormatAndItsPicture) {
    // 0x24 combines the flags that 158 (0x04) and 163 (0x20) set.
    NUMFORMAT f{0x24, ' ', 6, 2, ' ', '0'};  // currency before, thousands separator
    NUMSEPS seps{',', '.', 1, "kr"};         // the symbol after the number
    std::string sample, before, apart;
    std::vector<int> checked;
    bool same = false;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        sample = item_text(dlg, 101);
        before = item_text(dlg, 158);
        apart = item_text(dlg, 159);
        for (int id = 150; id <= 164; ++id)
            if (IsDlgButtonChecked(dlg, id)) checked.push_back(id);
        paint_dialog(dlg);
        RECT r{};
        GetWindowRect(dlg, &r);
        same = matches_golden(r, "number-format");
        command(IDCANCEL);
    });
    EXPECT_EQ(run(&f, QXNUM_DECIMAL, &seps), 0);
    // The currency text from seps appears in the labels of 158 and 159, joined to "99" directly
    // and with a space.
    EXPECT_EQ(before, "99kr");
    EXPECT_EQ(apart, "99 kr");
    EXPECT_EQ(checked, (std::vector<int>{151, 154, 158, 163}));
    char want[64] = {};
    FILENFORMTEXT(&f, &seps, want);
    // The sample line must equal what FILENFORMTEXT renders for the same format and separators.
    EXPECT_EQ(sample, want);
    EXPECT_TRUE(same);
}

}  // namespace
