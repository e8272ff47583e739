// The control stacks (return frames, WHILE frames, FOR frames), jumps, the
// texts run by EXECUTE, and the label index of a program.
#include <cstring>
#include <memory>
#include <vector>

#include "interp/lineform.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/flowstate.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "qx/catalogue.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/util_sortarray.h"
#include "qx/util_string.h"
#include "interp/shellport.h"
#include "interp/seams.h"

namespace qx::interp {

namespace flowstate {
// Return frames live in this fixed array; g_run.flow_depth counts the used ones from index 0, the
// newest at flow_depth - 1.
FLOWFRAME g_frames[kMaxReturnFrames];
// Number of used entries of g_whiles; push_while and pop_while keep it between 0 and
// kMaxWhileFrames.
uint16_t g_while_count = 0;
// FOR frames have no fixed capacity here; for_depth is the vector's size.
std::vector<FORFRAME> g_fors;
// Counts the label indexes built: a remembered lookup holds only while no
// index was built since (an edit frees a program's index, and the next
// lookup builds it again).
uint32_t g_label_indexes_built = 0;
}  // namespace flowstate

namespace {

using flowstate::g_frames;
using flowstate::g_fors;
using flowstate::g_label_indexes_built;
using flowstate::g_while_count;

// Fixed stack of WHILE frames; pushing onto a full stack raises the nesting error.
WHILEFRAME g_whiles[kMaxWhileFrames];

// A text run by EXECUTE: a head sentinel line and the text's line.
struct ExecRecord {
    // After STMTEXECUTE it holds an empty-named head sentinel node, then one node with the
    // crunched text.
    LISTHEAD lines{};
    // The line holding the EXECUTE; null when that EXECUTE started the run, and then
    // EXECTEXTRETURN answers 0 and returns to no line.
    PROGRAMLINE* return_line = nullptr;
};
// Nested executed texts, the newest at the back; ISEXECLINE and EXECLINEOWNER look only at the
// back.
std::vector<std::unique_ptr<ExecRecord>> g_execs;
SUBHEAP g_exec_heap = 0;

// Deletes the record's nodes and erases it from g_execs, which destroys the record, so callers
// read return_line before calling.
void drop_exec(ExecRecord* record) {
    if (record->lines.first) {
        while (record->lines.first) LISTDELETE(&record->lines, record->lines.first);
    }
    for (auto it = g_execs.begin(); it != g_execs.end(); ++it) {
        if (it->get() == record) {
            g_execs.erase(it);
            return;
        }
    }
}

// The comparisons of the label index: a label ends below '0' or at ':', a
// procedure name at '('.
int label_compare(const char* entry, const char* key) {
    const auto* e = reinterpret_cast<const uint8_t*>(entry);
    const auto* k = reinterpret_cast<const uint8_t*>(key);
    for (;; ++e, ++k) {
        // An entry byte below '0' or a ':' counts as its end, and a key also ends at 0xFF: entry
        // "LOOP1: PRINT" and key "LOOP1 GOTO" both end after LOOP1 and compare equal.
        const int ev = (*e < 0x30 || *e == 0x3A) ? 0 : *e;
        const int kv = (*k < 0x30 || *k == 0x3A || *k == 0xFF) ? 0 : *k;
        // Stops at the entry's end or the first difference: entry "LOOP" against key "LOOP1" gives
        // 0 - '1', below zero.
        if (ev == 0 || ev != kv) return ev - kv;
    }
}
int name_compare(const char* entry, const char* key) {
    const auto* e = reinterpret_cast<const uint8_t*>(entry);
    const auto* k = reinterpret_cast<const uint8_t*>(key);
    for (;; ++e, ++k) {
        // Only '(' and NUL end a name here, so blanks and type characters count: "CALC%(" matches
        // key "CALC%(1)" but not "CALC(".
        const int ev = *e == 0x28 ? 0 : *e;
        const int kv = *k == 0x28 ? 0 : *k;
        if (ev == 0 || ev != kv) return ev - kv;
    }
}

// Letters and digits as NATCLASSTABLE classes them; a line starting with one is keyed as a label.
bool is_label_char(uint8_t c) { return NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT); }

// The start of the procedure name of a SUB or FUNCTION line, or null.
const char* procedure_name_of(const char* text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    // A SUB or FUNCTION keyword at the line's start, stored as two lead bytes and the token less
    // 256; a name that begins with another token is not taken.
    if (s[0] == kTokenLead && s[1] == kTokenLead && (s[2] == TK_SUB - 256 || s[2] == TK_FUNCTION - 256) &&
        s[3] != kTokenLead)
        return text + 3;
    return nullptr;
}

uint16_t build_label_index(PROGRAMRECORD* program) {
    static SUBHEAP heap = 0;
    // One heap, made on first use, holds the indexes of every program.
    if (!heap && SUBHEAPCREATE(&heap, 4000, 0)) return qx::msg::kInsufficientMemory;
    SORTARRAY* index = nullptr;
    if (SORTARRCREATE(&index, SORTKIND_LABEL, heap)) return qx::msg::kInsufficientMemory;
    for (PROGRAMLINE* line = first_program_line(program); line;
         line = reinterpret_cast<PROGRAMLINE*>(line->link.next)) {
        const char* key = nullptr;
        // Every line starting with a letter or digit goes in under its whole text; label_compare
        // ends that key at its first blank or ':'.
        if (is_label_char(static_cast<uint8_t>(line->text[0]))) key = line->text;
        else key = procedure_name_of(line->text);
        if (!key || !*key) continue;
        // Each entry is placed in the order of its own kind and the array goes back to label
        // order, so one array holds two orders and a search in one order can miss an entry placed
        // by the other.
        index->kind = procedure_name_of(line->text) ? SORTKIND_NAME : SORTKIND_LABEL;
        const uint16_t err = SORTARRINSERT(&index, key);
        index->kind = SORTKIND_LABEL;
        // A duplicate key is no error; any other failure frees the partial index and leaves the
        // program without one.
        if (err && err != SORTARR_DUPLICATE) {
            SORTARRFREE(index);
            return qx::msg::kInsufficientMemory;
        }
    }
    program->lines.key_index = index;
    // Bumping the count makes every lookup kept in a line form under the old count stale.
    ++g_label_indexes_built;
    return 0;
}

// The line that holds the text at entry.
PROGRAMLINE* line_of_entry(PROGRAMRECORD* program, const char* entry) {
    // Index entries point into line texts, so the owner is the line whose text range, terminator
    // included, holds the pointer; found by a linear walk.
    for (PROGRAMLINE* line = first_program_line(program); line;
         line = reinterpret_cast<PROGRAMLINE*>(line->link.next))
        if (entry >= line->text && entry <= line->text + line->length) return line;
    return nullptr;
}

}  // namespace

