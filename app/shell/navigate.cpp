// Record navigation of the current window and the save prompts.
#include "shell/navigate.h"

#include <cstring>
#include <string>

#include "editors/editors.h"
#include "records/records.h"
#include "formview/formview.h"
#include "interp/interp.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/fe_recordops.h"
#include "qx/fe_storage.h"
#include "qx/msgnum.h"
#include "qx/querydlg.h"
#include "qxplat/error.h"
#include "shell/commands.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/macrec.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/textarea.h"

extern "C" {
// The navigation code last carried out: SELECTRECORDCMD stores the final code of each command, and
// a rewind or fast forward stores its own code, so the next run can tell whether it follows a run
// in the other direction.
uint16_t LASTNAVCODE = 0;
}

namespace qx::shell {

// The progress of a rewind or fast forward: kind is 1 when the run reads RD_NEXT and 2 when it
// reads RD_PREV, and count is the number of steps taken. It is cleared on every way out of
// run_steps, and by reset_navigation.
RepeatState g_repeat;

namespace {

// The selection of a table kept around a long operation.
struct GroupSnapshot {
    // Set only by begin_group_filter, for a table layout with WCF_DISPLAYBITS; end_group_filter
    // clears it before it does anything else, so one begin is answered by at most one restore.
    bool pending = false;
    FILEOBJECT* file = nullptr;
    INDEXREC* index = nullptr;
};
GroupSnapshot g_snapshot;

// An index built to be read backwards (the index's build mark).
constexpr uint16_t kIndexDescending = 0x4000;
// An error code that carries a navigation code chosen meanwhile.
constexpr uint16_t kInterrupt = 0x8000;
// A selection code with this bit reselects: a table moves by a screen of
// rows, the other views read as the code's read code says.
constexpr uint16_t kReselect = 0x80;
// A cancelled question: Break, silent.
constexpr uint16_t kCancelled = 1035;

// The text last typed into the key lookup box, offered again the next time the box opens: 100
// characters and the terminator.
char g_last_key[101] = {};

// A null file, or a file without a current index, counts as ascending.
bool descending(FILEOBJECT* f) { return f && f->current_index && (f->current_index->flags & kIndexDescending); }

bool form_view(const WINDOWCONTEXT* w) { return w && (w->view & WCV_FORM); }

// All the bits of WCV_TABLE_LAYOUT must be set, and a form view never counts as a table, even when
// those bits are present.
bool table_layout(const WINDOWCONTEXT* w) {
    return w && (w->view & WCV_TABLE_LAYOUT) == WCV_TABLE_LAYOUT && !(w->view & WCV_FORM);
}

FILEOBJECT* current_file() {
    WINDOWCONTEXT* w = CURWINDOW;
    return w ? w->current_file : nullptr;
}

// Raises kNoFileSelected when there is no current window or the window has no current file.
FILEOBJECT* need_file() {
    FILEOBJECT* f = current_file();
    if (!f) RAISEERROR(qx::msg::kNoFileSelected);
    return f;
}

void clear_text_unless_form(WINDOWCONTEXT* w) {
    if (w && !form_view(w)) CLEARCURRENTTEXTAREA();
}

// The show step of every move: the code, raising what it answers.
void show(uint16_t code) { SELECTBYCODEERR(code); }

// One run of rewind (backwards) or fast forward: steps until the end of
// the file or until another navigation code is chosen, which is answered.
uint16_t run_steps(bool forward, bool d) {
    // On a descending index a forward run reads backwards: forward != d gives RD_NEXT for fast
    // forward on an ascending index and RD_PREV on a descending one.
    WINDOWCONTEXT* w = CURWINDOW;
    const uint16_t nav = forward ? NAV_FFORWARD : NAV_REWIND;
    // A table does not repeat; one call moves it by a screen of rows and is recorded as a single
    // macro call.
    if (table_layout(w)) {
        // A screen of rows at a time.
        show(uint16_t(kReselect | (forward != d ? RD_NEXT : RD_PREV)));
        MACRECCALL(uint16_t(forward ? cmd::kSelectFastForward : cmd::kSelectRewind));
        return 0;
    }
    // Unless the display font bit is set, the current record is shown again before the run starts.
    // A rewind does so after any other code; a fast forward does so only after a rewind. For
    // example, fast forward after NAV_NEXT shows nothing first, while rewind after NAV_NEXT does.
    if (!(w->view & WCV_DISPLAY_FONT)) {
        const uint16_t other = forward ? NAV_REWIND : NAV_FFORWARD;
        if (LASTNAVCODE != nav && (!forward || LASTNAVCODE == other)) show(RD_HERE);
        LASTNAVCODE = nav;
    }
    const bool next = forward != d;
    g_repeat.kind = uint8_t(forward != d ? 1 : 2);
    g_repeat.count = 0;
    for (;;) {
        // A nonzero answer means the end of the file was reached. The run is recorded with count
        // -1, and only when at least one step was taken; then kEndOfFile is raised.
        if (SHOWBYCODE(next ? RD_NEXT : RD_PREV)) {
            const uint16_t steps = g_repeat.count;
            g_repeat = RepeatState{};
            if (steps) MACRECSELECT(nav, -1);
            RAISEERROR(qx::msg::kEndOfFile);
        }
        uint16_t chosen = 0;
        qx::interp::ErrorTrap trap(TRAP_CALLBACK);
        if (!trap.code()) {
            try {
                // One pass of the message loop between steps, so that a key or button pressed
                // during the run can stop it.
                MESSAGELOOP(6);
                CHECKUSERBREAK(1537);
            } catch (const qxplat::QxError& e) {
                // Only an error caught by this trap and carrying kInterrupt is a choice; its low 9
                // bits hold the chosen code. Any other error ends the run, and the repeat state is
                // cleared before the error is rethrown.
                if (!trap.owns(e) || !(e.msg() & kInterrupt)) {
                    trap.pop();
                    g_repeat = RepeatState{};
                    throw;
                }
                chosen = uint16_t(e.msg() & 0x1FF);
            }
        }
        trap.pop();
        // The run is recorded with steps + 1 as its count. Cancel becomes Break; any other chosen
        // code goes back to the caller, which carries it out next.
        if (chosen) {
            const uint16_t steps = g_repeat.count;
            g_repeat = RepeatState{};
            if (steps) MACRECSELECT(nav, int16_t(steps + 1));
            if (chosen == KEY_CANCEL) RAISEERROR(qx::msg::kBreak);
            return chosen;
        }
        // If the message pass closed the window or its file, the run stops quietly.
        if (!CURWINDOW || !CURWINDOW->current_file) {
            g_repeat = RepeatState{};
            return 0;
        }
        ++g_repeat.count;
    }
}

void key_lookup(bool d) {
    (void)d;
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = w ? w->current_file : nullptr;
    if (!file) RAISEERROR(qx::msg::kNotAnOpenFile);
    if (file->share & SH_SQL) RAISEERROR(msg::kNotSupportedOnOdbcFiles);
    INDEXREC* index = file->current_index;
    if (!index) RAISEERROR(msg::kThisActionRequiresAnIndex);
    // Pending edits are offered for saving before the record moves.
    ASKSAVECHANGES(1);
    HELPCONTEXT = 204;
    char text[101];
    std::strcpy(text, g_last_key);
    // An answer other than 1 leaves the lookup, and the last key text is kept unchanged.
    if (AUTODIALOGBOX(20088, 20089, text, 100, nullptr, 9, 0) != 1) return;
    std::strcpy(g_last_key, text);
    DMLVALUE value{};
    value.type = DML_TEXT;
    value.v.str.text = text;
    value.v.str.len = uint16_t(std::strlen(text));
    // Typed text is converted to the type of the index's key field, when the index has one, before
    // the key image is built. The session error text is cleared so that a file error reports only
    // this lookup.
    if (index->key_field) VALUETOFIELDTYPE(&value, index->key_field);
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE key{0, bytes};
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = FILEKEYFROMVALUE(index, &value, &key)) qx::records::raise_file_error(file, e);
    // A nonzero answer from READRECORD is taken as an exact match. The record that was read is
    // shown and recorded first; only after that is kExactMatchNotFound raised, with the typed
    // text.
    const bool exact = READRECORD(file, index, &key, 0x10000u) != 0;
    if (file->host.dde) DDEADVISEFILE(file, 512);
    qx::formview::show_current_record(w, 1);
    if (w->flags & WCF_EXTERNAL) qx::editors::show_window_picture(w);
    const bool text_key = !index->key_field || (index->key_field->attr & FA_TYPEMASK) == FA_TEXT;
    MACTEXT(text, 0);
    MACWORD(form_view(w) ? 1 : 0, 1);
    MACSTAT(text_key ? 19 : 18);
    if (!exact) RAISEERRORTEXT(text, msg::kExactMatchNotFound);
}

void filter(bool d) {
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = need_file();
    // The command toggles the filter: when the file has one, it is removed (macro status 47) and
    // the current record is shown again.
    if (!qx::interp::file_filter(file).empty()) {
        SETGROUPCONDITION(file, "", 0);
        MACSTAT(47);
        if (!(w->view & WCV_DISPLAY_FONT)) CLEARCURRENTTEXTAREA();
        show(RD_HERE);
        return;
    }
    HELPCONTEXT = 226;
    if (ASKCONDITION(file, 20400) != 1) return;
    MACTEXT(qx::interp::file_filter(file).c_str(), 0);
    MACWORD(d ? 1 : 0, 1);
    MACSTAT(20);
    if (!(w->view & WCV_DISPLAY_FONT)) CLEARCURRENTTEXTAREA();
    // The new filter starts from the first record, or from the last one on a descending index.
    show(uint16_t(d ? RD_LAST : RD_FIRST));
}

void next_open_file() {
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->open_files.first) return;
    // Moves to the next open file, wrapping to the first one. The cast relies on the list link
    // being at the start of FILEOBJECT. The switch is recorded only when more than one file is
    // open.
    LISTNODE* n = w->current_file ? w->current_file->link.next : nullptr;
    if (!n) n = w->open_files.first;
    w->current_file = reinterpret_cast<FILEOBJECT*>(n);
    if (w->open_files.count > 1) {
        MACTEXT(w->current_file->name, 0);
        MACSTAT(7);
    }
    qx::interp::shell().notify_window_change(w, 2);
    qx::formview::show_current_record(w, 1);
}

