// A query-by-example library of the tests: its window is a plain hidden
// window; it keeps the calls made (read through QBETESTLOG) and the host
// block it was given (QBETESTHOST), and answers as the environment asks:
// QXQBE_HOLD names a file it will not let close ("*": the shut-down too),
// QXQBE_DESTINATION the destination code an edit ends with.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/qbehost.h"
#include "qx/types.h"
#include "qxplat/user.h"

namespace {

using namespace qxplat;

std::string g_log;
QBEHOSTBLOCK* g_host = nullptr;
QBEWINDOWRECORD** g_slot = nullptr;
bool g_class = false;
constexpr const char* kClass = "QXQBETESTWINDOW";

void drop_window() {
    if (!g_slot || !*g_slot) return;
    QBEWINDOWRECORD* r = *g_slot;
    *g_slot = nullptr;
    delete r;
}

LRESULT window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == QBEM_CLOSE) {
        g_log += "close\n";
        DestroyWindow(hwnd);
        drop_window();
        return 0;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == QBEM_TITLE) {
        g_log += std::string("title ") + (g_host && g_host->title && *g_host->title ? *g_host->title : "") + "\n";
        return 0;
    }
    return DefWindowProc(hwnd, msg, wp, lp);
}

// The window record of the slot, made with its window when missing.
QBEWINDOWRECORD* record(QBEWINDOWRECORD** slot, QBEHOSTBLOCK* host) {
    g_slot = slot;
    g_host = host;
    if (*slot) return *slot;
    if (!g_class) {
        WNDCLASS wc;
        wc.lpfnWndProc = window_proc;
        wc.lpszClassName = kClass;
        g_class = RegisterClass(&wc) != 0;
    }
    auto* r = new QBEWINDOWRECORD{};
    r->destination = QBED_WINDOW;
    r->window = CreateWindow(kClass, "Query by Example", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, 0, nullptr);
    *slot = r;
    return r;
}

uint16_t open_window(HWND, QBEWINDOWRECORD** slot, QBEHOSTBLOCK* host, const char* file) {
    record(slot, host);
    g_log += std::string("open ") + (file ? file : "-") + " " + std::to_string(host->flags) + "\n";
    return 0;
}

uint16_t closing(QBEWINDOWRECORD*, FILEOBJECT* file, uint16_t flag) {
    const char* hold = std::getenv("QXQBE_HOLD");
    const char* name = file ? file->name : "*";
    g_log += std::string("closing ") + name + " " + std::to_string(flag) + "\n";
    return hold && std::strcmp(hold, name) == 0 ? 11 : 0;
}

uint16_t load(HWND, QBEWINDOWRECORD** slot, QBEHOSTBLOCK* host, const char* name) {
    g_log += std::string("load ") + name + "\n";
    if (std::strcmp(name, "MISSING") == 0) return 15;
    record(slot, host);
    return 0;
}

uint16_t edit(HWND frame, QBEWINDOWRECORD** slot, QBEHOSTBLOCK* host, uint16_t plain) {
    QBEWINDOWRECORD* r = record(slot, host);
    const char* d = std::getenv("QXQBE_DESTINATION");
    r->destination = uint16_t(d ? std::atoi(d) : QBED_SCREEN);
    g_log += "edit " + std::to_string(plain) + "\n";
    PostMessage(frame, 2026, 0, 0);
    return 0;
}

uint16_t run(QBEWINDOWRECORD* r) {
    g_log += "run\n";
    return r ? 0 : 11;
}

uint16_t save(QBEWINDOWRECORD* r, const char* name) {
    g_log += std::string("save ") + name + "\n";
    return r ? 0 : 11;
}

}  // namespace

extern "C" {

QX_EXPORT const char* QBETESTLOG(int clear) {
    static std::string kept;
    kept = g_log;
    if (clear) g_log.clear();
    return kept.c_str();
}

QX_EXPORT QBEHOSTBLOCK* QBETESTHOST(void) { return g_host; }

// The queries the next run hands over.
QX_EXPORT void QBETESTSETQUERY(int i, QUERYRECORD* query) {
    if (g_slot && *g_slot && i >= 0 && i < 4) (*g_slot)->queries[i] = query;
}

QX_EXPORT const QXORDINAL QXQBE30_ORDINALS[] = {
    {3, reinterpret_cast<void*>(open_window)}, {4, reinterpret_cast<void*>(closing)},
    {5, reinterpret_cast<void*>(load)},        {6, reinterpret_cast<void*>(edit)},
    {7, reinterpret_cast<void*>(run)},         {8, reinterpret_cast<void*>(save)},
    {0, nullptr},
};

}  // extern "C"
