// The in-place editor of the views: the edit run over the fields of the
// current record, in painted and in character-mode views, the writing back
// of values and of the record.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/views.h"
#include "formview/views/celledit.h"
#include "formview/views/viewstate.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/msgnum.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

namespace qx::formview {

namespace {

constexpr uint16_t kSaveQuestion = 20005;       // "Save this record?"
constexpr uint16_t kNoSaveQuestion = 0x40;      // message option: Save Record/Form off
constexpr uint16_t kAutoSelect = 0x02;          // EditAttr: the whole text selected on entry
constexpr int kEditId = 1000;
constexpr uint16_t kSaveRecord = cmd::kDataSaveRecord;  // the SaveRecord command
constexpr UINT kMenuCommandMessage = 1125;      // the shell's menu command (id in wParam)
constexpr UINT kIconCommandMessage = 1138;      // an icon-bar button (number in wParam)

struct Cell {
    RECT box{};
    DWORD style = 0;
};

int text_cell_width(WINDOWCONTEXT* w, int* line_height) {
    HDC dc = GetDC(w->window);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(w->window, dc);
    *line_height = std::max<int>(1, tm.tmHeight);
    return std::max<int>(1, tm.tmAveCharWidth);
}

// The shown field's line in the record view and its running column in the
// table view, counted from the first.
void field_place(FILEOBJECT* file, FIELDREC* field, int* line, int* column) {
    *line = *column = 0;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f && f != field; f = NEXTVIEWFIELD(file, f)) {
        *line += std::max<int>(1, f->height);
        *column += f->display_width + 1;
    }
}

Cell painted_cell(WINDOWCONTEXT* w, FIELDREC* f, uint16_t limit) {
    FILEOBJECT* file = w->current_file;
    const ViewFile& v = view_file(file);
    const ViewMetrics& m = g_metrics;
    RECT client{};
    GetClientRect(w->window, &client);
    const bool names = field_names_shown();
    int line = 0, column = 0;
    field_place(file, f, &line, &column);
    Cell c;
    int x, y, width, lines;
    if (w->view & WCV_TABLE) {
        // The current record's row: its cursor's place among the rows.
        int row = 0;
        const LISTNODE* n = file->cursors.first;
        for (; n && file->current_cursor && n != &file->current_cursor->link; n = n->next) ++row;
        if (!n || row >= std::max<int>(1, w->table_count)) row = 0;
        y = (names ? m.line_height : 0) + row * m.line_height + 1;
        x = (column - v.hscroll) * m.char_width + m.char_width / 2;
        width = f->display_width * m.char_width;
        lines = 1;
    } else {
        lines = std::max<int>(is_multiline_text(f) ? 2 : 1, f->height);
        if (w->view & WCV_PAGE) {
            y = (int(f->row) - v.vscroll) * m.line_height + 1;
            x = (int(f->column) - v.hscroll) * m.char_width +
                (names ? int(std::strlen(f->name) + 1) * m.cap_width + m.char_width : 0);
            width = f->width * m.char_width;
        } else {
            y = (line - v.vscroll) * m.line_height + 1;
            x = names ? (v.label_width + 2) * m.char_width : 0;
            width = client.right - x;
        }
    }
    int n = lines;
    if ((limit / std::max(1, n)) * m.char_width > width + 1)
        width = std::max(width + 1, limit * m.char_width + 1);
    else
        width += 1;
    width = std::min<int>(width, client.right - x);
    const int per_line = std::max(1, width / m.char_width);
    if (n * per_line < limit) n = (limit + per_line - 1) / per_line;
    int height = std::max(n * m.line_height, lines * m.line_height);
    c.style = WS_CHILD | (n == 1 ? ES_AUTOHSCROLL : ES_MULTILINE | ES_AUTOVSCROLL);
    if (height > lines * m.line_height || is_multiline_text(f) || (w->view & WCV_TABLE)) {
        c.style |= WS_BORDER;
        const int fx = GetSystemMetrics(SM_CXBORDER), fy = GetSystemMetrics(SM_CYBORDER);
        x -= fx;
        y -= fy;
        width += 2 * fx;
        height += 2 * fy;
    }
    if (n > 1 && (is_multiline_text(f) || y + height > client.bottom)) c.style |= WS_VSCROLL;
    width = std::min<int>(width, client.right - x);
    height = std::max<int>(std::min<int>(height, client.bottom - y), 2 * GetSystemMetrics(SM_CYBORDER) + m.line_height);
    c.box = RECT{x, y, x + std::max(1, width), y + height};
    return c;
}

Cell text_cell(WINDOWCONTEXT* w, FIELDREC* f, uint16_t limit) {
    FILEOBJECT* file = w->current_file;
    const ViewFile& v = view_file(file);
    int lh = 0;
    const int cw = text_cell_width(w, &lh);
    const bool names = field_names_shown();
    int row = 0, column = 0;
    if (w->view & WCV_PAGE) {
        row = int(f->row) - v.page_first_row;
        column = f->column + (names ? int(std::strlen(f->name)) + 2 : 0);
    } else {
        for (FIELDREC* g = v.first_shown ? v.first_shown : NEXTVIEWFIELD(file, nullptr); g && g != f;
             g = NEXTVIEWFIELD(file, g))
            ++row;
        column = names ? v.label_width + 2 : 0;
    }
    RECT client{};
    GetClientRect(w->window, &client);
    const int columns_left = std::max(1, client.right / cw - column);
    int width = f->format_width, lines = is_multiline_text(f) ? 2 : 1;
    if (width > columns_left) {
        width = columns_left + 1;
        lines = limit / width + 1;
    }
    Cell c;
    const int x = w->text.caret.x_origin + column * cw, y = w->text.caret.y_origin + row * lh;
    c.style = WS_CHILD | (lines == 1 ? ES_AUTOHSCROLL : WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL);
    c.box = RECT{x, y, std::min<int>(x + width * cw + 1, client.right), std::min<int>(y + lines * lh, client.bottom)};
    if (c.box.bottom <= c.box.top) c.box.bottom = c.box.top + lh;
    return c;
}

// The edit window placed over the field (made, or made again when its
// style must change).
HWND place_edit(WINDOWCONTEXT* w, const Cell& c) {
    HWND edit = w->edit_control;
    if (edit && (DWORD(GetWindowLong(edit, GWL_STYLE)) & ~WS_VISIBLE) != c.style) {
        RESTORECELLEDIT(w);
        edit = nullptr;
    }
    if (!edit) {
        edit = CreateWindow("edit", "", c.style, c.box.left, c.box.top, c.box.right - c.box.left,
                            c.box.bottom - c.box.top, w->window, reinterpret_cast<HMENU>(uintptr_t(kEditId)), 0,
                            nullptr);
        if (!edit) raise_error(qx::msg::kCantCreateChildWindow);
        w->edit_control = edit;
        SUBCLASSCELLEDIT(edit);
    } else {
        MoveWindow(edit, c.box.left, c.box.top, c.box.right - c.box.left, c.box.bottom - c.box.top, TRUE);
    }
    return edit;
}

struct Assign {
    FIELDREC* field;
    const char* text;
};

void assign(void* arg) {
    auto* a = static_cast<Assign*>(arg);
    SETFIELDFROMTEXT(a->field, a->text, uint16_t(std::strlen(a->text)));
}

FIELDREC* next_field(WINDOWCONTEXT* w, FIELDREC* f, uint16_t code) {
    FILEOBJECT* file = w->current_file;
    const bool page = (w->view & WCV_PAGE) != 0;
    switch (code) {
        case 13:
        case 436: return page ? NEXTPAGEFIELD(w, f) : NEXTVIEWFIELD(file, f);
        case 10:
        case 435: return page ? PREVPAGEFIELD(w, f) : prev_view_field(file, f);
        case 26:
        case 27: return nullptr;
        default: return f;
    }
}

bool new_or_without_id(FILEOBJECT* file) {
    const CURSORREC* c = file->current_cursor;
    return !c || c->record_id < 1 || (c->entry && (c->entry->flags & 0x0200));
}

// A new record, or one without id, read back: the current one, else the
// next, else the one before.
void read_back(FILEOBJECT* file) {
    for (uint16_t code : {uint16_t(RD_HERE), uint16_t(4), uint16_t(8)})
        if (read_in_index(file, file->current_index, code)) return;
}

// The record after its last field: checked, shown, stored after the
// question; the links watching the file told. A painted table is then
// refilled (also when the current index's key was changed, so that the
// rows keep the index's order) or its record shown again.
void finish_record(WINDOWCONTEXT* w, bool assigned, bool key_changed, uint16_t last, bool save_pending, bool broke) {
    FILEOBJECT* file = w->current_file;
    const bool paint = painted(w);
    bool asked = false;
    if (last == 13 && !program_running() && (assigned || !paint)) {
        CHECKRECORD(file);
        show_current_record(w, 1);
        bool store = true;
        if (!(MESSAGEOPTIONS & kNoSaveQuestion)) {
            asked = true;
            store = show_message_box(kSaveQuestion, 0, MBS_OKCANCEL) == 1;
        }
        if (store) {
            if (uint16_t e = STORERECORD(file, 0)) records::raise_file_error(file, e);
            flush_file(file);
        }
    }
    uint16_t notices = 0;
    if (file->host.dde & FHD_SELECTION_LINKS) notices |= 512;
    if (file->host.dde & FHD_RECORD_LINKS) notices |= 256;
    if (notices) advise_file_change(file, notices);
    if (!paint || program_running() || save_pending) return;
    if (!(w->view & WCV_TABLE)) {
        show_current_record(w, 1);
        return;
    }
    const bool refill = new_or_without_id(file) || key_changed;
    if (!broke && !asked) ask_save_changes(0);
    if (refill) {
        if (new_or_without_id(file)) read_back(file);
        show_record_by_code(144);
    } else {
        show_current_record(w, 1);
    }
}

// Painted views: a running program's windows may take the focus while its
// events are served; the cell waits until one of them is active again.
void wait_for_app_focus(HWND edit) {
    while (program_running() && !GetActiveWindow())
        if (!wait_for_events(0) && !WaitMessage()) break;
    if (IsWindow(edit)) SetFocus(edit);
}

// A file shared for writing has its current record read again locked
// before it is edited, so that it can be stored.
void lock_current_record(WINDOWCONTEXT* w) {
    FILEOBJECT* file = w->current_file;
    CURSORREC* c = file->current_cursor;
    if (!(file->share & SH_WRITE) || (file->share & SH_EXCLUSIVE) || !c || c->record_id < 1) return;
    if (c->entry && (c->entry->flags & 0x0100)) return;
    const int32_t id = c->record_id;
    read_in_index(file, file->current_index, RD_HERE | 0x0100);
    if (!file->current_cursor || file->current_cursor->record_id != id) show_current_record(w, 1);
}

// What ended a key wait in the cell: a click on the menu bar opens the
// menu, an object command of the Edit menu acts on the field (true: the
// cell goes on); a menu command is kept to be posted again when the edit
// run ends; SaveRecord, from the menu or an icon bar, marks a save pending.
struct HeldCommand {
    MSG message{};
    bool repost = false;
    bool save_pending = false;
};

bool other_action(HeldCommand* held) {
    const MSG* kept = held_message();
    if (!kept) return false;
    const MSG m = *kept;
    if ((m.message == WM_NCLBUTTONDOWN || m.message == WM_NCLBUTTONDBLCLK) && m.wParam == HTMENU) {
        MSG taken;
        if (PeekMessage(&taken, m.hwnd, m.message, m.message, PM_REMOVE)) DispatchMessage(&taken);
        return true;
    }
    if (m.message == kMenuCommandMessage) {
        const uint16_t id = LOWORD(m.wParam);
        if (id != kSaveRecord && qx::formview::g_above.object_menu_command(id)) return true;
        if (id == kSaveRecord) held->save_pending = true;
        held->message = m;
        held->repost = true;
        return false;
    }
    if (m.message == kIconCommandMessage) {
        // Left in the queue: it runs when the edit run is over.
        char name[17] = {};
        if (icon_command_name(LOWORD(m.wParam), name) && !strcasecmp(name, "SaveRecord")) held->save_pending = true;
    }
    return false;
}

void edit_run(WINDOWCONTEXT* w, FIELDREC* field) {
    FILEOBJECT* file = w->current_file;
    const bool paint = painted(w);
    HeldCommand held;
    lock_current_record(w);
    bool assigned = false, failed = false, broke = false, key_changed = false;
    uint16_t last = 0;
    FIELDREC* skipped_from = nullptr;
    bool select_all = (PREFS.edit_attr & kAutoSelect) != 0;
    while (field) {
        if (field->attr & FA_READONLY) {
            if (field == skipped_from) break;
            if (!skipped_from) skipped_from = field;
            if (field->attr & FA_CALCULATED) {
                // Not edited, but its calculation runs and it is shown again.
                if (uint16_t e = FILECALCFIELD(field)) records::raise_file_error(file, e);
                if (paint) paint_data_view(w, nullptr, 0x0002);
                else show_text_view(w);
            }
            field = next_field(w, field, last ? last : 13);
            continue;
        }
        skipped_from = nullptr;
        const uint16_t limit = records::field_entry_width(field);
        const Cell cell = paint ? painted_cell(w, field, limit) : text_cell(w, field, limit);
        HWND edit = place_edit(w, cell);
        std::string entry = FIELDVALUETEXT(field);
        while (!entry.empty() && entry.back() == ' ') entry.pop_back();
        std::string ansi(entry.size(), '\0');
        OemToAnsiBuff(entry.c_str(), ansi.data(), uint32_t(entry.size()));
        SetWindowText(edit, ansi.c_str());
        const char* help = field->texts[TEXT_HLP];
        qx::host::show_status_text(help && *help ? reinterpret_cast<QXTEXT>(help) : QXTEXT{kStatusEditing});
        SendMessage(edit, EM_LIMITTEXT, limit, 0);
        ShowWindow(edit, SW_SHOW);
        SendMessage(edit, EM_SETSEL, select_all ? 0 : WPARAM(-1), select_all ? -1 : 0);
        SetFocus(edit);
        SendMessage(edit, EM_SETMODIFY, 0, 0);
        g_cell_field = field;
        g_cell_end = 0;
        for (;;) {
            while (!g_cell_end) {
                const int16_t k = wait_edit_key(&g_cell_end);
                if (k == -1) break;
                if (k == KEY_BREAK) g_cell_end = KEY_BREAK;
                else if (k >= 446 && k <= 449) EDITMENUCOMMAND(uint16_t(k));
                else if (k == 26 && !other_action(&held)) g_cell_end = 26;
                if (g_cell_end == 458) {
                    SetWindowText(edit, ansi.c_str());
                    SendMessage(edit, EM_SETMODIFY, 0, 0);
                    g_cell_end = 0;
                }
            }
            if (g_cell_end != 26 || !program_running()) break;
            // A running program's events are served once; the cell goes on
            // with its text as typed unless the program was stopped.
            if (held.repost) {
                PostMessage(held.message.hwnd, held.message.message, held.message.wParam, held.message.lParam);
                held.repost = false;
            }
            wait_for_events(0);
            if (paint) wait_for_app_focus(edit);
            if (!program_running() || !IsWindow(edit)) break;
            SetFocus(edit);
            g_cell_end = 0;
        }
        const uint16_t code = g_cell_end;
        if (code == KEY_BREAK) {
            ENDCELLEDIT(w);
            raise_error(msg::kBreak);
        }
        select_all = (PREFS.edit_attr & kAutoSelect) != 0;
        const bool modified = SendMessage(edit, EM_GETMODIFY, 0, 0) != 0;
        std::string typed(size_t(limit) + 2, '\0');
        GetWindowText(edit, typed.data(), int(typed.size()));
        typed.resize(std::strlen(typed.c_str()));
        const bool required = (field->attr & FA_REQUIRED) && !(field->attr & FA_READONLY);
        if (modified || failed || required) {
            std::string oem(typed.size(), '\0');
            AnsiToOemBuff(typed.c_str(), oem.data(), uint32_t(typed.size()));
            Assign a{field, oem.c_str()};
            if (uint16_t e = trap_errors(TRAP_CALLBACK, assign, &a)) {
                const uint16_t r = report_error(paint ? (REPORT_SHOW | REPORT_PROGRAM) : REPORT_PROGRAM, e);
                failed = true;
                if ((e & ERR_NUMBER) == 11 || (paint && !(r & ERR_CONFIRMED))) {
                    broke = (e & ERR_NUMBER) == 11;
                    last = 0;
                    break;
                }
                continue;  // the same field again
            }
            failed = false;
            assigned = true;
            // An index on an expression may take its key from any field.
            if (const INDEXREC* index = file->current_index; index && (!index->key_field || index->key_field == field))
                key_changed = true;
            if (!paint) {
                ShowWindow(edit, SW_HIDE);
                show_text_view(w);
            }
        }
        if (!paint && is_multiline_text(field)) RESTORECELLEDIT(w);
        last = code;
        if (is_text_field(field) && field->format.text.count > 1) {
            // A field of several elements: Enter after a change and
            // Ctrl+Down go to its next element, Ctrl+Up to the one before.
            const int count = field->format.text.count, element = field->element;
            if (code == 13 && modified && element + 1 < count) {
                field->element = uint8_t(element + 1);
                continue;
            }
            if (code == 450) field->element = uint8_t(std::min(element + 1, count - 1));
            else if (code == 451) field->element = uint8_t(std::max(element - 1, 0));
            else field->element = 0;
        }
        field = next_field(w, field, code);
        if (code == 26 || code == 27) break;
    }
    ENDCELLEDIT(w);
    if (WINDOWCONTEXT* c = w; c->window) SetFocus(c->window);
    finish_record(w, assigned, key_changed, last, held.save_pending, broke);
    if (held.repost) PostMessage(held.message.hwnd, held.message.message, held.message.wParam, held.message.lParam);
}

}  // namespace

