// Directory searches through a DOS transfer area, and the date and time.
#include <cstring>

#include "qx/fileops.h"
#include "qxplat/clock.h"
#include "qxplat/dos.h"

using namespace qxplat;

namespace {

constexpr uint16_t kRefused = 22;

// Bytes are written low byte first whatever the host order is, and get32 reads them back the same
// way.
void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The search state lives in the area's first four bytes (the search's id).
void pack(uint8_t* dta, const DosFindData& fd) {
    // The whole area is cleared so that bytes not written below, including those after the name,
    // are zero.
    std::memset(dta, 0, QXDTA_LENGTH);
    put32(dta, fd.search);
    dta[QXDTA_ATTRIBUTE] = fd.attrib;
    put16(dta + QXDTA_TIME, fd.time);
    put16(dta + QXDTA_DATE, fd.date);
    put32(dta + QXDTA_SIZE, fd.size);
    std::memcpy(dta + QXDTA_NAME, fd.name, sizeof fd.name);
}

}  // namespace

QX_EXPORT uint16_t DOSFINDFIRST(uint8_t* buffer, const char* pattern, uint16_t attributes) {
    if (!buffer || !pattern) return DOSERR_INVALID_PARAMETER;
    DosFindData fd{};
    if (uint16_t e = dos_find_first(pattern, attributes, &fd)) {
        // On failure the stored search id is zeroed, so a later DOSFINDNEXT on this buffer carries
        // id 0.
        std::memset(buffer, 0, 4);
        return e;
    }
    pack(buffer, fd);
    return 0;
}

QX_EXPORT uint16_t DOSFINDNEXT(uint8_t* buffer) {
    if (!buffer) return DOSERR_INVALID_PARAMETER;
    DosFindData fd{};
    // Only the first four bytes carry state between calls. The other fields of the buffer are not
    // read.
    fd.search = get32(buffer);
    if (uint16_t e = dos_find_next(&fd)) {
        std::memset(buffer, 0, 4);
        return e;
    }
    pack(buffer, fd);
    return 0;
}

QX_EXPORT uint16_t DOSGETDATETIME(DOSDATETIME* stamp) {
    // A null stamp returns 0 without reading the clock.
    if (!stamp) return 0;
    DosDateTime now{};
    dos_get_date_time(&now);
    stamp->day_of_week = now.day_of_week;
    // The year is stored as an offset from 1980 in one byte.
    stamp->year = uint8_t(now.year - 1980);
    stamp->month = now.month;
    stamp->day = now.day;
    stamp->hour = now.hour;
    stamp->minute = now.minute;
    stamp->second = now.second;
    stamp->hundredths = now.hundredths;
    return 0;
}

QX_EXPORT uint16_t DOSSETDATETIME(const DOSDATETIME* stamp) {
    if (!stamp) return kRefused;
    // The time is set even when setting the date fails. The result is 22 if either part fails.
    const bool date = dos_set_date(uint16_t(stamp->year + 1980), stamp->month, stamp->day);
    const bool time = dos_set_time(stamp->hour, stamp->minute, stamp->second, stamp->hundredths);
    return date && time ? 0 : kRefused;
}
