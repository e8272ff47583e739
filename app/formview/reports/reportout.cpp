// The report output: a query bound to the report form, output pages made of
// band copies with frozen values, the page end with its footing, and the
// printer or report window they go to.
#include "formview/reports/reports.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "exchange/exchange.h"
#include "formview/formviewport.h"
#include "qx/util_string.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"

using namespace qx::host;
using namespace qxplat;

namespace qx::formview {

namespace {

// The single output state. OPENREPORTOUTPUT and CLOSEREPORTOUTPUT replace it with a fresh
// REPORTOUTPUT, carrying over only the name and the query.
REPORTOUTPUT g_out{};
// The query bound to the report form.
QUERYRECORD* g_bound = nullptr;
// The window went while a page was shown.
bool g_window_closed = false;
// The aspect of the report form's context before the output set its own.
uint16_t g_saved_ppi_x = 0, g_saved_ppi_y = 0;
// The report form's design was changed before the output began.
bool g_form_was_modified = false;

// A value fixed when a band is copied, so that later records do not change what the page copy
// shows. type decides which of text, image and style, or object REPOUTPROC hands out; the default
// is text.
struct Frozen {
    uint16_t type = FV_TEXT;
    std::string text;
    uint16_t image = 0;
    int16_t style = -1;
    void* object = nullptr;
    // What the page holds of an external field: freed with the last copy.
    std::shared_ptr<void> owned;
};

// The frozen value of an external field's picture or object.
Frozen external_frozen(ReportExternal& x) {
    // Kind 2 with an image gives a picture and kind 3 with an object gives an object. Any other
    // input gives a text value with empty text; the caller handles kind 1 itself.
    Frozen f;
    if (x.kind == 2 && x.image) {
        f.type = FV_PICTURE;
        f.image = x.image;
        f.style = x.style;
        const uint16_t image = x.image;
        // The shared_ptr holds a null pointer with a deleter that frees the image. Copies of the
        // Frozen share it, so the image is freed once, when the last copy goes, for example when
        // FREEFROZENVALUES erases the page's entries.
        f.owned = std::shared_ptr<void>(nullptr, [image](void*) {
            uint16_t h = image;
            qx::formview::g_above.free_image(&h);
        });
    } else if (x.kind == 3 && x.object) {
        f.type = FV_OBJECT;
        f.object = x.object;
        void* object = x.object;
        f.owned = std::shared_ptr<void>(nullptr, [object](void*) {
            // The release runs under catch_errors, so an error it raises inside the deleter is
            // trapped instead of leaving a destructor.
            catch_errors(TRAP_CALLBACK, [object] { qx::formview::g_above.release_object(object, 0); });
        });
    }
    // The ReportExternal gives up what the Frozen now owns, so only the deleter frees it.
    x.image = 0;
    x.object = nullptr;
    return f;
}
// The frozen values of the output page's objects.
std::unordered_map<FORMHEAD*, Frozen> g_frozen;
// The text REPOUTPROC hands out.
std::string g_handed;
// The query column each data object of "F_SELECT" prints.
std::unordered_map<FORMHEAD*, REPCOLUMN*> g_columns;

constexpr char kReportClass[] = "QXV3REPORTCLASS";
bool g_registered = false;

// Out flags of the data callback.
enum : uint16_t {
    OUT_WRAP = 0x0001,
    OUT_PICTURE = 0x0002,
    OUT_ON = 0x0004,
    OUT_OFF = 0x0008,
    OUT_BLANK = 0x0020,
    OUT_HOSTDRAW = 0x4000
};

// Sets the context's units for a scope.
class Units {
public:
    // Saves the context's current units and sets mode. With a null context nothing is read or set,
    // and the destructor does nothing.
    Units(FORMCONTEXT* ctx, uint16_t mode) : ctx_(ctx) {
        if (ctx_) {
            GETFORMUNITS(ctx_, &kept_);
            SETFORMUNITS(ctx_, mode);
        }
    }
    // Restores the kept units however the scope is left, including by an error raised inside it.
    ~Units() {
        if (ctx_) SETFORMUNITS(ctx_, kept_);
    }

private:
    FORMCONTEXT* ctx_;
    uint16_t kept_ = 1;
};

FORMINSTANCE* report_instance() { return REPORTFORM; }

// Tries SELECTPAGE with mode 64 and then with mode 32 for the same name, and returns the first
// page found. It returns null when neither finds one or there is no form.
PAGERECORD* named_page(FORMRECORD* form, const char* name) {
    PAGERECORD* page = nullptr;
    if (!form) return nullptr;
    if (SELECTPAGE(form, nullptr, 64, reinterpret_cast<uintptr_t>(name), &page) == 0 && page) return page;
    if (SELECTPAGE(form, nullptr, 32, reinterpret_cast<uintptr_t>(name), &page) == 0 && page) return page;
    return nullptr;
}

// Measured in units mode 1, the same mode OUTPUTBAND uses for band heights and object rectangles,
// so the footing and heading heights can be subtracted from them.
uint16_t page_height(FORMCONTEXT* ctx, PAGERECORD* page) {
    Units units(ctx, 1);
    uint16_t w = 0, h = 0;
    GETPAGESIZE(ctx, page, &w, &h);
    return h;
}

BINDINGNODE* binding_of(FORMHEAD* object) {
    void* host = nullptr;
    GETDATAINFO(object, nullptr, nullptr, &host);
    // The host pointer of the data info points at a slot that holds the binding node. A null host
    // means the object has no binding.
    return host ? *static_cast<BINDINGNODE**>(host) : nullptr;
}

// The value of a data object of the report form now, as its text.
std::string value_now(FORMINSTANCE* fi, FORMHEAD* object) {
    BINDINGNODE* node = binding_of(object);
    if (!node) return std::string();
    // The report form's objects are evaluated here, for the band being output.
    struct Shown {
        FORMINSTANCE* fi;
        uint16_t kept;
        // Marks the instance as shown while the object is evaluated, and puts the kept flag back
        // when the scope ends.
        explicit Shown(FORMINSTANCE* f) : fi(f), kept(f->shown_in_window) { fi->shown_in_window = 1; }
        ~Shown() { fi->shown_in_window = kept; }
    } shown(fi);
    // An evaluation error is raised and leaves the band output. A value that is not held gives an
    // empty text.
    if (uint16_t e = EVALDATAOBJECT(fi, node, nullptr, EDO_INITIAL | EDO_STORE)) raise_error(e);
    return node->value_held && node->value_text ? std::string(node->value_text, node->value_length) : "";
}

// The frozen value of a data object.
Frozen freeze(FORMINSTANCE* fi, FORMHEAD* object, const std::string& text) {
    Frozen f;
    f.text = text;
    const uint16_t type = GETOBJECTTYPE(object);
    // Option and check boxes freeze as on or off instead of text. The value is on when it equals
    // the binding's formula text: with formula text "Yes", the value "Yes" gives FV_ON and "No"
    // gives FV_OFF. An empty formula text matches only an empty value.
    if (type == FT_OPTION || type == FT_CHECK) {
        BINDINGNODE* node = binding_of(object);
        const char* on = node && node->binding.formula_text ? node->binding.formula_text : "";
        f.type = text == on ? FV_ON : FV_OFF;
        f.text.clear();
    }
    (void)fi;
    return f;
}

// Horizontal ranges only, with edges inclusive: spans 0..10 and 10..20 count as overlapping.
bool overlaps_across(const FORMRECT& a, const FORMRECT& b) { return a.left <= b.right && a.right >= b.left; }
// An identical rectangle is excluded, so two objects of the same rectangle never enclose each
// other. Without that rule they would push each other's growth back and forth in spread.
bool encloses(const FORMRECT& outer, const FORMRECT& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom && !(outer.left == inner.left && outer.top == inner.top &&
                                             outer.right == inner.right && outer.bottom == inner.bottom);
}

// The printer context, or the window's.
struct MeasureDc {
    HDC dc = nullptr;
    HWND window = nullptr;
    // A printer context is used as it is and never released. Otherwise the window's context is
    // fetched, which gives the screen's when the window is null, and the destructor releases it.
    MeasureDc() {
        if (g_out.printer) {
            dc = g_out.printer;
        } else {
            window = g_out.window;
            dc = GetDC(window);
        }
    }
    ~MeasureDc() {
        if (!g_out.printer && dc) ReleaseDC(window, dc);
    }
};

// The visible area leaves out the vertical scroll bar and, in height, the strip at the top and the
// horizontal bar. The largest scroll is the page size minus the area plus one, or 0 when the page
// fits. For example, zoom_y 1100 and area_h 600 give max_y 501, a scroll_y of 700 becomes 501, and
// the bar position becomes 1000, since positions run from 0 to 1000.
void clamp_scroll() {
    RECT client{};
    if (g_out.window) GetClientRect(g_out.window, &client);
    const int area_w = std::max<int>(0, client.right - GetSystemMetrics(SM_CXVSCROLL));
    const int area_h = std::max<int>(0, client.bottom - REPORT_STRIP - GetSystemMetrics(SM_CYHSCROLL));
    const int max_x = g_out.zoom_x + 1 < area_w ? 0 : g_out.zoom_x - area_w + 1;
    const int max_y = g_out.zoom_y + 1 < area_h ? 0 : g_out.zoom_y - area_h + 1;
    g_out.scroll_x = std::clamp<int32_t>(g_out.scroll_x, 0, max_x);
    g_out.scroll_y = std::clamp<int32_t>(g_out.scroll_y, 0, max_y);
    if (g_out.hbar) SendMessage(g_out.hbar, SBM_SETPOS, WPARAM(max_x ? int(int64_t(g_out.scroll_x) * 1000 / max_x) : 0), TRUE);
    if (g_out.vbar) SendMessage(g_out.vbar, SBM_SETPOS, WPARAM(max_y ? int(int64_t(g_out.scroll_y) * 1000 / max_y) : 0), TRUE);
}

void redraw_page() {
    if (!g_out.window) return;
    RECT client{};
    GetClientRect(g_out.window, &client);
    // Only the part below the strip is repainted; the strip keeps its contents.
    client.top = REPORT_STRIP;
    InvalidateRect(g_out.window, &client, TRUE);
}

void read_page_pixels() {
    // Units mode 2 gives the page size that clamp_scroll compares with the client area, at the
    // aspect currently set on the context.
    Units units(g_out.context, 2);
    uint16_t w = 0, h = 0;
    GETPAGESIZE(g_out.context, g_out.page, &w, &h);
    g_out.zoom_x = w;
    g_out.zoom_y = h;
}

// Runs a report block with a named page of the report form current.
void run_with_page(const char* name, uint16_t kind) {
    FORMINSTANCE* fi = report_instance();
    if (!fi) return;
    // If the named page is missing, the block runs with the current page unchanged.
    PAGERECORD* kept = fi->current_page;
    if (PAGERECORD* page = named_page(fi->form, name)) fi->current_page = page;
    struct Back {
        FORMINSTANCE* fi;
        PAGERECORD* page;
        // The page is put back only if REPORTFORM is still the same instance. A block that closed
        // or replaced the report form leaves the old instance untouched.
        ~Back() {
            if (REPORTFORM == fi) fi->current_page = page;
        }
    } back{fi, kept};
    // Only the block itself runs here; any output it makes goes through OUTPUTBAND.
    query_report_block(kind, nullptr, true);
}

bool register_report_class() {
    // Registers once per process. If RegisterClass fails, a class already registered under that
    // name is accepted instead.
    if (g_registered) return true;
    WNDCLASS wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = REPWNDPROC;
    wc.cbWndExtra = 4;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = kReportClass;
    if (!RegisterClass(&wc)) {
        WNDCLASS existing;
        if (!GetClassInfo(0, kReportClass, &existing)) return false;
    }
    g_registered = true;
    return true;
}

uint16_t open_window() {
    if (!register_report_class()) return qx::msg::kProblemOpeningWindow;
    // Without a frame window the report window is 640 by 480. With one, it covers the frame's
    // client area in screen coordinates.
    RECT area{0, 0, 640, 480};
    if (HWNDFRAME) {
        GetClientRect(HWNDFRAME, &area);
        POINT origin{0, 0};
        ClientToScreen(HWNDFRAME, &origin);
        OffsetRect(&area, origin.x, origin.y);
    }
    HWND w = CreateWindow(kReportClass, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX,
                          area.left, area.top, area.right - area.left, area.bottom - area.top, HWNDFRAME, nullptr,
                          0, nullptr);
    if (!w) return qx::msg::kProblemOpeningWindow;
    ShowWindow(w, SW_SHOWMAXIMIZED);
    // The frame is disabled while the report window is up, so input goes only to the report
    // window.
    if (HWNDFRAME) EnableWindow(HWNDFRAME, FALSE);
    HDC screen = GetDC(nullptr);
    // Pixels per inch of the screen, taking 96 when no screen context is available or the device
    // reports 0.
    const uint16_t ppi_x = uint16_t(screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96);
    const uint16_t ppi_y = uint16_t(screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96);
    if (screen) ReleaseDC(nullptr, screen);
    g_out.ppi_x = g_out.zoom_ppi_x = ppi_x ? ppi_x : 96;
    g_out.ppi_y = g_out.zoom_ppi_y = ppi_y ? ppi_y : 96;
    return 0;
}

void drop_output_objects() {
    if (!g_out.page || !g_out.context) return;
    // Frozen values are erased first, while the objects can still be walked. The loop then asks
    // each time for the first object again, so it ends only when DROPOBJECT has removed every one.
    FREEFROZENVALUES(g_out.page);
    FORMOBJECT* o = nullptr;
    while (GETFORMOBJECT(g_out.page, 1, nullptr, &o) == 0 && o) DROPOBJECT(g_out.context, o);
}

}  // namespace

REPORTOUTPUT& report_output() { return g_out; }

// The query must be the one last bound, must still carry QO_REPORT_FORM, and a report form
// instance must exist.
bool report_bound(const QUERYRECORD* query) {
    return query && query == g_bound && (query->options & QO_REPORT_FORM) && report_instance();
}

void report_query_freed(QUERYRECORD* query) {
    if (!query || query != g_bound) return;
    // The output is closed under a trap, so an error while closing does not stop the bound query
    // from being forgotten.
    if (g_out.open) catch_errors(TRAP_CALLBACK, [query] { CLOSEREPORTOUTPUT(query); });
    g_bound = nullptr;
    g_columns.clear();
}

void close_report_output(QUERYRECORD* query) {
    if (query && query == g_out.query && g_out.open) CLOSEREPORTOUTPUT(query);
}

FORMCONTEXT* report_form() { return REPORTFORM ? REPORTFORM->context : nullptr; }

void report_window_closed() { g_window_closed = true; }

void report_page_heading() { run_with_page("H_PAGE", RB_PAGE_HEADING); }

// Positions up to 100 are percents as they are; above that, each step is 5 percent. Position 120
// gives 200 percent and position 200 gives 600 percent.
int zoom_percent(int position) { return position <= 100 ? position : position * 5 - 400; }

// Inverse of zoom_percent. Percents under 10 become 10. Above 100 the percent is rounded up to a
// multiple of 5 and the position is capped at 200. For example, 203 percent rounds to 205, giving
// position 121.
int zoom_position(int percent) {
    if (percent <= 100) return std::max(10, percent);
    const int rounded = (percent + 4) / 5 * 5;
    return std::min(200, (rounded - 100) / 5 + 100);
}

void apply_report_zoom(uint16_t ppi_x, uint16_t ppi_y) {
    // With no output page, or a zero aspect, nothing changes.
    if (!g_out.context || !g_out.page || !ppi_x || !ppi_y) return;
    // The scroll offsets are turned into thousandths of an inch at the old aspect and back at the
    // new one, so the same point of the page stays at the top left. For example, scroll_x 96 at 96
    // ppi is 1000, which becomes 192 at 192 ppi.
    const int64_t tx = int64_t(g_out.scroll_x) * 1000 / std::max<uint16_t>(1, g_out.shown_ppi_x);
    const int64_t ty = int64_t(g_out.scroll_y) * 1000 / std::max<uint16_t>(1, g_out.shown_ppi_y);
    SETFORMASPECT(g_out.context, ppi_x, ppi_y);
    g_out.shown_ppi_x = ppi_x;
    g_out.shown_ppi_y = ppi_y;
    read_page_pixels();
    g_out.scroll_x = int32_t(tx * ppi_x / 1000);
    g_out.scroll_y = int32_t(ty * ppi_y / 1000);
    clamp_scroll();
    redraw_page();
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// The name is compared by its base name, ignoring case. Without must_be_open, a different name, or
// no open report form, closes any output and the open report form, then opens the named form in
// the current window as REPORTFORM. A null or empty name binds to the open form's own name.
uint16_t BINDREPORTLAYOUT(QUERYRECORD* query, const char* name, uint16_t must_be_open) {
    if (!query) return qx::msg::kInvalidFormFile;
    FORMINSTANCE* fi = REPORTFORM;
    if (must_be_open && !fi) return qx::msg::kThereIsNoCurrentReportForm;
    std::string open_name;
    if (fi && fi->form) {
        char buffer[128] = {};
        GETFORMNAME(fi->form, buffer, sizeof buffer);
        open_name = form_base_name(buffer);
    }
    const std::string wanted = name && *name ? form_base_name(name) : open_name;
    // With must_be_open, no form is opened; a given name is only stored as the output's name.
    if (!must_be_open && name && *name && (!fi || STRCOMPAREI(wanted.c_str(), open_name.c_str()) != 0)) {
        if (fi) {
            if (g_out.open) CLOSEREPORTOUTPUT(g_out.query);
            if (uint16_t e = catch_errors(TRAP_CALLBACK, [] { CLOSEREPORTFORM(0); })) return e;
        }
        WINDOWCONTEXT* w = CURWINDOW;
        if (!w) return qx::msg::kNoFileSelected;
        if (uint16_t e = OPENFORMFILE(name, -1, FORMMODE_EITHER, &REPORTFORM, w, 0)) return e;
        CURFORMSLOT = &REPORTFORM;
    }
    // Any output of an earlier binding is closed before g_out is cleared, so its page and
    // callbacks are released, not lost.
    if (g_out.open) CLOSEREPORTOUTPUT(g_out.query);
    query->options |= QO_REPORT_FORM;
    g_bound = query;
    g_columns.clear();
    g_out = REPORTOUTPUT{};
    g_out.query = query;
    // At most 12 characters are copied into the freshly cleared name.
    std::strncpy(g_out.name, wanted.c_str(), 12);
    return 0;
}

uint16_t OPENREPORTOUTPUT(QUERYRECORD* query, uint16_t kind) {
    if (!report_bound(query)) return qx::msg::kInvalidFormFile;
    FORMINSTANCE* fi = report_instance();
    // The name survives the reset of g_out; everything else starts fresh.
    if (g_out.open) CLOSEREPORTOUTPUT(query);
    char name[13];
    std::memcpy(name, g_out.name, sizeof name);
    g_out = REPORTOUTPUT{};
    std::memcpy(g_out.name, name, sizeof name);
    g_out.query = query;
    g_window_closed = false;
    // The output is marked open before the setup runs. On any error, CLOSEREPORTOUTPUT, which does
    // nothing unless the output is open, then undoes whatever part was built.
    g_out.open = 1;
    uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
        uint16_t w = 0, h = 0;
        if (kind == REPORT_TO_PRINTER) {
            g_out.printing = 1;
            g_out.printer = report_print_job(1);
            if (!g_out.printer) raise_error(qx::msg::kPrintCommandFailed);
            const int ppi_x = GetDeviceCaps(g_out.printer, LOGPIXELSX), ppi_y = GetDeviceCaps(g_out.printer, LOGPIXELSY);
            g_out.ppi_x = g_out.zoom_ppi_x = uint16_t(ppi_x > 0 ? ppi_x : 300);
            g_out.ppi_y = g_out.zoom_ppi_y = uint16_t(ppi_y > 0 ? ppi_y : 300);
            // The page size is in thousandths of an inch, from the printer's resolution and capped
            // at 32000. For example, HORZRES 2400 at 300 ppi gives 8000.
            w = uint16_t(std::min<int64_t>(32000, int64_t(GetDeviceCaps(g_out.printer, HORZRES)) * 1000 / g_out.ppi_x));
            h = uint16_t(std::min<int64_t>(32000, int64_t(GetDeviceCaps(g_out.printer, VERTRES)) * 1000 / g_out.ppi_y));
        } else {
            if (uint16_t e = open_window()) raise_error(e);
            uint16_t px = 0, py = 0;
            DEFAULTPAGESIZE(&px, &py);
            // The default page size is read as pixels at 96 per inch: 816 gives 8500.
            w = uint16_t(std::min<int64_t>(32000, int64_t(px) * 1000 / 96));
            h = uint16_t(std::min<int64_t>(32000, int64_t(py) * 1000 / 96));
        }
        g_out.context = fi->context;
        g_out.form = fi->form;
        uint16_t flags = 0;
        FORMFLAGS(fi->form, &flags, 1);
        if (flags & 8) g_out.state |= ROS_FLAG8;
        // Remembered so that CLOSEREPORTOUTPUT clears the modified flag, which adding the output
        // page sets, only when the design was unmodified before.
        g_form_was_modified = (flags & FF_MODIFIED) != 0;
        // The context's aspect is saved before the output's own is set, for CLOSEREPORTOUTPUT to
        // put back.
        GETFORMASPECT(fi->context, &g_saved_ppi_x, &g_saved_ppi_y);
        SETFORMASPECT(fi->context, g_out.ppi_x, g_out.ppi_y);
        g_out.shown_ppi_x = g_out.ppi_x;
        g_out.shown_ppi_y = g_out.ppi_y;
        g_out.width = w;
        g_out.height = h;
        {
            Units units(fi->context, 1);
            PAGERECORD* last = nullptr;
            SELECTPAGE(fi->form, nullptr, 2, 0, &last);
            // An engine result of 2 is reported as insufficient memory, and any other failure as
            // an invalid form file.
            if (uint16_t e = CREATEPAGE(fi->context, fi->form, last, w, h, &g_out.page, ""))
                raise_error(e == 2 ? qx::msg::kInsufficientMemory : qx::msg::kInvalidFormFile);
        }
        read_page_pixels();
        g_out.page_x = g_out.zoom_x;
        g_out.page_y = g_out.zoom_y;
        // The form's callbacks are kept for CLOSEREPORTOUTPUT. REPOUTPROC then feeds the page
        // copies their frozen values, and owner_draw draws them.
        g_out.saved_data = GETFORMCALLBACK(fi->context, 1);
        g_out.saved_draw = GETFORMCALLBACK(fi->context, 2);
        SETFORMCALLBACK(fi->context, reinterpret_cast<FORMPROC>(&REPOUTPROC), 1);
        SETFORMCALLBACK(fi->context, reinterpret_cast<FORMPROC>(qx::formview::g_above.owner_draw), 2);
        // Footing and heading heights are measured only when query_report_block with false reports
        // that block; otherwise they stay 0 and take no page room.
        if (query_report_block(RB_PAGE_FOOTING, nullptr, false))
            if (PAGERECORD* p = named_page(fi->form, "F_PAGE")) g_out.footing_height = page_height(fi->context, p);
        if (query_report_block(RB_PAGE_HEADING, nullptr, false))
            if (PAGERECORD* p = named_page(fi->form, "H_PAGE")) g_out.heading_height = page_height(fi->context, p);
        if (g_out.window) SetWindowText(g_out.window, (qx::load_oem_string(20384) + g_out.name).c_str());
        clamp_scroll();
    });
    if (error) {
        catch_errors(TRAP_CALLBACK, [query] { CLOSEREPORTOUTPUT(query); });
        return error;
    }
    return 0;
}

