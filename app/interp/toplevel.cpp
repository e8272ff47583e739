// What the shell asks of the interpreter: run state and run loop, the top
// level's recovery, the events the message loop queues, the operands of the
// statement being run, start-up and the evaluator's view of the window.
#include "interp/toplevel.h"

#include <cstring>
#include <string>

#include "formview/formview.h"
#include "records/records.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/dde.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/extlib.h"
#include "interp/interp.h"
#include "interp/runtime.h"
#include "interp/services.h"
#include "interp/shellport.h"
#include "interp/variables.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qxplat/user.h"

namespace qx::interp {

namespace {


// The virtual key of a key command, for the key event's key-down message.
uint8_t virtual_key_of(uint16_t code) {
    using namespace qxplat;
    // Key command codes paired with virtual keys; a code found in neither this table nor the
    // function-key range gives 0.
    static const struct {
        uint16_t code;
        uint8_t vk;
    } kKeys[] = {{433, VK_LEFT}, {434, VK_RIGHT}, {435, VK_UP},   {436, VK_DOWN},  {437, VK_PRIOR},
                 {438, VK_NEXT}, {441, VK_DELETE}, {442, VK_END}, {444, VK_INSERT}, {445, VK_HOME}};
    // Codes 464 to 473 map by offset onto F1 to F10: 466 gives VK_F1 + 2, that is F3.
    if (code >= 464 && code <= 473) return static_cast<uint8_t>(VK_F1 + (code - 464));
    for (const auto& k : kKeys)
        if (k.code == code) return k.vk;
    return 0;
}

}  // namespace

bool program_running() { return g_run.program_running != 0; }

// The RF2_RESTART chain flag marks the hand-over; after_top_level_error clears only that bit and
// leaves the other chain flags.
bool run_handover_pending() { return (g_run.chain_flags & RF2_RESTART) != 0; }

void after_top_level_error() { g_run.chain_flags &= uint16_t(~RF2_RESTART); }

// The head line is counted in lines.count, so a count of 1 means the program holds no lines of its
// own.
bool current_program_has_lines() { return g_run.program && g_run.program->lines.count > 1; }

// A null text leaves the program pointer where it is, which mode 2 relies on to continue the
// running program.
void run_statements(uint8_t mode, const char* text) {
    if (text) g_run.pointer = text;
    RUNSTATEMENTS(mode);
}

void run_named_program(const char* name) {
    // Static because g_run.pointer keeps pointing into this string after the call returns; a local
    // string would leave the pointer dangling once the function ended.
    static std::string argument;
    argument = std::string("\"") + name;
    g_run.pointer = argument.c_str();
    try {
        STMTRUN();
    } catch (const qxplat::QxError&) {
        // When the error came from RUN handing over to a loaded program, the run request is posted
        // before the error is rethrown, so the frame still starts that program while the caller
        // sees the error.
        if (run_handover_pending()) post_frame_message(QXM_RUNREQUEST);
        throw;
    }
}

void end_program_run(uint8_t restore_window) {
    ENDPROGRAMRUN(restore_window);
    post_frame_message(QXM_SHUTDOWN);
}

void reset_run_state() { RESETRUNSTATE(1); }

void end_menu_command() { ENDMENUCOMMAND(g_run.procedure_depth); }

// The program and the line are each chosen separately, so an error program can be paired with the
// current line when no error line was recorded.
bool error_place(PROGRAMRECORD** program, PROGRAMLINE** line) {
    *program = g_run.error_program ? g_run.error_program : g_run.program;
    *line = g_run.error_line ? g_run.error_line : g_run.line;
    return *program && *line;
}

bool error_position(char* file, std::size_t size, int32_t* line) {
    PROGRAMRECORD* program = g_run.error_program ? g_run.error_program : g_run.program;
    PROGRAMLINE* at = g_run.error_line ? g_run.error_line : g_run.line;
    if (!program || !at || size == 0) return false;
    // The path is cut to size - 1 characters and always terminated, which is why a size of 0 is
    // refused above.
    std::strncpy(file, program->file.path, size - 1);
    file[size - 1] = 0;
    int32_t n = 0;
    // Counting starts at the node after the head line, so the first real line is 1; if the line is
    // not in the list, the count ends as the total number of lines.
    for (LISTNODE* node = program->lines.first ? program->lines.first->next : nullptr; node; node = node->next) {
        ++n;
        if (node == &at->link) break;
    }
    *line = n;
    return true;
}

void set_restart_variables(const char* file, int32_t line) {
    // The run state is reset before the variables are written, so the stores happen with the
    // program already stopped.
    RESETRUNSTATE(1);
    LISTHEAD* globals = global_variables();
    if (!globals) return;
    auto find_or_make = [globals](const char* name) {
        LISTNODE* node = nullptr;
        // LISTFINDKEY returns 0 when the key is found; otherwise a new global of that name is
        // created.
        if (LISTFINDKEY(globals, name, &node) == 0 && node) return reinterpret_cast<VARRECORD*>(node);
        return CREATEVARIABLE(name, globals);
    };
    catch_errors(TRAP_CALLBACK, [&] {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(file);
        v.v.str.len = static_cast<uint16_t>(std::strlen(file));
        STOREVAR(find_or_make("qxp$"), &v, 0);
        DMLVALUE n{};
        n.type = DML_INTEGER;
        n.v.i16 = static_cast<int16_t>(line > INT16_MAX ? INT16_MAX : line);
        STOREVAR(find_or_make("qxp%"), &n, 0);
    });
    // The restart program's run keeps the global variables, these two with them.
    g_run.chain_flags |= RF2_CHAIN;
}

uint8_t run_state() { return g_run.program_running ? 2 : 0; }

uint8_t top_level_resume(uint16_t) { return 0; }

// The bits follow STMTBREAK: BREAK ALL sets 0x10, and a plain BREAK sets 9, which includes the
// 0x08 that this pause switch tests.
bool break_switch() { return (g_run.break_mask & 0x10) != 0; }

bool pause_switch() { return (g_run.break_mask & 0x08) != 0; }

uint16_t display_delay() { return g_run.display_delay; }

// Inside a program this returns false at once; otherwise it polls until POLLEVENTS gives 0 or less
// and reports whether any poll gave a positive result.
bool pending_events() {
    if (g_run.program_running) return false;
    bool ran = false;
    while (POLLEVENTS() > 0) ran = true;
    return ran;
}

bool key_events_enabled() { return (g_active_events & EVB_KEY) != 0; }

void queue_key_event(uint16_t key) { QUEUEKEYEVENT(key, virtual_key_of(key), 0); }

bool queue_panel_event(uint16_t code) { return QUEUEPANELEVENT(code) != 0; }

bool queue_mouse_event(uint16_t button) {
    const uint32_t at = qxplat::GetMessagePos();
    // GetMessagePos packs x in the low 16 bits and y in the high 16 bits; without a current window
    // the point stays in screen coordinates.
    qxplat::POINT p{static_cast<int16_t>(at & 0xFFFF), static_cast<int16_t>(at >> 16)};
    WINDOWCONTEXT* w = CURWINDOW;
    if (w && w->window) qxplat::ScreenToClient(w->window, &p);
    return QUEUEMOUSEEVENT(button, static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y), 0) != 0;
}