// The page view's reading order: the shown field with the smallest (row,
// column) at or after the given field's next column, or the view's corner.
FIELDREC* NEXTPAGEFIELD(WINDOWCONTEXT* w, FIELDREC* after) {
    FILEOBJECT* file = w->current_file;
    const ViewFile& v = view_file(file);
    const uint32_t from = after ? (uint32_t(after->row) << 16 | (after->column + 1u)) : (uint32_t(v.vscroll) << 16 | v.hscroll);
    FIELDREC* best = nullptr;
    uint32_t best_key = UINT32_MAX;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        const uint32_t key = uint32_t(f->row) << 16 | f->column;
        if (f != after && key >= from && key < best_key) best = f, best_key = key;
    }
    return best;
}

FIELDREC* PREVPAGEFIELD(WINDOWCONTEXT* w, FIELDREC* before) {
    FILEOBJECT* file = w->current_file;
    const uint32_t to = uint32_t(before->row) << 16 | before->column;
    FIELDREC* best = nullptr;
    uint32_t best_key = 0;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        const uint32_t key = uint32_t(f->row) << 16 | f->column;
        if (key < to && (!best || key > best_key)) best = f, best_key = key;
    }
    return best;
}

uint16_t edit_painted_view(WINDOWCONTEXT* w, FIELDREC* field) {
    if (!w || !w->current_file || !field) return 0;
    CHECKFILEACCESS(w->current_file, NEED_WRITE);
    edit_run(w, field);
    return 1;
}

