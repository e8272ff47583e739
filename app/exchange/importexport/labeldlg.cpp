// The Label Definition dialog (16028) and its preview (class
// QXV3LABELCLASS): the current file's fields put on the label's ten lines
// of up to four cells, the measures in inches or centimetres and the
// numbers of the layout; the label files opened and saved from it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/filedialogs/common.h"
#include "exchange/importexport/importexport.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

// Runs the label definition dialog over a LabelRun that LABELDEFDLG keeps on its stack and exposes
// through g_run to the preview window class. The label's fields are held as one flat list in line
// order plus a count per line, so a cell maps to a list index by summing the earlier lines'
// counts. Adding, deleting and clearing update both together and mark the run changed. fill_dialog
// loads everything from LABELSETUP and the current file's field selection. take_layout writes it
// back on OK, Test or Save. Measures are shown in inches or centimetres but always stored in
// hundredths of an inch.
enum : int {
    kFields = 101, kTest = 102, kDelete = 104, kSave = 105, kLeft = 106, kWidth = 107, kGap = 108,
    kHeight = 109, kCopies = 110, kAcross = 111, kDown = 112, kTop = 113, kOpen = 119, kPreview = 118,
    kInches = 120, kCentimetres = 121, kClear = 3,
};
// The cursor is a cell number from 0 to 39: its line is cursor / 4 and its position is cursor % 4.
constexpr int kLines = 10, kCells = 4, kCellCount = kLines * kCells;
constexpr const char* kClass = "QXV3LABELCLASS";

// The dialog's state: the fields in line order and the count of each line.
struct LabelRun {
    std::vector<std::string> fields;
    // Each count is 0 to 4, because add_field refuses a fifth name.
    uint16_t counts[kLines] = {};
    // May point past the last name of its line.
    int cursor = 0;
    // Set by any edit of the fields. take_layout rebuilds the file's field selection only when
    // this is true.
    bool changed = false;
    // The unit of the measure edits only. LABELSETUP always holds hundredths of an inch.
    bool inches = true;
    HWND preview = nullptr;
};
// Set only while LABELDEFDLG runs the dialog. The preview procedure checks it for null because it
// has no other way to reach the run.
LabelRun* g_run = nullptr;

FILEOBJECT* current_file() { return CURWINDOW ? CURWINDOW->current_file : nullptr; }

// The index in the field list of the field at a line's position.
size_t field_index(const LabelRun& r, int line, int position) {
    // For example, with counts {2, 3, ...}, line index 1 (the second line) at position 1 gives 2 +
    // 1 = 3.
    size_t at = 0;
    for (int l = 0; l < line; ++l) at += r.counts[l];
    return at + size_t(position);
}

void repaint(const LabelRun& r) {
    // Erases and repaints the whole preview. Nothing happens before the preview exists.
    if (r.preview) InvalidateRect(r.preview, nullptr, TRUE);
}

// ---- the preview ----

void invert_cell(HWND w, HDC dc, int cell) {
    RECT c{};
    GetClientRect(w, &c);
    // The height is split into 11 bands, leaving half a band above the first line. A 110-pixel
    // window gives 10-pixel lines starting at y = 5.
    const int quarter = c.right / kCells, line = c.bottom / (kLines + 1);
    const int row = cell / kCells, column = cell % kCells;
    RECT r{column * quarter, line / 2 + row * line, (column + 1) * quarter, line / 2 + (row + 1) * line};
    // Inverting twice restores a cell, and move_cursor relies on this to unmark the old cell.
    InvertRect(dc, &r);
}

void draw_border(HWND w, HDC dc, bool dotted) {
    RECT c{};
    GetClientRect(w, &c);
    HPEN pen = CreatePen(dotted ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, c.right, c.bottom);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    // The pen is deleted only after the old pen is selected back.
    DeleteObject(pen);
}

