// The Open File road: the file request, the Shared Access Options dialog,
// the opening of each chosen file in the current or a new data window and
// the recent-file list; and the File Access Passwords dialog.
#include <cstring>
#include <string>
#include <vector>

#include "exchange/filedialogs/common.h"
#include "exchange/filedialogs/filedialogs.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/reqdlg.h"
#include "qx/resources.h"
#include "qxplat/charset.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

// Drives the opening of database files. open_file_flow shows the file request and splits the
// answer into names. When the request asked for it, it runs Shared Access Options for each file,
// then opens each one with OPENDBFILE in the current or a new data window and records and
// remembers it. SHAREDACCESSDLG seeds an open mode from a matching file already open in the
// current window and runs OMODEPROC; the settled mode is left in g_open_mode, which open_mode()
// exposes and which the flow passes to OPENDBFILE with share_request's flags. PASSWORDDLG runs
// PSWPROC, which on OK runs a second re-enter pass and accepts only matching entries.
constexpr uint16_t kNameRoom = 4000;
// The length given to the file request, below the size of the buffer.
constexpr uint16_t kNameMax = 3933;
// Each password takes 11 bytes in the area: at most 10 characters and a terminator.
constexpr size_t kPasswordField = 11;

// Open mode shared by the flow, the Shared Access dialog and open_mode(); reset to 0 before each
// file request.
uint16_t g_open_mode = 0;

// ---------------------------------------------------------------------------
// Shared Access Options.

enum : int {
    kPersonalWrite = 102,
    kPersonalRead = 103,
    kOthersWrite = 105,
    kOthersRead = 106,
    kAuto = 108,
    kFileName = 109
};

struct ShareRun {
    // OM_* bits: the seed on entry, and the user's choice after OK.
    std::string name;  // upper case, OEM
    uint16_t mode;
};

// Auto update only matters while others may write, so it is enabled only while that radio is
// checked.
void auto_update_state(HWND dlg) {
    enable(dlg, kAuto, checked(dlg, kOthersWrite));
}

BOOL OMODEPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<ShareRun*>(lp);
        keep_record(dlg, r, take_help(198));
        DLGSETOEM(dlg, kFileName, qx::text_arg(r->name.c_str()));
        CheckRadioButton(dlg, kPersonalWrite, kPersonalRead,
                         (r->mode & OM_READONLY) ? kPersonalRead : kPersonalWrite);
        CheckRadioButton(dlg, kOthersWrite, kOthersRead,
                         (r->mode & OM_OTHERS_READONLY) ? kOthersRead : kOthersWrite);
        CheckDlgButton(dlg, kAuto, (r->mode & OM_AUTOUPDATE) ? 1 : 0);
        auto_update_state(dlg);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    auto* r = record_of<ShareRun>(dlg);
    if (!r) return FALSE;
    if (msg == WM_DESTROY) {
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
        case IDOK:
            // OK builds the mode afresh, so OM_SHARED from the seed is dropped and OM_CHOSEN marks
            // a confirmed choice; auto update counts only when its box is both checked and
            // enabled.
            r->mode = OM_CHOSEN | OM_ASKED;
            if (checked(dlg, kPersonalRead)) r->mode |= OM_READONLY;
            if (checked(dlg, kOthersRead)) r->mode |= OM_OTHERS_READONLY;
            if (checked(dlg, kAuto) && enabled(dlg, kAuto)) r->mode |= OM_AUTOUPDATE;
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        case kPersonalWrite:
        case kPersonalRead:
            CheckRadioButton(dlg, kPersonalWrite, kPersonalRead, LOWORD(wp));
            return TRUE;
        case kOthersWrite:
        case kOthersRead:
            CheckRadioButton(dlg, kOthersWrite, kOthersRead, LOWORD(wp));
            auto_update_state(dlg);
            return TRUE;
        case kAuto:
            CheckDlgButton(dlg, kAuto, checked(dlg, kAuto) ? 0 : 1);
            return TRUE;
        default:
            return FALSE;
    }
}

// "DIR\NAME.EXT" into its directory (with the last backslash) and name.
bool split_name(const std::string& path, std::string& dir, std::string& base) {
    // Cuts after the last backslash, slash or colon: "C:\DATA\CUST.QXF" gives dir "C:\DATA\" and
    // base "CUST.QXF". Fails on an empty base or one longer than 12 characters.
    const size_t cut = path.find_last_of("\\/:");
    dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    base = cut == std::string::npos ? path : path.substr(cut + 1);
    return !base.empty() && base.size() <= 12;
}

