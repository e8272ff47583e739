// The settings of the application object that the shell and the
// interpreter keep, read and changed through the windows port's application_setting
// rows: each setter makes the change visible at once, as the menu command
// or SET statement of the same setting does.
#include "shell/ports.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "ports/windows.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/settings.h"
#include "qx/util_dos.h"
#include "qxplat/user.h"
#include "shell/bars.h"
#include "shell/editormenu.h"
#include "shell/helpstate.h"
#include "shell/hostsvc.h"
#include "shell/layout.h"
#include "shell/macrec.h"
#include "shell/menubars.h"
#include "shell/prefs.h"
#include "shell/ruler.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// The language-help switch: on, the program editor's menu is made again.
bool g_language_help = true;

// FRAMETRACK holds the smallest tracking size in entries 0 and 1 and the largest in 2 and 3. The
// frame counts as sizeable whenever the two pairs differ, as they do after set_sizeable(true)
// stores -1 in the largest pair.
uint16_t frame_sizeable() {
    return FRAMETRACK[0] != FRAMETRACK[2] || FRAMETRACK[1] != FRAMETRACK[3];
}

// The smallest tracking size goes back to 28 by 15 characters; sizeable:
// no largest size; fixed: the frame's size now is the smallest and the
// largest (while minimised the largest becomes the smallest).
void set_sizeable(bool on) {
    // The smallest size is derived from the text metrics, so with 8-pixel characters and 16-pixel
    // lines it is 224 by 240 pixels. Every branch below sets it first and then decides the largest
    // size.
    FRAMETRACK[0] = int16_t(28 * TEXTCHARWIDTH);
    FRAMETRACK[1] = int16_t(15 * TEXTLINEHEIGHT);
    if (on) {
        // -1 in both largest entries means there is no upper limit. It also makes entries 0 and 2
        // differ, so frame_sizeable reads this back as on.
        FRAMETRACK[2] = FRAMETRACK[3] = -1;
        return;
    }
    // A minimised frame is fixed at the smallest size rather than at its minimised window
    // rectangle.
    if (HWNDFRAME && IsIconic(HWNDFRAME)) {
        FRAMETRACK[2] = FRAMETRACK[0];
        FRAMETRACK[3] = FRAMETRACK[1];
        return;
    }
    // r starts zeroed, so with no frame window all four entries become 0. They are then equal, and
    // frame_sizeable reports the frame as fixed.
    RECT r{};
    if (HWNDFRAME) GetWindowRect(HWNDFRAME, &r);
    FRAMETRACK[0] = FRAMETRACK[2] = int16_t(r.right - r.left);
    FRAMETRACK[1] = FRAMETRACK[3] = int16_t(r.bottom - r.top);
}

// The exchange page flag and the menu state's paging flag are kept in step, because app_setting
// reads the first back. The icon bar is updated so the change shows at once.
void set_paging(bool on) {
    qx::exchange::g_page.display_paging = on ? 1 : 0;
    MENUSTATE.paging = on ? 1 : 0;
    UPDATEICONBAR(16);
}

// The UI_WAITCURSOR bit is what app_setting reads back, so it is changed together with the cursor
// actually shown.
void set_normal_cursor(bool normal) {
    if (normal) UISTATEWORD = uint16_t(UISTATEWORD & ~UI_WAITCURSOR);
    else UISTATEWORD |= UI_WAITCURSOR;
    SETAPPCURSOR(LoadCursor(0, normal ? IDC_ARROW : IDC_WAIT));
}

// Turning the switch off only records it. Turning it on rebuilds the program editor's menu, for
// its current text mode, only while an editor window exists.
void set_language_help(bool on) {
    g_language_help = on;
    if (on && HWNDEDITOR) set_editor_menu(qx::editors::edit_view()->text_mode);
}

// The drive number is added to 'A', so drive 2 with directory "DATA" gives "C:\DATA". If the
// directory cannot be read, the text falls back to the drive's root, "C:\".
std::string current_directory() {
    uint16_t drive = 0;
    DOSGETDRIVE(&drive);
    char dir[80] = {};
    if (DOSGETCURDIR(0, dir)) dir[0] = 0;
    return std::string(1, char('A' + drive)) + ":\\" + dir;
}

}  // namespace

