/*
 * Tests the error and message boxes, with a headless script choosing the pressed button and a log
 * recording each box as its title line and body. QXERROR builds the text from the system name, an
 * optional insert and the numbered message. It tells the main window through QXWM_ERRORBOX and
 * maps the pressed button to a small answer. ENABLEWINDOWPOPUPS collects and disables the task's
 * other windows in a POPUPLIST before a box and re-enables them from that list after it.
 */
#include "qx/msgbox.h"

#include <cstring>
#include <string>

#include "qx/errortext.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;

class MsgBoxTest : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        main_ = make_main();
        // The system name is passed as a pointer value, so it is a static constant that outlives
        // every box of the test.
        QXSETPROPL(main_, QXPROP_SYSNAME, reinterpret_cast<uintptr_t>(kSysName));
    }
    static constexpr const char* kSysName = "Quaxel";
    HWND main_ = nullptr;
};

TEST_F(MsgBoxTest, ErrorShowsTheMessageUnderTheSystemNameAndTellsTheMainWindow) {
    headless::message_box_script({IDCANCEL});  // an OK box has no Cancel: OK answers
    // With no insert text, the body is an empty line followed by the text of message 15.
    EXPECT_EQ(QXERROR(main_, nullptr, 15), 1);
    EXPECT_EQ(headless::message_box_log(), std::vector<std::string>{"Quaxel\n\nCan't find this file"});
    // The main window gets two notices: 2015 (2000 plus the error number) first, then 0.
    auto sent = seen(QXWM_ERRORBOX);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].wp, 2015u);
    EXPECT_EQ(sent[1].wp, 0u);
}

// The low bits pick the message (20) and the high bits the buttons. With 0x0800, Cancel answers 0
// and OK 1. With 0x2800, Retry answers 1 and Cancel 0. With neither bit, a scripted Cancel still
// answers 1.
TEST_F(MsgBoxTest, ErrorButtonsFollowTheNumberBits) {
    struct Case {
        uint16_t number;
        int script;
        int16_t answer;
    } cases[] = {
        {0x0800 + 20, IDCANCEL, 0}, {0x0800 + 20, IDOK, 1}, {0x2800 + 20, IDRETRY, 1},
        {0x2800 + 20, IDCANCEL, 0}, {0x2800 + 20, IDOK, 1},  // not a button: the default, Retry
        {20, IDCANCEL, 1},
    };
    for (const Case& c : cases) {
        headless::message_box_script({c.script});
        EXPECT_EQ(QXERROR(main_, "", c.number), c.answer) << std::hex << c.number << " " << c.script;
    }
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 6u);
    // Only the first box's text is checked; the button bits do not change which message 20 shows.
    EXPECT_EQ(log[0], "Quaxel\n\nData types don't match");
}

TEST_F(MsgBoxTest, OutOfMemoryIsSystemModalAndAnswersOne) {
    headless::clear_beeps();
    // Error 88 with the 0x0800 bit drops the insert and puts its text on the next line with no
    // blank line. The box is system-modal with a hand icon, as the beep record shows, and it
    // answers 1.
    EXPECT_EQ(QXERROR(main_, "IGNORED", 0x0800 + 88), 1);
    EXPECT_EQ(headless::message_box_log(), std::vector<std::string>{"Quaxel\nOut of memory"});
    EXPECT_EQ(headless::beeps(), std::vector<unsigned>{MB_SYSTEMMODAL | MB_ICONHAND});
    EXPECT_EQ(seen(QXWM_ERRORBOX).front().wp, 2088u);
}

TEST_F(MsgBoxTest, LockConflictsNameTheHolderWithinTheMessageRoom) {
    std::string holder = "JOHN";
    QXSETPROPL(main_, QXPROP_INUSENAME, reinterpret_cast<uintptr_t>(holder.c_str()));
    QXERROR(main_, nullptr, 130);
    EXPECT_EQ(headless::message_box_log(), std::vector<std::string>{"Quaxel\n\nRecord is locked by: JOHN"});
    holder.assign(300, 'N');
    QXSETPROPL(main_, QXPROP_INUSENAME, reinterpret_cast<uintptr_t>(holder.c_str()));
    QXERROR(main_, "CUSTOMER", 137);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    // The lock message and the holder share 80 characters. "File is locked by: " takes 19, so a
    // 300-character name is cut to 61.
    EXPECT_EQ(log[0], "Quaxel\nCUSTOMER\n\nFile is locked by: " + std::string(80 - 19, 'N'));
    QXREMOVEPROPL(main_, QXPROP_INUSENAME);
    // With the property removed, the holder part is empty and the message ends after its colon.
    QXERROR(main_, nullptr, 130);
    EXPECT_EQ(headless::message_box_log(), std::vector<std::string>{"Quaxel\n\nRecord is locked by: "});
}

