// The debugger's view of the program editor: the statement about to run
// selected in the middle of the window, and the caret's line read back.
#include "editors/editors.h"
#include "editors/text/editor.h"
#include "editors/programfile.h"
#include "ports/programs.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// True only when the editor window exists, the view is in program mode rather than text mode, and
// its buffer is this program's own line list (pointer identity).
bool shows(PROGRAMRECORD* program) {
    const EDITVIEW* view = edit_view();
    return editor_window() && program && !view->text_mode && view->buffer == &program->lines;
}

// Linear walk over the program's lines comparing pointers. A line from another program, or a stale
// pointer, gives false.
bool holds(PROGRAMRECORD* program, const PROGRAMLINE* line) {
    for (PROGRAMLINE* l = first_line(&program->lines); l; l = next_line(l))
        if (l == line) return true;
    return false;
}

}  // namespace

void debug_show_line(PROGRAMRECORD* program, PROGRAMLINE* line, uint16_t from, uint16_t to) {
    // Protected programs, and lines not in this program, are skipped quietly without changing the
    // view.
    if (!editor_window() || !program || !line || (program->flags & PRG_PROTECTED)) return;
    if (!holds(program, line)) return;
    if (!shows(program)) {
        if (edit_view()->text_mode) return;  // the text editor is not the program editor
        // Asks the editor to show the program, then checks again, because showing it may not leave
        // this program's buffer in view.
        TXSHOWPROGRAM(program);
        if (!shows(program)) return;
    }
    EDITVIEW* view = edit_view();
    PRGMEASURELINES(program, nullptr);
    const uint32_t n = TXLINEINDEX(view->buffer, line);
    const uint32_t half = view->rows / 2u;
    // Centres line n: with 20 rows and n = 35, half is 10, so the top is 25 and the caret row is
    // 10. With n = 4 the top stays 0 and the caret row is 4.
    view->top_number = n > half ? n - half : 0;
    view->caret_row = n - view->top_number;
    // The caret row is worked out again from whatever top the sync left, so the caret stays on
    // line n.
    TXSYNCTOPLINE();
    view->caret_row = n - view->top_number;
    TXSYNCTOPLINE();
    view->caret_column = from;
    // When the view is scrolled right past the statement's start, horizontal scrolling goes back
    // to column 0.
    if (view->first_column > from) view->first_column = 0;
    TXCLEARSELECTION();
    // The mark at from and the block end at to, both on this line, select the statement about to
    // run.
    TXSETMARK(view->buffer, line, from, -2);
    TXSETBLOCKEND(line, to, 0);
    TXREFRESH();
}

PROGRAMLINE* debug_caret_line(PROGRAMRECORD* program) {
    if (!shows(program)) return nullptr;
    const EDITVIEW* view = edit_view();
    // The caret's absolute line index is the top line number plus the caret row.
    return line_at(view->top_number + view->caret_row);
}

bool debug_editor_busy() {
    return command_loop_running();
}

void debug_clear_highlight() {
    const TEXTBLOCK* b = text_block();
    // Does nothing when no block is marked or the text editor is showing.
    if (!b->buffer || edit_view()->text_mode) return;
    editor_forget_block();
}

void show_program_line(PROGRAMRECORD* program, PROGRAMLINE* line) {
    if (!editor_window() || !program || !holds(program, line)) return;
    // Switches to the program and then opens the buffer at the line, column 0.
    switch_program(GP_GIVEN, program, 0);
    uint16_t column = 0;
    uint32_t at = 0;
    TXOPENBUFFER(line, 0, &column, &at);
}

}  // namespace qx::editors
