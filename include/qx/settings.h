// Settings access of QXUWIN30: sections and keys named by string ids of
// QXDATA30. Sections 1520 to 1531 live in the private settings file (string
// 1501, QX30.INI in the Windows directory), every other section in WIN.INI.
// A section or key id without a string reads as the default and writes
// nothing.
#pragma once
#include <cstdint>

#include "qx/export.h"

extern "C" {

// Section ids.
enum : uint16_t {
    QXSEC_MAIN = 1520,  // "Quaxel"
    QXSEC_EXTERNALREADERS = 1521,
    QXSEC_MRULISTS = 1522,
    QXSEC_SQLLIBRARY = 1523,
    QXSEC_FORMDESIGNER = 1524,
    QXSEC_IMPORTEXPORTLIBS = 1525,
    QXSEC_COMMANDHISTORY = 1526,
    QXSEC_TEMPLATE = 1527,
    QXSEC_DIRECTORY = 1528,
    QXSEC_TOOLLOCK = 1530,
    QXSEC_SNAPTOGRID = 1531,
    QXSEC_PRIVATE_FIRST = 1520,
    QXSEC_PRIVATE_LAST = 1531,
    QXSEC_EXTENSIONS = 1800,  // WIN.INI
    QXSEC_INTL = 1801,
    QXSEC_MCIEXTENSIONS = 1813,
};

// The private settings file's name.
enum : uint16_t { QXSTR_SETTINGSFILE = 1501 };

// Copies the value (or the default) into buf (at most size - 1 characters
// and a NUL) and returns the length of the value; 0 with the default copied
// when the key or section id has no string.
QX_EXPORT uint16_t GETPROFS(uint16_t section, uint16_t key, const char* def, char* buf, uint16_t size);
// As GETPROFS with the key as text; a null key copies the section's key
// names, each NUL-ended.
QX_EXPORT uint16_t GETPROFSN(uint16_t section, const char* key, const char* def, char* buf, uint16_t size);
// The integer value, or def when the key is missing or an id has no string.
QX_EXPORT int32_t GETPROFI(uint16_t section, uint16_t key, int32_t def);
// Writes the text (null deletes the key); non-zero on success, 0 when an id
// has no string.
QX_EXPORT int16_t WRITEPROFS(uint16_t section, uint16_t key, const char* text);
// As WRITEPROFS with the key as text (null deletes the section).
QX_EXPORT int16_t WRITEPROFSN(uint16_t section, const char* key, const char* text);
// Flushes the private settings file; 0 when its name has no string.
QX_EXPORT int16_t CLEARPROF(void);

}  // extern "C"
