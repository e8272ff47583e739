// Printing from data windows: the current record or all records of a window,
// a form page by page drawn onto the printer, a table, record or page view
// as text lines in the printer font, labels across and down the page, the
// form print options and the text of an output window.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "formview/views/viewstate.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/msgnum.h"
#include "qx/outwin.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

extern "C" uint16_t LABELSETUP[18];

namespace qx::formview {

namespace {

// The object kinds chosen last in the form print dialogs, and the whole
// options of the last form print (for the recorder).
uint16_t g_print_mask = 0x07FF;
PRINTOPTIONS g_last_options{0, 0x07FF, PO_WHOLE_FORM};

// Alignment codes of the print line: a heading, a number, the end of a cell.
constexpr char kHeadingAlign = 7, kNumberAlign = 8, kCellEnd = 9;

bool numeric(const FIELDREC* f) {
    const uint16_t t = f->attr & FA_TYPEMASK;
    return t == FA_REAL || t == FA_INT16 || t == FA_INT32;
}

// Line, column, lines per page, characters per line of the print job.
struct PrintPlace {
    int16_t line = 0, column = 0, lines = 60, width = 80;
};
PrintPlace print_place() {
    int16_t p[4] = {};
    printing_position(p);
    PrintPlace out{p[0], p[1], p[2] > 0 ? p[2] : int16_t(60), p[3] > 0 ? p[3] : int16_t(80)};
    return out;
}

// Line ends while the rest of the page is shorter than lines (a record is
// kept on one page when it fits on one).
void keep_together(int lines) {
    PrintPlace p = print_place();
    while (lines > p.lines) lines -= p.lines;
    if (p.line > 0 && p.lines - p.line < lines) emit_char('\f');
}

// A text cut or padded to width, line ends shown as blanks.
void write_cell(const char* text, int width) {
    std::string cell(size_t(std::max(0, width)), ' ');
    for (int i = 0; i < width && text[i]; ++i) cell[size_t(i)] = (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    emit_chars(cell.data(), uint16_t(cell.size()));
}

// One cell of a table line: a line end first when it would pass the line.
void print_table_cell(FIELDREC* f, bool heading) {
    const PrintPlace p = print_place();
    if (p.column > 0 && p.column + f->display_width + 1 > p.width) emit_new_lines(1);
    if (numeric(f)) emit_char(heading ? kHeadingAlign : kNumberAlign);
    write_cell(heading ? f->name : records::cell_value_text(f, f->display_width).c_str(), f->display_width);
    emit_char(' ');
    emit_char(kCellEnd);
}

// The value's lines (at most count): line ends split them, and each line is
// word-wrapped at width (0: not wrapped); a word longer than width is split
// where it stops fitting.
std::vector<std::string> value_lines(FIELDREC* f, size_t count, size_t width) {
    std::vector<std::string> out;
    std::string text = FIELDVALUETEXT(f);
    size_t at = 0;
    while (out.size() < count) {
        size_t end = text.find_first_of("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (width && line.size() > width && out.size() < count) {
            size_t cut = line.rfind(' ', width);
            size_t next = cut;
            if (cut == std::string::npos || cut == 0) cut = next = width;
            std::string piece = line.substr(0, cut);
            while (!piece.empty() && piece.back() == ' ') piece.pop_back();
            out.push_back(piece);
            while (next < line.size() && line[next] == ' ') ++next;
            line.erase(0, next);
        }
        if (out.size() < count) out.push_back(line);
        if (end == std::string::npos) break;
        at = end + 1;
        if (text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
    }
    if (out.empty()) out.emplace_back();
    return out;
}

int field_lines(const FIELDREC* f) { return f->height ? f->height : 1; }

// The record view's field: the name right-aligned in 30 characters and a
// colon, the value's lines beside it, word-wrapped.
void print_record_field(FIELDREC* f, bool names) {
    // The value's window runs from beside the name column to the right margin.
    const int room = print_place().width - (names ? 32 : 0);
    const std::vector<std::string> lines = value_lines(f, size_t(field_lines(f)), size_t(std::max(1, room)));
    for (size_t i = 0; i < size_t(field_lines(f)); ++i) {
        if (names) {
            std::string label(30, ' ');
            if (i == 0) {
                const std::string name = std::string(f->name).substr(0, 30);
                label.replace(30 - name.size(), name.size(), name);
            }
            emit_chars(label.data(), 30);
            emit_char(kCellEnd);
            emit_text(": ");
            emit_char(kCellEnd);
        }
        if (i < lines.size()) emit_text(lines[i].c_str());
        if (i + 1 < size_t(field_lines(f))) emit_new_lines(1);
    }
}

// The page view's record: each field at its row and column (in the printer
// font's characters), the name and ": " before its value.
void print_page_record(FILEOBJECT* file, bool names) {
    std::vector<FIELDREC*> fields;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) fields.push_back(f);
    if (fields.empty()) return;
    int first = 255, last = 0;
    for (FIELDREC* f : fields) {
        first = std::min<int>(first, f->row);
        last = std::max<int>(last, f->row + field_lines(f));
    }
    std::vector<std::string> rows(size_t(last - first));
    for (FIELDREC* f : fields) {
        std::string head = names ? std::string(f->name) + ": " : std::string();
        const size_t width = f->format_width ? f->format_width : 1;
        const std::vector<std::string> lines = value_lines(f, size_t(field_lines(f)), width);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string& row = rows[size_t(f->row - first) + i];
            const size_t at = f->column;
            if (row.size() < at) row.resize(at, ' ');
            std::string piece = (i == 0 ? head : std::string(head.size(), ' ')) + lines[i];
            row.replace(at, std::min(piece.size(), row.size() - at), piece);
        }
    }
    keep_together(int(rows.size()));
    for (std::string& row : rows) {
        while (!row.empty() && row.back() == ' ') row.pop_back();
        emit_text(row.c_str());
        emit_new_lines(1);
    }
}

struct JobBack {
    bool group;
    ~JobBack() {
        catch_errors(TRAP_CALLBACK, [] {
            end_page();
            printer_output(0);
        });
        if (group) finish_group_filter();
    }
};

uint16_t print_view_records(WINDOWCONTEXT* w, bool current_only, uint16_t step) {
    FILEOBJECT* file = w->current_file;
    if (!current_only) start_group_filter();
    break_requested(256);
    printer_output(1);
    JobBack back{!current_only};
    const bool names = field_names_shown();
    const bool page = (w->view & WCV_PAGE) != 0, record = (w->view & WCV_RECORD) != 0;
    int heading_lines = 0;
    bool first = true;
    for (;;) {
        if (page) {
            print_page_record(file, names);
            emit_new_lines(1);
            const std::string rule(size_t(std::min<int>(250, print_place().width)), '-');
            emit_text(rule.c_str());
            emit_new_lines(1);
        } else if (record) {
            int lines = 0;
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) lines += field_lines(f);
            if (!first) keep_together(lines + 1);
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
                print_record_field(f, names);
                emit_new_lines(1);
            }
            emit_new_lines(1);
        } else {
            if (first && names) {
                const int16_t before = print_place().line;
                for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f))
                    print_table_cell(f, true);
                emit_new_lines(1);
                heading_lines = print_place().line - before;
                if (heading_lines > 1) ++heading_lines;
                emit_new_lines(1);
            }
            if (!first) keep_together(std::max(1, heading_lines));
            const int16_t before = print_place().line;
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) print_table_cell(f, false);
            emit_new_lines(1);
            if (first && !names) {
                heading_lines = print_place().line - before;
                if (heading_lines > 1) ++heading_lines;
            }
            if (heading_lines > 1) emit_new_lines(1);
        }
        first = false;
        break_requested(1537);
        if (current_only || !read_in_index(file, file->current_index, step)) break;
    }
    return 1;
}

