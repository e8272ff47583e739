// The loader of external file specifications: the option letters, the
// reader by extension, the read and its results, media files, embedded
// objects and text files.
#include <cctype>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/image/image.h"
#include "editors/ole/ole.h"
#include "editors/text/textfile.h"
#include "formview/formview.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/image.h"
#include "qx/media.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace qx::editors {

FileSpec parse_file_spec(const char* spec) {
    FileSpec s;
    const char* text = spec ? spec : "";
    const char* comma = std::strchr(text, ',');
    s.name.assign(text, comma ? size_t(comma - text) : std::strlen(text));
    while (!s.name.empty() && s.name.back() == ' ') s.name.pop_back();
    // The extension is taken only when the fourth character from the end is a dot, so "PIC.BMP"
    // gives ".BMP", while "PIC.JPEG" and "PIC" give none.
    if (s.name.size() >= 4 && s.name[s.name.size() - 4] == '.') {
        s.extension = s.name.substr(s.name.size() - 4);
        for (char& ch : s.extension) ch = char(std::toupper(uint8_t(ch)));
    }
    // The option letters follow the first comma and are read case-insensitively. Letters not
    // listed below, and blanks, are skipped. Example: "pic.bmp,a12c" gives flags 0x61,
    // window_size, palette and number 12.
    for (const char* p = comma ? comma + 1 : text + std::strlen(text); *p; ++p) {
        const char c = char(std::tolower(uint8_t(*p)));
        switch (c) {
            case 'a': s.flags |= 0x60; s.window_size = true; break;
            case 's': s.flags |= 0x20; s.window_size = true; break;
            case 'c': s.palette = true; break;
            case 'e': s.flags |= 0x08; break;
            // The letter f clears the bit that FileSpec starts with, and no letter sets it again.
            case 'f': s.flags &= uint16_t(~0x01); break;
            case 'g': s.flags |= 0x02; break;
            case 'h': s.flags |= 0x10; break;
            case 'm': s.flags |= 0x04; break;
            case 'p': {
                // The letter after p picks the printer depth: m 4, c 0, e 8, h 16. Any other
                // letter is left for the next pass of the loop, and the depth stays automatic.
                const char d = char(std::tolower(uint8_t(p[1])));
                const int16_t depth = d == 'm' ? 4 : d == 'c' ? 0 : d == 'e' ? 8 : d == 'h' ? 16 : -1;
                if (depth >= 0) {
                    s.printer_depth = depth;
                    ++p;
                }
                break;
            }
            default:
                // A run of digits, with an optional leading minus, is the object number. When
                // several runs appear, the last one wins.
                if (std::isdigit(uint8_t(c)) || c == '-') {
                    const bool negative = c == '-';
                    if (negative) ++p;
                    int64_t n = 0;
                    while (std::isdigit(uint8_t(*p)) && n <= 0x7FFFFFFF) n = n * 10 + (*p++ - '0');
                    while (std::isdigit(uint8_t(*p))) ++p;
                    s.number = int32_t(negative ? -std::min<int64_t>(n, 0x7FFFFFFF) : std::min<int64_t>(n, 0x7FFFFFFF));
                    // This steps back onto the last character read, because the for loop's ++p
                    // would otherwise skip the character after the number.
                    --p;
                }
                break;
        }
    }
    return s;
}

// This fills both values with the screen's logical dots per inch. It uses 96 when no screen DC is
// available or a value is not positive.
void display_resolution(uint16_t* x, uint16_t* y) {
    HDC dc = GetDC(nullptr);
    const int px = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96, py = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    *x = uint16_t(px > 0 ? px : 96);
    *y = uint16_t(py > 0 ? py : 96);
}

namespace {

// Read results of the image library to message numbers.
uint16_t read_error(int16_t result) {
    // Results 0 to 3 count as successful reads and map to 0. Any value outside -6 to 3 maps to the
    // internal-error message.
    switch (result) {
        case -6: return qx::msg::kExternalFileNotFound;
        case -5: return qx::msg::kInvalidQuaxelLibrary;
        case -4: return qx::msg::kCantOpenLibrary;
        case -3: return qx::msg::kProblemReadingFile;
        case -2: return qx::msg::kInsufficientMemory;
        case -1: return qx::msg::kExternalFileNotCompatible;
        default: return result >= 0 && result <= 3 ? 0 : qx::msg::kInternalError;
    }
}

// This treats each node of WINDOWLIST as a context and finds the one whose embedded display is d.
// It returns null when no context owns it.
WINDOWCONTEXT* context_of(IMAGEDISPLAY* d) {
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (&c->image == d) return c;
    }
    return nullptr;
}

