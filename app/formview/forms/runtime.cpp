// Forms at run time: the FORM statement, forms, report forms and pages made
// by programs (CREATE FORM, CREATE REPORT, CREATE PAGE), and SET FORM / SET
// REPORT with the attribute clauses that new objects take.
#include "formview/forms/runtime.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/views.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"
#include "qx/util_string.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::formview {

// SET FORM USING stores 0 to 7 here. program_unit_mode maps it through kModes by (value & 7) % 4,
// so 0 and 4 give mode 4, 1 and 5 mode 3, 2 and 6 mode 2, and 3 and 7 mode 1. unit_to_thousandths
// reads these as millimetres, inches, display pixels and thousandths.
uint8_t g_program_unit = 0;
// SET FORM DISPLAY * ON sets this and OFF clears it.
bool g_changed_marker = false;

uint16_t program_unit_mode() {
    static const uint16_t kModes[] = {4, 3, 2, 1};
    return kModes[(g_program_unit & 7) % 4];
}

// A null context makes both the constructor and the destructor do nothing. Otherwise the form's
// unit is saved in kept_ before the program's unit is set, and the destructor puts kept_ back, so
// the switch lasts as long as the object.
ProgramUnits::ProgramUnits(FORMCONTEXT* context) : context_(context) {
    if (!context_) return;
    GETFORMUNITS(context_, &kept_);
    SETFORMUNITS(context_, program_unit_mode());
}
ProgramUnits::~ProgramUnits() {
    if (context_) SETFORMUNITS(context_, kept_);
}

// Evaluates the next clause and copies the value on top. Only text, float, integer, long, date and
// time are accepted, with the transient bit masked off before the type is tested. Any other type
// releases the value and raises an invalid numeric parameter error.
StatementValue next_value() {
    StatementValue out;
    if (no_more_clauses()) raise_error(qx::msg::kIncompleteStatement);
    evaluate_clause();
    const DMLVALUE v = *value_top();
    switch (v.type & uint16_t(~DML_TRANSIENT)) {
        case DML_TEXT:
            out.text = true;
            // A null text pointer leaves out.string empty while out.text is still true.
            if (v.v.str.text) out.string.assign(v.v.str.text, v.v.str.len);
            break;
        case DML_FLOAT: out.number = v.v.real; break;
        case DML_INTEGER: out.number = v.v.i16; break;
        case DML_LONG:
        case DML_DATE:
        case DML_TIME: out.number = v.v.i32; break;
        default: release_nested_value(); raise_error(qx::msg::kInvalidNumericParameter);
    }
    // The value, its text included, was copied into out before this release.
    release_nested_value();
    return out;
}

int16_t number_argument() {
    const StatementValue v = next_value();
    if (v.text || v.number < -32768 || v.number > 32767) raise_error(qx::msg::kInvalidNumericParameter);
    return int16_t(v.number);
}

// The report slot counts only while CURFORMSLOT points at it and a report is open; otherwise the
// slot comes from current_form_slot.
FORMSLOT* target_slot() {
    if (CURFORMSLOT == &REPORTFORM && REPORTFORM) return CURFORMSLOT;
    return current_form_slot();
}

FORMINSTANCE* target_instance() {
    FORMSLOT* slot = target_slot();
    if (!slot || !*slot) raise_error(qx::msg::kInvalidFormFile);
    return *slot;
}

bool is_report_instance(FORMINSTANCE* fi) { return fi && REPORTFORM == fi; }

// An unset shown page falls back to the current page and is stored there, so later calls keep
// acting on that page.
PAGERECORD* object_page(FORMINSTANCE* fi) {
    if (!fi->shown_page) fi->shown_page = fi->current_page;
    return fi->shown_page;
}