bool queue_timer_event() { return QUEUETIMEREVENT() != 0; }

void take_command_line(const char* text) {
    static char crunched[kLineBufferSize];
    // The text is given a leading ':' before crunching, and any error from binding the crunched
    // line is raised before the program pointer moves to the line buffer.
    const std::string line = std::string(":") + text;
    CBCRUNCH(line.c_str(), crunched, 0);
    uint16_t length = 0;
    if (uint16_t e = bind_line(crunched, g_run.line_buffer.write(), kLineBufferSize, 0, &length)) RAISEERROR(e);
    g_run.pointer = g_run.line_buffer;
}

// Items 19, 21, 22 and 25 are answered; any other item gives 0.
int16_t event_item(int16_t item) {
    switch (item) {
    case 19: return int16_t(GETEVENTMASK(EVM_DEFINED));
    case 21: return int16_t(g_run.pending_events & g_run.enabled_events);
    case 22: return int16_t(g_dispatch_mask);
    case 25: {
        // The class of the most urgent pending enabled event.
        const uint16_t pending = g_run.pending_events & g_run.enabled_events;
        int16_t best = -1;
        for (uint16_t c = 0; c < EVC_COUNT; ++c) {
            const EVENTCLASSENTRY& e = g_events.classes[c];
            if (!(pending & e.class_bit)) continue;
            // Only a strictly higher priority replaces the best class, so among classes of equal
            // priority the lowest index wins; -1 means no enabled event is pending.
            if (best < 0 || e.priority > g_events.classes[best].priority) best = int16_t(c);
        }
        return best;
    }
    default: return 0;
    }
}

