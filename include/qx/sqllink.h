/* SQL links: the records and entry points that the main program, the file
 * engine and the SQL link libraries (qxodbc30.so, the ODBC link the engine
 * loads; qxsqlodb.so, a server link the main program loads by name) share.
 * C or C++.
 *
 * Records are plain C records whose fields lie in the order given, never
 * byte images. Handles are table numbers 1 to 31999 (never addresses); a
 * connect answers a handle or one of the codes 32000 to 32006, so the two
 * ranges never meet. */
#ifndef QX_SQLLINK_H
#define QX_SQLLINK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handles and codes of the twelve driver entries. */
#define QXSQL_MAX_HANDLE 31999
#define QXSQL_FAILED 32000        /* the driver failed: SQLDRVERROR gives its text */
#define QXSQL_BAD_CONNECT 32001   /* a connect text or word that the link refuses */
#define QXSQL_NOT_CONNECTED 32002 /* no session of that handle */
#define QXSQL_TOO_LONG 32003      /* statement pieces past QXSQL_MAX_STATEMENT */
#define QXSQL_NO_MEMORY 32004
#define QXSQL_UNCONVERTIBLE 32005 /* a value holds a character the caller's set lacks */
#define QXSQL_BAD_OPTION 32006
#define QXSQL_MAX_STATEMENT 65535u

/* SQLDRVEXECUTE: a result with columns (the "-1" of the protocol). */
#define QXSQL_RESULT 0xFFFFu

/* Kinds of SQLDRVSEND. */
#define QXSQL_SEND_PLAIN 0
#define QXSQL_SEND_IMPORT 5
#define QXSQL_SEND_TABLES 12    /* GETTABLES: owner, table name, table type */
#define QXSQL_SEND_DATABASES 13 /* GETDATABASES: database name */
#define QXSQL_SEND_COLUMNS 14   /* GETCOLUMNS: the text is the table name */
/* A parameter of the statement being sent: the value of the next "?" of
 * its text, in the order of the text. The kind is QXSQL_SEND_PARAMETER or'd
 * with the value's data type, the bytes those of the value: QXSQL_TEXT the
 * characters in the connection's set; QXSQL_NUMBER a double (8 bytes);
 * QXSQL_LONG a 32-bit integer; QXSQL_DATE a 32-bit day number; QXSQL_TIME
 * 32-bit milliseconds since midnight; no type (QXSQL_SKIP) and no bytes a
 * NULL. Only a link that answers QXSQL_VERSION_PARAMETERS or more (and the
 * ODBC link) is sent parameters. */
#define QXSQL_SEND_PARAMETER 0x100

/* Answers of SQLDRVFETCH. */
#define QXSQL_ROW 0
#define QXSQL_GROUP 1
#define QXSQL_NO_MORE 2

/* Data types of a column. */
#define QXSQL_SKIP 0
#define QXSQL_TEXT 1
#define QXSQL_NUMBER 2  /* double */
#define QXSQL_INTEGER 4 /* 16 bits */
#define QXSQL_LONG 8    /* 32 bits */
#define QXSQL_DATE 0x10 /* day number */
#define QXSQL_TIME 0x20 /* date and time: milliseconds since midnight */

/* Binding flags of a column (kept by the main program). */
#define QXSQL_BIND_FIELD 0x01
#define QXSQL_BIND_VARIABLE 0x02
#define QXSQL_BIND_NEWFIELD 0x04
#define QXSQL_BIND_OWNBLOCK 0x20

/* Long columns: length and display width. */
#define QXSQL_LONG_LENGTH 4000
#define QXSQL_LONG_WIDTH 255

/* Operations of SQLDRVTABLE, in the order the link carries them out. */
#define QXSQL_CREATE 1
#define QXSQL_BEGIN_INSERT 2
#define QXSQL_INSERT 4
#define QXSQL_END_INSERT 8

/* Codes of SQLDRVEND. */
#define QXSQL_END_SESSION 0
#define QXSQL_CANCEL 11

/* Buffers. */
#define QXSQL_ERROR_SIZE 4000     /* SQLDRVERROR's buffer */
#define QXSQL_COMPLETED_SIZE 4000 /* completed connect text */

/* Character sets of a connection. */
#define QXSQL_ANSI 1
#define QXSQL_OEM 2

/* A server link's qxsql_version answer: low byte 13, high byte 0. A low
 * byte of 12 is a link that takes no parameters; 13 and more take them. */
#define QXSQL_VERSION 0x000D
#define QXSQL_VERSION_PARAMETERS 13

/* The value of a column. */
typedef union SQLVALUE {
    double real; /* QXSQL_NUMBER */
    int16_t i16; /* QXSQL_INTEGER */
    int32_t i32; /* QXSQL_LONG, QXSQL_DATE, QXSQL_TIME */
    struct {
        char* text; /* QXSQL_TEXT: not NUL-terminated */
        uint16_t len;
    } str;
    /* A table transfer: the field's value in the current record (text:
     * NUL-terminated bytes; the other types as above). */
    const void* field;
} SQLVALUE;

/* One column of a result or of a table transfer. The first two fields are
 * laid out as a list node (next, previous), so a column can be a node of an
 * element list; the entries follow next until the count or a null. */
