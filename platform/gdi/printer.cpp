// The PDF printer: text in scalable faces goes into the document as text;
// whatever else is drawn on a page goes to a raster of the page at 300
// pixels per inch, made only when something first draws there, and written
// with cairo as one image of the part of the page that holds it. A page of
// text alone has no raster; each raster is let go when its page is written.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "font_internal.h"
#include "fontconfigapi.h"
#include "qxplat/hostlib.h"
#include "gdi_internal.h"
#include "qxplat/charset.h"
#include "qxplat/profile.h"

// The PDF writer is bound when the first document starts.
#define QX_CAIRO_FUNCTIONS(X) \
    X(cairo_create) \
    X(cairo_destroy) \
    X(cairo_font_face_destroy) \
    X(cairo_format_stride_for_width) \
    X(cairo_ft_font_face_create_for_pattern) \
    X(cairo_image_surface_create) \
    X(cairo_image_surface_get_data) \
    X(cairo_move_to) \
    X(cairo_paint) \
    X(cairo_pdf_surface_create) \
    X(cairo_scale) \
    X(cairo_set_font_face) \
    X(cairo_set_font_size) \
    X(cairo_set_source_rgb) \
    X(cairo_set_source_surface) \
    X(cairo_show_page) \
    X(cairo_show_text) \
    X(cairo_status) \
    X(cairo_surface_destroy) \
    X(cairo_surface_finish) \
    X(cairo_surface_flush) \
    X(cairo_surface_mark_dirty) \
    X(cairo_surface_status)

namespace qxplat {
// The cairo entry points listed above; StartDoc binds them, and every cairo call in this file is
// reached only once a document's PDF surface exists.
QX_HOSTLIB_POINTERS(QX_CAIRO_FUNCTIONS)
}  // namespace qxplat

