// The 41 function-key texts: KEY, LOAD KEY and SAVE KEY, the key files
// (.QXK: 41 lines ended by CR LF, line i the text of key i) and their
// named lock.
#include "interp/keys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "interp/channels.h"
#include "interp/convert.h"
#include "interp/variables.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

namespace qx::interp {

KeyHooks g_key_hooks{};

namespace {

char* g_keys[kFunctionKeys] = {};
NAMEDFILELOCK g_key_file{};

char* copy_text(const char* text, size_t n) {
    void* p = nullptr;
    if (SUBHEAPALLOC(variable_heap(), static_cast<uint32_t>(n + 1), &p)) RAISEERROR(88);
    auto* s = static_cast<char*>(p);
    std::memcpy(s, text, n);
    s[n] = 0;
    return s;
}

void set_key(int n, const char* text, size_t length) {
    if (g_keys[n]) SUBHEAPFREE(g_keys[n]);
    g_keys[n] = nullptr;
    if (length) g_keys[n] = copy_text(text, length);
}

uint32_t file_stamp(uint16_t handle) {
    uint16_t time_date[2] = {0, 0};
    if (DOSFILETIME(handle, time_date, 0)) return 0;
    return static_cast<uint32_t>(time_date[1]) << 16 | time_date[0];
}

// The key file's full name from the text argument at the program pointer.
std::string key_file_name() {
    const uint16_t n = EVALSTRARG(74);
    if (n == 0) RAISEERROR(40);
    char path[qx::dos::kPathMax + 16];
    std::memcpy(path, g_text_buffer, n + 1u);
    if (uint16_t err = PATHMAKEFULL(path, 0)) RAISEERRORTEXT(g_text_buffer, err);
    return std::string(path) + ".QXK";
}

// NFL_NOLOCK for a file that needs no named lock: single-user sharing, or a
// file on a local drive under network locking (handle 0xFFFF: not known).
uint8_t no_lock(uint16_t handle) {
    const REPORTHOST* host = report_host();
    const uint16_t mode = host && host->sharing_mode ? *host->sharing_mode : 0;
    if (mode == 0) return NFL_NOLOCK;
    uint16_t remote = 1;
    if ((mode & 1) && handle != 0xFFFF && DOSISREMOTE(handle, &remote) == 0 && !remote) return NFL_NOLOCK;
    return 0;
}

void lock_key_file(NAMEDFILELOCK* file) {
    file->flags = static_cast<uint8_t>((file->flags & ~NFL_NOLOCK) | no_lock(0xFFFF));
    if (uint16_t err = QRYLOCKQFILE(file, 0, report_host())) RAISEERRORTEXT(file->path, err);
}

void put_path(NAMEDFILELOCK* file, const std::string& path) {
    std::strncpy(file->path, path.c_str(), sizeof file->path - 1);
    file->path[sizeof file->path - 1] = 0;
}

bool same_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (to_upper_char(static_cast<uint8_t>(*a)) != to_upper_char(static_cast<uint8_t>(*b))) return false;
    return *a == *b;
}

// Before a named file is written: the replace question, the lock, and the
// output channel opened on it.
void begin_save(NAMEDFILELOCK* file, const std::string& path) {
    const bool exists = DOSTESTFILE(path.c_str()) == 0;
    if (same_name(file->path, path.c_str()) && exists) {
        lock_key_file(file);
    } else if (!exists) {
        UNLOCKNAMEDFILE(file);
        put_path(file, path);
        file->stamp = 0;
    } else {
        if (!g_run.program_running && !ask_replace(path.c_str())) RAISEERROR(11 | ERR_SILENT);
        NAMEDFILELOCK fresh{};
        put_path(&fresh, path);
        lock_key_file(&fresh);
        UNLOCKNAMEDFILE(file);
        *file = fresh;
    }
    OPENOUTPUTFILE(path.c_str(), 0);
}

// After a named file was written: its new stamp, the lock released and the
// output channel closed.
void end_save(NAMEDFILELOCK* file) {
    if (g_channels.out) {
        if (uint16_t err = BUFCOMMIT(g_channels.out)) RAISEWRITEERROR(err == 0xFFFF ? -1 : 0);
        file->stamp = file_stamp(g_channels.out->handle);
    }
    UNLOCKNAMEDFILE(file);
    CLOSEOUTPUTFILE();
    uint16_t handle = 0;
    if (DOSOPENFILE(file->path, 0x40, &handle) == 0) {
        file->stamp = file_stamp(handle);
        DOSCLOSEFILE(handle);
    }
}

void key_statement() {
    RunState& r = g_run;
    if (ATSTMTEND()) {
        CLEARSCREENOUTPUT();
        for (int n = 0; n < kFunctionKeys; ++n) {
            char number[8];
            std::snprintf(number, sizeof number, "%-4d", n);
            OUTPUTTEXT(number);
            if (g_keys[n]) OUTPUTTEXT(g_keys[n]);
            OUTPUTNEWLINES(1);
        }
        return;
    }
    if (g_key_file.path[0] && !(g_key_file.flags & NFL_HELD)) lock_key_file(&g_key_file);
    const int16_t n = EVALNUMARG(kFunctionKeys - 1);
    TESTCOMMA();
    const uint16_t length = EVALSTRARG(255);
    TILDETOQUOTE(g_text_buffer, g_text_buffer);
    set_key(n, g_text_buffer, length);
    (void)r;
}

void load_key() {
    const std::string path = key_file_name();
    LOADKEYFILE(path.c_str());
}

void save_key() {
    const std::string path = key_file_name();
    SAVEKEYFILE(path.c_str());
}

const StatementRegistration g_key(TK_KEY, key_statement);
const StatementFormRegistration g_load(TK_LOAD, TK_KEY, load_key);
const StatementFormRegistration g_save(TK_SAVE, TK_KEY, save_key);

}  // namespace