// The target size of a window's picture: the remembered window less its
// borders and caption.
void window_target(uint16_t* w, uint16_t* h) {
    // Example: a 320×260 rectangle whose frame takes 16 across and 39 down leaves 304×221. Each
    // side is kept at 1 or more.
    const RECT& r = last_image_rect();
    RECT frame{0, 0, 0, 0};
    AdjustWindowRect(&frame, WS_POPUP | WS_CAPTION | WS_THICKFRAME, FALSE);
    const int cw = (r.right - r.left) - (frame.right - frame.left);
    const int ch = (r.bottom - r.top) - (frame.bottom - frame.top);
    *w = uint16_t(cw > 1 ? cw : 1);
    *h = uint16_t(ch > 1 ? ch : 1);
}

// This carries the file name through the void* argument that trap_errors passes to its callback.
struct TextLoad {
    const char* name;
};

void load_text_body(void* arg) {
    TXOPENTEXTFILE(static_cast<TextLoad*>(arg)->name);
}

}  // namespace

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

uint16_t CHECKIMAGELIBRARY(void) {
    // The library is rejected when its version is below 107. Otherwise its version is returned.
    const int16_t version = VERIMAGE();
    if (version < 107) qx::host::raise_error_text("QXIMAG30.DLL", qx::msg::kInvalidQuaxelLibrary);
    return uint16_t(version);
}

void IMGFREEHANDLE(uint16_t* handle) {
    // A null pointer or a zero handle means nothing is held. The handle is zeroed after freeing,
    // so a second call does nothing.
    if (!handle || !*handle) return;
    FREEIMAGE(*handle);
    *handle = 0;
}