TEST_F(MsgBoxTest, InsertBufferServesOneErrorAndCallersTextStaysAsItWas) {
    QXSETERRORTEXT("ORDERS.QXF", 0);
    // QX_ERRORTEXT_KEEP takes the insert from the buffer set just before, and using it empties the
    // buffer, so the text serves this one error only.
    QXERROR(main_, QX_ERRORTEXT_KEEP, 15);
    EXPECT_STREQ(QXGETERRORTEXT(), "");
    // A long constant insert text is cut (in a copy) so that the message fits.
    static const char kLong[] =
        "\x81XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX"
        "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
    QXERROR(main_, kLong, 15);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Quaxel\nORDERS.QXF\n\nCan't find this file");
    const std::string msg = "Can't find this file";
    const std::string body = log[1].substr(std::strlen("Quaxel\n"));
    // The insert is shortened so that the body is 145 bytes with the full message at its end. The
    // first byte appears as 0xFC in the box, while kLong itself still starts with 0x81.
    EXPECT_EQ(body.size(), 145u);
    EXPECT_EQ(uint8_t(body[0]), 0xFC);  // shown in ANSI
    EXPECT_EQ(body.substr(body.size() - msg.size()), msg);
    EXPECT_EQ(uint8_t(kLong[0]), 0x81);
}

TEST_F(MsgBoxTest, DiskFullAndLongSqlMessagesHaveTheirOwnLayout) {
    // Error 153 ignores its insert and shows its own two-part text.
    QXERROR(main_, "A:\\X", 153);
    std::string server(140, 's');
    // Error 182 shows a 140-character server text alone as the body, but a short one as an insert
    // above the SQL message.
    QXERROR(main_, server.c_str(), 182);
    QXERROR(main_, "short", 182);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "Quaxel\nWrite failed. Disk is full\n\nFree some disk space and retry");
    EXPECT_EQ(log[1], "Quaxel\n" + server);
    EXPECT_EQ(log[2], "Quaxel\nshort\n\nError from SQL system");
}

// Button answers are mapped per style. Yes, Retry and OK answer 1, Cancel and Abort 0, and Ignore
// 2. No answers 2 when Cancel is offered too but 0 in a Yes/No box.
TEST_F(MsgBoxTest, AnswersMapByStyle) {
    struct Case {
        uint16_t style;
        int pressed;
        int16_t answer;
    } cases[] = {
        {MB_YESNOCANCEL, IDYES, 1},
        {MB_YESNOCANCEL, IDNO, 2},
        {MB_YESNOCANCEL, IDCANCEL, 0},
        {MB_YESNO, IDYES, 1},
        {MB_YESNO, IDNO, 0},
        {MB_ABORTRETRYIGNORE, IDABORT, 0},
        {MB_ABORTRETRYIGNORE, IDIGNORE, 2},
        {MB_ABORTRETRYIGNORE, IDRETRY, 1},
        {MB_OKCANCEL, IDOK, 1},
    };
    for (const Case& c : cases) {
        headless::message_box_script({c.pressed});
        EXPECT_EQ(DOQXMSGBOX(main_, "T", "B", c.style), c.answer) << c.style << " " << c.pressed;
    }
}

TEST_F(MsgBoxTest, BoxesJoinPartsFromIdsAndTexts) {
    // 20537 is a string id for the title; 15 gives the body.
    QXMSGBOX(main_, 20537, 15, 0, MB_OK);                                    // title from a string id
    QXMSGBOX(main_, qx::text_arg("Own \x81"), qx::text_arg(""), 20, MB_OK);  // title copied as given
    QXMSGREQ(main_, qx::text_arg("One"), qx::text_arg("Two"), MB_OK);
    // 60000 names no message, so the box shows only the fallback text under the system name.
    QXERRMSGREQ(main_, "Fallback", 60000, MB_OK);
    QXNODIALOG(main_);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "Can't create dialog box\nCan't find this file");
    EXPECT_EQ(log[1], "Own \x81\n\nData types don't match");
    EXPECT_EQ(log[2], "Quaxel\nOne\n\nTwo");
    EXPECT_EQ(log[3], "Quaxel\nFallback");
    EXPECT_EQ(log[4], "Quaxel\nCan't create dialog box");
}

TEST_F(MsgBoxTest, WithoutWindowTheFrameClassWindowIsTheMainWindow) {
    // With a null window, the system name and both notices still come from the main window.
    QXERROR(nullptr, nullptr, 15);
    EXPECT_EQ(headless::message_box_log(), std::vector<std::string>{"Quaxel\n\nCan't find this file"});
    EXPECT_EQ(seen(QXWM_ERRORBOX).size(), 2u);
}

