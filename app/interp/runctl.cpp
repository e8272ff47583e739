// Run control and input statements: DATA, READ, RESTORE, GET, WAIT, ASK,
// INPUT and POSITION, the wait time and the waits in hundredths of a second.
#include "interp/runctl.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "interp/channels.h"
#include "interp/convert.h"
#include "interp/credits.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/keys.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/msgnum.h"
#include "qx/fileengine.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/clock.h"
#include "qxplat/user.h"
#include "interp/seams.h"
#include "interp/shellport.h"
#include "qx/appstate.h"

namespace qx::interp {

// Holds the options of the WAIT statement in progress. STMTWAIT sets it for the length of its loop
// and puts the previous value back on every exit, normal or thrown. It starts at 0.
uint16_t g_wait_mask = 0;

namespace {

// The number of milliseconds in a day (24*60*60*1000). A time of day earlier than now has this
// added to move it to the next day, and it is the longest wait EVALWAITTIME accepts.
constexpr int32_t kDay = 86400000;
// ASK's field may reach this column. The field runs from the caret column up to it, so a caret at
// column 200 leaves room for 72 characters.
constexpr uint16_t kTextColumns = 272;

// The DATA pointer: the line holding the next item (the program's head
// before the first READ) and the position in its bound text.
struct DataPointer {
    PROGRAMRECORD* program = nullptr;
    PROGRAMLINE* line = nullptr;
    std::string bound;  // the line bound as the run loop binds it
    // Where in bound the next READ resumes. READ sets it to just past the item it evaluated, and a
    // comma there means another item follows in the same DATA statement.
    size_t offset = 0;
};
DataPointer g_data;

// Rewinds DATA. When a line is given, the search starts at the line after it, because
// next_data_item always begins with the line that follows d.line.
void data_to_start(PROGRAMRECORD* program, PROGRAMLINE* before) {
    g_data.program = program;
    g_data.line = before ? before : (program ? reinterpret_cast<PROGRAMLINE*>(program->lines.first) : nullptr);
    g_data.bound.clear();
    g_data.offset = 0;
}

// The DATA statement that begins at or after p in one line's text, or null.
// The text may be bound or only crunched: the walk reads it element by
// element and binds nothing, so procedure headers and declarations it passes
// declare nothing. Every step moves on, so the walk ends with the line.
const char* data_statement_from(const char* p) {
    for (;;) {
        const auto c = static_cast<uint8_t>(*p);
        if (c == ':' || c == ' ') {
            ++p;
            continue;
        }
        if (c == kIndentCode) {
            // An indent code takes two bytes unless the next byte ends the text, so the walk never
            // steps past the terminator.
            p += p[1] ? 2 : 1;
            continue;
        }
        if (c == 0) return nullptr;
        if (token_at(p) == TK_DATA) return p;
        // When statement_end cannot move forward, next_element takes at least one step, which
        // keeps the walk going.
        const char* end = statement_end(p);
        // The walk stops before ELSE: the branch after it is a statement of its own.
        p = end > p ? end : next_element(p);
    }
}

// The position of the next DATA item; 18 at the end of the program. Lines
// are searched as crunched; only the line holding the DATA statement found
// is bound, as the run loop binds it.
const char* next_data_item() {
    DataPointer& d = g_data;
    // A different running program rewinds DATA to that program's start. This leaves bound empty,
    // so the line search below runs.
    if (d.program != g_run.program) data_to_start(g_run.program, nullptr);
    const char* p = d.bound.c_str() + d.offset;
    // A comma means another item of the same DATA statement, which starts just after it.
    if (*p == ',') return p + 1;
    if (*p) {
        // Otherwise the statement just read is finished. A later DATA statement on the same line
        // is sought before moving to the next lines.
        p = statement_end(p);
        if (*p && (p = data_statement_from(p))) return p + 2;
    }
    for (PROGRAMLINE* line = d.line ? reinterpret_cast<PROGRAMLINE*>(d.line->link.next) : nullptr; line;
         line = reinterpret_cast<PROGRAMLINE*>(line->link.next)) {
        // Lines are tested crunched, after their label. Only a line that holds DATA is bound.
        if (!data_statement_from(skip_label(line->text))) continue;
        d.line = line;
        d.bound.clear();
        d.offset = 0;
        char buffer[kLineBufferSize];
        uint16_t length = 0;
        if (uint16_t err = bind_line(line->text, buffer, sizeof buffer, 3, &length)) RAISEERROR(err);
        d.bound.assign(buffer, length);
        if ((p = data_statement_from(d.bound.c_str()))) return p + 2;
    }
    // Running past the last line clears the bound text, so no later READ resumes inside it, and
    // then raises out of data.
    d.bound.clear();
    d.offset = 0;
    RAISEERROR(qx::msg::kOutOfData);
}

// GET's storing of a key (-1: none): true when the key was taken.
bool store_key(FIELDREC* field, VARRECORD* variable, uint32_t element, bool numeric, int32_t key) {
    // A numeric target takes only a digit. Key '7' stores 7 and returns true, while 'A' stores 0
    // and returns false, so WAIT with a reference keeps waiting.
    if (numeric) {
        const bool digit = key >= '0' && key <= '9';
        DMLVALUE v{};
        v.type = DML_INTEGER;
        v.v.i16 = static_cast<int16_t>(digit ? key - '0' : 0);
        store_target_value(field, variable, element, v);
        return digit;
    }
    // With no key (-1), a text target gets empty text and the result is false.
    const std::string text = key < 0 ? std::string() : key_code_text(static_cast<uint16_t>(key));
    store_target_text(field, variable, element, text.data(), static_cast<uint16_t>(text.size()));
    return key >= 0;
}

void run_pending_events() {
    // Runs queued events until POLLEVENTS returns zero or less.
    while (POLLEVENTS() > 0) {
    }
}

// Timer 7 of a timed wait, in pieces of at most 65535 ms.
struct WaitTimer {
    // running is false when there is no frame window or SetTimer fails. expired then compares the
    // tick count with the deadline alone.
    bool running = false;
    uint32_t due = 0;       // tick count when the piece ends
    uint32_t deadline = 0;  // tick count when the wait ends

