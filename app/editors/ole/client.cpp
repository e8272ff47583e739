// The OLE client: one client document per data file that shows objects,
// one record per object in use, loading objects from the objects file and
// saving new and changed ones with their record.
#include <cstdio>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/image/image.h"
#include "editors/ole/ole.h"
#include "formview/formview.h"
#include "records/records.h"
#include "qx/appstate.h"
#include "qx/fe_expr.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qxplat/atom.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"

using namespace qxplat;
using namespace qx::editors::ole;

namespace qx::editors::ole {

namespace {
// When set, this table replaces the one ole_library() returns for every call made through lib().
const OleLibrary* g_library = nullptr;
}

// Every OLE library call in this file goes through here, so set_library redirects all of them at
// once.
const OleLibrary& lib() { return g_library ? *g_library : *ole_library(); }
void set_library(const OleLibrary* library) { g_library = library; }

// The one client state shared by every function here; it is built on first use.
ClientContext& context() {
    static ClientContext c;
    return c;
}

// Moves the field's file to the record's key so the object's owner record is current; 0 when there
// is no field, file or positive key, or the file already stands there.
uint16_t position_owner(OLEOBJRECORD* r) {
    if (!r || !r->field || !r->field->file || r->record_key <= 0) return 0;
    FILEOBJECT* file = r->field->file;
    if (file->current_record == r->record_key) return 0;
    return GOTORECORDPOS(file, r->record_key);
}

UINT format_objectlink() { return ole_format_objectlink(); }
UINT format_ownerlink() { return ole_format_ownerlink(); }
UINT format_native() { return ole_format_native(); }
// The "Link" format is registered on the first call only; later calls return the same number.
UINT format_link() {
    static const UINT f = RegisterClipboardFormat("Link");
    return f;
}

// Atom 0 gives an empty text; the zeroed buffer also leaves the text empty when the lookup fails.
std::string atom_text(uint16_t atom) {
    if (!atom) return {};
    char buf[1025] = {};
    GlobalGetAtomName(atom, buf, sizeof buf);
    return buf;
}

// The text after the last backslash, slash or colon: "C:\DATA\X.DB" gives "X.DB", "C:X" gives "X",
// and a name without any comes back whole.
std::string file_part(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string text_of(uint16_t id) { return qx::load_ansi_string(id); }

// The box is owned by the main window; the answer is the pressed button's id.
int ask(const std::string& text, const std::string& caption, UINT style) {
    return MessageBox(context().main_window, text.c_str(), caption.c_str(), style);
}

// Only a record that still holds its object counts, so a record whose object was released is
// passed over and the object is loaded afresh.
OLEOBJRECORD* record_of_id(OLEDOCUMENT* document, int32_t id) {
    for (OLEOBJRECORD* r = document ? document->first : nullptr; r; r = r->next)
        if (r->object_id == id && r->object) return r;
    return nullptr;
}

// The field's text is rewritten by OLEWRITEREF to name the object id and assigned back to the
// field; a text that cannot be read starts from empty.
void store_reference(OLEOBJRECORD* record, bool) {
    FIELDREC* field = record ? record->field : nullptr;
    if (!field) return;
    char text[256] = {};
    if (FILEVALUETEXT(field, 0, text, sizeof text)) text[0] = 0;
    char out[256];
    OLEWRITEREF(text, out, sizeof out, record->object_id);
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = out;
    v.v.str.len = uint16_t(std::strlen(out));
    FILEASSIGNFIELD(field, field->element, &v);
}

}  // namespace qx::editors::ole

namespace {

// The old atom is deleted before the new one is added, and an empty text leaves 0, so clearing
// with {} frees the atom.
void replace_atom(uint16_t* atom, const std::string& text) {
    if (*atom) GlobalDeleteAtom(*atom);
    *atom = text.empty() ? 0 : GlobalAddAtom(text.c_str());
}

// Later entries move down one place and the freed last slot is cleared, keeping the array packed;
// a document not in it changes nothing.
void remove_document(OLEDOCUMENT* d) {
    ClientContext& c = context();
    for (uint16_t i = 0; i < c.document_count; ++i)
        if (c.documents[i] == d) {
            for (uint16_t j = i; j + 1 < c.document_count; ++j) c.documents[j] = c.documents[j + 1];
            c.documents[--c.document_count] = nullptr;
            return;
        }
}

// Runs one pending message, or waits for one.
void pump_once() {
    // A message routine set in the context takes the place of the loop below.
    if (context().message_routine) {
        context().message_routine();
        return;
    }
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    } else {
        // Blocks until a message arrives, so the waiting loops do not spin.
        WaitMessage();
    }
}

// running counts releases started without waiting; CLIENTCALLBACK lowers it at each OLE_RELEASE,
// so this pumps until every one has arrived.
void wait_all() {
    while (context().running) pump_once();
}

}  // namespace

