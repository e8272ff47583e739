// An outside image reader for the tests: three readers in one library, each
// logging its calls.
//   BOTH: "_READ" and "_READEXT" (only the extended one may be called), "_FREE".
//   LATE: "_INIT" answers 5 until told otherwise, then "_READ".
//   NONE: "_INIT" only.
// Reads make a 2 x 2 8-bit bitmap; QXTESTRD_LOG gives the log.
#include <cstdint>
#include <cstring>
#include <string>

#include "qx/image.h"
#include "qxplat/globalmem.h"

namespace {

std::string& log_text() {
    static std::string s;
    return s;
}
int16_t g_init_answer = 5;

int16_t make_bitmap(IMAGERECORD* image) {
    qxplat::HGLOBAL g = qxplat::GlobalAlloc(qxplat::GHND, 40 + 1024 + 8);
    auto* p = static_cast<uint8_t*>(qxplat::GlobalLock(g));
    p[0] = 40;
    p[4] = 2;
    p[8] = 2;
    p[12] = 1;
    p[14] = 8;
    p[40 + 4 * 1 + 2] = 255;  // entry 1 red
    p[40 + 1024] = 1;
    qxplat::GlobalUnlock(g);
    image->kind = IMAGE_BITMAP;
    image->data = qxplat::handle_id(g);
    image->bits = 8;
    image->width = image->height = 2;
    return 1;
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT const char* QXTESTRD_LOG() { return log_text().c_str(); }
EXPORT void QXTESTRD_RESET(int16_t init_answer) {
    log_text().clear();
    g_init_answer = init_answer;
}

EXPORT int16_t BOTH_READ(uint16_t, const char*, IMAGERECORD*, uint16_t, uint16_t, const uint16_t*, uint16_t) {
    log_text() += "BOTH_READ;";
    return -1;
}
EXPORT int16_t BOTH_READEXT(IMAGERECORD* image, READEXTBLOCK* b, uint16_t zero) {
    log_text() += "BOTH_READEXT size=" + std::to_string(b->size) + " version=" + std::to_string(b->version) +
                  " name=" + b->name + " options=" + (b->options ? b->options : "(none)") +
                  " size=" + std::to_string(b->width) + "x" + std::to_string(b->height) +
                  " res=" + std::to_string(b->resolution[0]) + " flags=" + std::to_string(b->flags) +
                  " zero=" + std::to_string(zero) + " reader=" + std::to_string(image->reader) + ";";
    return make_bitmap(image);
}
EXPORT int16_t BOTH_FREE(IMAGERECORD* image) {
    log_text() += "BOTH_FREE;";
    qxplat::GlobalFree(qxplat::handle_from_id<qxplat::HGLOBAL>(image->data));
    return 0;
}

EXPORT int16_t LATE_INIT(IMAGEREADER* r, uint16_t id) {
    log_text() += "LATE_INIT id=" + std::to_string(id) + " ext=" + reinterpret_cast<const char*>(r->bytes) + ";";
    return g_init_answer;
}
EXPORT int16_t LATE_READ(uint16_t, const char* name, IMAGERECORD* image, uint16_t, uint16_t, const uint16_t*,
                         uint16_t) {
    log_text() += std::string("LATE_READ name=") + name + ";";
    return make_bitmap(image);
}

EXPORT int16_t NONE_INIT(IMAGEREADER*, uint16_t) {
    log_text() += "NONE_INIT;";
    return 0;
}
