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
#include "interp/shellport.h"
#include "editors/editors.h"
#include "interp/statements.h"

namespace qx::interp {


namespace {

// Each key's text lives in the variable heap; null means the key has no text.
char* g_keys[kFunctionKeys] = {};
// Its path is empty while no key file is loaded.
NAMEDFILELOCK g_key_file{};

// Copies exactly n bytes and adds the terminator, so text need not end in one; a failed allocation
// raises an insufficient-memory error.
char* copy_text(const char* text, size_t n) {
    void* p = nullptr;
    if (SUBHEAPALLOC(variable_heap(), static_cast<uint32_t>(n + 1), &p)) RAISEERROR(qx::msg::kInsufficientMemory);
    auto* s = static_cast<char*>(p);
    std::memcpy(s, text, n);
    s[n] = 0;
    return s;
}

// A zero length leaves the key null, so an empty text and no text are the same, and text may then
// be null.
void set_key(int n, const char* text, size_t length) {
    if (g_keys[n]) SUBHEAPFREE(g_keys[n]);
    g_keys[n] = nullptr;
    if (length) g_keys[n] = copy_text(text, length);
}

// The key file's full name from the text argument at the program pointer.
std::string key_file_name() {
    // The text goes to g_text_buffer; the returned length 0 means an empty name.
    const uint16_t n = EVALSTRARG(74);
    if (n == 0) RAISEERROR(qx::msg::kNoFileNameGiven);
    return key_file_path(g_text_buffer);
}

}  // namespace

void STMTKEY() {
    RunState& r = g_run;
    if (ATSTMTEND()) {
        list_function_keys();
        return;
    }
    // A key that came from a file is about to change, so the file's lock is taken, but only if it
    // is not already held.
    if (g_key_file.path[0] && !(g_key_file.flags & NFL_HELD)) LOCKNAMEDFILE(&g_key_file, 0);
    const int16_t n = EVALNUMARG(kFunctionKeys - 1);
    TESTCOMMA();
    const uint16_t length = EVALSTRARG(255);
    // The swap is one character for one, so length still fits: KEY 2, "say ~hi~" stores say "hi".
    TILDETOQUOTE(g_text_buffer, g_text_buffer);
    set_key(n, g_text_buffer, length);
    (void)r;
}


void STMTLOADKEY() {
    const std::string path = key_file_name();
    LOADKEYFILE(path.c_str());
}


void STMTSAVEKEY() {
    const std::string path = key_file_name();
    SAVEKEYFILE(path.c_str());
}


const char* function_key_text(int n) { return n >= 0 && n < kFunctionKeys ? g_keys[n] : nullptr; }

// Unlike set_key, this reports failure instead of raising, and the old text stays when allocation
// fails because it is freed only afterwards.
bool set_function_key_text(int n, const char* text) {
    if (n < 0 || n >= kFunctionKeys) return false;
    const size_t length = text ? std::strlen(text) : 0;
    char* copy = nullptr;
    if (length) {
        void* p = nullptr;
        if (SUBHEAPALLOC(variable_heap(), static_cast<uint32_t>(length + 1), &p)) return false;
        copy = static_cast<char*>(p);
        std::memcpy(copy, text, length + 1);
    }
    if (g_keys[n]) SUBHEAPFREE(g_keys[n]);
    g_keys[n] = copy;
    return true;
}

void list_function_keys() {
    CLEARSCREENOUTPUT();
    for (int n = 0; n < kFunctionKeys; ++n) {
        char number[8];
        // Left-aligns the number in four columns, so key 7 prints "7   " before its text.
        std::snprintf(number, sizeof number, "%-4d", n);
        OUTPUTTEXT(number);
        if (g_keys[n]) OUTPUTTEXT(g_keys[n]);
        OUTPUTNEWLINES(1);
    }
}

std::string key_file_path(const char* name) {
    // The array starts zeroed and strncpy copies at most kPathMax bytes, so the name stays
    // terminated.
    char path[qx::dos::kPathMax + 16] = {};
    std::strncpy(path, name, qx::dos::kPathMax);
    if (uint16_t err = PATHMAKEFULL(path, 0)) RAISEERRORTEXT(name, err);
    // The extension is always added: a name KEYS becomes its full path plus ".QXK".
    return std::string(path) + ".QXK";
}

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
    shell().stop_key_text();
}

void LOADKEYFILE(const char* path) {
    // The file is opened before CLEARKEYS drops the old lock and name.
    OPENINPUTFILE(path);
    CLEARKEYS();
    std::strncpy(g_key_file.path, path, sizeof g_key_file.path - 1);
    // strncpy leaves no terminator when it truncates.
    g_key_file.path[sizeof g_key_file.path - 1] = 0;
    GETNAMEDFILESTAMP(&g_key_file);
    char line[256];
    for (int n = 0; n < kFunctionKeys; ++n) {
        // A read of 0 stops the loop, and the keys not reached stay empty from CLEARKEYS.
        const uint16_t got = INPUTREADTO(line, sizeof line);
        if (got == 0) break;
        set_key(n, line, std::strlen(line));
    }
    CLOSEINPUTFILE();
}

void SAVEKEYFILE(const char* path) {
    qx::editors::save_named_file(&g_key_file, path, [] {
        // Writes one line for every key, empty when it has none, so line i still holds key i.
        for (int n = 0; n < kFunctionKeys; ++n) OUTPUTLINE(g_keys[n] ? g_keys[n] : "");
    });
}
