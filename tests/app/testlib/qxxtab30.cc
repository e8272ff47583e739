// A crosstab library of the tests: it keeps the rows it is given and the
// calls made, which the tests read through XTABTESTLOG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qx/dmlvalue.h"
#include "qx/export.h"
#include "qx/types.h"

namespace {

struct Handle {
    uint16_t heap;
    uint16_t values;  // values a row after the first column
};

std::string g_log;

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

uint16_t create(void** slot, void*, uint16_t last_column, void*, void*) {
    auto* h = new Handle{7, last_column};
    *slot = h;
    g_log += "create " + std::to_string(last_column) + "\n";
    return 0;
}

uint16_t put_row(void* handle, const DMLVALUE* first, const DMLVALUE* rest) {
    auto* h = static_cast<Handle*>(handle);
    g_log += "row " + value_text(*first);
    for (uint16_t i = 0; i < h->values; ++i) g_log += " " + value_text(rest[i]);
    g_log += "\n";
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

using Stream = uint16_t (*)(const char*, uint16_t, uint16_t, uint16_t, void*);

// Crosstabs held by accepted windows: freed when the library is unloaded, as
// closing their windows would.
struct Held {
    std::vector<Handle*> handles;
    ~Held() {
        for (Handle* h : handles) delete h;
    }
} g_held;

// The window: the table is not drawn; when QXXTAB_REFUSE is set it is refused.
uint16_t make_window(void* handle, uint16_t destination, const char* title, void*, void*, void*, void*, uint16_t,
                     uint16_t, uint16_t, Stream, void*) {
    g_log += "window " + std::to_string(destination) + " " + (title ? title : "") + "\n";
    if (std::getenv("QXXTAB_REFUSE")) return 41;
    g_held.handles.push_back(static_cast<Handle*>(handle));
    return 0;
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

QX_EXPORT const QXORDINAL QXXTAB30_ORDINALS[] = {
    {3, reinterpret_cast<void*>(create)},        {4, reinterpret_cast<void*>(put_row)},
    {5, reinterpret_cast<void*>(finish)},        {6, reinterpret_cast<void*>(make_window)},
    {7, reinterpret_cast<void*>(prepare)},       {8, reinterpret_cast<void*>(free_crosstab)},
    {0, nullptr},
};

}  // extern "C"
