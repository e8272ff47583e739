// The form library QXFORM30: form contexts, forms, pages, objects, data
// objects, detail blocks, links, undo and the host procedures the library
// calls. The records live in memory only (the form file layout is written
// field by field elsewhere); pointers and host values are native width.
//
// Coordinates inside the library are unsigned thousandths of an inch
// ("units"), at most 32000; rectangles are left, top, right, bottom with
// right and bottom inclusive. A left edge above 32000 marks an empty
// rectangle.
#pragma once
#include <cstdint>

#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/gdi.h"
#include "qxplat/wintypes.h"

extern "C" {

struct FORMCONTEXT;
struct FORMHEAD;
struct FORMRECORD;
struct PAGERECORD;
struct FORMOBJECT;
struct DATAOBJECT;
struct DETAILBLOCK;
struct SBARRECORD;
struct FILELINK;

// A rectangle of four 16-bit values.
struct FORMRECT {
    uint16_t left, top, right, bottom;
};

// --- Host procedures -------------------------------------------------------

// Generic procedure value of the callback slots.
typedef void (*FORMPROC)(void);

// Slot 1: the value a data object or scroll-bar record shows.
typedef uint16_t (*FORMGETDATAPROC)(void* object, void* host_area, uint16_t type, uint16_t data_flags,
                                    void** value, uint16_t* word, uint16_t* flag_word, uint32_t host_data);
// Slot 2: draws a text box's value for the host (rectangle: four values in
// the context's units).
typedef uint16_t (*FORMOWNERDRAWPROC)(qxplat::HDC dc, const FORMRECT* rect, void* value, uint16_t flag_word,
                                      uint32_t host_data);
// Slot 3: told of every record created (1), dropped (2), renamed from a file
// (4), asked about a name (16) or asked to write a form as a program (32); a
// non-zero answer refuses.
typedef uint16_t (*FORMOBJNOTIFYPROC)(FORMHEAD* record, const char* name, uint16_t operation, uint16_t type);
// The stream procedures FWRITE and FREAD as host procedures receive them.
typedef uint16_t (*FORMSTREAMPROC)(void* stream, void* buffer, uint16_t count);
// Slot 4: writes (mode 1) or reads (mode 2) the host's data of a record in a
// form file; -1 in mode 1: nothing to store.
typedef int16_t (*FORMHOSTDATAPROC)(FORMSTREAMPROC proc, void* stream, FORMHEAD* record, uint16_t mode,
                                    uint32_t user_data);
// The form's get-info procedure: (form, object or null, object type or
// render flags, formula text or null, file list or null, query).
typedef uint16_t (*FORMGETINFOPROC)(FORMRECORD* form, FORMHEAD* object, uint16_t type, const char* text,
                                    LISTHEAD* list, uint16_t query);
// The file lookup of SETFORMFILES: (name, directory buffer, file flags,
// buffer size, host value); 0 copies, 15 skips the name, 14 does not fit.
typedef uint16_t (*SETFILEPROC)(const char* name, char* buffer, uint16_t* file_flags, uint16_t size, void* host);
// Walkers.
typedef uint16_t (*FORMDATAPROC)(DATAOBJECT* object, void* host_area, uint16_t type, uint16_t data_flags,
                                 void* host);
typedef uint16_t (*FORMFILEPROC)(const char* name, const char* directory, uint16_t file_flags, void* host);
typedef uint16_t (*LINKFILEPROC)(const char* name, uint16_t tag, uint16_t host1, uint16_t host2);
typedef uint16_t (*SETLINKPROC)(FILELINK* link, void* host);

// --- Fonts -----------------------------------------------------------------

// A node of a font list of GETFONTLIST (keyed by the face name).
struct FONTLISTENTRY {
    LISTNODE link;
    char face[32];
    uint8_t pitch_family;
    uint8_t charset;
    uint16_t point_size;
    uint8_t device;    // 1: the face came from the given device (the flag a form keeps)
    uint8_t truetype;  // 1: a TrueType face
};

// A node of a form's font table; objects store its position (255: none).
struct FORMFONT {
    LISTNODE link;
    uint16_t type;  // 15
    char face[32];
    uint8_t pitch_family;
    uint8_t charset;
    uint8_t outline;  // the entry's flag byte, 0 or 1
};

// A styled-line value of a text box (flag word 0x0010): lines, each with
// its flags and text, and a chain of indents in blanks. Inside a text the
// characters 1, 2 and 3 toggle underline, bold and italic.
struct STYLEDLINE {
    STYLEDLINE* next;
    uint8_t flags;  // 0x08 next indent from here, 0x10 underlined, 0x20 bold, 0x40 italic
    char text[1];   // NUL-terminated, OEM
};
struct STYLEDINDENT {
    STYLEDINDENT* next;
    uint16_t blanks;
};
struct STYLEDTEXT {
    STYLEDLINE* first;
    STYLEDINDENT* indents;
};

// --- Form context ----------------------------------------------------------

struct FORMCONTEXT {
    FORMGETDATAPROC get_data;       // slot 1
    FORMOWNERDRAWPROC owner_draw;   // slot 2
    FORMOBJNOTIFYPROC notify;       // slot 3
    FORMHOSTDATAPROC host_data;     // slot 4
    uint16_t field_extra;           // bytes appended to every new data object for the host
    uint16_t ppi_x, ppi_y;          // resolution of unit mode 2 and of all pixel work
    uint16_t unit_mode;             // 1 units, 2 pixels, 3 inches, 4 millimetres
    uint16_t dmode;                 // display-mode options of new objects
    qxplat::HPALETTE palette;       // the host's logical palette
    FONTLISTENTRY font;             // current font (face, pitch and family, character set, flag)
    uint16_t point_size;            // at most 255
    uint8_t pen, paper, outline;    // palette indices
    uint8_t line_style;             // 0-20
    uint8_t pattern;                // 0-15
    uint8_t text_attr;              // 0x01 bold, 0x02 italic, 0x04 underline
    uint8_t alignment;              // 1 left, 2 centred, 4 right
    uint8_t step;                   // 0-20
    uint16_t section1, section2;    // section pair of rectangles
};

// --- Records ---------------------------------------------------------------

// Object types.
enum : uint16_t {
    FT_FORM = 1,
    FT_PAGE = 2,
    FT_RECTANGLE = 3,
    FT_ELLIPSE = 4,
    FT_LINE = 5,
    FT_IMAGE = 6,
    FT_LABEL = 7,
    FT_OPTION = 8,
    FT_CHECK = 9,
    FT_COMMAND = 10,
    FT_TEXTBOX = 11,
    FT_LINK = 14,
    FT_FONT = 15,
    FT_FILE = 16,
    FT_DETAIL = 17,
    FT_LIST = 18,
    FT_COMBO = 19,
    FT_SBAR = 0xFF00,
};

// Head flags.
enum : uint8_t {
    FH1_SELECTED = 0x01,
    FH1_HOSTEXTRA = 0x02,
    FH1_COPYMARK = 0x04,
    FH1_COMBOSTATE = 0x08,
    FH1_USERCHANGED = 0x10,
    FH1_NONOTIFY = 0x20,
    FH2_RANKING = 0x10,
    FH2_DATA = 0x40,
    FH2_SHARED = 0x80,
};

// The head every record handed out as an object begins with.
struct FORMHEAD {
    LISTNODE link;       // next and previous in the list that holds the record
    char* name;          // up to 30 characters, or null
    PAGERECORD* page;    // the page that holds it; a page itself; a form: its current page
    void* data;          // attached data: a label's text, a data object's formula
    uint32_t user_data;  // the host's value
    uint8_t flags1;
    uint8_t flags2;
    uint16_t type;
    uint16_t name_len;
    uint32_t serial;  // identity of the record within its form (undo finds objects by it)
};

struct FORMRECORD : FORMHEAD {
    LISTHEAD pages;   // PAGERECORD
    LISTHEAD files;   // FORMFILEENTRY
    LISTHEAD links;   // FILELINK
    LISTHEAD fonts;   // FORMFONT
    LISTHEAD blocks;  // DETAILBLOCK
    LISTHEAD undo;    // UNDOSTEP, oldest first
    FORMGETINFOPROC get_info;
    uint16_t undo_limit;  // 0-10
    SUBHEAP heap;         // the form's own sub-heap
    uint16_t env;         // 0x0001 automatic numbering, 0x0002 automatic link clean-up
    uint16_t event_msg;
    uintptr_t create_data;
    uintptr_t extra_data;
    char form_name[79];
    uint16_t flags;        // 0x0001 report, 0x0002 restricted, 0x0004 no objects drawn, 0x0008 modified
    uint32_t next_serial;  // the next record identity
};

enum : uint16_t {
    FF_REPORT = 0x0001,
    FF_RESTRICTED = 0x0002,
    FF_NOOBJECTS = 0x0004,
    FF_MODIFIED = 0x0008,
    FENV_AUTONUMBER = 0x0001,
    FENV_AUTOLINKS = 0x0002,
};

struct PAGERECORD : FORMHEAD {
    LISTHEAD objects;         // drawing order, back to front
    FORMRECT redraw;          // left above 31999: empty
    FORMRECT selection;       // left above 32000: none
    FORMRECORD* form;
    LISTHEAD sbars;           // SBARRECORD
    uint8_t ranking[6];       // class numbers in drawing order (with FH2_RANKING)
    uint16_t coverage_flags;  // render flags the coverage list was built with
    LISTHEAD coverage;        // pieces left visible, kept by the renderer
    void* coverage_cursor;
    qxplat::PALETTEENTRY palette[256];
    uint16_t width, height;   // last coordinates across and down
    char page_name[16];
    uint8_t background;       // 0x01: a background colour of its own
    uint8_t bg_colour;
    uint8_t refresh;          // 0 or 1
};

// Every object of a page.
struct FORMOBJECT : FORMHEAD {
    FORMRECT rect;  // a line: its two end points, unordered
    uint16_t dmode;
};

// Rectangles (3) and ellipses (4); an ellipse has no sections.
struct SHAPEOBJECT : FORMOBJECT {
    uint8_t pen, paper, outline, line_style, pattern, step;
    uint16_t section1, section2;
};

struct LINEOBJECT : FORMOBJECT {
    uint8_t pen, paper;
    uint8_t width;  // 0-20
};

// The text is the head's attached data (at most 4000 characters).
struct LABELOBJECT : FORMOBJECT {
    uint8_t pen, paper;
    uint8_t font;        // into the form's font table; 255 none
    uint8_t ref_offset;  // pixels from the top to the reference point; 255: measure
    uint16_t point_size;
    uint16_t text_len;
    uint8_t attr, alignment;
};

struct IMAGEOBJECT : FORMOBJECT {
    uint16_t image;  // the image library's handle; 0 when none is loaded
    uint16_t pic_width, pic_height;
    char file[13];
    uint8_t bits;       // bits per pixel; 1 without a picture, 0 for a metafile
    uint8_t is_bitmap;  // 1 for a bitmap or no picture, 0 for a metafile
    uint16_t image_options;
    char directory[67];
};

// The combo edit extension of a combo box.
struct COMBOEDIT {
    char* text;  // 256 bytes, made on first need
    uint16_t first_visible;
    uint16_t sel_start, sel_end;
    uint16_t caret;
};

// The list extension of list and combo boxes.
struct LISTEXT {
    uint16_t flags;        // 0x0001 sorted, 0x0002 multiple, 0x0004 headings, 0x0010 sideways, 0x2000/0x4000/0x8000 source
    uint16_t columns;      // 1-99
    uint16_t value_column; // 1..columns
    uint16_t* col_words;   // one word per column: width in bits 0-12, flags in 13-15
    LISTHEAD* headings;
    LISTHEAD* src_fields;
    char src_file[31];
    char src_order[31];
    LISTHEAD* items;       // column texts, item after item
    uint16_t visible_rows;
    uint16_t row_height;
    void* row_index;
    uint16_t index_capacity;
    uint16_t item_count;
};

// Data objects: option buttons, check boxes, command buttons, text boxes,
// list boxes and combo boxes. The formula is the head's attached data; the
// host's extra bytes (FH1_HOSTEXTRA) follow the record.
struct DATAOBJECT : FORMOBJECT {
    uint8_t pen, paper, outline, alignment;
    uint16_t data_number;
    uint16_t block_number;
    uint16_t data_flags;
    uint8_t font, attr;
    uint16_t point_size;
    uint16_t formula_len;
    char* field_name;  // name block: field name, NUL, file name, NUL
    char* file_name;   // into the name block
    int16_t element;   // -1 none
    uint8_t str_len;
    uint32_t value;
    char* string;
    // list and combo boxes
    uint8_t state, pressed;
    uint16_t top_index;
    LISTEXT* listext;
    uint16_t selection, current;
    void* sel_array;
    uint16_t anchor;
    uint16_t combo_style;  // 0x0001 simple, 0x0002 drop-down, 0x0004 drop-down list
    COMBOEDIT* combo_edit;
    uint16_t extra_bytes;  // the host's bytes after the record
};

enum : uint16_t {
    DF_HOSTBITS = 0x1FF7,
    DF_SINGLELINE = 0x0008,
    DF_MEMBER = 0x2000,
    DF_MASTER = 0x4000,
    DF_INSTANCE = 0x8000,
};

struct DETAILBLOCK : FORMHEAD {
    uint16_t number;
    uint16_t parent;
    uint16_t per_copy;
    uint16_t rows, columns;
    uint16_t row_offset, col_offset;
    uint16_t flags;
    uint16_t sbar_offset;
    LISTHEAD* links;  // FILELINK, or null
    char sort[62];
};

enum : uint16_t {
    DB_BARLEFT = 0x0001,
    DB_BARRIGHT = 0x0002,
    DB_ACROSS = 0x0004,
    DB_DESCENDING = 0x0010,
    DB_NESTNUMBER = 0x0040,
    DB_CHANGED = 0x2000,
    DB_FROZEN = 0x4000,
    DB_VISITED = 0x8000,
};

struct SBARRECORD : FORMHEAD {
    FORMRECT rect;  // left above 32000: not placed
    uint16_t style;
    uint32_t range;     // 0xFFFFFFFF: unbounded
    uint32_t position;
    uint32_t host_data;
    uint16_t block, instance;
    uint16_t button_height;
};

struct FORMFILEENTRY {
    LISTNODE link;
    uint16_t type;  // 16
    char directory[68];
    char name[32];
    uint16_t file_flags;
};

struct FILELINK {
    LISTNODE link;
    uint16_t type;  // 14
    char field1[32];
    char file1[32];
    uint16_t block1;
    char field2[32];
    char file2[32];
    uint16_t block2;
    uint16_t flags;
};

// A node of the keyed file lists handed to the get-info procedure.
struct FORMFILEKEY {
    LISTNODE link;
    char name[32];
    uint16_t tag;  // 0 the level's own file, else the number of the block it stands for
};
// Node size and flags of such a list.
enum : uint16_t {
    FORMFILEKEY_NODE = sizeof(FORMFILEKEY),
    FORMFILEKEY_FLAGS = LIST_KEYED | LIST_KIND_NATIONAL | LIST_ZEROFILL,
};

struct UNDOSTEP {
    LISTNODE link;
    PAGERECORD* page;
    void* first;  // the chain of snapshots, in drawing order
    uint16_t kind;
    uint16_t open;  // the kind it was opened with while the host keeps it open
    uint32_t page_serial;
};

// The parameter block of ADDOBJECT and MODIFYOBJECT.
struct ADDOBJPARAMS {
    const char* text;   // label text, field name, image file name
    uint16_t word1;     // data objects: element number
    uint16_t word2;     // images: options; labels: placement; data objects: data number
    FORMOBJECT* object; // receives the new object
};

// --- Exports ---------------------------------------------------------------

// Context, units and current attributes.
FORMCONTEXT* GETFORMCONTEXT(const FORMCONTEXT* tmpl, SUBHEAP heap);
uint16_t RELEASEFORMCONTEXT(FORMCONTEXT* ctx);
uint16_t SETFORMCALLBACK(FORMCONTEXT* ctx, FORMPROC proc, uint16_t slot);
FORMPROC GETFORMCALLBACK(const FORMCONTEXT* ctx, uint16_t slot);
uint16_t SETFIELDEXTRA(FORMCONTEXT* ctx, uint16_t bytes);
uint16_t GETFIELDEXTRA(const FORMCONTEXT* ctx);
uint16_t SETFORMASPECT(FORMCONTEXT* ctx, uint16_t ppi_x, uint16_t ppi_y);
uint16_t GETFORMASPECT(const FORMCONTEXT* ctx, uint16_t* ppi_x, uint16_t* ppi_y);
uint16_t SETFORMUNITS(FORMCONTEXT* ctx, uint16_t mode);
uint16_t GETFORMUNITS(const FORMCONTEXT* ctx, uint16_t* mode);
uint16_t SETFORMPALETTE(FORMCONTEXT* ctx, qxplat::HPALETTE palette);
uint16_t SETFORMFONT(FORMCONTEXT* ctx, PAGERECORD* page, const FONTLISTENTRY* font, uint16_t size);
uint16_t GETFORMFONT(const FORMCONTEXT* ctx, FONTLISTENTRY* font, uint16_t* size);
uint16_t SETFORMDMODE(FORMCONTEXT* ctx, PAGERECORD* page, uint32_t request);
uint32_t GETFORMDMODE(const FORMCONTEXT* ctx);
uint16_t SETFORMPEN(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t index);
uint16_t SETFORMPAPER(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t index);
uint16_t SETFORMOUTLINE(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t index);
uint16_t GETFORMPEN(const FORMCONTEXT* ctx, uint16_t* out);
uint16_t GETFORMPAPER(const FORMCONTEXT* ctx, uint16_t* out);
uint16_t GETFORMOUTLINE(const FORMCONTEXT* ctx, uint16_t* out);
uint16_t SETFORMPATTERN(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t pattern);
uint16_t SETFORMLINE(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t style);
uint16_t SETFORMSTEP(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t step);
uint16_t GETFORMPATTERN(const FORMCONTEXT* ctx, uint16_t* out);
uint16_t GETFORMLINE(const FORMCONTEXT* ctx, uint16_t* out);
uint16_t GETFORMSTEP(const FORMCONTEXT* ctx, uint16_t* out);
uint16_t SETFORMSECTION(FORMCONTEXT* ctx, PAGERECORD* page, int16_t value1, int16_t value2);
uint16_t GETFORMSECTION(const FORMCONTEXT* ctx, uint16_t* value1, uint16_t* value2);
uint16_t SETFORMTEXTATTR(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t request);
uint16_t GETFORMTEXTATTR(const FORMCONTEXT* ctx);
uint16_t XTOUNIT(const FORMCONTEXT* ctx, uint16_t value);
uint16_t YTOUNIT(const FORMCONTEXT* ctx, uint16_t value);
uint16_t UNITTOX(const FORMCONTEXT* ctx, uint16_t value);
uint16_t UNITTOY(const FORMCONTEXT* ctx, uint16_t value);
uint16_t UNITTORECT(const FORMCONTEXT* ctx, const FORMRECT* src, FORMRECT* dst);
uint16_t RECTTOUNIT(const FORMCONTEXT* ctx, const FORMRECT* src, FORMRECT* dst);

// Forms and pages.
uint16_t GETFORMDLLVERSION(void);
uint16_t CREATEFORM(FORMCONTEXT* ctx, uint16_t width, uint16_t height, FORMGETINFOPROC get_info,
                    uintptr_t create_data, FORMRECORD** out, const char* name);
FORMGETINFOPROC SETGETINFOPROC(FORMRECORD* form, FORMGETINFOPROC proc);
uint16_t DROPFORM(FORMCONTEXT* ctx, FORMRECORD* form);
uint16_t CLEARFORM(FORMCONTEXT* ctx, FORMRECORD* form);
uint16_t FORMFLAGS(FORMRECORD* form, uint16_t* word, uint16_t mode);
uint16_t FORMENV(FORMRECORD* form, uint16_t* word, uint16_t mode);
uint16_t FORMEXTRADATA(FORMRECORD* form, uintptr_t* value, uint16_t mode);
uint16_t SETFORMNAME(FORMRECORD* form, const char* name);
uint16_t GETFORMNAME(FORMRECORD* form, char* buffer, uint16_t size);
uint16_t GETFORMCREATEDATA(FORMRECORD* form, uintptr_t* out);
uint16_t SETEVENTMSG(FORMRECORD* form, uint16_t message);
uint16_t CREATEPAGE(FORMCONTEXT* ctx, FORMRECORD* form, PAGERECORD* after, uint16_t width, uint16_t height,
                    PAGERECORD** out, const char* name);
uint16_t DROPPAGE(FORMCONTEXT* ctx, PAGERECORD* page);
uint16_t CLEARPAGE(FORMCONTEXT* ctx, PAGERECORD* page);
uint16_t GETPAGESIZE(const FORMCONTEXT* ctx, PAGERECORD* page, uint16_t* width, uint16_t* height);
uint16_t SETPAGESIZE(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t width, uint16_t height);
uint16_t GETPAGENAME(PAGERECORD* page, char* buffer);  // buffer of 16 bytes
uint16_t SETPAGENAME(PAGERECORD* page, const char* name);
uint16_t GETTOTALRECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out);
// name_or_number: a page number for mode 16, else a text.
uint16_t SELECTPAGE(FORMRECORD* form, PAGERECORD* page, uint16_t mode, uintptr_t name_or_number,
                    PAGERECORD** out);
