// A crosstab library of the tests: it keeps the rows it is given and the
// calls made, which the tests read through XTABTESTLOG. Rows of three
// columns make a crosstab of two dimensions (the first column's values by
// the second's, the third summed); with QXXTAB_WINDOW set its window is an
// MDI child of the client it is given, registered with the host.
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <cstring>
#include <map>

#include "qx/dmlvalue.h"
#include "qx/export.h"
#include "qx/hostrec.h"
#include "qx/types.h"
#include "qx/xtablib.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

namespace {

struct Handle {
    uint16_t heap;
    uint16_t values;  // values a row after the first column
    // The crosstab: labels of both dimensions and the sums by them.
    std::vector<std::string> labels[2];
    std::map<std::pair<size_t, size_t>, double> cells;
    uint16_t aggregate = 1;
};

std::string g_log;
std::string g_window_args;
HOSTCALLBACKS* g_host = nullptr;

size_t label_index(std::vector<std::string>& labels, const std::string& text) {
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == text) return i;
    labels.push_back(text);
    return labels.size() - 1;
}

std::string value_text(const DMLVALUE& v) {
    switch (v.type & 0xFF) {
    case DML_TEXT: return std::string(v.v.str.text ? v.v.str.text : "", v.v.str.text ? v.v.str.len : 0);
    case DML_INTEGER: return std::to_string(v.v.i16);
    case DML_FLOAT: {
        char b[32];
        std::snprintf(b, sizeof b, "%g", v.v.real);
        return b;
    }
    case 0: return "-";
    default: return std::to_string(v.v.i32);
    }
}

uint16_t create(void** slot, FILESESSION*, uint16_t last_column, QUERYRECORD*, HOSTCALLBACKS* host) {
    g_host = host;
    auto* h = new Handle{7, last_column, {}, {}, 1};
    *slot = h;
    g_log += "create " + std::to_string(last_column) + "\n";
    return 0;
}

uint16_t put_row(void* handle, const DMLVALUE* first, const DMLVALUE* rest) {
    auto* h = static_cast<Handle*>(handle);
    g_log += "row " + value_text(*first);
    for (uint16_t i = 0; i < h->values; ++i) g_log += " " + value_text(rest[i]);
    g_log += "\n";
    if (h->values == 2) {
        const size_t row = label_index(h->labels[0], value_text(*first));
        const size_t column = label_index(h->labels[1], value_text(rest[0]));
        h->cells[{row, column}] += std::atof(value_text(rest[1]).c_str());
    }
    return 0;
}

uint16_t finish(void*, uint16_t) {
    g_log += "finish\n";
    return 0;
}

uint16_t prepare(void*, uint16_t) {
    g_log += "prepare\n";
    return 0;
}

// Crosstabs held by accepted windows: freed when the library is unloaded, as
// closing their windows would.
struct Held {
    std::vector<Handle*> handles;
    ~Held() {
        for (Handle* h : handles) delete h;
    }
} g_held;

// The window's objects by window.
std::map<qxplat::HWND, QXOBJHANDLE> g_objects;

qxplat::LRESULT window_proc(qxplat::HWND w, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp) {
    // The commands the frame hands the window (pivots, pages, copy ...).
    if (message == qxplat::WM_COMMAND) {
        g_log += "command " + std::to_string(wp & 0xFFFF) + "\n";
        return 0;
    }
    if (message == qxplat::WM_DESTROY) {
        auto it = g_objects.find(w);
        if (it != g_objects.end()) {
            if (g_host && g_host->deregister) g_host->deregister(&it->second);
            g_objects.erase(it);
        }
    }
    return qxplat::DefMDIChildProc(w, message, wp, lp);
}

// The window: the table is not drawn; when QXXTAB_REFUSE is set it is
// refused; with QXXTAB_WINDOW set it is made in the client and registered.
uint16_t make_window(void* handle, uint16_t destination, const char* title, qxplat::HWND, qxplat::HWND client,
                     const void* font, const qxplat::RECT* place, uint16_t, uint16_t, uint16_t, XTABSTREAMPROC,
                     SETCURFILEPROC) {
    g_log += "window " + std::to_string(destination) + " " + (title ? title : "") + "\n";
    // The font and place the host gave, for XTABTESTWINDOWARGS.
    g_window_args = std::string("font ") + (font ? static_cast<const qxplat::LOGFONT*>(font)->lfFaceName : "(none)");
    if (place) {
        const qxplat::RECT* r = place;
        g_window_args += " place " + std::to_string(r->left) + " " + std::to_string(r->top) + " " +
                         std::to_string(r->right) + " " + std::to_string(r->bottom);
    }
    if (std::getenv("QXXTAB_REFUSE")) return 41;
    g_held.handles.push_back(static_cast<Handle*>(handle));
    if (!std::getenv("QXXTAB_WINDOW") || !client) return 0;
    // The class goes with the library (its procedure is the library's).
    static struct Class {
        bool registered = false;
        ~Class() {
            if (registered) qxplat::UnregisterClass("QXV3XTABCLASS", 0);
        }
    } window_class;
    if (!window_class.registered) {
        qxplat::WNDCLASS wc;
        wc.lpfnWndProc = window_proc;
        wc.cbWndExtra = sizeof(void*);
        wc.lpszClassName = "QXV3XTABCLASS";
        window_class.registered = qxplat::RegisterClass(&wc) != 0;
    }
    qxplat::MDICREATESTRUCT mcs;
    mcs.szClass = "QXV3XTABCLASS";
    mcs.szTitle = title ? title : "";
    mcs.x = mcs.y = mcs.cx = mcs.cy = static_cast<int>(0x80000000);
    auto w = reinterpret_cast<qxplat::HWND>(
        qxplat::SendMessage(client, qxplat::WM_MDICREATE, 0, reinterpret_cast<qxplat::LPARAM>(&mcs)));
    if (!w) return 118;
    qxplat::SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(handle));
    QXOBJHANDLE object = 0;
    if (g_host && g_host->mdiob_register && !g_host->mdiob_register(26342, nullptr, &object, w)) g_objects[w] = object;
    return 0;
}

