// REGISTER and the CALL function: functions of outside libraries called
// with typed arguments through the shell's CALLDLLFUNCTION.
//
// Type letters (the first is the result, the others the arguments):
//   A, I  16-bit integer        H  unsigned 16-bit      J  unsigned 32-bit
//   B     double (argument); address of a double (result)
//   C     address of a terminated text      D  address of a counted text
//   E     address of an 8-byte block (argument); double (result)
//   F, G  as C and D in a 256-byte buffer written back to the variable
//   L, M, N, O  address of an integer, long, float or text array element
// Texts of C, D, F and G results are copied at once; a null result gives
// the empty text (a B result 0).
#include "interp/extlib.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/variables.h"
#include "qx/tokens.h"
#include "qxplat/dos.h"
#include "qxplat/profile.h"
#include "interp/shellport.h"

using namespace qx::interp;

namespace {

// Head of the list of loaded libraries. load_library pushes each new one at the front, and
// UNREGISTERFUNCTIONS(nullptr) frees them all.
LIBRECORD* g_libraries = nullptr;
// Head of the list of registered functions, newest first. Names are unique because
// register_function refuses a duplicate.
EXTFUNCRECORD* g_functions = nullptr;
// [Outside Libraries] as read at start-up: upper-case key, path.
std::map<std::string, std::string> g_allowed;

// Raises only ASCII letters and leaves other bytes as they are, so allowlist keys match
// case-insensitively.
std::string upper_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Pointer letters take the host pointer size, so argument blocks differ in size between 32- and
// 64-bit builds.
constexpr uint16_t kPointer = sizeof(void*);

// The size of a letter as an argument (0: not an argument letter).
uint16_t argument_size(char c) {
    // Example: the argument letters "IC" need 2 + kPointer bytes. register_function sums these
    // sizes into argument_bytes, and call_function places each value at its offset.
    switch (c) {
    case 'A': case 'H': case 'I': return 2;
    case 'B': return 8;
    case 'J': return 4;
    case 'C': case 'D': case 'E': case 'F': case 'G': case 'L': case 'M': case 'N': case 'O': return kPointer;
    default: return 0;
    }
}

// The size of a letter as a result (0: not a result letter).
uint16_t result_size(char c) {
    // E is a double as a result but a block address as an argument, and B is the reverse, so the
    // two tables differ for them. L to O are argument letters only.
    switch (c) {
    case 'A': case 'H': case 'I': return 2;
    case 'J': return 4;
    case 'E': return 8;
    case 'B': case 'C': case 'D': case 'F': case 'G': return kPointer;
    default: return 0;
    }
}

// The machine type of a letter in the call's signature.
uint8_t machine_type(char c) {
    // Every letter not listed, including C, D, F, G and L to O, passes as a pointer.
    switch (c) {
    case 'A': case 'I': return CDT_INT16;
    case 'H': return CDT_UINT16;
    case 'J': return CDT_UINT32;
    case 'B': case 'E': return CDT_DOUBLE;
    default: return CDT_POINTER;
    }
}

LIBRECORD* find_library(const std::string& name) {
    // Matched by the exact text given to REGISTER, so another spelling of the same library loads
    // it again under a new record.
    for (LIBRECORD* l = g_libraries; l; l = l->next)
        if (l->name == name) return l;
    return nullptr;
}

EXTFUNCRECORD* find_function(const std::string& name) {
    for (EXTFUNCRECORD* f = g_functions; f; f = f->next)
        if (f->name == name) return f;
    return nullptr;
}

// The library's base name: without folder and extension.
std::string base_name(const std::string& name) {
    // Example: "C:\LIBS\MATH.DLL" gives "MATH". The cut is at the first dot, so "a.b.dll" gives
    // "a".
    const size_t slash = name.find_last_of("\\/:");
    std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = base.find('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

bool absolute_path(const char* p) {
    // Accepts a path that begins with '/' or with a drive letter, colon and backslash, such as
    // "c:\x"; "c:x" and relative paths fail. The | 0x20 folds the letter to lower case.
    return p[0] == '/' || (((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':' && p[2] == '\\');
}

// Loads a library the settings list; raises 165 with its name otherwise.
LIBRECORD* load_library(const std::string& name) {
    if (LIBRECORD* l = find_library(name)) return l;
    // The name given only selects an entry: the library loaded is the path listed under its
    // upper-case base name. An unlisted name or a relative listed path raises kCantOpenLibrary.
    const auto listed = g_allowed.find(upper_ascii(base_name(name)));
    if (listed == g_allowed.end() || !absolute_path(listed->second.c_str()))
        RAISEERRORTEXT(name.c_str(), qx::msg::kCantOpenLibrary);
    const qxplat::HINSTANCE module = qxplat::LoadLibrary(listed->second.c_str());
    // A handle of 32 or below counts as a failed load.
    if (module <= 32) RAISEERRORTEXT(name.c_str(), qx::msg::kCantOpenLibrary);
    // Recorded under the name as given, so find_library spots a repeat of that exact text.
    g_libraries = new LIBRECORD{module, g_libraries, name};
    return g_libraries;
}

}  // namespace

// Until this runs, g_allowed is empty and every REGISTER fails with kCantOpenLibrary. The list is
// cleared first, so a second call replaces it rather than adding to it.
void qx::interp::read_library_allowlist() {
    // The list is the settings file's: the program's own file statements
    // may read that file but never write, replace or remove it.
    qxplat::dos_seal_file(qxplat::profile_host_path(kSettingsFile).c_str());
    g_allowed.clear();
    std::vector<char> keys(8192);
    // With a null key, GetPrivateProfileString fills keys with every key of the section, each
    // terminated, with an empty entry ending the list. n counts the characters written.
    const uint32_t n = qxplat::GetPrivateProfileString(kLibrarySection, nullptr, "", keys.data(),
                                                       uint32_t(keys.size()), kSettingsFile);
    // Walks the key list until n characters are used or the empty entry that ends it is reached.
    for (const char* k = keys.data(); k < keys.data() + n && *k; k += std::strlen(k) + 1) {
        char path[512] = {};
        qxplat::GetPrivateProfileString(kLibrarySection, k, "", path, sizeof path, kSettingsFile);
        // A key with an empty path is skipped, so it allows nothing.
        if (path[0]) g_allowed.emplace(upper_ascii(k), path);
    }
}

namespace {

void register_function() {
    // REGISTER CLEAR alone drops every function and frees every library. REGISTER CLEAR name drops
    // only that function.
    if (TESTKEYWORD(TK_CLEAR)) {
        if (ATSTMTEND()) {
            UNREGISTERFUNCTIONS(nullptr);
            return;
        }
        const uint16_t n = EVALSTRARG(kMaxText);
        UNREGISTERFUNCTIONS(std::string(g_text_buffer, n).c_str());
        return;
    }
    uint16_t n = EVALSTRARG(kMaxText);
    const std::string library(g_text_buffer, n);
    // REGISTER takes library, name and types, each a text expression. TESTCOMMA's answer is
    // ignored, so the commas between them may be left out.
    if (library.empty()) RAISEERROR(qx::msg::kCantOpenLibrary);
    // The library stays loaded and listed even if a later step raises.
    LIBRECORD* lib = load_library(library);
    TESTCOMMA();
    n = EVALSTRARG(kMaxText);
    const std::string name(g_text_buffer, n);
    if (name.empty()) RAISEERROR(qx::msg::kCantFindFunction);
    // A second registration under the same name raises, which keeps names unique in g_functions.
    if (find_function(name)) RAISEERRORTEXT(name.c_str(), qx::msg::kFunctionAlreadyDefined);
    TESTCOMMA();
    n = EVALSTRARG(kMaxText);
    const std::string types(g_text_buffer, n);
    if (types.empty() || !result_size(types[0])) RAISEERRORTEXT(name.c_str(), qx::msg::kInvalidArgumentToFunction);
    // Held in a unique_ptr so that a raise before the end frees the record. It joins g_functions
    // only once its address is found.
    auto f = std::make_unique<EXTFUNCRECORD>();
    f->library = lib;
    f->result = types[0];
    f->result_size = result_size(types[0]);
    f->argument_bytes = 0;
    for (size_t i = 1; i < types.size(); ++i) {
        const uint16_t size = argument_size(types[i]);
        if (!size) RAISEERRORTEXT(name.c_str(), qx::msg::kInvalidArgumentToFunction);
        f->argument_bytes = static_cast<uint16_t>(f->argument_bytes + size);
    }
    f->arguments = types.substr(1);
    f->name = name;
    void* address = nullptr;
    // A name of the form "#n" asks for the entry by ordinal: "#12" looks up ordinal 12. "#",
    // "#12x" or a number above 0xFFFF leave the address null and raise kCantFindFunction.
    if (name[0] == '#') {
        char* end = nullptr;
        const unsigned long ordinal = std::strtoul(name.c_str() + 1, &end, 10);
        if (end != name.c_str() + 1 && !*end && ordinal <= 0xFFFF)
            address = qxplat::GetProcOrdinal(lib->module, static_cast<uint16_t>(ordinal));
    } else {
        address = qxplat::GetProcAddress(lib->module, name.c_str());
    }
    if (!address) RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindFunction);
    f->procedure = reinterpret_cast<void (*)()>(address);
    f->next = g_functions;
    g_functions = f.release();
}

// --- CALL ----------------------------------------------------------------

struct Temporary {
    // The buffer handed to the library for one argument, owned by the Call so it lives until the
    // call returns.
    std::vector<uint8_t> block;
    char letter = 0;
    VARRECORD* variable = nullptr;  // F and G: written back
    // The element as PARSEVARREF gave it, passed back unchanged to STOREVARTEXT: 0 for a plain
    // variable, otherwise the index plus one.
    uint32_t element = 0;
};

// Owns every temporary buffer of one CALL. The buffers are freed when the Call goes out of scope;
// when a raise ends the call, they are freed without write-back.
class Call {
public:
    uint8_t* take(size_t n) {
        // More than kMaxTemporaryBlocks buffers in one call raise kInsufficientMemory. Each buffer
        // is zero-filled, which terminates C texts, and sits in its own heap record, so an address
        // handed out stays valid as blocks_ grows.
        if (blocks_.size() >= size_t(kMaxTemporaryBlocks)) RAISEERROR(qx::msg::kInsufficientMemory);
        blocks_.push_back(std::make_unique<Temporary>());
        blocks_.back()->block.assign(n, 0);
        return blocks_.back()->block.data();
    }
    // The buffer that take made last; read_argument marks it as an F or G buffer.
    Temporary& last() { return *blocks_.back(); }
    // Copies F and G buffers back into their variables after the call. G is read as counted text
    // with its first byte as the length; F is read up to its first zero, at most kVariableBuffer −
    // 1 bytes.
    void write_back() {
        for (auto& t : blocks_) {
            if (!t->variable) continue;
            const auto* b = t->block.data();
            if (t->letter == 'G')
                STOREVARTEXT(t->variable, t->element, reinterpret_cast<const char*>(b + 1), b[0]);
            else
                STOREVARTEXT(t->variable, t->element, reinterpret_cast<const char*>(b),
                             static_cast<uint16_t>(strnlen(reinterpret_cast<const char*>(b), kVariableBuffer - 1)));
        }
    }

private:
    std::vector<std::unique_ptr<Temporary>> blocks_;
};

// A number through floating point, truncated to 64 bits (saturating).
uint64_t whole_of(double d) {
    d = std::trunc(d);
    if (!(d == d)) return 0;
    if (d >= 9.2233720368547758e18) return uint64_t(INT64_MAX);
    if (d <= -9.2233720368547758e18) return uint64_t(INT64_MIN);
    return uint64_t(int64_t(d));
}

// The error text is the letter itself, such as "C" for a C argument that is not text.
[[noreturn]] void raise_letter(char letter, uint16_t code) {
    const char text[2] = {letter, 0};
    RAISEERRORTEXT(text, code);
}

// The variable reference at p (read as a statement reads it).
void reference_at_code(const char*& p, FIELDREC** field, VARRECORD** variable, uint32_t* element) {
    // PARSEVARREF reads at the program pointer, so p is installed there for the parse and the
    // program pointer is restored afterwards, also when the parse raises. p ends behind the
    // reference.
    const char* saved = g_run.pointer;
    g_run.pointer = p;
    try {
        PARSEVARREF(field, variable, element);
    } catch (...) {
        g_run.pointer = saved;
        throw;
    }
    p = g_run.pointer;
    g_run.pointer = saved;
}

// L, M, N and O name arrays of integers, longs, floats and texts; the variable's array must be of
// that kind.
uint8_t array_kind_of(char letter) {
    switch (letter) {
    case 'L': return DML_INTEGER;
    case 'M': return DML_LONG;
    case 'N': return DML_FLOAT;
    default: return DML_TEXT;
    }
}

// Integers take 2 bytes, longs 4, and floats and text entries 8 each.
uint16_t element_size(uint8_t kind) {
    switch (kind) {
    case DML_INTEGER: return 2;
    case DML_LONG: return 4;
    default: return 8;
    }
}

// Reads one argument at p into its place (size bytes at slot).
void read_argument(const char*& p, char letter, uint8_t* slot, Call& call) {
    // The library gets the address of the element inside the array's own storage, so it can read
    // and change the element in place. Element numbers are 1-based and 0 (no index) means the
    // first. The element is located by its block, n / ARRAY_BLOCK_ELEMENTS, and its position in
    // that block.
    if (letter >= 'L' && letter <= 'O') {
        FIELDREC* field = nullptr;
        VARRECORD* v = nullptr;
        uint32_t element = 0;
        reference_at_code(p, &field, &v, &element);
        const uint8_t kind = array_kind_of(letter);
        if (!v || !v->array || v->array->kind != kind) raise_letter(letter, qx::msg::kIncorrectFunctionArgument);
        const uint32_t n = element ? element - 1 : 0;
        void* address = static_cast<uint8_t*>(v->array->blocks[n / ARRAY_BLOCK_ELEMENTS]) +
                        (n % ARRAY_BLOCK_ELEMENTS) * element_size(kind);
        std::memcpy(slot, &address, kPointer);
        return;
    }
    // F and G need a variable reference, not an expression. The variable's current text is copied
    // into a fresh kVariableBuffer buffer, which write_back stores back after the call.
    if (letter == 'F' || letter == 'G') {
        FIELDREC* field = nullptr;
        VARRECORD* v = nullptr;
        uint32_t element = 0;
        if (token_at(p) != kRefVariable) RAISEERROR(qx::msg::kInvalidTextParameter);
        reference_at_code(p, &field, &v, &element);
        DMLVALUE value{};
        if (element)
            GETARRAYELEMENT(v, element - 1, &value);
        else
            value = v->value;
        if ((value.type & ~DML_TRANSIENT) != DML_TEXT) RAISEERRORTEXT(v->name, qx::msg::kInvalidTextParameter);
        const uint16_t len = value.v.str.len;
        // The limit leaves room in the buffer for F's terminating zero or for G's length byte.
        if (len > kVariableBuffer - 1) RAISEERRORTEXT(v->name, qx::msg::kInvalidTextParameter);
        uint8_t* b = call.take(kVariableBuffer);
        if (letter == 'G') {
            b[0] = static_cast<uint8_t>(len);
            if (len) std::memcpy(b + 1, value.v.str.text, len);
        } else if (len) {
            std::memcpy(b, value.v.str.text, len);
        }
        Temporary& t = call.last();
        t.letter = letter;
        t.variable = v;
        t.element = element;
        std::memcpy(slot, &b, kPointer);
        return;
    }
    // Every other letter takes an expression.
    const DMLVALUE v = take_argument(p);
    switch (letter) {
    case 'A':
    case 'H':
    case 'I':
    case 'J': {
        double d = 0;
        if (!number_of(v, d)) raise_letter(letter, qx::msg::kIncorrectFunctionArgument);
        const uint64_t whole = whole_of(d);
        std::memcpy(slot, &whole, letter == 'J' ? 4 : 2);  // the low bytes
        return;
    }
    case 'B': {
        double d = 0;
        if (!number_of(v, d)) raise_letter(letter, qx::msg::kIncorrectFunctionArgument);
        // B passes the double by value in eight bytes.
        std::memcpy(slot, &d, 8);
        return;
    }
    case 'C':
    case 'D': {
        if (v.type != DML_TEXT) raise_letter(letter, qx::msg::kInvalidTextParameter);
        const uint16_t len = v.v.str.len;
        // D's length byte limits it to 255 characters; C has no such limit.
        if (letter == 'D' && len > 255) raise_letter(letter, qx::msg::kInvalidTextParameter);
        // The buffer has four spare zero bytes beyond the text, and the zero fill ends a C text.
        uint8_t* b = call.take(size_t(len) + 4);
        if (letter == 'D') {
            b[0] = static_cast<uint8_t>(len);
            if (len) std::memcpy(b + 1, v.v.str.text, len);
        } else if (len) {
            std::memcpy(b, v.v.str.text, len);
        }
        std::memcpy(slot, &b, kPointer);
        return;
    }
    default: {  // E
        // E checks only that the argument is text; the library receives a zeroed 8-byte block.
        if (v.type != DML_TEXT) raise_letter(letter, qx::msg::kInvalidTextParameter);
        uint8_t* b = call.take(8);
        std::memcpy(slot, &b, kPointer);
        return;
    }
    }
}

void skip_blanks(const char*& p) {
    while (*p == ' ') ++p;
}

// The result in place of the value.
void convert_result(const EXTFUNCRECORD& f, const uint8_t* result, DMLVALUE* value) {
    // text and length stay empty when the library returns a null address, which gives the empty
    // text.
    const char* text = nullptr;
    size_t length = 0;
    switch (f.result) {
    case 'A':
    case 'I':
        value->type = DML_INTEGER;
        std::memcpy(&value->v.i16, result, 2);
        return;
    case 'H': {
        uint16_t u = 0;
        std::memcpy(&u, result, 2);
        // H is unsigned, so it widens to a long to keep values above 32767.
        value->type = DML_LONG;
        value->v.i32 = u;
        return;
    }
    case 'J': {
        uint32_t u = 0;
        std::memcpy(&u, result, 4);
        // J is unsigned 32-bit and can exceed a long, so it becomes a float; 4000000000 stays
        // exact.
        value->type = DML_FLOAT;
        value->v.real = u;
        return;
    }
    case 'E':
        value->type = DML_FLOAT;
        std::memcpy(&value->v.real, result, 8);
        return;
    case 'B': {
        const double* p = nullptr;
        // A B result is the address of a double, read at once; a null address gives 0.
        std::memcpy(&p, result, kPointer);
        value->type = DML_FLOAT;
        value->v.real = p ? *p : 0;
        return;
    }
    case 'D':
    case 'G': {
        const uint8_t* p = nullptr;
        std::memcpy(&p, result, kPointer);
        if (p) {
            // A counted result's first byte is its length, so it holds at most 255 characters.
            length = p[0];
            text = reinterpret_cast<const char*>(p + 1);
        }
        break;
    }
    default: {  // C, F
        const char* p = nullptr;
        std::memcpy(&p, result, kPointer);
        if (p) {
            // A terminated result is read up to kMaxText characters.
            length = strnlen(p, kMaxText);
            text = p;
        }
        break;
    }
    }
    if (const uint16_t err = make_text(value, text ? text : "", static_cast<uint16_t>(length))) RAISEERROR(err);
}

// CALL(name, arguments...): name is a text expression naming a registered function. Each argument
// after it is led by a comma and read by its letter in the registration.
void call_function(const char** code, DMLVALUE* value) {
    const char* p = *code;
    skip_blanks(p);
    if (*p != '(') RAISEERROR(qx::msg::kOpeningParenthesisMissing);
    ++p;
    const DMLVALUE name_value = take_argument(p);
    if (name_value.type != DML_TEXT) RAISEERROR(qx::msg::kFunctionNotAllowedWithNumber);
    const std::string name(name_value.v.str.text, name_value.v.str.len);
    const EXTFUNCRECORD* f = find_function(name);
    if (!f) RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindFunction);
    Call call;
    std::vector<uint8_t> block(f->argument_bytes, 0);
    size_t fill = block.size();
    std::vector<uint8_t> types;
    for (char letter : f->arguments) {
        fill -= argument_size(letter);
        skip_blanks(p);
        if (*p != ',') RAISEERROR(qx::msg::kCommaMissing);
        ++p;
        read_argument(p, letter, block.data() + fill, call);
        types.push_back(machine_type(letter));
    }
    skip_blanks(p);
    if (*p != ')') RAISEERROR(qx::msg::kClosingParenthesisMissing);
    // The block is passed as 16-bit words, and an odd size is padded with a zero byte.
    std::vector<uint16_t> words((block.size() + 1) / 2, 0);
    if (!block.empty()) std::memcpy(words.data(), block.data(), block.size());
    // Large enough for every result size, which is 8 bytes at most.
    uint8_t result[16] = {};
    const uint16_t err =
        shell().call_library_function(f->procedure, words.data(), static_cast<uint16_t>(words.size()),
                        static_cast<int16_t>(f->result_size), result, types.data(),
                        static_cast<uint16_t>(types.size()), machine_type(f->result));
    // A failing call raises with the function's name; the temporaries are then freed without
    // write-back.
    if (err) RAISEERRORTEXT(name.c_str(), err);
    convert_result(*f, result, value);
    // Write-back follows the result conversion, so variables change only when both the call and
    // its result succeeded.
    call.write_back();
    *code = p + 1;
}

}  // namespace

namespace qx::interp {

// Errors are caught and answered as their number, 0 on success.
uint16_t call_operand(EVALCONTEXT*, const char** code, DMLVALUE* value) {
    return catch_errors(TRAP_CALLBACK, [&] { call_function(code, value); });
}

}  // namespace qx::interp


// The REGISTER statement's handler.
void STMTREGISTER(void) { register_function(); }

void UNREGISTERFUNCTIONS(const char* name) {
    // With a name, only the first function of that name is unlinked and freed, and its library
    // stays loaded. An unknown name is ignored.
    if (name) {
        for (EXTFUNCRECORD** at = &g_functions; *at; at = &(*at)->next) {
            if ((*at)->name != name) continue;
            EXTFUNCRECORD* gone = *at;
            *at = gone->next;
            delete gone;
            return;
        }
        return;
    }
    // Without a name, every function goes first and then every library is freed, since functions
    // refer to their libraries.
    while (EXTFUNCRECORD* f = g_functions) {
        g_functions = f->next;
        delete f;
    }
    while (LIBRECORD* l = g_libraries) {
        g_libraries = l->next;
        qxplat::FreeLibrary(l->module);
        delete l;
    }
}
