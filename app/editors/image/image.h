// The image windows and the picture and object fields: the loader of
// external file specifications, the image windows of data windows, the
// object references of external fields.
#pragma once
#include <cstdint>
#include <string>

#include "editors/editors.h"
#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/imagedisp.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

extern "C" {

// Loads a file specification for a window (IMG_WINDOW), a form's data
// object (IMG_FORM) or printing (IMG_PRINT, IMG_PRINTMODE): 0 or a message
// number; *kind: IMK_*. file: the record context (null: none).
uint16_t IMGLOADFILE(FILEOBJECT* file, const char* spec, void* data_object, IMAGEDISPLAY* display,
                     const qxplat::RECT* target, uint16_t request, uint16_t* kind);
qxplat::LRESULT EIMPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::LRESULT EIMMDIPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

// The Edit menu's object commands: 1 when taken. Raises.
uint16_t OLEMENUCOMMAND(uint16_t id);

// Draws the object of an object field inside a form's data object (the
// forms' owner-draw callback, handed to them at start-up).
uint16_t OWNERDRAW(qxplat::HDC dc, const FORMRECT* rect, void* value, uint16_t flag_word, uint32_t host_data);

}  // extern "C"


// Requests of IMGLOADFILE.
enum : uint16_t {
    IMG_WINDOW = 0x01,
    IMG_FORM = 0x02,
    IMG_PRINT = 0x04,
    IMG_PRINTMODE = 0x08,
};
// What a specification named.
enum : uint16_t {
    IMK_IMAGE = 1,
    IMK_TEXT = 2,
    IMK_MEDIA = 4,
    IMK_OBJECT = 8,
};

namespace qx::editors {

// A file specification: the name, then option letters after a comma.
struct FileSpec {
    std::string name;       // trailing blanks dropped
    std::string extension;  // upper case, ".BMP"; empty when none
    uint16_t flags = 1;     // the reader flags
    bool window_size = false;  // read into the window's size
    bool palette = false;
    int16_t printer_depth = -1;  // -1: automatic
    int32_t number = OLE_NONE;   // object number
};
FileSpec parse_file_spec(const char* spec);
// The printer's target-device block for drawing objects (OLE 1 layout: seven
// words of offsets and sizes, the device, driver and port names, a copy of
// the device mode); built at its first use and kept.
qxplat::HGLOBAL printer_target_device();

// The window rectangles of the image windows (screen pixels).
qxplat::RECT& last_image_rect();
const qxplat::RECT& default_image_rect();
// The display's pixels per inch.
void display_resolution(uint16_t* x, uint16_t* y);

// The image window of a context: made or reused with the title (0 or 118,
// 88, 429); the bars computed again; the window repainted.
uint16_t open_image_window(WINDOWCONTEXT* c, const char* file_name);
void update_image_bars(qxplat::HWND window, IMAGEDISPLAY* d);
// Scrolls one direction (1 vertical) by a scroll-bar code.
void scroll_image(qxplat::HWND window, IMAGEDISPLAY* d, int vertical, int code, int position);
// Frees what the display shows and closes its image window.
void release_display(WINDOWCONTEXT* c);
void destroy_image_window(WINDOWCONTEXT* c);

// The external field a file shows (null when none or no longer a field).
FIELDREC* shown_external_field(FILEOBJECT* file);

// Object deletions waiting for their record to be written.
struct PendingDeletion {
    FILEOBJECT* file;
    int32_t record;
    int32_t number;
};
const PendingDeletion* pending_deletions(uint16_t* count);

}  // namespace qx::editors
