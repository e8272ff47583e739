// Column Properties (18008), Order Options (18009), Eject Options (18010)
// and Quick Report Header (18013).
#include <cstring>
#include <string>

#include "qr_dialogs.h"
#include "qx/catalogue.h"
#include "qx/resources.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// Four dialog procedures edit one report entry, or the quick-report header, in place. The Column
// Properties, Order Options and Eject Options procedures receive a QRYDEFREQUEST whose
// current_entry names the entry to edit; the header procedure receives the QUERYRECORD itself.
// Each one stores its request with keep_request on WM_INITDIALOG and fills the controls from the
// entry. Later WM_COMMAND messages fetch the request with request_of and hand OK and Cancel to
// ok_or_cancel, together with a lambda that writes the controls back. The Width text is parsed by
// read_width both while it is typed, to enable the alignment buttons, and when it is stored.
enum : int {
    kHeading = 111,
    kWidth = 112,
    kRow = 113,
    kColumn = 114,
    kTextColour = 115,
    kBackColour = 116,
    kLeft = 118,
    kCentre = 119,
    kRight = 120,
    kItalic = 123,
    kUnderline = 124,
    kNoSpace = 125,
    kWrap = 126,
    kUnique = 127,
    kNewPage = 128,
};
// Control ids of the Order Options template; they repeat numbers used by the column template,
// which is harmless because each set belongs to a different dialog.
enum : int { kAscending = 110, kDescending = 111, kSortLength = 114 };
enum : int { kEjectLines = 111, kEjectGroup = 112 };
enum : int { kHeaderText = 111, kIncludeDate = 112, kIncludePage = 113 };

// Edit limits for the Width field and for the Row, Column, Sort Length and Eject Lines fields;
// with three characters a user can type "999" or "9.2".
constexpr size_t kWidthChars = 3, kNumberChars = 3;
// Upper bounds that the store code clamps to, since three digits can reach 999.
constexpr uint16_t kMaxPosition = 255, kMaxWidth = 4000, kMaxSortLength = 255, kMaxEjectLines = 255;
constexpr int kColours = 4;
constexpr uint16_t kDefaultFg = 2, kDefaultBg = 1;
// Zero-terminated list of the column check boxes, walked by clear_column.
constexpr uint16_t kColumnChecks[] = {kItalic, kUnderline, kNoSpace, kWrap, kUnique, kNewPage, 0};

// Valid only while current_entry is a column; properties() opens the column dialog only for
// entries without RE_COMMAND_OR_BAND.
REPCOLUMN* column_of(const QRYDEFREQUEST* r) {
    return static_cast<REPCOLUMN*>(r->current_entry);
}

// The properties title (a string id) followed by the entry's name.
void set_entry_title(HWND dlg, const QRYDEFREQUEST* r) {
    char name[RE_HEADING_MAX + 1] = {};
    // GETOBJNAME fills the display name; for a calculated entry the next line overwrites it with
    // the entry's stored name bytes.
    GETOBJNAME(r->current_entry, name, GOD_NO_AS);
    if (r->current_entry->flags & RE_CALCULATED)
        std::memcpy(name, r->current_entry->name, sizeof r->current_entry->name);
    std::string title = load_oem_string(r->props_title) + name;
    // The title string is loaded as OEM text and the name is OEM as well, so the whole title is
    // converted to ANSI in place before it is shown.
    OemToAnsiBuff(title.data(), title.data(), title.size());
    SetWindowText(dlg, title.c_str());
}

// An entry is right-aligned only when its kind has a real, integer or long bit and no text, date
// or other-long bit. REAL alone gives right; REAL|TEXT gives left.
uint16_t default_alignment(const REPENTRY* e) {
    const uint16_t base = e->kind & DMLK_ANY;
    const bool number =
        (base & (DMLK_REAL | DMLK_INTEGER | DMLK_LONG)) && !(base & (DMLK_TEXT | DMLK_DATE | DMLK_OTHERLONG));
    return number ? uint16_t(RCA_RIGHT) : uint16_t(RCA_LEFT);
}