    void start(uint32_t ms) {
        deadline = qxplat::GetTickCount() + ms;
        arm(wait_piece(ms, true));
    }
    void arm(uint32_t piece) {
        due = qxplat::GetTickCount() + piece;
        running = HWNDFRAME && qxplat::SetTimer(HWNDFRAME, FRAME_TIMER_WAIT, piece, nullptr);
    }
    void stop() {
        if (running && HWNDFRAME) qxplat::KillTimer(HWNDFRAME, FRAME_TIMER_WAIT);
        running = false;
    }
    // After a turn of the loop: true when the wait's time is over.
    bool expired() {
        const uint32_t now = qxplat::GetTickCount();
        // Differences are taken as signed 32-bit values, so the comparisons still hold when the
        // tick count wraps around.
        if (!running) return int32_t(now - deadline) >= 0;
        if (int32_t(now - due) < 0) return false;
        stop();
        if (int32_t(now - deadline) >= 0) return true;
        // The piece ended before the deadline, so the next piece is armed for what is left, at
        // most 65535 ms.
        arm(wait_piece(deadline - now, false));
        return false;
    }
};

// The message loop's results that end a wait for the options.
bool wait_satisfied(uint16_t result, uint16_t options) {
    switch (result) {
        // Each message loop result ends the wait only when its option bit was asked for. Any other
        // result, the timer's included, does not; timed waits end through WaitTimer::expired.
        case MLR_MENUCHOICE: return options & WAITF_MENU;
        case MLW_CLICK: return options & WAITF_MOUSE;
        case MLW_KEY: return options & WAITF_KEY;
        case MLW_NAV: return options & WAITF_PANEL;
        case MLW_LOCK: return options & WAITF_UPDATE;
        case MLW_ICON: return options & WAITF_ICON;
        default: return false;
    }
}

// WAIT followed by a reference: until a key is taken.
void wait_for_key() {
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    // A nonzero result from PARSEVARREF marks a numeric target.
    const bool numeric = PARSEVARREF(&field, &variable, &element) != 0;
    if (!ATSTMTEND()) RAISEERROR(qx::msg::kInvalidStatementEnding);
    for (;;) {
        while (shell().key_buffer_count() == 0) {
            // The high 16 bits of the mode carry the option bits given to the message loop.
            shell().message_loop(MLM_PROGRAM | (uint32_t(MLW_KEY) << 16));
            run_pending_events();
        }
        // The loop repeats whenever store_key refuses the key, so a numeric target waits until a
        // digit arrives.
        if (store_key(field, variable, element, numeric, shell().take_buffered_key())) return;
    }
}

// ASK's field edited in place in the current window's text area by the
// text area's line editor: other messages go through the message loop, a
// break stops the program when the break mask lets it.
std::string edit_text_line(uint16_t length) {
    std::string text;
    WINDOWCONTEXT* w = current_window();
    if (!w) return text;
    // The field starts at the caret column as it stands on entry. The same string is passed back
    // on each call, so editing resumes where it stopped after a message is handled.
    const uint16_t column = w->text.caret_column;
    for (;;) {
        const uint16_t code = qx::editors::edit_text_area_field(w, column, length, &text);
        if (code == KEY_OTHER_MESSAGE) {
            shell().message_loop(MLM_PROGRAM);
            run_pending_events();
            continue;
        }
        if (code == KEY_BREAK) {
            // A break ends the program only when bit 0 of the break mask is set. Otherwise editing
            // goes on.
            if (g_run.break_mask & 0x01) RAISEERROR(qx::msg::kBreak);
            continue;
        }
        // Keys that stay on the line (join, delete a word, a block, paste).
        if (code == 1 || code == 6 || code == 441 || code == 449) continue;
        // Any other key ends the field, and the text as edited is returned.
        return text;
    }
}

struct KeyName {
    uint16_t code;
    const char* name;
};
// Key names, searched one by one in key_code_text for codes that have neither a character nor a
// function key name or text.
constexpr KeyName kKeyNames[] = {
    {431, "Ctrl+Tab"},   {432, "Ctrl+Shift+Tab"}, {433, "Left"},       {434, "Right"},      {435, "Up"},
    {436, "Down"},       {437, "PgUp"},           {438, "PgDn"},       {439, "Ctrl+PgUp"},  {440, "Ctrl+PgDn"},
    {441, "Del"},        {442, "End"},            {443, "Shift+Tab"},  {444, "Ins"},        {445, "Home"},
    {450, "Ctrl+Down"},  {451, "Ctrl+Up"},        {452, "Shift+PgUp"}, {453, "Shift+PgDn"}, {454, "Ctrl+Left"},
    {455, "Ctrl+Right"}, {456, "Ctrl+End"},       {459, "Break"},
};

// The prefix of a function key's group: Shift, Ctrl, Ctrl+Shift, Alt+Shift.
std::string function_key_name(uint16_t code) {
    // Codes 464 to 513 form five groups of ten. Code 475 gives group 1 and n 2, so group 1's
    // prefix string followed by "F2". Code 464 gives a plain "F1".
    const int group = (code - 464) / 10;
    const int n = (code - 464) % 10 + 1;
    static const uint16_t kPrefixes[4][2] = {{0, 0}, {21307, 0}, {21308, 0}, {21308, 21307}};
    std::string name;
    // Group 4's prefix joins two strings and does not come from the table.
    if (group == 4) name = qx::load_oem_string(21309) + qx::load_oem_string(21307);
    else
        for (uint16_t id : kPrefixes[group])
            if (id) name += qx::load_oem_string(id);
    return name + "F" + std::to_string(n);
}

}  // namespace

// Splits a wait into timer pieces of at most 65535 ms. The first piece takes the remainder so that
// every later piece is full: 150000 ms gives 18930, then 65535 and 65535. A remainder of 0 gives a
// full first piece. Later pieces are what is left, capped at 65535.
uint32_t wait_piece(uint32_t remaining, bool first) {
    if (!first) return remaining > 65535u ? 65535u : remaining;
    const uint32_t piece = remaining % 65535u;
    return piece ? piece : 65535u;
}

void restore_data() { data_to_start(g_run.program, nullptr); }

// Rewinds DATA to the running program's start and empties the key buffer.
void reset_run_input() {
    restore_data();
    shell().clear_key_buffer();
}

std::string key_code_text(uint16_t code) {
    // A code below 256 is the character itself.
    if (code < 256) return std::string(1, static_cast<char>(code));
    // Codes 474 to 513 first try the function key text at index code - 473, which is 1 to 40. If
    // there is none, they fall through to the key's name.
    if (code >= 474 && code <= 513)
        if (const char* text = function_key_text(code - 473)) return text;
    if (code >= 464 && code <= 513) return function_key_name(code);
    for (const KeyName& k : kKeyNames)
        if (k.code == code) return k.name;
    // A code with no name becomes its decimal number.
    return std::to_string(code);
}

}  // namespace qx::interp

