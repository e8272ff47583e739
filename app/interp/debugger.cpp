// The program debugger: the modeless Debug Program window, the hook that
// runs before each statement (stepping, stopping, the run speed), the
// procedure levels and the Variables dialog.
#include "interp/lineform.h"
#include "interp/debugger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "interp/convert.h"
#include "interp/dbghistory.h"
#include "interp/evaluator.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/seams.h"
#include "interp/services.h"
#include "interp/shellport.h"
#include "interp/variables.h"
#include "qx/appstate.h"
#include "qx/crunched.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace qx::interp {

namespace {

constexpr uint16_t kDebugDialog = 16060;
constexpr uint16_t kVariablesDialog = 16061;
constexpr uint16_t kHistoryDialog = 16062;
// Id of the one-shot timer that delay_statement sets on the debug window; a WM_TIMER with this id
// ends that wait.
constexpr UINT kDelayTimer = 1;
// Cap on the size of levels: a procedure entered while the vector holds this many entries gets no
// level of its own.
constexpr size_t kMaxLevels = 50;

// One entry of the procedure-level list. Index 0 is GLOBAL, and debug_notify(6) pushes one entry
// per procedure entry, recording the call depth at which it began.
struct Level {
    std::string name;
    uint16_t depth = 0;
    bool has_locals = false;  // the level's locals, kept while a deeper level runs
    // Filled by caller_local_list when a deeper procedure starts. Emptied again by debug_notify(7)
    // when this level becomes the running one, since local_variables then serves it directly.
    LISTHEAD locals{};
};

// The single state shared by the window procedure, the per-statement hook, the notifications and
// the Variables dialog.
struct Debugger {
    HWND window = nullptr;
    uint16_t options = DBO_STATUSLINE;
    // DBS_ bits. begin_stepping sets DBS_STOPPED plus a kind bit, and debug_statement strips the
    // clear_bits it is given until only DBS_STOPPED remains, which makes it stop. DBS_BREAK asks
    // the hook to end the program at its next statement.
    uint8_t step = 0;
    // The hook checks for a stop only while this is true.
    bool stepping = false;
    // Ranges from 0 to kMaxRunSpeed. The speed bar shows kMaxRunSpeed minus this value, and
    // delay_statement waits speed * 10 ms before each statement.
    uint16_t speed = 0;
    // The depth at which DEBUGLEVEL set DBO_UNTRACED; stops are skipped until a return falls below
    // it.
    uint16_t untraced_depth = 0;
    PROGRAMRECORD* program = nullptr;
    std::vector<Level> levels;
    bool delay_over = false;
    std::string position;
    bool position_shown = false;  // the status line shows the position
    // Counts the stops made since the window was opened.
    uint32_t stops = 0;
    uint16_t trace_level = 0;
    PROGRAMLINE* target = nullptr;  // the line of a run to a chosen line
    bool waiting = false;           // the hook waits at a stop
    bool editor_told = false;       // the editor's loop in the wait was asked to end
};

// The options kept in the preferences.
constexpr uint16_t kKeptOptions = DBO_SKIPS | DBO_EDITWINDOW | DBO_STATUSLINE | DBO_TRACE | DBO_HISTEXPANDED |
                                  DBO_HISTPROCEDURES | DBO_HISTCOMMENTS;
// One debugger for the whole process; reset_debugger puts it back to its defaults.
Debugger g_dbg;

// debug_statement zeroes program_running while it waits at a stop, so this reads false during a
// stop.
bool running() { return g_run.program_running != 0; }

// The Stop button doubles as Continue while stopped, matching the toggle in DBC_STOP.
void set_stop_caption() {
    if (!g_dbg.window) return;
    SetDlgItemText(g_dbg.window, DBC_STOP, (g_dbg.step & DBS_STOPPED) ? "C&ontinue" : "St&op");
}

// Copies the options and speed from g_dbg into the window's controls, so it must run after any
// change made outside the window.
void show_options() {
    HWND w = g_dbg.window;
    if (!w) return;
    CheckDlgButton(w, DBC_TRACE, (g_dbg.options & DBO_TRACE) ? 1 : 0);
    CheckDlgButton(w, DBC_SKIPS, (g_dbg.options & DBO_SKIPS) ? 1 : 0);
    CheckDlgButton(w, DBC_EDITWINDOW, (g_dbg.options & DBO_EDITWINDOW) ? 1 : 0);
    CheckDlgButton(w, DBC_STATUSLINE, (g_dbg.options & DBO_STATUSLINE) ? 1 : 0);
    SendDlgItemMessage(w, DBC_SPEED, SBM_SETRANGE, 0, kMaxRunSpeed);
    // The bar runs reversed. With speed 0 (no delay) the thumb sits at the right end, at position
    // kMaxRunSpeed.
    SendDlgItemMessage(w, DBC_SPEED, SBM_SETPOS, WPARAM(kMaxRunSpeed - g_dbg.speed), TRUE);
}

// The statements begun between two positions of crunched text.
unsigned count_statements(const char* from, const char* to) { return count_statement_starts(from, to); }

// The statement at the program pointer, as text: cut from the program's own
// line (which names its variables), for the status line and the editor.
void show_position() {
    const RunState& r = g_run;
    if (!r.pointer) return;
    // Only a pointer inside the run's copy of the line can be counted as the nth statement and
    // mapped back onto the program's own text.
    const bool in_buffer = r.pointer >= r.line_buffer && r.pointer < r.line_buffer + sizeof r.line_buffer;
    if (in_buffer && r.line && r.program_running) {
        uint16_t from = 0, to = 0;
        // statement_text returns the nth statement's text and sets from/to to its column range,
        // which is used for the highlight.
        g_dbg.position = statement_text(r.line->text, count_statements(r.line_buffer, r.pointer), &from, &to);
        if ((g_dbg.options & DBO_EDITWINDOW) && !ISEXECLINE(r.line)) {
            // When stepping by line, the whole uncrunched line is highlighted instead of one
            // statement.
            if (g_dbg.step & DBS_LINE) {
                from = 0;
                to = static_cast<uint16_t>(qx::uncrunch_line(r.line->text).size());
            }
            qx::editors::debug_show_line(r.program, r.line, from, to);
        }
    } else {
        // The pointer is outside the line buffer, so the text runs from the pointer to the end of
        // the command, is uncrunched, and is trimmed of trailing spaces and leading characters at
        // or below a space.
        const char* end = r.pointer;
        while (*end && !DMLENDCMD(end)) end = qx::next_element(end);
        g_dbg.position = qx::uncrunch_line(std::string(r.pointer, size_t(end - r.pointer)));
        while (!g_dbg.position.empty() && g_dbg.position.back() == ' ') g_dbg.position.pop_back();
        while (!g_dbg.position.empty() && uint8_t(g_dbg.position.front()) <= ' ') g_dbg.position.erase(0, 1);
    }
    // The stop's statement shows at once, before any note the bar still keeps.
    if (g_dbg.options & DBO_STATUSLINE) {
        shell().status_text_now(reinterpret_cast<QXTEXT>(g_dbg.position.c_str()));
        g_dbg.position_shown = true;
    }
}

void clear_highlight() { qx::editors::debug_clear_highlight(); }

// The statement about to run goes into the history.
void record_history() {
    RunState& r = g_run;
    // Nothing is recorded without a pointer, line and program, or for an exec line.
    if (!r.pointer || !r.line || !r.program || ISEXECLINE(r.line)) return;
    const bool in_buffer = r.pointer >= r.line_buffer && r.pointer < r.line_buffer + sizeof r.line_buffer;
    if (!in_buffer) return;
    const uint16_t index = static_cast<uint16_t>(count_statements(r.line_buffer, r.pointer));
    int size = 0;
    // token_at also returns the token's size, which is used to look at the token that follows it.
    const uint16_t token = qx::token_at(r.pointer, &size);
    if (token == TK_SUB || token == TK_FUNCTION) return;  // the call's record holds it
    // END SUB and END FUNCTION are recorded as the procedure's return rather than as a plain
    // statement.
    if (token == TK_END) {
        const uint16_t next = qx::token_at(r.pointer + size);
        if (next == TK_SUB || next == TK_FUNCTION) {
            HISTORYRETURN(r.program, r.line, index);
            return;
        }
    }
    // REM becomes a remark entry, and SQL statements get HK_SQL added to the kind.
    uint8_t kind = token == TK_REM ? HK_REMARK : HK_STATEMENT;
    if (token == TK_SQL) kind |= HK_SQL;
    HISTORYSTATEMENT(r.program, r.line, index, kind);
}

// A linear walk of the program's line list, comparing each node's address with the line.
// debug_statement uses it to find lines the editor removed during a stop.
bool program_holds(PROGRAMRECORD* program, const PROGRAMLINE* line) {
    if (!program || !line) return false;
    for (LISTNODE* n = program->lines.first; n; n = n->next)
        if (reinterpret_cast<const PROGRAMLINE*>(n) == line) return true;
    return false;
}

// Only kKeptOptions go into the preferences, so run-to-line and untraced are never saved.
void keep_options() {
    PREFS.debug = g_dbg.options & kKeptOptions;
    if (shell().write_setting) shell().write_setting(PK_DEBUG);
}

// Stops the running program with the break code.
[[noreturn]] void break_program() { STOPPROGRAM(11); }

// Handles one message for the waits of the hook: false when nothing more
// can arrive.
bool pump_one() {
    MSG m;
    // GetMessage returns false on WM_QUIT; the callers then stop waiting, and the stop wait treats
    // this as the program's end.
    if (!GetMessage(&m, nullptr, 0, 0)) return false;
    // While stopped the frame's menu commands come here: Program Command runs
    // its line at once, the others are refused.
    if (m.message == QXM_MENUCOMMAND && m.hwnd == HWNDFRAME && (g_dbg.step & DBS_STOPPED)) {
        // When the shell refuses the command, a beep is the only answer and the message goes no
        // further.
        if (!shell().stopped_menu_command(LOWORD(m.wParam))) MessageBeep(0);
        return true;
    }
    // IsDialogMessage gives the modeless window its keyboard navigation during the waits.
    if (g_dbg.window && IsDialogMessage(g_dbg.window, &m)) return true;
    TranslateMessage(&m);
    DispatchMessage(&m);
    return true;
}

// The window goes beside the program editor, not over the lines it shows:
// to its right where the screen has room, else to its left, below or above
// it, else in the screen's lower right corner.
void place_beside_editor(HWND w) {
    HWND editor = qx::editors::editor_window();
    // With no visible editor, the window stays where it was created.
    if (!editor || !IsWindowVisible(editor)) return;
    RECT e{}, d{};
    GetWindowRect(editor, &e);
    GetWindowRect(w, &d);
    const int width = d.right - d.left, height = d.bottom - d.top;
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // The aligned edge is clamped so the window stays on screen. For example, with a 768-high
    // screen and a 300-high window, an editor top of 600 gives a top of 468.
    const int top = std::clamp(int(e.top), 0, std::max(0, cy - height));
    const int left = std::clamp(int(e.left), 0, std::max(0, cx - width));
    // The fallback is the screen's lower right corner. For example, on a 1024-wide screen with a
    // 300-wide window and the editor spanning 100 to 900, the right side fails (1200 > 1024) and
    // the left fails (-200 < 0), so the below and above tests decide.
    POINT at{std::max(0, cx - width), std::max(0, cy - height)};
    if (e.right + width <= cx)
        at = {e.right, top};
    else if (e.left - width >= 0)
        at = {e.left - width, top};
    else if (e.bottom + height <= cy)
        at = {left, e.bottom};
    else if (e.top - height >= 0)
        at = {left, e.top - height};
    SetWindowPos(w, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The program goes on from a stop: the editor's command loop, when the user
// entered it during the wait (moving the caret, editing), is ended, so that
// the wait can return; the message that ends it is taken back afterwards.
void leave_waiting_editor() {
    // Acts only during a stop wait, only while the editor runs its own loop, and only once per
    // wait. editor_told lets debug_statement remove the posted QXM_ENDLOOP afterwards.
    if (!g_dbg.waiting || g_dbg.editor_told || !qx::editors::debug_editor_busy() || !HWNDFRAME) return;
    g_dbg.editor_told = PostMessage(HWNDFRAME, QXM_ENDLOOP, 0, 0) != 0;
}

void close_window() {
    if (!g_dbg.window) return;
    leave_waiting_editor();
    // window is cleared before destruction. A stop wait sees this and returns, and with step set
    // to 0 below the program runs on without the debugger.
    HWND w = g_dbg.window;
    g_dbg.window = nullptr;
    g_run.debugger_active = false;
    g_dbg.levels.clear();
    g_dbg.stepping = false;
    g_dbg.step = 0;
    // Run-to-line and untraced are transient and are dropped before the options are kept.
    g_dbg.options &= static_cast<uint16_t>(~(DBO_RUNTOLINE | DBO_UNTRACED));
    g_dbg.target = nullptr;
    keep_options();
    // Tells the frame that no modeless dialog is active any more.
    if (HWNDFRAME) SendMessage(HWNDFRAME, QXM_SETMODELESS, 0, 0);
    DestroyWindow(w);
    clear_highlight();
    HISTORYRESET();
    shell().status_text(0);
}

void begin_stepping(uint8_t kind) {
    // While stopped the running flag is down: only an idle debugger starts the program.
    const bool idle = !running() && !g_dbg.stepping && !(g_dbg.step & DBS_STOPPED);
    g_dbg.stepping = true;
    // For example, DBC_LINE leaves step as DBS_STOPPED | DBS_LINE. The hook stops at the first
    // statement whose clear_bits remove DBS_LINE.
    g_dbg.step = static_cast<uint8_t>(DBS_STOPPED | kind);
    set_stop_caption();
    // Only an idle debugger asks the frame to start the program; it then stops at the first
    // qualifying statement.
    if (idle) post_frame_message(QXM_RUNREQUEST);
}

void command(HWND w, uint16_t id) {
    PROGRAMRECORD* current = g_run.program;
    // A protected program cannot be debugged, so any command closes the window.
    if (current && (current->flags & PRG_PROTECTED)) {
        close_window();
        return;
    }
    // Runs on every exit through the switch. Any command that leaves step other than a bare
    // DBS_STOPPED (continue, step, end, run) ends the editor's loop, so the stop wait can return.
    // The step commands count here too, because they set DBS_STOPPED plus a kind bit.
    struct GoOn {
        ~GoOn() {
            if (g_dbg.window && g_dbg.step != DBS_STOPPED) leave_waiting_editor();
        }
    } go_on;
    switch (id) {
    case DBC_STATEMENT: begin_stepping(DBS_STATEMENT); break;
    case DBC_LINE: begin_stepping(DBS_LINE); break;
    case DBC_TRACE: g_dbg.options ^= DBO_TRACE; break;
    case DBC_SKIPS: g_dbg.options ^= DBO_SKIPS; break;
    case DBC_EDITWINDOW:
        g_dbg.options ^= DBO_EDITWINDOW;
        if (!(g_dbg.options & DBO_EDITWINDOW)) clear_highlight();
        else if (g_dbg.step & DBS_STOPPED) show_position();
        break;
    case DBC_STATUSLINE:
        g_dbg.options ^= DBO_STATUSLINE;
        if (!(g_dbg.options & DBO_STATUSLINE)) shell().status_text(0);
        else if (g_dbg.step & DBS_STOPPED) show_position();
        break;
    case DBC_RUN:
        g_dbg.program = g_run.program;
        g_dbg.stepping = false;
        g_dbg.step = 0;
        clear_highlight();
        set_stop_caption();
        post_frame_message(QXM_RUNREQUEST);
        // A program that is running, not stopped (running() is false during a stop), is given
        // DBS_BREAK, so the hook ends it at its next statement.
        if (running()) g_dbg.step = DBS_BREAK;
        break;
    case DBC_STOP:
        // Stop is a toggle. While stopped it continues (step 0); while running it makes the hook
        // stop at the next statement; otherwise it does nothing.
        if (g_dbg.step & DBS_STOPPED) {
            g_dbg.step = 0;
            g_dbg.stepping = false;
        } else if (running()) {
            g_dbg.step = DBS_STOPPED;
            g_dbg.stepping = true;
        }
        set_stop_caption();
        break;
    case DBC_END:
        clear_highlight();
        g_dbg.stepping = false;
        // From a stop, DBS_BREAK ends the wait loop, and debug_statement then breaks the program.
        if (running() || (g_dbg.step & DBS_STOPPED)) g_dbg.step = DBS_BREAK;
        set_stop_caption();
        break;
    case DBC_VARS: QXDIALOGBOXPARAM(kVariablesDialog, w, variables_procedure, 0); break;
    case DBC_HISTORY: QXDIALOGBOXPARAM(kHistoryDialog, w, history_procedure, 0); break;
    // Returns before show_options because the window no longer exists.
    case IDCANCEL: close_window(); return;
    default: return;
    }
    show_options();
}

BOOL debug_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        command(w, LOWORD(wp));
        return TRUE;
    case WM_HSCROLL: {
        HWND bar = GetDlgItem(w, DBC_SPEED);
        // Only the speed bar is handled here.
        if (reinterpret_cast<HWND>(lp) != bar) return FALSE;
        int pos = int(SendMessage(bar, SBM_GETPOS, 0, 0));
        switch (LOWORD(wp)) {
        case SB_LINELEFT: pos -= 1; break;
        case SB_LINERIGHT: pos += 1; break;
        case SB_PAGELEFT: pos -= 32; break;
        case SB_PAGERIGHT: pos += 32; break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = kMaxRunSpeed; break;
        case SB_THUMBTRACK:
        // The thumb position is sign-extended from the high word, then clamped below.
        case SB_THUMBPOSITION: pos = int16_t(HIWORD(wp)); break;
        default: break;
        }
        pos = std::clamp(pos, 0, int(kMaxRunSpeed));
        SendMessage(bar, SBM_SETPOS, WPARAM(pos), TRUE);
        // Reversed as in show_options. Position 0 gives speed kMaxRunSpeed, the longest delay of
        // kMaxRunSpeed * 10 ms.
        g_dbg.speed = uint16_t(kMaxRunSpeed - pos);
        return TRUE;
    }
    case WM_TIMER:
        if (wp == kDelayTimer) {
            KillTimer(w, kDelayTimer);
            g_dbg.delay_over = true;
        }
        return TRUE;
    case WM_ACTIVATE:
        // While the window is active, the frame is told its handle; on deactivation it is told 0.
        if (HWNDFRAME) SendMessage(HWNDFRAME, QXM_SETMODELESS, LOWORD(wp) ? WPARAM(w) : 0, 0);
        return FALSE;
    case WM_CLOSE: close_window(); return TRUE;
    default: return FALSE;
    }
}

// The run speed's wait before a statement, on the platform's clock.
void delay_statement() {
    // A speed of 0 or 1 means no delay. Otherwise the wait is speed * 10 ms; for example, speed 50
    // waits 500 ms.
    if (g_dbg.speed <= 1 || !g_dbg.window) return;
    g_dbg.delay_over = false;
    // If the timer cannot be set, the statement runs at once.
    if (!SetTimer(g_dbg.window, kDelayTimer, g_dbg.speed * 10u, nullptr)) return;
    // Messages keep flowing during the delay, so the window stays usable; closing it or WM_QUIT
    // ends the wait early.
    while (!g_dbg.delay_over && g_dbg.window)
        if (!pump_one()) break;
    if (g_dbg.window) KillTimer(g_dbg.window, kDelayTimer);
}

// The variables of a level: the globals, the running procedure's locals, or
// those a caller keeps while it waits.
LISTHEAD* level_list(int level) {
    // Level 0, and any negative level, is the globals. The last level is the running procedure's
    // live locals. Those in between return the copy kept when they called deeper, or nullptr if
    // none was kept; levels past the end also give nullptr.
    if (level <= 0) return global_variables();
    if (level >= int(g_dbg.levels.size())) return nullptr;
    if (level == int(g_dbg.levels.size()) - 1) return local_variables();
    Level& l = g_dbg.levels[size_t(level)];
    return l.has_locals ? &l.locals : nullptr;
}

// Values longer than this are cut and marked.
constexpr size_t kShownValue = 60;
// One-dimensional arrays with at most this many elements are listed one row per element.
constexpr size_t kListedElements = 10;

std::string value_text(const DMLVALUE& value) {
    std::string text;
    // Text values are quoted. The length check that follows includes the quotes, so a cut text
    // loses its closing quote.
    if (value.type == DML_TEXT)
        text = "\"" + std::string(value.v.str.text ? value.v.str.text : "", value.v.str.len) + "\"";
    else
        text = FORMATVALUETEXT(&value, value.type);
    // Cuts to kShownValue characters and appends the marker string.
    if (text.size() > kShownValue) text = text.substr(0, kShownValue) + qx::load_oem_string(20910);
    return text;
}

// At most three dimensions are counted, stopping at the first zero size.
int dimensions(const ARRAYDESC* a) {
    int n = 0;
    while (n < 3 && a->dims[n]) ++n;
    return n;
}

// The subscripts of element n (the first varies fastest).
std::string subscripts(const ARRAYDESC* a, uint32_t n) {
    std::string text;
    for (int d = 0; d < dimensions(a); ++d) {
        if (d) text += ",";
        // For example, with dims {3,4} and n = 7: 7 % 3 gives 1, n becomes 2, then 2 % 4 gives 2,
        // producing "1,2".
        text += std::to_string(n % a->dims[d]);
        n /= a->dims[d];
    }
    return text;
}

// n is zero-based here, unlike Row::element.
std::string element_text(const VARRECORD* v, uint32_t n) {
    DMLVALUE value{};
    GETARRAYELEMENT(v, n, &value);
    return std::string(v->name) + "(" + subscripts(v->array, n) + ") = " + value_text(value);
}

// A variable's line; an array too large to list by element shows its
// dimensions and element type.
std::string variable_text(const VARRECORD* v) {
    // A scalar is shown as its name, " = ", and its value.
    if (!v->array) return std::string(v->name) + " = " + value_text(v->value);
    std::string text = std::string(v->name) + "(";
    for (int d = 0; d < dimensions(v->array); ++d) {
        if (d) text += ",";
        text += std::to_string(v->array->dims[d] - 1);  // the bounds DIM gave
    }
    // The strings appended here depend only on kind, and no element values are shown.
    text += qx::load_oem_string(20905);
    switch (v->array->kind) {
    case 2: text += qx::load_oem_string(20907); break;
    case 8: text += qx::load_oem_string(20908); break;
    case 4: text += qx::load_oem_string(20909); break;
    default: break;
    }
    return text;
}

// The rows of the Variables list: a variable and its element (0: the
// variable or the whole array, else 1-based).
struct Row {
    VARRECORD* variable;
    // 0 stands for the variable or the whole array; otherwise it is the element index plus one.
    uint32_t element;
};
// Each list item's data is an index into this vector, so chosen_row finds the right row wherever
// LB_ADDSTRING placed the item.
std::vector<Row> g_rows;

bool listed_by_element(const VARRECORD* v) {
    return v->array && dimensions(v->array) == 1 && v->array->count <= kListedElements;
}

void fill_variables(HWND w) {
    HWND list = GetDlgItem(w, 101);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    g_rows.clear();
    // When nothing is selected (LB_GETCURSEL gives -1), the globals are shown.
    const int level = int(SendMessage(GetDlgItem(w, 102), LB_GETCURSEL, 0, 0));
    LISTHEAD* vars = level_list(level < 0 ? 0 : level);
    const auto add = [&](const std::string& text, VARRECORD* v, uint32_t element) {
        const int at = int(SendMessage(list, LB_ADDSTRING, 0, LPARAM(text.c_str())));
        g_rows.push_back(Row{v, element});
        SendMessage(list, LB_SETITEMDATA, WPARAM(at), LPARAM(g_rows.size() - 1));
    };
    for (LISTNODE* n = vars ? vars->first : nullptr; n; n = n->next) {
        auto* v = reinterpret_cast<VARRECORD*>(n);
        // Variables flagged VAR_SYSTEM are never listed.
        if (v->flags & VAR_SYSTEM) continue;
        if (listed_by_element(v)) {
            // Element rows store e + 1, so element 0 of the array is row element 1.
            for (uint32_t e = 0; e < v->array->count; ++e) add(element_text(v, e), v, e + 1);
            continue;
        }
        add(variable_text(v), v, 0);
    }
    // Set (104) and List (107) stay disabled until show_chosen runs for a chosen row.
    EnableWindow(GetDlgItem(w, 104), FALSE);
    EnableWindow(GetDlgItem(w, 107), FALSE);
}

const Row* chosen_row(HWND w) {
    HWND list = GetDlgItem(w, 101);
    const int at = int(SendMessage(list, LB_GETCURSEL, 0, 0));
    if (at < 0) return nullptr;
    const auto i = size_t(SendMessage(list, LB_GETITEMDATA, WPARAM(at), 0));
    // Guards against item data that does not index into g_rows.
    return i < g_rows.size() ? &g_rows[i] : nullptr;
}

// ---- The List Array window ----

constexpr uint16_t kArrayDialog = 62400;
enum : uint16_t { LA_LIST = 101, LA_PREVIOUS = 102, LA_NEXT = 103, LA_TITLE = 104 };

// The array shown by the List Array dialog and the plane currently shown. list_array sets it
// before the modal dialog and clears it after.
struct ArrayView {
    VARRECORD* variable = nullptr;
    uint32_t plane = 0;
};
ArrayView g_array;

// A 3-dimensional array is paged by its third subscript; every other array has one page.
uint32_t plane_count(const ARRAYDESC* a) { return dimensions(a) == 3 ? a->dims[2] : 1; }

void fill_array(HWND w) {
    const VARRECORD* v = g_array.variable;
    const ARRAYDESC* a = v->array;
    // The leading 2 characters of this string are used for one dimension, and 4 otherwise.
    std::string title = std::string(v->name) + qx::load_oem_string(20906).substr(0, dimensions(a) == 1 ? 2 : 4);
    uint32_t first = 0, count = a->count;
    // Because the first subscript varies fastest, plane p holds elements p*count onward. For
    // example, dims {2,3,4} give 6 per plane, so plane 2 shows elements 12 to 17.
    if (dimensions(a) == 3) {
        count = uint32_t(a->dims[0]) * a->dims[1];
        first = g_array.plane * count;
        title += qx::load_oem_string(20904) + std::to_string(g_array.plane) + ")";
    } else {
        title += ")";
    }
    SetDlgItemText(w, LA_TITLE, title.c_str());
    HWND list = GetDlgItem(w, LA_LIST);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    // The loop is also bounded by count, so it never reads past the array.
    for (uint32_t n = first; n < first + count && n < a->count; ++n)
        SendMessage(list, LB_ADDSTRING, 0, LPARAM(element_text(v, n).c_str()));
    EnableWindow(GetDlgItem(w, LA_PREVIOUS), g_array.plane > 0 ? TRUE : FALSE);
    EnableWindow(GetDlgItem(w, LA_NEXT), g_array.plane + 1 < plane_count(a) ? TRUE : FALSE);
}

BOOL array_procedure(HWND w, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: fill_array(w); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case LA_PREVIOUS:
            if (g_array.plane > 0) --g_array.plane;
            fill_array(w);
            return TRUE;
        case LA_NEXT:
            if (g_array.plane + 1 < plane_count(g_array.variable->array)) ++g_array.plane;
            fill_array(w);
            return TRUE;
        case IDOK:
        case IDCANCEL: EndDialog(w, 1); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

// The chosen variable's value in the edit (a text in double quotes), and
// the buttons that apply to it.
void show_chosen(HWND w, const Row* row) {
    // A whole-array row leaves the edit empty and disables Set.
    const bool whole_array = row->variable->array && !row->element;
    std::string value;
    if (!whole_array) {
        DMLVALUE v = row->variable->value;
        // Row elements are 1-based, and GETARRAYELEMENT takes a 0-based index.
        if (row->element) GETARRAYELEMENT(row->variable, row->element - 1, &v);
        // Unlike value_text, this is not cut, so the edit holds the full value for editing.
        value = v.type == DML_TEXT ? "\"" + std::string(v.v.str.text ? v.v.str.text : "", v.v.str.len) + "\""
                                   : std::string(FORMATVALUETEXT(&v, v.type));
    }
    SetDlgItemText(w, 103, value.c_str());
    EnableWindow(GetDlgItem(w, 104), whole_array ? FALSE : TRUE);
    // List is enabled for any row of an array, including a single element's row.
    EnableWindow(GetDlgItem(w, 107), row->variable->array ? TRUE : FALSE);
}

void list_array(HWND owner, VARRECORD* v) {
    if (!v || !v->array) return;
    g_array = ArrayView{v, 0};
    QXDIALOGBOXPARAM(kArrayDialog, owner, array_procedure, 0);
    g_array = ArrayView{};
}

}  // namespace

BOOL variables_procedure(HWND w, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HWND levels = GetDlgItem(w, 102);
        // The levels list mirrors g_dbg.levels, so its selection index is used directly as the
        // level in level_list.
        SendMessage(levels, LB_ADDSTRING, 0, LPARAM("GLOBAL"));
        for (size_t i = 1; i < g_dbg.levels.size(); ++i)
            SendMessage(levels, LB_ADDSTRING, 0, LPARAM(g_dbg.levels[i].name.c_str()));
        SendMessage(levels, LB_SETCURSEL, 0, 0);
        fill_variables(w);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 102:
            if (HIWORD(wp) == LBN_SELCHANGE) fill_variables(w);
            return TRUE;
        case 101: {
            const Row* row = chosen_row(w);
            if (!row) return TRUE;
            if (HIWORD(wp) == LBN_SELCHANGE)
                show_chosen(w, row);
            else if (HIWORD(wp) == LBN_DBLCLK && row->variable->array)
                list_array(w, row->variable);
            return TRUE;
        }
        case 107: {
            const Row* row = chosen_row(w);
            if (row) list_array(w, row->variable);
            return TRUE;
        }
        case 104: {
            const Row* row = chosen_row(w);
            // Set does nothing for a whole-array row, matching its disabled button.
            if (!row || (row->variable->array && !row->element)) return TRUE;
            char text[256] = {};
            // Reads at most 255 characters; debug_set_variable refuses more than 254.
            GetDlgItemText(w, 103, text, 255);
            if (uint16_t e = debug_set_variable(row->variable, row->element, text)) {
                shell().error_box(nullptr, e);
                return TRUE;
            }
            // The list shows the new value; the variable stays chosen, so
            // Set can be used again.
            HWND focus = GetFocus();
            const int at = int(SendMessage(GetDlgItem(w, 101), LB_GETCURSEL, 0, 0));
            fill_variables(w);
            SendMessage(GetDlgItem(w, 101), LB_SETCURSEL, WPARAM(at), 0);
            if (const Row* chosen = chosen_row(w)) show_chosen(w, chosen);
            if (focus && IsWindow(focus) && IsWindowEnabled(focus) && IsChild(w, focus))
                SendMessage(w, WM_NEXTDLGCTL, WPARAM(focus), 1);
            return TRUE;
        }
        case IDOK:
        case IDCANCEL: EndDialog(w, 1); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

uint16_t debug_set_variable(VARRECORD* variable, uint32_t element, const char* text) {
    // Returns a message number, with 0 on success, so callers can pass it to error_box.
    if (!variable || !text) return qx::msg::kInvalidParameter;
    if (std::strlen(text) > 254) return qx::msg::kStringTooLong;
    // The text is crunched into a buffer of twice its length plus two, then bound as a line,
    // before being evaluated as one argument.
    std::vector<char> crunched(std::strlen(text) * 2 + 2, 0);
    CBCRUNCH(text, crunched.data(), 0);
    char bound[kLineBufferSize] = {};
    uint16_t length = 0;
    if (uint16_t e = bind_line(crunched.data(), bound, kLineBufferSize, 0, &length)) return e;
    DMLVALUE value{};
    const char* p = bound;
    // catch_errors turns any RAISEERROR inside the lambda into its returned code, so bad input
    // never stops the program.
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        value = take_argument(p);
        while (*p == ' ') ++p;
        // Anything after the single value and trailing spaces is refused. For example, "1 2" gives
        // kInvalidParameter.
        if (*p) RAISEERROR(qx::msg::kInvalidParameter);
        // An array's element kind decides the checks; for a scalar, its current type does.
        const uint16_t kind = variable->array ? variable->array->kind : variable->value.type;
        double n = 0;
        // INTEGER accepts -32768 to 32767 only. For example, 40000 raises kNumberOutOfRange.
        if (kind == DML_INTEGER && number_of(value, n) && (n < INT16_MIN || n > INT16_MAX))
            RAISEERROR(qx::msg::kNumberOutOfRange);
        // For LONG, only float values are range-checked here.
        if (kind == DML_LONG && value.type == DML_FLOAT && (value.v.real < INT32_MIN || value.v.real > INT32_MAX))
            RAISEERROR(qx::msg::kNumberOutOfRange);
        STOREVAR(variable, &value, element);
    });
    return e;
}