uint16_t PAGEHIERARCHY(PAGERECORD* page, uint8_t* buffer, uint16_t mode);
uint16_t COPYPAGECOLOURS(PAGERECORD* page, PAGERECORD* target);
uint16_t GETPAGECOLOUR(PAGERECORD* page, uint16_t index, uint32_t* out);
uint16_t SETPAGECOLOUR(PAGERECORD* page, uint16_t index, uint16_t blue, uint16_t green_red);
uint16_t GETFORMINFO(FORMRECORD* form, PAGERECORD* page, uint16_t query, uintptr_t* value);

// Objects and the font table.
uint16_t ADDOBJECT(FORMCONTEXT* ctx, PAGERECORD* page, uint16_t type, int16_t x, int16_t y, int16_t w, int16_t h,
                   ADDOBJPARAMS* params, const char* name);
uint16_t COPYOBJECT(FORMCONTEXT* ctx, PAGERECORD* source_page, FORMOBJECT* object, PAGERECORD* target,
                    uint16_t options, FORMOBJECT** out);
uint16_t SETFORMCONTEXT(FORMCONTEXT* ctx, FORMRECORD* form, FORMHEAD* object);
uint16_t GETOBJECTTYPE(const FORMHEAD* object);
const char* GETOBJECTTEXT(const FORMHEAD* object);
uint16_t GETOBJECTRECT(const FORMCONTEXT* ctx, FORMHEAD* object, FORMRECT* out);
uint16_t SETOBJECTRECT(const FORMCONTEXT* ctx, FORMHEAD* object, const FORMRECT* rect);
uint16_t GETFORMOBJECT(PAGERECORD* page, uint16_t mode, FORMOBJECT* object, FORMOBJECT** out);
uint16_t GETOBJECTPAGE(const FORMCONTEXT* ctx, FORMHEAD* object, PAGERECORD** out);
uint16_t GETOBJFORM(FORMHEAD* object, FORMRECORD** out);
uint16_t GETOBJECTCOUNT(PAGERECORD* page);
uint16_t SETOBJUDATA(FORMHEAD* object, uint32_t value);
uint16_t GETOBJUDATA(FORMHEAD* object, uint32_t* out);
uint16_t SETFOBJNAME(FORMHEAD* record, const char* name, uint16_t length);
uint16_t GETFOBJNAME(FORMHEAD* record, char* buffer, uint16_t size);