using namespace qx::interp;

// Returns the wait in milliseconds and sets *deadline to the file clock's time now plus that wait.
// The credits words wait 1000 ms and IT waits 500 ms. Otherwise the expression is a number of
// seconds (integer, long, date, or float truncated to whole milliseconds), or a time of day, as a
// time value or as text, to wait until.
int32_t EVALWAITTIME(int32_t* deadline) {
    int32_t now = 0;
    FILEGETTIME(&now);
    *deadline = now;
    int32_t ms = 0;
    if (at_credits_words()) {
        show_credits(shell().unattended());
        ms = 1000;
    } else if (TESTKEYWORD(TK_IT)) {
        shell().show_splash();
        ms = 500;
    } else {
        const char* at = g_run.pointer;
        g_run.pointer = EVALEXPR(g_run.pointer);
        DMLVALUE& v = *g_eval.sp;
        double x = 0;
        switch (v.type & static_cast<uint16_t>(~DML_TRANSIENT)) {
            case DML_INTEGER: x = v.v.i16 * 1000.0; break;
            case DML_LONG:
            case DML_DATE: x = v.v.i32 * 1000.0; break;
            case DML_FLOAT: x = std::trunc(v.v.real * 1000.0); break;
            case DML_TIME:
            case DML_TEXT: {
                int32_t at_time = v.v.i32;
                if (v.type == DML_TEXT) {
                    const std::string s(v.v.str.text, v.v.str.len);
                    DATEFORMAT format = current_date_format();
                    format.tflags |= DF_TIME;
                    if (uint16_t err = FILEPARSETIME(s.c_str(), &format, &session_date_names(), &at_time, 1)) {
                        // The pointer goes back to the expression so the error is reported there.
                        g_run.pointer = at;
                        RAISEERRORTEXT(s.c_str(), err);
                    }
                }
                // A time of day gives the milliseconds until it. At 23:00 (82800000) a target of
                // 01:00 (3600000) gives -79200000; adding a day gives 7200000, two hours.
                x = static_cast<double>(at_time) - now;
                if (x < 0) x += kDay;
                break;
            }
            default: RAISEERROR(qx::msg::kInvalidNumericParameter);
        }
        // Negative values, values over a day, and NaN raise. For example, 90000 seconds is
        // 90000000 ms, which is more than a day.
        if (!(x >= 0 && x <= kDay)) RAISEERROR(qx::msg::kInvalidNumericParameter);
        ms = static_cast<int32_t>(x);
    }
    *deadline += ms;
    return ms;
}