void paint_preview(HWND w) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(w, &ps);
    RECT c{};
    GetClientRect(w, &c);
    FillRect(dc, &c, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int quarter = c.right / kCells, line = c.bottom / (kLines + 1);
    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, dots);
    for (int i = 1; i < kCells; ++i) {
        // Dotted dividers at each quarter of the width.
        MoveTo(dc, i * c.right / kCells, 0);
        LineTo(dc, i * c.right / kCells, c.bottom);
    }
    SelectObject(dc, old);
    DeleteObject(dots);
    if (g_run) {
        size_t at = 0;
        for (int l = 0; l < kLines; ++l) {
            // at walks the flat list in step with the line counts, and stops at the end of the
            // list.
            for (int p = 0; p < g_run->counts[l] && at < g_run->fields.size(); ++p, ++at) {
                // The last name on a line stretches to the right edge instead of stopping at its
                // quarter.
                const bool last = p + 1 == g_run->counts[l];
                RECT r{p * quarter + 2, line / 2 + l * line, last ? c.right : (p + 1) * quarter, line / 2 + (l + 1) * line};
                char text[40] = {};
                // Copied into a 40-byte buffer because the conversion works in place. Names longer
                // than 39 characters are cut.
                std::snprintf(text, sizeof text, "%s", g_run->fields[at].c_str());
                OemToAnsi(text, text);
                DrawText(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
        }
        // Inverted after the text is drawn, so the cursor cell shows over it.
        invert_cell(w, dc, g_run->cursor);
    }
    if (GetFocus() == w) draw_border(w, dc, true);
    EndPaint(w, &ps);
}

void move_cursor(HWND w, int to) {
    if (!g_run) return;
    // Wraps both ways: moving left from cell 0 gives 39, and moving down from cell 38 gives 42 %
    // 40 = 2.
    to = (to % kCellCount + kCellCount) % kCellCount;
    HDC dc = GetDC(w);
    // Unmarks the old cell and marks the new one directly, without a repaint.
    invert_cell(w, dc, g_run->cursor);
    g_run->cursor = to;
    invert_cell(w, dc, to);
    ReleaseDC(w, dc);
}

bool is_arrow(WPARAM key) { return key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT; }

LRESULT LABEL(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT: paint_preview(w); return 0;
    // Has the dialog manager pass arrow keys here instead of using them to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        HDC dc = GetDC(w);
        // The border is dotted on gaining focus and solid on losing it, and is drawn at once.
        draw_border(w, dc, msg == WM_SETFOCUS);
        ReleaseDC(w, dc);
        return 0;
    }
    case WM_KEYDOWN:
        if (!g_run || !is_arrow(wp)) break;
        // Up and down move a whole line of 4 cells; left and right move one cell.
        move_cursor(w, g_run->cursor + (wp == VK_UP ? -kCells : wp == VK_DOWN ? kCells : wp == VK_LEFT ? -1 : 1));
        return 0;
    case WM_KEYUP:
        // Arrow key releases are swallowed, matching the handled presses.
        if (is_arrow(wp)) return 0;
        break;
    case WM_LBUTTONDOWN: {
        if (!g_run) break;
        RECT c{};
        GetClientRect(w, &c);
        const int half_x = int(LOWORD(GetDialogBaseUnits())) / 2, half_y = int(HIWORD(GetDialogBaseUnits())) / 2;
        // Each coordinate is shifted back by half a dialog base unit. Clicks left of or above that
        // offset, or below the tenth line, leave the cursor unchanged. Clicks past the right edge
        // land in the last cell.
        const int x = int(int16_t(LOWORD(lp))) - half_x, y = int(int16_t(HIWORD(lp))) - half_y;
        const int quarter = c.right / kCells, line = c.bottom / (kLines + 1);
        if (quarter > 0 && line > 0 && x >= 0 && y >= 0) {
            const int row = y / line, column = std::min(x / quarter, kCells - 1);
            if (row < kLines) move_cursor(w, column + kCells * row);
        }
        // Clicking takes focus, so the arrow keys work next.
        SetFocus(w);
        return 0;
    }
    default: break;
    }
    return DefWindowProc(w, msg, wp, lp);
}

// ---- measures ----