// Selection, hit testing and redraw areas.
uint16_t SELECTOBJ(PAGERECORD* page, FORMOBJECT* object, FORMRECT* out);
uint16_t SELECTALLOBJECTS(const FORMCONTEXT* ctx, PAGERECORD* page, const FORMRECT* rect, FORMRECT* out,
                          uint16_t type);
uint16_t DESELECTALL(PAGERECORD* page);
uint16_t GETOBJSELECT(const FORMOBJECT* object);
uint16_t GETSELECTRECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out);
uint16_t GETSELHANDLERECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out);
// rect: four signed values; a negative one keeps the stored edge.
uint16_t SETDIRTYRECT(const FORMCONTEXT* ctx, PAGERECORD* page, const int16_t* rect);
uint16_t GETDIRTYRECT(const FORMCONTEXT* ctx, PAGERECORD* page, FORMRECT* out, uint16_t clear);
uint16_t MAKEDIRTY(FORMHEAD* object, uint16_t flag);
// type: an object type, 0xFFFF any, 0xEFFF the last object.
// The result is an object, or a scroll-bar record (type 0xFFFF tries them first).
FORMHEAD* FINDOBJ(const FORMCONTEXT* ctx, PAGERECORD* page, int16_t x, int16_t y, uint16_t type, FORMHEAD* start,
                  uint16_t options);