// --- Stacks ------------------------------------------------------------------

uint16_t while_depth() { return g_while_count; }
uint16_t for_depth() { return static_cast<uint16_t>(g_fors.size()); }

void drop_loops(uint16_t while_count, uint16_t for_count) { flowstate::drop_loops(while_count, for_count); }

void push_return_frame(uint16_t code, const char* return_position, PROGRAMRECORD* caller) {
    flowstate::push_frame(code, return_position, caller);
}

uint16_t newest_frame_code() { return flowstate::newest_code(); }

bool program_in_frames(const PROGRAMRECORD* program) {
    // Only slots 0 to flow_depth - 1 are live; what higher slots still hold is ignored.
    for (uint16_t i = 0; i < g_run.flow_depth; ++i)
        if (g_frames[i].program == program) return true;
    return false;
}

// A typed command line is not a program line: a frame made while no program
// ran keeps the crunched command to restore it on return.
void keep_command_of_newest_frame() {
    // All kLineBufferSize bytes are copied, not just up to a NUL, so POPRETURNFRAME can put the
    // buffer back byte for byte; a non-empty command marks the frame as a typed command's.
    if (g_run.flow_depth) g_frames[g_run.flow_depth - 1].command.assign(g_run.line_buffer, kLineBufferSize);
}