// One print job per record (mode 1): begun before its pages, ended after.
void print_form_record(FORMINSTANCE* fi, const PRINTOPTIONS& o, uint16_t mode) {
    if (!(o.options & PO_WHOLE_FORM)) {
        PRINTFORMPAGE(fi, &o, mode == 2 ? 2 : 0);
        return;
    }
    if (mode == 1) report_print_job(1);
    PAGERECORD* page = nullptr;
    SELECTPAGE(fi->form, nullptr, 1, 0, &page);
    for (; page; SELECTPAGE(fi->form, page, 4, 0, &page)) {
        if (page != fi->current_page)
            if (uint16_t e = SETFORMPAGE(fi, page, 1)) raise_error(e);
        PRINTFORMPAGE(fi, &o, mode);
    }
    if (mode == 1) report_print_job(0);
}

// The form's next record: a file of the form moves with its details; another
// file is read and the form's values taken again.
bool next_form_record(WINDOWCONTEXT* w, FORMINSTANCE* fi, FILEOBJECT* file, uint16_t step) {
    if (file == fi->main_file || FORMHASFILE(file)) return move_form_file(w, file, step);
    if (!read_in_index(file, file->current_index, step)) return false;
    if (uint16_t e = REFRESHFORMVALUES(fi)) raise_error(e);
    PAINTFORMPARTS(fi, 0x87FF);
    return true;
}