typedef struct SQLCOLUMN {
    struct SQLCOLUMN* next;
    struct SQLCOLUMN* prev;
    char name[32];       /* NUL-terminated, at most 31 characters */
    uint8_t width;       /* display width; QXSQL_LONG_WIDTH: a long column */
    void* target;        /* bound field or variable; null when unbound */
    uint16_t element;    /* element index of an array target */
    uint8_t target_type; /* value type of the target */
    uint8_t bind_flags;  /* QXSQL_BIND_* */
    uint16_t length;     /* text: maximum length, else display width; QXSQL_LONG_LENGTH: long */
    int16_t indicator;   /* non-zero: a value is present; 0: null */
    uint8_t int_digits;  /* number format: integer digits */
    uint8_t decimals;    /* number format: decimals */
    uint8_t type;        /* QXSQL_TEXT ... QXSQL_TIME; QXSQL_SKIP: skipped */
    SQLVALUE value;
    char text[32]; /* group heading; dates: the value as ISO text */
} SQLCOLUMN;

/* The twelve driver entries, each taking the driver handle first (the connect
 * excepted). window and instance are the caller's, passed on unread. */
typedef uint16_t (*SQLDRVCONNECTPROC)(uintptr_t window, uintptr_t instance, uint16_t previous,
                                      const char* server, const char* database, const char* user,
                                      const char* password);
typedef uint16_t (*SQLDRVSENDPROC)(uint16_t handle, const char* text, uint16_t length, uint16_t kind);
typedef uint16_t (*SQLDRVEXECUTEPROC)(uint16_t handle, uint16_t* columns);
typedef uint16_t (*SQLDRVDESCRIBEPROC)(uint16_t handle, SQLCOLUMN* first, uint16_t count);
typedef uint16_t (*SQLDRVFETCHPROC)(uint16_t handle, int16_t direction, int32_t start);
typedef uint16_t (*SQLDRVGETDATAPROC)(uint16_t handle, uint16_t column, SQLCOLUMN* record);
typedef uint16_t (*SQLDRVTABLEPROC)(uint16_t handle, const char* table, SQLCOLUMN* first, uint16_t operation);
typedef uint16_t (*SQLDRVOPTIONPROC)(uint16_t handle, const char* option);
typedef uint16_t (*SQLDRVERRORPROC)(uint16_t handle, char* buffer);
typedef uint16_t (*SQLDRVDEBUGPROC)(uint16_t handle, uint16_t level);
typedef uint16_t (*SQLDRVENDPROC)(uint16_t handle, uint16_t code);
typedef uint16_t (*SQLDRVCOUNTPROC)(uint16_t handle, int32_t* count);
typedef uint16_t (*QXSQLVERSIONPROC)(void);

/* Entry k is ordinal k + 3 of a link. */
typedef struct SQLDRIVERTABLE {
    SQLDRVCONNECTPROC connect;   /* 3 */
    SQLDRVSENDPROC send;         /* 4 */
    SQLDRVEXECUTEPROC execute;   /* 5 */
    SQLDRVDESCRIBEPROC describe; /* 6 */
    SQLDRVFETCHPROC fetch;       /* 7 */
    SQLDRVGETDATAPROC getdata;   /* 8 */
    SQLDRVTABLEPROC table;       /* 9 */
    SQLDRVOPTIONPROC option;     /* 10 */
    SQLDRVERRORPROC error;       /* 11 */
    SQLDRVDEBUGPROC debug;       /* 12 */
    SQLDRVENDPROC end;           /* 13 */
    SQLDRVCOUNTPROC count;       /* 14 */
} SQLDRIVERTABLE;

/* A list of names the ODBC link fills: data sources (entry 20, through
 * FILESQLSOURCES with size = sizeof(SQLNAMELIST)) and the tables of a source
 * (entry 21, through FILESQLLIST). The caller gives entries and capacity;
 * the link sets count (entries filled) and total (names it had: more than
 * capacity means the rest were left out). Names are OEM. */
#define QXSQL_NAME_SIZE 129
typedef struct SQLNAMEENTRY {
    char name[QXSQL_NAME_SIZE];
    uint16_t system; /* tables: non-zero for a system table */
} SQLNAMEENTRY;

typedef struct SQLNAMELIST {
    SQLNAMEENTRY* entries;
    uint16_t capacity;
    uint16_t count;
    uint16_t total;
} SQLNAMELIST;

/* The far values of FILESQLCONNECT as the ODBC link reads them:
 *   v1 data source name, v2 character set (QXSQL_ANSI or QXSQL_OEM, 0 not
 *   stated), v3 user name ("?": v4 is a connect text), v4 password or connect
 *   text, v5 buffer count (read, unused), v6 buffer of QXSQL_COMPLETED_SIZE
 *   bytes for the completed connect text (or 0), v7 uint16_t* for the handle.
 * The flag is the prompt flag of the "?" form: with it a refused login
 * answers 167 so that the caller asks for a user name and password; no link
 * ever prompts by itself. FILESQLSETCONN's far value is the data source
 * name, its 16-bit value the character set. Bytes 10 to 13 of the session's
 * SQL state count the session's connections. */
#define QXSQL_STATE_SIZE 22
#define QXSQL_STATE_COUNT 10

#ifdef __cplusplus
}
#endif

#endif /* QX_SQLLINK_H */