namespace qxplat::gdi {

namespace {

constexpr int kDpi = 300;
// The page the program draws on is the paper less twice this in each direction, and all output is
// shifted by it when written.
constexpr int kOffset = 75;  // a quarter inch the printer cannot reach, on every side

// One run of text waiting for its page to be written; the shared_ptr keeps the font's file and
// size reachable until then.
struct TextItem {
    std::shared_ptr<RealFont> font;
    double x, y;  // baseline, page pixels
    std::string utf8;
    COLORREF color;
};

bool iequals(const char* a, const char* b) {
    if (!a || !b) return false;
    return strcasecmp(a, b) == 0;
}

// Matches the PDF driver's name in any case, with or without a trailing .DRV, which is cut before
// comparing; a null name never matches.
bool is_pdf_driver(const char* driver) {
    if (!driver) return false;
    std::string d = driver;
    if (d.size() > 4 && strcasecmp(d.c_str() + d.size() - 4, ".DRV") == 0) d.resize(d.size() - 4);
    return iequals(d.c_str(), kPdfDriver);
}

// Paper sizes in tenths of a millimetre.
bool paper_size(int code, int* w, int* h) {
    struct Paper {
        int code, w, h;
    } static const kPapers[] = {{DMPAPER_LETTER, 2159, 2794}, {DMPAPER_LEGAL, 2159, 3556},
                                {DMPAPER_EXECUTIVE, 1842, 2667}, {DMPAPER_A3, 2970, 4200},
                                {DMPAPER_A4, 2100, 2970}, {DMPAPER_A5, 1480, 2100}, {DMPAPER_B5, 1820, 2570}};
    // Unknown codes return false and leave w and h untouched, so the caller falls back to custom
    // sizes.
    for (const Paper& p : kPapers)
        if (p.code == code) {
            *w = p.w;
            *h = p.h;
            return true;
        }
    return false;
}

const char* kSection = "Quaxel PDF";

// Builds the settings from the profile, with defaults for anything missing; the default paper is
// Letter when intl iMeasure is 1 and A4 otherwise.
DEVMODE saved_settings() {
    DEVMODE dm{};
    std::strncpy(dm.dmDeviceName, kPdfDevice, sizeof dm.dmDeviceName - 1);
    dm.dmSpecVersion = 0x30A;
    dm.dmDriverVersion = 0x100;
    dm.dmSize = sizeof(DEVMODE);
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                  DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX;
    int us = GetProfileInt("intl", "iMeasure", 0) == 1;
    dm.dmOrientation = int16_t(GetProfileInt(kSection, "Orientation", DMORIENT_PORTRAIT));
    dm.dmPaperSize = int16_t(GetProfileInt(kSection, "PaperSize", us ? DMPAPER_LETTER : DMPAPER_A4));
    dm.dmPaperLength = int16_t(GetProfileInt(kSection, "PaperLength", 0));
    dm.dmPaperWidth = int16_t(GetProfileInt(kSection, "PaperWidth", 0));
    dm.dmScale = int16_t(GetProfileInt(kSection, "Scale", 100));
    dm.dmCopies = int16_t(GetProfileInt(kSection, "Copies", 1));
    dm.dmDefaultSource = int16_t(GetProfileInt(kSection, "Source", 1));
    dm.dmPrintQuality = int16_t(GetProfileInt(kSection, "Quality", -4));
    dm.dmColor = int16_t(GetProfileInt(kSection, "Color", DMCOLOR_COLOR));
    dm.dmDuplex = int16_t(GetProfileInt(kSection, "Duplex", DMDUP_SIMPLEX));
    return dm;
}

void save_settings(const DEVMODE& dm) {
    auto put = [](const char* key, int v) { WriteProfileString(kSection, key, std::to_string(v).c_str()); };
    put("Orientation", dm.dmOrientation);
    put("PaperSize", dm.dmPaperSize);
    put("PaperLength", dm.dmPaperLength);
    put("PaperWidth", dm.dmPaperWidth);
    put("Scale", dm.dmScale);
    put("Copies", dm.dmCopies);
    put("Source", dm.dmDefaultSource);
    put("Quality", dm.dmPrintQuality);
    put("Color", dm.dmColor);
    put("Duplex", dm.dmDuplex);
}

// Only fields whose DM_ flag is set in in.dmFields are taken; the rest keep their saved values.
void merge(DEVMODE* dm, const DEVMODE& in) {
    uint32_t f = in.dmFields;
    if (f & DM_ORIENTATION) dm->dmOrientation = in.dmOrientation;
    if (f & DM_PAPERSIZE) dm->dmPaperSize = in.dmPaperSize;
    if (f & DM_PAPERLENGTH) dm->dmPaperLength = in.dmPaperLength;
    if (f & DM_PAPERWIDTH) dm->dmPaperWidth = in.dmPaperWidth;
    if (f & DM_SCALE) dm->dmScale = in.dmScale;
    if (f & DM_COPIES) dm->dmCopies = in.dmCopies;
    if (f & DM_DEFAULTSOURCE) dm->dmDefaultSource = in.dmDefaultSource;
    if (f & DM_PRINTQUALITY) dm->dmPrintQuality = in.dmPrintQuality;
    if (f & DM_COLOR) dm->dmColor = in.dmColor;
    if (f & DM_DUPLEX) dm->dmDuplex = in.dmDuplex;
}

// Keeps letters, digits, '-', '_' and '.', turns anything else into '_', up to 60 characters:
// "../a b" becomes ".._a_b", then "_a_b" once leading dots go; an empty result becomes "document".
std::string safe_name(const char* doc) {
    std::string n;
    for (const char* p = doc ? doc : ""; *p && n.size() < 60; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        n += (std::isalnum(c) || c == '-' || c == '_' || c == '.') ? char(c) : '_';
    }
    while (!n.empty() && n[0] == '.') n.erase(0, 1);  // never a hidden or parent name
    return n.empty() ? "document" : n;
}

}  // namespace

// State shared by a printer DC and the job functions; the DcObj holds it by shared_ptr and job_of
// reaches it through the DC handle.
struct PrinterState {
    DEVMODE dm{};
    int phys_w = 0, phys_h = 0;  // page in pixels
    // The drawing raster: width and height are set for non-info DCs when the DC is made, but px
    // stays empty until printer_raster fills it.
    Surface page;
    bool info = false;
    // The document being printed.
    cairo_surface_t* pdf = nullptr;
    // file is the document being written; last_file is copied from it at EndDoc and is what
    // printer_output_file returns.
    std::string file, last_file;
    // Set by StartPage and cleared when a page is written or the job aborted; EndDoc writes a last
    // page while it is set.
    bool in_page = false;
    int pages = 0;
    ABORTPROC abort_proc = nullptr;
    std::vector<TextItem> texts;
    ~PrinterState() {
        if (pdf) cairo_surface_destroy(pdf);
    }
    // The page's raster and texts let go: the next page starts with none.
    void clear_page() {
        // Swapping with empty vectors gives their memory back, which clear() would keep as
        // capacity.
        std::vector<uint32_t>().swap(page.px);
        std::vector<TextItem>().swap(texts);
    }
};

// Serves only the PDF driver with the PDF device or no device name; settings are the saved ones
// with init merged over them, and an unlisted paper code uses the custom width and length, or A4's
// when those are not positive. A4 portrait: 2100 and 2970 tenths of a millimetre give 2480 by 3508
// pixels, and a drawable page of 2330 by 3358.
HDC create_printer_dc(const char* driver, const char* device, const char*, const void* init, bool info) {
    if (!is_pdf_driver(driver) || (device && *device && !iequals(device, kPdfDevice))) return 0;
    auto ps = std::make_shared<PrinterState>();
    ps->dm = saved_settings();
    if (init) merge(&ps->dm, *static_cast<const DEVMODE*>(init));
    int w = 0, h = 0;
    if (!paper_size(ps->dm.dmPaperSize, &w, &h)) {
        w = ps->dm.dmPaperWidth > 0 ? ps->dm.dmPaperWidth : 2100;
        h = ps->dm.dmPaperLength > 0 ? ps->dm.dmPaperLength : 2970;
    }
    // Landscape swaps the sides before the pixel sizes are worked out.
    if (ps->dm.dmOrientation == DMORIENT_LANDSCAPE) std::swap(w, h);
    ps->phys_w = int(std::lround(w / 254.0 * kDpi));
    ps->phys_h = int(std::lround(h / 254.0 * kDpi));
    ps->info = info;
    if (!info) {
        ps->page.width = ps->phys_w - 2 * kOffset;
        ps->page.height = ps->phys_h - 2 * kOffset;
    }
    DcObj d;
    d.kind = info ? DcKind::Info : DcKind::Printer;
    d.st.pen = stock(BLACK_PEN);
    d.st.brush = stock(WHITE_BRUSH);
    d.st.font = stock(SYSTEM_FONT);
    d.st.palette = stock(DEFAULT_PALETTE);
    d.printer = ps;
    HDC hdc = add_dc(std::move(d), false);
    // The surface is pointed at the page in the shared PrinterState through the stored DcObj,
    // since d itself has been moved from.
    DcObj* made = dc(hdc);
    if (!info) made->surface = &made->printer->page;
    return hdc;
}

// Makes the page raster, filled white, the first time something draws; a text-only page never
// allocates it, and for the A4 page above it is about 31 MB. Info DCs and DCs without a surface
// get null.
Surface* printer_raster(DcObj* d) {
    PrinterState* p = d->printer.get();
    if (!p || p->info || !d->surface) return nullptr;
    Surface& page = p->page;
    if (page.px.empty() && page.width > 0 && page.height > 0)
        page.px.assign(size_t(page.width) * size_t(page.height), RGB(255, 255, 255));
    return &page;
}

int printer_caps(DcObj* d, int index) {
    const PrinterState& p = *d->printer;
    // Sizes describe the drawable page, not the paper: 2330 pixels across gives 2330 × 25.4 / 300
    // ≈ 197 mm.
    int hres = p.phys_w - 2 * kOffset, vres = p.phys_h - 2 * kOffset;
    switch (index) {
        case DRIVERVERSION: return 0x100;
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZSIZE: return int(std::lround(hres * 25.4 / kDpi));
        case VERTSIZE: return int(std::lround(vres * 25.4 / kDpi));
        case HORZRES: return hres;
        case VERTRES: return vres;
        case BITSPIXEL: return 24;
        case PLANES: return 1;
        case NUMCOLORS: return -1;
        case LOGPIXELSX:
        case LOGPIXELSY: return kDpi;
        case ASPECTX:
        case ASPECTY: return 300;
        // The diagonal of a 300 by 300 step, √(300² + 300²) ≈ 424.3.
        case ASPECTXY: return 424;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT | RC_STRETCHDIB;
        default: return 0;
    }
}

// Records text for the PDF instead of drawing it, for printer DCs whose font has a FreeType face,
// and otherwise returns false with nothing recorded; positions are made relative to the DC origin,
// matching the raster's page pixels.
bool printer_text(DcObj* d, RealFont& f, int x, int y, const char* s, int len, const int* dx) {
    if (!d->printer || d->kind != DcKind::Printer || !f.ft_face()) return false;
    FontObj* fo = font(d->st.font);
    if (!fo || !fo->real) return false;
    COLORREF color = resolve(d, d->st.text_color);
    int pen = x - d->origin_x;
    // Each run of characters without its own advances goes as one text.
    std::string run;
    int run_x = pen;
    auto flush = [&] {
        if (!run.empty())
            d->printer->texts.push_back({fo->real, double(run_x), double(y - d->origin_y), run, color});
        run.clear();
    };
    for (int i = 0; i < len; ++i) {
        uint8_t c = uint8_t(s[i]);
        std::string one = f.oem ? oem_to_utf8(std::string_view(s + i, 1)) : ansi_to_utf8(std::string_view(s + i, 1));
        // With explicit advances each character becomes its own item at its pen position, moved on
        // by dx[i]; without them the string stays one run from its start, spaced by cairo from the
        // face's advances.
        if (dx) {
            flush();
            run_x = pen;
            run = one;
            flush();
            pen += dx[i];
        } else {
            if (run.empty()) run_x = pen;
            run += one;
            pen += f.advance(c);
        }
    }
    flush();
    return true;
}

namespace {

// The rows and columns of the raster that are not white, widened to whole
// inches of the page (so that a page holding a little has a small image);
// false when every pixel is white.
bool drawn_part(const Surface& page, int* x0, int* y0, int* x1, int* y1) {
    // The top byte is masked off in each comparison, so only the colour decides what counts as
    // white.
    const uint32_t white = RGB(255, 255, 255);
    int left = page.width, right = 0, top = page.height, bottom = 0;
    for (int y = 0; y < page.height; ++y) {
        const uint32_t* row = page.px.data() + size_t(y) * size_t(page.width);
        int first = 0;
        while (first < page.width && (row[first] & 0xFFFFFFu) == white) ++first;
        if (first == page.width) continue;
        int last = page.width;
        while ((row[last - 1] & 0xFFFFFFu) == white) --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y + 1;
    }
    // Nothing found leaves left >= right. Otherwise, marks only in x 400–410 and y 700–705 give
    // right 411 and bottom 706, widened to x 300–600 and y 600–900, clipped to the page.
    if (left >= right) return false;
    *x0 = left / kDpi * kDpi;
    *y0 = top / kDpi * kDpi;
    *x1 = std::min(page.width, (right + kDpi - 1) / kDpi * kDpi);
    *y1 = std::min(page.height, (bottom + kDpi - 1) / kDpi * kDpi);
    return true;
}

// Writes one page: the raster's drawn part as one image, then each text item over it, then ends
// the PDF page; the context is scaled by 72/300 so page pixels serve throughout, and the context's
// status is returned.
cairo_status_t write_pdf_page(PrinterState& p) {
    double pt = 72.0 / kDpi;
    cairo_t* cr = cairo_create(p.pdf);
    cairo_scale(cr, pt, pt);
    // What the raster holds, at its place on the page; the raster goes once
    // copied.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!p.page.px.empty() && drawn_part(p.page, &x0, &y0, &x1, &y1)) {
        const int w = x1 - x0, h = y1 - y0;
        // CAIRO_FORMAT_RGB24 keeps each pixel in a 32-bit word with red in bits 16–23, green in
        // 8–15 and blue in 0–7.
        cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        // Rows may be padded, so each row is found by stride, not by width × 4.
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
        // cairo wants a flush before its image data is written directly and mark_dirty after, so
        // that it rereads the pixels.
        cairo_surface_flush(img);
        unsigned char* data = cairo_image_surface_get_data(img);
        if (data) {
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
                for (int x = 0; x < w; ++x) {
                    uint32_t c = p.page.at(x0 + x, y0 + y);
                    row[x] = (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
                }
            }
            cairo_surface_mark_dirty(img);
        }
        std::vector<uint32_t>().swap(p.page.px);
        cairo_set_source_surface(cr, img, kOffset + x0, kOffset + y0);
        cairo_paint(cr);
        cairo_surface_destroy(img);
    }
    for (const TextItem& t : p.texts) {
        // cairo opens the face's file for itself, so our faces keep their sizes.
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FILE, reinterpret_cast<const FcChar8*>(t.font->file.c_str()));
        FcPatternAddInteger(pat, FC_INDEX, t.font->file_index);
        cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(pat);
        FcPatternDestroy(pat);
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, t.font->em);
        cairo_set_source_rgb(cr, GetRValue(t.color) / 255.0, GetGValue(t.color) / 255.0, GetBValue(t.color) / 255.0);
        cairo_move_to(cr, t.x + kOffset, t.y + kOffset);
        cairo_show_text(cr, t.utf8.c_str());
        cairo_font_face_destroy(face);
    }
    cairo_show_page(cr);
    cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    return st;
}

}  // namespace

}  // namespace qxplat::gdi