void SELECTREPORTBAND(QUERYRECORD* query) {
    if (!report_bound(query)) return;
    FORMINSTANCE* fi = report_instance();
    // A report instance without a form raises a break. A band page that is missing leaves the
    // current page as it was.
    if (!fi->form) raise_error(qx::msg::kBreak);
    if (PAGERECORD* page = named_page(fi->form, "F_SELECT")) fi->current_page = page;
}

uint16_t BINDREPORTCOLUMNS(QUERYRECORD* query) {
    // The map is cleared first, so a query that is not bound leaves it empty.
    g_columns.clear();
    if (!report_bound(query)) return 0;
    FORMINSTANCE* fi = report_instance();
    PAGERECORD* band = named_page(fi->form, "F_SELECT");
    if (!band) return 0;
    DATAOBJECT* d = nullptr;
    // Each field-bound data object of the selection band is mapped to the first query column that
    // reads the same field. Objects with no matching column have no entry, and OUTPUTBAND always
    // prints them.
    for (uint16_t e = FIRSTDATA(band, 0, &d); !e && d; e = NEXTDATA(d, 0, &d)) {
        BINDINGNODE* node = binding_of(d);
        if (!node || (node->binding.flags & DBF_KIND) != DBK_FIELD) continue;
        FIELDREC* field = node->binding.target.field.field;
        for (LISTNODE* n = query->columns.first; n; n = n->next) {
            auto* c = reinterpret_cast<REPCOLUMN*>(n);
            if (field && c->field == field) {
                g_columns[d] = c;
                break;
            }
        }
    }
    return 0;
}

