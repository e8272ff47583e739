// A stand-in for the ODBC link, loaded by the tests of the SQL bridge. Its
// entries answer in fixed ways and record what they were given.
#include <cstdint>
#include <cstring>

#include "qx/types.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

uint32_t get_count(const uint8_t* state) {
    return uint32_t(state[10]) | uint32_t(state[11]) << 8 | uint32_t(state[12]) << 16 |
           uint32_t(state[13]) << 24;
}

void put_count(uint8_t* state, uint32_t n) {
    for (int i = 0; i < 4; ++i) state[10 + i] = uint8_t(n >> (8 * i));
}

void put_error(char* error, uint16_t size, const char* text) {
    if (error && size) {
        std::strncpy(error, text, size - 1);
        error[size - 1] = 0;
    }
}

// Sources: two names, each ended by a zero byte; 14 when the buffer is short.
uint16_t sources(void* buffer, uint16_t size) {
    static const char names[] = "PAYROLL\0STOCK\0";
    if (size < sizeof names) return 14;
    std::memcpy(buffer, names, sizeof names);
    return 0;
}

uint16_t list(uint8_t*, const char* source, void* buffer, char* error, uint16_t size) {
    if (std::strcmp(source, "PAYROLL") != 0) {
        put_error(error, size, "no such source");
        return 172;
    }
    std::strcpy(static_cast<char*>(buffer), "STAFF");
    return 0;
}

// v1 is the data source name; "BAD" fails with an error text, "QUIET" fails
// without one. The flag (0 or 1) and the last value are recorded.
uintptr_t g_last_flag = 99;
uintptr_t g_last_v7 = 0;

uint16_t connect(uintptr_t, uint8_t* state, uintptr_t v1, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                 char* error, uint16_t size, uint16_t flag, uintptr_t, uintptr_t v7) {
    g_last_flag = flag;
    g_last_v7 = v7;
    const char* source = reinterpret_cast<const char*>(v1);
    if (std::strcmp(source, "BAD") == 0) {
        put_error(error, size, "login refused");
        return 172;
    }
    if (std::strcmp(source, "QUIET") == 0) return 172;
    put_count(state, get_count(state) + 1);
    return 0;
}

// "KEEP" fails without an error text and without disconnecting.
uint16_t disconnect(uint8_t* state, const char* name, char*, uint16_t) {
    if (std::strcmp(name, "KEEP") == 0) return 185;
    uint32_t n = get_count(state);
    if (n) put_count(state, n - 1);
    return 0;
}

uint16_t set_conn(uint8_t*, uintptr_t, uint16_t value16) { return value16 == 2 ? 0 : 41; }

uint16_t prepare(void*, const void*, void** statement) {
    static int stmt;
    *statement = &stmt;
    return 0;
}
uint16_t plan(void*, void*, uint16_t* delivered) {
    *delivered = 1;
    return 0;
}
uint16_t reset(void*) { return 0; }
uint16_t begin(void*) { return 0; }
uint16_t fetch(void*, uint16_t mode) { return mode == 1 ? 0 : 10; }
uint16_t free_stmt(void*) { return 0; }

// Entries 3 to 14 answer their own ordinal.
template <int N>
uint16_t info_entry() {
    return N;
}

}  // namespace

#define ORD(n, f) {n, reinterpret_cast<void*>(&f)}

FAKE_EXPORT uintptr_t fake_last_flag() { return g_last_flag; }
FAKE_EXPORT uintptr_t fake_last_v7() { return g_last_v7; }

FAKE_EXPORT const QXORDINAL QXODBC30_ORDINALS[] = {
    ORD(3, info_entry<3>),   ORD(4, info_entry<4>),   ORD(5, info_entry<5>),
    ORD(6, info_entry<6>),   ORD(7, info_entry<7>),   ORD(8, info_entry<8>),
    ORD(9, info_entry<9>),   ORD(10, info_entry<10>), ORD(11, info_entry<11>),
    ORD(12, info_entry<12>), ORD(13, info_entry<13>), ORD(14, info_entry<14>),
    ORD(20, sources),        ORD(21, list),           ORD(22, connect),
    ORD(23, disconnect),     ORD(24, set_conn),       ORD(200, prepare),
    ORD(201, plan),          ORD(202, reset),         ORD(203, begin),
    ORD(204, fetch),         ORD(205, free_stmt),     {0, nullptr},
};
