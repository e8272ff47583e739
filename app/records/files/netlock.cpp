// The log-on to the lock manager: its kind and version checked, the control
// directory found, this copy's user logged on and the frame's client opened.
#include "records/files/netlock.h"

#include <cstring>
#include <string>

#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/settings.h"
#include "qx/wincontext.h"

using namespace qx::host;

namespace qx::records {

namespace {

// Answers of the lock manager the log-on tells apart.
constexpr uint16_t kNoSharing = 5;
constexpr uint16_t kNoControlFile = 23;
constexpr uint16_t kKindNetwork = 1;
constexpr uint16_t kKindLocal = 2;
constexpr uint16_t kKindOther = 3;
constexpr uint16_t kNetdirKey = 1623;
constexpr uint16_t kAskDirectory = 20201;
constexpr uint16_t kAskCreate = 20202;
constexpr size_t kDirectoryMax = 66;

uint16_t real_log_on(uint16_t mode, const char* name, uint32_t* user) {
    return LOCKLOGON(mode, 0, 0, 0, 0, name, user);
}

const LockManagerCalls kManager{LOCKGETKIND,   LOCKCHECKCONTROLDIR, LOCKCREATECONTROLFILE,
                                real_log_on,   LOCKLOGOFF,          LOCKOPENCLIENT,
                                LOCKCLOSECLIENT, LOCKENABLENOTIFY,  LOCKDISABLENOTIFY};
LockManagerCalls g_calls = kManager;

uint32_t g_user = 0;
bool g_logged_on = false;
char g_name[LOCKNAMELEN + 1] = {};

// Appends a backslash unless the directory is empty or ends in "\" or ":", then "QUAXEL", and
// upper-cases the lot: "c:\data" gives "C:\DATA\QUAXEL", "C:" gives "C:QUAXEL" and "" gives
// "QUAXEL".
std::string control_path(const std::string& directory) {
    std::string path = directory;
    if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
    path += "QUAXEL";
    for (char& c : path)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return path;
}

// Up to 16 characters of USERNAME; a nonzero INSTANCENUMBER adds ":" and the number plus one, so
// copy 1 of "ANN" logs on as "ANN:2", cut to fit LOCKNAMELEN.
void make_logon_name() {
    std::memset(g_name, 0, sizeof g_name);
    std::memcpy(g_name, USERNAME, strnlen(USERNAME, 16));
    if (INSTANCENUMBER) {
        const std::string number = ":" + std::to_string(INSTANCENUMBER + 1);
        std::strncat(g_name, number.c_str(), sizeof g_name - std::strlen(g_name) - 1);
    }
}

// Logs on and opens the frame's client; the client's failure logs off again.
uint16_t log_on_with_client(uint16_t mode) {
    uint32_t user = 0;
    if (uint16_t e = g_calls.log_on(mode, g_name, &user)) return e;
    // With no frame context or frame window, no client is opened and the log-on alone succeeds.
    if (FRAMECONTEXT && HWNDFRAME) {
        uint32_t client = 0;
        if (uint16_t e = g_calls.open_client(user, reinterpret_cast<LOCKHWND>(HWNDFRAME), &client)) {
            g_calls.log_off(user);
            return e;
        }
        FRAMECONTEXT->lock_client = client;
        FRAMECONTEXT->reserved[0] |= WCR_LOCKCLIENT;
    }
    g_user = user;
    return 0;
}

}  // namespace

// Null puts the real lock manager's calls back in g_calls.
void set_lock_manager_calls(const LockManagerCalls* calls) { g_calls = calls ? *calls : kManager; }

uint32_t lock_user() { return g_user; }

bool logged_on() { return g_logged_on; }

const char* lock_logon_name() { return g_name; }

}  // namespace qx::records

using namespace qx::records;