// Data objects.
uint16_t GETDATACOUNT(FORMRECORD* form, PAGERECORD* page, uint16_t* out);
uint16_t DATANAME(DATAOBJECT* object, char* buffer, int16_t* element, uint16_t mode);
uint16_t DATAFILE(FORMRECORD* form, DATAOBJECT* object, char* buffer, uint16_t mode);
uint16_t DATAFORMULA(FORMRECORD* form, DATAOBJECT* object, char** text, int16_t length, uint16_t mode);
uint16_t DATAFLAGS(DATAOBJECT* object, uint16_t* word, uint16_t mode);
uint16_t EXTERNALDATAFLAGS(DATAOBJECT* object, uint32_t* dmode, uint16_t* text_attr);
uint16_t DATALONG(DATAOBJECT* object, uint32_t* value, uint16_t mode);
uint16_t GETDATAINFO(FORMHEAD* object, uint16_t* type, uint16_t* data_flags, void** host_area);
uint16_t DATASTRING(FORMRECORD* form, DATAOBJECT* object, char* buffer, int16_t length, uint16_t mode);
uint16_t PROCESSDATA(FORMRECORD* form, PAGERECORD* page, DATAOBJECT* object, uint16_t type, FORMDATAPROC proc,
                     void* host);
uint16_t FIRSTDATA(PAGERECORD* page, uint16_t type, DATAOBJECT** out);
uint16_t NEXTDATA(DATAOBJECT* object, uint16_t type, DATAOBJECT** out);
uint16_t PREVDATA(DATAOBJECT* object, uint16_t type, DATAOBJECT** out);
uint16_t FINDDATANUMBER(FORMRECORD* form, uint16_t number, PAGERECORD** page, DATAOBJECT** out);
uint16_t DATANUMBER(DATAOBJECT* object, uint16_t* out);
uint16_t ISDATAOBJECT(const FORMHEAD* object);
uint16_t DATADETAIL(DATAOBJECT* object, DETAILBLOCK** out);

