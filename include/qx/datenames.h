// National date names of QXUWIN30 and the default date format from WIN.INI.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/fileengine.h"

extern "C" {

enum : uint16_t { QXDATE_MONTH = 1, QXDATE_SHORTMONTH = 2, QXDATE_DAY = 3 };

// Loads the names once: strings 20720-20766, then [Quaxel] "Months", "Mmm"
// and "Days" (lists separated by commas or blanks) over the first names.
QX_EXPORT uint16_t INITDATESTRINGS(void);
// Month name n, short month name n or day name n (from 1; day 1 is a
// Thursday) into buf (12 bytes, OEM); its length, 0 for another kind.
QX_EXPORT uint16_t GETDATESTRING(char* buf, uint16_t kind, uint16_t n);
// The date format of WIN.INI [intl] ("sDate", "iDate", "sTime", "iTime");
// returns iTime.
QX_EXPORT int16_t GETDEFDATEFORMAT(DATEFORMAT* out);

}  // extern "C"