// The view bit, titles and icon bar change only on the first switch to form view. The selection
// notice goes only to the current window, and a window's whole client area is invalidated.
void show_form_view(WINDOWCONTEXT* w) {
    if (!w) return;
    w->flags |= WCF_FORM_SHOWN;
    if (!(w->view & WCV_FORM)) {
        w->view |= WCV_FORM;
        set_window_titles();
        update_icon_bar_kind(2);
    }
    if (w == records::current_window()) notify_window_change(w, kSelectionChange);
    if (w->window) qxplat::InvalidateRect(w->window, nullptr, true);
}

namespace {

// Page sizes in thousandths of an inch before they become pixels.
constexpr uint32_t kDefaultWidth = 8000, kDefaultHeight = 1000;
// Used for a width or height given as zero.
constexpr uint32_t kPrinterWidth = 7980, kPrinterHeight = 10000;
// The cap on any size: 32000 thousandths is 32 inches, which is 3072 pixels at 96 per inch.
constexpr uint32_t kMostThousandths = 32000;
constexpr uint16_t kNoFormQuestion = 0x0002;  // message option: Record/Form Modified off
constexpr uint16_t kModifiedTitle = 20003;    // "Form data has been modified"
constexpr uint16_t kSaveQuestion = 20007;     // "Save current changes?"

// Both helpers ask the screen's device context and fall back to 96 when none is got or the value
// is not positive.
uint16_t screen_ppi_y() {
    uint16_t ppi = 96;
    if (qxplat::HDC dc = qxplat::GetDC(nullptr)) {
        const int v = qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSY);
        if (v > 0) ppi = uint16_t(v);
        qxplat::ReleaseDC(nullptr, dc);
    }
    return ppi;
}
uint16_t screen_ppi_x() {
    uint16_t ppi = 96;
    if (qxplat::HDC dc = qxplat::GetDC(nullptr)) {
        const int v = qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSX);
        if (v > 0) ppi = uint16_t(v);
        qxplat::ReleaseDC(nullptr, dc);
    }
    return ppi;
}

// For example, 8000 thousandths at 96 per inch is 8000 * 96 / 1000 = 768 pixels, and the default
// height of 1000 gives 96. The clamp keeps the product inside uint32_t.
uint16_t to_pixels(uint32_t thousandths, uint16_t ppi) {
    return uint16_t(std::min(thousandths, kMostThousandths) * ppi / 1000u);
}

// A size given in the program's unit, as thousandths of an inch.
uint32_t unit_to_thousandths(double v) {
    // For example, 25.4 millimetres become 25.4 * 10000 / 254 = 1000 thousandths, and 2 inches
    // become 2000. Results above 32000 are cut to 32000.
    if (v < 0) raise_error(qx::msg::kInvalidNumericParameter);
    double t = 0;
    switch (program_unit_mode()) {
        case 4: t = v * 10000.0 / 254.0; break;  // millimetres
        case 3: t = v * 1000.0; break;           // inches
        case 2: t = v * 1000.0 / 96.0; break;    // pixels of the display
        default: t = v; break;                   // thousandths
    }
    // For display pixels the value is worked out again with the screen's measured horizontal
    // pixels per inch, and that result is the one kept.
    if (program_unit_mode() == 2) t = v * 1000.0 / screen_ppi_x();
    return uint32_t(std::min(t, double(kMostThousandths)));
}

// Width and height: [, width [, height]]; a zero takes the printer's.
// Returns whether a comma was read after them that starts something else.
struct PageSize {
    uint16_t width, height;
};

// The hierarchy numbers given (each 0 to 6) completed with the missing 0 to 5.
void complete_hierarchy(std::vector<uint8_t>& h) {
    // Each number from 0 to 5 that was not given is appended in order until there are six. For
    // example, {2, 0} becomes {2, 0, 1, 3, 4, 5}, and an empty list becomes {0, 1, 2, 3, 4, 5}.
    for (uint8_t n = 0; n <= 5 && h.size() < 6; ++n)
        if (std::find(h.begin(), h.end(), n) == h.end()) h.push_back(n);
    while (h.size() < 6) h.push_back(6);
}