// Detail blocks.
uint16_t CREATEDB(FORMCONTEXT* ctx, PAGERECORD* page, DETAILBLOCK** out, const char* name);
uint16_t DROPDB(FORMCONTEXT* ctx, DETAILBLOCK* block);
uint16_t FINDDB(FORMRECORD* form, uint16_t number, const char* name, DETAILBLOCK** out);
uint16_t FIRSTDB(FORMHEAD* form_or_block, DETAILBLOCK** out);
uint16_t NEXTDB(FORMHEAD* form_or_block, DETAILBLOCK** out);
uint16_t PREVDB(FORMHEAD* form_or_block, DETAILBLOCK** out);
uint16_t DBNUMBER(const FORMHEAD* object);
uint16_t GETCURSELDB(PAGERECORD* page, DETAILBLOCK** out);
uint16_t ISDBCHILD(DETAILBLOCK* block, DETAILBLOCK* other);
uint16_t ISVALIDPARENT(DETAILBLOCK* parent, DETAILBLOCK* block);
uint16_t DBFIT(DETAILBLOCK* block, uint16_t frozen);
uint16_t SETDBPARENT(FORMCONTEXT* ctx, DETAILBLOCK* block, DETAILBLOCK* parent);
uint16_t GETDBPARENT(DETAILBLOCK* block, DETAILBLOCK** out);
uint16_t SETDBROWS(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t count);
uint16_t SETDBCOLUMNS(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t count);
uint16_t GETDBROWS(DETAILBLOCK* block, uint16_t* out);
uint16_t GETDBCOLUMNS(DETAILBLOCK* block, uint16_t* out);
uint16_t SETDBROWOFFSET(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t offset);
uint16_t SETDBCOLOFFSET(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t offset);
uint16_t GETDBROWOFFSET(const FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t* out);
uint16_t GETDBCOLOFFSET(const FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t* out);
uint16_t SETDBSORT(DETAILBLOCK* block, const char* name, uint16_t length);
uint16_t GETDBSORT(DETAILBLOCK* block, char* buffer, uint16_t size);
uint16_t SETDBFLAGS(FORMCONTEXT* ctx, DETAILBLOCK* block, uint32_t request);
uint16_t GETDBFLAGS(DETAILBLOCK* block, uint32_t* out);
uint16_t SETDBSBAROFFSET(FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t offset);
uint16_t GETDBSBAROFFSET(const FORMCONTEXT* ctx, DETAILBLOCK* block, uint16_t* out);
uint16_t ADDDBOBJ(FORMCONTEXT* ctx, DETAILBLOCK* block, DATAOBJECT* object);
uint16_t DROPDBOBJ(FORMCONTEXT* ctx, DATAOBJECT* object);
uint16_t GETDBCOPY(DATAOBJECT* object, DATAOBJECT** out, uint16_t copy);
uint16_t PROCESSDBDATA(DETAILBLOCK* block, FORMDATAPROC proc, void* host);
uint16_t SAVEDBINFO(DETAILBLOCK* block, void** out);
uint16_t RESTOREDBINFO(DETAILBLOCK* block, void* saved);
uint16_t GETDBLINKS(DETAILBLOCK* block, LISTHEAD** out);