void jump_to_line(PROGRAMLINE* target) { flowstate::jump(target); }

namespace {

[[noreturn]] void raise_binding_error(uint16_t err) {
    const char* text = QXGETERRORTEXT();
    // An empty error text is passed on as null.
    RAISEERRORTEXT(text && text[0] ? text : nullptr, err);
}

}  // namespace

void crunch_current(PROGRAMLINE* line) {
    RunState& r = g_run;
    // The line becomes current before binding, so it stays current when binding raises.
    r.line = line;
    const uint16_t err = bind_stored_line(line);
    if (err) raise_binding_error(err);
}

uint16_t bind_line_again(const PROGRAMLINE* line, uint16_t rest) {
    if (!rest) return bind_stored_line(line);
    // The text from rest on, as it was bound when a forward scan stopped
    // there; the line's text may have been edited since: no byte past it is
    // read.
    const char* from = line->text + (rest <= line->length ? rest : line->length);
    char text[kLineBufferSize];
    const size_t n = std::strlen(from);
    // The text with its NUL must fit in kLineBufferSize; the error text is emptied so the error is
    // raised without one.
    if (n >= sizeof text) {
        QXGETERRORTEXT()[0] = 0;
        return qx::msg::kStringTooLong;
    }
    std::memcpy(text, from, n + 1);
    uint16_t length = 0;
    if (const uint16_t err = bind_line(text, g_run.line_buffer.write(), kLineBufferSize, EXV_ALL_FILES, &length))
        return err;
    // Records rest for this buffer, so buffer_holds later recognises the same binding.
    put_buffer_rest(line, rest);
    return 0;
}

void bind_rest_of_line(const PROGRAMLINE* line, uint16_t rest) {
    if (const uint16_t err = bind_line_again(line, rest)) raise_binding_error(err);
}

void crunch_current(PROGRAMLINE* line, uint16_t rest) {
    g_run.line = line;
    if (const uint16_t err = bind_line_again(line, rest)) raise_binding_error(err);
}

void continue_here() {
    RunState& r = g_run;
    const char* const buffer = r.line_buffer;
    // Nothing to do when the pointer already lies in the line buffer or rests on a NUL.
    if ((r.pointer >= buffer && r.pointer < buffer + kLineBufferSize) || *r.pointer == 0) return;
    // The scan stopped in the stored text of its current line, behind a keyword.
    const PROGRAMLINE* line = r.line;
    // Example: a scan that stopped 12 bytes into the stored text binds the text from offset 12,
    // and the pointer restarts at the buffer's start.
    bind_rest_of_line(line, static_cast<uint16_t>(r.pointer - line->text));
    r.pointer = r.line_buffer;
}

WHILEFRAME* newest_while() { return g_while_count ? &g_whiles[g_while_count - 1] : nullptr; }

void push_while(const char* condition) {
    if (g_while_count >= kMaxWhileFrames) RAISEERROR(qx::msg::kNestingDepthExceeded);
    // Stores statement_counter - 1, the convention POPRETURNFRAME reverses with index + 1, and the
    // line's buffer_rest so the loop head can be bound again the same way.
    g_whiles[g_while_count++] = WHILEFRAME{g_run.line, static_cast<uint8_t>(g_run.statement_counter - 1), condition,
                                          g_run.procedure_depth, buffer_rest(g_run.line)};
}

void pop_while() {
    // Popping an empty stack does nothing.
    if (g_while_count) --g_while_count;
}

std::vector<FORFRAME>& for_frames() { return g_fors; }

void forget_loop_counter(const VARRECORD* variable) {
    for (FORFRAME& f : g_fors)
        if (f.variable == variable) f.variable = nullptr;
}

// --- Labels ------------------------------------------------------------------

void invalidate_label_index(PROGRAMRECORD* program) {
    // The next find_label_key builds a fresh index, which bumps the build count.
    if (program && program->lines.key_index) {
        SORTARRFREE(program->lines.key_index);
        program->lines.key_index = nullptr;
    }
}