void set_hierarchy(PAGERECORD* page, std::vector<uint8_t> h) {
    // Completing the list first makes sure six entries exist for the copy; any error from
    // PAGEHIERARCHY is raised.
    complete_hierarchy(h);
    uint8_t buffer[6];
    std::copy(h.begin(), h.begin() + 6, buffer);
    if (uint16_t e = PAGEHIERARCHY(page, buffer, 2)) raise_error(e);
}

void name_page(FORMINSTANCE* fi, PAGERECORD* page, const std::string& name) {
    // Page names are at most 15 characters.
    if (name.size() > 15) raise_error(qx::msg::kStringTooLong);
    if (uint16_t e = SETPAGENAME(page, name.c_str())) raise_error(e);
    (void)fi;
}

// The page arguments after the sizes: a name (ends them) or up to six numbers.
void page_arguments(FORMINSTANCE* fi, PAGERECORD* page, StatementValue first) {
    // A text as the first argument is the page name and ends the arguments. Otherwise numbers from
    // 0 to 6 are read while commas follow, and a seventh number raises an error.
    if (first.text) {
        name_page(fi, page, first.string);
        return;
    }
    std::vector<uint8_t> h;
    for (StatementValue v = first;;) {
        if (v.text || v.number < 0 || v.number > 6) raise_error(qx::msg::kInvalidNumericParameter);
        if (h.size() == 6) raise_error(qx::msg::kInvalidTextParameter);
        h.push_back(uint8_t(v.number));
        if (!take_comma()) break;
        v = next_value();
    }
    set_hierarchy(page, h);
}

// Reads [width [, height]] after the caller took the comma before width.
// Missing sizes take the defaults, zeros the printer's.
PageSize read_page_size(bool have_width, StatementValue width_value, bool* more, StatementValue* after) {
    // Defaults and zeros are in thousandths and become pixels at the screen's own pixels per inch
    // in each direction. For example, a zero width gives 7980 * 96 / 1000 = 766 pixels at 96.
    const uint16_t px = screen_ppi_x(), py = screen_ppi_y();
    uint32_t w = kDefaultWidth, h = kDefaultHeight;
    *more = false;
    if (have_width) {
        // A text where the width would be means no sizes were given. The text goes back in *after
        // with *more set, and both sizes keep their defaults.
        if (width_value.text) {
            *more = true;
            *after = width_value;
            return {to_pixels(w, px), to_pixels(h, py)};
        }
        w = width_value.number == 0 ? kPrinterWidth : unit_to_thousandths(width_value.number);
        if (take_comma()) {
            StatementValue hv = next_value();
            // A text after the width ends the sizes the same way and leaves the default height.
            if (hv.text) {
                *more = true;
                *after = hv;
            } else {
                h = hv.number == 0 ? kPrinterHeight : unit_to_thousandths(hv.number);
                // A comma after the height means more arguments follow; the next value is read and
                // handed back.
                if (take_comma()) {
                    *more = true;
                    *after = next_value();
                }
            }
        }
    }
    return {to_pixels(w, px), to_pixels(h, py)};
}

