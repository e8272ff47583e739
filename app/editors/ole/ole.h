// The OLE client: the objects file beside a data file, client documents and
// object records, object windows, Insert Object, Paste Special, Convert and
// links.
#pragma once
#include <cstdint>
#include <string>

#include "editors/editors.h"
#include "qx/fileengine.h"
#include "qx/util_cache.h"
#include "qxplat/ole.h"
#include "qxplat/user.h"

// ---- The objects file ----

// One open objects file. The header fields are kept decoded and written
// back field by field.
struct OLESTORE {
    uint32_t free_head = 0;   // link word: bits 0-29 the first free block
    uint32_t free_count = 0;
    uint32_t objects = 0;
    uint32_t next_block = 1;  // the next block to append
    uint16_t block_size = 256;
    uint16_t version = 5;
    CACHEDFILE file{0, 256, -1};
    bool open = false;
    uint32_t current_block = 0;  // the block the stream reads or writes next
    uint16_t offset = 4;         // within the current block
    uint32_t first_block = 0;    // the object being read or written
    uint16_t header_changed = 0;
    uint32_t left = 0;           // bytes the object's chain still holds for the reader
};

// The program's OLE stream: the stream table, the store worked on and the
// target store of a copy. Its address is the stream the library gets.
struct OLESTREAMREC {
    qxplat::OLESTREAM stream;
    OLESTORE* store;
    OLESTORE* target;
};

inline constexpr uint32_t kLinkNext = 0x3FFFFFFFu;
inline constexpr uint32_t kLinkFreed = 0x40000000u;
inline constexpr uint32_t kLinkFirst = 0x80000000u;

extern "C" {
uint16_t OLESTOREOPEN(uint16_t mode, const char* data_file, OLESTORE* store);
uint16_t OLESTORECLOSE(OLESTORE* store);
uint16_t OLESTOREINFO(const char* objects_file, int32_t* count, int32_t* bytes);
uint16_t OLESTOREDELETE(const char* data_file, int32_t id);
uint16_t OLESTOREALLOCBLOCK(OLESTORE* store, uint32_t* block);
// Releases the chain the store's first-block field names.
uint16_t OLESTOREFREECHAIN(OLESTORE* store);
uint16_t OLESTORECOPYOPEN(const char* source_data_file, const char* target_data_file);
uint16_t OLESTORECOPY(int32_t id, int32_t* new_id);
uint16_t OLESTORECOPYCLOSE(void);
uint32_t STREAMGET(qxplat::OLESTREAM* stream, void* buffer, uint32_t count);
uint32_t STREAMPUT(qxplat::OLESTREAM* stream, const void* buffer, uint32_t count);
}

namespace qx::editors::ole {

// The objects file of a data file: its name with the extension replaced.
std::string store_name(const char* data_file);
// The program's stream record.
OLESTREAMREC* stream_record();
// Positions the stream on an object (id) or on a new one (0) to write it;
// the stream reads nothing from here (see stream_start_read).
void stream_start(OLESTORE* store, uint32_t id);
// Positions the stream on an object to read it, its chain checked whole
// first: 72 for a link outside the file, a loop or a misplaced first mark,
// 71 for a released object. The reader then gets no more bytes than the
// chain holds.
uint16_t stream_start_read(OLESTORE* store, uint32_t id);
// The block cache the stores use (the session's, else one of their own).
BLOCKCACHE* store_cache();

}  // namespace qx::editors::ole

// ---- Client documents and object records ----


struct OLEDOCUMENT {
    OLEOBJRECORD* first = nullptr;  // the object records in order
    qxplat::LHCLIENTDOC client_doc = 0;
    uint16_t name_atom = 0;
    uint32_t next_number = 1000;
    std::string data_file;  // the data file's full name
    FILEOBJECT* file = nullptr;
};

