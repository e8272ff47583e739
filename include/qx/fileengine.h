// The file engine QXFILE30: sessions, file objects, fields and indexes, the
// definition file, number and date formats.
// Records live in memory only; every file format is written field by field.
#pragma once
#include <cstdint>
#include <string>

#include "qx/dmlvalue.h"
#include "qx/export.h"
#include "qx/hostcallbacks.h"
#include "qx/types.h"
#include "qx/util_cache.h"
#include "qx/util_list.h"

// The engine's own types stand in for those of the outside header qxfile.h.
#define QX_FILEENGINE_TYPES 1

extern "C" {

// ---------------------------------------------------------------------------
// Number and date formats.

struct NUMFORMAT {
    uint8_t flags;      // NF_* below
    uint8_t sign;       // 0 sign only when negative, ' ' fill in the sign's place, '+' always
    uint8_t int_digits;
    uint8_t dec_digits;
    uint8_t int_fill;   // ' ', '0', '*' or 0 (no fill)
    uint8_t dec_fill;
};

enum : uint8_t {
    NF_CURRENCY_AFTER = 0x01,
    NF_PARENTHESES = 0x02,
    NF_CURRENCY_BEFORE = 0x04,
    NF_CURRENCY_APART = 0x08,
    NF_PERCENT = 0x10,
    NF_THOUSANDS = 0x20,
    NF_BLANK_ZERO = 0x40,
    NF_EXPONENT = 0x80,
};

// The country's number separators and currency (9 bytes).
struct NUMSEPS {
    char decimal;
    char thousands;
    uint8_t currency_after;  // 0: symbol before the number
    char currency[6];        // zero-terminated
};

struct DATEFORMAT {
    uint8_t sep1;    // written after the first part (0: none)
    uint8_t sep2;    // written after the second part
    uint8_t month;   // bits 0-2 position, bit 3 day leading zero, bits 4-6 form, bit 7 month leading zero
    uint8_t year;    // bits 0-2 position, bits 4-7 digits (2 or 4)
    uint8_t tsep;    // time separator
    uint8_t tflags;  // DF_* below
};

enum : uint8_t {
    DF_SECONDS = 0x01,
    DF_THOUSANDTHS = 0x02,
    DF_TWELVE_HOUR = 0x04,
    DF_TIME = 0x08,
};

// Month and weekday names (279 bytes). Day number 0 modulo 7 is a Thursday.
struct DATENAMES {
    char month[13][11];  // "January" .. "December", "MMM"
    char short_month[13][4];
    char weekday[7][12];  // "Thursday" first
};

// ---------------------------------------------------------------------------
// Fields and indexes.

// Text formats of field definitions.
struct TEXTFORMAT {
    uint16_t length;
    uint8_t flags;  // TF_* below
    uint8_t count;  // elements (arrays of texts); 0 or 1 one element
};

enum : uint8_t {
    TF_LOWER = 0x01,
    TF_UPPER = 0x02,
    TF_CAPFIRST = 0x04,
    TF_CAPWORDS = 0x08,
    TF_LOGICAL = 0x10,
    TF_R = 0x20,
};

union FIELDFORMAT {
    TEXTFORMAT text;
    NUMFORMAT num;
    DATEFORMAT date;
    uint8_t raw[6];
};

// Attribute word of a field.
enum : uint16_t {
    FA_TEXT = 0x0001,
    FA_REAL = 0x0002,
    FA_INT16 = 0x0004,
    FA_INT32 = 0x0008,
    FA_DATE = 0x0010,
    FA_TIME = 0x0020,
    FA_TYPEMASK = 0x003F,
    FA_NOVALUE = 0x0040,
    FA_EXTERNAL = 0x0080,
    FA_CALCULATED = 0x0100,
    FA_VALIDATED = 0x0200,
    FA_INITIAL = 0x0400,
    FA_REQUIRED = 0x0800,
    FA_READONLY = 0x1000,
    FA_INDEXED = 0x2000,
    FA_UNIQUE = 0x4000,
    FA_DELETED = 0x8000,
};

// Field flags byte.
enum : uint8_t {
    FF_VIRTUAL = 0x01,
    FF_ASSIGNED = 0x02,  // the host's mark: an update assigns the field
    FF_STORED = 0x10,  // cleared whenever a value is stored
};

// Kinds of attached texts.
enum : uint16_t { TEXT_FRM = 0, TEXT_VAL = 1, TEXT_HLP = 2, TEXT_COM = 3 };

struct FIELDREF;
struct INDEXREC;
struct FILEOBJECT;

struct FIELDREC {
    LISTNODE link;
    char name[32];
    uint16_t state;  // 1 named, 3 defined, 7 prepared
    FILEOBJECT* file;
    INDEXREC* index;
    char* texts[4];  // FRM, VAL, HLP, COM
    uint8_t* stored_frm;
    void* compiled_frm;
    uint8_t* stored_val;
    void* compiled_val;
    FIELDREF* first_ref;
    uint16_t storage_size;
    uint32_t value_offset;
    uint8_t* value;
    FIELDFORMAT format;
    uint16_t attr;
    uint8_t flags;
    uint8_t display_width;
    uint8_t row;
    uint8_t column;
    uint8_t format_width;
    uint8_t height;
    uint8_t width;
    // Lengths of the stored forms.
    uint16_t stored_frm_len;
    uint16_t stored_val_len;
    // The element that the host's next assignment addresses and its views
    // show (text fields of several elements); the engine never touches it.
    uint8_t element;
};

struct FIELDREF {
    LISTNODE link;
    FIELDREC* field;
    FIELDREF* next_same;  // next reference of the same field
};

// Public description of a field (75 bytes).
#pragma pack(push, 1)
struct FIELDINFO {
    char name[31];
    uint16_t attr;
    uint8_t virt;
    uint8_t logical;
    char format[31];
    uint16_t row;
    uint16_t column;
    uint16_t display_width;
    uint16_t height;
    uint16_t width;
};
#pragma pack(pop)

// Index flags.
enum : uint16_t {
    IX_UNIQUE = 0x02,
    IX_BUILD = 0x04,
    IX_GIVEN = 0x08,
    IX_TEMPORARY = 0x10,
    IX_NOLOOKUP = 0x20,  // the host's mark: not to be used for lookups
};

struct INDEXREC {
    LISTNODE link;
    char name[32];
    uint16_t state;  // 1, 3 defined, 7 open
    FILEOBJECT* file;
    FIELDREC* key_field;  // null for an index on an expression
    uint16_t unique;      // 0x4000 when the key field is unique
    uint16_t number;      // key field's position, 1 to 999: the index file's extension
    char* key_field_name;
    char* key_text;
    char* filter_text;
    uint16_t flags;
    void* driver_handle;  // the open index file
    uint16_t key_width;   // bytes of the key slot, length word included
    uint32_t key_slot;    // offset of the slot in a record entry's key area
};

// ---------------------------------------------------------------------------
// Data file header, cursors and record entries.

struct DATAFILEHEADER {
    uint32_t free_head;
    uint32_t free_count;
    uint32_t sequence;
    uint32_t records;
    uint32_t blocks;
    uint16_t block_size;
    uint16_t reserved;
    uint8_t passwords[33];
    uint16_t version;
};

struct RECENTRY;

struct CURSORREC {
    LISTNODE link;
    FILEOBJECT* file;
    int32_t record_id;  // 0x80000000 no record
    RECENTRY* entry;
    uint16_t flags;
};

struct RECENTRY {
    LISTNODE link;
    FILEOBJECT* file;
    uint16_t users;
    int32_t record_id;
    void* image;
    uint16_t flags;  // 0x0100 locked, 0x0200 new, 0x0400 watched, 0x0800 initial values, 0x1000 marked
    uint32_t lock_id;
    uint32_t watch_id;
    uint16_t lock_count;
    uint16_t watch_count;
};

inline constexpr int32_t FE_NO_RECORD = INT32_MIN;

// ---------------------------------------------------------------------------
// Sessions and file objects.

// The table of storage operations serving one kind of file; slot n is
// slot[n] (1 to 71), a null slot an operation the kind does not have. The
// slots are named, and reached typed, through qx/fe_driver.h.
struct FILEDRIVER {
    QXFARPROC slot[72];
    QXFARPROC slot58b;
};

struct FILESESSION {
    void* cache;  // BLOCKCACHE
    BEFOPENCALLBACK before_open;
    OPENFAILCALLBACK open_failed;
    AFTOPENCALLBACK after_open;
    AFTCLOSCALLBACK after_close;
    OLESAVECALLBACK object_save;
    OLECLOSECALLBACK object_close;
    OLEDELETECALLBACK object_delete;
    OLECHUCKOUTCALLBACK object_discard;
    char logic_chars[18];
    DATEFORMAT* date_format;
    NUMFORMAT* num_format;
    NUMSEPS seps;
    FIELDNAMECALLBACK field_name;
    ISLOCALCALLBACK is_local;
    CRUNCHABLE crunchable;
    CRNCHCALLBACK crunch;
    UNCRNCHCALLBACK uncrunch;
    SCANFIELDCALLBACK scan;
    EVALCALLBACK evaluate;
    VALCALLBACK validate;
    RECLOCKCALLBACK record_lock;
    SYSLOCKFCALLBACK update_busy;
    SYSLOCKSCALLBACK update_done;
    SYSLOCKFCALLBACK file_check_busy;
    SYSLOCKSCALLBACK file_check_done;
    DUPINUINDEXCALLBACK duplicate_key;
    QXFARPROC dbase_index;
    INDEXOPENCALLBACK index_open;
    PARSETREECALLBACK parse;
    PARSETREEFREECALLBACK parse_free;
    uint32_t* client_ptr;  // points at client
    DATENAMES date_names;
    uint8_t sql_state[22];
    char error_text[256];
    FILESESSION* self;
    uint32_t user;
    uint16_t cache_word;
    uint16_t heap;
    LISTHEAD files;
    uint16_t handle_limit;
    uint16_t handle_count;
    uint32_t client;
    // Records read are decoded field by field as the fields are used.
    uint16_t decode_on_use;
};

// File object states and modes.
enum : uint8_t { FS_NAMED = 1, FS_DEFINED = 3, FS_READY = 7, FS_RECORDS = 4 };
enum : uint8_t { DM_CLOSED = 1, DM_OPEN = 2 };

// Share flags.
enum : uint16_t {
    SH_WRITE = 0x01,
    SH_EXCLUSIVE = 0x02,
    SH_DENYWRITE = 0x04,
    SH_DELETE = 0x08,
    SH_DBASE = 0x10,
    SH_SQL = 0x20,
    SH_LOCAL = 0x40,
    SH_FIXED = 0x80,
};

// The data file as the block cache sees it (handle 0xFFFF when closed).
typedef CACHEDFILE FEDATAFILE;

// The host's area of a file object: marks, counters and the record selection
// state of the main program and its query library. The engine clears it with
// the object and never touches it otherwise.

// A selection range: the key field and its bounds, filled from a condition.
struct SELRANGE {
    FIELDREC* key_field;  // null while the range is empty
    DMLVALUE lower;       // bounds of the key field's kind; a text bound points at its key text
    DMLVALUE upper;
    uint16_t bits;  // comparisons taken: 1 =, 16 >, 32 >=, 64 <, 128 <=, 256 LIKE
    uint8_t lower_key_length;
    char lower_key[32];  // at most 31 key characters and a terminator
    uint8_t upper_key_length;
    char upper_key[32];
};

// The link of a joined file: the index whose key field serves the link, that
// field, and the field of the other file it is compared with.
struct SELLINK {
    INDEXREC* index;
    FIELDREC* field;
    FIELDREC* other_field;
};

struct FILEHOSTAREA {
    uint8_t query;                // FHQ_*
    uint8_t reference;            // FHR_*
    uint32_t query_counts[3];     // the query evaluator's counters
    uint16_t query_count16;
    uint8_t interp_flags;         // FHI_*
    uint8_t dde;                  // FHD_*
    uint8_t condition;            // nonzero while a selection condition applies
    SELRANGE range;               // filled by a condition scan without flags
    SELLINK link;                 // link fields of a joined file
    SELRANGE join_range;          // filled by a scan that also links files
    // The main program's file layer.
    uint16_t open_flags;          // FHO_*
    uint8_t layer_flags;          // FHL_*
    uint8_t saved_share;          // share flags kept while FHL_SHARE_SAVED is set
    void* objects_store;          // the store of embedded objects, or null
    // The output lists' ON clause: the record current at its last print (0 none).
    int32_t on_record;
    // Usage marks of the open forms (1 window form, 2 report form, 4 written
    // by a window form outside detail blocks).
    uint16_t form_usage;
    // The external field SHOW and the image window show (a field of the file).
    FIELDREC* shown_external;
};

enum : uint8_t {
    FHQ_USED = 0x01,        // the query-use mark
    FHQ_SECOND = 0x02,      // the query evaluator's second mark
    FHR_REFERENCED = 0x01,  // a bound text refers to a field of the file
    FHI_FOUND = 0x10,
    FHI_END = 0x20,              // end of file
    FHD_SELECTION_LINKS = 0x01,  // DDE links on the selection
    FHD_RECORD_LINKS = 0x02,     // DDE links on records
};

// Open flags and layer flags of the file layer.
enum : uint16_t {
    FHO_READ = 0x0001,          // rights left by the password check
    FHO_WRITE = 0x0002,
    FHO_FULL = 0x0004,
    FHO_RIGHTS = 0x0007,
    FHO_INDEX_FAILED = 0x0040,  // an index could not be opened
    FHO_DEF_CHANGED = 0x0400,   // the definition differs from its file
    FHO_SHOWS_NEW = 0x2000,     // empty when opened: shows a new blank record
};
enum : uint8_t {
    FHL_FORM = 0x01,         // used by the window's form
    FHL_REPORT_FORM = 0x02,  // used by the report form
    FHL_REFRESH = 0x04,      // refreshed automatically
    FHL_SHARE_SAVED = 0x08,  // saved_share holds the share flags to restore
};

struct FILEOBJECT {
    LISTNODE link;
    char name[32];
    char* base_name;
    char* directory;
    char* open_text;
    char* qualifier;
    uint8_t state;
    uint8_t data_mode;
    FILESESSION* session;
    LISTHEAD* session_list;
    uint16_t heap;
    uint16_t access;
    struct {
        FILESESSION* session;
        uint16_t heap;
    } driver_context;
    LISTHEAD dbase_list;
    LISTHEAD fields;
    LISTHEAD indexes;
    LISTHEAD refs;
    LISTHEAD cursors;
    LISTHEAD entries;
    uint32_t prepared_fields;
    uint32_t open_indexes;
    uint32_t expression_indexes;
    uint16_t share;
    INDEXREC* current_index;
    CURSORREC* current_cursor;
    void* driver_state;
    FIELDREC* storage_first;
    uint32_t live_fields;
    uint32_t live_refs;
    uint8_t* two_bytes;
    void* compiled;
    uint16_t layout_flags;
    uint16_t copy_word;
    FEDATAFILE data_file;
    uint16_t next_row;
    int32_t current_record;
    int32_t storage_position;
    DATAFILEHEADER header;
    uint16_t header_dirty;
    uint16_t version;  // format version as opened
    void* driver_work[4];
    int32_t lock_file_id;
    int16_t created_mark;
    FIELDREC* first_virtual;
    RECENTRY* spare_entry;
    uint32_t image_size;
    void* spare_image;
    uint32_t change_count;
    int32_t provisional_id;
    FIELDREC* first_deleted;
    uint16_t preset_block_size;
    FILEDRIVER* driver;
    uint16_t layout_word;
    void* current_image;
    FILEHOSTAREA host;  // the host's; the engine never touches it
    // Behind every record image: the bytes of the record read into it, whose
    // fields are decoded when first used (0: records are decoded at once).
    // Only in sessions of the named interface (decode_on_use), whose callers
    // read values through its functions, never through `value` directly.
    uint32_t raw_offset;
    uint32_t raw_capacity;
};

// Companion file kinds.
enum : int16_t {
    FK_NONE = 0,
    FK_QXF = -7,
    FK_QXD = -6,
    FK_QXO = -5,
    FK_DBF = -4,
    FK_DBD = -3,
    FK_MDX = -2,
    FK_NDX = -1,
};

// Procedures handed to the definition reader and freer.
typedef uint16_t (*DEFINEFIELDPROC)(FILEOBJECT* file, FIELDINFO* info, char** texts, FIELDREC** out);
typedef uint16_t (*DEFINEINDEXPROC)(FILEOBJECT* file, const char* key_field, const char* key_text,
                                    const char* name, const char* filter, uint16_t unique,
                                    uint16_t given, uint16_t build, INDEXREC** out);
typedef uint16_t (*ADDREFPROC)(FILEOBJECT* file, const char* name, FIELDREF** out);
typedef uint16_t (*EXTRALINEPROC)(FILEOBJECT* file, const char* line);
typedef uint16_t (*REMOVEFIELDPROC)(FIELDREC* field);
typedef uint16_t (*REMOVEINDEXPROC)(INDEXREC* index);
typedef uint16_t (*REMOVEREFPROC)(FIELDREF* ref);
typedef uint16_t (*REMOVEEXTRAPROC)(FILEOBJECT* file, LISTNODE* node);
// Reads one line of an open text file (0, 1 too long, 0xFFFE not text).
typedef uint16_t (*READLINEPROC)(void* textfile, char* buffer, uint16_t size, uint16_t* length);

// ---------------------------------------------------------------------------
// Exports (ordinals in brackets).

QX_EXPORT uint16_t QXFILEVERSION(LIBVERSIONRECORD* rec);  // 700

// Sessions and file objects.
QX_EXPORT uint16_t FILENEWOBJ(FILESESSION* session, const char* name, const char* alias,
                               const char* open_text, uint16_t heap, LISTHEAD* list,
                               FILEOBJECT** out, uint16_t flags);                     // 3
QX_EXPORT uint16_t FILEFREEOBJ(FILEOBJECT* file);                                     // 4
QX_EXPORT uint16_t FILENEWFIELD(FILEOBJECT* file, const char* name, FIELDREC** out);  // 5
QX_EXPORT uint16_t FILEFREEFIELD(FIELDREC* field);                                    // 6
QX_EXPORT uint16_t FILENEWINDEX(FILEOBJECT* file, const char* name, INDEXREC** out);  // 7
QX_EXPORT uint16_t FILEFREEINDEX(INDEXREC* index);                                    // 8
QX_EXPORT uint16_t FILEDEFAULTEXT(FILEOBJECT* file, char* out);                       // 124

// Definition file.
QX_EXPORT uint16_t FILEREADDEF(FILEOBJECT* file, DEFINEFIELDPROC define_field,
                                DEFINEINDEXPROC define_index, ADDREFPROC add_ref,
                                EXTRALINEPROC extra_line);  // 20
QX_EXPORT uint16_t FILEFREEDEF(FILEOBJECT* file, REMOVEFIELDPROC remove_field,
                                REMOVEINDEXPROC remove_index, REMOVEREFPROC remove_ref,
                                REMOVEEXTRAPROC remove_extra);  // 21
QX_EXPORT uint16_t FILEREADFIELDLINE(FILEOBJECT* file, DEFINEFIELDPROC define_field,
                                      DEFINEINDEXPROC define_index, READLINEPROC read_line,
                                      void* textfile, char* line);  // 22
QX_EXPORT uint16_t FILEWRITEDEF(FILEOBJECT* file, uint16_t omit_deleted);  // 23
QX_EXPORT uint16_t FILEWRITEDEFAS(FILEOBJECT* file, uint16_t omit_deleted, const char* name,
                                   const char* base_name, const char* directory);  // 24
QX_EXPORT uint16_t FILEFIELDDEFLINE(char* out, FIELDREC* field, char column_sep, char code_sep,
                                     const NUMSEPS* seps);  // 25
QX_EXPORT uint16_t FILETEXTKINDNAME(uint16_t kind, char* out);  // 26

// Field and index definitions.
QX_EXPORT uint16_t FILEDEFINEFIELD(FILEOBJECT* file, FIELDINFO* info, char** texts,
                                    FIELDREC** out);                                      // 30
QX_EXPORT uint16_t FILEREMOVEFIELD(FIELDREC* field);                                      // 31
QX_EXPORT uint16_t FILEADDFIELDREF(FILEOBJECT* file, const char* name, FIELDREF** out);   // 32
QX_EXPORT uint16_t FILEDROPFIELDREF(FIELDREC* field);                                     // 33
QX_EXPORT uint16_t FILEFREEFIELDREF(FIELDREF* ref);                                       // 34
QX_EXPORT uint16_t FILEFREEFIELDREFS(FILEOBJECT* file);                                   // 35
QX_EXPORT uint16_t FILEPREPFIELD(FIELDREC* field);                                        // 36
QX_EXPORT uint16_t FILEUNPREPFIELD(FIELDREC* field);                                      // 37
QX_EXPORT uint16_t FILESYNCFIELDTEXTS(FIELDREC* field);                                   // 48
QX_EXPORT uint16_t FILEFIELDWIDTH(FIELDREC* field, uint16_t* width);                      // 49
QX_EXPORT uint16_t FILEFIELDSIZE(FIELDREC* field);                                        // 50
// name: a buffer of at least max + 1 (at most 31) bytes; a repaired name is written back.
QX_EXPORT uint16_t FILECHECKFIELDNAME(FILEOBJECT* file, char* name, uint16_t max, uint16_t repair);  // 51
QX_EXPORT uint16_t FILEDEFINEINDEX(FILEOBJECT* file, const char* key_field, const char* key_text,
                                    const char* name, const char* filter, uint16_t unique,
                                    uint16_t given, uint16_t build, INDEXREC** out);  // 60
QX_EXPORT uint16_t FILEDROPINDEX(INDEXREC* index);                                    // 61
QX_EXPORT uint16_t FILEOPENINDEX(INDEXREC* index);                                    // 62
QX_EXPORT uint16_t FILECLOSEINDEX(INDEXREC* index);                                   // 63
QX_EXPORT uint16_t FILEPREPFIELDS(FILEOBJECT* file);                                  // 120
QX_EXPORT uint16_t FILEUNPREPFIELDS(FILEOBJECT* file);                                // 121
QX_EXPORT uint16_t FILEINFOFIELD(uintptr_t field_handle, FIELDINFO* info);            // 319

// Number and date formats.
QX_EXPORT uint16_t FILENFORMTEXT(const NUMFORMAT* fmt, const NUMSEPS* seps, char* out);       // 220
QX_EXPORT uint16_t FILEPARSENFORM(const char* text, NUMFORMAT* out);                           // 222
QX_EXPORT uint16_t FILEFORMATNUMBER(double value, const NUMFORMAT* fmt, const NUMSEPS* seps,
                                     char* out);                                               // 223
QX_EXPORT uint16_t FILEDFORMTEXT(const DATEFORMAT* fmt, char* out);                            // 224
QX_EXPORT uint16_t FILEPARSEDFORM(const char* text, DATEFORMAT* out);                          // 225
QX_EXPORT uint16_t FILEPARSETIME(const char* text, const DATEFORMAT* fmt, const DATENAMES* names,
                                  int32_t* out, uint16_t kind);                                // 226
QX_EXPORT int32_t FILEDATETODAYS(int32_t* out, const uint16_t* parts);                        // 227
QX_EXPORT uint16_t FILEFORMATDATE(int32_t value, const DATEFORMAT* fmt, const DATENAMES* names,
                                   const NUMSEPS* seps, char* out);                            // 228
QX_EXPORT uint16_t FILEDFORMWIDTH(const DATEFORMAT* fmt, const DATENAMES* names, uint16_t* width);  // 229
QX_EXPORT uint16_t FILEDAYSTODATE(const int32_t* days, uint16_t* parts);                      // 230
QX_EXPORT int32_t FILETIMETOMS(int32_t* out, const uint16_t* parts);                          // 231
QX_EXPORT uint16_t FILEMSTOTIME(const int32_t* value, uint16_t* parts);                       // 232
QX_EXPORT uint16_t FILEGETTIME(int32_t* out);                                                 // 240
QX_EXPORT uint16_t FILESETTIME(const int32_t* value);                                         // 241
QX_EXPORT uint16_t FILEGETDATE(int32_t* out);                                                 // 242
QX_EXPORT uint16_t FILESETDATE(const int32_t* days);                                          // 243

}  // extern "C"