// Arguments are [name ,] [width [, height]] [, numbers]. With a name first, a width is read only
// when a comma follows the name.
void create_page() {
    FORMSLOT* slot = target_slot();
    if (!slot || !*slot) raise_error(qx::msg::kInvalidFormFile);
    FORMINSTANCE* fi = *slot;
    const bool report = is_report_instance(fi);
    // A report can take pages at once; a window form can only after its owner has a loaded form.
    if (!report && (!fi->owner || !fi->owner->form_loaded)) raise_error(qx::msg::kInvalidFormFile);
    std::string name;
    bool have_width = false;
    StatementValue first;
    if (!no_more_clauses()) {
        first = next_value();
        if (first.text) {
            name = first.string;
            if (name.size() > 15) raise_error(qx::msg::kStringTooLong);
            if (take_comma()) {
                first = next_value();
                have_width = true;
            }
        } else {
            have_width = true;
        }
    }
    bool more = false;
    StatementValue after;
    const PageSize size = read_page_size(have_width, first, &more, &after);
    std::vector<uint8_t> h;
    if (more) {
        // Unlike page_arguments, these numbers must run to the end of the statement with commas
        // between them, and no name is taken here.
        for (StatementValue v = after;;) {
            if (v.text || v.number < 0 || v.number > 6) raise_error(qx::msg::kInvalidNumericParameter);
            if (h.size() == 6) raise_error(qx::msg::kInvalidNumericParameter);
            h.push_back(uint8_t(v.number));
            if (no_more_clauses()) break;
            if (!take_comma()) raise_error(qx::msg::kInvalidStatementEnding);
            v = next_value();
        }
    } else if (!no_more_clauses()) {
        raise_error(qx::msg::kInvalidStatementEnding);
    }
    PAGERECORD* last = nullptr;
    // The new page is created after the page that SELECTPAGE returns for mode 2.
    SELECTPAGE(fi->form, nullptr, 2, 0, &last);
    PAGERECORD* page = nullptr;
    {
        // The sizes are already pixels, so the context is switched to mode 2 for the call and put
        // back before any error is raised. CREATEPAGE gets each size less one, so 768 pixels are
        // passed as 767.
        uint16_t kept = 1;
        GETFORMUNITS(fi->context, &kept);
        SETFORMUNITS(fi->context, 2);
        const uint16_t e = CREATEPAGE(fi->context, fi->form, last, uint16_t(size.width - 1), uint16_t(size.height - 1),
                                      &page, nullptr);
        SETFORMUNITS(fi->context, kept);
        if (e || !page) raise_error(e ? e : qx::msg::kInsufficientMemory);
    }
    // An empty list still sets the full order 0 to 5.
    set_hierarchy(page, h);
    if (!name.empty()) name_page(fi, page, name);
    // Later object statements act on the new page.
    fi->shown_page = page;
}