int32_t INPUTPOSITION(void) {
    if (!g_channels.in) RAISEERROR(qx::msg::kInputFileNotOpen);
    uint32_t position = 0;
    // A zero-byte seek from origin 1 reports the current position into position without moving it.
    if (uint16_t err = BUFSEEK(g_channels.in, 0, 1, &position)) {
        set_last_dos_error(err);
        RAISEERROR(qx::msg::kProblemPositioningInDataFile);
    }
    return static_cast<int32_t>(position);
}

// At run time DATA's items are skipped. Only READ reads them, through g_data.
void STMTDATA(void) { g_run.pointer = statement_end(g_run.pointer); }

void STMTREAD(void) {
    RunState& r = g_run;
    for (;;) {
        FIELDREC* field = nullptr;
        VARRECORD* variable = nullptr;
        uint32_t element = 0;
        const char* named = r.pointer;
        PARSEVARREF(&field, &variable, &element);
        // An item may call a procedure that removes the variable.
        const HeldVariable held = variable ? hold_variable(variable, named) : HeldVariable{};
        // The item is found only after the target is parsed and held, and it is evaluated in the
        // bound copy of its line.
        const char* item = next_data_item();
        const char* after = EVALEXPR(item);
        // Saving the offset lets the next item resume after this one. Reading A from "DATA 1,2"
        // leaves the offset at the comma, so the next READ gets 2.
        g_data.offset = static_cast<size_t>(after - g_data.bound.c_str());
        store_target_value(field, held_variable(held), element, *g_eval.sp);
        // Each further target after a comma takes the next item.
        if (*r.pointer != ',') break;
        ++r.pointer;
    }
}