uint16_t edit_view_record() {
    WINDOWCONTEXT* w = records::current_window();
    if (!w || !w->current_file) raise_error(qx::msg::kNoFileSelected);
    if (w->view & WCV_FORM) return 0;
    FILEOBJECT* file = w->current_file;
    CHECKFILEACCESS(file, NEED_WRITE);
    ViewFile& v = view_file(file);
    if (painted(w)) {
        v.hscroll = v.vscroll = 0;
        if (file->current_cursor && file->current_cursor->record_id < 1 &&
            !(file->current_cursor->entry && (file->current_cursor->entry->flags & 0x0200)))
            FILENEWREC(file, NR_BLANK | NR_KEEP);
        show_current_record(w, 1);
        if (!program_running()) end_busy_for_edit();
    } else {
        qx::exchange::g_page.display_paging = 1;
        update_icon_bar_kind(16);
        w->text.caret.first_column = 0;
        if (w->view & WCV_TABLE) set_view_mode(WCV_PAGE);
        v.first_shown = nullptr;
        v.first_number = 0;
        v.page_first_row = 0;
        w->flags = uint16_t(w->flags & ~WCF_DISPLAYBITS);
        show_current_record(w, 0);
    }
    FIELDREC* first = (w->view & WCV_PAGE) ? NEXTPAGEFIELD(w, nullptr) : NEXTVIEWFIELD(file, nullptr);
    if (!first) return 0;
    edit_run(w, first);
    return 1;
}

}  // namespace qx::formview