// Ordinal 9: 1 the aggregate, 2 the dimensions, 3 the size of a dimension.
uint16_t query(void* handle, uint16_t code, XTABQUERYREC* record, uint32_t) {
    auto* h = static_cast<Handle*>(handle);
    switch (code) {
        case 1: record->value = h->aggregate; return 0;
        case 2: record->value = 2; return 0;
        case 3:
            if (record->index < 1 || record->index > 2) return 41;
            record->value = static_cast<int32_t>(h->labels[record->index - 1].size());
            return 0;
        default: return 41;
    }
}

uint16_t set_value(void* handle, uint16_t code, uint16_t value, uint32_t) {
    if (code != 1) return 41;
    static_cast<Handle*>(handle)->aggregate = value;
    g_log += "aggregate " + std::to_string(value) + "\n";
    return 0;
}

uint16_t label(void* handle, uint16_t dimension, char* text, XTABLABELREC* record) {
    auto* h = static_cast<Handle*>(handle);
    if (dimension > 1 || record->index < 1 || size_t(record->index) > h->labels[dimension].size()) return 41;
    const std::string& t = h->labels[dimension][size_t(record->index - 1)];
    std::snprintf(text, 257, "%s", t.c_str());
    record->length = uint16_t(std::min<size_t>(t.size(), 256));
    return 0;
}

uint16_t data(void* handle, const int32_t* const* indexes, double* result) {
    auto* h = static_cast<Handle*>(handle);
    auto it = h->cells.find({size_t(*indexes[0] - 1), size_t(*indexes[1] - 1)});
    *result = it == h->cells.end() ? 0 : it->second;
    return 0;
}

// Ordinal 20: 1 sizeable, 2 moveable, 3 the title (data, length), 4 the icon.
void request(uint32_t window, uint32_t what, const void* data) {
    g_log += "request " + std::to_string(what >> 16) + " " + std::to_string(what & 0xFFFF);
    if (what >> 16 == 3 && data) {
        const std::string title(static_cast<const char*>(data), what & 0xFFFF);
        g_log += " " + title;
        qxplat::SetWindowText(qxplat::handle_from_id<qxplat::HWND>(window), title.c_str());
    }
    if (what >> 16 == 4) g_log += data ? " icon" : " none";
    g_log += "\n";
}

// Each entry of exactly the type the program calls it through.
template <class P>
void* entry(P proc) {
    return reinterpret_cast<void*>(proc);
}

uint16_t free_crosstab(void* handle) {
    delete static_cast<Handle*>(handle);
    g_log += "free\n";
    return 0;
}

}  // namespace

extern "C" {

QX_EXPORT const char* XTABTESTLOG(int clear) {
    static std::string kept;
    kept = g_log;
    if (clear) g_log.clear();
    return kept.c_str();
}

// The font's face and the place (left, top, width, height) of the last window asked for.
QX_EXPORT const char* XTABTESTWINDOWARGS() { return g_window_args.c_str(); }

QX_EXPORT const QXORDINAL QXXTAB30_ORDINALS[] = {
    {3, entry<XTABCREATEPROC>(create)},       {4, entry<XTABPUTROWPROC>(put_row)},
    {5, entry<XTABFINISHPROC>(finish)},       {6, entry<XTABWINDOWPROC>(make_window)},
    {7, entry<XTABPREPAREPROC>(prepare)},     {8, entry<XTABFREEPROC>(free_crosstab)},
    {9, entry<XTABQUERYPROC>(query)},         {10, entry<XTABSETVALUEPROC>(set_value)},
    {11, entry<XTABLABELPROC>(label)},        {12, entry<XTABDATAPROC>(data)},
    {20, entry<XTABREQUESTPROC>(request)},    {0, nullptr},
};

}  // extern "C"
