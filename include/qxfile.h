/* The named file interface of libqxfile30.so: database files for programs
 * outside the system. Self-contained; C or C++.
 *
 * Every object is a handle: the bitwise complement of the object's address,
 * so "none" is all ones (QXFILE_NONE). Every function returns a message
 * number, 0 for success, unless said otherwise. Texts are OEM bytes. */
#ifndef QXFILE_H
#define QXFILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QXFILE_NONE (~(uintptr_t)0)
#define QXFILE_API __attribute__((visibility("default")))

/* Share flags of QXFILEOPENFILE. */
#define QXFILE_SHARE_WRITE 0x01
#define QXFILE_SHARE_EXCLUSIVE 0x02
#define QXFILE_SHARE_DENYWRITE 0x04
#define QXFILE_SHARE_DELETE 0x08

/* Value types (the type word of a typed value). */
#define QXFILE_TEXT 1
#define QXFILE_REAL 2
#define QXFILE_INT16 4
#define QXFILE_INT32 8
#define QXFILE_DATE 16 /* 32-bit day number */
#define QXFILE_TIME 32 /* 32-bit milliseconds since midnight */
#define QXFILE_NOVALUE 0x40

#ifndef QX_FILEENGINE_TYPES
#pragma pack(push, 1)
/* Number format (6 bytes). */
typedef struct NUMFORMAT {
    uint8_t flags;
    uint8_t sign;
    uint8_t int_digits;
    uint8_t dec_digits;
    uint8_t int_fill;
    uint8_t dec_fill;
} NUMFORMAT;

/* Number separators and currency (9 bytes). */
typedef struct NUMSEPS {
    char decimal;
    char thousands;
    uint8_t currency_after;
    char currency[6];
} NUMSEPS;

/* Date and time format (6 bytes). */
typedef struct DATEFORMAT {
    uint8_t sep1;
    uint8_t sep2;
    uint8_t month;
    uint8_t year;
    uint8_t tsep;
    uint8_t tflags;
} DATEFORMAT;

/* Month and weekday names (279 bytes). */
typedef struct DATENAMES {
    char month[13][11];
    char short_month[13][4];
    char weekday[7][12];
} DATENAMES;

/* Description of a field (76 bytes). */
typedef struct FIELDINFO {
    char name[31];
    uint16_t attr; /* type bits */
    uint8_t virt;
    uint8_t logical;
    char format[31];
    uint16_t row;
    uint16_t column;
    uint16_t display_width;
    uint16_t height;
    uint16_t width;
} FIELDINFO;
#pragma pack(pop)
#endif

#ifndef QX_DMLVALUE_DEFINED
/* A typed value. */
typedef struct DMLVALUE {
    uint16_t type;
    union {
        double real;
        int16_t i16;
        int32_t i32;
        struct {
            char* text;
            uint16_t len;
        } str;
        void* object;
    } v;
} DMLVALUE;
#endif

/* What FILEINFOFILE fills (22 bytes, little-endian, in this order):
 * record count (32), block count (32), block size (16), format version (16),
 * large-link flag (16), field count (32), index count (32). */
#define QXFILE_INFO_SIZE 22

/* Sessions. */
QXFILE_API uint16_t FILEINIT(uint32_t logon1, uint32_t logon2, const char* user_name, uintptr_t window,
                             uint16_t cache_pages, uint16_t handle_limit, uintptr_t* session);
QXFILE_API uint16_t FILETERM(uintptr_t session);
QXFILE_API uint16_t FILELOGICCHARS(uintptr_t session, const char* text);
QXFILE_API uint16_t FILENFORM(uintptr_t session, const NUMFORMAT* format);
QXFILE_API uint16_t FILENFORMDATA(uintptr_t session, const NUMSEPS* separators);
QXFILE_API uint16_t FILEDFORM(uintptr_t session, const DATEFORMAT* format);
QXFILE_API uint16_t FILEDATENAMES(uintptr_t session, const DATENAMES* names);

/* Files. A definition line: "NAME;TYPE;FORMAT;ROW;COLUMN" and what follows;
 * the four texts (calculation, validation, help, comment) may be null. */
QXFILE_API uint16_t FILEOPENFILE(uintptr_t session, const char* name, uint16_t share, uintptr_t* file);
QXFILE_API uint16_t FILECREATEFILE(uintptr_t session, const char* name, uint16_t large_link,
                                   const char* definition, const char* calculation,
                                   const char* validation, const char* help, const char* comment,
                                   uintptr_t* file);
QXFILE_API uint16_t FILECLOSEFILE(uintptr_t file);
QXFILE_API uint16_t FILEINFOFILE(uintptr_t file, uint8_t* info);
QXFILE_API uint16_t FILECOUNTFIELDS(uintptr_t file, uint32_t* count);
QXFILE_API uint16_t FILECOUNTINDEXES(uintptr_t file, uint32_t* count);
QXFILE_API uint16_t FILESAVEDEF(uintptr_t file);

