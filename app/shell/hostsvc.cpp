// The records handed to the libraries and the main program's small
// low-level services.
#include "shell/hostsvc.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp/interp.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/program.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qxplat/controls.h"
#include "qxplat/dos.h"
#include "qxplat/ffiapi.h"
#include "qxplat/globalmem.h"
#include "qxplat/kernel.h"
#include "shell/context.h"
#include "shell/iconbars.h"
#include "shell/macrec.h"
#include "shell/output.h"
#include "shell/ports.h"
#include "shell/windows.h"

// GETENVVAR scans this table directly.
extern char** environ;

using namespace qxplat;

// The C library's mark of the top of the main thread's stack.
extern "C" void* __libc_stack_end;

namespace qx::shell {

namespace {

// The name node's fixed part (links, the bound form, room, length, a word
// and a byte) is the program line's.
constexpr uint16_t kNameNodeHeader = offsetof(PROGRAMLINE, text);
// name_node_size and INSERTNAMENODE depend on this header size; if PROGRAMLINE's layout changes,
// the build stops here.
static_assert(kNameNodeHeader == sizeof(LISTNODE) + 11);

// Blocks of GLOBALALLOCLOCK by address.
std::unordered_map<void*, HGLOBAL>& global_blocks() {
    // Maps each locked address to its handle, so GLOBALFREEPTR can free a block given only its
    // pointer. The map is built on first use.
    static std::unordered_map<void*, HGLOBAL> m;
    return m;
}

// What the interpreter lets the query library see until it lends its own.
LISTHEAD g_no_globals{};
// Placeholders that keep the REPORTHOST's variable pointers from being null until lend_variables
// is given their addresses.
LISTHEAD* g_no_locals = nullptr;
uint8_t g_no_depth = 0;

// Carries REPFOPEN's arguments through the void pointer that run_trapped and WITHWINDOWCONTEXT
// pass along.
struct OpenCall {
    const char* name;
    uint16_t mode1, mode2;
    FILEOBJECT** out;
};

uint16_t open_in_context(void* v) {
    auto* call = static_cast<OpenCall*>(v);
    return open_database_file(call->name, call->mode1, call->mode2, call->out);
}

void open_for_report(void* v) {
    auto* call = static_cast<OpenCall*>(v);
    // The report host's current window is chosen first. MAKEREPORTHOST points that field at
    // CURWINDOW, so both normally agree; a null context falls back to CURWINDOW.
    WINDOWCONTEXT* context = THEREPORTHOST && THEREPORTHOST->current_window ? *THEREPORTHOST->current_window
                                                                            : CURWINDOW;
    // Raising inside the trap makes run_trapped hand the error code back to REPFOPEN.
    if (uint16_t e = WITHWINDOWCONTEXT(context ? context : CURWINDOW, open_in_context, call)) raise_error(nullptr, e);
}

// True when the main thread's frame at here is plainly far from the stack's
// end: the main thread's bottom is found only by reading the process's map
// of memory, which costs more than a whole start of the program, so it is
// looked for only once the stack is deep. A stack limit of 1 MiB or more
// lets the stack grow that far below its top (other mappings keep their
// distance), so a frame less than 512 KiB below the top has room.
bool main_stack_roomy(const char* here) {
    // The main thread is recognised by its thread id equalling the process id; the answer is
    // cached per thread.
    thread_local const int is_main = ::gettid() == ::getpid() ? 1 : 0;
    if (!is_main) return false;
    // The stack limit is read once per process.
    static const bool large_limit = [] {
        rlimit r{};
        return ::getrlimit(RLIMIT_STACK, &r) == 0 && (r.rlim_cur == RLIM_INFINITY || r.rlim_cur >= (rlim_t(1) << 20));
    }();
    const char* top = static_cast<const char*>(__libc_stack_end);
    // A frame 300 KiB below the top counts as roomy, with no map read; one 600 KiB below does not,
    // and CHECKSTACK goes on to stack_low.
    return large_limit && top && here < top && size_t(top - here) < 512 * 1024;
}

// The bottom of the calling thread's stack.
const char* stack_low() {
    // The bottom is cached per thread. If pthread_getattr_np fails, it stays null and CHECKSTACK
    // answers 0.
    thread_local const char* low = nullptr;
    if (!low) {
        pthread_attr_t attr;
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &addr, &size);
            pthread_attr_destroy(&attr);
        }
        low = static_cast<const char*>(addr);
    }
    return low;
}

// The number of 16-bit words a type occupies in the argument block; an unknown type gives 0, and
// CALLDLLFUNCTION rejects it.
uint16_t words_of(uint8_t type) {
    switch (type) {
        case CDT_INT16:
        case CDT_UINT16: return 1;
        case CDT_INT32:
        case CDT_UINT32: return 2;
        case CDT_DOUBLE:
        case CDT_POINTER: return 4;
        default: return 0;
    }
}