// ---------------------------------------------------------------------------
// Engine defaults shared with the libraries above it.
#define QXFE_API __attribute__((visibility("default")))
namespace qx::fe {
// '.', ',', before, "$".
QXFE_API const NUMSEPS& default_seps();
// The built-in date names (month six is "June").
QXFE_API const DATENAMES& default_date_names();
// "  2C" and the built-in time format.
QXFE_API DATEFORMAT default_date_format();
QXFE_API DATEFORMAT default_time_format();
// A session with its own heap, the built-in formats, names and logic
// characters and an empty file list; the host fills the callback slots.
QXFE_API uint16_t session_create(FILESESSION** out);
QXFE_API void session_destroy(FILESESSION* session);
// Name of a companion file of a file object: kind 0 no extension, 1 to 999
// an index file, FK_* the others.
QXFE_API std::string companion_name(const FILEOBJECT* file, int kind);
// What FILEINFOFIELD fills, from the field itself.
QXFE_API uint16_t field_info(FIELDREC* field, FIELDINFO* info);
// Whether the session's cache keeps the blocks of records read on their own
// after their pages have gone: a query run reads the same records again (a
// join's probes, a sorted query's fetches). Off gives the memory back.
// Returns whether it was on before.
QXFE_API bool keep_record_blocks(FILESESSION* session, bool on);
}  // namespace qx::fe