uint16_t print_form_records(WINDOWCONTEXT* w, bool current_only, const PRINTOPTIONS* given, uint16_t step) {
    auto* fi = static_cast<FORMINSTANCE*>(w->form);
    PRINTOPTIONS o{0, 0x07FF, PO_WHOLE_FORM};
    if (given) {
        o = *given;
    } else if (!ASKFORMPRINTOPTIONS(&o)) {
        return 0;
    }
    g_print_mask = o.mask;
    g_last_options = o;
    if (!current_only) start_group_filter();
    break_requested(256);
    const uint16_t mode = PREFS.form_print_no_close <= 2 ? PREFS.form_print_no_close : 0;
    PAGERECORD* shown = fi->current_page;
    struct Back {
        FORMINSTANCE* fi;
        PAGERECORD* shown;
        uint16_t mode;
        bool group;
        ~Back() {
            catch_errors(TRAP_CALLBACK, [this] {
                if (mode == 2) report_print_job(0);
                if (shown && fi->current_page != shown) SETFORMPAGE(fi, shown, 1);
                PAINTFORMPARTS(fi, 0x87FF);
            });
            if (group) finish_group_filter();
        }
    } back{fi, shown, mode, !current_only};
    FILEOBJECT* file = fi->main_file ? fi->main_file : w->current_file;
    if (mode == 2) report_print_job(1);
    for (;;) {
        print_form_record(fi, o, mode);
        break_requested(1537);
        if (current_only || !file || !next_form_record(w, fi, file, step)) break;
    }
    return 1;
}

// The dialog's options record, kept in two properties of the dialog.
PRINTOPTIONS* dialog_options(HWND dialog) {
    const auto hi = uintptr_t(GetProp(dialog, "Prophi")), lo = uintptr_t(GetProp(dialog, "Proplo"));
    return reinterpret_cast<PRINTOPTIONS*>((uint64_t(hi) << 32) | (lo & 0xFFFFFFFFu));
}

// The check boxes of the form print dialogs and their kinds.
struct KindBox {
    int id;
    uint16_t mask;
};
constexpr KindBox kKindBoxes[] = {
    {105, PO_SHAPES}, {106, PO_LABELS}, {108, PO_IMAGES}, {107, PO_BUTTONS}, {110, PO_BACKGROUND},
};

}  // namespace

void show_while_printing() {
    WINDOWCONTEXT* w = records::current_window();
    if (w && w->form && (w->view & WCV_FORM)) {
        if (uint16_t e = READCURFORMEXT(0)) raise_error(e);
        return;
    }
    // The other views show the file's external field in the image window;
    // a file without one prints as it is.
    if (w && w->current_file && !(w->flags & WCF_EXTERNAL) && qx::formview::g_above.shown_external_field(w->current_file))
        qx::formview::g_above.step_external(0);
}

PRINTOPTIONS last_print_options() { return g_last_options; }

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

uint16_t PRINTRECORDS(uint16_t current_only, const PRINTOPTIONS* options, uint16_t step) {
    WINDOWCONTEXT* w = qx::records::current_window();
    if (w && w->form && (w->view & WCV_FORM)) return print_form_records(w, current_only != 0, options, step);
    if (!w || !w->current_file) raise_error(qx::msg::kNoFileSelected);
    return print_view_records(w, current_only != 0, step);
}