// Arguments are name [, width [, height]] [, page name or numbers] [WHERE pairs]. The name is at
// most 8 characters, and only one report form may be open.
void create_form(bool report) {
    WINDOWCONTEXT* w = records::current_window();
    if (!w) raise_error(qx::msg::kInvalidStatement);
    if (report && REPORTFORM) raise_error(qx::msg::kNotPermittedWhileReportIsOpen);
    const std::string name = next_value().string;
    if (name.size() > 8) raise_error(qx::msg::kStringTooLong);
    bool more = false, have_width = false;
    StatementValue first, after;
    if (take_comma()) {
        first = next_value();
        have_width = true;
    }
    const PageSize size = read_page_size(have_width, first, &more, &after);
    if (!report) {
        // The window's form goes; its unsaved changes with it unless the
        // user keeps them when asked.
        if (w->form && FORMRECORDSCHANGED(static_cast<FORMINSTANCE*>(w->form))) {
            bool saved = false;
            // The user is asked only when no program runs and the message option is off. A reply
            // of 1 saves, and a failing save raises. In every other case, including a running
            // program, the changes are discarded.
            if (!program_running() && !(MESSAGEOPTIONS & kNoFormQuestion)) {
                if (show_message_box(kModifiedTitle, kSaveQuestion, MBS_YESNO) == 1) {
                    if (uint16_t e = SAVEFORMRECORDS(static_cast<FORMINSTANCE*>(w->form))) raise_error(e);
                    saved = true;
                }
            }
            if (!saved) DISCARDFORMCHANGES(static_cast<FORMINSTANCE*>(w->form));
        }
    }
    char full[260];
    FORMFILENAME(name.c_str(), full, sizeof full);
    FORMSLOT* slot = report ? &REPORTFORM : window_slot(w);
    if (uint16_t e = NEWFORMINSTANCE(size.width, size.height, full, slot, w, nullptr, report ? 0 : 1)) raise_error(e);
    FORMINSTANCE* fi = *slot;
    // A new form starts in unit mode 1, which unit_to_thousandths reads as thousandths.
    SETFORMUNITS(fi->context, 1);
    PAGERECORD* page = nullptr;
    SELECTPAGE(fi->form, nullptr, 1, 0, &page);
    // The first shown page is the one SELECTPAGE returns for mode 1, and from here object
    // statements target the new form.
    fi->current_page = fi->shown_page = page;
    CURFORMSLOT = slot;
    if (more && page) page_arguments(fi, page, after);
    bool linked = false;
    if (accept_keyword(TK_WHERE)) {
        if (report) raise_error(qx::msg::kCantPerformOperationOnAReportForm);
        LISTHEAD* links = nullptr;
        if (GETFORMLINKS(fi->form, &links) || !links) raise_error(qx::msg::kInternalError);
        // Each WHERE pair becomes a link record of type 14 added after the last node of the form's
        // link list. The right-hand field and file are stored first and the left-hand ones second.
        for (const auto& [left, right] : read_where_pairs()) {
            LISTNODE* n = nullptr;
            if (LISTADDNODE(links, nullptr, links->last, &n)) raise_error(qx::msg::kInsufficientMemory);
            auto* l = reinterpret_cast<FILELINK*>(n);
            l->type = 14;
            copy_name(l->field1, right->name);
            copy_name(l->file1, right->file->name);
            copy_name(l->field2, left->name);
            copy_name(l->file2, left->file->name);
        }
        linked = true;
        set_window_titles();
        notify_window_change(w, 2);
    }
    // This check comes after all clauses, so a bad ending is found only once the form already
    // exists.
    if (!no_more_clauses()) raise_error(qx::msg::kInvalidStatementEnding);
    if (report) {
        // A report form gets flag 0x01 through FORMFLAGS. A window form is marked loaded and its
        // scroll goes back to the top left; the icon bar changes only if the form was not loaded
        // before.
        uint16_t flags = 0x01;
        FORMFLAGS(fi->form, &flags, 2);
    } else {
        const bool changed = w->form_loaded != 1;
        w->form_loaded = 1;
        w->scroll_x = w->scroll_y = 0;
        if (changed) update_icon_bar_kind(2);
    }
    if (page) SETFORMPAGE(fi, page, 1);
    // The window shows the form it now has, as after OPEN FORM.
    if (!report) show_form_view(w);
    // Only a form that was given links is bound again, and its error is raised with the error
    // text.
    if (linked)
        if (uint16_t e = REBINDFORM(slot)) raise_error_text(QXGETERRORTEXT(), e);
}

}  // namespace

// The token must be the next keyword; any token other than FORM and REPORT creates a page.
void create_form_statement(uint16_t token) {
    require_keyword(uint8_t(token));
    switch (token) {
        case TK_FORM: return create_form(false);
        case TK_REPORT: return create_form(true);
        default: return create_page();
    }
}

