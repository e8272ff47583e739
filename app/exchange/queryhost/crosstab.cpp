// The crosstab host: the outside crosstab library QXXTAB30 loaded by name
// from the program's folder, the calls into it by ordinal, the rows of a
// crosstab query handed to it, and the output stream it writes its table
// through (the window's text area, the printer or the clipboard).
#include "exchange/queryhost/crosstab.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/outputlist.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/splash.h"
#include "qx/util_heap.h"
#include "qxplat/globalmem.h"
#include "qxplat/module.h"
#include "qxplat/user.h"

using namespace qx::host;

extern "C" {
// Null until the first LOADXTABLIBRARY call, and again after UNLOADXTABLIBRARY. A table whose
// module is still 0 (a failed load) exists but counts as not loaded to the thunks.
XTABLIBRARY* XTABTABLE = nullptr;
// Non-null only while a crosstab is being built; crosstab_running reports exactly that.
void* XTABPENDING = nullptr;
}

namespace {

// A handle that no loaded module has: the dialogs of library files take it
// for the running program (0 would be the resource library).
constexpr qxplat::HINSTANCE kProgram = 1;

// The entries and the ordinals they are taken from, in the table's order.
constexpr uint16_t kOrdinals[] = {3, 4, 5, 6, 7, 8, 20, 9, 10, 11, 12};

// The file name of the running program and its folder (DOS), empty when it
// has no DOS form.
std::string program_path() {
    // If GetModuleFileName fails the result is empty. LOADXTABLIBRARY then skips the version check
    // and reports that it can't open the library.
    char path[260] = {};
    if (!qxplat::GetModuleFileName(0, path, sizeof path)) return {};
    return path;
}

// Keeps the trailing separator, so a file name can be appended directly: "C:\APP\QX.EXE" gives
// "C:\APP\". A path with no backslash or colon gives an empty folder, so the library name is used
// alone.
std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The part after the last backslash or colon, or the whole path when it has neither.
std::string file_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The thunks treat the library as present only once a module handle is stored.
XTABLIBRARY* loaded() { return XTABTABLE && XTABTABLE->module ? XTABTABLE : nullptr; }

// ---- the output stream ----

struct Chunk {
    char* data = nullptr;
    size_t used = 0;  // without the terminating zero
    size_t capacity = 0;
};

// State shared between an open (operation 1) and its close (operation 2). destination is 0xFFFF
// while no stream is open. saved_kind is the output kind that close restores. job_started is set
// only when this stream began the print job. text becomes true once any clipboard text is
// appended.
struct Stream {
    uint16_t destination = 0xFFFF;
    uint16_t saved_kind = 0;
    bool job_started = false;
    uint16_t page = 0;
    bool more_pages = false;
    // The clipboard's text: finished chunks and the current one.
    std::vector<Chunk> chunks;
    Chunk current;
    bool text = false;
} g_stream;

// Called when a clipboard stream opens and after close has copied the text out, so no chunk
// outlives one stream.
void free_clip_text() {
    for (Chunk& c : g_stream.chunks) delete[] c.data;
    g_stream.chunks.clear();
    delete[] g_stream.current.data;
    g_stream.current = Chunk{};
    g_stream.text = false;
}

// While a chunk is below kDoubleBelow its capacity doubles, capped at kLargest. At or above
// kDoubleBelow it jumps straight to kLargest. For example, 20000 grows to 40000 and 40000 grows to
// 65411. A chunk already at kLargest is retired rather than grown.
constexpr size_t kDoubleBelow = 32706, kLargest = 65411;

// On allocation failure capacity stays 0 and data stays null, so callers test data.
Chunk new_chunk(size_t capacity) {
    Chunk c;
    c.data = new (std::nothrow) char[capacity];
    if (c.data) c.capacity = capacity;
    return c;
}

}  // namespace

