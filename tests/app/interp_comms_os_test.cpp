// Statements that reach the operating system: CALL starting programs by
// their argument vector, SENDKEYS to our own focus window, APPACTIVATE.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "interp_support.h"
#include "qxplat/dos.h"
#include "qxplat/user.h"
#include "testsupport.h"

using interptest::run_program;
using namespace qx::interp;

namespace {

// One key message recorded by the window procedure; the defaulted equality lets whole recorded
// vectors be compared against the expected ones.
struct Key {
    qxplat::UINT message;
    qxplat::WPARAM vk;
    bool operator==(const Key&) const = default;
};

// This function-local store is shared by key_proc and the tests, and SetUp clears it so each test
// sees only its own keys.
std::vector<Key>& keys() {
    static std::vector<Key> k;
    return k;
}

// Only the four key-down and key-up messages are recorded; every message, recorded or not, still
// goes to the default procedure.
qxplat::LRESULT key_proc(qxplat::HWND h, qxplat::UINT m, qxplat::WPARAM wp, qxplat::LPARAM lp) {
    if (m == qxplat::WM_KEYDOWN || m == qxplat::WM_KEYUP || m == qxplat::WM_SYSKEYDOWN || m == qxplat::WM_SYSKEYUP)
        keys().push_back({m, wp});
    return qxplat::DefWindowProc(h, m, wp, lp);
}

class InterpCommsOs : public qxtest::TempDirTest {
protected:
    // T: is mapped to the temporary folder and made the current drive and folder, so relative
    // names such as MADE.TXT land in dir().
    void SetUp() override {
        TempDirTest::SetUp();
        interptest::set_up();
        keys().clear();
        // The current drive is saved so TearDown can restore it after switching to T:.
        qxplat::dos_get_drive(&drive_);
        ASSERT_EQ(qxplat::dos_map_drive('T' - 'A', dir().c_str()), 0);
        ASSERT_EQ(qxplat::dos_set_drive('T' - 'A'), 0);
        ASSERT_EQ(qxplat::dos_chdir("T:\\"), 0);
    }
    void TearDown() override {
        for (qxplat::HWND w : windows_) qxplat::DestroyWindow(w);
        qxplat::dos_set_drive(drive_);
        qxplat::dos_map_drive('T' - 'A', "");
        g_run.err_number = 0;
        TempDirTest::TearDown();
    }
    // The window class is registered once per process by the static initialiser; later calls only
    // create windows, which TearDown destroys.
    qxplat::HWND window(const char* title) {
        static const bool registered = [] {
            qxplat::WNDCLASS wc{};
            wc.lpfnWndProc = key_proc;
            wc.lpszClassName = "QXTESTKEYS";
            return qxplat::RegisterClass(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        qxplat::HWND w = qxplat::CreateWindow("QXTESTKEYS", title, qxplat::WS_OVERLAPPEDWINDOW | qxplat::WS_VISIBLE,
                                              0, 0, 200, 100, nullptr, nullptr, 0, nullptr);
        windows_.push_back(w);
        return w;
    }
    // The keys the focus window was sent, once the queue has been emptied.
    std::vector<Key> typed() {
        qxplat::MSG m;
        while (qxplat::PeekMessage(&m, nullptr, 0, 0, qxplat::PM_REMOVE)) qxplat::DispatchMessage(&m);
        return keys();
    }
    uint16_t drive_ = 0;
    std::vector<qxplat::HWND> windows_;
};

TEST_F(InterpCommsOs, CallStartsAProgramFromThePathAndWaits) {
    // WAIT makes CALL return only after touch has ended, so the file exists by the next line;
    // EXISTS gives -1 for true.
    const auto ran = run_program({"CALL \"touch MADE.TXT\", 0 WAIT", "? EXISTS(\"MADE.TXT\")"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "-1\n");
    EXPECT_TRUE(std::filesystem::exists(dir() / "MADE.TXT"));
}

TEST_F(InterpCommsOs, CallSplitsTheProgramFromItsParametersAndRefusesATextOverItsBuffer) {
    // A 300-character text ends with 28 before anything is started, so A.TXT from the next run
    // cannot have been made here.
    EXPECT_EQ(run_program({"CALL \"" + std::string(300, 'x') + "\""}).code, 28);
    EXPECT_FALSE(std::filesystem::exists(dir() / "A.TXT"));
    // "touch A.TXT B.TXT" is split into the program and two parameters, so both files are made,
    // printing -1 twice.
    const auto ran = run_program({"CALL \"touch A.TXT B.TXT\", 1 WAIT : ? EXISTS(\"A.TXT\"); EXISTS(\"B.TXT\")"});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(ran.output, "-1-1\n");
}

TEST_F(InterpCommsOs, ProgramsFoundNowhereAreNotStarted) {
    // All of these end with 15; the last names touch on T:, which does not hold it, and no X
    // appears, so the path is not searched instead.
    for (const char* line : {"CALL \"nosuch\"", "CALL", "CALL \"nosuch.exe x\", 1 WAIT", "CALL \"T:\\touch X\""})
        EXPECT_EQ(run_program({line}).code, 15) << line;
    EXPECT_FALSE(std::filesystem::exists(dir() / "X"));
}

TEST_F(InterpCommsOs, SendKeysHoldsShiftForAGroup) {
    qxplat::HWND w = window("Keys");
    qxplat::SetFocus(w);
    const auto ran = run_program({"SENDKEYS \"+(ab)c\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    using qxplat::WM_KEYDOWN;
    using qxplat::WM_KEYUP;
    // The + holds Shift down across the whole bracketed group, and C, after the group, is typed
    // without it.
    const std::vector<Key> want = {{WM_KEYDOWN, qxplat::VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'},
                                   {WM_KEYDOWN, 'B'},             {WM_KEYUP, 'B'},   {WM_KEYUP, qxplat::VK_SHIFT},
                                   {WM_KEYDOWN, 'C'},             {WM_KEYUP, 'C'}};
    EXPECT_EQ(typed(), want);
}

TEST_F(InterpCommsOs, SendKeysRepeatsANamedKey) {
    qxplat::HWND w = window("Keys");
    qxplat::SetFocus(w);
    const auto ran = run_program({"SENDKEYS \"{left 3}\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    std::vector<Key> want;
    // "{left 3}" gives three separate down-and-up pairs of the left-arrow key.
    for (int i = 0; i < 3; ++i) {
        want.push_back({qxplat::WM_KEYDOWN, qxplat::VK_LEFT});
        want.push_back({qxplat::WM_KEYUP, qxplat::VK_LEFT});
    }
    EXPECT_EQ(typed(), want);
}

TEST_F(InterpCommsOs, SendKeysRefusesAnUnknownName) {
    qxplat::SetFocus(window("Keys"));
    // An unknown name, F25 and an unclosed brace all end with 41, and nothing at all is typed, not
    // even part of the text.
    for (const char* line : {"SENDKEYS \"{xyz}\"", "SENDKEYS \"{f25}\"", "SENDKEYS \"{left\""})
        EXPECT_EQ(run_program({line}).code, 41) << line;
    EXPECT_TRUE(typed().empty());
}

TEST_F(InterpCommsOs, AppActivateMatchesATitlePrefixInAnyCase) {
    qxplat::HWND notes = window("Quaxel Notes");
    qxplat::HWND other = window("Other");
    qxplat::SetActiveWindow(other);
    // "quaxel n" matches the start of "Quaxel Notes" when case is ignored.
    auto ran = run_program({"APPACTIVATE \"quaxel n\""});
    EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
    EXPECT_EQ(qxplat::GetActiveWindow(), notes);
    // "notes" appears in the title but not at its start, so it ends with 41 and the active window
    // stays as it was.
    ran = run_program({"APPACTIVATE \"notes\""});
    EXPECT_EQ(ran.code, 41);
    EXPECT_EQ(qxplat::GetActiveWindow(), notes);
}

TEST_F(InterpCommsOs, MciSendWithoutAMediaLayerEndsWith165) {
    EXPECT_EQ(run_program({"MCISEND \"open cdaudio\", a$"}).code, 165);
}

}  // namespace
