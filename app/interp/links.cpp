// The interpreter's links to the shell (boxes, the text area, the math
// fault routine, the stack check, the frame's messages, the current window),
// through the shell's port, and to the query library's expression cruncher.
#include <cstdio>
#include <cstring>
#include <string>

#include "interp/interp.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "qx/errortext.h"
#include "qx/dlgctl.h"
#include "qx/exprcrunch.h"
#include "interp/shellport.h"
#include "qx/appstate.h"
#include "qxplat/user.h"

namespace qx::interp {

ShellPort g_shell{};

namespace {

FILEOBJECT* current_file() { return CURWINDOW ? CURWINDOW->current_file : nullptr; }

}  // namespace

// The report host the cruncher binds through: the shell's, or, before the
// shell made one, a record that lends the interpreter's variables alone.
REPORTHOST* report_host() {
    if (THEREPORTHOST) return THEREPORTHOST;
    static REPORTHOST own{};
    lend_variables(&own.globals, &own.locals, &own.procedure_depth);
    own.obtype = qx::objects::obtype;
    return &own;
}

uint16_t check_stack() { return shell().check_stack(); }

void math_error(MathFault fault, const char* name) {
    const uint16_t kind = fault == MathFault::kDomain  ? MATH_DOMAIN
                          : fault == MathFault::kRange ? MATH_OVERFLOW
                                                       : MATH_FPFAULT;
    shell().math_error(kind, name);
    RAISEERRORTEXT(nullptr, fault == MathFault::kDomain ? 27 : fault == MathFault::kRange ? 161 : 159);
}

uint16_t error_box(uint16_t shown) { return shell().error_box(QXGETERRORTEXT(), shown) ? 1 : 0; }

void screen_put_char(char c) { shell().put_char(static_cast<uint8_t>(c)); }

bool break_key_pressed() { return shell().message_loop(MLM_PROGRAM | MLM_RETBREAK) == KEY_BREAK; }

void post_frame_message(uint16_t message) {
    if (!HWNDFRAME || !qxplat::IsWindow(HWNDFRAME)) return;
    qxplat::MSG m;
    if (qxplat::PeekMessage(&m, HWNDFRAME, message, message, qxplat::PM_NOREMOVE)) return;
    qxplat::PostMessage(HWNDFRAME, message, 0, 0);
}

WINDOWCONTEXT* current_window() { return CURWINDOW; }

uint16_t take_ui_state() {
    const uint16_t word = UISTATEWORD;
    UISTATEWORD &= static_cast<uint16_t>(~(UI_MENUWAIT | UI_ICONWAIT));
    return word;
}

const char* user_name() { return USERNAME; }

uint16_t last_dos_error() { return DOSERROR; }

void set_last_dos_error(uint16_t error) { DOSERROR = error; }

void clear_text_area() { shell().clear_text_area(); }

void screen_attribute(uint16_t code) { shell().set_attribute(code); }

bool ask_replace(const char* path) {
    char question[QX_REPLACEFILEMSG_ROOM];
    if (REPLACEFILEMSG(question, path)) RAISEERRORTEXT(path, 14);
    return shell().message_box(reinterpret_cast<uintptr_t>(question), 0, MBS_OKCANCEL) == 1;
}

qxplat::HWND output_window_owner(bool fresh) { return shell().output_window_owner(fresh); }

qxplat::HWND create_output_window(const char* title, bool fresh) { return shell().create_output_window(title, fresh); }

namespace {

// Bound lines kept for reuse: a line whose names are all suffixed variables
// binds the same way again while the source text, the flags, the variable
// lists searched and their contents (EXVARGENERATION) stay the same. Any
// other line reads fields, files, windows or values and is bound anew.
struct BoundLine {
    const char* source = nullptr;
    std::string text;   // the source as it was bound
    std::string bound;  // the output, NUL excluded
    LISTHEAD* globals = nullptr;
    LISTHEAD* locals = nullptr;
    uint8_t depth = 0;
    uint16_t flags = 0;
    uint16_t capacity = 0;
    uint32_t generation = 0;
};

constexpr size_t kBoundLines = 512;

BoundLine& bound_line_slot(const char* source) {
    static BoundLine lines[kBoundLines];
    return lines[(reinterpret_cast<uintptr_t>(source) >> 3) % kBoundLines];
}

struct BindWorld {
    LISTHEAD* globals = nullptr;
    LISTHEAD* locals = nullptr;
    uint8_t depth = 0;
};

BindWorld bind_world(REPORTHOST* host) {
    BindWorld w;
    if (!host) return w;
    w.globals = host->globals;
    w.locals = host->locals ? *host->locals : nullptr;
    w.depth = host->procedure_depth ? *host->procedure_depth : 0;
    return w;
}

}  // namespace

uint16_t bind_line(const char* source, char* out, uint16_t capacity, uint16_t flags, uint16_t* length) {
    QXSETERRORTEXT(nullptr, 0);
    REPORTHOST* host = report_host();
    if (!source || !out) return EXVCRUNCH(host, source, out, length, flags, current_file(), capacity);
    const BindWorld world = bind_world(host);
    BoundLine& kept = bound_line_slot(source);
    if (kept.source == source && kept.flags == flags && kept.capacity == capacity && kept.globals == world.globals &&
        kept.locals == world.locals && kept.depth == world.depth && kept.generation == EXVARGENERATION() &&
        std::memcmp(source, kept.text.data(), kept.text.size()) == 0 && source[kept.text.size()] == 0) {
        std::memcpy(out, kept.bound.data(), kept.bound.size());
        out[kept.bound.size()] = 0;
        if (length) *length = static_cast<uint16_t>(kept.bound.size());
        return 0;
    }
    EXVBINDINFO info{};
    uint16_t n = 0;
    const uint16_t err = EXVCRUNCHINFO(host, source, out, &n, flags, current_file(), capacity, &info);
    if (err) return err;
    if (length) *length = n;
    if (info.variables_only && source != out) {
        kept.source = source;
        kept.text.assign(source, info.source_length);
        kept.bound.assign(out, n);
        kept.globals = world.globals;
        kept.locals = world.locals;
        kept.depth = world.depth;
        kept.flags = flags;
        kept.capacity = capacity;
        kept.generation = EXVARGENERATION();
    } else if (kept.source == source) {
        kept.source = nullptr;
    }
    return 0;
}

const char* statement_end(const char* p) { return CBNDSTAT(p, 0, current_file()); }

}  // namespace qx::interp