namespace qxplat {

using namespace gdi;

// Settings for the PDF printer only; mode 0 asks for the DEVMODE size. Merging comes first, so
// DM_UPDATE saves and DM_COPY returns the merged settings.
int ExtDeviceMode(intptr_t, const char* driver, DEVMODE* out, const char* device, const char*, const DEVMODE* in,
                  const char*, int mode) {
    if (!is_pdf_driver(driver) || (device && *device && !iequals(device, kPdfDevice))) return -1;
    if (mode == 0) return int(sizeof(DEVMODE));
    DEVMODE dm = saved_settings();
    if ((mode & DM_MODIFY) && in) merge(&dm, *in);
    if (mode & DM_UPDATE) save_settings(dm);
    if ((mode & DM_COPY) && out) *out = dm;
    return IDOK_DEVMODE;
}

namespace {
// A document's pages and the PDF writer's buffers are large blocks: freed at
// its end, they go back to the system rather than staying with the heap.
void release_freed_memory() { malloc_trim(0); }

// Only non-info printer DCs run print jobs; for anything else the job functions return SP_ERROR.
PrinterState* job_of(HDC h) {
    DcObj* d = gdi::dc(h);
    return d && d->printer && !d->printer->info ? d->printer.get() : nullptr;
}
// Creates a folder and the folders above it that are missing.
void make_folders(const std::string& path) {
    // The search starts at index 1 so a leading '/' is not taken as a folder: "/a/b/c" makes /a,
    // /a/b, then /a/b/c; mkdir failures such as an existing folder are ignored.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}
}  // namespace

// Fails while a document is already open. An output path is used only when it holds a '/';
// otherwise the file goes in the profile's Folder, by default windows_dir()/print, named from the
// document title.
int StartDoc(HDC h, const DOCINFO* info) {
    PrinterState* p = job_of(h);
    if (!p || p->pdf) return SP_ERROR;
    if (!QX_HOSTLIB_BIND("libcairo.so.2", QX_CAIRO_FUNCTIONS) || !bind_fontconfig()) return SP_ERROR;
    std::string file;
    if (info && info->lpszOutput && *info->lpszOutput && std::strchr(info->lpszOutput, '/')) {
        file = info->lpszOutput;
    } else {
        char folder[512];
        std::string def = windows_dir() + "/print";
        GetProfileString(kSection, "Folder", def.c_str(), folder, sizeof folder);
        make_folders(folder);
        std::string base = std::string(folder) + "/" + safe_name(info ? info->lpszDocName : nullptr);
        file = base + ".pdf";
        // An existing name.pdf leads to name-2.pdf, name-3.pdf and so on; the search stops at
        // name-9999.pdf.
        for (int n = 2; ::access(file.c_str(), F_OK) == 0 && n < 10000; ++n) file = base + "-" + std::to_string(n) + ".pdf";
    }
    // Page size in points: A4's 2480 by 3508 pixels become 595.2 by 841.92.
    p->pdf = cairo_pdf_surface_create(file.c_str(), p->phys_w * 72.0 / kDpi, p->phys_h * 72.0 / kDpi);
    // A failed create still returns a surface, which is destroyed; pdf goes back to null so a
    // later StartDoc can try again.
    if (cairo_surface_status(p->pdf) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(p->pdf);
        p->pdf = nullptr;
        return SP_ERROR;
    }
    p->file = file;
    p->pages = 0;
    p->in_page = false;
    p->clear_page();
    return 1;
}

int StartPage(HDC h) {
    PrinterState* p = job_of(h);
    if (!p || !p->pdf) return SP_ERROR;
    p->in_page = true;
    return 1;
}

int EndPage(HDC h) {
    PrinterState* p = job_of(h);
    if (!p || !p->pdf) return SP_ERROR;
    // The abort procedure is asked before each page is written; a false answer aborts the job and
    // deletes the file.
    if (p->abort_proc && !p->abort_proc(h, 0)) {
        AbortDoc(h);
        return SP_APPABORT;
    }
    if (write_pdf_page(*p) != CAIRO_STATUS_SUCCESS) {
        AbortDoc(h);
        return SP_OUTOFDISK;
    }
    ++p->pages;
    p->in_page = false;
    p->clear_page();
    return 1;
}

// An open page, or one holding text or any non-white pixel, is written first; if that fails the
// job is already aborted and its code is returned.
int EndDoc(HDC h) {
    PrinterState* p = job_of(h);
    if (!p || !p->pdf) return SP_ERROR;
    if (p->in_page || p->texts.size() || std::any_of(p->page.px.begin(), p->page.px.end(),
                                                      [](uint32_t c) { return c != RGB(255, 255, 255); })) {
        int r = EndPage(h);
        if (r < 0) return r;
    }
    cairo_surface_finish(p->pdf);
    // Write errors surface only at finishing; on error last_file still names the path, but the
    // file is removed.
    bool ok = cairo_surface_status(p->pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(p->pdf);
    p->pdf = nullptr;
    p->last_file = p->file;
    release_freed_memory();
    if (!ok) {
        ::unlink(p->file.c_str());
        return SP_OUTOFDISK;
    }
    return 1;
}

int AbortDoc(HDC h) {
    PrinterState* p = job_of(h);
    if (!p || !p->pdf) return SP_ERROR;
    cairo_surface_destroy(p->pdf);  // finishing happens here; the partial file is removed
    p->pdf = nullptr;
    ::unlink(p->file.c_str());
    p->clear_page();
    p->in_page = false;
    release_freed_memory();
    return 1;
}

// Works before or during a job; a null procedure stops the checks in EndPage.
int SetAbortProc(HDC h, ABORTPROC proc) {
    PrinterState* p = job_of(h);
    if (!p) return SP_ERROR;
    p->abort_proc = proc;
    return 1;
}

std::string printer_output_file(HDC h) {
    DcObj* d = gdi::dc(h);
    return d && d->printer ? d->printer->last_file : std::string();
}

// Maps the old escape calls onto the job functions above; unknown codes and non-printer DCs give
// 0.
int Escape(HDC h, int code, int in_size, const void* in, void* out) {
    DcObj* d = gdi::dc(h);
    if (!d || !d->printer) return 0;
    PrinterState& p = *d->printer;
    switch (code) {
        case QUERYESCSUPPORT: {
            if (!in || in_size < int(sizeof(int))) return 0;
            int q;
            std::memcpy(&q, in, sizeof q);
            return q == NEWFRAME || q == ABORTDOC || q == NEXTBAND || q == SETABORTPROC || q == STARTDOC ||
                   q == ENDDOC || q == GETPHYSPAGESIZE || q == GETPRINTINGOFFSET || q == QUERYESCSUPPORT;
        }
        case STARTDOC: {
            // The title is read up to a NUL or in_size bytes, whichever comes first.
            std::string name = in && in_size > 0 ? std::string(static_cast<const char*>(in),
                                                               strnlen(static_cast<const char*>(in), size_t(in_size)))
                                                 : std::string();
            DOCINFO di{sizeof(DOCINFO), name.c_str(), nullptr};
            return StartDoc(h, &di);
        }
        // Ends the page without needing a StartPage, since drawing makes the raster itself.
        case NEWFRAME: return EndPage(h);
        case ENDDOC: return EndDoc(h);
        case ABORTDOC: return AbortDoc(h);
        case SETABORTPROC: {
            ABORTPROC proc = nullptr;
            if (in && in_size >= int(sizeof proc)) std::memcpy(&proc, in, sizeof proc);
            return SetAbortProc(h, proc);
        }
        case NEXTBAND: {
            // One band: the whole page, then an empty band that ends it.
            if (!out) return SP_ERROR;
            auto* r = static_cast<RECT*>(out);
            // The second call of a pair returns an empty band and ends the page, passing on
            // EndPage's result.
            if (p.in_page) {
                *r = {0, 0, 0, 0};
                int e = EndPage(h);
                return e;
            }
            StartPage(h);
            *r = {0, 0, p.page.width, p.page.height};
            return 1;
        }
        case GETPHYSPAGESIZE:
            if (!out) return SP_ERROR;
            *static_cast<POINT*>(out) = {p.phys_w, p.phys_h};
            return 1;
        case GETPRINTINGOFFSET:
            if (!out) return SP_ERROR;
            *static_cast<POINT*>(out) = {kOffset, kOffset};
            return 1;
        default: return 0;
    }
}

}  // namespace qxplat
