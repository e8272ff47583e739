// Output windows, the listing callbacks, resource texts to the output and
// the name lists of the request dialogs.
#include "shell/output.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formview/formview.h"
#include "interp/interp.h"
#include "qx/outwin.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/dos.h"
#include "shell/helpstate.h"
#include "shell/hostsvc.h"
#include "shell/layout.h"
#include "shell/prefs.h"
#include "shell/ports.h"
#include "qx/appstate.h"
#include "shell/textarea.h"
#include "shell/utilhooks.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// Set by OPENOUTPUTWINDOW when a window is made and cleared by reset_output.
HWND HWNDOUTPUT = nullptr;
}

namespace qx::shell {

namespace {

// The rows for name-list kind 8: callers fill them through lookup_rows() before FILLNAMELIST runs,
// and reset_output empties them.
LookupRows g_lookup;


// Read afresh on each call, so a destination changed by OPENOUTPUTWINDOW or by the interpreter
// takes effect at once for the tab and column codes.
uint16_t destination() {
    return qx::interp::output_destination();
}

// Where an output window goes: the MDI client at the creation place, or a
// popup of the frame at the free area's origin.
struct Placement {
    HWND parent;
    RECT place;
    bool has_place;
};
// In MDI mode a place is given only when CREATEPLACE holds one; the 0x8000 marker in its first
// member leaves has_place false. In frame mode the rectangle's third and fourth members carry the
// free area's width and height, not its corner: a free area from 0,40 to 640,440 gives 640 by 400.
Placement output_placement() {
    Placement p{};
    if (MDIMODE) {
        p.parent = HWNDMDICLIENT;
        if (CREATEPLACE[0] != int16_t(0x8000)) {
            p.place = RECT{CREATEPLACE[0], CREATEPLACE[1], CREATEPLACE[2], CREATEPLACE[3]};
            p.has_place = true;
        }
    } else {
        p.parent = HWNDFRAME;
        POINT origin;
        GETFRAMECLIENTORIGIN(&origin);
        RECT free = free_client_rect();
        p.place = RECT{origin.x, origin.y, free.right - free.left, free.bottom - free.top};
        p.has_place = true;
    }
    return p;
}

// True only when the text was added, since LBADDOEMSTRING folds every negative list-box result to
// -1.
bool add_ansi(HWND list, const char* oem) {
    return LBADDOEMSTRING(list, oem) >= 0;
}

// The column stop of a width: above 10 times 4, 5 to 10 times 7, 1 to 4
// times 9, 0 stays 0.
int column_stop(size_t w) {
    // Example: a widest value of 12 characters gives 48, one of 6 gives 42, and one of 3 gives 27.
    return w > 10 ? int(w) * 4 : w >= 5 ? int(w) * 7 : w >= 1 ? int(w) * 9 : 0;
}

// Each row becomes one line of up to four tab-joined values, with a null value shown as empty.
// Only the first three columns are measured. Filling stops at the first line the list refuses.
void fill_lookup(HWND list) {
    const LookupRows& l = g_lookup;
    if (!l.row) return;
    size_t widest[3] = {};
    for (uint16_t r = 0; r < l.rows; ++r) {
        uint16_t count = 0;
        const char* const* values = l.row(l.data, r, &count);
        std::string line;
        for (uint16_t i = 0; i < count && i < 4; ++i) {
            if (i) line += '\t';
            const char* v = values[i] ? values[i] : "";
            line += v;
            if (i < 3) widest[i] = std::max(widest[i], std::strlen(v));
        }
        if (!add_ansi(list, line.c_str())) break;
    }
    // Tab stops are set only for in-memory rows without fixed columns. They are cumulative: the
    // first three come from the measured widths and seven more follow 4 apart. Widths 8, 3 and 12
    // give 56, 83 and 131, then 135, 139 and so on.
    if (l.in_memory && !l.fixed) {
        int stops[10];
        int at = 0;
        for (int i = 0; i < 10; ++i) {
            at += i < 3 ? column_stop(widest[i]) : 4;
            stops[i] = at;
        }
        SendMessage(list, LB_SETTABSTOPS, 10, reinterpret_cast<LPARAM>(stops));
    }
}

}  // namespace

LookupRows& lookup_rows() {
    return g_lookup;
}

// Puts the module back to its starting state: no output window, output windows wanted, and no
// lookup rows.
void reset_output() {
    HWNDOUTPUT = nullptr;
    OUTPUTWINDOWPREF = 1;
    g_lookup = LookupRows{};
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

uint16_t OPENOUTPUTWINDOW(QXTEXT title, uint16_t force, uintptr_t parameter) {
    // Without force 1 the preference alone decides; with it the window opens even when output
    // windows are switched off.
    if (force != 1 && !OUTPUTWINDOWPREF) return 0;
    char ansi[81] = {};
    QXTEXT shown = title;
    // Values from 65536 up are taken as a text pointer. At most 80 characters are copied into the
    // zeroed buffer, so it stays terminated, and they are converted from OEM to ANSI in place.
    // Smaller values pass through as they are.
    if (title >= 65536) {
        std::strncpy(ansi, reinterpret_cast<const char*>(title), 80);
        OemToAnsi(ansi, ansi);
        shown = qx::text_arg(ansi);
    }
    Placement p = output_placement();
    // The parameter reaches the window only in MDI mode.
    if (!MDIMODE) parameter = 0;
    HWND w = CREATEOUTPUTWINDOW(p.parent, shown, &DISPLAYFONT.font, p.has_place ? &p.place : nullptr, CREATEFLAGS,
                                THEHOSTCALLBACKS, reinterpret_cast<const char*>(parameter));
    if (!w) return 0;
    HWNDOUTPUT = w;
    // The output channel writes into this window.
    qx::interp::g_channels.window = w;
    // OUTD_WINDOWCOLUMNS is 0x0810, the output-window bit 0x0010 plus the columns bit 0x0800, so
    // later tab and column codes are written.
    qx::interp::set_output_destination(OUTD_WINDOWCOLUMNS);
    return 1;
}

// The progress code returns CHECKUSERBREAK's answer so the calling library can stop. Tab and
// column codes write characters 9 and 6 only while the destination has the columns bit. Every
// other code is ignored and gives 0.
int16_t OUTPUTPROC(uint16_t code, const char* text) {
    switch (code) {
        case OUTP_TEXT:
            OUTPUTTEXT(text ? text : "");
            return 0;
        case OUTP_PROGRESS: return CHECKUSERBREAK(0);
        case OUTP_TAB:
            if (destination() & OUTD_COLUMNS) OUTPUTCHAR(9);
            return 0;
        case OUTP_COLUMN:
            if (destination() & OUTD_COLUMNS) OUTPUTCHAR(6);
            return 0;
        default: return 0;
    }
}

int16_t STATUSOUT(uint16_t code, const char* text) {
    return OUTPUTPROC(code, text);
}

void LISTDIRECTORY(const char* path, uint16_t option) {
    // Output into the window area starts on a fresh line when the caret is not at column 0. A
    // nonzero result of the directory hook is raised as an error naming the path.
    if (destination() == OUTD_WINDOWAREA && CURWINDOW && CURWINDOW->text.caret_column) OUTPUTTEXT("\r\n");
    if (uint16_t e = utility_hooks().directory_list(OUTPUTPROC, path, option)) raise_error(path, e);
}

void SHOWFORMSTATUS(void) {
    qx::formview::write_form_status();
}

void FILESCOMMAND(void) {
    char title[81] = {};
    GETAPPTITLE(title, 0);
    char file[80] = {};
    // Any answer but 1 from the dialog ends the command with nothing listed.
    if (utility_hooks().files_dialog(title, file, sizeof file) != 1) return;
    // With output windows on, the file gets a list window of its own, placed like output windows.
    // Otherwise the current window's 0x0008 flag is set and the file is listed into that window.
    if (OUTPUTWINDOWPREF) {
        Placement p = output_placement();
        if (uint16_t e = FILELIST(p.parent, file, &DISPLAYFONT.font, p.has_place ? &p.place : nullptr, CREATEFLAGS,
                                  THEHOSTCALLBACKS))
            raise_error(file, e);
    } else {
        if (CURWINDOW) CURWINDOW->flags |= 0x0008;
        LISTTEXTFILE(file);
    }
}

void OUTPUTSTRINGID(uint16_t id) {
    char text[81] = {};
    // The buffer cuts the text to 80 characters.
    QXLOADOEMSTRING(id, text, sizeof text);
    OUTPUTTEXT(text);
}

void OUTPUTSTRINGIDLINE(uint16_t id) {
    OUTPUTSTRINGID(id);
    OUTPUTTEXT("\r\n");
}

// Returns n even when no tab is written because the destination lacks the columns bit.
uint16_t OUTPUTTAB(uint16_t n) {
    if (destination() & OUTD_COLUMNS)
        for (uint16_t i = 0; i < n; ++i) OUTPUTCHAR(9);
    return n;
}

// The conversion works on a buffer of the same length, and c_str supplies the terminator. The
// result is -1 on a negative list-box answer and 0 otherwise, never the index of the new line.
int16_t LBADDOEMSTRING(HWND list, const char* text) {
    std::string ansi(std::strlen(text), '\0');
    OemToAnsiBuff(text, ansi.data(), ansi.size());
    LRESULT r = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi.c_str()));
    return r < 0 ? -1 : 0;
}

