// Path operations: splitting, completing and changing to DOS paths.
#include <cstring>
#include <string>

#include "qx/util_dos.h"
#include "qx/util_string.h"

using qx::dos::kBaseMax;
using qx::dos::kNameMax;
using qx::dos::kPathMax;

namespace {

// Returned when a result does not fit into kPathMax.
constexpr uint16_t kTooLong = 14;

// A null target is skipped; otherwise the target needs n+1 bytes, for the terminator.
void put(char* out, const char* src, size_t n) {
    if (!out) return;
    std::memcpy(out, src, n);
    out[n] = 0;
}

// Only backslash and colon separate; a forward slash is part of a name.
inline bool is_sep(char c) { return c == '\\' || c == ':'; }

// The drive number (0 = A) of a drive letter, through the national tables.
inline uint16_t drive_of(char letter) {
    uint8_t c = uint8_t(letter);
    if (NATCLASSTABLE[c] & CHARCLASS_UPPER) c = NATCASESWAPTABLE[c];
    // Capitals are folded first, so 'C' and 'c' both give 2.
    return uint16_t(c - 'a');
}

}  // namespace

// "C:\DIR\FILE.TXT" splits into dir "C:\DIR\", name "FILE.TXT", base "FILE" and ext ".TXT".
QX_EXPORT uint16_t PATHSPLIT(const char* path, char* dir, char* name, char* base, char* ext) {
    if (!path) path = "";
    const size_t len = std::strlen(path);
    size_t name_start = 0;
    size_t dot = len;  // no extension
    bool found = false;
    // The scan runs from the end and stops before index 0, so a leading backslash is handled
    // separately.
    for (size_t j = len; j-- > 1;) {
        char c = path[j];
        if (is_sep(c)) {
            name_start = j + 1;
            found = true;
            break;
        }
        // The first dot met from the end is the last dot of the name. Dots in directories are
        // never seen, because the scan stops at the separator.
        if (c == '.' && dot == len) dot = j;
    }
    // "\FILE" gets dir "\" and name "FILE".
    if (!found && len > 0 && path[0] == '\\') name_start = 1;
    const size_t name_len = len - name_start;
    const size_t base_len = dot - name_start;
    // Every limit is checked before any output is written.
    if (name_start > kPathMax || name_len > kNameMax || base_len > kBaseMax) return 1;
    put(dir, path, name_start);
    put(name, path + name_start, name_len);
    put(base, path + name_start, base_len);
    size_t ext_len = len - dot;
    // The extension, dot included, is clipped to 4 characters.
    if (ext_len > 4) ext_len = 4;
    put(ext, path + dot, ext_len);
    return 0;
}

QX_EXPORT uint16_t PATHSTRIPEXT(char* name) {
    if (!name) return 0;
    const size_t len = std::strlen(name);
    // Only the last 4 characters are searched. "A.TXT" is cut to "A" and returns 1, while "README"
    // stays as it is and returns 6.
    for (size_t j = len; j-- > 0 && len - j <= 4;) {
        if (is_sep(name[j])) break;
        if (name[j] == '.') {
            name[j] = 0;
            return uint16_t(j);
        }
    }
    return uint16_t(len);
}

QX_EXPORT uint16_t PATHCURDIR(char* buffer) {
    if (!buffer) return 87;
    uint16_t drive = 0;
    if (uint16_t e = DOSGETDRIVE(&drive)) return e;
    buffer[0] = char('A' + drive);
    buffer[1] = ':';
    buffer[2] = '\\';
    // The current directory of the current drive is written after "X:\".
    return DOSGETCURDIR(0, buffer + 3);
}

QX_EXPORT uint16_t PATHCHANGEDIR(const char* path) {
    if (!path || !*path) return 0;
    // A drive prefix switches the drive first; "D:" alone does nothing more.
    if (path[1] == ':') {
        if (uint16_t e = DOSSETDRIVE(drive_of(path[0]))) return e;
        if (path[2] == 0) return 0;
    }
    std::string p(path);
    const bool root = p == "\\" || (p.size() == 3 && p[1] == ':' && p[2] == '\\');
    // A trailing backslash is dropped except at a root: "C:\DATA\" becomes "C:\DATA".
    if (!root && p.size() > 1 && p.back() == '\\') p.pop_back();
    return DOSCHANGEDIR(p.c_str());
}