// A measure of an edit: 0 and the value in hundredths of an inch, or 41.
uint16_t read_measure(HWND dlg, int item, bool inches, bool report, bool required, uint16_t* out) {
    const std::string text = item_text(dlg, item, 5);
    const char separator = qx::host::g_evaluation.separators()->decimal;
    uint32_t whole = 0, hundredths = 0;
    int decimals = 0;
    bool after = false, ok = true;
    for (char ch : text) {
        // Only the first separator starts the fraction. A second one counts as a bad character.
        if (ch == separator && !after) {
            after = true;
        } else if (ch >= '0' && ch <= '9') {
            // Digits beyond two decimals are ignored, not rounded: 1.239 reads as 1.23.
            if (!after) whole = whole * 10 + uint32_t(ch - '0');
            else if (decimals < 2) hundredths = hundredths * 10 + uint32_t(ch - '0'), ++decimals;
        } else {
            ok = false;
        }
    }
    // A single decimal means tenths: 2.5 gives hundredths 50, so the value is 250.
    if (decimals == 1) hundredths *= 10;
    uint32_t value = whole * 100 + hundredths;
    // Converts centimetres, truncating: 2.54 gives 254 * 100 / 254 = 100, and 1 gives 10000 / 254
    // = 39.
    if (!inches) value = value * 100 / 254;
    // Refused for bad characters, for zero in a required edit, or for anything over 1600. Empty
    // text reads as 0. The box and the focus move happen only when report is set.
    if (!ok || (required && value == 0) || value > 1600) {
        if (report) {
            qx::host::show_error_box(nullptr, qx::msg::kInvalidParameter);
            SetFocus(GetDlgItem(dlg, item));
        }
        return qx::msg::kInvalidParameter;
    }
    *out = uint16_t(value);
    return 0;
}

void show_measure(HWND dlg, int item, uint16_t value, bool inches) {
    // Centimetres round up: 39 gives (9906 + 99) / 100 = 100, shown as 1.00, so 1 cm reads back
    // the same.
    const uint32_t v = inches ? value : (uint32_t(value) * 254 + 99) / 100;
    char text[16];
    // Always shows two decimals with the program's separator, so 250 shows as 2.50.
    std::snprintf(text, sizeof text, "%u%c%02u", unsigned(v / 100), qx::host::g_evaluation.separators()->decimal,
                  unsigned(v % 100));
    SetDlgItemText(dlg, item, text);
}

uint16_t read_range(HWND dlg, int item, unsigned low, unsigned high, uint16_t* out) {
    const std::string text = item_text(dlg, item, 5);
    // Empty text, any non-digit, or a value outside low to high is refused, and the error box is
    // always shown.
    bool ok = !text.empty();
    unsigned value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') ok = false;
        else value = value * 10 + unsigned(ch - '0');
    }
    if (!ok || value < low || value > high) {
        qx::host::show_error_box(nullptr, qx::msg::kInvalidParameter);
        SetFocus(GetDlgItem(dlg, item));
        return qx::msg::kInvalidParameter;
    }
    *out = uint16_t(value);
    return 0;
}

// ---- the dialog ----

void fill_dialog(HWND dlg, LabelRun& r) {
    FILEOBJECT* file = current_file();
    send(dlg, kFields, LB_RESETCONTENT);
    // Lists the file's fields to pick from. With no file the list stays empty.
    if (file) qx::host::list_names(file, nullptr, GetDlgItem(dlg, kFields), 6);
    const uint16_t* s = LABELSETUP;
    show_measure(dlg, kLeft, s[10], r.inches);
    show_measure(dlg, kWidth, s[11], r.inches);
    // The layout stores the second column's left edge, so the gap shown is that edge minus left
    // and width, never below 0. For example, 20, 250 and 300 show a gap of 30.
    show_measure(dlg, kGap, uint16_t(std::max(0, int(s[12]) - int(s[10]) - int(s[11]))), r.inches);
    show_measure(dlg, kHeight, s[13], r.inches);
    show_measure(dlg, kTop, s[16], r.inches);
    SetDlgItemInt(dlg, kCopies, s[14], FALSE);
    SetDlgItemInt(dlg, kAcross, s[15], FALSE);
    SetDlgItemInt(dlg, kDown, s[17], FALSE);
    // The field list from the file's field selection and the line counts.
    r.fields.clear();
    std::vector<std::string> selected;
    if (file)
        for (LISTNODE* n = file->refs.first; n; n = n->next) {
            const FIELDREC* f = reinterpret_cast<FIELDREF*>(n)->field;
            // Deleted fields are skipped.
            if (f && !(f->attr & FA_DELETED)) selected.push_back(f->name);
        }
    size_t at = 0;
    for (int l = 0; l < kLines; ++l) {
        r.counts[l] = 0;
        // The selected fields are dealt out line by line using the stored counts. A short
        // selection leaves later lines short, and fields beyond the counts are left out.
        for (uint16_t i = 0; i < s[l] && at < selected.size(); ++i, ++at) {
            r.fields.push_back(selected[at]);
            ++r.counts[l];
        }
    }
    // Just loaded, so nothing is written back unless the user edits.
    r.changed = false;
    // OK (1) and Test both need a file.
    enable(dlg, 1, file != nullptr);
    enable(dlg, kTest, file != nullptr);
    repaint(r);
}