// State bits.
inline constexpr uint8_t ORS_NEW = 0x01;
inline constexpr uint8_t ORS_CHANGED = 0x02;
inline constexpr uint8_t ORS_PLAIN = 0x10;
inline constexpr uint8_t ORS_CAPTIONED = 0x20;
// Request bits.
inline constexpr uint8_t ORQ_SHOW_AT_CHANGE = 0x01;
inline constexpr uint8_t ORQ_TO_EMBEDDED = 0x10;
inline constexpr uint8_t ORQ_TO_STATIC = 0x20;

struct OLEOBJRECORD {
    qxplat::OLECLIENT client;  // first, so the library hands the record back
    qxplat::LPOLEOBJECT object = nullptr;
    uint16_t released = 0;
    uint16_t open = 0;
    OLEDOCUMENT* document = nullptr;
    uint16_t name_atom = 0;
    uint16_t class_atom = 0;
    uint16_t topic_atom = 0;
    uint16_t item_atom = 0;
    int32_t type = 0;
    int16_t update_option = 0;
    uint16_t mark = 0;
    qxplat::LPOLEOBJECT backup = nullptr;
    uint16_t was_open = 0;
    uint16_t dialog_changed = 0;
    qxplat::HWND window = nullptr;
    void* owner = nullptr;
    int32_t record_key = 0;
    uint8_t state = 0;
    uint8_t requests = 0;
    int32_t object_id = 0;
    char name[12] = {};
    uint16_t release_error = 0;
    uint16_t use_count = 0;
    // The object field that holds the reference (null: none known).
    FIELDREC* field = nullptr;
    OLEOBJRECORD* next = nullptr;
};

struct OLEOPENREQUEST {
    OLEDOCUMENT* document = nullptr;
    void* owner = nullptr;
    int32_t record_key = 0;
    const char* title = "";
    qxplat::RECT rect{};
    uint16_t mode = 1;
    int32_t object_id = int32_t(0x80000000u);
    FIELDREC* field = nullptr;
    OLEOBJRECORD* result = nullptr;
};

// Flags of OLEUPDATELINK.
inline constexpr uint16_t OUL_ASK = 2;
inline constexpr uint16_t OUL_QUIET = 4;

extern "C" {
uint16_t OLEINIT(qxplat::HWND main_window, FILESESSION* session);
void OLECLEANUP(void);
int CLIENTCALLBACK(qxplat::OLECLIENT* client, uint16_t notification, qxplat::LPOLEOBJECT object);
uint16_t OLEOPENDOCUMENT(const char* data_file, OLEDOCUMENT** place);
uint16_t OLEFREEOBJECT(OLEDOCUMENT* document);
uint16_t OLERELEASEALL(OLEDOCUMENT* document);
uint16_t OLENEWOBJECTRECORD(OLEDOCUMENT* document, OLEOPENREQUEST* request, OLEOBJRECORD** out);
void OLEFREEOBJECTRECORD(OLEDOCUMENT* document, OLEOBJRECORD* record);
uint16_t OLEOPENFIELDOBJECT(OLEOPENREQUEST* request);
uint16_t OLESAVERECORDOBJECTS(OLEDOCUMENT* document, int32_t record_key);
uint16_t OLECLOSERECORDOBJECTS(OLEDOCUMENT* document, int32_t record_key);
uint16_t OLEREFRESHINFO(OLEOBJRECORD* record, OLEDOCUMENT* document);
uint16_t OLEGETLINKDATA(OLEOBJRECORD* record, qxplat::UINT format, char* buffer, uint16_t size);
uint16_t OLESETLINKDATA(OLEOBJRECORD* record, qxplat::UINT format, const char* document, const char* item);
uint16_t OLEPENDINGCHANGES(OLEOBJRECORD* record);
uint16_t OLEANYLINKS(void);
uint16_t OLEWAIT(uint16_t status, OLEOBJRECORD* record, uint16_t wait);

// Windows.
qxplat::HWND OLECREATEWINDOW(uint16_t show, OLEOBJRECORD* record, qxplat::RECT* rect, uint16_t mode,
                             const char* title);
uint16_t OLEGETBOUNDS(OLEOBJRECORD* record, qxplat::RECT* out);
uint16_t OLESETBOUNDS(OLEOBJRECORD* record, const qxplat::RECT* rect);
uint16_t OLEPAINT(OLEOBJRECORD* record, const qxplat::RECT* rect, qxplat::HDC dc);
uint16_t OLEDRAWINFIELD(qxplat::HDC dc, const qxplat::RECT* rect, OLEOBJRECORD* record, qxplat::HGLOBAL target);
uint16_t OLEACTIVATEVERB(qxplat::HWND window, OLEOBJRECORD* record, uint16_t verb);
uint16_t OLEDOVERB(OLEOBJRECORD* record, uint16_t verb);
void OLEUPDATEOBJECTMENU(qxplat::HWND frame, OLEOBJRECORD* selected);
qxplat::LRESULT QXOLEWNDPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wparam,
                             qxplat::LPARAM lparam);