extern "C" {

// The first chunk is sized exactly to the first text. If used is 10 and capacity 11, appending 5
// characters needs 16, so the chunk doubles to 22 and the text then fits.
uint16_t XTABCLIPAPPEND(const char* text) {
    const size_t n = std::strlen(text);
    Chunk& c = g_stream.current;
    if (!c.data) {
        c = new_chunk(n + 1);
        if (!c.data) return qx::msg::kInsufficientMemory;
    }
    // A chunk at the largest size is moved to the finished list, and a new chunk is made exactly
    // the text's size. It fits at once, so the loop ends.
    while (c.used + n + 1 > c.capacity) {
        if (c.capacity >= kLargest) {
            g_stream.chunks.push_back(c);
            c = new_chunk(n + 1);
            if (!c.data) return qx::msg::kInsufficientMemory;
            break;
        }
        const size_t grown = c.capacity < kDoubleBelow ? std::min(c.capacity * 2, kLargest) : kLargest;
        char* bigger = new (std::nothrow) char[grown];
        if (!bigger) return qx::msg::kInsufficientMemory;
        // used + 1 bytes are copied so the terminating zero moves with the text.
        std::memcpy(bigger, c.data, c.used + 1);
        delete[] c.data;
        c.data = bigger;
        c.capacity = grown;
    }
    // The text is copied with its zero over the old terminator.
    std::memcpy(c.data + c.used, text, n + 1);
    c.used += n;
    g_stream.text = true;
    return 0;
}

uint16_t XTABSTREAMIO(const char* text, uint16_t destination, uint16_t width, uint16_t operation, void* format) {
    (void)format;
    Stream& s = g_stream;
    // Any other destination only saves and restores the output kind on open and close, and ignores
    // cells.
    const bool clipboard = destination == 8, printer = destination == 2, window = destination == 0;
    if (!text) text = "";
    switch (operation & 0x0F) {
    case 1:
        s.destination = destination;
        s.saved_kind = output_kind();
        s.page = 0;
        s.more_pages = false;
        if (clipboard) {
            // The clipboard stays open from here until the close operation. Its old contents and
            // any leftover chunks are discarded now.
            if (!qxplat::OpenClipboard(HWNDFRAME)) return qx::msg::kCantOpenTheClipboard;
            qxplat::EmptyClipboard();
            free_clip_text();
        } else if (window) {
            if (WINDOWCONTEXT* w = qx::records::current_window()) SHOWTEXTAREA(w);
            output_kind() = OUT_SCREEN;
        } else if (printer) {
            // The print job is started only when the current kind lacks bit 0x02. Only in that
            // case does close end it.
            s.job_started = !(output_kind() & 0x02);
            if (s.job_started) printer_output(1);
            output_kind() = 0x0802;
        }
        return 0;
    // Close ends a print job this stream started, then joins all clipboard chunks into one global
    // block.
    case 2: {
        uint16_t result = 0;
        if (printer && s.job_started) {
            s.job_started = false;
            printer_output(0);
        }
        if (clipboard) {
            if (s.text) {
                // The block holds the sum of all used lengths plus two zero bytes. For example,
                // chunks of 65000 and 100 characters need 65102 bytes.
                size_t total = 0;
                for (const Chunk& c : s.chunks) total += c.used;
                total += s.current.used;
                qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE, total + 2);
                char* p = h ? static_cast<char*>(qxplat::GlobalLock(h)) : nullptr;
                // If the allocation or lock fails, the block is released and an out-of-memory code
                // is returned. The chunks are still freed and the clipboard is still closed.
                if (!p) {
                    if (h) qxplat::GlobalFree(h);
                    result = qx::msg::kInsufficientMemory;
                } else {
                    size_t at = 0;
                    for (const Chunk& c : s.chunks) {
                        std::memcpy(p + at, c.data, c.used);
                        at += c.used;
                    }
                    std::memcpy(p + at, s.current.data, s.current.used);
                    at += s.current.used;
                    p[at] = p[at + 1] = 0;
                    qxplat::GlobalUnlock(h);
                    // The block is handed to the clipboard and is not freed here.
                    qxplat::SetClipboardData(qxplat::CF_TEXT, h);
                }
                free_clip_text();
            }
            qxplat::CloseClipboard();
        }
        if (!clipboard || !result) output_kind() = s.saved_kind;
        else output_kind() = s.saved_kind;
        // Marks that no stream is open.
        s.destination = 0xFFFF;
        return result;
    }
    case 3:
    case 4:
    case 5:
        // Only the low four bits choose the case, so a cell code carrying flag bits (such as 0x13)
        // leaves the switch. It then fails the title check and returns the invalid-parameter code.
        if (operation > 8) break;
        // Clipboard cells are appended raw, with no width padding and no separators.
        if (clipboard) return XTABCLIPAPPEND(text);
        if (!window && !printer) return 0;
        // Values (3) and headings (4) use justification mode 3; labels (5) use mode 1. On the
        // printer, values and headings get column attribute 8 or 7 first, and headings and labels
        // are followed by a tab.
        if (operation == 3) {
            if (printer) emit_column_attribute(0, 8, 0);
            emit_justified(text, uint16_t(std::strlen(text)), width, 3);
        } else if (operation == 4) {
            if (printer) emit_column_attribute(0, 7, 0);
            emit_justified(text, uint16_t(std::strlen(text)), width, 3);
            if (printer) emit_char('\t');
        } else {
            emit_justified(text, uint16_t(std::strlen(text)), width, 1);
            if (printer) emit_char('\t');
        }
        return 0;
    default: break;
    }
    if ((operation & 0x0F) == 8) {
        if (clipboard) return 0;
        // Pages are counted from the open, so the second title line onward sets more_pages.
        if (++s.page > 1) s.more_pages = true;
        // A channel width of 0 is treated as 80 columns.
        const uint16_t page_width = g_output.channels().width ? g_output.channels().width : 80;
        uint16_t used = 0;
        if (operation & 0x10) used = emit_date();
        std::string page_text;
        if (operation & 0x20) page_text = qx::load_oem_string(20520) + std::to_string(s.page);
        const size_t title = std::strlen(text);
        if (!window) emit_char('\t');
        const int room = int(page_width) - int(used);
        // The title is centred in the room left after the date. With width 80, a 10-column date
        // and a 20-character title, the room is 70 and 25 spaces come first.
        const int before = std::max(0, (room - int(title)) / 2);
        emit_spaces(uint16_t(before));
        emit_text(text);
        if (!page_text.empty()) {
            if (!window) emit_char('\t');
            const int at = int(used) + before + int(title);
            // The page text ends at the right edge. Continuing the example, the title ends at 55,
            // so a 7-character page text gets 18 spaces; there is always at least 1.
            emit_spaces(uint16_t(std::max(1, int(page_width) - at - int(page_text.size()))));
            emit_text(page_text.c_str());
        }
        emit_new_lines(1);
        return 0;
    }
    // Any operation outside 1 to 5 and 8 ends up here.
    return qx::msg::kInvalidParameter;
}