void add_field(HWND dlg, LabelRun& r) {
    // Picking a name adds it at once. The selection is then cleared so the same name can be picked
    // again.
    const int selected = int(send(dlg, kFields, LB_GETCURSEL));
    if (selected < 0) return;
    char name[64] = {};
    send(dlg, kFields, LB_GETTEXT, WPARAM(selected), reinterpret_cast<LPARAM>(name));
    send(dlg, kFields, LB_SETCURSEL, WPARAM(-1));
    const int line = r.cursor / kCells;
    // A line that already holds 4 names beeps and adds nothing.
    if (r.counts[line] >= kCells) {
        MessageBeep(0);
        return;
    }
    // A cursor past the end of its line appends. For example, position 3 on a line of 1 inserts at
    // position 1, so names stay packed to the left.
    const int position = std::min(r.cursor % kCells, int(r.counts[line]));
    PATHSTRIPEXT(name);
    // Stored in the OEM form that paint_preview converts back for display.
    AnsiToOem(name, name);
    r.fields.insert(r.fields.begin() + long(field_index(r, line, position)), name);
    ++r.counts[line];
    // Moves one cell on, wrapping from 39 to 0, even when the name landed earlier on the line.
    r.cursor = (r.cursor + 1) % kCellCount;
    r.changed = true;
    repaint(r);
}

void delete_field(LabelRun& r) {
    const int line = r.cursor / kCells, position = r.cursor % kCells;
    // An empty cell beeps. A delete shifts the line's later names left, and the cursor stays where
    // it is.
    if (position >= r.counts[line]) {
        MessageBeep(0);
        return;
    }
    r.fields.erase(r.fields.begin() + long(field_index(r, line, position)));
    --r.counts[line];
    r.changed = true;
    repaint(r);
}

// OK, Test and Save: the layout read back; false keeps the dialog open.
bool take_layout(HWND dlg, LabelRun& r) {
    uint16_t* s = LABELSETUP;
    // The line counts are stored first, even if a later entry is refused.
    for (int l = 0; l < kLines; ++l) s[l] = r.counts[l];
    uint16_t copies = 0, across = 0, down = 0, left = 0, width = 0, gap = 0, height = 0, top = 0;
    // Checked in this order, stopping at the first bad entry: copies 1 to 99, across 1 to 8, down
    // 0 to 30, then the five measures. Width and height must be nonzero.
    if (read_range(dlg, kCopies, 1, 99, &copies) || read_range(dlg, kAcross, 1, 8, &across) ||
        read_range(dlg, kDown, 0, 30, &down) || read_measure(dlg, kLeft, r.inches, true, false, &left) ||
        read_measure(dlg, kWidth, r.inches, true, true, &width) ||
        read_measure(dlg, kGap, r.inches, true, false, &gap) ||
        read_measure(dlg, kHeight, r.inches, true, true, &height) ||
        read_measure(dlg, kTop, r.inches, true, false, &top))
        return false;
    s[10] = left;
    s[11] = width;
    // Stored as the second column's left edge, capped at 65535. Left 20, width 250 and gap 30 give
    // 300.
    s[12] = uint16_t(std::min(65535, gap + left + width));
    s[13] = height;
    s[14] = copies;
    s[15] = across;
    s[16] = top;
    s[17] = down;
    FILEOBJECT* file = current_file();
    if (file && r.changed) {
        // Rebuilds the file's field selection in list order. On out of memory a message is shown
        // and the remaining names are dropped.
        FILEFREEFIELDREFS(file);
        for (const std::string& name : r.fields) {
            FIELDREF* ref = nullptr;
            if (FILEADDFIELDREF(file, name.c_str(), &ref) == qx::msg::kInsufficientMemory) {
                qx::host::out_of_memory_box();
                break;
            }
        }
        SETFIELDSELECTION(file, 1);
        r.changed = false;
    }
    return true;
}

void switch_units(HWND dlg, LabelRun& r, bool inches) {
    if (r.inches == inches) return;
    const int items[] = {kLeft, kWidth, kGap, kHeight, kTop};
    uint16_t values[5] = {};
    for (int i = 0; i < 5; ++i)
        if (read_measure(dlg, items[i], r.inches, true, false, &values[i])) return;
    r.inches = inches;
    for (int i = 0; i < 5; ++i) show_measure(dlg, items[i], values[i], inches);
    // Saved in the preferences, which LABPROC reads to choose the starting unit.
    PREFS.metric = inches ? 0 : 1;
}