// One navigation command; a code chosen meanwhile is answered (0: none).
uint16_t carry_out(uint16_t code, bool d) {
    WINDOWCONTEXT* w = CURWINDOW;
    // On a descending index the direction is swapped: first becomes RD_LAST and next becomes
    // RD_PREV, so the command keeps its meaning on screen.
    CHECKUSERBREAK(256);
    switch (code) {
    case NAV_FIRST:
        show(uint16_t(d ? RD_LAST : RD_FIRST));
        MACRECSELECT(NAV_FIRST, 0);
        return 0;
    case NAV_PREVIOUS:
        show(uint16_t(d ? RD_NEXT : RD_PREV));
        MACRECSELECT(NAV_PREVIOUS, 0);
        return 0;
    case NAV_NEXT:
        show(uint16_t(d ? RD_PREV : RD_NEXT));
        MACRECSELECT(NAV_NEXT, 0);
        return 0;
    case NAV_LAST:
        show(uint16_t(d ? RD_FIRST : RD_LAST));
        MACRECSELECT(NAV_LAST, 0);
        return 0;
    case NAV_CURRENT:
        clear_text_unless_form(w);
        show(RD_HERE);
        MACRECSELECT(NAV_CURRENT, 0);
        return 0;
    case NAV_REWIND: return run_steps(false, d);
    case NAV_FFORWARD: return run_steps(true, d);
    case NAV_KEY: key_lookup(d); return 0;
    case NAV_FILTER: filter(d); return 0;
    case NAV_SHOW:
        // A form's external data is shown, or cleared when it is; the other
        // views show theirs in the image window.
        if (w && w->form && (w->flags & WCF_SHOW_ALL)) {
            if (uint16_t e = CLEARCURFORMEXT()) RAISEERROR(e);
            if (uint16_t e = REDRAWFORM(static_cast<FORMINSTANCE*>(w->form), 0)) RAISEERROR(e);
            MACSTAT(221);
            return 0;
        }
        if (w && w->form && (w->view & WCV_FORM)) {
            if (uint16_t e = READCURFORMEXT(0)) RAISEERROR(e);
            MACSTAT(217);
            return 0;
        }
        qx::editors::show_external_command(w);
        MACRECSELECT(NAV_SHOW, 0);
        return 0;
    case NAV_PREVBLOCK:
    case NAV_NEXTBLOCK:
        // The rows of the form's first block move by a page.
        if (w && (w->view & WCV_FORM) && w->form)
            if (uint16_t e = qx::formview::select_detail_block(code == NAV_NEXTBLOCK ? 4 : 8, true, nullptr, 0, false,
                                                                false, false))
                RAISEERROR(e);
        return 0;
    case NAV_NEXTFILE: next_open_file(); return 0;
    case NAV_INDEX:
        // Sets the file's current index to itself; need_file raises when there is no file.
        if (FILEOBJECT* f = need_file()) SETCURRENTINDEX(f->current_index);
        return 0;
    // Unknown codes do nothing and choose nothing.
    default: return 0;
    }
}

}  // namespace