using namespace qx::editors;

extern "C" {

// Every record's client points at this callback table. The formats are registered up front so
// later calls find their numbers. Always returns 0.
uint16_t OLEINIT(HWND main_window, FILESESSION* session) {
    ClientContext& c = context();
    c.table.CallBack = CLIENTCALLBACK;
    c.main_window = main_window;
    c.session = session;
    format_objectlink();
    format_native();
    format_ownerlink();
    format_link();
    register_window_class();
    stream_record();
    c.ready = true;
    return 0;
}

void OLECLEANUP(void) {
    ClientContext& c = context();
    while (c.document_count) OLEFREEOBJECT(c.documents[c.document_count - 1]);
    c.ready = false;
    c.session = nullptr;
    c.main_window = nullptr;
}

int CLIENTCALLBACK(OLECLIENT* client, uint16_t notification, LPOLEOBJECT) {
    // The record begins with its OLECLIENT, which is the pointer the library hands back.
    auto* r = reinterpret_cast<OLEOBJRECORD*>(client);
    if (!r || notification > OLE_QUERY_RETRY) return 0;
    switch (notification) {
        case OLE_QUERY_PAINT:
        // Paint and retry queries are answered 1, letting the library go on.
        case OLE_QUERY_RETRY: return 1;
        case OLE_RELEASE:
            // The flag ends OLEWAIT's wait for this record; the release error is kept for OLEWAIT
            // to return.
            r->released = 1;
            if (context().running) --context().running;
            r->release_error = r->object ? lib().QueryReleaseError(r->object) : 0;
            return 0;
        // After a close the main window gets the focus back, the record is marked closed, and the
        // window is told like any other notification.
        case OLE_CLOSED:
            if (context().main_window) SetFocus(context().main_window);
            r->open = 0;
            [[fallthrough]];
        default:
            // Message 1027 carries the notification in wParam and the record in lParam.
            if (r->window) PostMessage(r->window, 1027, notification, reinterpret_cast<LPARAM>(r));
            return 0;
    }
}

// Turns a library status into an error number. With wait 0, a pending release is only counted for
// wait_all and 0 returns at once; otherwise messages are pumped until this record's release
// arrives.
uint16_t OLEWAIT(uint16_t status, OLEOBJRECORD* r, uint16_t wait) {
    switch (status) {
        case OLE_OK: return 0;
        case OLE_WAIT_FOR_RELEASE: {
            if (!wait) {
                ++context().running;
                return 0;
            }
            if (!r) return 0;
            // Cleared first so an earlier release of the same record does not end this wait.
            r->released = 0;
            HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
            while (!r->released) pump_once();
            SetCursor(old);
            return r->release_error;
        }
        case OLE_BUSY:
            ask(text_of(20044), text_of(1520), MB_OK | MB_ICONEXCLAMATION);
            return OLE_BUSY;
        default: return status;
    }
}

// A place already holding a document returns 0 and registers nothing. A full array, a failed
// allocation and a failed registration all give insufficient memory.
uint16_t OLEOPENDOCUMENT(const char* data_file, OLEDOCUMENT** place) {
    if (*place) return 0;
    ClientContext& c = context();
    if (c.document_count >= sizeof c.documents / sizeof c.documents[0]) return qx::msg::kInsufficientMemory;
    auto* d = new (std::nothrow) OLEDOCUMENT;
    if (!d) return qx::msg::kInsufficientMemory;
    d->data_file = data_file ? data_file : "";
    if (lib().RegisterClientDoc(text_of(1520).c_str(), d->data_file.c_str(), 0, &d->client_doc) != OLE_OK) {
        delete d;
        return qx::msg::kInsufficientMemory;
    }
    d->name_atom = GlobalAddAtom(d->data_file.c_str());
    // Object names in the document are numbered from 1000.
    d->next_number = 1000;
    c.documents[c.document_count++] = d;
    *place = d;
    return 0;
}

uint16_t OLERELEASEALL(OLEDOCUMENT* d) {
    if (!d) return 0;
    // Every release is started without waiting and the object pointer cleared first, so the record
    // is not released again when it is freed; wait_all then waits for them all.
    for (OLEOBJRECORD* r = d->first; r; r = r->next)
        if (r->object) {
            LPOLEOBJECT o = r->object;
            r->object = nullptr;
            OLEWAIT(lib().Release(o), r, 0);
        }
    wait_all();
    while (OLEOBJRECORD* r = d->first) {
        if (r->window && IsWindow(r->window))
            DestroyWindow(r->window);  // frees the record
        // If destroying the window did not unlink the record, it is freed here, so each turn
        // removes the first record.
        if (d->first == r) OLEFREEOBJECTRECORD(d, r);
    }
    d->next_number = 1000;
    return 0;
}

// Objects are released before the client document is revoked; the document leaves the array before
// it is deleted.
uint16_t OLEFREEOBJECT(OLEDOCUMENT* d) {
    if (!d) return 0;
    OLERELEASEALL(d);
    lib().RevokeClientDoc(d->client_doc);
    if (d->name_atom) GlobalDeleteAtom(d->name_atom);
    remove_document(d);
    delete d;
    return 0;
}

// The name is the next number in decimal. Without a requested id, the id comes from the counter
// after it advanced: the first record ("1000") gets 1001 - 1001 = 0, the second ("1001") gets -1,
// and so on. Such ids are not above 0, the mark of an object never stored.
uint16_t OLENEWOBJECTRECORD(OLEDOCUMENT* d, OLEOPENREQUEST* q, OLEOBJRECORD** out) {
    *out = nullptr;
    auto* r = new (std::nothrow) OLEOBJRECORD;
    if (!r) return qx::msg::kInsufficientMemory;
    r->client.lpvtbl = &context().table;
    r->document = d;
    std::snprintf(r->name, sizeof r->name, "%lu", static_cast<unsigned long>(d->next_number));
    ++d->next_number;
    r->owner = q->owner;
    r->record_key = q->record_key;
    r->field = q->field;
    r->use_count = 1;
    r->object_id = q->object_id != OLE_NONE ? q->object_id : int32_t(1001 - int64_t(d->next_number));
    // The record joins the end of the list with one use.
    OLEOBJRECORD** tail = &d->first;
    while (*tail) tail = &(*tail)->next;
    *tail = r;
    q->result = r;
    *out = r;
    return 0;
}

// Clears all four atoms, deletes the backup object (waiting for it), releases the object, and
// unlinks the record before deleting it.
void OLEFREEOBJECTRECORD(OLEDOCUMENT* d, OLEOBJRECORD* r) {
    if (!r) return;
    for (uint16_t* a : {&r->name_atom, &r->class_atom, &r->topic_atom, &r->item_atom}) replace_atom(a, {});
    if (r->backup) OLEWAIT(lib().Delete(r->backup), r, 1);
    r->backup = nullptr;
    // An object nobody released goes with its record.
    if (r->object) lib().Release(r->object);
    r->object = nullptr;
    if (d) {
        for (OLEOBJRECORD** p = &d->first; *p; p = &(*p)->next)
            if (*p == r) {
                *p = r->next;
                break;
            }
        // Once the list is empty, names start again at 1000.
        if (!d->first) d->next_number = 1000;
    }
    delete r;
}

// 0 without an object or when the type cannot be read, 1 otherwise. An embedded object gets the
// host names; a link gets its update option and its class, topic and item atoms.
uint16_t OLEREFRESHINFO(OLEOBJRECORD* r, OLEDOCUMENT* d) {
    if (!r || !r->object) return 0;
    char name[1025] = {};
    uint16_t size = sizeof name - 1;
    if (lib().QueryName(r->object, name, &size) == OLE_OK) replace_atom(&r->name_atom, name);
    int32_t type = 0;
    if (lib().QueryType(r->object, &type) != OLE_OK) return 0;
    r->type = type;
    if (type == OT_EMBEDDED) lib().SetHostNames(r->object, text_of(1520).c_str(), d ? d->data_file.c_str() : "");
    if (type == OT_LINK) {
        int16_t option = 0;
        if (lib().GetLinkUpdateOptions(r->object, &option) == OLE_OK)
            r->update_option = option;
        char data[1024];
        if (OLEGETLINKDATA(r, format_objectlink(), data, sizeof data)) {
            // The link data holds three NUL-ended texts one after another.
            const char* cls = data;
            const char* topic = cls + std::strlen(cls) + 1;
            const char* item = topic + std::strlen(topic) + 1;
            replace_atom(&r->class_atom, cls);
            replace_atom(&r->topic_atom, topic);
            replace_atom(&r->item_atom, item);
        }
    }
    return 1;
}

// Copies the three texts and a final NUL into the buffer; 0 when a text has no NUL inside the
// handle's size or the buffer cannot hold them. Four bytes is the least room: three NULs and the
// final one.
uint16_t OLEGETLINKDATA(OLEOBJRECORD* r, UINT format, char* buffer, uint16_t size) {
    if (!r || !r->object || size < 4) return 0;
    HGLOBAL h = nullptr;
    const OLESTATUS s = lib().GetData(r->object, format, &h);
    if ((s != OLE_OK && s != OLE_WARN_DELETE_DATA) || !h) return 0;
    const size_t n = GlobalSize(h);
    const char* p = static_cast<const char*>(GlobalLock(h));
    uint16_t result = 0;
    if (p) {
        // Three texts, each ended by a NUL, then a final NUL.
        size_t at = 0, out = 0;
        bool ok = true;
        for (int part = 0; part < 3 && ok; ++part) {
            while (at < n && p[at] && out + 2 < size) buffer[out++] = p[at++];
            if (at >= n || p[at]) ok = false;
            else {
                buffer[out++] = 0;
                ++at;
            }
        }
        if (ok && out < size) {
            buffer[out] = 0;
            result = 1;
        }
        GlobalUnlock(h);
    }
    // With this warning the data handle belongs to the caller, which frees it.
    if (s == OLE_WARN_DELETE_DATA) GlobalFree(h);
    return result;
}

uint16_t OLESETLINKDATA(OLEOBJRECORD* r, UINT format, const char* document, const char* item) {
    char old[1024];
    if (!r || !OLEGETLINKDATA(r, format, old, sizeof old)) return 0;
    const std::string cls = old;
    // The item is the third text: past the class and its NUL, then past the topic and its NUL.
    const std::string old_item = old + cls.size() + 1 + std::strlen(old + cls.size() + 1) + 1;
    // An empty or missing item keeps the old one; the class is always kept.
    const std::string new_item = item && *item ? item : old_item;
    const std::string doc = document ? document : "";
    std::string data = cls + '\0' + doc + '\0' + new_item + '\0' + '\0';
    if (data.size() > 1024) return 0;
    // The block is always 1024 zeroed bytes; the data fills its start.
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 1024);
    if (!h) return 0;
    std::memcpy(GlobalLock(h), data.data(), data.size());
    GlobalUnlock(h);
    replace_atom(&r->topic_atom, doc);
    replace_atom(&r->item_atom, new_item);
    const uint16_t e = OLEWAIT(lib().SetData(r->object, format, h), r, 1);
    GlobalFree(h);
    return e == 0;
}