// Text before the first dot: "CUST.QXF" gives "CUST", and a name without a dot comes back whole.
std::string stem(const std::string& name) {
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Case-insensitive compare that applies std::toupper to each byte; different lengths never match.
bool same_text(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

// The directory a file was opened from, with its last backslash.
std::string directory_of(const FILEOBJECT* f) {
    // A null directory gives an empty string. Otherwise a backslash is added if missing, so the
    // result compares with split_name's dir, which keeps its separator.
    std::string d = f->directory ? f->directory : "";
    if (!d.empty() && d.back() != '\\' && d.back() != '/') d += '\\';
    return d;
}

// ---------------------------------------------------------------------------
// File Access Passwords.

enum : int { kFull = 103, kUpdate = 105, kRead = 107 };
// The edits in the order of the area's fields (Read-Only first).
constexpr int kPasswordEdits[3] = {kRead, kUpdate, kFull};

struct PasswordRun {
    char* area;
    bool reenter;
};

// Each 11-byte field is zeroed, filled from its edit and converted to OEM in place, so unused
// bytes stay zero and two areas compare byte for byte.
void read_edits(HWND dlg, char* area) {
    for (int i = 0; i < 3; ++i) {
        char* field = area + i * kPasswordField;
        std::memset(field, 0, kPasswordField);
        GetDlgItemText(dlg, kPasswordEdits[i], field, int(kPasswordField));
        AnsiToOem(field, field);
    }
}

// Runs in two forms. The first pass shows the area's passwords; on OK it runs a re-enter pass of
// the same template over a blank area, and the first pass's entries are accepted only when both
// agree.
BOOL PSWPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<PasswordRun*>(lp);
        keep_record(dlg, r, take_help(111));
        for (int i = 0; i < 3; ++i) {
            send(dlg, kPasswordEdits[i], EM_LIMITTEXT, kPasswordField - 1);
            char ansi[kPasswordField + 1] = {};
            std::memcpy(ansi, r->area + i * kPasswordField, kPasswordField);
            // Forces a terminator inside the field even when the stored 11 bytes hold none.
            ansi[kPasswordField - 1] = 0;
            OemToAnsi(ansi, ansi);
            SetDlgItemText(dlg, kPasswordEdits[i], ansi);
            wipe(ansi, sizeof ansi);
        }
        // The re-enter pass gets its own title and is placed at 20,20 in its owner's client
        // coordinates instead of by DLGPOSITION.
        if (r->reenter) {
            SetWindowText(dlg, qx::load_ansi_string(20046).c_str());
            HWND parent = GetParent(dlg) ? GetParent(dlg) : GetWindow(dlg, GW_OWNER);
            POINT p{20, 20};
            if (parent) ClientToScreen(parent, &p);
            SetWindowPos(dlg, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        } else {
            DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        }
        return TRUE;
    }
    auto* r = record_of<PasswordRun>(dlg);
    if (!r) return FALSE;
    if (msg == WM_DESTROY) {
        // The edits hold passwords: emptied before they go.
        for (int id : kPasswordEdits) SetDlgItemText(dlg, id, "");
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
        case IDOK: {
            if (r->reenter) {
                read_edits(dlg, r->area);
                EndDialog(dlg, 1);
                return TRUE;
            }
            char again[3 * kPasswordField] = {};
            PasswordRun second{again, true};
            const intptr_t ok = qx::host::run_dialog_template(16035, PSWPROC, reinterpret_cast<intptr_t>(&second));
            // Cancelling the re-entry keeps the first dialog open for more editing.
            if (ok != 1) {
                wipe(again, sizeof again);
                return TRUE;
            }
            // The first pass's entries are written into the caller's area before the compare; on a
            // mismatch they stay there, and the dialog remains open after the warning.
            read_edits(dlg, r->area);
            // Both areas were zero-filled before the edits were read, so comparing all 33 bytes
            // matches only equal entries in all three fields.
            const bool same = std::memcmp(again, r->area, sizeof again) == 0;
            wipe(again, sizeof again);
            if (same) {
                EndDialog(dlg, 1);
            } else {
                qx::host::show_message_box(20047, 0, MB_OK | MB_ICONEXCLAMATION);
            }
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

// The names of a file request's answer: "DIR NAME1 NAME2 ..." or one path,
// each a full OEM path.
std::vector<std::string> chosen_names(const char* answer) {
    std::vector<std::string> names;
    std::string s = answer;
    // With no blank the answer is a single path. Otherwise the first word is the directory and
    // each later word a name, rejoined as "DIR NAME" in a writable copy for PROCFILENAMES.
    // "C:\DATA A.QXF B.QXF" yields two names, and repeated blanks give empty words that are
    // skipped.
    const size_t blank = s.find(' ');
    if (blank == std::string::npos) {
        std::vector<char> b(s.begin(), s.end());
        b.push_back(0);
        PROCFILENAMES(b.data());
        names.emplace_back(b.data());
        return names;
    }
    const std::string dir = s.substr(0, blank);
    size_t at = blank + 1;
    while (at < s.size()) {
        size_t end = s.find(' ', at);
        if (end == std::string::npos) end = s.size();
        if (end > at) {
            std::string one = dir + " " + s.substr(at, end - at);
            std::vector<char> b(one.begin(), one.end());
            b.push_back(0);
            PROCFILENAMES(b.data());
            names.emplace_back(b.data());
        }
        at = end + 1;
    }
    return names;
}

// True when the part after the last separator holds a dot; a dot in a directory name does not
// count.
bool has_extension(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return path.find('.', cut == std::string::npos ? 0 : cut + 1) != std::string::npos;
}

// The share request of an open mode chosen in Shared Access Options.
uint16_t share_request(uint16_t mode) {
    // Only a mode the user confirmed yields share flags; plain or unanswered modes give 0. A
    // confirmed mode always keeps a watch, and adds active watching for auto update.
    if (!(mode & OM_CHOSEN)) return 0;
    uint16_t flags = 0;
    if (mode & OM_READONLY) flags |= OPENREQ_DENYWRITE;
    if (mode & OM_OTHERS_READONLY) flags |= OPENREQ_READ;
    flags |= OPENREQ_KEEPWATCH | ((mode & OM_AUTOUPDATE) ? OPENREQ_WATCH : 0);
    return flags;
}

struct FlowArgs {
    uint16_t new_window;
    uint16_t record;
    const char* extension;
};

void open_file_flow(FlowArgs& a) {
    // Option bits for the file request. MDI mode adds bits that depend on SHARINGMODE and on the
    // window wanted, and bit 0x10000 is read back later to decide when to redisplay.
    uint32_t options = 0x45;
    if (MDIMODE == 1) {
        options = SHARINGMODE == 0 ? 0x38045 : 0x18045;
        if (!a.new_window || (CURWINDOW && CURWINDOW == FRAMECONTEXT)) options |= 0x40000;
        if (SHARINGMODE) options |= 0x8000;
    }
    // A missing or empty extension, or .QXF in any case, counts as native and picks help context
    // 120 instead of 122.
    const bool native = !a.extension || !*a.extension || same_text(a.extension, ".QXF");
    std::vector<char> buffer(kNameRoom, 0);
    // The loop repeats the whole request when Shared Access Options is cancelled, so the buffer
    // and mode are reset on each pass.
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        g_open_mode = 0;
        qx::host::request_open_mode(0, nullptr);
        qx::exchange::set_dialog_help(native ? 120 : 122);
        // Cancelling the file request ends the flow.
        if (!qx::host::general_request(20102, 0, buffer.data(), kNameMax, a.extension, options, 0x1001)) return;
        qx::exchange::set_dialog_help(0);
        uint16_t new_window_box = 0;
        // Reads back whether the request asked for open-mode options, and the state of its
        // new-window box.
        const uint16_t asked = qx::host::request_open_mode(-1, &new_window_box);
        bool use_new = false;
        if (MDIMODE == 1) {
            const bool own = CURWINDOW && CURWINDOW->window && CURWINDOW->window != HWNDFRAME;
            // In MDI mode a new window is used when the caller wanted one and the box was checked,
            // or when the caller did not and the current window has no window of its own other
            // than the frame.
            use_new = (a.new_window && new_window_box) || (!a.new_window && !own);
        }
        bool again = false;
        const std::vector<std::string> names = chosen_names(buffer.data());
        for (size_t i = 0; i < names.size(); ++i) {
            std::string name = names[i];
            if (!has_extension(name) && a.extension) name += a.extension;
            if (asked) {
                g_open_mode = OM_ASKED;
                // Cancelling Shared Access for any file stops this batch and shows the request
                // again; files opened earlier in the batch stay open.
                if (!SHAREDACCESSDLG(use_new ? 1 : 0, name.c_str())) {
                    again = true;
                    break;
                }
            } else {
                g_open_mode = OM_PLAIN;
            }
            // The data window is made first. If opening fails inside it, the window is destroyed
            // through its MDI parent before the error is raised again.
            if (use_new) {
                HWND window = nullptr;
                if (uint16_t e = qx::host::new_data_window(&window)) qx::host::raise_error(e);
                const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] {
                    if (CURWINDOW) CURWINDOW->view = uint16_t(CURWINDOW->view & ~WCV_FORM);
                    OPENDBFILE(name.c_str(), g_open_mode, share_request(g_open_mode));
                });
                if (e) {
                    if (window && IsWindow(window))
                        SendMessage(GetParent(window), WM_MDIDESTROY, WPARAM(window), 0);
                    qx::host::raise_error(e);
                }
            } else {
                qx::host::close_image_display();
                if (CURWINDOW) CURWINDOW->view = uint16_t(CURWINDOW->view & ~WCV_FORM);
                OPENDBFILE(name.c_str(), g_open_mode, share_request(g_open_mode));
            }
            // Recording happens only when the caller asked for it, while every opened file goes
            // into the recent list with its mode.
            if (a.record) qx::host::record_file_open(name.c_str(), g_open_mode, use_new ? 1 : 0);
            qx::host::remember_recent_file(name.c_str(), g_open_mode, 0);
            // A plain open leaves no mode behind, so open_mode() reads 0 afterwards; an asked mode
            // stays for later readers.
            if (g_open_mode == OM_PLAIN) g_open_mode = 0;
            // With bit 0x10000 and the new-window box, redisplay follows each file; otherwise it
            // happens once after the batch.
            if ((options & 0x10000) && new_window_box) qx::host::redisplay_current(16);
        }
        if (again) continue;
        if (!((options & 0x10000) && new_window_box)) qx::host::redisplay_current(16);
        return;
    }
}

}  // namespace