// A field's line in the File Definition list, one cell per column under
// its headers: the name, the properties (the type and the other codes), the
// index code, the format and the two numbers after it (row and column). The
// definition line pads its columns with blanks and, with tabs as both
// separators, gives each code a cell of its own; here the cells are trimmed
// and the codes gathered, so that the list's tab stops alone place them.
uint16_t FORMATFIELDLINE(FIELDREC* field, char* out) {
    char line[512] = {};
    NUMSEPS seps = MAINSESSION ? MAINSESSION->seps : NUMSEPS{};
    FILEFIELDDEFLINE(line, field, '\t', '\t', &seps);
    // Cells are split at every tab and trimmed on both sides. A cell of blanks only becomes empty,
    // because find_first_not_of gives npos and the min clamps it to the size.
    std::vector<std::string> cells;
    for (size_t at = 0;;) {
        const size_t tab = std::strcspn(line + at, "\t") + at;
        std::string cell(line + at, tab - at);
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        cells.push_back(cell.substr(std::min(cell.find_first_not_of(' '), cell.size())));
        if (!line[tab]) break;
        at = tab + 1;
    }
    // The codes are padded with blanks so the search below matches whole three-letter codes only.
    static const std::string kCodes =
        " TXT EXT NMI NML NUM DAT TIM LOG VTX VNI VNL VNU VDA VEX VTI VLO DEL CLC CLV CON COV VAL CAL RDO RDQ REQ IXU IXD ";
    std::string properties, index;
    size_t i = 1;
    // From the second cell on, empty cells are skipped and known codes gathered. An IX code goes
    // into the index cell, the last one winning, and the others are joined by blanks. The first
    // cell that is not a code ends the run; it and at most two more are copied. Example: NAME,
    // TXT, DEL, IXU, 20, 1, 5 gives NAME, "TXT DEL", IXU, 20, 1, 5 joined by tabs.
    for (; i < cells.size(); ++i) {
        const std::string& c = cells[i];
        if (c.empty()) continue;
        if (c.size() != 3 || kCodes.find(" " + c + " ") == std::string::npos) break;
        if (c.compare(0, 2, "IX") == 0)
            index = c;
        else
            properties += (properties.empty() ? "" : " ") + c;
    }
    std::string s = cells[0] + "\t" + properties + "\t" + index;
    for (size_t n = 0; i < cells.size() && n < 3; ++i, ++n) s += "\t" + cells[i];
    while (!s.empty() && (s.back() == '\t' || s.back() == ' ')) s.pop_back();
    std::strcpy(out, s.c_str());
    return 0;
}