uint16_t BINDREPORTFILES(QUERYRECORD* query) {
    // Returns 0 whether or not the query is bound.
    if (!report_bound(query)) return 0;
    FORMINSTANCE* fi = report_instance();
    // The report form's bindings name files already open in its window; a
    // file a column reads is walked by the query only when the query names it.
    (void)fi;
    return 0;
}

void OUTPUTBAND(QUERYRECORD* query) {
    // The band is the report form's current page, so SELECTREPORTBAND or run_with_page must have
    // made it current beforehand.
    if (!g_out.open || !report_bound(query) || !g_out.page) raise_error(qx::msg::kInvalidFormFile);
    FORMINSTANCE* fi = report_instance();
    FORMCONTEXT* ctx = fi->context;
    PAGERECORD* band = fi->current_page;
    if (!band) raise_error(qx::msg::kInvalidFormFile);
    std::vector<FORMOBJECT*> objects;
    std::vector<FORMRECT> before, now;
    std::vector<std::string> texts;
    std::vector<Frozen> externals;
    std::vector<int32_t> moved, grown;
    uint16_t band_height = 0;
    {
        Units units(ctx, 1);
        uint16_t w = 0;
        GETPAGESIZE(ctx, band, &w, &band_height);
        FORMOBJECT* o = nullptr;
        // Mode 1 gives the band's first object and mode 4 the one after o. The rectangles are read
        // in units mode 1.
        for (uint16_t e = GETFORMOBJECT(band, 1, nullptr, &o); !e && o; e = GETFORMOBJECT(band, 4, o, &o)) {
            FORMRECT r{};
            GETOBJECTRECT(ctx, o, &r);
            objects.push_back(o);
            before.push_back(r);
            externals.emplace_back();
            // ISDATAOBJECT returns 0 for a data object. Only data objects are evaluated, and the
            // rest get an empty text.
            texts.push_back(ISDATAOBJECT(o) == 0 ? value_now(fi, o) : std::string());
        }
        // The external data of the band's text boxes: a file's text prints
        // in place of its name, a picture or an object is drawn there.
        READREPORTEXT(query);
        for (size_t i = 0; i < objects.size(); ++i) {
            BINDINGNODE* node = ISDATAOBJECT(objects[i]) == 0 ? binding_of(objects[i]) : nullptr;
            ReportExternal x;
            if (!node || !take_report_external(node, &x)) continue;
            if (x.kind == 1) texts[i] = x.text;
            else externals[i] = external_frozen(x);
        }
    }
    now = before;
    moved.assign(objects.size(), 0);
    grown.assign(objects.size(), 0);
    int32_t lowest_before = 0;
    // One past the lowest bottom edge among the objects, or 0 for an empty band.
    for (const FORMRECT& r : before) lowest_before = std::max<int32_t>(lowest_before, r.bottom + 1);
    // The page height left for bands once the footing and heading are taken off.
    const int32_t usable = int32_t(g_out.height) - g_out.footing_height - g_out.heading_height;
    int32_t growth = 0;
    // An object that moved or grew by d acts on the objects below it and around it.
    std::vector<std::pair<size_t, int32_t>> work;
    // Worklist propagation. An object that starts below k and overlaps it across is shifted until
    // its total move equals dk. An object that encloses k has its bottom extended until its total
    // growth equals dk. Comparing with moved and grown makes an object take the largest push, not
    // the sum: after a push of 30, a later push of 20 leaves it alone. It also ends the
    // propagation.
    auto spread = [&](size_t from, int32_t d) {
        work.clear();
        work.push_back({from, d});
        while (!work.empty()) {
            auto [k, dk] = work.back();
            work.pop_back();
            for (size_t j = 0; j < objects.size(); ++j) {
                if (j == k) continue;
                // The geometry tests use the original rectangles, so moves made so far do not
                // change which objects count as below or enclosing.
                if (before[j].top > before[k].bottom && overlaps_across(before[j], before[k]) && moved[j] < dk) {
                    const int32_t step = dk - moved[j];
                    now[j].top = uint16_t(now[j].top + step);
                    now[j].bottom = uint16_t(now[j].bottom + step);
                    moved[j] = dk;
                    work.push_back({j, dk});
                } else if (encloses(before[j], before[k]) && grown[j] < dk) {
                    now[j].bottom = uint16_t(now[j].bottom + (dk - grown[j]));
                    grown[j] = dk;
                    work.push_back({j, dk});
                }
            }
        }
    };
    {
        MeasureDc measure;
        Units units(ctx, 1);
        for (size_t i = 0; i < objects.size(); ++i) {
            FORMOBJECT* o = objects[i];
            if (GETOBJECTTYPE(o) != FT_TEXTBOX || texts[i].empty() || !measure.dc) continue;
            uint16_t type = 0, data_flags = 0;
            void* host = nullptr;
            GETDATAINFO(o, &type, &data_flags, &host);
            // Only text boxes whose data flags carry 0x0004 grow to fit their text, and the text
            // is measured on the printer or window context.
            if (!(data_flags & 0x0004)) continue;
            FORMRECT need{};
            if (GETOBJECTTEXTRECT(ctx, band, o, measure.dc, texts[i].c_str(), uint16_t(std::min<size_t>(texts[i].size(), 0xFFFF)),
                                  &need))
                continue;
            const int32_t box = int32_t(now[i].bottom) - now[i].top;
            // The room is the box's own height plus whatever the usable page still has beyond the
            // band and the growth so far. For example, usable 9000, band 2000, growth 500 and a
            // 300 box give a room of 6800. A text needing 1000 then grows the box by 700, and
            // growth becomes 1200.
            const int32_t room = box + std::max<int32_t>(0, usable - (int32_t(band_height) + growth));
            const int32_t wanted = std::min<int32_t>(int32_t(need.bottom) - need.top, room);
            if (wanted <= box) continue;
            const int32_t g = wanted - box;
            now[i].bottom = uint16_t(now[i].bottom + g);
            growth += g;
            spread(i, g);
        }
    }
    int32_t lowest_now = 0;
    for (const FORMRECT& r : now) lowest_now = std::max<int32_t>(lowest_now, r.bottom + 1);
    // The band grows only by how far its lowest edge moved down. For example, a lowest edge moving
    // from 1800 to 2500 makes a 2000 band 2700.
    const int32_t height = int32_t(band_height) + std::max<int32_t>(0, lowest_now - lowest_before);
    const bool selection = band == named_page(fi->form, "F_SELECT");
    // Only the selection band is refused for being taller than the usable page; other bands are
    // placed regardless.
    if (selection && height > usable) raise_error(qx::msg::kReportBandTooLargeForPrinterPage);
    // A band that would reach into the footing area first ends the page. If that ends the output,
    // nothing is copied and a break is raised.
    if (g_out.position + height > int32_t(g_out.height) - g_out.footing_height) {
        OUTPUTREPORTPAGE(query, 0);
        if (!g_out.open) raise_error(qx::msg::kBreak);
    }
    // The page output runs other blocks, so the band is made current again before it is copied.
    fi->current_page = band;
    Units units(ctx, 1);
    for (size_t i = 0; i < objects.size(); ++i) {
        FORMOBJECT* o = objects[i];
        const bool data = ISDATAOBJECT(o) == 0;
        if (data) {
            auto it = g_columns.find(o);
            // A data object whose query column lacks RCR_PRINT is not copied, and the space it
            // took stays empty.
            if (it != g_columns.end() && !(it->second->row_flags & RCR_PRINT)) continue;
        }
        FORMOBJECT* copy = nullptr;
        if (uint16_t e = COPYOBJECT(ctx, band, o, g_out.page, 0, &copy))
            raise_error(e == 2 ? qx::msg::kInsufficientMemory : qx::msg::kInvalidFormFile);
        FORMRECT r = now[i];
        // The copy keeps its grown rectangle, moved down to the page's current position.
        r.top = uint16_t(r.top + g_out.position);
        r.bottom = uint16_t(r.bottom + g_out.position);
        SETOBJECTRECT(ctx, copy, &r);
        // Frozen values are keyed by the copy, not by the band's object, so each printed copy
        // keeps its own value.
        if (data) g_frozen[copy] = externals[i].type != FV_TEXT ? externals[i] : freeze(fi, o, texts[i]);
    }
    g_out.position += height;
}

