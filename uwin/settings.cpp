// Settings by section and key ids: the private settings file or WIN.INI.
#include "qx/settings.h"

#include <cstring>

#include "qx/resources.h"
#include "qxplat/profile.h"

namespace {

constexpr int16_t kNameRoom = 18;  // 17 characters and a NUL

// Section and key names, and the private file, as the call needs them; false
// when a string is missing.
struct Target {
    char section[kNameRoom] = {};
    char file[kNameRoom] = {};
    bool private_file = false;

    // Loads the section name first. Only a section id inside the inclusive
    // QXSEC_PRIVATE_FIRST..QXSEC_PRIVATE_LAST range also needs the settings file name, so for any
    // other section file stays empty and unused.
    bool load(uint16_t section_id) {
        if (QXLOADSTRING(section_id, section, kNameRoom) <= 0) return false;
        private_file = section_id >= QXSEC_PRIVATE_FIRST && section_id <= QXSEC_PRIVATE_LAST;
        return !private_file || QXLOADSTRING(QXSTR_SETTINGSFILE, file, kNameRoom) > 0;
    }
    // read, read_int and write each choose the private-file call or the plain profile call by
    // private_file, so load must have succeeded before any of them is used.
    uint32_t read(const char* key, const char* def, char* buf, uint32_t size) const {
        return private_file ? qxplat::GetPrivateProfileString(section, key, def, buf, size, file)
                            : qxplat::GetProfileString(section, key, def, buf, size);
    }
    int32_t read_int(const char* key, int32_t def) const {
        return private_file ? qxplat::GetPrivateProfileInt(section, key, def, file)
                            : qxplat::GetProfileInt(section, key, def);
    }
    int write(const char* key, const char* text) const {
        return private_file ? qxplat::WritePrivateProfileString(section, key, text, file)
                            : qxplat::WriteProfileString(section, key, text);
    }
};

// A key name: the string up to its first comma.
bool load_key(uint16_t key_id, char* key) {
    if (QXLOADSTRING(key_id, key, kNameRoom) <= 0) return false;
    // Cuts the string at its first comma in place, so a loaded "NAME,extra" gives the key "NAME";
    // a string without a comma is used whole.
    if (char* comma = std::strchr(key, ',')) *comma = 0;
    return true;
}

// The fallback when an id does not load: def is copied into buf cut to size - 1 characters plus a
// NUL (def "abcdef" with size 4 gives "abc"), a null def gives an empty string, and 0 is returned
// because nothing was read.
uint16_t copy_default(const char* def, char* buf, uint16_t size) {
    if (buf && size > 0) {
        size_t n = def ? std::strlen(def) : 0;
        if (n > size_t(size - 1)) n = size - 1;
        if (n) std::memcpy(buf, def, n);
        buf[n] = 0;
    }
    return 0;
}

}  // namespace

QX_EXPORT uint16_t GETPROFS(uint16_t section, uint16_t key, const char* def, char* buf, uint16_t size) {
    Target t;
    char k[kNameRoom];
    // The key is loaded before the section; either one failing falls back to the default.
    if (!load_key(key, k) || !t.load(section)) return copy_default(def, buf, size);
    // Once both names have loaded, a null or zero-sized buffer reads nothing and returns 0.
    if (!buf || size == 0) return 0;
    // The 32-bit count from the profile call is narrowed to 16 bits.
    return static_cast<uint16_t>(t.read(k, def, buf, size));
}

QX_EXPORT uint16_t GETPROFSN(uint16_t section, const char* key, const char* def, char* buf, uint16_t size) {
    Target t;
    if (!t.load(section)) return copy_default(def, buf, size);
    if (!buf || size == 0) return 0;
    return static_cast<uint16_t>(t.read(key, def, buf, size));
}

QX_EXPORT int32_t GETPROFI(uint16_t section, uint16_t key, int32_t def) {
    Target t;
    char k[kNameRoom];
    // A key or section string that does not load returns def unchanged.
    if (!load_key(key, k) || !t.load(section)) return def;
    return t.read_int(k, def);
}

QX_EXPORT int16_t WRITEPROFS(uint16_t section, uint16_t key, const char* text) {
    Target t;
    char k[kNameRoom];
    if (!load_key(key, k) || !t.load(section)) return 0;
    // A nonzero write result maps to 1 and zero to 0; WRITEPROFSN does the same.
    return t.write(k, text) ? 1 : 0;
}

QX_EXPORT int16_t WRITEPROFSN(uint16_t section, const char* key, const char* text) {
    Target t;
    if (!t.load(section)) return 0;
    return t.write(key, text) ? 1 : 0;
}

QX_EXPORT int16_t CLEARPROF(void) {
    char file[kNameRoom];
    if (QXLOADSTRING(QXSTR_SETTINGSFILE, file, kNameRoom) <= 0) return 0;
    // Passes null section, key and text, so only the settings file is named; when the file name
    // does not load, no call is made and 0 is returned.
    return qxplat::WritePrivateProfileString(nullptr, nullptr, nullptr, file) ? 1 : 0;
}