void STMTRESTORE(void) {
    if (ATSTMTEND()) {
        restore_data();
        return;
    }
    PROGRAMLINE* label = FINDLABEL(g_run.program, LABEL_LINE);
    if (!label) UNDEFINEDNAMEERROR(LABEL_LINE);
    // Starting from the line before the label makes the label's own line the first one searched
    // for DATA.
    data_to_start(g_run.program, reinterpret_cast<PROGRAMLINE*>(label->link.prev));
}

void STMTGET(void) {
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    const bool numeric = PARSEVARREF(&field, &variable, &element) != 0;
    // One turn of the message loop lets keys reach the buffer. GET then stores whatever key is
    // there, or none, without waiting.
    shell().message_loop(MLM_PROGRAM);
    store_key(field, variable, element, numeric, shell().take_buffered_key());
}

void STMTWAIT(void) {
    RunState& r = g_run;
    // A bare WAIT returns at once.
    if (ATSTMTEND()) return;
    const uint16_t first = token_at(r.pointer);
    // When a reference comes first, WAIT waits for a key and stores it into that target.
    if (first == kRefVariable || first == kRefField || first == kRefQualField) {
        wait_for_key();
        return;
    }
    uint16_t options = 0;
    bool timed = false;
    int32_t ms = 0;
    bool panel_on = false;
    while (!ATSTMTEND()) {
        int size = 0;
        const uint16_t word = token_at(r.pointer, &size);
        if (!word) break;
        r.pointer += size;
        switch (word) {
            case TK_FOR: {
                int32_t deadline = 0;
                ms = EVALWAITTIME(&deadline);
                timed = true;
                break;
            }
            case TK_KEY: options |= WAITF_KEY; break;
            // OR only separates the conditions.
            case TK_OR: break;
            case TK_MENU: options |= WAITF_MENU; break;
            case TK_MOUSE: options |= WAITF_MOUSE; break;
            case TK_PANEL:
                options |= WAITF_PANEL;
                // PANEL OFF skips panel_waiting but still lets panel results end the wait.
                if (TESTKEYWORD(TK_OFF)) panel_on = false;
                else panel_on = true;
                if (TESTKEYWORD(TK_LOCK)) options |= WAITF_LOCK;
                break;
            case TK_UPDATE: options |= WAITF_UPDATE; break;
            case TK_ICON: options |= WAITF_ICON; break;
            default:
                // The pointer backs up so the error is reported at the word.
                r.pointer -= size;
                if (word == kRefVariable || word == kRefField || word == kRefQualField || word == kRefLateBound)
                    RAISEERROR(qx::msg::kInvalidStatementEnding);
                RAISEKEYWORDERROR(word, qx::msg::kMisplacedCommand);
        }
    }
    WaitTimer timer;
    // FOR with 0 ms, for example a time equal to now, starts no timer. The loop below runs the
    // message loop once and then ends.
    if (timed && ms > 0) {
        timer.start(static_cast<uint32_t>(ms));
        options |= WAITF_TIMER;
    }
    const uint16_t old_mask = g_wait_mask;
    g_wait_mask = options;
    if (panel_on) shell().panel_waiting(true);
    // Waits that can be ended with the mouse show the normal cursor.
    if (options & (WAITF_MENU | WAITF_MOUSE | WAITF_ICON | WAITF_PANEL)) shell().normal_cursor();
    try {
        for (;;) {
            const uint16_t result = shell().message_loop(MLM_PROGRAM | (uint32_t(options) << 16));
            if (timed && ms == 0) break;
            if (timed && timer.expired()) break;
            if (wait_satisfied(result, options)) break;
            run_pending_events();
            if (r.debugger_active) debugger_refresh();
            // With no options and no timer, the loop ends after one turn.
            if (!options) break;
        }
    } catch (...) {
        timer.stop();
        g_wait_mask = old_mask;
        if (panel_on) shell().panel_waiting(false);
        throw;
    }
    timer.stop();
    g_wait_mask = old_mask;
    if (panel_on) shell().panel_waiting(false);
    // Only the normal exit updates the stop button and runs the events the wait left queued.
    shell().update_stop_button();
    run_pending_events();
}