namespace {

// The characters of key that the label or procedure name at entry matched.
size_t matched_length(const char* entry, const char* key, bool procedure) {
    size_t n = 0;
    // Example: entry "LOOP1: X" with key "LOOP1 GOTO" gives 5; for a procedure, entry "CALC(A)"
    // with key "CALC(1)" gives 4.
    const char stop = procedure ? '(' : ':';
    while (entry[n] && entry[n] != stop && key[n] == entry[n] && (procedure || static_cast<uint8_t>(entry[n]) >= 0x30))
        ++n;
    return n;
}

// The key compares equal to the entry in the order the index was searched in.
bool same_label(const KeptLabel& f, const char* key) {
    // A mode other than exactly LABEL_PROCEDURE compares the way the index was searched: name
    // order when its procedure bit is set, label order otherwise.
    if (f.mode != LABEL_PROCEDURE)
        return (f.mode & LABEL_PROCEDURE) ? name_compare(f.entry, key) == 0 : label_compare(f.entry, key) == 0;
    // A procedure entry matched its whole name, which holds no '(' and no NUL.
    for (size_t i = 0; i < f.matched; ++i)
        if (f.entry[i] != key[i]) return false;
    // Example: a kept entry CALC with matched 4 equals key "CALC(1)" or "CALC", but not "CALCX".
    return key[f.matched] == '(' || key[f.matched] == 0;
}

// The lookup of key the running line kept, or null.
const KeptLabel* kept_label(const PROGRAMRECORD* program, const SORTARRAY* index, const char* key, uint16_t mode) {
    // Kept lookups hang on the running line's form; there are none without a current line.
    const LineForm* form = g_run.line ? form_of(g_run.line) : nullptr;
    if (!form || !form->labels) return nullptr;
    // A kept answer holds only for the same program, index pointer, build count and mode; the
    // count catches an index freed and rebuilt at the same address.
    for (const KeptLabel& f : form->labels->way)
        if (f.program == program && f.index == index && f.built == g_label_indexes_built && f.mode == mode &&
            same_label(f, key))
            return &f;
    return nullptr;
}

// Keeps a lookup the index answered in the running line's form.
void keep_label(const KeptLabel& found) {
    // Without a running line there is no form to keep the answer in.
    if (!g_run.line) return;
    LineForm& form = own_form(g_run.line);
    if (!form.labels) form.labels = new KeptLabels{};
    KeptLabels& kept = *form.labels;
    KeptLabel* way = nullptr;
    // The first slot that is empty or from an older build is reused; otherwise slots are
    // overwritten in turn through next modulo kKeptLabelsPerLine.
    for (KeptLabel& f : kept.way)
        if (!way && (!f.program || f.built != g_label_indexes_built)) way = &f;
    if (!way) way = &kept.way[kept.next++ % kKeptLabelsPerLine];
    *way = found;
    way->words[0] = way->words[1] = way->masks[0] = way->masks[1] = 0;
    // For a procedure name of at most 15 bytes, words get its bytes zero-padded to 16 and masks
    // cover the name plus one byte: "CALC" gives four bytes then zeros, and five 0xFF mask bytes;
    // other answers keep both zero.
    if (found.mode == LABEL_PROCEDURE && found.matched <= 15) {
        uint8_t bytes[16] = {}, mask[16] = {};
        std::memcpy(bytes, found.entry, found.matched);
        std::memset(mask, 0xFF, found.matched + 1);
        std::memcpy(way->words, bytes, sizeof bytes);
        std::memcpy(way->masks, mask, sizeof mask);
    }
}

}  // namespace

