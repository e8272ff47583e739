// The data views as the shell and the interpreter call them: the view
// operations of a window, the switch of views, the current record shown.
#include "formview/views.h"
#include "formview/forms/forms.h"

#include "records/records.h"
#include "formview/views/viewstate.h"
#include "formview/formviewport.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/fe_driver.h"
#include "qx/fe_records.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// The argument packs the scroll code in its low 16 bits and the bar in the next 16: 0x00010003 is
// code 3 on the vertical bar, while bar 0 is the horizontal one.
uint16_t scroll_view(WINDOWCONTEXT* w, intptr_t argument) {
    const uint16_t code = uint16_t(argument & 0xFFFF);
    const uint16_t bar = uint16_t((argument >> 16) & 0xFFFF);
    if (bar == 0) return hscroll_data_view(w, code, 0, false);
    return vscroll_data_view(w, code, 0, false);
}

// The records shown moved by count (next records for a positive count),
// as far as there are records; then shown again.
uint16_t scroll_records(WINDOWCONTEXT* w, intptr_t count) {
    FILEOBJECT* file = w->current_file;
    if (!file) return 0;
    // Up to |count| records are read through the current index (4 forward, 8 back), stopping at
    // the first read that fails; a zero count only redraws.
    for (intptr_t n = count < 0 ? -count : count; n > 0; --n)
        if (!read_in_index(file, file->current_index, count > 0 ? 4 : 8)) break;
    show_current_record(w, 0);
    return 0;
}

void reset_display(WINDOWCONTEXT* w) {
    // The display bits are cleared, and the file's scroll positions and first field go back to the
    // start.
    w->flags = uint16_t(w->flags & ~WCF_DISPLAYBITS);
    if (FILEOBJECT* f = w->current_file) {
        ViewFile& v = view_file(f);
        v.hscroll = v.vscroll = 0;
        v.first_shown = nullptr;
        v.first_number = 0;
        v.page_first_row = 0;
    }
}

}  // namespace

uint16_t view_call(uint16_t operation, WINDOWCONTEXT* window, intptr_t argument) {
    // A null window does nothing; most operations answer 0.
    if (!window) return 0;
    switch (operation) {
        case VIEW_SHOW_RECORD: show_current_record(window, uint16_t(argument)); return 0;
        case VIEW_RESELECT:
            // Reselection applies only to a painted table of a file; with no table rows counted
            // yet, the view is painted with 0x0010 before the rows are filled.
            if (painted(window) && (window->view & WCV_TABLE) && window->current_file) {
                if (!window->table_count) paint_data_view(window, nullptr, 0x0010);
                fill_table_rows(window);
                paint_data_view(window, nullptr, 0x0103);
            }
            return 0;
        case VIEW_PAINT:
            if (window->view & WCV_FORM) return 0;
            paint_data_view(window, nullptr, uint16_t(argument));
            return 0;
        case VIEW_SCROLL_RECORDS: return scroll_records(window, argument);
        // The scroll's own result is dropped; the answer is always 0.
        case VIEW_SCROLL_VIEW: return scroll_view(window, argument) ? 0 : 0;
        case VIEW_SAVE_CHANGED: return 0;
        case VIEW_TABLE_POSSIBLE: return 0;
        case VIEW_RESET_DISPLAY: reset_display(window); return 0;
        case VIEW_RESET_FILES:
            for (LISTNODE* n = window->open_files.first; n; n = n->next) {
                // Each node of open_files is taken as the file itself; clearing rows_filled makes
                // the next show_current_record fill the table rows again.
                ViewFile& v = view_file(reinterpret_cast<FILEOBJECT*>(n));
                v.hscroll = v.vscroll = 0;
                v.rows_filled = false;
            }
            return 0;
        case VIEW_FLUSH_FILES:
            for (LISTNODE* n = window->open_files.first; n; n = n->next)
                flush_file(reinterpret_cast<FILEOBJECT*>(n));
            return 0;
        // A cell edit in progress is ended before the files are closed.
        case VIEW_CLOSE_FILES: end_cell_edit(); return close_files_form(window, uint16_t(argument));
        case FORM_REBIND: return rebind_window_form(window);
        case FORM_CLEAR_EXTERNAL:
        case FORM_SHOW_PAGE:
        case FORM_REDRAW:
        case FORM_PAINT:
        case FORM_ERASE:
        case FORM_SIZE: return form_view_call(operation, window, argument);
        case FORM_START_ENTRY:
        case FORM_MNEMONIC: return form_view_call(operation, window, argument);
        case VIEW_CLICK: {
            const auto a = uint64_t(argument);
            if (window->view & WCV_FORM) return form_view_call(operation, window, argument);
            // The argument packs x in bits 0–15, y in bits 16–31 and the click kind from bit 32;
            // form windows get it unpacked by the form code.
            return data_view_click(window, int16_t(a & 0xFFFF), int16_t((a >> 16) & 0xFFFF), uint16_t(a >> 32));
        }
        case VIEW_EDIT_RECORD: return edit_view_record();
        case VIEW_DRAG_FIELD: {
            const auto a = uint64_t(argument);
            const int kind = int(a >> 32);
            // The same packing as a click; kind 2 is passed as -1, the keyboard command.
            return uint16_t(DRAGVIEWFIELD(window, int16_t(a & 0xFFFF), int16_t((a >> 16) & 0xFFFF), kind == 2 ? -1 : kind));
        }
        default: return 0;
    }
}

// place becomes the zero-based position of the current cursor in the file's list, and count the
// number of cursors holding a record; both stay 0 without a file.
void record_position(WINDOWCONTEXT* window, uint32_t* place, uint32_t* count) {
    *place = 0;
    *count = 0;
    FILEOBJECT* f = window ? window->current_file : nullptr;
    if (!f) return;
    uint32_t i = 0;
    for (LISTNODE* n = f->cursors.first; n; n = n->next, ++i) {
        if (reinterpret_cast<CURSORREC*>(n) == f->current_cursor) *place = i;
        if (reinterpret_cast<CURSORREC*>(n)->record_id != FE_NO_RECORD) ++*count;
    }
}

void show_picture(WINDOWCONTEXT* window) {
    qx::formview::g_above.show_window_picture(window);
}

void show_current_record(WINDOWCONTEXT* window, uint16_t) {
    if (!window || !window->window || (window->view & WCV_FORM)) return;
    if (!window->current_file) return;
    // A window not painted with the display font is shown in character mode.
    if (!painted(window)) {
        show_text_view(window);
        return;
    }
    if (window->view & WCV_TABLE) {
        ViewFile& v = view_file(window->current_file);
        // The rows are refilled when not filled, when the current record is not the first cursor,
        // or when there are fewer cursors than table rows.
        if (!window->table_count) paint_data_view(window, nullptr, 0x0010);
        // Until the shell's navigation keeps the rows, they follow the current record.
        if (!v.rows_filled || window->current_file->cursors.first != &window->current_file->current_cursor->link ||
            window->current_file->cursors.count < window->table_count)
            fill_table_rows(window);
        // Marks are cleared before the repaint with 0x0112, which is also the repaint of record
        // and page views.
        clear_marked_rows(window);
        paint_data_view(window, nullptr, 0x0112);
        return;
    }
    paint_data_view(window, nullptr, 0x0112);
}

void view_mode(uint16_t kind) {
    // Kind 1 is the record view, 2 the table, and anything else the page view.
    const uint16_t view = kind == 1 ? WCV_RECORD : kind == 2 ? WCV_TABLE : WCV_PAGE;
    set_view_mode(view);
}

}  // namespace qx::formview
