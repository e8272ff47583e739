// Names of the built-in menu procedures.
#include <algorithm>
#include <cstring>
#include <vector>

#include "catalogue_internal.h"
#include "menuprocs_internal.h"
#include "natchar.h"
#include "qx/catalogue.h"

namespace qx::uwin {
namespace {

// Up to 208 names may load while the index holds 206; reaching that room stops the build and makes
// it report failure.
constexpr int kEntries = 208;
constexpr size_t kIndexRoom = 206;
constexpr uint16_t kFirstCommand = 5001, kLastCommand = 5181;
constexpr uint16_t kCommandNameBase = 17000;
constexpr uint16_t kFirstExtra = 22200, kLastExtra = 22248;

MENUPROCENTRY entries[kEntries];
// Sorted for binary search; a duplicate name keeps its entry but gets no index place, so only its
// first entry is found by name.
std::vector<int> name_index;  // entry numbers ordered by name (national, no case)

std::vector<int>::iterator find_pos(const char* name) {
    return std::lower_bound(name_index.begin(), name_index.end(), name,
                            [](int e, const char* k) { return nat_compare_i(entries[e].name, k) < 0; });
}

// Loads one name into an entry; false when the string id has no text.
bool load_entry(int n, uint16_t string_id, uint16_t command_id, bool* full) {
    MENUPROCENTRY& e = entries[n];
    // Cleared first so a failed or short load leaves no old text.
    std::memset(e.name, 0, sizeof e.name);
    if (load_proc_string(string_id, e.name, sizeof e.name) == 0) return false;
    e.name[sizeof e.name - 1] = 0;
    e.id = command_id;
    auto pos = find_pos(e.name);
    // A duplicate still counts as loaded but is not indexed.
    if (pos != name_index.end() && nat_compare_i(entries[*pos].name, e.name) == 0) return true;  // duplicate
    if (name_index.size() >= kIndexRoom) {
        *full = true;
        return true;
    }
    name_index.insert(pos, n);
    return true;
}

}  // namespace

// Names come from string ids 17000 above command ids 5001 to 5181, then ids 22200 to 22248 serving
// as both; ids without text take no entry.
bool build_menu_procs() {
    std::memset(entries, 0, sizeof entries);
    name_index.clear();
    int n = 0;
    bool full = false;
    for (uint16_t id = kFirstCommand; id <= kLastCommand && n < kEntries && !full; ++id)
        if (load_entry(n, static_cast<uint16_t>(id + kCommandNameBase), id, &full)) ++n;
    for (uint16_t id = kFirstExtra; id <= kLastExtra && n < kEntries && !full; ++id)
        if (load_entry(n, id, id, &full)) ++n;
    return !full;
}

}  // namespace qx::uwin

using namespace qx::uwin;

QX_EXPORT uint16_t PL_IDOFPROCITEM(const char* name) {
    if (!name) return 0;
    auto pos = find_pos(name);
    if (pos != name_index.end() && nat_compare_i(entries[*pos].name, name) == 0) return entries[*pos].id;
    return 0;
}

// Reads by entry number, not name order; unused entries give an empty name, id 0 and length 0.
QX_EXPORT uint16_t GETPROCNAME(char* buffer, uint16_t index, uint16_t* id) {
    if (index >= kEntries) return 0;
    const MENUPROCENTRY& e = entries[index];
    if (id) *id = e.id;
    const size_t n = std::strlen(e.name);
    if (buffer) std::memcpy(buffer, e.name, n + 1);
    return static_cast<uint16_t>(n);
}