void reset_navigation() {
    g_repeat = RepeatState{};
    g_snapshot = GroupSnapshot{};
    LASTNAVCODE = 0;
    g_last_key[0] = 0;
}

void select_record(uint16_t code) {
    // Selection codes with 0x80 reselect; the others are navigation commands.
    if (code & kReselect) SHOWBYCODE(code);
    else SELECTRECORDCMD(code);
}

void begin_group_filter() {
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->current_file) return;
    qx::formview::view_call(VIEW_RESET_FILES, w, 0);
    // The view's files are reset for every window that has a file. The selection is kept only for
    // a table layout that has WCF_DISPLAYBITS.
    if (!table_layout(w) || !(w->flags & WCF_DISPLAYBITS)) return;
    g_snapshot.pending = true;
    g_snapshot.file = w->current_file;
    g_snapshot.index = w->current_file->current_index;
}

void end_group_filter() {
    if (!g_snapshot.pending) return;
    g_snapshot.pending = false;
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = w ? w->current_file : nullptr;
    // Nothing is restored when the window now shows another file.
    if (!file || file != g_snapshot.file) return;
    file->current_index = g_snapshot.index;
    // The kept index is restored and the current record is read again. A problem in the data file
    // is reported, and the next record is read instead. The end of the file is tolerated; any
    // other error is raised.
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] { READRECORDRETRY(file, nullptr, RD_HERE, 0); });
    if (e == msg::kThereIsAProblemInTheDataFile) {
        REPORTERROR(4, 0);
        READRECORDRETRY(file, nullptr, RD_NEXT, 0);
    } else if (e && e != qx::msg::kEndOfFile) {
        RAISEERROR(e);
    }
    qx::formview::show_current_record(w, 1);
    qx::formview::view_call(VIEW_RESELECT, w, 0);
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