void fill_program_names(qxplat::HWND list) {
    LISTHEAD* programs = program_list();
    for (LISTNODE* n = programs ? programs->first : nullptr; n; n = n->next) {
        const auto* p = reinterpret_cast<const PROGRAMRECORD*>(n);
        // Programs with an empty path are left out of the list box.
        if (p->file.path[0]) qxplat::SendMessage(list, qxplat::LB_ADDSTRING, 0, reinterpret_cast<qxplat::LPARAM>(p->file.path));
    }
}

// The steps run in a fixed order, and the first nonzero error code is returned at once, skipping
// the remaining steps; on success the event table's result is returned.
uint16_t init_interpreter() {
    if (uint16_t e = INITPROGRAMS()) return e;
    read_library_allowlist();
    if (uint16_t e = INITEVALUATOR()) return e;
    start_dde();
    reset_runtime();
    return INITEVENTTABLE(EVB_NOPROGRAM);
}

// The evaluator's caret follows the new context's text area; with no context it becomes null.
void window_changed(WINDOWCONTEXT* context) { g_eval.caret = context ? &context->text : nullptr; }

void evaluator_callbacks() {
    EVALCONTEXT& c = g_eval;
    c.session = MAINSESSION;
    c.free_memory = GAVAILCALLBACK;
    c.form_eodb = FORMEODB;
    c.form_dbcount = FORMDBCOUNT;
    c.cbiget = CBIGETCALLBACK;
    c.sql_error = SQLERRCALLBACK;
    c.program_open = PRGOPNCALLBACK;
    c.set_date_format = SETDBASECALLBACK;
    c.disk_space = DISKSPCCALLBACK;
    c.dde_request = dde_request_callback;
    c.field_from_string = qx::records::FIELDFROMSTRING;
    c.file_info = GETFILEINFO;
    c.field_info = GETFIELDINFO;
    // The callbacks are filled first, then the caret is pointed at the current window.
    window_changed(CURWINDOW);
}

bool operand_at_end() { return ATSTMTEND() != 0; }

bool operand_take_token(uint16_t token) { return at_token(g_run.pointer, token); }

bool operand_take_char(char c) {
    if (*g_run.pointer != c) return false;
    ++g_run.pointer;
    return true;
}

int32_t operand_number(int32_t min, int32_t max) {
    if (ATSTMTEND()) RAISEERROR(qx::msg::kIncompleteStatement);
    const int32_t n = EVALLONGARG(0);
    // The bounds are inclusive: a value equal to min or max is accepted.
    if (n < min || n > max) RAISEERROR(qx::msg::kInvalidNumericParameter);
    return n;
}

uint16_t operand_text(char* out, uint16_t max) {
    if (ATSTMTEND()) RAISEERROR(qx::msg::kIncompleteStatement);
    const uint16_t n = EVALSTRARG(max);
    // The terminator goes at out[n], so out must hold at least n + 1 bytes.
    std::memcpy(out, g_text_buffer, n);
    out[n] = 0;
    return n;
}

bool running_line_text(char* out, uint16_t size) {
    if (!g_run.program_running || !g_run.line || size < 2) return false;
    uint16_t length = size;
    // The call fails only when EXUNCRUN reports an error and leaves out empty; partial text is
    // kept and terminated at size - 1.
    if (EXUNCRUN(g_run.line->text, out, &length) && !out[0]) return false;
    out[size - 1] = 0;
    return true;
}

uint16_t output_destination() { return g_output_kind; }

void set_output_destination(uint16_t destination) { g_output_kind = destination; }

}  // namespace qx::interp
