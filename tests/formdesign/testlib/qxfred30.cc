// A form designer of the tests: it logs its calls (read through
// QXFREDTESTLOG) and answers as the environment asks: QXFRED_ANSWER is the
// design call's answer, QXFRED_PROGRAM the error of the program writer
// (which else writes a two-line program naming the report).
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/formdesign.h"
#include "qx/types.h"

namespace {

std::string g_log;
void (*g_during)(void*) = nullptr;  // run inside the design call (the tests' own checks)
void* g_during_data = nullptr;

int env_number(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::atoi(v) : 0;
}

uint16_t init() {
    g_log += "init\n";
    return 0;
}

uint16_t design(qxplat::HWND, qxplat::HWND, const char* caption, WINDOWCONTEXT* window, FORMRECORD* form,
                FORMCONTEXT* context, QUERYRECORD* query, uintptr_t extra) {
    g_log += std::string("design [") + (caption ? caption : "") + "]" + (window ? " window" : "") +
             (form && context ? " form" : "") + (query ? " query" : "") + " " + std::to_string(extra) + "\n";
    if (g_during) g_during(g_during_data);
    return uint16_t(env_number("QXFRED_ANSWER"));
}

uint16_t layout(FORMCONTEXT*, FORMRECORD* form, uint16_t* pages, QUERYRECORD* query, const uint16_t* size) {
    g_log += "layout " + std::to_string(size[0]) + "x" + std::to_string(size[1]) + (form ? " form" : "") +
             (query ? " query" : "") + "\n";
    pages[0] = size[0];
    pages[1] = size[1];
    return 0;
}

uint16_t prepare(QUERYRECORD* query) {
    g_log += std::string("prepare") + (query ? " query" : "") + "\n";
    return 0;
}

uint16_t program(const char*, FORMCONTEXT*, FORMRECORD*, SUBHEAP, REPORTHOST*, QUERYRECORD* query,
                 uint16_t* group, BUFFILE* file, const char* base) {
    g_log += std::string("program ") + base + " " + std::to_string(group ? *group : 0) + (query ? " query" : "") +
             "\n";
    if (int e = env_number("QXFRED_PROGRAM")) return uint16_t(e);
    const std::string text = std::string("REM ") + base + "\r\n? \"report " + base + "\"\r\n";
    return BUFWRITE(file, text.data(), uint16_t(text.size()));
}

// The designer's data in a form file: "FRED" and the group option word.
uint16_t host_data(BUFFILE* file, const FREDSAVEDATA* data) {
    g_log += std::string("hostdata ") + (data && data->name ? data->name : "-") + "\n";
    const uint16_t group = data && data->group_option ? *data->group_option : 0;
    const uint8_t bytes[6] = {'F', 'R', 'E', 'D', uint8_t(group & 0xFF), uint8_t(group >> 8)};
    return BUFWRITE(file, bytes, sizeof bytes);
}

uint16_t reader(BUFFILE* file, const FREDLOADDATA* data) {
    uint8_t bytes[6] = {};
    const uint16_t e = BUFREAD(file, bytes, sizeof bytes);
    const bool ours = !e && std::memcmp(bytes, "FRED", 4) == 0;
    g_log += std::string("read ") + std::to_string(data ? data->number : 0) +
             (data && data->query ? " query" : "") + (ours ? " report" : "") + "\n";
    if (ours && data) {
        if (data->report_read) *data->report_read = 1;
        if (data->group_option) *data->group_option = uint16_t(bytes[4] | (bytes[5] << 8));
    }
    return 0;
}

uint16_t set_up(void* block, QUERYRECORD* query, FORMRECORD* form, uint16_t* group, REPORTHOST* host,
                FILEOBJECT* file) {
    g_log += std::string("setup") + (block ? " block" : "") + (query ? " query" : "") +
             (form ? " form" : "") + " " + std::to_string(group ? *group : 0) + (host ? " host" : "") +
             (file ? " file" : "") + "\n";
    return uint16_t(env_number("QXFRED_SETUP"));
}

}  // namespace

extern "C" {

QX_EXPORT const char* QXFREDTESTLOG(int clear) {
    static std::string kept;
    kept = g_log;
    if (clear) g_log.clear();
    return kept.c_str();
}

// What the design call runs while it has the form (null: nothing).
QX_EXPORT void QXFREDTESTDURING(void (*during)(void*), void* data) {
    g_during = during;
    g_during_data = data;
}

QX_EXPORT const QXORDINAL QXFRED30_ORDINALS[] = {
    {2, reinterpret_cast<void*>(init)},
    {4, reinterpret_cast<void*>(design)},
    {9, reinterpret_cast<void*>(layout)},
    {11, reinterpret_cast<void*>(prepare)},
    {13, reinterpret_cast<void*>(program)},
    {14, reinterpret_cast<void*>(host_data)},
    {18, reinterpret_cast<void*>(reader)},
    {19, reinterpret_cast<void*>(set_up)},
    {0, nullptr},
};

}  // extern "C"