// OLE_NONE opens nothing and succeeds. An object already loaded for the id is shared: its use
// count rises and it takes the request's owner and key, and its field only when one is given.
uint16_t OLEOPENFIELDOBJECT(OLEOPENREQUEST* q) {
    q->result = nullptr;
    if (q->object_id == OLE_NONE) return 0;
    OLEDOCUMENT* d = q->document;
    if (OLEOBJRECORD* r = record_of_id(d, q->object_id)) {
        ++r->use_count;
        r->owner = q->owner;
        r->record_key = q->record_key;
        if (q->field) r->field = q->field;
        q->result = r;
        return 0;
    }
    // An id not above 0 that is not in memory was never stored, so there is nothing to load.
    if (q->object_id <= 0) return qx::msg::kCantOpenOleObject;
    OLEOBJRECORD* r = nullptr;
    if (uint16_t e = OLENEWOBJECTRECORD(d, q, &r)) return e;
    OLESTREAMREC* s = stream_record();
    OLESTORE store;
    OLESTATUS status = OLE_ERROR_STREAM;
    uint16_t chain = 0;
    if (OLESTOREOPEN(0, d->data_file.c_str(), &store) == 0) {
        s->store = &store;
        // A nonzero result means the chain cannot be read, and no load is tried.
        chain = stream_start_read(&store, uint32_t(q->object_id));
        if (!chain) {
            status = lib().LoadFromStream(&s->stream, "StdFileEditing", &r->client, d->client_doc, r->name,
                                          &r->object);
            if (status == OLE_ERROR_PROTOCOL) {
                // The first attempt consumed the stream, so it is restarted at the chain's start
                // before loading as a static object.
                stream_start_read(&store, uint32_t(q->object_id));
                status =
                    lib().LoadFromStream(&s->stream, "Static", &r->client, d->client_doc, r->name, &r->object);
            }
            status = OLEWAIT(status, r, 1);
        }
        s->store = nullptr;
        OLESTORECLOSE(&store);
    }
    if (status != OLE_OK || !r->object) {
        // A failed load frees the new record again.
        OLEFREEOBJECTRECORD(d, r);
        q->result = nullptr;
        // A damaged chain is the file's fault, told as such.
        return chain ? chain : qx::msg::kCantOpenOleObject;
    }
    RECT rect = q->rect;
    if (!OLECREATEWINDOW(1, r, &rect, q->mode, q->title)) {
        q->result = nullptr;
        return qx::msg::kProblemOpeningWindow;
    }
    q->result = r;
    return 0;
}