// Files and links.
uint16_t SETFORMFILES(FORMRECORD* form, SETFILEPROC proc, void* host);
uint16_t PROCESSFILES(FORMRECORD* form, FORMFILEPROC proc, void* host);
uint16_t LINKFILES(FORMRECORD* form, DETAILBLOCK* block, LINKFILEPROC proc, uint16_t host1, uint16_t host2);
uint16_t GETDBFILELIST(FORMRECORD* form, DETAILBLOCK* block, LISTHEAD** list, uint16_t options);
uint16_t GETFORMLINKS(FORMRECORD* form, LISTHEAD** out);
uint16_t SETLINKS(FORMRECORD* form, DETAILBLOCK* block, SETLINKPROC proc, void* host);
uint16_t GETOBJLINKS(FORMHEAD* form_or_block, LISTHEAD** out, SUBHEAP heap);
uint16_t SETOBJLINKS(FORMRECORD* form, FORMHEAD* form_or_block, LISTHEAD* list);

// Data-entry order and alignment.
uint16_t SETDEFORDER(FORMRECORD* form);
uint16_t CORDER(DATAOBJECT* object, uint16_t* number, DETAILBLOCK** block);
uint16_t ALIGNOBJ(FORMCONTEXT* ctx, PAGERECORD* page, FORMOBJECT* reference, uint16_t kind);

// Undo.
uint16_t SETUNDOCOUNT(FORMRECORD* form, uint16_t count);
uint16_t CANFORMUNDO(PAGERECORD* page);
uint16_t DOFORMUNDO(FORMCONTEXT* ctx, PAGERECORD* page);
uint16_t MULTIUNDO(PAGERECORD* page, uint16_t operation);

// Removing, reshaping and reordering.
uint16_t REMOVEOBJECT(FORMCONTEXT* ctx, PAGERECORD* page);
uint16_t DROPOBJECT(FORMCONTEXT* ctx, FORMHEAD* object);
uint16_t MODIFYOBJECT(FORMCONTEXT* ctx, PAGERECORD* page, int16_t x, int16_t y, int16_t w, int16_t h,
                      uint16_t options, ADDOBJPARAMS* params);
uint16_t MODOBJECTWH(FORMCONTEXT* ctx, PAGERECORD* page, FORMOBJECT* object, uint16_t width, uint16_t height);
uint16_t TOFRONT(PAGERECORD* page);
uint16_t TOBACK(PAGERECORD* page);

// Scroll-bar records of detail blocks.
uint16_t FORMSBARID(FORMRECORD* form, uint16_t block, uint16_t instance, uint32_t* out);
uint16_t FORMSBARPOS(FORMRECORD* form, PAGERECORD* page, SBARRECORD* record, uint16_t block, uint16_t instance,
                     uint32_t* range, uint32_t* position, uint16_t mode);
// In-form scroll bars: the callback of DOFORMSBAR (block, instance, old and
// new position or command codes, the record's host data, the call's host
// data); 0 accepts. SCRWNDPROC is the window procedure of QXV3FSCOLLCLASS.
typedef uint16_t (*FORMSBARPROC)(uint16_t block, uint16_t instance, uint32_t old_value, uint32_t new_value,
                                 uint32_t record_data, uint32_t host_data);
uint16_t DOFORMSBAR(FORMCONTEXT* ctx, PAGERECORD* page, SBARRECORD* bar, qxplat::HWND parent, qxplat::HDC dc,
                    FORMSBARPROC callback, uint32_t host_data);
qxplat::LRESULT SCRWNDPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
uint16_t FORMSBARDATA(FORMRECORD* form, PAGERECORD* page, SBARRECORD* record, uint16_t block, uint16_t instance,
                      uint32_t* value, uint16_t mode);

// List and combo boxes as controls at run time. A message as the handlers
// take it; the event record sent to the form window with the form's event
// message (1 press, 2 double click, 6 selection changed); the filter of
// DOFCTRL (0 ends the control, else the message is dispatched).
struct FCMESSAGE {
    qxplat::HWND hwnd;
    qxplat::UINT message;
    qxplat::WPARAM wParam;
    qxplat::LPARAM lParam;
};
struct FCEVENT {
    FORMOBJECT* object;
    uint16_t code;
    uint32_t value1, value2;
};
typedef uint16_t (*FCFILTERPROC)(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp,
                                 uint32_t host_data);
// flags: on entry 0x0001 started by a click at x, y (device coordinates);
// on exit 0x0100 when the object was modified.
int16_t DOFCTRL(FORMCONTEXT* ctx, FORMOBJECT* object, qxplat::HWND hwnd, qxplat::HDC dc, int16_t x, int16_t y,
                uint16_t* flags, FCFILTERPROC filter, uint32_t host_data);
// origin: y in the low word, x in the high word (with no device context).
int16_t SENDFCMESSAGE(FORMCONTEXT* ctx, qxplat::HWND hwnd, qxplat::HDC dc, FORMOBJECT* object, const FCMESSAGE* msg,
                      uint32_t origin, uint32_t host_data);
int16_t DOFCFOCUS(FORMCONTEXT* ctx, qxplat::HWND hwnd, qxplat::HDC dc, FORMOBJECT* object, uint16_t gain,
                  uint32_t host_data);
// 0 when a point of the page (the context's units) lies in the list area of
// a list box, or in a combo box's field, button or open list; -1 when not.
int16_t PTINLISTAREA(FORMCONTEXT* ctx, FORMOBJECT* object, uint16_t x, uint16_t y);
uint16_t STARTFCEDIT(FORMOBJECT* object);
uint16_t STOPFCEDIT(FORMOBJECT* object, uint16_t* modified);
uint16_t DOFCMODIFY(FORMOBJECT* object, uint16_t flag);