void STMTASK(void) {
    RunState& r = g_run;
    uint16_t length = 0;
    // The prompt parts are read up to the ';': '@' places the cursor, '&' sets the field length,
    // ',' separates parts, and text expressions are printed.
    while (*r.pointer != ';') {
        if (ATSTMTEND()) RAISEERROR(qx::msg::kInvalidParameter);
        if (*r.pointer == '@') {
            ++r.pointer;
            STMTLOCATE();
        } else if (*r.pointer == '&') {
            ++r.pointer;
            length = static_cast<uint16_t>(EVALNUMARG(255));
        } else if (*r.pointer == ',') {
            ++r.pointer;
        } else {
            const char* at = r.pointer;
            r.pointer = EVALEXPR(r.pointer);
            // Only text prompts are allowed. The pointer goes back so the error is reported at the
            // expression.
            if (g_eval.sp->type != DML_TEXT) {
                r.pointer = at;
                RAISEERROR(qx::msg::kInvalidParameter);
            }
            const DMLVALUE& v = *g_eval.sp;
            for (uint16_t i = 0; i < v.v.str.len; ++i) screen_put_char(v.v.str.text[i]);
        }
    }
    ++r.pointer;
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    PARSEVARREF(&field, &variable, &element);
    WINDOWCONTEXT* w = current_window();
    const uint16_t column = w ? w->text.caret_column : 0;
    const uint16_t room = column < kTextColumns ? static_cast<uint16_t>(kTextColumns - column) : 0;
    // Zero, or a length over the room left, takes all the room. With the caret at 200 and &100,
    // the field is 72 characters.
    if (length == 0 || length > room) length = room;
    const std::string text = edit_text_line(length);
    store_target_text(field, variable, element, text.data(), static_cast<uint16_t>(text.size()));
    // The answer line ends with a carriage return and line feed.
    screen_put_char('\r');
    screen_put_char('\n');
}

void STMTINPUT(void) {
    RunState& r = g_run;
    Channels& ch = g_channels;
    if (!ch.in) RAISEERROR(qx::msg::kInputFileNotOpen);
    // The default mode is IL_COMMA. LINE, or & n with n > 0, sets mode 0. & n also sets the
    // maximum to n + 1, so & 80 gives 81.
    uint16_t mode = IL_COMMA;
    uint16_t maximum = 0;
    if (*r.pointer == '&') {
        ++r.pointer;
        const int16_t n = EVALNUMARG(4000);
        TESTCOMMA();
        if (n > 0) {
            mode = 0;
            maximum = static_cast<uint16_t>(n + 1);
        }
    } else if (TESTKEYWORD(TK_LINE)) {
        mode = 0;
    }
    TESTCOMMA();
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    PARSEVARREF(&field, &variable, &element);
    const int16_t got = INPUTLINE(g_text_buffer, maximum, mode, nullptr);
    // input_ended becomes -1 when INPUTLINE returns 0. The text stored is got - 1 characters long,
    // so a result of 6 stores 5.
    ch.input_ended = got == 0 ? -1 : 0;
    store_target_text(field, variable, element, g_text_buffer, got > 0 ? static_cast<uint16_t>(got - 1) : 0);
}

void STMTPOSITION(void) {
    if (!g_channels.in) RAISEERROR(qx::msg::kInputFileNotOpen);
    // The offset is sought from origin 0. A failed seek records the error code and raises a
    // positioning error.
    const int32_t offset = EVALLONGARG(0);
    uint32_t position = 0;
    if (uint16_t err = BUFSEEK(g_channels.in, offset, 0, &position)) {
        set_last_dos_error(err);
        RAISEERROR(qx::msg::kProblemPositioningInDataFile);
    }
}

namespace qx::interp {

// The POSITION operand: the input file's byte offset.
uint16_t position_operand(EVALCONTEXT*, const char**, DMLVALUE* value) {
    int32_t position = 0;
    // catch_errors turns an error raised by INPUTPOSITION into a returned code, so the evaluator
    // receives the error number instead of an exception. On success the position is stored as a
    // long.
    if (uint16_t err = catch_errors(TRAP_CALLBACK, [&] { position = INPUTPOSITION(); })) return err;
    value->type = DML_LONG;
    value->v.i32 = position;
    return 0;
}

}  // namespace qx::interp