// Saves each new or changed object of the record key into a new chain of the objects file. Open
// embedded objects are closed first so their latest data goes in. The file is opened on first need
// and closed once at the end.
uint16_t OLESAVERECORDOBJECTS(OLEDOCUMENT* d, int32_t key) {
    if (!d) return 0;
    OLESTREAMREC* s = stream_record();
    OLESTORE store;
    bool opened = false;
    uint16_t result = 0;
    for (OLEOBJRECORD* r = d->first; r;) {
        if (r->record_key != key || !(r->state & (ORS_NEW | ORS_CHANGED)) || !r->object) {
            r = r->next;
            continue;
        }
        if (r->type == OT_EMBEDDED && r->open && lib().QueryOpen(r->object) == OLE_OK) {
            OLEWAIT(lib().Close(r->object), r, 1);
            if (r->open) {
                r->open = 0;
                if (r->window) SendMessage(r->window, 1027, OLE_CLOSED, reinterpret_cast<LPARAM>(r));
            }
        }
        if (!opened) {
            if (uint16_t e = OLESTOREOPEN(2, d->data_file.c_str(), &store)) {
                result = e;
                break;
            }
            opened = true;
        }
        const int32_t field_id = r->object_id;
        if (r->object_id > 0) {
            // The old chain goes; the object count follows it, as the new
            // chain counts itself again.
            store.first_block = uint32_t(r->object_id);
            if (OLESTOREFREECHAIN(&store) == 0 && store.objects) --store.objects;
        }
        // While it is written the object has no chain.
        if (r->object_id != 0) r->object_id = 0;
        s->store = &store;
        stream_start(&store, 0);
        const OLESTATUS status = lib().SaveToStream(r->object, &s->stream);
        s->store = nullptr;
        if (status != OLE_OK) {
            result = qx::msg::kProblemWritingFile;
            break;
        }
        // The new chain's first block is the object's id from now on.
        r->object_id = int32_t(store.first_block);
        // The field names the id written whenever it differs, so a retry
        // after a failed write still reaches the field.
        if (r->object_id != field_id || (r->state & ORS_NEW)) store_reference(r, true);
        r->state &= uint8_t(~(ORS_NEW | ORS_CHANGED));
        if (!r->use_count) {
            OLERELEASEOBJECT(r, 1);
        }
        // Releasing can free records, so the scan starts over; saved records lost their flags and
        // are passed over, so the loop ends.
        r = d->first;
    }
    if (opened) {
        const uint16_t e = OLESTORECLOSE(&store);
        if (!result) result = e;
    }
    // The library hears of the save only when everything was written.
    if (!result) lib().SavedClientDoc(d->client_doc);
    return result;
}