void OUTPUTREPORTPAGE(QUERYRECORD* query, uint16_t final) {
    if (!g_out.open || !g_out.page || !report_bound(query)) raise_error(qx::msg::kInvalidFormFile);
    const uint16_t page = qx::exchange::page_number();
    const uint16_t page_byte = query->header_options;
    // The footing prints when it has a height and the page is a middle page, is page 1 without
    // header option 0x0200, or is the final page without 0x0400. A one-page report with only
    // 0x0200 set still gets its footing, because it is final.
    const bool footing = g_out.footing_height &&
                         ((page != 1 && !final) || (page == 1 && !(page_byte & 0x0200)) ||
                          (final && !(page_byte & 0x0400)));
    if (footing) {
        g_out.position = int32_t(g_out.height) - g_out.footing_height;
        const uint16_t kept = g_out.footing_height;
        // The footing height is 0 while the footing block runs, so its bands use the full page
        // height and cannot start another page break. Back restores it only while the output is
        // still open, since a close resets g_out.
        g_out.footing_height = 0;
        struct Back {
            uint16_t kept;
            ~Back() {
                if (g_out.open) g_out.footing_height = kept;
            }
        } back{kept};
        run_with_page("F_PAGE", RB_PAGE_FOOTING);
    }
    if (g_out.printing) {
        Units units(g_out.context, 2);
        SETFORMASPECT(g_out.context, g_out.ppi_x, g_out.ppi_y);
        // The page is rendered in units mode 2 at the printer's aspect, because a zoom may have
        // changed the aspect shown.
        if (uint16_t e = RENDERPAGE(g_out.context, g_out.printer, g_out.page, nullptr, 0x27FF, 0))
            raise_error(e == 2 ? qx::msg::kInsufficientMemory : qx::msg::kPrintCommandFailed);
        report_print_job(2);
    } else {
        if (!g_out.window) raise_error(qx::msg::kBreak);
        if (final && g_out.next) EnableWindow(g_out.next, FALSE);
        redraw_page();
        g_out.state &= uint16_t(~ROS_NEXT);
        // Messages are pumped until ROS_NEXT appears in the state or the window is reported
        // closed.
        while (!(g_out.state & ROS_NEXT) && !g_window_closed) {
            MSG m{};
            if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
                continue;
            }
            // Nothing more will come (no display and nothing scripted): the
            // window is closed as a user would.
            if (!WaitMessage() && g_out.window) SendMessage(g_out.window, WM_CLOSE, 0, 0);
        }
        // A window closed on a middle page stops the report with a break. On the final page the
        // output simply ends.
        if (g_window_closed) {
            if (!final) raise_error(qx::msg::kBreak);
            return;
        }
    }
    // The final page keeps its objects; CLOSEREPORTOUTPUT drops them.
    if (final) return;
    g_out.state &= uint16_t(~ROS_NEXT);
    // The next page starts empty at the top, unscrolled, with its heading printed and the print
    // columns marked again.
    drop_output_objects();
    g_out.position = 0;
    g_out.scroll_x = g_out.scroll_y = 0;
    clamp_scroll();
    PRINTPAGEHEADING();
    MARKPRINTCOLUMNS(query, 1);
}

