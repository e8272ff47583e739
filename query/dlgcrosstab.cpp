// The crosstab definition (18018): the query's column list as the cell and
// its dimensions (column, row, page), the summary function, the labels of
// the roles beside the list and a picture of the selected entry's role.
// It works on the definition dialog's request and shares its list commands.
#include <cstring>
#include <string>

#include "qr_dialogs.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/gdi.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// Control numbers. The four labels are kFirstLabel to kFirstLabel + 3.
enum : int { kFunction = 107, kDimensions = 108, kFirstLabel = 110, kPicture = 114 };
constexpr int kLabels = 4;
// The string numbers follow each other, so label text n is kLabelTexts + n.
constexpr uint16_t kLabelTexts = 21955;  // "Cell:", "Column:", "Row:", "Page:"
constexpr uint16_t kTplCrosstab = 18018, kHelpCrosstab = 665;

// The pictures of the roles.
enum : uint16_t {
    kPictureNone = 15285,
    kPictureColumn = 15286,
    kPictureRow = 15287,
    kPictureCell = 15288,
    kPicturePage = 15289,
};

// kOldProc holds the picture control's previous window procedure. kShownTop holds the list's top
// index plus one, so a top of 0 is never confused with an absent property, which reads as null.
constexpr const char* kOldProc = "QxOldProc";
constexpr const char* kShownTop = "QxShownTop";

uint16_t picture_of(int line) {
    switch (line) {
        case -1:
            return kPictureNone;
        case 0:
            return kPictureCell;
        case 1:
            return kPictureColumn;
        case 2:
            return kPictureRow;
        default:
            return kPicturePage;
    }
}

// Places the labels beside the list's first four rows.
void place_labels(HWND dlg) {
    HWND list = GetDlgItem(dlg, kDimensions);
    const int height = int(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    // The list's client origin is turned into dialog coordinates so the labels can line up with
    // its rows.
    ScreenToClient(dlg, &origin);
    for (int i = 0; i < kLabels; ++i) {
        HWND label = GetDlgItem(dlg, kFirstLabel + i);
        RECT r{};
        GetWindowRect(label, &r);
        POINT left{r.left, r.top};
        ScreenToClient(dlg, &left);
        // Each label keeps its x and width and moves to row i. For example, with an item height of
        // 16, the labels sit at the origin's y plus 0, 16, 32 and 48.
        MoveWindow(label, left.x, origin.y + i * height, r.right - r.left, height, TRUE);
    }
}

// The labels follow the list's scroll position.
void show_labels(HWND dlg) {
    HWND list = GetDlgItem(dlg, kDimensions);
    const int top = int(SendMessage(list, LB_GETTOPINDEX, 0, 0));
    const int count = list_count(dlg, kDimensions);
    for (int i = 0; i < kLabels; ++i) {
        const int line = top + i;
        const std::string text =
            line < kLabels && line < count ? load_ansi_string(uint16_t(kLabelTexts + line)) : "";
        SetDlgItemText(dlg, kFirstLabel + i, text.c_str());
    }
    SetProp(dlg, kShownTop, reinterpret_cast<HANDLE>(uintptr_t(top + 1)));
}

void refresh(HWND dlg) {
    show_labels(dlg);
    InvalidateRect(GetDlgItem(dlg, kPicture), nullptr, TRUE);
}

void draw_picture(HWND control) {
    HWND dlg = GetParent(control);
    const int line = int(SendDlgItemMessage(dlg, kDimensions, LB_GETCURSEL, 0, 0));
    // The bitmap is loaded on every paint and deleted at the end.
    auto bitmap = reinterpret_cast<HBITMAP>(QXLOADBITMAP(picture_of(line)));
    if (!bitmap) return;
    BITMAP bm{};
    GetObject(bitmap, sizeof bm, &bm);
    RECT r{};
    GetClientRect(control, &r);
    HDC dc = GetDC(control);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    // The bitmap is centred in the control's client area.
    BitBlt(dc, (r.right - bm.bmWidth) / 2, (r.bottom - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, source, 0,
           0, SRCCOPY);
    // The previous bitmap is selected back before the memory DC is deleted.
    SelectObject(source, old);
    DeleteDC(source);
    ReleaseDC(control, dc);
    DeleteObject(bitmap);
}

void init(HWND dlg, QRYDEFREQUEST* r) {
    keep_request(dlg, r);
    open_dialog(dlg);
    const QUERYRECORD* q = r->query;
    // An existing crosstab keeps its summary; otherwise COUNT is preselected.
    fill_crosstab_functions(dlg, kFunction,
                            (q->options & QO_CROSSTAB) ? q->crosstab_summary : uint16_t(TK_COUNT));
    show_entries(dlg, r);
    DLGSETLBDRAG(GetDlgItem(dlg, kDimensions));
    HWND picture = GetDlgItem(dlg, kPicture);
    // The picture control is subclassed, and its old procedure is kept in a property for
    // CROSSTABICONPROC to call.
    SetProp(picture, kOldProc,
            reinterpret_cast<HANDLE>(
                SetWindowLongPtr(picture, GWL_WNDPROC, reinterpret_cast<intptr_t>(CROSSTABICONPROC))));
    place_labels(dlg);
    refresh(dlg);
}

}  // namespace

void fill_crosstab_functions(HWND dialog, int item, uint16_t summary) {
    HWND combo = GetDlgItem(dialog, item);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    int chosen = 0;
    for (size_t k = 0; k < std::size(kCrosstabFunctions); ++k) {
        DLGADDCBTEXT(combo, uint16_t(kCrosstabFunctionNames + k));
        // With no match, the first function stays selected.
        if (kCrosstabFunctions[k] == summary) chosen = int(k);
    }
    SendMessage(combo, CB_SETCURSEL, WPARAM(chosen), 0);
}

uint16_t chosen_crosstab_function(HWND dialog, int item) {
    const LRESULT sel = SendDlgItemMessage(dialog, item, CB_GETCURSEL, 0, 0);
    // No selection, or one outside the table, gives COUNT.
    return sel >= 0 && size_t(sel) < std::size(kCrosstabFunctions) ? kCrosstabFunctions[sel]
                                                                   : uint16_t(TK_COUNT);
}

int16_t run_crosstab(HWND dialog, QRYDEFREQUEST* r) {
    if (!r || !(r->mode & XQ_QUERY)) return 0;
    QUERYRECORD* q = r->query;
    // work_list keeps a full copy of the columns so a cancel can bring them back.
    if (uint16_t e = copy_list(&r->work_list, &q->columns)) {
        show_error(dialog, e);
        CLRREPLIST(&r->work_list);
        return 0;
    }
    for (REPENTRY* e = first_entry(&q->columns); e;) {
        // The next entry is taken before the current one is deleted.
        REPENTRY* next = next_entry(e);
        if (is_band_or_command(e)) {
            free_entry_parts(e);
            LISTDELETE(&q->columns, &e->link);
        }
        e = next;
    }
    const uint16_t mode = r->mode;
    r->mode |= XQ_CROSSTAB;  // no column commands
    int16_t result =
        QRYDODIALOG(kTplCrosstab, kHelpCrosstab, dialog, CROSSTABREQ, reinterpret_cast<LPARAM>(r));
    if (result == 1) {
        // On OK the query keeps the edited columns and the XQ_CROSSTAB mode, and the copy is
        // discarded.
        CLRREPLIST(&r->work_list);
        return 1;
    }
    if (result < 0) QXNODIALOG(dialog);
    r->mode = mode;
    // On cancel or failure the copy replaces the edited columns and the mode is restored.
    CLRREPLIST(&q->columns);
    q->columns = r->work_list;
    // work_list is made an empty list again, so it no longer refers to the nodes moved into
    // q->columns.
    LISTINIT(&r->work_list, q->columns.node_size, q->columns.flags, q->columns.heap);
    return 0;
}

}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