uint16_t IMGLOADFILE(FILEOBJECT* file, const char* spec, void* data_object, IMAGEDISPLAY* display,
                     const RECT* target, uint16_t request, uint16_t* kind) {
    // Each branch below sets kind before it can fail, so the caller learns which loader was tried
    // even on an error.
    if (kind) *kind = 0;
    // Only a display with the IMG_WINDOW request has an owner. fail releases that owner's display
    // on every error, so a half-loaded window does not stay up.
    WINDOWCONTEXT* owner = display && (request & IMG_WINDOW) ? context_of(display) : nullptr;
    auto fail = [&](uint16_t e) {
        if (owner) release_display(owner);
        return e;
    };
    const FileSpec s = parse_file_spec(spec);
    uint16_t resolution[2];
    display_resolution(&resolution[0], &resolution[1]);
    uint16_t flags = s.flags;
    if (request & IMG_PRINT) {
        // Automatic: ordered dither below 200 dots an inch, halftone above.
        int16_t depth = s.printer_depth;
        // The printer depth is chosen only for print requests. When the spec gives none, a printer
        // reporting 0 dpi also gets depth 16.
        if (depth < 0) {
            qx::host::PrinterCell cell{};
            qx::host::g_output.printer_character_cell(&cell);
            depth = cell.dpi_x > 0 && cell.dpi_x < 200 ? 4 : 16;
        }
        flags |= uint16_t(depth);
    }
    // Printing mode: a picture kept in full colour is read at its own
    // resolution, never larger than it is.
    if (request & IMG_PRINTMODE) flags |= 0x0C00;

    // CANREAD takes a writable buffer. The extension is at most four characters, so it fits.
    char extension[8] = {};
    std::strncpy(extension, s.extension.c_str(), sizeof extension - 1);
    uint16_t reader_flags = 0;
    // CANREAD is asked only when there is an extension. A result above 0 selects the image reader.
    // Zero or below falls through to media, objects and text.
    const int16_t reader = s.extension.empty() ? 0 : CANREAD(extension, 0, &reader_flags);
    if (reader > 0) {
        if (kind) *kind = IMK_IMAGE;
        uint16_t handle = 0;
        // Bit 1 of the reader flags means the reader wants an open file handle. The file is opened
        // here and closed after the read, whatever the read returned.
        if ((reader_flags & 1) && DOSOPENFILE(s.name.c_str(), 0, &handle))
            return fail(qx::msg::kExternalFileNotFound);
        uint16_t width = 0, height = 0;
        // A non-empty target rectangle sets the size. Otherwise a window request with the size
        // option takes the live client area, or the remembered window less its frame. In all other
        // cases width and height stay 0.
        if (target && target->right > target->left && target->bottom > target->top) {
            width = uint16_t(target->right - target->left);
            height = uint16_t(target->bottom - target->top);
        } else if ((request & IMG_WINDOW) && s.window_size) {
            RECT client{};
            if (display && display->window && IsWindow(display->window) &&
                GetClientRect(display->window, &client) && client.right > 1 && client.bottom > 1) {
                // The window shown already: its client area.
                width = uint16_t(client.right);
                height = uint16_t(client.bottom);
            } else {
                window_target(&width, &height);
            }
        }
        uint16_t image = 0;
        const int16_t result =
            RDIMAGE(handle, s.name.c_str(), &image, uint16_t(reader), width, height, resolution, flags);
        if (reader_flags & 1) DOSCLOSEFILE(handle);
        if (uint16_t e = read_error(result)) return fail(e);
        IMAGERECORD info{};
        IMAGEINFO(image, &info);
        // A form request hands the picture to the data object and returns that call's result. The
        // display is not touched.
        if ((request & IMG_FORM) && data_object) {
            // The form's data object keeps the picture and draws it.
            return MAKEPICTURERECORD(static_cast<BINDINGNODE*>(data_object), image);
        }
        if (display) {
            // The display's previous picture is freed before the new handle is stored.
            IMGFREEHANDLE(&display->image);
            display->image = image;
            display->info[0] = info.printed_width;
            display->info[1] = info.printed_height;
            display->colour_mode = uint16_t(flags & 0x1C);
            display->reader = uint16_t(reader);
            display->read_result = result;
            if (request & IMG_WINDOW) {
                // The printed size is scaled by the screen's dots per inch over 1000. Example:
                // printed_width 2000 at 96 gives 192 pixels. A zero printed size falls back to the
                // pixel size.
                display->width = int32_t(uint32_t(info.printed_width) * resolution[0] / 1000);
                display->height = int32_t(uint32_t(info.printed_height) * resolution[1] / 1000);
                if (!info.printed_width) display->width = info.width;
                if (!info.printed_height) display->height = info.height;
            }
            // The palette option applies only to a window whose context has a palette, and not to
            // metafiles. The window is repainted with the palette.
            if (s.palette && owner && owner->palette && info.kind != IMAGE_METAFILE) {
                DIBINFO(reinterpret_cast<HGLOBAL>(info.data), nullptr, owner->palette, 1);
                if (display->window) InvalidateRect(display->window, nullptr, TRUE);
            }
        } else {
            // With neither a form nor a display, the picture is read only to check that it loads,
            // then freed.
            FREEIMAGE(image);
        }
        return 0;
    }
    // Media files take the MCI path. Any image window of the owner is closed first, then "play
    // name" is sent with a 128-byte reply buffer.
    if (!s.extension.empty() && ISMCIEXT(extension)) {
        if (kind) *kind = IMK_MEDIA;
        if (owner) destroy_image_window(owner);
        char buffer[128] = {};
        const std::string text = "play " + s.name;
        if (uint16_t e = PLAYMCIFILE(HWNDFRAME, text.c_str(), buffer, sizeof buffer)) return fail(e);
        return 0;
    }
    // The extension was upper-cased, so ".ole" and ".Ole" match too.
    if (s.extension == ".OLE") {
        if (kind) *kind = IMK_OBJECT;
        if (!file) return fail(qx::msg::kFieldNotDefined);
        if (owner) destroy_image_window(owner);
        // A form shows a pasted object under its provisional number (0 or
        // below) until its record is written; nothing else has one.
        if (s.number == OLE_NONE || (s.number <= 0 && !(request & IMG_FORM))) return fail(qx::msg::kCantOpenOleObject);
        // The file's object store is opened at the first object that needs it.
        if (!file->host.objects_store)
            if (uint16_t e = objects_open_file(file)) return fail(e);
        auto* document = static_cast<OLEDOCUMENT*>(file->host.objects_store);
        if (!document) return fail(qx::msg::kCantOpenOleObject);
        auto* binding = (request & IMG_FORM) ? static_cast<BINDINGNODE*>(data_object) : nullptr;
        // Mode 1 opens the object for the window and the file's shown external field. A form
        // binding switches to mode 2 and the binding's own field.
        OLEOPENREQUEST q;
        q.document = document;
        q.owner = owner;
        q.record_key = file->current_record;
        q.title = display && display->title[0] ? display->title : s.name.c_str();
        q.mode = 1;
        q.object_id = s.number;
        q.field = file->host.shown_external;
        if (binding) {
            // A form's data object: a plain window of the object's size that
            // is never shown; the form draws the object.
            if (target) q.rect = *target;
            q.mode = 2;
            q.field = binding->binding.target.field.field;
        }
        if (uint16_t e = OLEOPENFIELDOBJECT(&q)) return fail(e);
        // A form request returns the result of storing the opened object in the binding.
        if (binding) return SETEXTDATAOBJECT(binding, q.result);
        if (display) {
            display->shows |= IDS_OBJECT;
            display->object_number = s.number;
        }
        return 0;
    }
    // Anything not claimed above is loaded as a text file.
    if (kind) *kind = IMK_TEXT;
    if (request & IMG_FORM) {
        if (!data_object) return fail(qx::msg::kInternalError);
        return fail(LOADEXTTEXT(static_cast<BINDINGNODE*>(data_object), s.name.c_str()));
    }
    TextLoad load{s.name.c_str()};
    // trap_errors turns an error raised while opening the text into a returned number. A failure
    // then releases the display instead of leaving the call.
    if (uint16_t e = qx::host::trap_errors(TRAP_CALLBACK, load_text_body, &load)) return fail(e);
    if (display) display->shows |= IDS_TEXT;
    return 0;
}

}  // extern "C"