// Zero is shown as an empty field rather than "0".
void set_number(HWND dlg, int item, uint16_t n) {
    set_item_text(dlg, item, n ? std::to_string(n) : "");
}

// The Width text: blanks, an optional sign and the width's digits, then a
// point and the decimals.
struct WidthText {
    // Set only by a '-' sign; a '+' is accepted but leaves this false.
    bool negative = false;
    // Index of the sign character, which width_changed uses to cut the sign out of the text.
    size_t sign_at = 0;
    // Digits before the point, saturated at 0xFFFF.
    uint32_t width = 0;
    bool has_decimals = false;
    // The single digit after the point; any further digits are ignored.
    uint16_t decimals = 0;
};
// Leading blanks are skipped, then an optional sign and the digits are read. Decimals count only
// when the point is directly followed by a digit. For example "  -12.3" gives sign_at 2, negative,
// width 12 and decimals 3; "12." gives has_decimals false; trailing text is ignored.
WidthText read_width(const std::string& s) {
    WidthText w;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        w.negative = s[i] == '-';
        w.sign_at = i;
        ++i;
    }
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Clamping at every step keeps the 32-bit accumulator from overflowing on long digit runs.
        w.width = std::min<uint32_t>(w.width * 10 + uint32_t(s[i] - '0'), 0xFFFF);
        ++i;
    }
    if (i + 1 < s.size() && s[i] == '.' && s[i + 1] >= '0' && s[i + 1] <= '9') {
        w.has_decimals = true;
        w.decimals = uint16_t(s[i + 1] - '0');
    }
    return w;
}

void enable_alignment(HWND dlg) {
    const WidthText w = read_width(item_text(dlg, kWidth, kWidthChars));
    // Alignment applies only to a positive width or to a decimals part: "0" and an empty field
    // disable the radio buttons, ".2" enables them.
    const bool on = (w.width > 0 && !w.negative) || w.has_decimals;
    for (int item : {kLeft, kCentre, kRight}) enable(dlg, item, on);
}

void width_changed(HWND dlg) {
    const std::string s = item_text(dlg, kWidth, kWidthChars);
    const WidthText w = read_width(s);
    // A minus sign is removed from the text ("-12" becomes "12"). Setting the text raises
    // EN_CHANGE again, and that second pass, with no sign present, updates the alignment buttons.
    if (w.negative) {
        set_item_text(dlg, kWidth, s.substr(w.sign_at + 1));
        return;  // the change comes back
    }
    enable_alignment(dlg);
}

// The combo is refilled with kColours consecutive strings. A colour outside 1..kColours selects
// the first line.
void fill_colours(HWND dlg, int item, uint16_t colour) {
    HWND combo = GetDlgItem(dlg, item);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (int k = 0; k < kColours; ++k) DLGADDCBTEXT(combo, uint16_t(str::kColours + k));
    SendMessage(combo, CB_SETCURSEL, WPARAM(colour >= 1 && colour <= kColours ? colour - 1 : 0), 0);
}

