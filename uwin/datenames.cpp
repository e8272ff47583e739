// National month and day names, and the default date format of WIN.INI.
#include "qx/datenames.h"

#include <cstring>
#include <string>
#include <vector>

#include "qx/resources.h"
#include "qx/settings.h"
#include "qxplat/charset.h"
#include "winutil_internal.h"

namespace {

// The string ids open runs of consecutive resource strings, one string per name; the key ids
// select WIN.INI entries read through GETPROFS and GETPROFI.
enum : uint16_t {
    kStrMonths = 20720,
    kStrShortMonths = 20740,
    kStrDays = 20760,
    kKeyMonths = 1618,
    kKeyMmm = 1619,
    kKeyDays = 1620,
    kKeySDate = 1802,
    kKeySTime = 1806,
    kKeyIDate = 1807,
    kKeyITime = 1811,
};

// Each set pairs a run of resource strings starting at first_id with a WIN.INI key. It keeps count
// names, each cut to max characters, so days use only 7 of the 12 slots.
struct NameSet {
    uint16_t first_id, key, count;
    size_t max;
    std::string names[12];
};
NameSet g_sets[3] = {{kStrMonths, kKeyMonths, 12, 10, {}},
                     {kStrShortMonths, kKeyMmm, 12, 3, {}},
                     {kStrDays, kKeyDays, 7, 11, {}}};
// Set by the first INITDATESTRINGS call and never cleared here, so later calls, including each
// GETDATESTRING, keep the names loaded that first time.
bool g_loaded = false;

// The names of a setting's list: separated by commas and blanks.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        // Commas and blanks both end a name, and empty runs are dropped, so "Jan, ,Feb" gives two
        // names and no name can contain a blank.
        if (c == ',' || c == ' ') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

QX_EXPORT uint16_t INITDATESTRINGS(void) {
    if (g_loaded) return 0;
    g_loaded = true;
    for (NameSet& set : g_sets) {
        // Resource names are loaded first, so they stay in any slot the WIN.INI list does not
        // fill.
        for (uint16_t i = 0; i < set.count; ++i)
            set.names[i] = qx::load_oem_string(uint16_t(set.first_id + i)).substr(0, set.max);
        char value[256] = {};
        GETPROFS(QXSEC_MAIN, set.key, "", value, sizeof value);
        // The profile text is ANSI, while the names are kept in OEM like the resource strings.
        qxplat::AnsiToOem(value, value);
        const std::vector<std::string> list = split_list(value);
        // A short list replaces only the leading names, so "Jan,Feb" changes months 1 and 2;
        // entries beyond count are ignored.
        for (size_t i = 0; i < list.size() && i < set.count; ++i) set.names[i] = list[i].substr(0, set.max);
    }
    return 0;
}

QX_EXPORT uint16_t GETDATESTRING(char* buf, uint16_t kind, uint16_t n) {
    if (kind < QXDATE_MONTH || kind > QXDATE_DAY) return 0;
    INITDATESTRINGS();
    // kind - 1 picks the set in g_sets order: months, short months, days.
    const NameSet& set = g_sets[kind - 1];
    // n counts from 1; an out-of-range n leaves an empty string in buf and returns 0.
    if (n < 1 || n > set.count) {
        if (buf) buf[0] = 0;
        return 0;
    }
    // buf must hold set.max + 1 bytes, for example 12 for a day name.
    return uint16_t(qx::uwin::copy_text(buf, set.max + 1, set.names[n - 1]));
}

QX_EXPORT int16_t GETDEFDATEFORMAT(DATEFORMAT* out) {
    char text[8] = {};
    GETPROFS(QXSEC_INTL, kKeySDate, "", text, sizeof text);
    // An empty sDate gives a blank, which is used for both separators.
    const uint8_t sep = text[0] ? uint8_t(text[0]) : uint8_t(' ');
    const int32_t idate = GETPROFI(QXSEC_INTL, kKeyIDate, 0);
    std::memset(text, 0, sizeof text);
    GETPROFS(QXSEC_INTL, kKeySTime, ":", text, sizeof text);
    const int32_t itime = GETPROFI(QXSEC_INTL, kKeyITime, 1);
    if (out) {
        out->sep1 = out->sep2 = sep;
        // iDate values 1 and 2 share a month code and differ in the year code; every other value,
        // including the missing-key default 0, gets a third month code with the year code of 1.
        out->month = idate == 1 ? '2' : idate == 2 ? '2' : '9';
        out->year = idate == 1 ? 'C' : idate == 2 ? 'A' : 'C';
        out->tsep = text[0] ? uint8_t(text[0]) : uint8_t(':');
        // An iTime of 0 selects twelve-hour times; the function returns iTime itself, which is 1
        // when the key is missing.
        out->tflags = itime == 0 ? DF_TWELVE_HOUR : 0;
    }
    return int16_t(itime);
}