// Each switch reads back as 0 or 1, and an unknown setting reads as 0. The values are taken from
// the same state the setters below change.
int32_t app_setting(uint16_t which) {
    qx::interp::RunSettings& run = qx::interp::g_settings;
    switch (which) {
        case APS_PAGING: return qx::exchange::g_page.display_paging ? 1 : 0;
        case APS_FIELD_NAMES: return SHOWFIELDNAMES ? 1 : 0;
        case APS_OUTPUT_WINDOW: return OUTPUTWINDOWPREF ? 1 : 0;
        case APS_TABLE_GRID: return TABLEGRID ? 1 : 0;
        case APS_SIZEABLE: return frame_sizeable();
        case APS_NORMAL_CURSOR: return (UISTATEWORD & UI_WAITCURSOR) ? 0 : 1;
        // The speed is stored inverted as a delay out of 32, so a delay of 12 reads as speed 20.
        case APS_DISPLAY_SPEED: return 32 - qx::interp::g_run.display_delay;
        case APS_REQUEST_FONT: return run.request_font ? 1 : 0;
        case APS_FUNCTION_KEYS: return run.function_keys ? 1 : 0;
        case APS_LANGUAGE_HELP: return g_language_help ? 1 : 0;
        case APS_NEWLINE: return run.copy_newline ? 1 : 0;
        case APS_TOOL_TIPS: return HWNDTIPS ? 1 : 0;
        case APS_DATA_VIEW_STYLE: return CURWINDOW && (CURWINDOW->view & WCV_DISPLAY_FONT) ? 1 : 0;
        case APS_FILE_MAX: return run.file_max ? 1 : 0;
        // Free memory is clamped so that a count above INT32_MAX does not turn negative in the
        // signed result.
        case APS_FREE_MEMORY: return int32_t(std::min<uint32_t>(GETFREEMEMORY(), INT32_MAX));
        case APS_LAST_DOS_ERROR: return qx::interp::last_dos_error();
        default: return 0;
    }
}

// Any nonzero value means on. The result is 0 or a message number. Free memory, the last DOS error
// and unknown settings fall to the read-only message.
uint16_t set_app_setting(uint16_t which, int32_t value) {
    qx::interp::RunSettings& run = qx::interp::g_settings;
    const bool on = value != 0;
    switch (which) {
        case APS_PAGING: set_paging(on); return 0;
        case APS_FIELD_NAMES: SETSHOWFIELDNAMES(on ? 1 : 0); return 0;
        case APS_OUTPUT_WINDOW: OUTPUTWINDOWPREF = on ? 1 : 0; return 0;
        case APS_TABLE_GRID: SETTABLEGRID(on ? 1 : 0); return 0;
        case APS_SIZEABLE: set_sizeable(on); return 0;
        case APS_NORMAL_CURSOR: set_normal_cursor(on); return 0;
        // This is the inverse of the getter: speed 20 stores a delay of 12.
        case APS_DISPLAY_SPEED: qx::interp::g_run.display_delay = uint16_t(32 - value); return 0;
        case APS_REQUEST_FONT: run.request_font = on; return 0;
        case APS_FUNCTION_KEYS: run.function_keys = on; return 0;
        case APS_LANGUAGE_HELP: set_language_help(on); return 0;
        case APS_NEWLINE: run.copy_newline = on; return 0;
        // The tool-tip switch returns whatever SHOWTOOLTIPS returns, so its failure reaches the
        // caller as the setting's error.
        case APS_TOOL_TIPS: return SHOWTOOLTIPS(on ? 1 : 0);
        case APS_DATA_VIEW_STYLE: SETUSEDISPLAYFONT(on ? 1 : 0); return 0;
        case APS_FILE_MAX: run.file_max = on; return 0;
        default: return qx::msg::kPropertyIsReadOnly;
    }
}

// The buffer starts zeroed, so a setting with no text, or an unknown one, comes back as an empty
// string. The network directory is read from the profile with a limit of 67 characters.
void app_setting_text(uint16_t which, std::string* out) {
    char text[256] = {};
    switch (which) {
        case APT_DISPLAY_FONT: FORMATFONTSPEC(&DISPLAYFONT, 1, text); break;
        case APT_ICON: std::snprintf(text, sizeof text, "%s", app_icon_file()); break;
        case APT_DIRECTORY: std::snprintf(text, sizeof text, "%s", current_directory().c_str()); break;
        case APT_TITLE: GETAPPTITLE(text, 0); break;
        case APT_NETWORK_DIRECTORY: GETPROFSN(QXSEC_MAIN, "Netdir", "", text, 67); break;
        default: break;
    }
    *out = text;
}

// Only the font, icon, directory and title can be written. The network directory and anything else
// report read-only.
uint16_t set_app_setting_text(uint16_t which, const char* text) {
    switch (which) {
        case APT_DISPLAY_FONT: SETDISPLAYFONT(text); return 0;
        // An empty text passes 0 to SETAPPICON instead of a pointer to the empty string.
        case APT_ICON: return SETAPPICON(text[0] ? reinterpret_cast<uintptr_t>(text) : 0);
        case APT_DIRECTORY:
            if (!text[0]) return qx::msg::kInvalidTextParameter;
            if (CHANGEDIRECTORY(text)) return qx::msg::kInvalidParameter;
            // A directory change made outside a running program is also handed to the macro
            // recorder.
            if (!qx::interp::program_running()) MACRECDIRECTORY(1);
            return 0;
        case APT_TITLE:
            // After the stored title changes, the frame's title is set again through SETFRAMETITLE
            // with null.
            SETAPPTITLE(text);
            SETFRAMETITLE(nullptr);
            return 0;
        default: return qx::msg::kPropertyIsReadOnly;
    }
}

}  // namespace qx::shell