/* Fields and indexes. */
QXFILE_API uint16_t FILENUMFIELD(uintptr_t file, uint32_t number, uintptr_t* field);
QXFILE_API uint16_t FILENUMINDEX(uintptr_t file, uint32_t number, uintptr_t* index);
QXFILE_API uint16_t FILEINDEXFIELD(uintptr_t index, uintptr_t* field);
QXFILE_API uint16_t FILEFIELDINDEX(uintptr_t field, uintptr_t* index);
QXFILE_API uint16_t FILENAMEFIELD(uintptr_t field, char* buffer, uint16_t size);
QXFILE_API uint16_t FILENAMEINDEX(uintptr_t index, char* buffer, uint16_t size);
QXFILE_API uint16_t FILEINFOFIELD(uintptr_t field, FIELDINFO* info);
QXFILE_API uint16_t FILEADDFIELD(uintptr_t file, const char* definition, const char* calculation,
                                 const char* validation, const char* help, const char* comment,
                                 uintptr_t* field);
QXFILE_API uint16_t FILEADDINDEX(uintptr_t field, uintptr_t* index);
QXFILE_API uint16_t FILEREMOVEINDEX(uintptr_t index);

/* Key images: key->length holds the capacity in and the length out. */
typedef struct QXFILEKEY {
    uint16_t length;
    uint8_t* bytes;
} QXFILEKEY;
QXFILE_API uint16_t FILEKEYVALUE(uintptr_t index, const DMLVALUE* value, QXFILEKEY* key);
QXFILE_API uint16_t FILEKEYVALUEEXT(uintptr_t index, uint16_t type, int32_t value32, double real,
                                    const char* text, uint16_t* key_length, uint8_t* key,
                                    uint16_t size);

/* Values of the current record. */
QXFILE_API uint16_t FILEVALUE(uintptr_t field, uint16_t element, DMLVALUE* value, char* buffer,
                              uint16_t size);
QXFILE_API uint16_t FILESTRINGVALUE(uintptr_t field, uint16_t element, char* buffer, uint16_t size);
QXFILE_API uint16_t FILEASSIGN(uintptr_t field, uint16_t element, const DMLVALUE* value);
QXFILE_API uint16_t FILESTRINGASSIGN(uintptr_t field, uint16_t element, const char* text);
QXFILE_API uint16_t FILEVALUEEXT(uintptr_t field, uint16_t element, uint16_t* type, int32_t* value32,
                                 double* real, char* buffer, uint16_t size);
QXFILE_API uint16_t FILEASSIGNEXT(uintptr_t field, uint16_t element, uint16_t type, int32_t value32,
                                  double real, const char* text);

/* Records. index: QXFILE_NONE reads in storage order; key: a key image or null. */
QXFILE_API uint16_t FILEREAD(uintptr_t file, uintptr_t index, const QXFILEKEY* key, uint16_t flags);
QXFILE_API uint16_t FILEREADEXT(uintptr_t file, uintptr_t index, uint16_t key_length, const uint8_t* key,
                                uint16_t flags);
QXFILE_API uint16_t FILEWRITE(uintptr_t file, uint16_t keep_lock);
QXFILE_API uint16_t FILENEW(uintptr_t file);
QXFILE_API uint16_t FILEDELETE(uintptr_t file);
QXFILE_API uint16_t FILEUNLOCK(uintptr_t file);
QXFILE_API uint16_t FILELOCKALL(uintptr_t file);
QXFILE_API uint16_t FILEUNLOCKALL(uintptr_t file);

/* SQL data sources through the ODBC link qxodbc30.so (records and far values:
 * qx/sqllink.h). These take the session object itself, QXFILE_SESSION(handle)
 * of a FILEINIT handle. */
#ifndef QX_FILEENGINE_TYPES
typedef struct FILESESSION FILESESSION;
#endif
#define QXFILE_SESSION(handle) ((FILESESSION*)~(uintptr_t)(handle))
QXFILE_API uint16_t FILESQLSOURCES(FILESESSION* session, void* buffer, uint16_t size);
QXFILE_API uint16_t FILESQLLIST(FILESESSION* session, const char* source, void* buffer);
QXFILE_API uint16_t FILESQLCONNECT(uintptr_t window, FILESESSION* session, uintptr_t v1, uintptr_t v2,
                                   uintptr_t v3, uintptr_t v4, uintptr_t v5, uint16_t flag, uintptr_t v6,
                                   uintptr_t v7);
QXFILE_API uint16_t FILESQLDISCONNECT(FILESESSION* session, const char* name);
/* out: the link's twelve entries (an SQLDRIVERTABLE); kind 12. */
QXFILE_API uint16_t FILESQLINFO(void (**out)(void), uint16_t kind);
QXFILE_API uint16_t FILESQLSETCONN(FILESESSION* session, uintptr_t value, uint16_t value16);

#ifdef __cplusplus
}
#endif

#endif /* QXFILE_H */