uint16_t CLOSEREPORTOUTPUT(QUERYRECORD* query) {
    if (!query) return qx::msg::kInvalidFormFile;
    if (!g_out.open) return 0;
    // While the report window exists, closing it is all this call does, and it returns without the
    // teardown below.
    if (g_out.window && IsWindow(g_out.window)) {
        SendMessage(g_out.window, WM_CLOSE, 0, 0);
        if (g_out.window && IsWindow(g_out.window)) DestroyWindow(g_out.window);
        return 0;
    }
    const bool printing = g_out.printing;
    g_out.printing = 0;
    FORMCONTEXT* ctx = g_out.context;
    drop_output_objects();
    if (g_out.page && ctx) DROPPAGE(ctx, g_out.page);
    // The form's modified flag is cleared only if it was clear before the output began.
    if (g_out.page && g_out.form && !g_form_was_modified) {
        // The output page was the report's own: the design is as it was.
        uint16_t flags = 0;
        FORMFLAGS(g_out.form, &flags, 1);
        flags &= uint16_t(~FF_MODIFIED);
        FORMFLAGS(g_out.form, &flags, 2);
    }
    g_out.page = nullptr;
    // The saved callbacks and aspect are put back only if REPORTFORM still uses the output's
    // context. The aspect is restored only when a nonzero one was saved.
    if (ctx && REPORTFORM && REPORTFORM->context == ctx) {
        SETFORMCALLBACK(ctx, g_out.saved_data, 1);
        SETFORMCALLBACK(ctx, g_out.saved_draw, 2);
        if (g_saved_ppi_x) SETFORMASPECT(ctx, g_saved_ppi_x, g_saved_ppi_y);
    }
    g_frozen.clear();
    char name[13];
    std::memcpy(name, g_out.name, sizeof name);
    // The output is reset but keeps its name and query, so it can be opened again for the same
    // binding.
    g_out = REPORTOUTPUT{};
    std::memcpy(g_out.name, name, sizeof name);
    g_out.query = query;
    // A print job is ended with code 0 only when this output was printing.
    if (printing) report_print_job(0);
    return 0;
}