QX_EXPORT BOOL CROSSTABREQ(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        init(dlg, reinterpret_cast<QRYDEFREQUEST*>(lp));
        return TRUE;
    }
    auto* r = request_of<QRYDEFREQUEST>(dlg);
    // Messages that arrive before a request is stored are left to default handling.
    if (!r) return FALSE;
    switch (message) {
        case WM_COMMAND:
            if (ok_or_cancel(dlg, LOWORD(wp), [&] {
                    // On OK, the chosen function and the crosstab option are stored, and the
                    // request is marked modified.
                    r->query->crosstab_summary = chosen_crosstab_function(dlg, kFunction);
                    r->query->options |= QO_CROSSTAB;
                    r->modified = 1;
                    return true;
                }))
                return TRUE;
            // Other commands go to the shared list commands. When one is handled, the labels and
            // the picture are refreshed.
            if (!list_command(dlg, r, LOWORD(wp), HIWORD(wp), lp)) return FALSE;
            refresh(dlg);
            return TRUE;
        case WM_DRAWITEM: {
            DLGDRAWLBITEM(dlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            const int top = int(SendDlgItemMessage(dlg, kDimensions, LB_GETTOPINDEX, 0, 0));
            // Scrolling sends no command, so the labels are redrawn here whenever the top index
            // differs from the one stored.
            if (reinterpret_cast<uintptr_t>(GetProp(dlg, kShownTop)) != uintptr_t(top + 1)) show_labels(dlg);
            return TRUE;
        }
        case WM_DESTROY:
            DLGCLRLBDRAG(GetDlgItem(dlg, kDimensions));
            // The picture control's kOldProc property is removed by CROSSTABICONPROC, not here.
            RemoveProp(dlg, QX_PROP_DRAG);
            RemoveProp(dlg, kShownTop);
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT LRESULT CROSSTABICONPROC(HWND control, UINT message, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetProp(control, kOldProc));
    if (message == WM_NCDESTROY) {
        RemoveProp(control, kOldProc);
        // The old procedure is put back before the last message is passed on.
        if (old) SetWindowLongPtr(control, GWL_WNDPROC, reinterpret_cast<intptr_t>(old));
    }
    const LRESULT result =
        old ? CallWindowProc(old, control, message, wp, lp) : DefWindowProc(control, message, wp, lp);
    // The bitmap is drawn after the old procedure has painted, so it sits on top.
    if (message == WM_PAINT) draw_picture(control);
    return result;
}