namespace qx::exchange {
uint16_t& open_mode() {
    return g_open_mode;
}
}  // namespace qx::exchange

extern "C" {

uint16_t SHAREDACCESSDLG(uint16_t new_window, const char* names) {
    // Only the first name before any ';' is used, cut to 74 characters.
    std::string first = names ? names : "";
    const size_t semi = first.find(';');
    if (semi != std::string::npos) first.resize(semi);
    if (first.size() > 74) first.resize(74);
    std::string dir, base;
    if (!split_name(first, dir, base)) {
        qx::host::show_error_box(first.c_str(), qx::msg::kNameTooLong);
        return 0;
    }
    // The seed starts shared. Outside a new window, the first file in the current window with the
    // same stem seeds the radios from its share state, and one opened from a different directory
    // is refused with an error.
    uint16_t mode = OM_SHARED;
    if (!new_window && CURWINDOW) {
        for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next) {
            auto* f = reinterpret_cast<FILEOBJECT*>(n);
            if (!same_text(stem(f->name), stem(base))) continue;
            if (!dir.empty() && !same_text(directory_of(f), dir)) {
                qx::host::show_error_box(base.c_str(), qx::msg::kFileOpenInAnotherDirectory);
                return 0;
            }
            if (!(f->share & SH_EXCLUSIVE)) {
                if (!(f->share & SH_WRITE)) mode |= OM_READONLY;
                if (f->share & SH_DENYWRITE) mode |= OM_OTHERS_READONLY;
            }
            break;
        }
    }
    // Bit 0x08 of SHARINGMODE presets auto update.
    if (SHARINGMODE & 0x08) mode |= OM_AUTOUPDATE;
    mode |= OM_ASKED;
    ShareRun r{base, mode};
    for (char& c : r.name) c = char(std::toupper(uint8_t(c)));
    // g_open_mode holds the seed while the dialog runs; after OK it takes the user's choice, while
    // Cancel leaves the seed and returns 0.
    g_open_mode = mode;
    if (qx::host::run_dialog_template(16037, OMODEPROC, reinterpret_cast<intptr_t>(&r)) != 1) return 0;
    g_open_mode = r.mode;
    return 1;
}

// Returns 1 once the passwords are entered twice alike and written to the area, and 0 on Cancel or
// a null area.
uint16_t PASSWORDDLG(char* area) {
    if (!area) return 0;
    PasswordRun r{area, false};
    return qx::host::run_dialog_template(16035, PSWPROC, reinterpret_cast<intptr_t>(&r)) == 1 ? 1 : 0;
}

// Errors raised in the flow pass on to the caller; otherwise it returns 1.
uint16_t OPENFILEFLOW(uint16_t new_window, uint16_t record, const char* extension) {
    FlowArgs a{new_window, record, extension};
    open_file_flow(a);
    return 1;
}

uint16_t OPENQXFILEEX(uint16_t new_window) {
    FlowArgs a{new_window, 0, ".QXF"};
    // Unlike OPENFILEFLOW, errors are caught here, reported and returned, with 0 meaning none was
    // caught.
    const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] { open_file_flow(a); });
    if (e) qx::host::report_error(0, e);
    return e;
}

}  // extern "C"
