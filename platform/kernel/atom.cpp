/*
 * Keeps a process-wide table of reference-counted string atoms, guarded by one mutex, alongside
 * integer atoms written "#<decimal>" that need no storage. A string atom's number is 0xC000 plus
 * its slot index. Adding a name reuses the matching slot case-insensitively, then the first free
 * slot, then appends. Lookup never counts references. Deleting drops one reference and frees the
 * slot at zero, so a later add can hand out that number again.
 */
#include "qxplat/atom.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace qxplat {

namespace {

constexpr ATOM kFirstStringAtom = 0xC000;
constexpr size_t kMaxName = 255;

// A freed slot stays in the vector with its name cleared, so atom numbers of the other slots never
// shift.
struct Entry {
    std::string name;
    uint32_t refs = 0;  // 0: free slot
};

std::mutex g_mutex;
std::vector<Entry> g_atoms;  // index = atom - 0xC000

// Folds only ASCII a-z to capitals, so "abc" equals "ABC", but bytes above 0x7F must match
// exactly.
bool same_name(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return true;
}

// "#<decimal>" names an integer atom (1 .. 0xBFFF); 0 when it is not one.
int integer_atom(const char* name) {
    // Returns -1 for anything other than '#' followed by one or more digits only, which callers
    // treat as a string name. Returns 0 for a number outside 1..0xBFFF, such as "#0" or "#70000",
    // which callers pass back as the failure atom 0.
    if (name[0] != '#') return -1;
    long v = 0;
    const char* p = name + 1;
    if (!*p) return -1;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return -1;
        v = v * 10 + (*p - '0');
        // Stops once past 0xFFFF, so a long run of digits cannot overflow v.
        if (v > 0xFFFF) return 0;
    }
    return v >= 1 && v < kFirstStringAtom ? static_cast<int>(v) : 0;
}

// The caller must hold g_mutex. This is a linear scan that skips free slots.
int find_locked(const char* name) {
    for (size_t i = 0; i < g_atoms.size(); ++i)
        if (g_atoms[i].refs && same_name(g_atoms[i].name, name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

ATOM GlobalAddAtom(const char* name) {
    // Empty names and names longer than 255 bytes fail with 0 before any lookup.
    if (!name || !*name || std::strlen(name) > kMaxName) return 0;
    int n = integer_atom(name);
    if (n >= 0) return static_cast<ATOM>(n);
    std::lock_guard<std::mutex> lk(g_mutex);
    int i = find_locked(name);
    if (i >= 0) {
        ++g_atoms[i].refs;
        return static_cast<ATOM>(kFirstStringAtom + i);
    }
    for (size_t k = 0; k < g_atoms.size(); ++k) {
        if (!g_atoms[k].refs) {
            // The stored spelling is that of the first add; later adds that differ only in case
            // share it.
            g_atoms[k] = Entry{name, 1};
            return static_cast<ATOM>(kFirstStringAtom + k);
        }
    }
    // The cap is 0x10000 - 0xC000 = 0x4000 slots, so the highest atom handed out is 0xFFFF.
    if (g_atoms.size() >= 0x10000u - kFirstStringAtom) return 0;
    g_atoms.push_back(Entry{name, 1});
    return static_cast<ATOM>(kFirstStringAtom + g_atoms.size() - 1);
}

ATOM GlobalFindAtom(const char* name) {
    if (!name || !*name || std::strlen(name) > kMaxName) return 0;
    int n = integer_atom(name);
    if (n >= 0) return static_cast<ATOM>(n);
    std::lock_guard<std::mutex> lk(g_mutex);
    int i = find_locked(name);
    return i < 0 ? 0 : static_cast<ATOM>(kFirstStringAtom + i);
}

uint32_t GlobalGetAtomName(ATOM atom, char* buf, uint32_t size) {
    if (!buf || size == 0 || atom == 0) return 0;
    std::string name;
    if (atom < kFirstStringAtom) {
        name = "#" + std::to_string(atom);
    } else {
        std::lock_guard<std::mutex> lk(g_mutex);
        size_t i = atom - kFirstStringAtom;
        if (i >= g_atoms.size() || !g_atoms[i].refs) return 0;
        name = g_atoms[i].name;
    }
    // Truncates to size - 1 bytes and always terminates. For example, atom 5 with size 2 gives "#"
    // and returns 1.
    size_t n = name.size() < size - 1 ? name.size() : size - 1;
    std::memcpy(buf, name.data(), n);
    buf[n] = 0;
    return static_cast<uint32_t>(n);
}

ATOM GlobalDeleteAtom(ATOM atom) {
    // Returns 0 both for integer atoms and after a successful release. It returns the atom
    // unchanged for 0, for out-of-range numbers and for free slots.
    if (atom == 0) return atom;
    if (atom < kFirstStringAtom) return 0;
    std::lock_guard<std::mutex> lk(g_mutex);
    size_t i = atom - kFirstStringAtom;
    if (i >= g_atoms.size() || !g_atoms[i].refs) return atom;
    if (--g_atoms[i].refs == 0) g_atoms[i].name.clear();
    return 0;
}

}  // namespace qxplat