uint16_t chosen_colour(HWND dlg, int item, uint16_t fallback) {
    const LRESULT sel = SendDlgItemMessage(dlg, item, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL is negative when nothing is selected, and then the fallback is used; otherwise
    // line n maps to colour n+1.
    return sel >= 0 ? uint16_t(sel + 1) : fallback;
}

void set_alignment(HWND dlg, uint16_t align) {
    // Any value other than centre or right checks Left.
    CheckRadioButton(dlg, kLeft, kRight, align == RCA_CENTRE ? kCentre : align == RCA_RIGHT ? kRight : kLeft);
}

// New Page is available only together with Unique, so clearing Unique also unchecks New Page.
void unique_changed(HWND dlg) {
    const bool unique = checked(dlg, kUnique);
    if (!unique) check(dlg, kNewPage, false);
    enable(dlg, kNewPage, unique);
}

// The heading falls back to the field's name. Decimals are stored as count+1, so 0 means none:
// width 10 with decimals 3 shows "10.2". An alignment of 0 means the kind's default.
void show_column(HWND dlg, const QRYDEFREQUEST* r) {
    const REPCOLUMN* c = column_of(r);
    set_item_text(dlg, kHeading, c->heading[0] ? c->heading : (c->field ? c->field->name : ""));
    std::string width = c->width ? std::to_string(c->width) : "";
    if (c->decimals) width += "." + std::to_string(c->decimals - 1);
    set_item_text(dlg, kWidth, width);
    set_number(dlg, kColumn, c->at_column);
    set_number(dlg, kRow, c->at_row);
    fill_colours(dlg, kTextColour, c->fg);
    fill_colours(dlg, kBackColour, c->bg);
    set_alignment(dlg, c->align ? c->align : default_alignment(c));
    check(dlg, kItalic, c->style & RCT_ITALIC);
    check(dlg, kUnderline, c->style & RCT_UNDERLINE);
    // No Space appears checked only when a following entry exists and the separator count is zero,
    // so the last column never shows it checked.
    check(dlg, kNoSpace, next_entry(c) && c->separators == 0);
    check(dlg, kWrap, c->suffix & RCS_WRAP);
    check(dlg, kUnique, c->suffix & RCS_UNIQUE);
    check(dlg, kNewPage, c->suffix & RCS_PAGE);
    // Runs after the checks are set, so New Page follows Unique; then the alignment buttons follow
    // the Width text just written.
    unique_changed(dlg);
    enable_alignment(dlg);
}

uint16_t chosen_alignment(HWND dlg) {
    if (checked(dlg, kCentre)) return RCA_CENTRE;
    if (checked(dlg, kRight)) return RCA_RIGHT;
    return RCA_LEFT;
}

// Writes the controls into the current column. Width is clamped to 4000; decimals are stored as
// digit+1; an alignment equal to the kind's default is stored as 0, so it keeps following the
// kind.
void store_column(HWND dlg, QRYDEFREQUEST* r) {
    REPCOLUMN* c = column_of(r);
    std::string heading = item_text(dlg, kHeading, RE_HEADING_MAX);
    // A heading typed equal to the field's name is stored empty, so show_column falls back to the
    // field name again.
    if (c->field && heading == c->field->name) heading.clear();
    std::memcpy(c->heading, heading.c_str(), heading.size() + 1);
    // For a calculated column the heading also becomes the entry's name.
    if (c->flags & RE_CALCULATED) set_name(c, heading, RE_NAME_MAX - 1);
    const WidthText w = read_width(item_text(dlg, kWidth, kWidthChars));
    c->width = uint16_t(std::min<uint32_t>(w.width, kMaxWidth));
    c->decimals = w.has_decimals ? uint16_t(w.decimals + 1) : 0;
    // Three digits allow up to 999, so row and column are clamped to 255.
    c->at_column = std::min(item_number(dlg, kColumn), kMaxPosition);
    c->at_row = std::min(item_number(dlg, kRow), kMaxPosition);
    c->fg = chosen_colour(dlg, kTextColour, kDefaultFg);
    c->bg = chosen_colour(dlg, kBackColour, kDefaultBg);
    const uint16_t align = chosen_alignment(dlg);
    c->align = align == default_alignment(c) ? 0 : align;
    // Only the bold bit survives from the old style; italic and underline are replaced by the
    // check boxes.
    c->style = uint16_t((c->style & RCT_BOLD) | (checked(dlg, kItalic) ? RCT_ITALIC : 0) |
                        (checked(dlg, kUnderline) ? RCT_UNDERLINE : 0));
    // Unchecking No Space restores one separator only when there was none, so a larger count is
    // left as it was.
    if (checked(dlg, kNoSpace))
        c->separators = 0;
    else if (c->separators == 0)
        c->separators = 1;
    // The page bit is kept only together with unique, whatever the New Page box shows.
    c->suffix = uint16_t((checked(dlg, kWrap) ? RCS_WRAP : 0) | (checked(dlg, kUnique) ? RCS_UNIQUE : 0) |
                         (checked(dlg, kUnique) && checked(dlg, kNewPage) ? RCS_PAGE : 0));
}

// Resets only the controls to their defaults; the column itself changes only if OK stores them.
void clear_column(HWND dlg, const QRYDEFREQUEST* r) {
    for (int item : {kHeading, kWidth, kColumn, kRow}) SetDlgItemText(dlg, item, "");
    // The default colours are 1-based, so one is subtracted to get the combo line.
    SendDlgItemMessage(dlg, kTextColour, CB_SETCURSEL, kDefaultFg - 1, 0);
    SendDlgItemMessage(dlg, kBackColour, CB_SETCURSEL, kDefaultBg - 1, 0);
    set_alignment(dlg, default_alignment(column_of(r)));
    for (const uint16_t* item = kColumnChecks; *item; ++item) check(dlg, *item, false);
    unique_changed(dlg);
    enable_alignment(dlg);
}

// A heading equal to the field's name is no heading.
void drop_field_heading(REPCOLUMN* c) {
    if (c->field && std::strcmp(c->heading, c->field->name) == 0) c->heading[0] = 0;
}

// The parts of an EJECT entry's name: GROUP and the number.
void read_eject(const REPENTRY* e, bool* group, uint16_t* lines) {
    // The name is DML bytes that start with the two-byte EJECT token, which WNEJTOPT writes first.
    // An optional GROUP token follows, then digits, which are read until the first non-digit and
    // saturate at 0xFFFF. For example EJECT GROUP 5 gives group true and 5 lines.
    const uint8_t* p = bytes_of(e->name) + 2;
    *group = token_at(p) == TK_GROUP;
    if (*group) p += 2;
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9') n = std::min<uint32_t>(n * 10 + uint32_t(*p++ - '0'), 0xFFFF);
    *lines = uint16_t(n);
}

}  // namespace
}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