void FREEFROZENVALUES(PAGERECORD* page) {
    if (!page) return;
    FORMOBJECT* o = nullptr;
    // Erasing an entry drops its shared owner, so an external picture or object is freed here once
    // no other copy holds it.
    for (uint16_t e = GETFORMOBJECT(page, 1, nullptr, &o); !e && o; e = GETFORMOBJECT(page, 4, o, &o)) g_frozen.erase(o);
}

uint16_t REPOUTPROC(void* object, void*, uint16_t, uint16_t, void** value, uint16_t* word, uint16_t* flag_word,
                   uint32_t) {
    auto it = g_frozen.find(static_cast<FORMHEAD*>(object));
    // An object without a frozen value shows an empty, blank text with wrap.
    if (it == g_frozen.end()) {
        g_handed.clear();
        *value = g_handed.data();
        *flag_word = OUT_WRAP | OUT_BLANK;
        return 0;
    }
    // Text is handed through g_handed, so the pointer stays valid only until the next call changes
    // that string. On and off hand a null value, and only the flag tells them apart.
    const Frozen& f = it->second;
    switch (f.type) {
        case FV_ON:
            *value = nullptr;
            *flag_word = OUT_ON;
            return 0;
        case FV_OFF:
            *value = nullptr;
            *flag_word = OUT_OFF;
            return 0;
        case FV_PICTURE:
            *value = reinterpret_cast<void*>(uintptr_t(f.image));
            if (word) *word = uint16_t(f.style);
            *flag_word = OUT_PICTURE;
            return 0;
        case FV_OBJECT:
            *value = f.object;
            *flag_word = OUT_HOSTDRAW;
            return 0;
        default:
            g_handed = f.text;
            *value = g_handed.data();
            *flag_word = OUT_WRAP;
            return 0;
    }
}

}  // extern "C"