bool debugger_open() { return g_dbg.window != nullptr; }
HWND debugger_window() { return g_dbg.window; }
uint16_t debugger_options() { return g_dbg.options; }
void set_debugger_options(uint16_t options) {
    g_dbg.options = options;
    show_options();
}
uint16_t debugger_speed() { return g_dbg.speed; }
bool debugger_stopped() { return (g_dbg.step & DBS_STOPPED) != 0; }
const char* debugger_position() { return g_dbg.position.c_str(); }
uint32_t debugger_stop_count() { return g_dbg.stops; }
size_t debugger_level_count() { return g_dbg.levels.size(); }
const char* debugger_level_name(size_t level) {
    return level < g_dbg.levels.size() ? g_dbg.levels[level].name.c_str() : "";
}
LISTHEAD* debugger_level_variables(size_t level) { return level_list(int(level)); }

// Runs before each statement while the window is open. It handles run-to-line, history, breaks,
// the delay and stops. clear_bits are removed from step, and error is raised after any stop.
void debug_statement(uint16_t clear_bits, uint16_t error) {
    Debugger& d = g_dbg;
    if (!d.window) return;
    // Reaching the target line ends the run-to-line mode, so stops resume from this statement.
    if ((d.options & DBO_RUNTOLINE) && g_run.line == d.target) {
        d.options &= static_cast<uint16_t>(~DBO_RUNTOLINE);
        d.target = nullptr;
    }
    record_history();
    // DBS_BREAK is acted on before the delay, so an ended program does not wait for the speed
    // timer.
    if (d.step == DBS_BREAK) {
        d.step = 0;
        d.stepping = false;
        set_stop_caption();
        break_program();
    }
    delay_statement();
    // There are no stops while not stepping, while running to a line, or inside an untraced
    // procedure.
    if (!d.stepping || (d.options & (DBO_RUNTOLINE | DBO_UNTRACED))) return;
    // A procedure's own line is its entry: the stop comes at its first statement.
    const uint16_t token = g_run.pointer ? qx::token_at(g_run.pointer) : 0;
    if (token == TK_SUB || token == TK_FUNCTION) return;
    d.step = static_cast<uint8_t>(d.step & ~clear_bits);
    // Only a bare DBS_STOPPED stops; any remaining kind bit means the step has not finished yet.
    if (d.step != DBS_STOPPED) return;
    set_stop_caption();
    ++d.stops;
    show_position();
    RunState& r = g_run;
    // The wait can run other code through the frame, such as Program Command's line, which uses
    // the same run state. The line buffer, its rest, the pointer, the line and the running flag
    // are saved and put back after the wait.
    d.program = r.program;
    const uint16_t running_flag = r.program_running;
    PROGRAMLINE* line = r.line;
    const char* pointer = r.pointer;
    std::string buffer(r.line_buffer, sizeof r.line_buffer);
    const uint16_t rest = buffer_rest(line);
    // The caret's line before the wait, used to detect whether the user moved the caret.
    PROGRAMLINE* caret = qx::editors::debug_caret_line(d.program);
    r.program_running = 0;
    bool ended = false;
    {
        // waiting is true for exactly the duration of the loop, including an early return, so
        // leave_waiting_editor acts only then.
        struct Waiting {
            Waiting() { g_dbg.waiting = true; }
            ~Waiting() { g_dbg.waiting = false; }
        } waiting;
        // The loop ends when a command changes step, when the window closes, or when WM_QUIT
        // arrives.
        while (d.step == DBS_STOPPED && d.window)
            if (!pump_one()) {
                ended = true;
                break;
            }
    }
    if (d.editor_told) {
        // The editor's loop has ended and left its message in the queue.
        MSG told;
        PeekMessage(&told, HWNDFRAME, QXM_ENDLOOP, QXM_ENDLOOP, PM_REMOVE);
        d.editor_told = false;
    }
    std::memcpy(r.line_buffer.write(), buffer.data(), sizeof r.line_buffer);
    put_buffer_rest(line, rest);
    r.pointer = pointer;
    r.line = line;
    r.program_running = running_flag;
    // A line edited away while stopped cannot go on.
    if (!ended && line && !ISEXECLINE(line) && !program_holds(r.program, line)) ended = true;
    PROGRAMLINE* moved = ended ? nullptr : qx::editors::debug_caret_line(d.program);
    // A caret moved to another line of the program counts as a jump, except when the window is
    // closing, when breaking, or when an error is pending.
    if (moved && moved != caret && moved != line && program_holds(r.program, moved) && d.window &&
        d.step != DBS_BREAK && !error) {
        if (d.options & DBO_SKIPS) {
            // Runs without stopping up to the caret's line.
            d.options |= DBO_RUNTOLINE;
            d.target = moved;
        } else {
            // The rest of the line is skipped: execution goes on at the caret's line.
            static const char kRemark[] = {'\xFF', '\xBD', 0};
            // The buffer's rest is overwritten with this short statement, and r.line becomes the
            // node before the caret's line, so the run continues at the caret's line.
            std::memcpy(r.line_buffer.write(), kRemark, sizeof kRemark);
            r.pointer = r.line_buffer;
            r.line = reinterpret_cast<PROGRAMLINE*>(moved->link.prev);
        }
    }
    // Ending or breaking resets stepping first, because break_program does not return.
    if (ended || d.step == DBS_BREAK) {
        d.step = 0;
        d.stepping = false;
        set_stop_caption();
        break_program();
    }
    // The statement's error is raised only after the user has seen the stop.
    if (error) RAISEERROR(error);
}

