// A server link of the tests: qxsql_version answers by variant (A 0x0B0C,
// B 0x000B, C 0x8100); D connects with 32000 and a text of its own; the
// others connect with handle 7 and end quietly. Sent pieces are kept, one
// line each with its kind, for qxtsql_sent; a run answers no result.
#include <cstdint>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/types.h"
#include "qx/sqllink.h"

extern "C" {

QX_EXPORT uint16_t qxsql_version(void) {
#if defined(VARIANT_B)
    return 0x000B;
#elif defined(VARIANT_C)
    return 0x8100;
#else
    return 0x0B0C;
#endif
}

static uint16_t t_connect(uintptr_t, uintptr_t, uint16_t, const char*, const char*, const char*, const char*) {
#if defined(VARIANT_D)
    return QXSQL_FAILED;
#else
    return 7;
#endif
}

static uint16_t t_error(uint16_t, char* buffer) {
    std::strcpy(buffer, "the test server refused");
    return QXSQL_FAILED;
}

static std::string g_sent;

static uint16_t t_send(uint16_t, const char* text, uint16_t length, uint16_t kind) {
    g_sent += std::to_string(kind) + ": " + std::string(text, length) + "\n";
    return 0;
}

static uint16_t t_execute(uint16_t, uint16_t* columns) {
    if (columns) *columns = 0;
    return 0;
}

// What was sent since the last call.
QX_EXPORT const char* qxtsql_sent(void) {
    static std::string taken;
    taken = g_sent;
    g_sent.clear();
    return taken.c_str();
}

static uint16_t t_debug(uint16_t, uint16_t) { return 0; }
static uint16_t t_end(uint16_t, uint16_t) { return 0; }

}  // extern "C"

#define ORD(n, f) {n, reinterpret_cast<void*>(&f)}

QX_EXPORT const QXORDINAL ORDINALS[] = {
    ORD(3, t_connect), ORD(4, t_send),  ORD(5, t_execute), ORD(11, t_error),
    ORD(12, t_debug),  ORD(13, t_end), {0, nullptr},
};
