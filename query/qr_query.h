// Helpers shared by the query record's parsers and writers, its files and
// the file marks.
#pragma once
#include <cstdint>
#include <string>

#include "qr_internal.h"
#include "qx/exprcrunch.h"
#include "qx/query.h"
#include "qxplat/error.h"

namespace qx::query {

namespace msg {
inline constexpr uint16_t kEndOfFile = 10;       // "End of file"
inline constexpr uint16_t kNoFile = 44;          // "No file selected"
inline constexpr uint16_t kCantOpenFile = 52;    // "Can't open this file"
inline constexpr uint16_t kWrongFormat = 67;     // "File data in wrong format"
inline constexpr uint16_t kCantOpenInput = 68;   // "Can't open input file"
inline constexpr uint16_t kCantOpenOutput = 69;  // "Can't open output file"
inline constexpr uint16_t kIncompleteValue =
    83;                                       // "Incomplete statement. Check for a missing field or value"
inline constexpr uint16_t kNotTotalled = 87;  // "Can't total non-numeric fields"
inline constexpr uint16_t kLockedBy = 137;    // "File is locked by: "
inline constexpr uint16_t kModified = 141;    // "File has been modified"
inline constexpr uint16_t kDiskFull = 153;    // "Write failed. Disk is full"
inline constexpr uint16_t kInvalidLockFile = 173;    // "Invalid lock file"
inline constexpr uint16_t kCantLock = 175;           // "Can't lock file"
inline constexpr uint16_t kNeedsAs = 217;            // "AS name required for group or total expression"
inline constexpr uint16_t kQbeNotRetained = 225;     // "QBE information not retained"
inline constexpr uint16_t kCrosstabAggregate = 352;  // "Invalid aggregate function for a crosstab"
inline constexpr uint16_t kClauseTooLarge = 508;     // "SELECT, ORDER or GROUP clause too large"
}  // namespace msg

[[noreturn]] inline void fail(uint16_t error) {
    qxplat::Throw(error);
}

// Node flags of the three lists: keyed by name, found without regard to case.
inline constexpr uint16_t kEntryListFlags = LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL;

// --- Reading bound text ------------------------------------------------------

inline const uint8_t* bytes_of(const char* p) {
    return reinterpret_cast<const uint8_t*>(p);
}

inline bool is_field_ref(const uint8_t* p) {
    return p[0] == kTokenLead && (p[1] == kRefField || p[1] == kRefQualField);
}
// An operator token (1 to 17).
inline bool is_operator(const uint8_t* p) {
    const uint16_t t = token_at(p);
    return t >= TK_PLUS && t <= TK_RESERVED_17;
}
// The end of a statement: the NUL, ':', an apostrophe or ELSE.
inline bool at_statement_end(const uint8_t* p) {
    return *p == 0 || *p == ':' || *p == '\'' || token_at(p) == TK_ELSE;
}
// A run of decimal digits as a number not above bound; 27 beyond it, or
// when there are no digits and the number is required.
bool read_number(const uint8_t*& p, uint32_t bound, uint16_t* value, bool required = true);
// A quoted text at p (on its opening quote) of at most limit characters
// (33 beyond); false when p holds no quoted text.
bool read_quoted(const uint8_t*& p, size_t limit, std::string* text);
// A field reference at p, its field (16 when it is gone).
FIELDREC* field_at(const uint8_t* p);
// The field reference at p is followed by an operator (passing over a text
// field's element part when element is set).
bool field_begins_expression(const uint8_t* p, bool element);

// The kind word of a field's value.
uint16_t field_kind(const FIELDREC* field);
// A field's entry name: its name, a point and its file's name.
std::string field_entry_name(const FIELDREC* field);

// Checks the expression at p and moves p past it; its kind.
uint16_t check_expression(const uint8_t*& p);

// --- Aggregates ---------------------------------------------------------------

// The summary bit of an aggregate token (MEAN counts as AVG), 0 for others.
uint16_t aggregate_bit(uint16_t token);
// The aggregate token of the lowest summary bit of a word, 0 when none.
uint16_t aggregate_token(uint16_t summary);

// --- Writing bound text ---------------------------------------------------------

struct DmlText {
    std::string s;
    void token(uint16_t id);
    void field(FIELDREC* f);  // a qualified reference
    void quoted(const char* text);
    void number(uint32_t n);
    void raw(const char* p, size_t n) { s.append(p, n); }
    void ch(char c) { s.push_back(c); }
};
// Appends the entry as GETOBJDML writes it.
void entry_dml(const REPENTRY* entry, uint16_t flags, DmlText& out);
// Copies the text into out (room bytes with its NUL); 508 when it does not fit.
uint16_t put_text(const DmlText& text, char* out, size_t room);

// --- Entries ---------------------------------------------------------------------

// Adds a zeroed entry at the end of the list (88 when memory fails).
REPENTRY* new_entry(LISTHEAD* list);
// Sets an entry's name (cut to limit characters).
void set_name(REPENTRY* entry, const std::string& name, size_t limit = RE_NAME_MAX);
// Gives the entry its own copy of the bound text [begin, end) (88).
void set_calc(REPENTRY* entry, const uint8_t* begin, const uint8_t* end, SUBHEAP heap);
// Frees what an entry owns: its calculation, its totals, its pages.
void free_entry_parts(REPENTRY* entry);
// The band entry of a token in a report list, or null.
REPGROUP* find_band(const LISTHEAD* report, uint16_t token);
inline bool is_band_or_command(const REPENTRY* e) {
    return (e->flags & RE_COMMAND_OR_BAND) != 0;
}
inline REPENTRY* next_entry(const REPENTRY* e) {
    return reinterpret_cast<REPENTRY*>(e->link.next);
}
inline REPENTRY* first_entry(const LISTHEAD* l) {
    return reinterpret_cast<REPENTRY*>(l->first);
}

// --- Query texts --------------------------------------------------------------------

// Mask bit and capacity of each text.
inline constexpr uint16_t kTextMask[QT_COUNT] = {QM_COLUMNS,   QM_REPORT, QM_ORDER,
                                                 QM_CONDITION, QM_FIFTH,  QM_TITLE};
uint16_t kind_mask(uint16_t kind);
// Allocates a text when it is missing; the text is emptied.
uint16_t ensure_text(QUERYRECORD* query, uint16_t which);

// Parses the column text into the column list (the list is appended to).
void parse_columns(QUERYRECORD* query, const char* text, SUBHEAP heap);
// Writes the column list.
void write_columns(const QUERYRECORD* query, DmlText& out);
// Writes a group with its totals (BLDGRPDML) and the order (BLDORDDML).
void group_dml(const REPGROUP* group, uint16_t flags, DmlText& out);
void order_dml(const LISTHEAD* order, uint16_t options, DmlText& out);

// --- Named files ---------------------------------------------------------------------

// NFL_NOLOCK when a file on this DOS handle needs no lock in the host's
// sharing mode (0 never locks, an odd mode locks network files, an even one
// every file), else 0.
uint8_t lock_need(const REPORTHOST* host, uint16_t handle);
// The DOS date (high word) and time of an open file; 0 when unknown.
uint32_t handle_stamp(uint16_t handle);

}  // namespace qx::query