uint16_t SETCURQXFILE(FILEOBJECT* file) {
    // A null file is ignored. The titles are refreshed for any other file, and its window is
    // notified and redrawn only when it has one. The result is always 0.
    if (!file) return 0;
    WINDOWCONTEXT* w = qx::records::window_of(file);
    set_window_titles();
    if (w) {
        notify_window_change(w, 32);
        redisplay_current(16);
    }
    return 0;
}

uint16_t LOADXTABLIBRARY(void** handle, FILESESSION* session, uint16_t last_column, QUERYRECORD* query,
                         HOSTCALLBACKS* callbacks) {
    *handle = nullptr;
    const std::string program = program_path();
    // The library is expected in the program's own folder.
    const std::string library = folder_of(program) + "QXXTAB30.DLL";
    // The version check runs only when the table is first created, and only if the library file
    // exists there.
    if (!XTABTABLE) {
        // An absent library cannot be opened; one that is there must fit the program.
        if (!program.empty() && QXDLLEXISTS(kProgram, "QXXTAB30.DLL"))
            if (uint16_t e = QXDLLISVALID(kProgram, file_of(program).c_str(), "QXXTAB30.DLL")) {
                QXSETERRORTEXT("QXXTAB30.DLL", 13);
                return e;
            }
        // Zero-initialised, so module is 0 and every entry is null until a load succeeds.
        XTABTABLE = new (std::nothrow) XTABLIBRARY{};
        if (!XTABTABLE) return qx::msg::kInsufficientMemory;
    }
    // A table left by a failed load retries LoadLibrary on each call.
    if (!XTABTABLE->module) {
        if (program.empty()) return qx::msg::kCantOpenLibrary;
        const qxplat::HINSTANCE module = qxplat::LoadLibrary(library.c_str());
        // Handle values below 32 are treated as failure.
        if (module < 32) return qx::msg::kCantOpenLibrary;
        XTABTABLE->module = module;
        // Entry i comes from kOrdinals[i], which matches the XE_ slot order. Each thunk checks its
        // own slot before calling.
        for (size_t i = 0; i < std::size(kOrdinals); ++i)
            XTABTABLE->entries[i] = qxplat::GetProcOrdinal(module, kOrdinals[i]);
    }
    if (!XTABTABLE->entries[XE_CREATE]) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABCREATEPROC>(XTABTABLE->entries[XE_CREATE])(handle, session, last_column, query,
                                                                         callbacks);
}

uint16_t XTABPUTROW(void* handle, const DMLVALUE* first, const DMLVALUE* rest) {
    XTABLIBRARY* t = loaded();
    if (!t || !t->entries[XE_ROW]) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABPUTROWPROC>(t->entries[XE_ROW])(handle, first, rest);
}

uint16_t XTABFINISH(void* handle, uint16_t option) {
    XTABLIBRARY* t = loaded();
    if (!t || !t->entries[XE_FINISH]) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABFINISHPROC>(t->entries[XE_FINISH])(handle, option);
}

uint16_t XTABPREPARE(void* handle, uint16_t word) {
    XTABLIBRARY* t = loaded();
    if (!t || !t->entries[XE_PREPARE]) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABPREPAREPROC>(t->entries[XE_PREPARE])(handle, word);
}