TEST_F(MsgBoxTest, EachCallerKeepsItsOwnListOfDisabledWindows) {
    HWND other = CreateWindow("QXV3DATACLASS", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50,
                              nullptr, nullptr, 0, nullptr);
    HWND dialog = CreateWindow("QXV3DATACLASS", "dialog", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, main_, nullptr,
                               0, nullptr);
    // A dialog disables the frame and the other windows itself ...
    POPUPLIST outer{};
    ENABLEWINDOWPOPUPS(dialog, &outer, 0);
    EXPECT_FALSE(IsWindowEnabled(main_));
    EXPECT_FALSE(IsWindowEnabled(other));
    EXPECT_TRUE(IsWindowEnabled(dialog));
    // ... shows a box on top, which disables only the dialog ...
    main_log().clear();
    // The box disables only its owner dialog while it is up, and it keeps its own list, so the
    // frame that outer disabled stays disabled afterwards.
    DOQXMSGBOX(dialog, "T", "B", MB_OK);
    EXPECT_TRUE(IsWindowEnabled(dialog));
    EXPECT_FALSE(IsWindowEnabled(main_));
    // ... and gets all of them back.
    ENABLEWINDOWPOPUPS(dialog, &outer, 1);
    EXPECT_TRUE(IsWindowEnabled(main_));
    EXPECT_TRUE(IsWindowEnabled(other));
}

// A box owned by the main window hands it the activation while the window
// the user worked in is disabled; enabled again, that window gets it back.
TEST_F(MsgBoxTest, TheWindowActiveBeforeABoxIsActiveAfterIt) {
    HWND editor = CreateWindow("QXV3DATACLASS", "editor", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 50, 50,
                               main_, nullptr, 0, nullptr);
    SetActiveWindow(editor);
    POPUPLIST list{};
    ENABLEWINDOWPOPUPS(main_, &list, 0);
    EXPECT_FALSE(IsWindowEnabled(editor));
    SetActiveWindow(main_);
    // Re-enabling returns activation to the window that was active when the list was collected,
    // even though main_ took it in between.
    ENABLEWINDOWPOPUPS(main_, &list, 1);
    EXPECT_EQ(GetActiveWindow(), editor);
    // A window the box's work made and activated stays active.
    ENABLEWINDOWPOPUPS(main_, &list, 0);
    HWND made = CreateWindow("QXV3DATACLASS", "made", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 50, 50, main_,
                             nullptr, 0, nullptr);
    SetActiveWindow(made);
    // A window activated after collection, here one created then, keeps the activation instead.
    ENABLEWINDOWPOPUPS(main_, &list, 1);
    EXPECT_EQ(GetActiveWindow(), made);
}

TEST_F(MsgBoxTest, AtMostTwentyWindowsAreCollected) {
    std::vector<HWND> windows;
    for (int i = 0; i < 24; ++i)
        windows.push_back(CreateWindow("QXV3DATACLASS", "w", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 20, 20,
                                       nullptr, nullptr, 0, nullptr));
    HWND hidden =
        CreateWindow("QXV3DATACLASS", "h", WS_OVERLAPPED, 0, 0, 20, 20, nullptr, nullptr, 0, nullptr);
    CreateWindow("QXV3DATACLASS", "c", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, main_, nullptr, 0, nullptr);
    POPUPLIST list{};
    ENABLEWINDOWPOPUPS(nullptr, &list, 0);
    EXPECT_EQ(list.count, 0u);  // no window: no task
    ENABLEWINDOWPOPUPS(main_, &list, 0);
    // 24 visible top-level windows besides main_ are more than the list holds, so collection stops
    // at 20 entries.
    EXPECT_EQ(list.count, 20u);
    int disabled = 0, listed_others = 0;
    for (HWND w : windows) disabled += !IsWindowEnabled(w);
    EXPECT_TRUE(IsWindowEnabled(main_));  // the window itself stays enabled
    for (HWND w : list.windows) listed_others += w != main_;
    // The list may hold main_ itself, which stays enabled, so only the other listed windows are
    // counted as disabled. The hidden window is never collected.
    EXPECT_EQ(disabled, listed_others);
    for (HWND w : list.windows) EXPECT_NE(w, hidden);
    ENABLEWINDOWPOPUPS(main_, &list, 1);
    for (HWND w : windows) EXPECT_TRUE(IsWindowEnabled(w));
}

TEST(ErrToErr, UtilityCodesBecomeMessageNumbers) {
    const uint16_t in[] = {0, 3, 4, 7, 8, 9, 10, 11, 1, 2, 5, 12, 999};
    const uint16_t out[] = {0, 88, 63, 153, 52, 75, 76, 77, 89, 89, 89, 89, 89};
    // 0 stays 0, and 3, 4 and 7 to 11 have their own message numbers. Every other code given, 999
    // included, becomes 89.
    for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(QXERRTOERR(in[i]), out[i]) << in[i];
}

TEST_F(MsgBoxTest, AssertionYesContinuesAndNoEndsTheProgram) {
    headless::message_box_script({IDYES});
    DOQXASSERT("x > 0", "form.cpp", 42);
    EXPECT_EQ(headless::message_box_log(),
              std::vector<std::string>{
                  "QUAXEL ASSERTION FAILED\nExpression x > 0, File form.cpp, Line 42\n\nTry to continue?"});
    // Answering No ends the process with code 1. _Exit(0) is reached only if DOQXASSERT returns,
    // and that would fail the exit-code check.
    EXPECT_EXIT(
        {
            headless::message_box_script({IDNO});
            DOQXASSERT("p", "f.cpp", 1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
