// Outside image readers: a reader registered with a library file name and
// an entry-name prefix is loaded before its first read. Its entries are the
// prefix followed by "_INIT", "_READ", "_READEXT", "_DRAW" and "_FREE",
// built in 22 characters (so at most 13 characters of the prefix count); the
// extended read entry is preferred and the plain one is not looked up when
// it exists. The init entry runs before reads until it answers 0. The DOS
// current drive and directory are the library's own while it loads, and
// what they were on every way out.
#include <cstring>

#include "image_internal.h"
#include "qx/dlgctl.h"
#include "qx/util_dos.h"
#include "qxplat/module.h"

namespace qx::image {
namespace {

// Makes the current drive and directory what they were when it was made.
class KeepDirectory {
public:
    KeepDirectory() { kept_ = !PATHCURDIR(dir_); }
    ~KeepDirectory() {
        if (kept_) PATHCHANGEDIR(dir_);
    }

private:
    char dir_[128] = {};
    bool kept_ = false;
};

int16_t load(IMAGEREADER& r) {
    char library[IR_LIBRARY_SIZE + 1], prefix[14];
    std::memcpy(library, r.bytes + IR_LIBRARY, IR_LIBRARY_SIZE);
    library[IR_LIBRARY_SIZE] = 0;
    std::memcpy(prefix, r.bytes + IR_PREFIX, 13);
    prefix[13] = 0;
    KeepDirectory keep;
    char dir[80] = {}, name[16], base[16], ext[8];
    if (!PATHSPLIT(library, dir, name, base, ext) && dir[0]) PATHCHANGEDIR(dir);
    // The window library loads each library once and keeps it.
    qxplat::HINSTANCE module = REGISTERLIBRARY(library);
    if (module < 32) return kCantLoad;
    auto find = [&](const char* suffix) {
        char entry[22];
        std::strcpy(entry, prefix);
        std::strcat(entry, suffix);
        return bind_entry(qxplat::GetProcAddress(module, entry));
    };
    uint32_t ext_read = find("_READEXT");
    uint32_t read = ext_read ? 0 : find("_READ");
    set_reader_dword(r, IR_INIT, find("_INIT"));
    set_reader_dword(r, IR_DRAW, find("_DRAW"));
    set_reader_dword(r, IR_FREE, find("_FREE"));
    set_reader_dword(r, IR_READEXT, ext_read);
    set_reader_dword(r, IR_READ, read);
    if (!read && !ext_read) return kNoReadEntry;
    set_reader_word(r, IR_NOTLOADED, 0);
    return 0;
}

}  // namespace

int16_t prepare_reader(IMAGEREADER& r, uint16_t id) {
    bool readable = entry_of(reader_dword(r, IR_READ)) || entry_of(reader_dword(r, IR_READEXT));
    if (!readable || reader_word(r, IR_NOTLOADED))
        if (int16_t res = load(r)) return res;
    if (auto init = reinterpret_cast<IMAGEINITPROC>(entry_of(reader_dword(r, IR_INIT)))) {
        int16_t res = init(&r, id);
        if (res) return res;
        set_reader_dword(r, IR_INIT, 0);
    }
    return 0;
}

}  // namespace qx::image