// Drops the pending changes of the key's objects without saving; objects nobody uses are released,
// and the scan restarts because the next record may be gone.
uint16_t OLECLOSERECORDOBJECTS(OLEDOCUMENT* d, int32_t key) {
    if (!d) return 0;
    for (OLEOBJRECORD* r = d->first; r;) {
        OLEOBJRECORD* next = r->next;
        if (r->record_key == key && (r->state & (ORS_NEW | ORS_CHANGED))) {
            r->state &= uint8_t(~(ORS_NEW | ORS_CHANGED));
            if (!r->use_count) {
                OLERELEASEOBJECT(r, 1);
                next = d->first;
            }
        }
        r = next;
    }
    return 0;
}

// Drops one use; only at zero does it go on, and unsaved changes keep the object unless force. The
// window's destruction frees the record; without a window it is freed here.
void OLERELEASEOBJECT(OLEOBJRECORD* r, uint16_t force) {
    if (!r) return;
    if (r->use_count) --r->use_count;
    if (r->use_count) return;
    if (!force && (r->state & (ORS_NEW | ORS_CHANGED))) return;
    if (r->object) {
        LPOLEOBJECT o = r->object;
        r->object = nullptr;
        OLEWAIT(lib().Release(o), r, 1);
    }
    if (r->window && IsWindow(r->window))
        DestroyWindow(r->window);
    else
        OLEFREEOBJECTRECORD(r->document, r);
}