// The result is cut at 66 characters; a cut path gives 14.
QX_EXPORT uint16_t PATHMAKEABSDIR(char* dir) {
    if (!dir) return 87;
    std::string in(dir);
    std::string out;
    char cur[kPathMax + 64];
    // An empty dir becomes the current directory, and "X:\..." is kept as it is. Anything else is
    // resolved against the current directory, after switching drive if a letter is given, which
    // leaves that drive current.
    if (in.empty()) {
        if (uint16_t e = PATHCURDIR(cur)) return e;
        out = cur;
    } else if (in.size() >= 3 && in[1] == ':' && in[2] == '\\') {
        out = in;
    } else {
        std::string rest = in;
        if (in.size() >= 2 && in[1] == ':') {
            if (uint16_t e = DOSSETDRIVE(drive_of(in[0]))) return e;
            rest = in.substr(2);
        }
        if (uint16_t e = PATHCURDIR(cur)) return e;
        if (!rest.empty() && rest[0] == '\\') {
            // A rooted path takes the drive of the current directory: "D:\WORK" with "\TMP" gives
            // "D:\TMP".
            out = std::string(cur, 2) + rest;
        } else {
            out = cur;
            if (out.back() != '\\') out += '\\';
            out += rest;
        }
    }
    if (out.empty() || out.back() != '\\') out += '\\';
    uint16_t result = 0;
    // The path is cut to kPathMax-1 characters plus a closing backslash.
    if (out.size() > kPathMax) {
        out.resize(kPathMax - 1);
        out += '\\';
        result = kTooLong;
    }
    // The buffer is overwritten in place, so it must hold kPathMax+1 bytes.
    std::memcpy(dir, out.c_str(), out.size() + 1);
    return result;
}

QX_EXPORT uint16_t PATHMAKEFULL(char* path, uint16_t keep_extension) {
    if (!path) return 87;
    char dir[kPathMax + 1 + kNameMax + 2];
    char base[kBaseMax + 1];
    char ext[5];
    // A failed split counts as too long.
    if (PATHSPLIT(path, dir, nullptr, base, ext)) return kTooLong;
    if (uint16_t e = PATHMAKEABSDIR(dir)) return e;
    std::string full = std::string(dir) + base;
    if (keep_extension) full += ext;
    if (full.size() > kPathMax) return kTooLong;
    std::memcpy(path, full.c_str(), full.size() + 1);
    // The full path is stored in capitals.
    STRUPPER(path);
    return 0;
}

QX_EXPORT uint16_t PATHSPLITSQLNAME(const char* name, char* server, char* rest, char* table,
                                    char* ext, char* database, uint16_t* kind) {
    if (database) database[0] = 0;
    if (!name) name = "";
    const char* colon = std::strchr(name, ':');
    const size_t at = colon ? size_t(colon - name) : 0;
    // A server prefix needs its colon at positions 2 to 32. A colon at position 1 reads as a
    // drive, so the name falls back to PATHSPLIT with kind 0.
    if (!colon || at <= 1 || at > 32) {
        if (kind) *kind = 0;
        return PATHSPLIT(name, server, rest, table, ext);
    }
    const char* after = colon + 1;
    const char* dot = std::strchr(after, '.');
    const char* tab = dot ? dot + 1 : after;
    // At most 32 characters are allowed before the dot, and at most 30 for the table.
    if ((dot && size_t(dot - after) > 32) || std::strlen(tab) > 30) return 1;
    put(server, name, at);
    put(rest, after, std::strlen(after));
    put(table, tab, std::strlen(tab));
    put(ext, "", 0);
    // "SRV:DB.TAB" gives server "SRV", rest "DB.TAB", table "TAB" and database "DB". Without a dot
    // the database stays empty.
    if (dot) put(database, after, size_t(dot - after));
    if (kind) *kind = 1;
    return 0;
}
