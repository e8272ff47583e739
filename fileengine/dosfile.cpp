// The engine's one road for opening and closing DOS files, through which the
// session's callbacks see every open and close.
#include <cstring>
#include <vector>

#include "fecommon.h"
#include "qx/util_dos.h"

namespace qx::fe {

namespace {

// Share bit added to every open that does not create.
constexpr uint16_t kShareDenyNone = 0x40;

// Opens buffered (text) or plain; 0 or a DOS error.
uint16_t dos_open(FILEOBJECT* f, const std::string& name, uint16_t mode, bool text, BUFFILE** bf,
                  uint16_t* handle) {
    // The DOS calls take a NUL-terminated name, so the string is copied into a buffer with a
    // trailing zero.
    std::vector<char> path(name.begin(), name.end());
    path.push_back(0);
    uint16_t m = mode;
    if (!(m & OM_CREATE)) m |= kShareDenyNone;
    // Text files go through a buffered file with a 1024-byte buffer taken from the file object's
    // heap, and handle is left unwritten.
    if (text) return BUFOPEN(path.data(), m, 1024, f->heap, bf);
    return DOSOPENBYMODE(path.data(), m, handle);
}

// Runs the session hooks around dos_open. before_open can veto with its own code. open_failed can
// return its own error, or set retry to try again. after_open runs only after a successful open.
// When no retry is asked for, the DOS error is turned into an engine code: 5 gives 138, a text
// open gives 69 when creating and 68 otherwise, and a handle open gives 52. Every failure after an
// attempt records the name through set_error.
uint16_t open_any(FILEOBJECT* f, const std::string& name, uint16_t mode, bool text, BUFFILE** bf,
                  uint16_t* handle) {
    FILESESSION* s = f->session;
    if (s && s->before_open) {
        uint16_t r = s->before_open(s);
        if (r) return r;
    }
    // Keeps opening for as long as open_failed sets retry.
    for (;;) {
        uint16_t err = dos_open(f, name, mode, text, bf, handle);
        if (!err) break;
        uint16_t retry = 0;
        if (s && s->open_failed) {
            uint16_t r = s->open_failed(s, err, name.c_str(), &retry);
            if (r) {
                set_error(s, name.c_str());
                return r;
            }
        }
        if (!retry) {
            set_error(s, name.c_str());
            if (err == 5) return 138;
            if (text) return (mode & OM_CREATE) ? 69 : 68;
            return 52;
        }
    }
    if (s && s->after_open) s->after_open(s);
    return 0;
}

// The close result goes through the session's after_close hook, which may replace it. With no
// file, no session or no hook, the result comes back unchanged.
uint16_t after_close(FILEOBJECT* f, uint16_t result) {
    FILESESSION* s = f ? f->session : nullptr;
    if (s && s->after_close) return s->after_close(s, result);
    return result;
}

}  // namespace

bool host_exists(const std::string& dos) { return DOSTESTFILE(dos.c_str()) == 0; }

uint16_t open_text(FILEOBJECT* f, const std::string& name, uint16_t mode, BUFFILE** out) {
    *out = nullptr;
    return open_any(f, name, mode, true, out, nullptr);
}

uint16_t close_text(FILEOBJECT* f, BUFFILE** bf) {
    // Closing a null buffer returns 0 without closing anything, and the after_close hook does not
    // run.
    if (!*bf) return 0;
    uint16_t r = BUFCLOSE(*bf);
    *bf = nullptr;
    return after_close(f, r);
}

uint16_t open_handle(FILEOBJECT* f, const std::string& name, uint16_t mode, uint16_t* out) {
    return open_any(f, name, mode, false, nullptr, out);
}

uint16_t close_handle(FILEOBJECT* f, uint16_t* handle) {
    // The handle is zeroed even when the close fails, and the failure still reaches after_close.
    uint16_t r = DOSCLOSEFILE(*handle);
    *handle = 0;
    return after_close(f, r);
}

uint16_t read_line(BUFFILE* bf, char* buf, uint16_t size, uint16_t* length) {
    return BUFREADLINE(bf, buf, size, length);
}

// Writes in chunks of at most 16384 bytes. For example, 40000 bytes go as 16384, 16384 and 7232.
// The first failing chunk returns false, and the chunks before it stay written. With n of 0 it
// returns true without calling BUFWRITE.
bool write_text(BUFFILE* bf, const char* data, size_t n) {
    while (n > 0) {
        uint16_t k = uint16_t(n > 0x4000 ? 0x4000 : n);
        if (BUFWRITE(bf, data, k)) return false;
        data += k;
        n -= k;
    }
    return true;
}

}  // namespace qx::fe