// With a record, that record's flags; with null, any record of any document.
uint16_t OLEPENDINGCHANGES(OLEOBJRECORD* record) {
    if (record) return (record->state & (ORS_NEW | ORS_CHANGED)) != 0;
    const ClientContext& c = context();
    for (uint16_t i = 0; i < c.document_count; ++i)
        for (OLEOBJRECORD* r = c.documents[i]->first; r; r = r->next)
            if (r->state & (ORS_NEW | ORS_CHANGED)) return 1;
    return 0;
}

// The question is asked at the first open embedded object and the answer holds for the rest; each
// one is closed either way, and its window is told at once with SendMessage.
void OLEUPDATEOPENOBJECTS(void) {
    const ClientContext& c = context();
    bool asked = false, update = false;
    for (uint16_t i = 0; i < c.document_count; ++i)
        for (OLEOBJRECORD* r = c.documents[i]->first; r; r = r->next) {
            if (r->type != OT_EMBEDDED || !r->open || !r->object || lib().QueryOpen(r->object) != OLE_OK) continue;
            if (!asked) {
                asked = true;
                update = ask(text_of(20595), text_of(1520), MB_YESNO | MB_ICONEXCLAMATION) == IDYES;
            }
            if (update) OLEWAIT(lib().Update(r->object), r, 1);
            OLEWAIT(lib().Close(r->object), r, 1);
            if (r->open) {
                r->open = 0;
                if (r->window) SendMessage(r->window, 1027, OLE_CLOSED, reinterpret_cast<LPARAM>(r));
            }
        }
}