const char* function_key_text(int n) { return n >= 0 && n < kFunctionKeys ? g_keys[n] : nullptr; }

NAMEDFILELOCK* key_file_lock() { return &g_key_file; }

}  // namespace qx::interp

using namespace qx::interp;

void TILDETOQUOTE(char* destination, const char* source) {
    if (destination != source) std::strcpy(destination, source);
    for (char* p = destination; *p; ++p)
        if (*p == '~') *p = '"';
}

void QUOTETOTILDE(char* destination, const char* source) {
    if (destination != source) std::strcpy(destination, source);
    for (char* p = destination; *p; ++p)
        if (*p == '"') *p = '~';
}

void CLEARKEYS(void) {
    UNLOCKNAMEDFILE(&g_key_file);
    g_key_file.path[0] = 0;
    g_key_file.stamp = 0;
    for (int n = 0; n < kFunctionKeys; ++n) set_key(n, nullptr, 0);
    if (g_key_hooks.stop_playback) g_key_hooks.stop_playback();
}

void LOADKEYFILE(const char* path) {
    OPENINPUTFILE(path);
    CLEARKEYS();
    if (g_channels.in) {
        g_key_file.stamp = file_stamp(g_channels.in->handle);
        g_key_file.flags = no_lock(g_channels.in->handle);
    }
    std::strncpy(g_key_file.path, path, sizeof g_key_file.path - 1);
    g_key_file.path[sizeof g_key_file.path - 1] = 0;
    char line[256];
    for (int n = 0; n < kFunctionKeys; ++n) {
        const uint16_t got = INPUTREADTO(line, sizeof line);
        if (got == 0) break;
        set_key(n, line, std::strlen(line));
    }
    CLOSEINPUTFILE();
}

void SAVEKEYFILE(const char* path) {
    begin_save(&g_key_file, path);
    g_output_kind = OUT_FILE;  // no line breaking of a paged channel inside key texts
    for (int n = 0; n < kFunctionKeys; ++n) OUTPUTLINE(g_keys[n] ? g_keys[n] : "");
    end_save(&g_key_file);
}