// FORM [FORM | REPORT] [SHOW] [page [, line [, column]]].
void STMTFORM() {
    // FORM REPORT only points the object statements at the report slot; it draws nothing.
    if (accept_keyword(TK_REPORT)) {
        CURFORMSLOT = &REPORTFORM;
        return;
    }
    if (accept_keyword(TK_FORM)) {
        WINDOWCONTEXT* w = records::current_window();
        CURFORMSLOT = w ? window_slot(w) : nullptr;
    } else {
        current_form_slot();
    }
    WINDOWCONTEXT* w = records::current_window();
    if (!w || !w->form || !w->form_loaded) raise_error(qx::msg::kInvalidFormFile);
    FORMINSTANCE* fi = static_cast<FORMINSTANCE*>(w->form);
    const bool show = accept_keyword(TK_SHOW);
    // Without SHOW, any external data read for the form is cleared first.
    if (!show && fi->external_data) CLEARFORMEXT(fi);
    // With no page given, a form already in form view is redrawn; otherwise its values are
    // refreshed and the view is switched.
    if (no_more_clauses()) {
        if (w->view & WCV_FORM) {
            if (uint16_t e = REDRAWFORM(fi, 0)) raise_error(e);
        } else {
            if (uint16_t e = REFRESHFORMVALUES(fi)) raise_error(e);
            show_form_view(w);
        }
        return;
    }
    const int16_t number = number_argument();
    // Page numbers run from 0 to 255; line and column below are raised to at least 1.
    if (number < 0 || number > 255) raise_error(qx::msg::kInvalidNumericParameter);
    int32_t line = 1, column = 1;
    if (take_comma()) {
        line = std::max<int16_t>(1, number_argument());
        if (take_comma()) column = std::max<int16_t>(1, number_argument());
    }
    PAGERECORD* page = nullptr;
    // If no page has this number, the page of mode 2 is used, and an error follows only when that
    // fails too.
    if (SELECTPAGE(fi->form, nullptr, 16, uintptr_t(number), &page) || !page) {
        if (SELECTPAGE(fi->form, nullptr, 2, 0, &page) || !page) raise_error(qx::msg::kInternalError);
    }
    if (uint16_t e = SETFORMPAGE(fi, page, 1)) raise_error(e);
    fi->shown_page = page;
    // Line and column count text cells, which are 8 by 16 pixels unless text_cell gives other
    // sizes.
    int16_t cw = 8, ch = 16;
    text_cell(&cw, &ch);
    uint16_t width = 0, height = 0;
    {
        uint16_t kept = 1;
        GETFORMUNITS(fi->context, &kept);
        SETFORMUNITS(fi->context, 2);
        GETPAGESIZE(fi->context, page, &width, &height);
        SETFORMUNITS(fi->context, kept);
    }
    w->scroll_y = int16_t(std::min<int32_t>((line - 1) * ch, std::max<int32_t>(0, height - 1)));
    w->scroll_x = int16_t(std::min<int32_t>((column - 1) * cw, std::max<int32_t>(0, width - 1)));
    if (uint16_t e = REFRESHFORMVALUES(fi)) raise_error(e);
    show_form_view(w);
}

// Mode 8 looks for the page before the current one and mode 4 for the page after it. No form or no
// current page counts as no page.
bool form_page_exists(int direction) {
    WINDOWCONTEXT* w = records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi || !fi->form || !fi->current_page) return false;
    PAGERECORD* page = nullptr;
    return SELECTPAGE(fi->form, fi->current_page, direction < 0 ? 8 : 4, 0, &page) == 0 && page;
}

// The menu commands FormNextPage and FormPrevPage (key 13: previous).
void step_form_page(uint16_t key) {
    WINDOWCONTEXT* w = records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi || !fi->form || !fi->current_page) return;
    PAGERECORD* page = nullptr;
    if (SELECTPAGE(fi->form, fi->current_page, key == 13 ? 8 : 4, 0, &page) || !page) return;
    if (uint16_t e = SETFORMPAGE(fi, page, 1)) raise_error(e);
    fi->shown_page = page;
    w->scroll_x = w->scroll_y = 0;
    if (macro_recording()) {
        uint16_t number = 1;
        // The page number is counted by stepping back with mode 8 until no page comes before, so
        // the first page records 1. The number is recorded before statement 8.
        for (PAGERECORD* p = page; !SELECTPAGE(fi->form, p, 8, 0, &p) && p;) ++number;
        record_number(number, 0);
        record_statement(8);
    }
    // The form is marked for refresh and the window invalidated, so the new page is drawn.
    fi->needs_refresh = 1;
    if (w->window) qxplat::InvalidateRect(w->window, nullptr, true);
}

}  // namespace qx::formview