uint16_t SELECTRECORDCMD(uint16_t code) {
    // The focused control of the window's running form keeps its input.
    qx::objects::forms::OBRESTOREFOCUS(CURWINDOW);
    // Busy is begun only when the shell is idle and not already busy. Leave's destructor ends it
    // again, even when an error unwinds out of the loop.
    const bool busy = (UISTATEWORD & UI_IDLE) && !shell_busy();
    if (busy) BEGINBUSY();
    struct Leave {
        bool busy;
        ~Leave() {
            if (busy) ENDBUSY(0);
        }
    } leave{busy};
    // The direction is fixed once, from the file current when the command starts, and holds for
    // every code chained after it.
    const bool d = descending(current_file());
    CURCOMMAND = code;
    // Each code chosen during a command, whether interrupted or answered by a run, becomes the
    // next command. The loop ends when a command chooses nothing, and Cancel becomes Break.
    for (;;) {
        uint16_t chosen = 0;
        qx::interp::ErrorTrap trap(TRAP_CALLBACK);
        if (!trap.code()) {
            try {
                chosen = carry_out(code, d);
            } catch (const qxplat::QxError& e) {
                if (!trap.owns(e) || !(e.msg() & kInterrupt)) {
                    trap.pop();
                    throw;
                }
                chosen = uint16_t(e.msg() & 0x1FF);
            }
        }
        trap.pop();
        if (!chosen) break;
        if (chosen == KEY_CANCEL) RAISEERROR(qx::msg::kBreak);
        code = chosen;
        CURCOMMAND = code;
    }
    // The code stored and returned is the last one carried out, not necessarily the one asked for.
    LASTNAVCODE = code;
    return code;
}