void PRINTFORMPAGE(FORMINSTANCE* fi, const PRINTOPTIONS* options, uint16_t mode) {
    if (!fi || !fi->context || !fi->current_page) return;
    const PRINTOPTIONS o = options ? *options : PRINTOPTIONS{0, 0x07FF, PO_WHOLE_FORM};
    HDC dc = report_print_job(1);
    if (!dc) raise_error(qx::msg::kPrintCommandFailed);
    FORMCONTEXT* ctx = fi->context;
    uint16_t kept_x = 96, kept_y = 96, kept_units = 1;
    GETFORMASPECT(ctx, &kept_x, &kept_y);
    GETFORMUNITS(ctx, &kept_units);
    const int ppi_x = std::max(1, GetDeviceCaps(dc, LOGPIXELSX)), ppi_y = std::max(1, GetDeviceCaps(dc, LOGPIXELSY));
    SETFORMASPECT(ctx, uint16_t(ppi_x), uint16_t(ppi_y));
    SETFORMUNITS(ctx, 2);
    uint16_t e = 0;
    {
        const int hres = GetDeviceCaps(dc, HORZRES), vres = GetDeviceCaps(dc, VERTRES);
        int ox = 0, oy = 0;
        if (o.options & PO_CENTRE) {
            FORMRECT extent{};
            if (o.mask & PO_BACKGROUND) {
                uint16_t pw = 0, ph = 0;
                GETPAGESIZE(ctx, fi->current_page, &pw, &ph);
                extent = FORMRECT{0, 0, pw, ph};
            } else {
                GETTOTALRECT(ctx, fi->current_page, &extent);
            }
            const int ew = extent.right - extent.left, eh = extent.bottom - extent.top;
            if (ew < hres) ox = (hres - ew) / 2 - extent.left;
            if (eh < vres) oy = (vres - eh) / 2 - extent.top;
        }
        const uint32_t kept_org = SetWindowOrg(dc, -ox, -oy);
        e = RENDERPAGE(ctx, dc, fi->current_page, nullptr, uint16_t((o.mask & 0xDFFF) | 0x2000), 0);
        SetWindowOrg(dc, int16_t(kept_org & 0xFFFF), int16_t(kept_org >> 16));
    }
    SETFORMUNITS(ctx, kept_units);
    SETFORMASPECT(ctx, kept_x, kept_y);
    if (e) {
        if (mode == 0) report_print_job(0);
        raise_error(e == 2 ? qx::msg::kInsufficientMemory : qx::msg::kPrintCommandFailed);
    }
    report_print_job(2);
    if (mode == 0) report_print_job(0);
}

void PRINTRECORDSACROSS(FILEOBJECT* file, uint16_t flags) {
    if (!file) raise_error(qx::msg::kNoFileSelected);
    const uint16_t* s = LABELSETUP;
    const bool test = (flags & 1) != 0;
    start_group_filter();
    break_requested(256);
    HDC dc = report_print_job(1);
    struct Back {
        ~Back() {
            catch_errors(TRAP_CALLBACK, [] { report_print_job(0); });
            finish_group_filter();
            break_requested(2048);
        }
    } back;
    if (!dc) raise_error(qx::msg::kPrintCommandFailed);
    PrinterCell c{};
    printer_character_cell(&c);
    const int dpi_x = std::max<int>(1, c.dpi_x), dpi_y = std::max<int>(1, c.dpi_y);
    const int line = std::max<int>(1, c.line_height);
    const int y0 = std::max(0, s[16] * dpi_y / 100 - c.offset_y);
    const int x0 = std::max(0, s[10] * dpi_x / 100 - c.offset_x);
    const int row_pitch = s[13] * dpi_y / 100;
    const int column_pitch = (int(s[12]) - int(s[10])) * dpi_x / 100;
    const int label_width = s[11] * dpi_x / 100;
    const int page_height = GetDeviceCaps(dc, VERTRES);
    const int across = (flags & 2) ? 1 : std::max<int>(1, s[15]);
    const int down = s[17] ? s[17] : 0x7FFF;
    const int copies = std::max<int>(1, s[14]);
    std::string xs;
    if (test) {
        const int x_width = std::max<int>(1, GetTextExtent(dc, "X", 1).cx);
        xs.assign(size_t(std::max(1, column_pitch / x_width + 4)), 'X');
    }
    std::vector<FIELDREC*> fields;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) fields.push_back(f);
    if (!test && !read_in_index(file, file->current_index, 1)) return;
    SetBkMode(dc, TRANSPARENT);
    int left = copies;
    bool more = true;
    int row = 0;
    bool page_used = false;
    while (more) {
        int x = x0;
        for (int col = 0; col < across && more; ++col) {
            // One label: lines of the layout, each with its number of fields.
            int y = y0 + row * row_pitch;
            size_t next = 0;
            for (int l = 0; l < 10; ++l) {
                if (!s[l]) {
                    y += line;
                    continue;
                }
                std::string text;
                for (uint16_t k = 0; k < s[l] && next < fields.size(); ++k, ++next) {
                    if (test) continue;
                    std::string v = FIELDVALUETRIMMED(fields[next]);
                    if (v.empty()) continue;
                    if (!text.empty()) text += ' ';
                    text += v;
                }
                if (test) text = xs;
                if (text.empty()) continue;  // an empty line takes no room
                if (text.size() > 4000) text.resize(4000);
                std::string ansi(text.size(), '\0');
                OemToAnsiBuff(text.data(), ansi.data(), text.size());
                RECT r{x, y, x + label_width, y + line};
                DrawText(dc, ansi.c_str(), int(ansi.size()), &r, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
                y += line;
                page_used = true;
            }
            x += column_pitch;
            if (!test && --left == 0) {
                break_requested(1537);
                more = read_in_index(file, file->current_index, 4) != 0;
                left = copies;
            }
        }
        ++row;
        if (row >= down || y0 + (row + 1) * row_pitch > page_height) {
            report_print_job(2);
            page_used = false;
            row = 0;
            if (test) break;
        }
    }
    if (page_used) report_print_job(2);
}