void debug_notify(uint16_t kind) {
    Debugger& d = g_dbg;
    if (!d.window) return;
    switch (kind) {
    case 1:
        // Kind 1 resets the levels to GLOBAL alone and clears the history, then enables Stop,
        // Variables and History.
        d.levels.assign(1, Level{"GLOBAL"});
        HISTORYRESET();
        EnableWindow(GetDlgItem(d.window, DBC_HISTORY), TRUE);
        d.options &= static_cast<uint16_t>(~(DBO_RUNTOLINE | DBO_UNTRACED));
        EnableWindow(GetDlgItem(d.window, DBC_STOP), TRUE);
        EnableWindow(GetDlgItem(d.window, DBC_VARS), TRUE);
        set_stop_caption();
        break;
    case 2:
        d.stepping = false;
        d.step = 0;
        d.options &= static_cast<uint16_t>(~(DBO_RUNTOLINE | DBO_UNTRACED));
        EnableWindow(GetDlgItem(d.window, DBC_STOP), FALSE);
        set_stop_caption();
        // The statement shown in the status line has run: the line goes back.
        if (d.position_shown && (d.options & DBO_STATUSLINE)) shell().status_text(9501);
        d.position_shown = false;
        break;
    case 3:
    case 5:
        HISTORYRESET();
        // Kind 3 only clears the history while a program runs or is being stepped. Kind 5 goes on
        // and requests a break in that case.
        if (kind == 3 && (running() || d.stepping)) break;
        EnableWindow(GetDlgItem(d.window, DBC_STOP), FALSE);
        clear_highlight();
        shell().status_text(0);
        if (running() || d.stepping) d.step = DBS_BREAK;
        break;
    case 4: d.program = g_run.program; break;
    case 6: {
        // A procedure begins: its level, and the untraced depth.
        std::string name;
        // The name is the text from the pointer up to '(' or a token's lead byte, with spaces
        // dropped.
        for (const char* p = g_run.pointer; p && *p && *p != '(' && uint8_t(*p) != qx::kTokenLead; ++p)
            if (*p != ' ') name += *p;
        const uint16_t depth = g_run.procedure_depth;
        if (d.levels.empty()) d.levels.assign(1, Level{"GLOBAL"});
        while (d.levels.size() > 2 && d.levels.back().depth >= depth) d.levels.pop_back();
        // Before the first procedure level, a second entry named by string 20913 with depth 0 is
        // added.
        if (d.levels.size() == 1) d.levels.push_back(Level{qx::load_oem_string(20913), 0});
        if (d.levels.size() < kMaxLevels) {
            Level& caller = d.levels.back();
            // The caller keeps its locals so that the Variables dialog can still show them while
            // the deeper level runs.
            caller.has_locals = caller_local_list(&caller.locals);
            d.levels.push_back(Level{name, depth});
        }
        if (g_run.line && g_run.program && !ISEXECLINE(g_run.line)) {
            const bool in_buffer =
                g_run.pointer >= g_run.line_buffer && g_run.pointer < g_run.line_buffer + sizeof g_run.line_buffer;
            // A pointer outside the line buffer records statement index 0.
            const auto index = uint16_t(in_buffer ? count_statements(g_run.line_buffer, g_run.pointer) : 0);
            HISTORYCALL(g_run.program, g_run.line, index, depth);
        }
        DEBUGLEVEL(depth, true);
        break;
    }
    case 7: {
        const uint16_t depth = g_run.procedure_depth;
        while (d.levels.size() > 2 && d.levels.back().depth > depth) d.levels.pop_back();
        if (d.levels.size() == 2 && depth == 0) d.levels.pop_back();
        if (d.levels.size() >= 2) {
            // The level now running is served live by local_variables, so its kept copy is
            // dropped.
            d.levels.back().has_locals = false;
            d.levels.back().locals = LISTHEAD{};
        }
        history_leave(depth);
        DEBUGLEVEL(depth, false);
        break;
    }
    default: break;
    }
}