// Open... and Save...: the file dialog, then the label file.
void label_file(HWND dlg, LabelRun& r, bool save) {
    char name[80] = {};
    std::snprintf(name, sizeof name, "%s", LABELFILENAME);
    // Errors raised by the file request, LABELSAVE or LABELLOAD are caught and shown, and the
    // dialog stays open.
    const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        HELPCONTEXT = save ? 159 : 158;
        // Only an answer of 1 goes on. The name starts as the last label file and holds at most 79
        // characters.
        if (qx::host::general_request(save ? 20122 : 20121, 0, name, 79, "*.QXB", save ? 1 : 0, 0) != 1) return;
        if (save) {
            // The layout is read back first, so a refused entry saves nothing.
            if (take_layout(dlg, r)) LABELSAVE(name);
        } else {
            LABELLOAD(name);
            // Refills the dialog from the loaded layout and the file's new selection.
            fill_dialog(dlg, r);
        }
    });
    if (e) qx::host::report_error(REPORT_SHOW, e);
}

}  // namespace

extern "C" BOOL LABPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // The run arrives as the creation parameter and is kept with the dialog for later
        // messages.
        auto* r = reinterpret_cast<LabelRun*>(lp);
        keep_record(dlg, r, 157);
        r->inches = PREFS.metric == 0;
        CheckRadioButton(dlg, kInches, kCentimetres, r->inches ? kInches : kCentimetres);
        // The preview's place is given in dialog units and mapped to pixels.
        RECT place{105, 38, 105 + 164, 38 + 90};
        MapDialogRect(dlg, &place);
        r->preview = CreateWindow(kClass, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, place.left, place.top,
                                  place.right - place.left, place.bottom - place.top, dlg,
                                  reinterpret_cast<HMENU>(uintptr_t(kPreview)), 0, nullptr);
        r->cursor = 0;
        fill_dialog(dlg, *r);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    auto* r = record_of<LabelRun>(dlg);
    // Messages that arrive before a run is kept go to the default handling.
    if (!r) return FALSE;
    if (msg == WM_DESTROY) {
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wp);
    switch (id) {
    case kFields:
        // Only a selection change adds a name; other list notifications are ignored.
        if (HIWORD(wp) == LBN_SELCHANGE) add_field(dlg, *r);
        return TRUE;
    case kDelete: delete_field(*r); return TRUE;
    case kClear:
        std::fill(std::begin(r->counts), std::end(r->counts), uint16_t(0));
        r->fields.clear();
        r->cursor = 0;
        r->changed = true;
        // Clear also forgets the label file name. The file's selection changes only when the
        // layout is taken.
        LABELFILENAME[0] = 0;
        repaint(*r);
        return TRUE;
    case kInches:
    case kCentimetres: switch_units(dlg, *r, id == kInches); return TRUE;
    case 1:
    case kTest:
        // With no fields, OK and Test end the dialog with 0 and write nothing back.
        if (r->fields.empty()) {
            EndDialog(dlg, 0);
            return TRUE;
        }
        // Ends with 1 for OK or 17 for Test. A refused entry keeps the dialog open.
        if (take_layout(dlg, *r)) EndDialog(dlg, id == 1 ? 1 : 17);
        return TRUE;
    case kSave: label_file(dlg, *r, true); return TRUE;
    case kOpen: label_file(dlg, *r, false); return TRUE;
    case IDCANCEL: EndDialog(dlg, 0); return TRUE;
    default: return FALSE;
    }
}

extern "C" uint16_t LABELDEFDLG(void) {
    WNDCLASS wc;
    wc.lpfnWndProc = LABEL;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClass;
    WNDCLASS known;
    // Registered only when the class is not already known, so later calls reuse it.
    if (!GetClassInfo(0, kClass, &known)) RegisterClass(&wc);
    // The run lives in this stack frame. g_run points to it only while the dialog runs.
    LabelRun run;
    g_run = &run;
    const intptr_t answer = qx::host::run_dialog_template(16028, LABPROC, reinterpret_cast<intptr_t>(&run));
    g_run = nullptr;
    // Any answer other than 1 or 17 becomes 0.
    return answer == 1 ? 1 : answer == 17 ? 17 : 0;
}

namespace qx::exchange {

uint16_t labels_dialog() { return LABELDEFDLG(); }

}  // namespace qx::exchange