// Column Properties. On init the request is kept, the window titled and the edit limits set before
// the values are shown.
QX_EXPORT BOOL WNCOLOPT(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* r = reinterpret_cast<QRYDEFREQUEST*>(lp);
        keep_request(dlg, r);
        open_dialog(dlg);
        set_entry_title(dlg, r);
        SendDlgItemMessage(dlg, kHeading, EM_LIMITTEXT, RE_HEADING_MAX, 0);
        SendDlgItemMessage(dlg, kWidth, EM_LIMITTEXT, kWidthChars, 0);
        SendDlgItemMessage(dlg, kColumn, EM_LIMITTEXT, kNumberChars, 0);
        SendDlgItemMessage(dlg, kRow, EM_LIMITTEXT, kNumberChars, 0);
        show_column(dlg, r);
        return TRUE;
    }
    auto* r = request_of<QRYDEFREQUEST>(dlg);
    // Messages that arrive before init, and anything other than a command, get default processing.
    if (!r || message != WM_COMMAND) return FALSE;
    const int item = LOWORD(wp);
    const UINT code = HIWORD(wp);
    switch (item) {
        case kWidth:
            if (code == EN_CHANGE) width_changed(dlg);
            return TRUE;
        case kUnique:
            if (code == BN_CLICKED) unique_changed(dlg);
            return TRUE;
        case id::kClear:
            clear_column(dlg, r);
            return TRUE;
        case IDCANCEL:
            // On Cancel the heading is still normalized on the entry itself: one equal to the
            // field's name is blanked, as store_column would do.
            drop_field_heading(column_of(r));
            [[fallthrough]];
        default:
            return ok_or_cancel(dlg, item, [&] {
                store_column(dlg, r);
                return true;
            });
    }
}

