// File versions from the ELF note that the build puts into every program and
// library. The reader walks the section headers of the file as it lies on
// disk, bounding every offset and size by the file's length; a file that is
// not an ELF file, or has no such note, has no version.
#include "qxplat/version.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "qxplat/dos.h"
#include "qxplat/exec.h"

namespace qxplat {

namespace {

constexpr uint32_t kNoteType = 1;
constexpr char kNoteName[] = "Quaxel";
constexpr uint32_t kShtNote = 7;
constexpr uint64_t kMaxNotes = 64u << 10;  // the most read of one note section

uint64_t get(const std::vector<uint8_t>& b, size_t at, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(b[at + i]) << (8 * i);
    return v;
}

// Bytes [at, at + n) of an open file; false when they are not all there.
bool read_at(std::ifstream& in, uint64_t at, uint64_t n, std::vector<uint8_t>* out) {
    out->resize(size_t(n));
    in.clear();
    in.seekg(std::streamoff(at));
    return in && in.read(reinterpret_cast<char*>(out->data()), std::streamsize(n)) && uint64_t(in.gcount()) == n;
}

// The four numbers of the version note, from the notes of one section.
bool scan_notes(const std::vector<uint8_t>& b, uint16_t* v) {
    const size_t end = b.size();
    size_t at = 0;
    while (at + 12 <= end) {
        const uint64_t namesz = get(b, at, 4), descsz = get(b, at + 4, 4), type = get(b, at + 8, 4);
        const size_t name_at = at + 12;
        const uint64_t desc_at = name_at + ((namesz + 3) & ~uint64_t(3));
        const uint64_t next = desc_at + ((descsz + 3) & ~uint64_t(3));
        if (desc_at > end || next > end) return false;
        if (type == kNoteType && namesz == sizeof kNoteName && descsz >= 8 &&
            std::memcmp(&b[name_at], kNoteName, sizeof kNoteName) == 0) {
            for (int i = 0; i < 4; ++i) v[i] = uint16_t(get(b, size_t(desc_at) + 2 * size_t(i), 2));
            return true;
        }
        at = size_t(next);
    }
    return false;
}

// Only the file header, the section headers and the note sections are read,
// so the size of the program does not matter.
bool file_version(const std::string& path, uint16_t* v) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t length = uint64_t(st.st_size);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b;
    if (length < 52 || !read_at(in, 0, std::min<uint64_t>(length, 64), &b) ||
        std::memcmp(b.data(), "\x7f" "ELF", 4) != 0)
        return false;
    const bool wide = b[4] == 2;
    if ((b[4] != 1 && !wide) || b[5] != 1) return false;  // 32 or 64 bits, little-endian
    if (wide && b.size() < 64) return false;
    const uint64_t shoff = wide ? get(b, 0x28, 8) : get(b, 0x20, 4);
    const uint64_t shentsize = get(b, wide ? 0x3A : 0x2E, 2), shnum = get(b, wide ? 0x3C : 0x30, 2);
    if (shentsize < (wide ? 64u : 40u) || shoff > length || shnum * shentsize > length - shoff) return false;
    std::vector<uint8_t> headers;
    if (!read_at(in, shoff, shnum * shentsize, &headers)) return false;
    for (uint64_t i = 0; i < shnum; ++i) {
        const size_t h = size_t(i * shentsize);
        if (get(headers, h + 4, 4) != kShtNote) continue;
        const uint64_t off = wide ? get(headers, h + 0x18, 8) : get(headers, h + 0x10, 4);
        const uint64_t size = wide ? get(headers, h + 0x20, 8) : get(headers, h + 0x14, 4);
        if (off > length || size > length - off || size > kMaxNotes) continue;
        std::vector<uint8_t> notes;
        if (read_at(in, off, size, &notes) && scan_notes(notes, v)) return true;
    }
    return false;
}

std::string upper_ext(const std::string& name) {
    const size_t dot = name.rfind('.');
    std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
    for (char& c : e)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return e;
}

}  // namespace

namespace {

// found: whether the DOS layer found the file.
uint16_t module_host(const char* dos_path, std::string* host, bool* found) {
    if (!dos_path || !*dos_path) return DOSERR_FILE_NOT_FOUND;
    std::string p = dos_path;
    const size_t cut = p.find_last_of("\\:");
    const std::string dir = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    std::string file = cut == std::string::npos ? p : p.substr(cut + 1);
    const std::string ext = upper_ext(file);
    if (ext == "DLL" || ext == "EXE") {
        std::string base = file.substr(0, file.rfind('.'));
        for (char& c : base)
            if (c >= 'A' && c <= 'Z') c = char(c + 32);
        file = ext == "DLL" ? base + ".so" : base;
    }
    return dos_to_host_in((dir + file).c_str(), program_dir(), host, found);
}

}  // namespace

uint16_t module_file_host(const char* dos_path, std::string* host) {
    bool found = true;
    return module_host(dos_path, host, &found);
}

bool module_file_exists(const char* dos_path) {
    std::string host;
    bool found = true;
    struct stat st;
    return module_host(dos_path, &host, &found) == 0 && found && ::stat(host.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

DWORD GetFileVersionInfoSize(const char* file, DWORD* handle) {
    if (handle) *handle = 0;
    std::string host;
    uint16_t v[4];
    if (module_file_host(file, &host) || !file_version(host, v)) return 0;
    return DWORD(sizeof(VS_FIXEDFILEINFO));
}

BOOL GetFileVersionInfo(const char* file, DWORD, DWORD size, void* data) {
    std::string host;
    uint16_t v[4];
    if (!data || size < sizeof(VS_FIXEDFILEINFO) || module_file_host(file, &host) || !file_version(host, v))
        return FALSE;
    VS_FIXEDFILEINFO info{};
    info.dwSignature = VS_FFI_SIGNATURE;
    info.dwStrucVersion = 0x00010000;
    info.dwFileVersionMS = info.dwProductVersionMS = (DWORD(v[0]) << 16) | v[1];
    info.dwFileVersionLS = info.dwProductVersionLS = (DWORD(v[2]) << 16) | v[3];
    std::memcpy(data, &info, sizeof info);
    return TRUE;
}

BOOL VerQueryValue(const void* block, const char* sub_block, void** buffer, UINT* size) {
    if (!block || !sub_block || std::strcmp(sub_block, "\\") != 0 || !buffer) return FALSE;
    VS_FIXEDFILEINFO info;
    std::memcpy(&info, block, sizeof info);
    if (info.dwSignature != VS_FFI_SIGNATURE) return FALSE;
    *buffer = const_cast<void*>(block);
    if (size) *size = UINT(sizeof info);
    return TRUE;
}

}  // namespace qxplat