uint16_t XTABMAKEWINDOW(void* handle, uint16_t destination, const char* title, uint16_t options) {
    XTABLIBRARY* t = loaded();
    // The prepare entry is checked too because it is called with 0 first; its result is ignored.
    // Only the low byte of destination is passed, a null title becomes empty, and the MDI client
    // is passed only in multiple-window mode. XTABSTREAMIO and SETCURQXFILE are passed so the
    // library can call back into the host.
    if (!t || !t->entries[XE_WINDOW] || !t->entries[XE_PREPARE]) return qx::msg::kCantOpenLibrary;
    XTABPREPARE(handle, 0);
    qxplat::RECT place = XTABWINDOWPLACE();
    return reinterpret_cast<XTABWINDOWPROC>(t->entries[XE_WINDOW])(
        handle, uint16_t(destination & 0xFF), title ? title : "", HWNDFRAME, MDIMODE ? HWNDMDICLIENT : nullptr,
        g_windows.display_font_record ? g_windows.display_font_record() : nullptr, &place, options, MAINHEAP, 0, XTABSTREAMIO, SETCURQXFILE);
}

qxplat::RECT XTABWINDOWPLACE(void) {
    // Multiple windows: the place new windows are made at (0x8000: the
    // system's choice). One window: the free client area, from its origin.
    if (MDIMODE && g_windows.window_defaults) {
        const int16_t* p = window_defaults();
        return qxplat::RECT{p[0], p[1], p[2], p[3]};
    }
    qxplat::RECT free{};
    frame_client_rect(&free);
    qxplat::POINT origin{free.left, free.top};
    if (HWNDFRAME) qxplat::ClientToScreen(HWNDFRAME, &origin);
    // The origin is converted to screen coordinates, and width and height are returned in place of
    // right and bottom.
    return qxplat::RECT{origin.x, origin.y, free.right - free.left, free.bottom - free.top};
}

uint16_t XTABFREE(void* handle) {
    XTABLIBRARY* t = loaded();
    if (!t || !t->entries[XE_FREE]) return qx::msg::kCantOpenLibrary;
    return reinterpret_cast<XTABFREEPROC>(t->entries[XE_FREE])(handle);
}

uint16_t XTABADDROW(QUERYRECORD* query, void* handle) {
    // The handle starts with the library's heap and its number of values a row.
    const uint16_t count = static_cast<const uint16_t*>(handle)[1];
    std::vector<DMLVALUE> values;
    std::vector<std::string> texts;
    try {
        // Reserving the full count means neither vector reallocates in the loop below. This
        // matters because a moved string could invalidate the data pointers already stored in
        // values.
        values.reserve(size_t(count) + 1);
        texts.reserve(size_t(count) + 1);
    } catch (const std::bad_alloc&) {
        return qx::msg::kInsufficientMemory;
    }
    // Columns beyond count + 1 are ignored. A column with neither a field nor a calculation
    // contributes a zeroed value.
    for (LISTNODE* n = query->columns.first; n && values.size() < size_t(count) + 1; n = n->next) {
        auto* column = reinterpret_cast<REPCOLUMN*>(n);
        DMLVALUE v{};
        if (column->field) {
            value_of_field(&v, column->field, 0);
        } else if (column->calc) {
            evaluate_separately(column->calc, &v);
        }
        // Each text is copied into this function's own strings and the value is pointed at the
        // copy, so the row does not depend on the evaluator's buffers during the call.
        if ((v.type & 0xFF) == DML_TEXT) {
            texts.emplace_back(v.v.str.text ? v.v.str.text : "", v.v.str.text ? v.v.str.len : 0);
            v.v.str.text = texts.back().data();
        }
        values.push_back(v);
    }
    // Missing columns are padded with zeroed values. When count is 0, rest is passed as null.
    values.resize(size_t(count) + 1);
    return XTABPUTROW(handle, &values[0], count ? &values[1] : nullptr);
}

void FREEXTABPENDING(void) {
    if (!XTABPENDING) return;
    void* handle = XTABPENDING;
    // The global is cleared before freeing, so anything run during XTABFREE sees no pending
    // crosstab.
    XTABPENDING = nullptr;
    XTABFREE(handle);
}

void UNLOADXTABLIBRARY(void) {
    if (!XTABTABLE) return;
    // After unloading, the table is deleted, so the next LOADXTABLIBRARY repeats the version check
    // and the load.
    if (XTABTABLE->module) qxplat::FreeLibrary(XTABTABLE->module);
    delete XTABTABLE;
    XTABTABLE = nullptr;
}

}  // extern "C"

namespace qx::exchange {

bool crosstab_running() { return XTABPENDING != nullptr; }

}  // namespace qx::exchange