uint16_t LOADCURRENTRECORD(uint16_t code) {
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = w ? w->current_file : nullptr;
    // No file gives 0 without an error. Otherwise pending edits are offered for saving first.
    if (!file) return 0;
    ASKSAVECHANGES(1);
    if (form_view(w)) {
        qx::formview::move_record_refresh(w, file, code);
        // In a form view, success is judged by whether the form left a positive current record
        // number.
        return file->current_record > 0 ? 1 : 0;
    }
    return READRECORDRETRY(file, nullptr, code, 0);
}

void LOADCURRENTRECORDERR(uint16_t code) {
    if (!LOADCURRENTRECORD(code)) RAISEERROR(qx::msg::kEndOfFile);
}

uint16_t SHOWBYCODE(uint16_t code) {
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = w ? w->current_file : nullptr;
    if (!file) RAISEERROR(qx::msg::kNoFileSelected);
    if (table_layout(w)) {
        // An empty table in an existing window is painted first, so TABLESELECT has rows to move
        // through. kEndOfFile is returned; any other error is raised.
        if (!w->table_count && w->window) qx::formview::view_call(VIEW_PAINT, w, 0x0010);
        const uint16_t r = TABLESELECT(w, code);
        if (r && r != qx::msg::kEndOfFile) RAISEERROR(r);
        if (file->host.dde) DDEADVISEFILE(file, 512);
        if ((w->flags & WCF_EXTERNAL) && code != RD_HERE) qx::editors::show_window_picture(w);
        return r;
    }
    const uint16_t move = uint16_t(code & ~kReselect);
    // A reselect code reads with its move part, with kReselect removed. If that part is zero, the
    // whole code is used. kReselect with RD_HERE always reads RD_HERE.
    const uint16_t read_code = code == (kReselect | RD_HERE) ? uint16_t(RD_HERE) : uint16_t(move ? move : code);
    // When no record loads, a form is shown again, the status text is cleared and kEndOfFile is
    // returned rather than raised.
    if (!LOADCURRENTRECORD(read_code)) {
        if (form_view(w)) qx::formview::show_current_record(w, 1);
        SHOWSTATUSTEXT(0);
        return qx::msg::kEndOfFile;
    }
    qx::formview::show_current_record(w, 1);
    if (file->host.dde) DDEADVISEFILE(file, 512);
    if ((w->flags & WCF_EXTERNAL) && code != RD_HERE) qx::editors::show_window_picture(w);
    return 0;
}

void SELECTBYCODEERR(uint16_t code) {
    if (const uint16_t e = SHOWBYCODE(code)) RAISEERROR(e);
}