void debug_window(uint16_t speed, uint16_t command_id) { SHOWDEBUGWINDOW(speed, command_id); }

// Turning tracing off closes the window and sets status text 9505.
void debug_trace(bool on, uint16_t speed) {
    if (on) {
        SHOWDEBUGWINDOW(speed, 0);
        return;
    }
    CLOSEDEBUGWINDOW();
    shell().status_text(9505);
}

void debug_level(uint16_t level) { g_dbg.trace_level = level; }

// The history dialog is owned by the debug window if it is open, else by the frame. -1 means the
// dialog could not be created.
void debug_dialog(uint16_t id) {
    HWND owner = g_dbg.window ? g_dbg.window : HWNDFRAME;
    if (QXDIALOGBOXPARAM(id, owner, history_procedure, 0) == -1) RAISEERROR(qx::msg::kCantCreateDialogBox);
}

void debugger_refresh() { show_options(); }

void reset_debugger() {
    // The window is closed first so the frame and editor are told, then every field returns to its
    // default.
    close_window();
    g_dbg = Debugger{};
}

}  // namespace qx::interp

using namespace qx::interp;

void SHOWDEBUGWINDOW(uint16_t speed, uint16_t command_id) {
    Debugger& d = g_dbg;
    // speed is clamped to kMaxRunSpeed on every call, also when the window is already open.
    d.speed = std::min<uint16_t>(speed, kMaxRunSpeed);
    if (!d.window) {
        d.window = QXCREATEDIALOG(kDebugDialog, HWNDFRAME, debug_procedure);
        if (!d.window) RAISEERROR(qx::msg::kCantCreateDialogBox);
        place_beside_editor(d.window);
        d.levels.assign(1, Level{"GLOBAL"});
        // A new window starts with the saved options and empty state: one GLOBAL level, no stops,
        // no position.
        d.options = PREFS.debug & kKeptOptions;
        d.target = nullptr;
        HISTORYRESET();
        d.step = 0;
        d.stepping = false;
        d.stops = 0;
        d.position.clear();
        g_run.debugger_active = true;
        ShowWindow(d.window, SW_SHOW);
    } else {
        SetActiveWindow(d.window);
    }
    // Run-to-line and untraced never survive a call to this function.
    d.options &= static_cast<uint16_t>(~(DBO_RUNTOLINE | DBO_UNTRACED));
    EnableWindow(GetDlgItem(d.window, DBC_STOP), running() ? TRUE : FALSE);
    set_stop_caption();
    show_options();
    // Because DBC_STOP toggles, it is forwarded only when it would stop a running program, never
    // when it would continue a stop.
    if (command_id && (command_id != DBC_STOP || (running() && !(d.step & DBS_STOPPED))))
        command(d.window, command_id);
}

