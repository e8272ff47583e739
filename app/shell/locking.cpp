// Locking between running copies as the shell sets it up: this copy's user
// in the lock manager, the lock clients of the frame and the data windows,
// and the test that chooses the local sharing mode.
#include <cstring>

#include "records/records.h"
#include "qx/lock.h"
#include "qx/util_dos.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "shell/startup.h"

using namespace qxplat;

namespace qx::shell {

namespace {

bool lock_is_window(LOCKHWND w) {
    return IsWindow(reinterpret_cast<HWND>(w));
}

bool lock_post(LOCKHWND w, uint16_t msg, uint16_t wp, int32_t lp) {
    return PostMessage(reinterpret_cast<HWND>(w), msg, wp, lp);
}

const qxlock::WindowPort kWindows{lock_is_window, lock_post};

uint16_t open_client(WINDOWCONTEXT* c, HWND window) {
    if (uint16_t e = LOCKOPENCLIENT(qx::records::lock_user(), reinterpret_cast<LOCKHWND>(window), &c->lock_client))
        return e;
    c->reserved[0] |= WCR_LOCKCLIENT;
    return 0;
}

}  // namespace

uint16_t set_up_locking(const char* directory, uint16_t mode) {
    qxlock::set_window_port(&kWindows);
    return NETLOCKINIT(directory, mode);
}

bool locking_set_up() {
    return qx::records::logged_on();
}

void open_window_lock_client(WINDOWCONTEXT* c) {
    if (!locking_set_up() || !c || (c->reserved[0] & WCR_LOCKCLIENT)) return;
    if (open_client(c, c->window) == 0 && (SHARINGMODE == SHARING_NETWORK || MDIMODE))
        LOCKENABLENOTIFY(c->lock_client);
}

void close_window_lock_client(WINDOWCONTEXT* c) {
    if (!c || !(c->reserved[0] & WCR_LOCKCLIENT)) return;
    LOCKCLOSECLIENT(c->lock_client);
    c->lock_client = 0;
    c->reserved[0] &= uint16_t(~WCR_LOCKCLIENT);
}

void end_locking() {
    NETLOCKTERM();
}

}  // namespace qx::shell

extern "C" uint16_t LOCALLOCKINGWORKS(void) {
    char path[80] = "C:\\";
    uint16_t handle = 0;
    if (DOSCREATETEMPFILE(path, 0, &handle)) return 0;
    uint16_t remote = 1;
    bool works = DOSISREMOTE(handle, &remote) == 0 && !remote && DOSLOCKREGION(handle, 0, 1) == 0;
    if (works) DOSUNLOCKREGION(handle, 0, 1);
    DOSCLOSEFILE(handle);
    DOSDELETEFILE(path);
    return works ? 1 : 0;
}
