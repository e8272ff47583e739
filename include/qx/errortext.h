// The insert text of the next error message: a file or field name that the
// message box puts in front of the message's text. One buffer per process.
#pragma once
#include <cstdint>

#include "qx/export.h"

// Passed as the text: leave the buffer as it is.
#define QX_ERRORTEXT_KEEP (reinterpret_cast<const char*>(1))

// Copies at most max characters of text (0 or more than 80 mean 80) into the
// insert buffer and returns the count; a null text empties it.
QX_EXPORT uint16_t QXSETERRORTEXT(const char* text, uint16_t max);
// The insert buffer (81 bytes, NUL-ended).
QX_EXPORT char* QXGETERRORTEXT(void);