void CLOSEDEBUGWINDOW(void) { close_window(); }

void DEBUGLEVEL(uint16_t depth, uint16_t entering) {
    Debugger& d = g_dbg;
    if (entering) {
        // Entering a procedure with tracing off marks untraced from that depth. Nested entries
        // keep the outer depth because the flag is already set.
        if (!(d.options & DBO_TRACE) && !(d.options & DBO_UNTRACED)) {
            d.untraced_depth = depth;
            d.options |= DBO_UNTRACED;
        }
        return;
    }
    // For example, with untraced_depth 3, leaving with depth 2 or 0 clears the flag, while depth 3
    // keeps it.
    if ((d.options & DBO_UNTRACED) && (depth < d.untraced_depth || depth == 0))
        d.options &= static_cast<uint16_t>(~DBO_UNTRACED);
}

uint16_t SHOWPROCEDURESOURCE(const char* name) {
    // Returns 1 for an empty name or an unknown procedure, and 0 once it is shown.
    if (!name || !*name) return 1;
    PROGRAMRECORD* program = g_run.program;
    PROGRAMLINE* line = PROCEDURELINE(program, name);
    // The current program is searched first, then each program in the list until one holds the
    // procedure.
    for (LISTNODE* n = program_list()->first; n && !line; n = n->next) {
        program = reinterpret_cast<PROGRAMRECORD*>(n);
        line = PROCEDURELINE(program, name);
    }
    if (!line) return 1;
    GETPROGRAM(GP_GIVEN, program, 0);
    qx::editors::show_in_editor(program, true);
    // The procedure's whole first line is highlighted, from column 0 to its uncrunched length.
    qx::editors::debug_show_line(program, line, 0, static_cast<uint16_t>(qx::uncrunch_line(line->text).size()));
    return 0;
}
