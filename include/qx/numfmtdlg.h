// The "Number Format" dialog of QXUWIN30 (template 16011): edits a number
// format with option buttons, check boxes and auto-repeat digit buttons,
// showing the format's picture as it changes.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/fileengine.h"
#include "qxplat/wintypes.h"

extern "C" {

// Value kinds: the title and whether decimals are offered.
enum : uint16_t {
    QXNUM_ANY = 0,      // the title stays
    QXNUM_INTEGER = 1,  // "Integer Number Format", no decimals
    QXNUM_LONG = 2,     // "Long Integer Number Format", no decimals
    QXNUM_DECIMAL = 4,  // (any other kind) "Decimal Number Format"
};

// Runs the dialog on a copy of format; OK (1) copies the result back, Cancel
// (0) leaves it. separators (null: the engine's) serve the picture and the
// currency symbol.
QX_EXPORT int16_t DLGNUMFORMAT(qxplat::HWND owner, NUMFORMAT* format, uint16_t help_id, uint16_t kind,
                               const NUMSEPS* separators);
QX_EXPORT qxplat::BOOL NUMFORMPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"