PROGRAMLINE* find_label_key(PROGRAMRECORD* program, const char* key, uint16_t mode, size_t* matched) {
    // The index is built on the first lookup or after invalidate_label_index; a failed build
    // raises out of memory.
    if (!program->lines.key_index && build_label_index(program)) RAISEERROR(qx::msg::kInsufficientMemory);
    SORTARRAY* index = program->lines.key_index;
    // A kept answer skips the search and reports the matched length it was stored with.
    if (const KeptLabel* found = g_fast_paths ? kept_label(program, index, key, mode) : nullptr) {
        if (matched) *matched = found->matched;
        return found->line;
    }
    // A mode with the procedure bit searches in name order; the array is put back to label order
    // afterwards, as build_label_index leaves it.
    index->kind = (mode & LABEL_PROCEDURE) ? SORTKIND_NAME : SORTKIND_LABEL;
    char* entry = nullptr;
    const uint16_t err = SORTARRFIND(index, key, &entry);
    index->kind = SORTKIND_LABEL;
    // A search error or no entry leaves no line, which sends the lookup to the line scan.
    PROGRAMLINE* line = err || !entry ? nullptr : line_of_entry(program, entry);
    bool procedure = line && procedure_name_of(line->text) == entry;
    // The index answer counts only when the entry's kind, procedure name or label, is one the mode
    // asks for.
    const bool by_index = line && (procedure ? (mode & LABEL_PROCEDURE) : (mode & LABEL_LINE));
    if (!by_index) {
        // Labels and procedure names share the index under two orders: a
        // miss is checked line by line.
        line = nullptr;
        // The scan takes the first line in program order whose procedure name or leading label
        // compares equal under its own order.
        for (PROGRAMLINE* l = first_program_line(program); l && !line;
             l = reinterpret_cast<PROGRAMLINE*>(l->link.next)) {
            const char* name = procedure_name_of(l->text);
            if (name && (mode & LABEL_PROCEDURE) && name_compare(name, key) == 0) {
                line = l;
                entry = const_cast<char*>(name);
                procedure = true;
            } else if (!name && (mode & LABEL_LINE) && is_label_char(static_cast<uint8_t>(l->text[0])) &&
                       label_compare(l->text, key) == 0) {
                line = l;
                entry = l->text;
                procedure = false;
            }
        }
        if (!line) return nullptr;
    }
    if (procedure ? !(mode & LABEL_PROCEDURE) : !(mode & LABEL_LINE)) return nullptr;
    // This length is how far FINDLABEL steps the program pointer.
    const size_t length = matched_length(entry, key, procedure);
    if (matched) *matched = length;
    // Only index answers are kept; answers of the line scan are searched again on every lookup.
    if (by_index && g_fast_paths) keep_label(KeptLabel{program, index, g_label_indexes_built, mode, entry, line, length, {}, {}});
    return line;
}

}  // namespace qx::interp

using namespace qx::interp;

uint32_t label_indexes_built() { return g_label_indexes_built; }

namespace qx::interp {
void free_part(KeptLabels* p) { delete p; }
}  // namespace qx::interp

PROGRAMLINE* PROCEDURELINE(PROGRAMRECORD* program, const char* name) {
    // A null program or a null or empty name answers null without building an index.
    if (!program || !name || !*name) return nullptr;
    return find_label_key(program, name, LABEL_PROCEDURE, nullptr);
}

void CLEARFLOWSTACKS(void) {
    // The typed-command copies of live frames are released; FOR frames go with the vector, their
    // counter variables untouched.
    for (uint16_t i = 0; i < g_run.flow_depth && i < kMaxReturnFrames; ++i) g_frames[i].command.clear();
    g_run.flow_depth = 0;
    g_while_count = 0;
    g_fors.clear();
}