// Order Options: the sort direction comes from RE_DESCENDING and the sort length is kept in the
// entry's summary field, with 0 shown blank.
QX_EXPORT BOOL WNORDOPT(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* r = reinterpret_cast<QRYDEFREQUEST*>(lp);
        keep_request(dlg, r);
        open_dialog(dlg);
        set_entry_title(dlg, r);
        const REPENTRY* e = r->current_entry;
        CheckRadioButton(dlg, kAscending, kDescending, (e->flags & RE_DESCENDING) ? kDescending : kAscending);
        SendDlgItemMessage(dlg, kSortLength, EM_LIMITTEXT, kNumberChars, 0);
        set_number(dlg, kSortLength, e->summary);
        return TRUE;
    }
    auto* r = request_of<QRYDEFREQUEST>(dlg);
    if (!r || message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
        case kSortLength:
            // A value above 255 is replaced while typing, so "300" becomes "255"; the resulting
            // EN_CHANGE then passes the test.
            if (HIWORD(wp) == EN_CHANGE && item_number(dlg, kSortLength) > kMaxSortLength)
                set_number(dlg, kSortLength, kMaxSortLength);
            return TRUE;
        default:
            return ok_or_cancel(dlg, LOWORD(wp), [&] {
                REPENTRY* e = r->current_entry;
                e->flags = checked(dlg, kDescending) ? uint16_t(e->flags | RE_DESCENDING)
                                                     : uint16_t(e->flags & ~RE_DESCENDING);
                e->summary = std::min(item_number(dlg, kSortLength), kMaxSortLength);
                return true;
            });
    }
}

// Eject Options: the entry's name is read apart into its parts on init and rebuilt from them on
// OK.
QX_EXPORT BOOL WNEJTOPT(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* r = reinterpret_cast<QRYDEFREQUEST*>(lp);
        keep_request(dlg, r);
        open_dialog(dlg);
        bool group = false;
        uint16_t lines = 0;
        read_eject(r->current_entry, &group, &lines);
        SendDlgItemMessage(dlg, kEjectLines, EM_LIMITTEXT, kNumberChars, 0);
        set_number(dlg, kEjectLines, lines);
        check(dlg, kEjectGroup, group);
        return TRUE;
    }
    auto* r = request_of<QRYDEFREQUEST>(dlg);
    if (!r || message != WM_COMMAND) return FALSE;
    return ok_or_cancel(dlg, LOWORD(wp), [&] {
        DmlText name;
        name.token(TK_EJECT);
        if (checked(dlg, kEjectGroup)) name.token(TK_GROUP);
        // Zero lines leaves the number out, giving EJECT or EJECT GROUP.
        if (const uint16_t n = std::min(item_number(dlg, kEjectLines), kMaxEjectLines)) name.number(n);
        set_name(r->current_entry, name.s);
        return true;
    });
}

// Quick Report Header: its request is the QUERYRECORD, whose title text and two header option bits
// are edited.
QX_EXPORT BOOL QHEADERPROC(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* q = reinterpret_cast<QUERYRECORD*>(lp);
        keep_request(dlg, q);
        open_dialog(dlg);
        SendDlgItemMessage(dlg, kHeaderText, EM_LIMITTEXT, QT_TITLE_CAPACITY, 0);
        set_item_text(dlg, kHeaderText, q->text[QT_TITLE] ? q->text[QT_TITLE] : "");
        check(dlg, kIncludeDate, q->header_options & QH_DATE);
        check(dlg, kIncludePage, q->header_options & QH_PAGE);
        return TRUE;
    }
    auto* q = request_of<QUERYRECORD>(dlg);
    if (!q || message != WM_COMMAND) return FALSE;
    switch (LOWORD(wp)) {
        case id::kClear:
            SetDlgItemText(dlg, kHeaderText, "");
            check(dlg, kIncludeDate, false);
            check(dlg, kIncludePage, false);
            return TRUE;
        default:
            return ok_or_cancel(dlg, LOWORD(wp), [&] {
                // The title buffer is created by ensure_text when it is missing, with 0 meaning
                // success; if that fails the title is not stored but the option bits still are.
                if (q->text[QT_TITLE] || ensure_text(q, QT_TITLE) == 0) {
                    const std::string title = item_text(dlg, kHeaderText, QT_TITLE_CAPACITY);
                    std::memcpy(q->text[QT_TITLE], title.c_str(), title.size() + 1);
                }
                // Only the date and page bits are replaced; the other header option bits are kept.
                q->header_options = uint16_t((q->header_options & ~(QH_DATE | QH_PAGE)) |
                                             (checked(dlg, kIncludeDate) ? QH_DATE : 0) |
                                             (checked(dlg, kIncludePage) ? QH_PAGE : 0));
                return true;
            });
    }
}