uint16_t ASKSAVECHANGES(uint16_t kind) {
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = w ? w->current_file : nullptr;
    // While a program runs, no question is asked outside a command. The no-prompt flag, bit 0 of
    // MESSAGEOPTIONS or a missing file also answer 0 silently.
    if (qx::interp::g_run.program_running && !in_command()) return 0;
    if (qx::interp::g_no_prompt || (MESSAGEOPTIONS & 1) || !file) return 0;
    // The box style depends on the low bit of kind; the 0 answer handling below follows that
    // choice.
    const uint16_t style = (kind & 1) ? 291 : 36;
    if (form_view(w)) {
        if (!w->form || !FORMHASCHANGES()) return 0;
        const uint16_t answer = MESSAGEBOX(20003, 20007, style);
        if (answer == 1) {
            uint32_t written = 0;
            SAVEFORMRECORDSEX(0, &written);
            return 1;
        }
        // Cancel, and No where the box has no Cancel, end the caller quietly.
        if (answer == 0) RAISEERROR(kCancelled);
        // With bit 0x20 of kind, a No keeps the form's changes and still answers 1.
        if (kind & 0x20) return 1;
        DISCARDFORMCHANGES(static_cast<FORMINSTANCE*>(w->form));
        return answer;
    }
    if (!RECORDCHANGED(file)) return 0;
    // The record is shown before the question unless WCF_DISPLAYBITS is set; bit 0x10 of kind
    // forces it and also reports the window change first.
    if (!(w->flags & WCF_DISPLAYBITS) || (kind & 0x10)) {
        if (kind & 0x10) qx::interp::shell().notify_window_change(w, 2);
        qx::formview::show_current_record(w, 0);
    }
    const uint16_t answer = MESSAGEBOX(20004, 20007, style);
    if (answer == 1) {
        // Saving clears the session error text, checks the record, stores it, flushes the file and
        // records the save in the macro; a store error is raised through raise_file_error.
        if (file->session) file->session->error_text[0] = 0;
        CHECKRECORD(file);
        if (const uint16_t e = STORERECORD(file, 0)) qx::records::raise_file_error(file, e);
        FLUSHFILE(file);
        MACRECRECORD(file, 0);
        return 1;
    }
    // Unlike the form branch, 0 ends the caller only when bit 0 of kind is set; otherwise the
    // answer is returned.
    if (answer == 0 && (kind & 1)) RAISEERROR(kCancelled);
    return answer;
}

void ASKSAVEFILEDEF(void) {
    FILEOBJECT* file = current_file();
    // Asks only when the file's definition is marked changed. It follows the same silence rules as
    // ASKSAVECHANGES, with bit 1 of MESSAGEOPTIONS instead.
    if (qx::interp::g_run.program_running && !in_command()) return;
    if (qx::interp::g_no_prompt || (MESSAGEOPTIONS & 2) || !file) return;
    if (!(file->host.open_flags & FHO_DEF_CHANGED)) return;
    qx::formview::show_current_record(CURWINDOW, 0);
    const uint16_t answer = MESSAGEBOX(20006, 20007, 291);
    if (answer == 1) {
        if (const uint16_t e = SAVEFILEDEF(file, 0)) qx::records::raise_file_error(file, e);
    } else if (answer == 0) {
        RAISEERROR(kCancelled);
    }
}

uint16_t ASKCONDITION(FILEOBJECT* file, uint16_t title) {
    if (!file) RAISEERROR(qx::msg::kNoFileSelected);
    char text[256] = {};
    const std::string now = qx::interp::file_filter(file);
    // The box starts from the current filter. At most 255 characters are copied into the zeroed
    // buffer, so it stays terminated.
    std::strncpy(text, now.c_str(), 255);
    uint16_t length = 256;
    if (XMWHERE(box_owner(), file, text, title, 0, &length, qx::interp::report_host()) != 1) return 0;
    // The length returned includes one extra character, which is dropped. For example, 5 keeps 4
    // characters. A returned 0 passes 0.
    SETGROUPCONDITION(file, text, uint16_t(length ? length - 1 : 0));
    return 1;
}

void SETGROUPCONDITION(FILEOBJECT* file, const char* text, uint16_t length) {
    qx::host::KeepingPlace keep;
    // A length below 2 clears the filter. The stored query counts are zeroed because they belong
    // to the old condition, and the filter button is updated.
    const std::string condition = length >= 2 ? std::string(text, length) : std::string();
    qx::interp::set_file_filter(file, condition);
    std::memset(file->host.query_counts, 0, sizeof file->host.query_counts);
    UPDATEFILTERBUTTON();
}

}  // extern "C"