// The default page palette, patterns and palette copies.
uint16_t SCOLPAL(qxplat::PALETTEENTRY* entries);
qxplat::HBRUSH GETPATBRUSH(uint16_t pattern);
uint16_t SETPALPAGE(qxplat::HPALETTE palette, PAGERECORD* page);
uint16_t SETPAGEPAL(PAGERECORD* page, qxplat::HPALETTE palette);

// Library start-up and page rendering. The clip rectangle is four values in
// the context's units (null: the whole page).
uint16_t QXFORMINIT(void);
uint16_t QXFORMSYSCOLOUR(void);
void QXFORMCLEAR(void);
uint16_t RENDERPAGE(FORMCONTEXT* ctx, qxplat::HDC dc, PAGERECORD* page, const uint16_t* clip, uint16_t flags,
                    uint32_t host_data);
uint16_t DRAWFOCUS(FORMCONTEXT* ctx, qxplat::HDC dc, FORMOBJECT* object);
uint16_t BUTTONONOFF(FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HDC dc, FORMOBJECT* object, uint16_t* state);

// Fonts and text measuring.
qxplat::HFONT CREATEFORMFONT(const FORMCONTEXT* ctx);
uint16_t SETLFSTRUCT(const FORMCONTEXT* ctx, qxplat::LOGFONT* lf);
uint16_t GETFONTLIST(qxplat::HDC dc, LISTHEAD** list, SUBHEAP pool, const FONTLISTENTRY* face);
int FLPROC(const qxplat::LOGFONT* lf, const qxplat::TEXTMETRIC* tm, int type, void* data);
uint16_t GETOBJECTTEXTRECT(FORMCONTEXT* ctx, PAGERECORD* page, FORMOBJECT* object, qxplat::HDC dc, const char* text,
                           uint16_t count, FORMRECT* out);
bool DGTXT(qxplat::HDC dc, intptr_t text, int count);

// List and combo properties. Chains of column texts are nodes of string
// lists (the text after the link).
uint16_t SETOBJLISTFLAGS(FORMHEAD* object, uint16_t flags);
uint16_t GETOBJLISTFLAGS(FORMHEAD* object, uint16_t* out);
uint16_t SETOBJLISTCOLS(FORMHEAD* object, uint16_t count);
uint16_t GETOBJLISTCOLS(FORMHEAD* object, uint16_t* out);
uint16_t SETOBJUSECOL(FORMHEAD* object, uint16_t column);
uint16_t GETOBJUSECOL(FORMHEAD* object, uint16_t* out);
uint16_t SETOBJCOLWIDTHS(FORMCONTEXT* ctx, FORMHEAD* object, const uint16_t* widths);
uint16_t GETOBJCOLWIDTHS(FORMCONTEXT* ctx, FORMHEAD* object, uint16_t* out);
uint16_t SETOBJCOLWIDTH(FORMCONTEXT* ctx, FORMHEAD* object, uint16_t column, uint16_t width);
uint16_t GETOBJCOLWIDTH(FORMCONTEXT* ctx, FORMHEAD* object, uint16_t column, uint16_t* out);
uint16_t SETOBJCOLFLAGS(FORMHEAD* object, uint16_t column, uint16_t flags);
uint16_t GETOBJCOLFLAGS(FORMHEAD* object, uint16_t column, uint16_t* out);
uint16_t SETOBJHEADINGS(FORMHEAD* object, const LISTHEAD* list);
uint16_t GETOBJHEADINGS(FORMHEAD* object, LISTHEAD** out, SUBHEAP heap);
uint16_t SETOBJHEADING(FORMHEAD* object, uint16_t n, const char* text, uint16_t length);
uint16_t GETOBJHEADING(FORMHEAD* object, uint16_t n, char* out, uint16_t size);
uint16_t SETOBJSRCFILE(FORMHEAD* object, const char* name, uint16_t length);
uint16_t GETOBJSRCFILE(FORMHEAD* object, char* out, uint16_t size);
uint16_t SETOBJSRCFIELDS(FORMHEAD* object, const LISTHEAD* list);
uint16_t GETOBJSRCFIELDS(FORMHEAD* object, LISTHEAD** out, SUBHEAP heap);
uint16_t SETOBJSRCFIELD(FORMHEAD* object, uint16_t n, const char* name, uint16_t length);
uint16_t GETOBJSRCFIELD(FORMHEAD* object, uint16_t n, char* out, uint16_t size);
uint16_t GETOBJSRCCOUNT(FORMHEAD* object, uint16_t* out);
uint16_t SETOBJSRCORDER(FORMHEAD* object, const char* name, uint16_t length);
uint16_t GETOBJSRCORDER(FORMHEAD* object, char* out, uint16_t size);
uint16_t SETCOMBOTYPE(FORMHEAD* object, uint16_t style);
uint16_t GETCOMBOTYPE(FORMHEAD* object, uint16_t* out);
uint16_t ADDOBJITEM(FORMHEAD* object, LISTNODE* chain, int16_t position);
uint16_t DROPOBJITEM(FORMHEAD* object, int16_t item);
uint16_t SETOBJITEMS(FORMHEAD* object, const LISTHEAD* list);
uint16_t GETOBJITEMS(FORMHEAD* object, LISTHEAD** out, SUBHEAP heap);
uint16_t GETOBJITEMCOUNT(FORMHEAD* object, uint16_t* out);
uint16_t GETOBJUSECOLTXT(FORMHEAD* object, uint16_t item, char* out);
uint16_t SETOBJCOLUMNTEXT(FORMHEAD* object, uint16_t item, uint16_t column, const char* text, uint16_t length);
uint16_t GETOBJCOLUMNTEXT(FORMHEAD* object, uint16_t item, uint16_t column, char* out, uint16_t size);
uint16_t SELECTOBJITEM(FORMHEAD* object, const char* text, uint16_t item);
uint16_t DESELECTOBJITEM(FORMHEAD* object, const char* text, uint16_t item);
uint16_t ISOBJITEMSELECTED(FORMHEAD* object, uint16_t item, uint16_t* out);
uint16_t GETOBJCURSEL(FORMHEAD* object, uint32_t* out, uint16_t after);
uint16_t GETOBJSELCOUNT(FORMHEAD* object, uint16_t* out);
uint16_t SETOBJTOPINDEX(FORMHEAD* object, uint16_t item);
uint16_t GETOBJTOPINDEX(FORMHEAD* object, uint16_t* out);
uint16_t SETCOMBOTEXT(FORMHEAD* object, const char* text, uint16_t length);
uint16_t GETCOMBOTEXT(FORMHEAD* object, char* out, uint16_t size);