// Redraw is held off while the list is emptied and refilled. Each kind stops at the first name the
// list refuses, and the result is always 0.
uint16_t FILLNAMELIST(FILEOBJECT* file, const char* path, HWND list, uint16_t kind) {
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // Walks the file's fields and adds those that keep accepts; for kind 4 at most 999 accepted
    // fields are added. A null file adds nothing.
    auto fields = [&](auto keep) {
        if (!file) return;
        uint32_t n = 0;
        for (LISTNODE* node = file->fields.first; node; node = node->next) {
            auto* f = reinterpret_cast<FIELDREC*>(node);
            if (!keep(f)) continue;
            if (kind == 4 && ++n > 999) break;
            if (!add_ansi(list, f->name)) break;
        }
    };
    switch (kind) {
        // The first entry is a resource text, placed ahead of the file's index names.
        case 2: {
            char none[32] = {};
            QXLOADOEMSTRING(21023, none, sizeof none);
            if (!add_ansi(list, none)) break;
            if (file)
                for (LISTNODE* node = file->indexes.first; node; node = node->next)
                    if (!add_ansi(list, reinterpret_cast<INDEXREC*>(node)->name)) break;
            break;
        }
        case 3:
            if (file)
                for (LISTNODE* node = file->fields.first; node; node = node->next) {
                    char line[512] = {};
                    FORMATFIELDLINE(reinterpret_cast<FIELDREC*>(node), line);
                    if (!add_ansi(list, line)) break;
                }
            break;
        // Kind 4 leaves out fields with bit 0x80 or 0x20 set in the attribute's high byte; kind 6
        // leaves out only those with 0x80.
        case 4: fields([](FIELDREC* f) { return !((f->attr >> 8) & 0xA0); }); break;
        case 6: fields([](FIELDREC* f) { return !((f->attr >> 8) & 0x80); }); break;
        case 5:
            if (CURWINDOW)
                for (LISTNODE* node = CURWINDOW->open_files.first; node; node = node->next)
                    if (!add_ansi(list, list_node_key(node))) break;
            break;
        case 7:
            if (file)
                for (LISTNODE* node = file->refs.first; node; node = node->next) {
                    auto* ref = reinterpret_cast<FIELDREF*>(node);
                    // References without a field are skipped rather than ending the list.
                    if (ref->field && !add_ansi(list, ref->field->name)) break;
                }
            break;
        case 8: fill_lookup(list); break;
        // Any other kind lists the directory entries matching path, after conversion to ANSI. An
        // empty or null path leaves the list empty.
        default:
            if (path && *path) {
                char ansi[128] = {};
                OemToAnsi(path, ansi);
                SendMessage(list, LB_DIR, 0, reinterpret_cast<LPARAM>(ansi));
            }
            break;
    }
    SendMessage(list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(""));
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    SendMessage(list, LB_DELETESTRING, 0, 0);
    return 0;
}

}  // extern "C"
