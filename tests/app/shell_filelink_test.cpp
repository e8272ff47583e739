// The shell and the file layer: a window's files close with the window and
// at the end of the session, name lists for the report library, and the
// shell's password request and notes handed to the file layer.
#include <filesystem>
#include <string>

#include "formview_support.h"
#include "qx/reqdlg.h"
#include "shell/filelink.h"
#include "shell/layout.h"
#include "shell/hostsvc.h"
#include "shell/msgloop.h"
#include "shell/utilhooks.h"

using namespace fvtest;
using namespace qx::shell;
using namespace qxplat;

namespace {

// Three field definitions, NAME, AMOUNT and TAGS in that order. The report-library test expects
// the names in this order.
const char* kCust =
    "NAME;TXT;10;0;0\r\n"
    "AMOUNT;NUM;9999.99;1;0\r\n"
    "TAGS;TXT;8 M5;2;0\r\n";


class ShellFileLink : public FileLayerTest {
protected:
    // Starts again as a single-user installation: no locking.
    void restart_single_user() {
        reset_shell();
        ::setenv("QX_SINGLEUSER", "1", 1);
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
    }
    // The process's open descriptors on the files of CUST.
    static int open_count() {
        // Counts the process's descriptors whose target path contains CUST. Entries whose link
        // cannot be read are skipped through the error code, not thrown.
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
            if (!ec && target.find("CUST") != std::string::npos) ++n;
        }
        return n;
    }
    // Reads the list box's items in order, each at most 127 characters.
    std::vector<std::string> listed(HWND list) {
        std::vector<std::string> out;
        const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[128] = {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
};

TEST_F(ShellFileLink, ADataWindowsFilesCloseWithItWithoutLocking) {
    restart_single_user();
    ASSERT_NE(CURWINDOW, FRAMECONTEXT);
    make("CUST", kCust);
    ASSERT_EQ(open_count(), 0);
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_GT(open_count(), 0);
    // Destroying the data window closes its files, and the current context falls back to the
    // frame.
    DestroyWindow(CURWINDOW->window);
    EXPECT_EQ(open_count(), 0);
    EXPECT_EQ(CURWINDOW, FRAMECONTEXT);
}

TEST_F(ShellFileLink, TheFramesFilesCloseAtTheEndOfTheSession) {
    make("CUST", kCust);
    ACTIVATEWINDOWCONTEXT(FRAMECONTEXT);
    ASSERT_EQ(open("CUST").code, 0);
    // The file belongs to the frame's context, not to a data window, so only the end of the
    // session closes it.
    ASSERT_EQ(FRAMECONTEXT->open_files.count, 1u);
    ASSERT_GT(open_count(), 0);
    shut_down();
    EXPECT_EQ(open_count(), 0);
}

TEST_F(ShellFileLink, TheReportLibrarysListsHoldTheFieldsNames) {
    make("CUST", kCust);
    ASSERT_EQ(open("CUST").code, 0);
    FILEOBJECT* cust = current();
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD, 0, 0, 100, 100, HWNDFRAME, nullptr, 0, nullptr);
    ASSERT_TRUE(list);
    // The list gets the field names in their defined order, and the call returns 0.
    EXPECT_EQ(REPLISTDATA(THEREPORTHOST, cust, nullptr, list, 6),
              0);
    EXPECT_EQ(listed(list), (std::vector<std::string>{"NAME", "AMOUNT", "TAGS"}));
    // A deleted field is left out.
    FIELDREC* tags = field(cust, "TAGS");
    const uint16_t attr = tags->attr;
    // The original flags are kept so that the field is restored after the check.
    tags->attr |= FA_DELETED;
    REPLISTDATA(THEREPORTHOST, cust, nullptr, list, 6);
    EXPECT_EQ(listed(list), (std::vector<std::string>{"NAME", "AMOUNT"}));
    tags->attr = attr;
    DestroyWindow(list);
}

TEST_F(ShellFileLink, ALockNoticeToADataWindowEndsALockWait) {
    ASSERT_NE(CURWINDOW, FRAMECONTEXT);
    // A notice of a record no file watches changes nothing.
    PostMessage(CURWINDOW->window, LOCKMSGRECCHANGED, 0, 12345);
    // MLW_LOCK in the high word makes the loop wait for a lock notice. The notice ends the wait
    // with MLW_LOCK even though no file watches record 12345.
    EXPECT_EQ(MESSAGELOOP(uint32_t(MLW_LOCK) << 16), MLW_LOCK);
    EXPECT_EQ(CURWINDOW->current_file, nullptr);
    PostMessage(CURWINDOW->window, LOCKMSGRECDELETED, 0, 12345);
    EXPECT_EQ(MESSAGELOOP(0), 0);
}

AUTODLGREQUEST g_asked{};
std::string g_prompt;
// Keeps a copy of the request and its second prompt, writes the answer into the request, and
// returns 1 to accept.
int16_t answer_password(AUTODLGREQUEST* r) {
    g_asked = *r;
    g_prompt = reinterpret_cast<const char*>(r->prompt2);
    std::strcpy(r->text, "full;rw");
    return 1;
}
// Returns 0, as a cancelled dialog would.
int16_t cancel(AUTODLGREQUEST*) {
    return 0;
}

TEST_F(ShellFileLink, ThePasswordIsAskedThroughTheRequestDialog) {
    char answer[11] = "old";
    utility_hooks().generic_request = answer_password;
    // An 11-byte buffer allows a 10-character answer, leaving room for the terminator. The flags
    // 41 reach the request unchanged.
    ASSERT_TRUE(password_request("C:\\CUST.QXF", 41, answer, sizeof answer));
    EXPECT_STREQ(answer, "full;rw");
    EXPECT_EQ(g_asked.prompt, QXTEXT(20135));
    EXPECT_EQ(g_prompt, "C:\\CUST.QXF");
    EXPECT_EQ(g_asked.flags_a, 41);
    EXPECT_EQ(g_asked.max_len, 10);
    EXPECT_EQ(g_asked.help_id, 592);
    utility_hooks().generic_request = cancel;
    EXPECT_FALSE(password_request("C:\\CUST.QXF", 40, answer, sizeof answer));
}

TEST_F(ShellFileLink, TheEngineCallbacksAreInTheMainSessionAndTheShellBehindTheFileLayer) {
    qx::records::reset_formview_state();
    // Cleared first, so that the check below shows ENGINECALLBACKS set it.
    MAINSESSION->before_open = nullptr;
    ENGINECALLBACKS();
    EXPECT_NE(MAINSESSION->before_open, nullptr);
    install_ports();
    EXPECT_EQ(qx::host::g_windows.note_in_status, status_note);
    EXPECT_EQ(qx::host::g_windows.ask_password, password_request);
}

}  // namespace