uint16_t ASKFORMPRINTOPTIONS(PRINTOPTIONS* options) {
    return run_dialog_template(options->kind ? 16046 : 16038, PFORMPROC, reinterpret_cast<intptr_t>(options)) == 1 ? 1 : 0;
}

BOOL PFORMPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            auto* o = reinterpret_cast<PRINTOPTIONS*>(lp);
            const auto address = uint64_t(reinterpret_cast<uintptr_t>(o));
            SetProp(dialog, "Prophi", reinterpret_cast<HANDLE>(uintptr_t(address >> 32)));
            SetProp(dialog, "Proplo", reinterpret_cast<HANDLE>(uintptr_t(address & 0xFFFFFFFFu)));
            SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(200)));
            if (!o->kind) CheckRadioButton(dialog, 101, 102, (o->options & PO_WHOLE_FORM) ? 101 : 102);
            CheckDlgButton(dialog, 103, (o->options & PO_CENTRE) ? 1 : 0);
            CheckDlgButton(dialog, 109, (o->mask & PO_LISTS) ? 1 : 0);
            for (const KindBox& b : kKindBoxes) CheckDlgButton(dialog, b.id, (o->mask & b.mask) ? 1 : 0);
            DLGPOSITION(dialog, GetParent(dialog), 0, 0, 0);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK: {
                    PRINTOPTIONS* o = dialog_options(dialog);
                    uint16_t bits = 0;
                    if (!o->kind && IsDlgButtonChecked(dialog, 101)) bits |= PO_WHOLE_FORM;
                    if (IsDlgButtonChecked(dialog, 103)) bits |= PO_CENTRE;
                    uint16_t mask = IsDlgButtonChecked(dialog, 109) ? 0x0760 : PO_ALWAYS;
                    for (const KindBox& b : kKindBoxes) {
                        // A kind the dialog does not offer keeps its bit.
                        const bool on = GetDlgItem(dialog, b.id) ? IsDlgButtonChecked(dialog, b.id) != 0
                                                                 : (o->mask & b.mask) != 0;
                        if (on) mask |= b.mask;
                    }
                    o->options = bits;
                    o->mask = mask;
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                default: return FALSE;
            }
        case WM_DESTROY:
            RemoveProp(dialog, "Prophi");
            RemoveProp(dialog, "Proplo");
            RemoveProp(dialog, QX_PROP_DIALOG);
            return FALSE;
        default: return FALSE;
    }
}

void PRINTOUTPUTWINDOW(HWND window) {
    qx::formview::write_output_window(window, false);
    emit_char(kCellEnd);
}

}  // extern "C"

namespace qx::formview {

// The selected text of an output window, or all of it, to the output
// channel: a line end for each end of line, its print attributes applied.
// Plain text (a file, the screen) leaves out the layout codes and the run
// separator that ends a line; other separators become tabs. The text is
// copied first, since the channel may be that window.
void write_output_window(HWND window, bool plain) {
    if (!window || !IsWindow(window)) raise_error(qx::msg::kNoOutputWindowOpen);
    const char* start = nullptr;
    const char* end = nullptr;
    if (uint16_t e = GETOUTPUTWINDOWDATA(window, &start, &end)) raise_error(e);
    if (!start || end < start) raise_error(qx::msg::kInternalError);
    const std::string text(start, end);
    bool open_line = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 0) {
            emit_new_lines(1);
            open_line = false;
        } else if (c == 4 && i + 1 < text.size()) {
            emit_attribute(uint8_t(text[++i]));
        } else if (plain && std::strchr("\x02\x03\x05\x06\x07\x08", c)) {
            continue;
        } else if (plain && c == 9 && (i + 1 == text.size() || text[i + 1] == 0)) {
            continue;
        } else {
            emit_char(char(ansi_to_oem(uint8_t(c))));
            open_line = true;
        }
    }
    if (open_line) emit_new_lines(1);
}

void output_window_text(HWND window, bool plain) { write_output_window(window, plain); }

}  // namespace qx::formview