extern "C" {

uint16_t NETLOCKINIT(const char* directory_text, uint16_t mode) {
    // A second call while logged on does nothing and reports success.
    if (g_logged_on) return 0;
    // Step 1: one local-kind manager serves every sharing mode.
    uint16_t kind = 0, version = 0;
    const bool multi = SHARINGMODE != SHARING_SINGLE;
    bool fits = g_calls.get_kind(&kind, &version) == 0;
    // A single-sharing copy takes only a local-kind manager; in other sharing modes any kind the
    // manager reports is allowed.
    if (fits && !multi && (kind == kKindNetwork || kind == kKindOther)) fits = false;
    // Both version bytes are checked: 0x020C (high byte 2, low byte 12) passes, while 0x010F fails
    // on its high byte.
    if (fits && ((version >> 8) < 2 || (version & 0xFF) < 12)) fits = false;
    if (!fits) raise_error_text("QXLOCK30.DLL", qx::msg::kInvalidQuaxelLibrary);

    // Step 2: the control directory.
    std::string directory;
    const std::string given = directory_text ? directory_text : "";
    // Only the text before the first space or comma is used: "X:\NET,1" gives "X:\NET".
    directory = given.substr(0, given.find_first_of(" ,"));
    if (directory.empty()) {
        char buf[kDirectoryMax + 1] = {};
        GETPROFS(QXSEC_MAIN, kNetdirKey, "", buf, sizeof buf);
        directory = buf;
    }

    // Step 3: until the directory is accepted.
    bool asked = false;
    std::string path;
    for (;;) {
        // The directory can be asked for only in a multi-sharing copy with a network-kind manager.
        const bool can_ask = multi && kind == kKindNetwork;
        if (directory.empty() && can_ask) {
            char buf[kDirectoryMax + 1] = {};
            // A cancelled request ends the log-on without a control file.
            if (!text_request(kAskDirectory, buf, kDirectoryMax, 0)) return qx::msg::kNetworkControlFileNotPresent;
            directory = buf;
            asked = true;
        }
        path = control_path(directory);
        const uint16_t check = g_calls.check_control_dir(path.c_str());
        if (check == 0) break;
        // Answer 1 asks whether to create the file; "yes" goes on, and the log-on below creates it
        // when the manager reports kNoControlFile.
        if (check == 1) {
            const std::string file = path + ".NET";
            if (show_message_box(reinterpret_cast<uintptr_t>(file.c_str()), kAskCreate, MBS_YESNO) == 1) break;
        } else {
            show_error_box(directory.c_str(), qx::msg::kInvalidNetworkControlFileDirectory);
            // A directory that can't be asked for again would be refused for ever.
            if (!can_ask) return qx::msg::kInvalidNetworkControlFileDirectory;
        }
        // When asking is possible, clearing the directory makes the next pass ask again.
        if (!can_ask) return qx::msg::kNetworkControlFileNotPresent;
        directory.clear();
    }

    // Steps 4 to 6: the log-on.
    make_logon_name();
    uint16_t e = log_on_with_client(mode);
    // A missing control file is created once, and the log-on is then tried a single more time.
    if (e == kNoControlFile) {
        if (g_calls.create_control_file(path.c_str())) raise_error_text((path + ".NET").c_str(), qx::msg::kAccessDenied);
        e = log_on_with_client(mode);
    }
    if (e == kNoSharing) return qx::msg::kNetworkOrFileSharingInactive;
    if (e) return qx::msg::kCantLogOnToNetworkControlFile;

    // Step 7.
    if (asked && given.empty()) WRITEPROFS(QXSEC_MAIN, kNetdirKey, directory.c_str());
    // Notification needs a client opened by the log-on, and a multi-sharing or MDI copy.
    if ((multi || MDIMODE) && FRAMECONTEXT && (FRAMECONTEXT->reserved[0] & WCR_LOCKCLIENT))
        g_calls.enable_notify(FRAMECONTEXT->lock_client);
    g_logged_on = true;
    return 0;
}

uint16_t NETLOCKTERM(void) {
    if (!g_logged_on) return 0;
    uint16_t first = 0;
    bool closed = true;
    if (FRAMECONTEXT && (FRAMECONTEXT->reserved[0] & WCR_LOCKCLIENT)) {
        // Notification is switched off only outside single mode, and its error is the first
        // reported.
        if (SHARINGMODE != SHARING_SINGLE) first = g_calls.disable_notify(FRAMECONTEXT->lock_client);
        const uint16_t e = g_calls.close_client(FRAMECONTEXT->lock_client);
        FRAMECONTEXT->lock_client = 0;
        FRAMECONTEXT->reserved[0] &= uint16_t(~WCR_LOCKCLIENT);
        if (e) {
            closed = false;
            if (!first) first = e;
        }
    }
    // A client that failed to close skips the log-off, yet the state below is still cleared, so a
    // later NETLOCKINIT logs on afresh.
    if (closed) {
        const uint16_t e = g_calls.log_off(g_user);
        if (!first) first = e;
    }
    g_user = 0;
    g_logged_on = false;
    // Returns the first nonzero error from disabling notification, closing the client or logging
    // off, in that order.
    return first;
}

}  // extern "C"