// The typed-call library, bound on the first call.
namespace ffi {
// Symbol pointers for the typed-call library, filled by bind; CALLDLLFUNCTION calls bind on every
// call.
QX_HOSTLIB_POINTERS(QX_FFI_SYMBOLS)
bool bind() { return QX_FFI_BIND(); }
}  // namespace ffi

ffi_type* ffi_of(uint8_t type) {
    switch (type) {
        case CDT_INT16: return ffi::ffi_type_sint16;
        case CDT_INT32: return ffi::ffi_type_sint32;
        case CDT_UINT16: return ffi::ffi_type_uint16;
        case CDT_UINT32: return ffi::ffi_type_uint32;
        case CDT_DOUBLE: return ffi::ffi_type_double;
        case CDT_POINTER: return ffi::ffi_type_pointer;
        // Unknown types map to void.
        default: return ffi::ffi_type_void;
    }
}

}  // namespace

uint16_t name_node_size(uint16_t length) {
    // The size is the text, its zero and the header, rounded up to a multiple of 4 by adding 3 and
    // clearing the low two bits. A length of 0 still reserves the zero byte.
    return uint16_t((uint32_t(length) + 1 + kNameNodeHeader + 3) & ~3u);
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

uint16_t MAKEHOSTCALLBACKS(HOSTCALLBACKS** out) {
    void* block = nullptr;
    // Either an error code or a null block counts as no memory, and *out is then left untouched.
    if (SUBHEAPALLOC(MAINHEAP, sizeof(HOSTCALLBACKS), &block) || !block) return qx::msg::kInsufficientMemory;
    auto* cb = static_cast<HOSTCALLBACKS*>(block);
    cb->mdiob_register = MDIOBREGISTERCALLBACK;
    cb->deregister = DEREGISTERCALLBACK;
    cb->queue_event = QOBEVCALLBACK;
    cb->event_arg_word = EVARGWORDCALLBACK;
    cb->mac_word = MACWORD;
    cb->mac_stat = MACSTAT;
    cb->enable_copy = ENABLECOPYICONCB;
    cb->raise_cancel = RAISEUNQCANCELEVENT;
    cb->set_titles = SETWINDOWTITLES;
    *out = cb;
    return 0;
}

uint16_t MAKEREPORTHOST(REPORTHOST** out) {
    void* block = nullptr;
    if (SUBHEAPALLOC(MAINHEAP, sizeof(REPORTHOST), &block) || !block) return qx::msg::kInsufficientMemory;
    auto* h = static_cast<REPORTHOST*>(block);
    // The record is zeroed first, so any field not set below is null or 0.
    std::memset(h, 0, sizeof *h);
    h->edition = EDITION;
    h->heap = MAINHEAP;
    h->current_window = &CURWINDOW;
    // The placeholders are set first; lend_variables gets the fields' addresses and may replace
    // them.
    h->globals = &g_no_globals;
    h->locals = &g_no_locals;
    h->procedure_depth = &g_no_depth;
    qx::interp::lend_variables(&h->globals, &h->locals, &h->procedure_depth);
    h->query_options = &QUERYOPTIONS;
    // Without a frame context there is no lock client, so the field is null.
    h->lock_client = FRAMECONTEXT ? &FRAMECONTEXT->lock_client : nullptr;
    h->lock_user = LOCKUSERNAME;
    h->sharing_mode = &SHARINGMODE;
    h->dos_error = &DOSERROR;
    h->window_list = &WINDOWLIST;
    h->library_flags = &LIBRARYFLAGS;
    h->repfopen = REPFOPEN;
    h->reprecord = REPRECORD;
    h->repstate = REPSTATE;
    h->replistdata = REPLISTDATA;
    h->obtype = qx::objects::obtype;
    h->callbacks = THEHOSTCALLBACKS;
    *out = h;
    return 0;
}

uint16_t REPFOPEN(REPORTHOST*, const char* name, uint16_t mode1, uint16_t mode2, FILEOBJECT** out) {
    // *out is cleared first, so any failure leaves it null.
    if (out) *out = nullptr;
    OpenCall call{name, mode1, mode2, out};
    uint16_t code = qx::interp::run_trapped(TRAP_CALLBACK, open_for_report, &call);
    if (!code) return 0;
    // The open runs under a trap, and a trapped code is turned by REPORTERROR and masked to its
    // low 9 bits: 0x0312 would come back as 0x112.
    return uint16_t(REPORTERROR(4, code) & 0x1FF);
}

uint16_t REPRECORD(REPORTHOST*, const char* name, uint16_t kind) {
    // Nothing is recorded, and 0 is returned, while macro recording is off or the name is null.
    if (!MACRECORDING(nullptr) || !name) return 0;
    struct Call {
        const char* name;
        uint16_t kind;
    } call{name, kind};
    const uint16_t code = qx::interp::run_trapped(
        TRAP_CALLBACK,
        [](void* p) {
            auto* c = static_cast<Call*>(p);
            // The name made absolute, without its passwords.
            std::string plain = c->name;
            // Everything from the first semicolon on is cut. If PATHMAKEFULL fails, the cut name
            // stays as given.
            if (size_t semi = plain.find(';'); semi != std::string::npos) plain.erase(semi);
            char full[260] = {};
            std::snprintf(full, sizeof full, "%s", plain.c_str());
            if (!PATHMAKEFULL(full, 1)) plain = full;
            MACRECDIRECTORY(1);
            // A kind of 0 is recorded as 8.
            MACRECFILECMD(plain.c_str(), c->kind ? c->kind : 8, 0);
        },
        &call);
    if (!code) return 0;
    return uint16_t(REPORTERROR(4, code) & 0x1FF);
}

uint16_t REPSTATE(REPORTHOST*, uint16_t change, uint16_t) {
    // Only change 2 is acted on: it drops the current window's current file. The result is always
    // 0.
    if (change == 2 && CURWINDOW) CURWINDOW->current_file = nullptr;
    return 0;
}

uint16_t REPLISTDATA(REPORTHOST*, FILEOBJECT* file, const char* path, HWND list, uint16_t kind) {
    // A null or destroyed list handle gives 0 without filling anything.
    if (!list || !IsWindow(list)) return 0;
    return FILLNAMELIST(file, path, list, kind);
}

uint16_t GETENVVAR(const char* name, char* buffer) {
    // The buffer is emptied first, so a name that is not found leaves an empty string.
    buffer[0] = 0;
    size_t n = std::strlen(name);
    for (char** e = environ; e && *e; ++e) {
        // The character after the name must be '=', so looking up "PATH" skips an entry
        // "PATHEXT=...".
        if (std::strncmp(*e, name, n) != 0 || (*e)[n] != '=') continue;
        const char* value = *e + n + 1;
        size_t len = std::strlen(value);
        // The value is cut to 128 bytes; with its zero it fills the 129-byte buffer.
        if (len > 128) len = 128;
        std::memcpy(buffer, value, len);
        buffer[len] = 0;
        return 1;
    }
    return 0;
}

uint16_t CALLDLLFUNCTION(void (*function)(), const uint16_t* words, uint16_t word_count, int16_t result_length,
                         void* result, const uint8_t* types, uint16_t count, uint8_t result_type) {
    if (!ffi::bind()) return qx::msg::kInvalidArgumentToFunction;
    // The argument values: the last argument's words come first in the block.
    std::vector<uint64_t> storage(count + 1u, 0);
    std::vector<void*> values(count + 1u, nullptr);
    std::vector<ffi_type*> kinds(count + 1u, nullptr);
    uint32_t at = 0;
    // The types are walked backwards because the block begins with the last argument. With types
    // {INT16, INT32} and words w0..w2, the INT32 takes w0 and w1, and the INT16 takes w2.
    for (int i = int(count) - 1; i >= 0; --i) {
        uint16_t n = words_of(types[i]);
        if (!n || at + n > word_count) return qx::msg::kInvalidArgumentToFunction;
        uint64_t v = 0;
        std::memcpy(&v, words + at, n * 2u);
        // Signed types are sign-extended into their 64-bit slot; unsigned, double and pointer
        // words are copied as they stand.
        if (types[i] == CDT_INT16)
            storage[i] = uint64_t(int64_t(int16_t(v)));
        else if (types[i] == CDT_INT32)
            storage[i] = uint64_t(int64_t(int32_t(v)));
        else
            storage[i] = v;
        values[i] = &storage[i];
        kinds[i] = ffi_of(types[i]);
        at += n;
    }
    // Words left over that no type accounts for reject the call.
    if (at != word_count) return qx::msg::kInvalidArgumentToFunction;
    uint16_t nargs = count;
    std::vector<uint8_t> area;
    void* area_ptr = nullptr;
    // The return area is passed by the address of a pointer variable, because each entry of values
    // holds the address of an argument.
    bool hidden = result_length > 4 && result_type == CDT_VOID;
    if (hidden) {
        area.assign(size_t(result_length), 0);
        area_ptr = area.data();
        values[nargs] = &area_ptr;
        kinds[nargs] = ffi::ffi_type_pointer;
        ++nargs;
    }
    ffi_cif cif;
    // With a hidden area, the function is declared to return void.
    if (ffi::ffi_prep_cif(&cif, FFI_DEFAULT_ABI, nargs, ffi_of(hidden ? uint8_t(CDT_VOID) : result_type), kinds.data()) != FFI_OK)
        return qx::msg::kInvalidArgumentToFunction;
    union {
        ffi_arg integer;
        double real;
        void* pointer;
        uint8_t bytes[16];
    } ret{};
    ffi::ffi_call(&cif, function, &ret, values.data());
    // The call is still made when no result is wanted; nothing is then copied.
    if (result_length <= 0 || !result) return 0;
    if (hidden) {
        std::memcpy(result, area.data(), area.size());
        return 0;
    }
    uint64_t value = 0;
    switch (result_type) {
        case CDT_INT16:
        // With a result_length of 2 and CDT_INT32, the 32-bit value is kept and only its first 2
        // bytes are copied out.
        case CDT_UINT16: value = uint16_t(ret.integer); break;
        case CDT_INT32:
        case CDT_UINT32: value = uint32_t(ret.integer); break;
        case CDT_DOUBLE: std::memcpy(&value, &ret.real, 8); break;
        case CDT_POINTER: value = reinterpret_cast<uintptr_t>(ret.pointer); break;
        default: return 0;
    }
    // Exactly the result's length, never more.
    size_t n = size_t(result_length) < sizeof value ? size_t(result_length) : sizeof value;
    std::memcpy(result, &value, n);
    return 0;
}

int16_t DOSMACHINENAME(char* buffer) {
    std::string name = machine_name();
    if (name.empty()) {
        buffer[0] = 0;
        DOSERROR = DOSERR_INVALID_FUNCTION;
        return -1;
    }
    // The name is cut to 15 characters so that, with its zero, it fits the 16-byte buffer.
    if (name.size() > 15) name.resize(15);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 0;
}

uint16_t CHECKSTACK(void) {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (main_stack_roomy(here)) return 0;
    const char* low = stack_low();
    // An unknown bottom, or a frame at or below it, gives 0.
    if (!low || here <= low) return 0;
    // A frame 6000 bytes above the bottom gives 279; one 10000 bytes above gives 0.
    return size_t(here - low) <= 8192 ? 279 : 0;
}

uintptr_t GLOBALALLOCLOCK(uint16_t flags, uint32_t size, void** pointer) {
    *pointer = nullptr;
    // *pointer is cleared first; a block that cannot be locked is freed at once, and 0 is
    // returned.
    HGLOBAL h = GlobalAlloc(flags, size);
    if (!h) return 0;
    void* p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return 0;
    }
    // Only blocks recorded here can be freed by GLOBALFREEPTR.
    global_blocks()[p] = h;
    *pointer = p;
    return reinterpret_cast<uintptr_t>(h);
}

