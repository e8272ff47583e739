// Helpers shared inside the file engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qx/fileengine.h"
#include "qx/util_buffile.h"

namespace qx::fe {

// --- Formats (formats.cpp).
std::string number_text(double v, const NUMFORMAT& f, const NUMSEPS* seps);
// The text of a whole number in a picture without flags, into out (room for
// kPlainNumberRoom bytes, not ended by a zero); false when the general path is needed.
inline constexpr size_t kPlainNumberRoom = 96;
bool plain_number_text(double v, const NUMFORMAT& f, const NUMSEPS* seps, char* out, size_t* length);
std::string nform_text(const NUMFORMAT& f, const NUMSEPS* seps);
std::string dform_text(const DATEFORMAT& f);
uint16_t dform_width(const DATEFORMAT& f, const DATENAMES& names);
uint16_t num_width(const NUMFORMAT& f, const NUMSEPS* seps);

// --- Field definitions (fielddefs.cpp).
void parse_text_format(const char* text, TEXTFORMAT& out);
std::string text_format_text(const TEXTFORMAT& f);
// Format text of a field; number pictures with the given separators (null: the engine's).
std::string field_format_text(const FIELDREC* fld, const NUMSEPS* seps);

// --- Heaps (heap.cpp): sub-heaps whose blocks are freed with the heap.
uint16_t heap_create();
void heap_destroy(uint16_t heap);
void* heap_alloc(uint16_t heap, size_t size);  // zero-filled; null when refused
void heap_free(uint16_t heap, void* p);
char* heap_strdup(uint16_t heap, const char* s);

// --- Lists (heap.cpp). Keyed lists keep their key at the start of the node data.
enum : uint16_t { LF_INDEXED = 0x0001, LF_KEYED = 0x0002, LF_ZERO = 0x0010, LF_FINDKEY = 0x0100 };
void list_init(LISTHEAD* list, uint16_t node_size, uint16_t flags, uint16_t heap);
// Appends a node; 0, 3 out of memory, 6 duplicate key.
uint16_t list_append(LISTHEAD* list, const char* key, LISTNODE** out);
LISTNODE* list_find(const LISTHEAD* list, const char* key);
bool list_contains(const LISTHEAD* list, const LISTNODE* node);
void list_unlink(LISTHEAD* list, LISTNODE* node);
// Gives a node of a keyed list another key (room: bytes of the key field); 89 when the list refuses.
uint16_t list_rename(LISTHEAD* list, LISTNODE* node, const char* key, size_t room);
void list_free_node(LISTHEAD* list, LISTNODE* node);
void list_free_all(LISTHEAD* list);
inline char* node_key(LISTNODE* n) { return reinterpret_cast<char*>(n + 1); }

// --- Characters (text.cpp): the national tables' letters and case.
char upper(char c);
bool is_letter(char c);
bool is_digit(char c);
int compare_i(const char* a, const char* b);
// Key of a three-letter word: (first * 1024 + second * 32 + third - 3169) mod 65536.
uint16_t word_key(const char* word);

// --- Sessions (session.cpp).
void set_error(FILESESSION* s, const char* text);
void clear_error(FILESESSION* s);
inline FILESESSION* session_of(const FILEOBJECT* f) { return f ? f->session : nullptr; }
uint16_t program_dir(std::string& out);
inline bool is_dbase(const FILEOBJECT* f) { return f->share & SH_DBASE; }

// --- Record decoding (datafile.cpp). A record read into an image keeps its
// bytes behind the image; a field whose value header has bit 0x80 is decoded
// from them when its value is first used.
void field_decode(FIELDREC* f);
inline void field_ready(FIELDREC* f) {
    if (f && f->value && (f->value[-2] & 0x80)) field_decode(f);
}
void record_ready(FILEOBJECT* f);
// data_write_record; header_first: a changed header goes into the cache
// before the record is written (a bulk load writes it once, at its end).
uint16_t write_record(FILEOBJECT* f, int32_t old_id, int32_t* out, bool header_first);
// Forgets the block a storage-order scan kept for the read that follows it.
void data_forget_scan();
// The bytes kept behind an image for a layout whose fields' encoded values
// need at most `need` bytes (0: none).
uint32_t raw_capacity_for(uint32_t need);

// --- DOS files (dosfile.cpp). Names are DOS paths.
bool host_exists(const std::string& dos);

enum : uint16_t { OM_READ = 0x00, OM_WRITE = 0x01, OM_READWRITE = 0x02, OM_CREATE = 0x100 };

// Opens a text file (buffered) or a plain handle through the session's
// callbacks; errors as the engine reports them (68, 69, 52, 138 ...).
uint16_t open_text(FILEOBJECT* f, const std::string& name, uint16_t mode, BUFFILE** out);
uint16_t close_text(FILEOBJECT* f, BUFFILE** bf);
uint16_t open_handle(FILEOBJECT* f, const std::string& name, uint16_t mode, uint16_t* out);
uint16_t close_handle(FILEOBJECT* f, uint16_t* handle);
// A text line: 0; 1 too long; 0xFFFE not text.
uint16_t read_line(BUFFILE* bf, char* buf, uint16_t size, uint16_t* length);
bool write_text(BUFFILE* bf, const char* data, size_t n);
inline bool write_text(BUFFILE* bf, const std::string& s) { return write_text(bf, s.data(), s.size()); }

}  // namespace qx::fe