// Insert, Paste Special, Convert and the registration database.
uint16_t OLEINSERTOBJECT(OLEOPENREQUEST* request);
uint16_t OLEPASTESPECIAL(uint16_t* kind, OLEOPENREQUEST* request);
uint16_t OLECANPASTE(void);
uint16_t OLECONVERTOBJECT(OLEOBJRECORD* record);
uint16_t OLELISTSERVERS(qxplat::HWND list);
uint16_t OLEFINDCLASS(const char* readable, char* buffer);
uint16_t OLEREADCLASSNAME(const char* cls, char* buffer, uint16_t size);
uint16_t OLEREADVERBS(const char* cls, char* buffer, uint16_t size);
qxplat::BOOL OLEINSERTPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::BOOL OLEPASTESPECIALPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::BOOL OLECONVERTPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

// Links.
uint16_t OLEUPDATELINK(qxplat::HWND owner, OLEOBJRECORD* record, uint16_t flags);
uint16_t OLEOPENLINKSDIALOG(OLEOBJRECORD* record);
qxplat::BOOL OLELINKSPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::BOOL OLECHANGELINKPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
}

namespace qx::editors::ole {

// The library the client calls (the platform's, or a test's own).
const qxplat::OleLibrary& lib();
void set_library(const qxplat::OleLibrary* library);

// The client context.
struct ClientContext {
    qxplat::OLECLIENTVTBL table{};
    qxplat::HWND main_window = nullptr;
    void (*message_routine)() = nullptr;
    uint16_t running = 0;
    uint16_t link_column = 0;
    uint16_t links_busy = 0;
    FILESESSION* session = nullptr;
    OLEDOCUMENT* documents[64] = {};  // the documents in order of opening
    uint16_t document_count = 0;
    bool ready = false;
};
ClientContext& context();

// The clipboard formats of objects and record links.
qxplat::UINT format_objectlink();
qxplat::UINT format_ownerlink();
qxplat::UINT format_native();
qxplat::UINT format_link();

// The file of the object's field moved to the object's record (a data
// view's cursor; an object without a field or record stays as it is): 0 or
// the engine's error (the callers go on: the object itself is at hand).
uint16_t position_owner(OLEOBJRECORD* record);

// The reference of the record's object stored into its field (saving: the
// record is being written).
void store_reference(OLEOBJRECORD* record, bool saving);
// The records of a document in a list, handy for walks that change it.
OLEOBJRECORD* record_of_id(OLEDOCUMENT* document, int32_t id);
// A text of an atom (empty for 0).
std::string atom_text(uint16_t atom);
// The file name part of a path.
std::string file_part(const std::string& path);
// The message texts, ANSI.
std::string text_of(uint16_t id);
// Shows a message box over the main window: the answer (IDYES ...).
int ask(const std::string& text, const std::string& caption, qxplat::UINT style);
// The window class.
void register_window_class();
// Links dialog rows are renewed from records.
std::string link_row_text(OLEOBJRECORD* record, int column_pixels, qxplat::HWND list);

}  // namespace qx::editors::ole
