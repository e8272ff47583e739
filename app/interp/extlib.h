// Functions of outside libraries: REGISTER declares them with their type
// letters, CALL(name, arguments...) calls them.
//
// A library is loaded only when the section [Outside Libraries] of QX30.INI
// lists it: the key is the library's name as REGISTER gives it, without
// folder and extension (compared ignoring case), the value its absolute
// path. Any other library is refused with 165. The section is read once, at
// start-up (read_library_allowlist), and the settings file is sealed against
// the program's file statements then (qxplat::dos_seal_file), so a program
// cannot list a library for itself, in this run or the next; and a function
// is taken only from the listed library itself, never from a library that
// one uses.
#pragma once
#include <cstdint>
#include <string>

#include "qxplat/module.h"

extern "C" {

// REGISTER library, function, types / REGISTER CLEAR [function].
void STMTREGISTER(void);
// Forgets one function (a name not registered is ignored) or, with null,
// every function and then every library.
void UNREGISTERFUNCTIONS(const char* name);

}  // extern "C"

namespace qx::interp {

// One loaded library.
struct LIBRECORD {
    qxplat::HINSTANCE module;
    LIBRECORD* next;
    std::string name;  // as the statement gave it
};

// One registered function.
struct EXTFUNCRECORD {
    LIBRECORD* library;
    EXTFUNCRECORD* next;
    void (*procedure)();
    std::string name;  // as the statement gave it
    uint16_t argument_bytes;
    char result;           // 'A' to 'J'
    uint16_t result_size;  // bytes
    std::string arguments;  // the argument letters in order
};

inline constexpr const char* kSettingsFile = "QX30.INI";
inline constexpr const char* kLibrarySection = "Outside Libraries";
inline constexpr int kMaxTemporaryBlocks = 32;
// The buffers of F and G arguments.
inline constexpr uint16_t kVariableBuffer = 256;

// Reads the libraries REGISTER may load for the rest of the run (start-up).
void read_library_allowlist();

}  // namespace qx::interp