uint16_t POPRETURNFRAME(uint16_t code, uint8_t recrunch) {
    RunState& r = g_run;
    // Answers 1 with no frame, or when code is non-zero and the newest frame has another code;
    // code 0 accepts any frame.
    if (!r.flow_depth) return 1;
    FLOWFRAME& f = g_frames[r.flow_depth - 1];
    if (code && f.code != code) return 1;
    if (!flowstate::program_list_holds(f.program)) {
        // The caller's program was closed (RUN, NEW): the frame only goes.
        f.command.clear();
        // Nothing is restored, and the answer is 0 as for a normal return.
        --r.flow_depth;
        return 0;
    }
    if (f.program != r.program) {
        // The caller's program becomes current before its line and pointer are restored.
        GETPROGRAM(GP_GIVEN, f.program, 0);
        debug_notify(4);
    }
    r.line = f.line;
    r.program_running = f.running;
    // The frame stored counter - 1; adding one gives the counter back.
    r.statement_counter = static_cast<uint8_t>(f.statement_index + 1);
    r.pointer = f.return_position;
    --r.flow_depth;
    if (f.command.empty()) {
        // Only a current line with a predecessor link is rebound, and only when the buffer does
        // not already hold the frame's binding; with recrunch 0 the buffer is left as it is.
        if (recrunch && r.line && r.line->link.prev && !flowstate::line_holds(f)) crunch_current(r.line, f.rest);
        return 0;
    }
    // Moved out and then cleared, so the slot's string is empty for its next push; the raw bytes
    // go back into the line buffer only when recrunch is set.
    std::string command = std::move(f.command);
    f.command.clear();
    if (recrunch) std::memcpy(r.line_buffer.write(), command.data(), kLineBufferSize);
    return 0;
}

void SETPROGRAMRUNNING(uint16_t flag) { g_run.program_running = flag; }

uint16_t EXECTEXTRETURN(void) {
    if (g_execs.empty()) return 0;
    if (!ISEXECLINE(g_run.line)) {
        // A jump has left the executed texts.
        EXECDROPALL();
        return 0;
    }
    ExecRecord* record = g_execs.back().get();
    // return_line is read before drop_exec destroys the record.
    PROGRAMLINE* back = record->return_line;
    drop_exec(record);
    if (!back) return 0;
    g_run.line = back;
    // By the jump convention the run loop goes on with the line after the EXECUTE's; STMTEXECUTE
    // requires the EXECUTE to end its line.
    g_run.pointer = "";
    return 1;
}

PROGRAMLINE* EXECLINEOWNER(PROGRAMLINE* line) {
    // Has a side effect: the newest record is dropped, so a second call answers for the next older
    // text.
    if (!g_execs.empty() && ISEXECLINE(line)) {
        ExecRecord* record = g_execs.back().get();
        PROGRAMLINE* back = record->return_line;
        drop_exec(record);
        return back;
    }
    // Otherwise the current line is answered, not the argument.
    return g_run.line;
}

void EXECDROPALL(void) {
    while (!g_execs.empty()) drop_exec(g_execs.back().get());
}

uint16_t ISEXECLINE(PROGRAMLINE* line) {
    // Only the newest text's nodes are searched, so a line of an older nested text answers 0.
    if (g_execs.empty() || !line) return 0;
    const LISTHEAD& lines = g_execs.back()->lines;
    for (LISTNODE* n = lines.first; n; n = n->next)
        if (n == &line->link) return 1;
    return 0;
}

