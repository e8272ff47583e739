// A form builder of the tests: it logs its calls and the record it is
// given (read through QXFRBLTESTLOG) and answers as the environment asks:
// QXFRBL_ANSWER is the run's answer (default 118), QXFRBL_ERROR the error
// word it leaves, QXFRBL_INIT the initialise answer. Its first font is the
// form's default face at 10 points.
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/formdesign.h"
#include "qx/types.h"

namespace {

std::string g_log;

int env_number(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : fallback;
}

uint16_t init(qxplat::HWND, FRBLRECORD* r) {
    g_log += "init " + std::to_string(r->version) + "\n";
    return uint16_t(env_number("QXFRBL_INIT", 0));
}

uint16_t run(qxplat::HWND, FRBLRECORD* r) {
    g_log += "run mode " + std::to_string(r->mode) + " [" + r->report_name + "] " + r->settings +
             (r->query ? " query" : "") + (r->group_option ? " group " + std::to_string(*r->group_option) : "") +
             (r->create_file && r->open_file ? " entries" : "") + (r->current_window ? " window" : "") + "\n";
    r->error = uint16_t(env_number("QXFRBL_ERROR", 0));
    std::strcpy(r->fonts[0].font.face, "Arial");
    r->fonts[0].size = 10;
    return uint16_t(env_number("QXFRBL_ANSWER", 118));
}

uint16_t end(qxplat::HWND, FRBLRECORD*) {
    g_log += "end\n";
    return 0;
}

void free_list(void*) { g_log += "free\n"; }

uint16_t prepare(qxplat::HWND, FRBLRECORD* r) {
    g_log += "prepare " + std::to_string(r->page_width) + "x" + std::to_string(r->page_height) +
             (r->fonts[0].metrics[0] > 0 ? " metrics" : "") + "\n";
    return 0;
}

uint16_t build(FORMCONTEXT* context, FORMRECORD* form, FRBLRECORD*) {
    g_log += std::string("build") + (context && form ? " form" : "") + "\n";
    return 0;
}

}  // namespace

extern "C" {

QX_EXPORT const char* QXFRBLTESTLOG(int clear) {
    static std::string kept;
    kept = g_log;
    if (clear) g_log.clear();
    return kept.c_str();
}

QX_EXPORT const QXORDINAL QXFRBL30_ORDINALS[] = {
    {5, reinterpret_cast<void*>(prepare)}, {6, reinterpret_cast<void*>(build)},
    {7, reinterpret_cast<void*>(run)},     {9, reinterpret_cast<void*>(free_list)},
    {13, reinterpret_cast<void*>(init)},   {15, reinterpret_cast<void*>(end)},
    {0, nullptr},
};

}  // extern "C"