// 0 as soon as any record of any document is a link, 3 otherwise.
uint16_t OLEANYLINKS(void) {
    const ClientContext& c = context();
    for (uint16_t i = 0; i < c.document_count; ++i)
        for (OLEOBJRECORD* r = c.documents[i]->first; r; r = r->next)
            if (r->type == OT_LINK) return 0;
    return 3;
}

}  // extern "C"

// ---- The file layer's calls ----

namespace qx::editors {

uint16_t init_ole() { return OLEINIT(HWNDFRAME, MAINSESSION); }

// Only a file with an external field, not shared as SQL or dBASE and without a store yet, gets a
// document, named by the file's part name; file and document then point at each other.
uint16_t objects_open_file(FILEOBJECT* file) {
    if (!file || file->host.objects_store || (file->share & (SH_SQL | SH_DBASE))) return 0;
    bool has_external = false;
    for (LISTNODE* n = file->fields.first; n; n = n->next)
        if (reinterpret_cast<FIELDREC*>(n)->attr & FA_EXTERNAL) has_external = true;
    if (!has_external) return 0;
    OLEDOCUMENT* d = nullptr;
    const std::string name = GETFILEPARTNAME(file, 0);
    if (uint16_t e = OLEOPENDOCUMENT(name.c_str(), &d)) return e;
    d->file = file;
    file->host.objects_store = d;
    return 0;
}

uint16_t objects_save_record(FILEOBJECT* file, int32_t record_id) {
    return OLESAVERECORDOBJECTS(static_cast<OLEDOCUMENT*>(file->host.objects_store), record_id);
}

uint16_t objects_close_record(FILEOBJECT* file, int32_t record_id) {
    return OLECLOSERECORDOBJECTS(static_cast<OLEDOCUMENT*>(file->host.objects_store), record_id);
}

// Numbers not above 0, and OLE_NONE, have no chain to delete.
uint16_t objects_delete(void* store, int32_t number) {
    auto* d = static_cast<OLEDOCUMENT*>(store);
    if (!d || number <= 0 || number == OLE_NONE) return 0;
    return OLESTOREDELETE(d->data_file.c_str(), number);
}

uint16_t objects_free_store(FILEOBJECT* file) {
    return OLEFREEOBJECT(static_cast<OLEDOCUMENT*>(file->host.objects_store));
}

// Kind 10 asks for the bytes, any other kind for the object count; after an error the answer is 0.
uint16_t objects_store_info(const char* name, uint16_t kind, int32_t* out) {
    int32_t count = 0, bytes = 0;
    const uint16_t e = OLESTOREINFO(name, &count, &bytes);
    if (out) *out = e ? 0 : (kind == 10 ? bytes : count);
    return e;
}

}  // namespace qx::editors