void GLOBALFREEPTR(void* pointer) {
    auto& m = global_blocks();
    auto it = m.find(pointer);
    // Unknown pointers are ignored. The entry is erased after freeing, so a second free of the
    // same pointer does nothing.
    if (it == m.end()) return;
    GlobalUnlock(it->second);
    GlobalFree(it->second);
    m.erase(it);
}

uint32_t GETFREEMEMORY(void) {
    // Each non-null heap whose query succeeds adds its free bytes; the total is capped at
    // 0xFFFFFFFF.
    uint64_t total = GetFreeSpace(0);
    for (SUBHEAP heap : {MAINHEAP, FILELISTHEAP, SHELLHEAPS[0], SHELLHEAPS[1]}) {
        uint32_t free_bytes = 0;
        if (heap && SUBHEAPFREEBYTES(heap, &free_bytes) == 0) total += free_bytes;
    }
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

LISTNODE* INSERTNAMENODE(LISTHEAD* list, LISTNODE* after, const char* text, int16_t length) {
    // A negative length means the text ends at its zero.
    uint32_t len = length < 0 ? uint32_t(std::strlen(text)) : uint32_t(length);
    // This bound keeps len + 1 + header + 3 within 0xFFFF, so the node size fits in 16 bits.
    if (len > 0xFFFFu - kNameNodeHeader - 4) return nullptr;
    uint16_t size = name_node_size(uint16_t(len));
    void* block = nullptr;
    if (SUBHEAPALLOC(list->heap, size, &block) || !block) return nullptr;
    auto* line = static_cast<PROGRAMLINE*>(block);
    std::memset(line, 0, size);
    // Room is every byte after the header: the text, its zero and the padding.
    line->room = uint16_t(size - kNameNodeHeader);
    line->length = uint16_t(len);
    std::memcpy(line->text, text, len);
    line->text[len] = 0;
    ++qx_line_texts_written;
    // The node is linked only after it is completely filled.
    LISTINSERTAFTER(list, &line->link, after);
    return &line->link;
}

LISTNODE* INSERTNAMENODEERR(LISTHEAD* list, LISTNODE* after, const char* text, int16_t length) {
    LISTNODE* node = INSERTNAMENODE(list, after, text, length);
    if (!node) raise_error(nullptr, qx::msg::kInsufficientMemory);
    return node;
}

}  // extern "C"