void STMTEXECUTE(void) {
    RunState& r = g_run;
    // The value, at most 255 characters, lands in g_text_buffer, and length is its character
    // count.
    const uint16_t length = EVALSTRARG(255);
    if (length == 0) RAISEERROR(qx::msg::kInvalidParameter);
    if (*r.pointer != 0 && *r.pointer != '\'') RAISEKEYWORDERROR(TK_EXECUTE, qx::msg::kCommandMustBeAtEndOfLine);
    char text[256];
    // length + 1 copies the NUL too; at most 256 bytes, which text holds.
    std::memcpy(text, g_text_buffer, length + 1u);
    // '~' stands for a quote inside the text: EXECUTE "PRINT ~hi~" runs PRINT "hi".
    for (char* p = text; *p; ++p)
        if (*p == '~') *p = '"';
    // Texts that run EXECUTE nest no deeper than GOSUB does.
    if (g_execs.size() >= kMaxReturnFrames) RAISEERROR(qx::msg::kNestingDepthExceeded);
    const bool started = !r.program_running;
    // An EXECUTE reached while no program runs starts the run itself and leaves return_line null.
    if (started) {
        SETPROGRAMRUNNING(1);
        r.stop_line = nullptr;
    }
    if (!g_exec_heap && SUBHEAPCREATE(&g_exec_heap, 2000, 0)) RAISEERROR(qx::msg::kInsufficientMemory);
    auto record = std::make_unique<ExecRecord>();
    if (LISTINIT(&record->lines, static_cast<uint16_t>(sizeof(LISTNODE)), 0, g_exec_heap)) RAISEERROR(qx::msg::kInsufficientMemory);
    char crunched[2 * 256 + 2];
    CBCRUNCH(text, crunched, 0);
    // The empty head node is the sentinel line that becomes current; the text's node follows it.
    LISTNODE* head = shell().insert_name_node(&record->lines, nullptr, "", 0);
    // On failure the partial list is emptied before the record is freed with its unique_ptr.
    if (!head || !shell().insert_name_node(&record->lines, head, crunched, -1)) {
        while (record->lines.first) LISTDELETE(&record->lines, record->lines.first);
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    record->return_line = started ? nullptr : r.line;
    // With the head current and an empty pointer, the jump convention has the run loop step to the
    // text's line next.
    r.line = reinterpret_cast<PROGRAMLINE*>(head);
    r.pointer = "";
    g_execs.push_back(std::move(record));
}

void EXECUTETEXT(void) {
    RunState& r = g_run;
    // Static buffers, because the program pointer is left inside bound after return.
    static char crunched[2 * (kMaxText + 1) + 2];
    static char bound[kLineBufferSize];
    CBCRUNCH(g_text_buffer, crunched, 0);
    uint16_t length = 0;
    if (uint16_t err = bind_line(crunched, bound, sizeof bound, 2, &length)) {
        const char* text = QXGETERRORTEXT();
        RAISEERRORTEXT(text && text[0] ? text : nullptr, err);
    }
    r.pointer = bound;
    // An empty bound text runs nothing.
    if (*r.pointer) EXECUTESTATEMENT();
}

PROGRAMLINE* FINDLABEL(PROGRAMRECORD* program, uint16_t mode) {
    RunState& r = g_run;
    // A keyword where a name should stand raises misplaced command.
    if (const uint16_t token = token_at(r.pointer)) RAISEKEYWORDERROR(token, qx::msg::kMisplacedCommand);
    size_t matched = 0;
    PROGRAMLINE* line = find_label_key(program, r.pointer, mode, &matched);
    // On a miss the pointer stays on the name, so UNDEFINEDNAMEERROR can still read it.
    if (!line) return nullptr;
    r.pointer += matched;
    while (*r.pointer == ' ') ++r.pointer;
    return line;
}

void UNDEFINEDNAMEERROR(uint16_t mode) {
    const char* p = g_run.pointer;
    char name[64];
    size_t n = 0;
    // Up to 40 letters, digits or '_' of the name at the pointer are copied; the pointer does not
    // move.
    while (n < 40 && (is_label_char(static_cast<uint8_t>(p[n])) || p[n] == '_')) {
        name[n] = p[n];
        ++n;
    }
    // Procedure modes add the type characters and "()" when '(' follows: "CALC%(3)" gives
    // "CALC%()", at most 42 characters and the NUL in 64 bytes.
    if (!(mode & LABEL_LINE)) {
        // The procedure's type character and its argument part.
        while (n < 40 && (p[n] == '$' || p[n] == '%' || p[n] == '#' || p[n] == '!' || p[n] == '&')) {
            name[n] = p[n];
            ++n;
        }
        if (p[n] == '(') {
            name[n++] = '(';
            name[n++] = ')';
        }
    }
    name[n] = 0;
    // LABEL_LINE wins over LABEL_SUBERROR when both are set.
    RAISEERRORTEXT(name, (mode & LABEL_LINE) ? qx::msg::kUndefinedProgramLabel : (mode & LABEL_SUBERROR) ? qx::msg::kUndefinedSubProcedure : qx::msg::kUndefinedArrayOrFunction);
}
