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

qxplat::LRESULT EIMPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::LRESULT EIMMDIPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

// The Edit menu's object commands: 1 when taken. Raises.
uint16_t OLEMENUCOMMAND(uint16_t id);


}  // extern "C"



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

// The image window of a context: made or reused with the title (0 or 118,
// 88, 429); the bars computed again; the window repainted.
uint16_t open_image_window(WINDOWCONTEXT* c, const char* file_name);
void update_image_bars(qxplat::HWND window, IMAGEDISPLAY* d);
// Scrolls one direction (1 vertical) by a scroll-bar code.
void scroll_image(qxplat::HWND window, IMAGEDISPLAY* d, int vertical, int code, int position);
// Frees what the display shows and closes its image window.
void release_display(WINDOWCONTEXT* c);
void destroy_image_window(WINDOWCONTEXT* c);


// Object deletions waiting for their record to be written.
struct PendingDeletion {
    FILEOBJECT* file;
    int32_t record;
    int32_t number;
};
const PendingDeletion* pending_deletions(uint16_t* count);

}  // namespace qx::editors