// Object property accessors.
uint16_t SETOBJTEXTATTR(FORMHEAD* object, uint16_t request, uint16_t layout);
uint16_t GETOBJTEXTATTR(FORMHEAD* object, uint16_t* out);
uint16_t SETOBJCOLOUR(FORMHEAD* object, uint16_t which, uint16_t index);
uint16_t GETOBJCOLOUR(FORMHEAD* object, uint16_t which, uint16_t* out);
uint16_t SETOBJSTYLE(FORMHEAD* object, uint16_t which, uint16_t value);
uint16_t GETOBJSTYLE(FORMHEAD* object, uint16_t which, uint16_t* out);
uint16_t SETOBJDMODE(FORMHEAD* object, uint32_t request);
uint16_t GETOBJDMODE(FORMHEAD* object, uint32_t* out);
uint16_t SETOBJSECTION(FORMHEAD* object, int16_t value1, int16_t value2);
uint16_t GETOBJSECTION(FORMHEAD* object, uint16_t* value1, uint16_t* value2);
uint16_t MODOBJXYWH(FORMCONTEXT* ctx, FORMHEAD* object, int16_t x, int16_t y, int16_t w, int16_t h);
uint16_t MODLINEXYXY(FORMCONTEXT* ctx, FORMHEAD* object, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
uint16_t SETOBJORDER(FORMHEAD* object, uint16_t number);
uint16_t GETOBJORDER(FORMHEAD* object, uint16_t* out);
uint16_t GETOBJCOUNT(FORMHEAD* form, uint32_t* out);
uint16_t SETOBJFONT(FORMHEAD* object, const FONTLISTENTRY* font, uint16_t size, uint16_t layout);
uint16_t GETOBJFONT(FORMHEAD* object, FONTLISTENTRY* font, uint16_t* size);
uint16_t SETOBJSTRING(FORMHEAD* object, const char* text, int16_t length);
uint16_t GETOBJSTRING(FORMHEAD* object, char* out, uint16_t size);
uint16_t SETOBJFORMULA(FORMHEAD* object, const char* text, int16_t length);
uint16_t GETOBJFORMULA(FORMHEAD* object, char* out, uint16_t size);
uint16_t SETOBJTEXT(FORMHEAD* object, const char* text, int16_t length, uint16_t layout);
uint16_t GETOBJTEXT(FORMHEAD* object, char* out, uint16_t size);
uint16_t SETOBJFLD(FORMHEAD* object, const char* name, int16_t element);
uint16_t GETOBJFLD(FORMHEAD* object, char* out, int16_t* element);
uint16_t SETOBJFILE(FORMHEAD* object, const char* name);
uint16_t GETOBJFILE(FORMHEAD* object, char* out);
uint16_t SETOBJIMAGE(FORMCONTEXT* ctx, FORMHEAD* object, const char* file, uint16_t options);
uint16_t GETOBJIMAGE(FORMHEAD* object, char* out, uint16_t size, uint16_t* options);
uint16_t OBJTOFRONT(FORMHEAD* object);
uint16_t OBJTOBACK(FORMHEAD* object);
uint16_t GETZORDER(FORMHEAD* object, uint16_t* out);
uint16_t GETOBJPAGE(FORMHEAD* object, PAGERECORD** out);
uint16_t SETREFRESHMETHOD(FORMHEAD* page, uint16_t method);
uint16_t GETREFRESHMETHOD(FORMHEAD* page, uint16_t* out);

// Form files and the form clipboard. The host procedure of a save or load
// writes or reads its own trailing data (after the -3 marker) with the
// buffered-file calls.
struct BUFFILE;
typedef uint16_t (*FORMFILEHOSTPROC)(BUFFILE* file, uint32_t user_data);
uint16_t FWRITE(void* stream, const void* buffer, uint16_t count);
uint16_t FREAD(void* stream, void* buffer, uint16_t count);
uint16_t SAVEFORM(FORMCONTEXT* ctx, FORMRECORD* form, const char* file, FORMFILEHOSTPROC proc, uint32_t user_data);
uint16_t SAVEPAGE(FORMCONTEXT* ctx, PAGERECORD* page, const char* file, FORMFILEHOSTPROC proc, uint32_t user_data);
// flags: 0x0001 accept a form, 0x0002 a report, 0x0004 a restricted form.
uint16_t LOADFORM(FORMCONTEXT* ctx, FORMRECORD* form, const char* file, uint16_t flags, FORMFILEHOSTPROC proc,
                  uint32_t user_data);
uint16_t LOADPAGE(FORMCONTEXT* ctx, PAGERECORD* page, const char* file, FORMFILEHOSTPROC proc, uint32_t user_data);
uint16_t LOADFORMFLAGS(const char* file, SUBHEAP heap, uint16_t* flags);
uint16_t FORMCOPY(FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HWND owner);
uint16_t FORMCUT(FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HWND owner);
uint16_t FORMPASTE(FORMCONTEXT* ctx, PAGERECORD* page, qxplat::HWND owner);
uint16_t CANFORMPASTE(qxplat::HWND owner);

// The form written as a program of the command language (the file's base
// name names its procedure); with an object-notification procedure the
// host writes it (operation 32).
uint16_t SAVEFPROC(FORMCONTEXT* ctx, FORMRECORD* form, const char* file);

// The form status report, handed piece by piece to an output procedure:
// (text or null, code: 10000 text, 10004 tab, 10005 column; the caller's
// word and user data) -> 0 to go on.
typedef uint16_t (*FORMSTATUSPROC)(const char* text, uint16_t code, uint16_t word, uint32_t user_data);
uint16_t DOFORMSTATUS(FORMRECORD* form, uint16_t word, FORMSTATUSPROC proc, uint32_t user_data);

}  // extern "C"
