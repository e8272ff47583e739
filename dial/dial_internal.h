// Shared inside QXDIAL30: texts in the dialog's pool, typed values, the
// message numbers, and the running dialog's steps.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qx/dialg.h"

namespace qx::dial {

enum : uint16_t {
    kOutOfMemory = 1,
    kBadFlags = 3,
    kTooLong = 6,
    kNameTooLong = 14,
    kTypeMismatch = 20,
    kStringTooLong = 33,
    kInvalidParameter = 41,
    kNoMemory = 88,
    kReadOnlyWhileShown = 344,
    kValueRange = 419,
    kUnbound = 420,
    kBound = 421,
    kNameNeeded = 452,
};

inline constexpr uint16_t kMaxControls = 255;
inline constexpr uint16_t kMaxTextLen = 4098;
inline constexpr size_t kMaxCaption = 255;
inline constexpr size_t kMaxFontName = 100;
inline constexpr size_t kMaxName = 15;
inline constexpr uint16_t kFirstId = 256;
inline constexpr uint16_t kCallbackError = 0x8000;  // marks the callbacks' errors
inline constexpr uint16_t kOwnError = 0x4000;       // marks the library's own errors

// A text of the dialog's pool: an ANSI copy of an OEM text (at most max
// characters); null for a null text or when the pool refuses.
char* pool_text(SUBHEAP pool, const char* oem, size_t max);
void pool_free(char* text);
// An OEM copy of an ANSI text.
std::string to_oem(const char* ansi);
std::string to_ansi(const std::string& oem);

// Typed values. set_value takes a value argument as the add and binding
// operations pass it; false when the pool refuses a text.
bool set_value(SUBHEAP pool, DIALGVALUE* v, uint16_t flags, uintptr_t arg);
void clear_value(DIALGVALUE* v);
bool is_running(const DIALGRECORD* d);

// The control of an id, and the control window.
DIALGITEM* item_of(DIALGRECORD* d, int id);
qxplat::HWND control_window(const DIALGRECORD* d, const DIALGITEM* item);

// The running dialog's record (its "Prophi"/"Proplo"), or null.
DIALGRECORD* record_of(qxplat::HWND window);
// Places a dialog window from the record's rectangle.
void place(DIALGRECORD* d);

// Frees the OEM copies handed out for one control (DMLVALUE texts).
void forget_handed(const DIALGITEM* item);

}  // namespace qx::dial
