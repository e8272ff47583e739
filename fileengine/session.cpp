// Sessions, file objects, bare field and index nodes, companion file names.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "fecommon.h"
#include "journal.h"
#include "qx/fe_sql.h"
#include "qx/fe_storage.h"

namespace qx::fe {

// Keeps only the first message: once error_text holds text, later calls do nothing until
// clear_error empties it. A long text is cut to the buffer size less one byte, so the terminator
// always fits.
void set_error(FILESESSION* s, const char* text) {
    if (!s || !text || s->error_text[0]) return;
    std::strncpy(s->error_text, text, sizeof s->error_text - 1);
    s->error_text[sizeof s->error_text - 1] = 0;
}

void clear_error(FILESESSION* s) {
    if (s) s->error_text[0] = 0;
}

// Builds directory plus base name, then adds an extension chosen by kind. The directory already
// ends in its separator, because FILENEWOBJ keeps the backslash with it.
std::string companion_name(const FILEOBJECT* f, int kind) {
    std::string name = std::string(f->directory ? f->directory : "") + (f->base_name ? f->base_name : "");
    // dBASE files take the dBASE names of the two main companions, so FK_QXF gives .DBF and FK_QXD
    // gives .DBD.
    if (is_dbase(f)) {
        if (kind == FK_QXF) kind = FK_DBF;
        else if (kind == FK_QXD) kind = FK_DBD;
    }
    // A positive kind becomes a numbered extension capped at three digits: kind 7 gives NAME.7,
    // and kind 1500 gives NAME.999.
    if (kind > 0) {
        name += '.';
        name += std::to_string(kind > 999 ? 999 : kind);
        return name;
    }
    switch (kind) {
    case FK_QXF: return name + ".QXF";
    case FK_QXD: return name + ".QXD";
    case FK_QXO: return name + ".QXO";
    case FK_DBF: return name + ".DBF";
    case FK_DBD: return name + ".DBD";
    case FK_MDX: return name + ".MDX";
    case FK_NDX: return name + ".NDX";
    // An unknown kind gives the bare name with no extension.
    default: return name;
    }
}

// The folder of the engine's own module, ending in a separator; 14 when the
// module's name does not split.
uint16_t program_dir(std::string& out) {
    Dl_info info{};
    // dladdr is asked about the address of program_dir itself, so the path found is that of the
    // module holding this code, which need not be the running program.
    if (!dladdr(reinterpret_cast<void*>(&program_dir), &info) || !info.dli_fname) {
        out.clear();
        return 14;
    }
    std::string path = info.dli_fname;
    auto cut = path.rfind('/');
    if (cut == std::string::npos) {
        out = path;
        return 14;
    }
    out = path.substr(0, cut + 1);
    return 0;
}

// The session and both format records come from a heap of their own. One heap_destroy therefore
// frees all three, both here on failure and in session_destroy.
uint16_t session_create(FILESESSION** out) {
    *out = nullptr;
    uint16_t heap = heap_create();
    if (!heap) return 88;
    auto* s = static_cast<FILESESSION*>(heap_alloc(heap, sizeof(FILESESSION)));
    auto* df = static_cast<DATEFORMAT*>(heap_alloc(heap, sizeof(DATEFORMAT)));
    auto* nf = static_cast<NUMFORMAT*>(heap_alloc(heap, sizeof(NUMFORMAT)));
    if (!s || !df || !nf) {
        heap_destroy(heap);
        return 88;
    }
    s->heap = heap;
    s->self = s;
    std::strcpy(s->logic_chars, "yntfYNTF");
    *df = default_date_format();
    s->date_format = df;
    s->num_format = nf;
    s->seps = default_seps();
    s->date_names = default_date_names();
    // client_ptr starts out pointing at the session's own client member.
    s->client_ptr = &s->client;
    // The file list holds FILEOBJECT nodes with the same keyed flags as a file's field and index
    // lists, so FILENEWOBJ can look objects up by name.
    list_init(&s->files, sizeof(FILEOBJECT), LF_INDEXED | LF_KEYED | LF_ZERO | LF_FINDKEY, heap);
    *out = s;
    return 0;
}

void session_destroy(FILESESSION* s) {
    if (!s) return;
    // The cache is made by BLKCREATECACHE rather than taken from the session heap, so it is freed
    // first. After heap_destroy the session itself is gone, and s must not be used.
    session_cache_free(s);
    heap_destroy(s->heap);
}

}  // namespace qx::fe

using namespace qx::fe;

namespace {

constexpr uint16_t kKeyed = LF_INDEXED | LF_KEYED | LF_ZERO | LF_FINDKEY;  // 0x113

void free_text(uint16_t heap, char*& p) {
    heap_free(heap, p);
    p = nullptr;
}

}  // namespace

// Splits the name into directory, optional qualifier and base, and checks it. It then appends a
// FILEOBJECT node keyed by the alias (or the base) and fills it with heap copies and closed-file
// defaults. A null list or a zero heap means the session's own.
QX_EXPORT uint16_t FILENEWOBJ(FILESESSION* session, const char* name, const char* alias,
                              const char* open_text, uint16_t heap, LISTHEAD* list, FILEOBJECT** out,
                              uint16_t flags) {
    if (!out) return 41;
    *out = nullptr;
    if (!session || !name) return 41;
    if (!list) list = &session->files;
    if (!heap) heap = session->heap;

    std::string n = name;
    std::string dir, base, qualifier;
    bool sql = false;
    auto colon = n.find(':');
    // A colon at index 0 or 1 is a drive, not a data source: "C:\DATA\CUST.QXF" gives directory
    // "C:\DATA\" and base "CUST", with the extension dropped.
    if (colon == std::string::npos || colon <= 1) {
        auto slash = n.rfind('\\');
        size_t start = slash == std::string::npos ? 0 : slash + 1;
        dir = n.substr(0, start);
        auto dot = n.find('.', start);
        base = n.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    } else {
        sql = true;
        dir = n.substr(0, colon + 1);
        std::string rest = n.substr(colon + 1);
        auto dot = rest.find('.');
        if (dot != std::string::npos) {
            qualifier = rest.substr(0, dot);
            base = rest.substr(dot + 1);
        } else {
            base = rest;
        }
    }
    std::string objname = alias ? std::string(alias) : base;
    // When open text is given, the stored base is the object name rather than the parsed one.
    if (open_text) base = objname;
    if (objname.size() > 30) return 14;
    if (base.empty()) return 40;
    // Native and dBASE names are upper-cased through the national tables; data source names keep
    // their case.
    if (!sql) {
        for (char& c : base) c = upper(c);
        for (char& c : dir) c = upper(c);
    }
    if (sql && !sql_connected()) {
        // Tables of a data source need the SQL link with a connection.
        set_error(session, name);
        return 185;
    }
    // The lookup is by object name, so the same file can be added twice under different aliases.
    if (list_find(list, objname.c_str())) return 89;
    if (flags & SH_DBASE) {
        // The dBASE support library is loaded from the program's directory.
        if (uint16_t e = dbase_load(session)) return e;
    }

    LISTNODE* node = nullptr;
    uint16_t r = list_append(list, objname.c_str(), &node);
    if (r) {
        if (flags & SH_DBASE) dbase_release();
        // A refused append (6) maps to 89, the same code a name already in the list gives. The
        // dBASE load just taken is given back, so loads and releases stay paired.
        return r == 6 ? 89 : 88;
    }
    auto* f = reinterpret_cast<FILEOBJECT*>(node);
    f->base_name = heap_strdup(heap, base.c_str());
    f->directory = heap_strdup(heap, dir.c_str());
    f->two_bytes = static_cast<uint8_t*>(heap_alloc(heap, 2));
    if (open_text) f->open_text = heap_strdup(heap, open_text);
    if (!qualifier.empty()) f->qualifier = heap_strdup(heap, qualifier.c_str());
    // Any failed copy undoes the whole node and the dBASE load, leaving *out null.
    if (!f->base_name || !f->directory || !f->two_bytes || (open_text && !f->open_text) ||
        (!qualifier.empty() && !f->qualifier)) {
        free_text(heap, f->base_name);
        free_text(heap, f->directory);
        free_text(heap, f->open_text);
        free_text(heap, f->qualifier);
        heap_free(heap, f->two_bytes);
        list_free_node(list, node);
        if (flags & SH_DBASE) dbase_release();
        return 88;
    }
    // A data source name takes precedence over SH_DBASE; otherwise the dBASE or native driver is
    // chosen by the flag.
    f->driver = sql                    ? sql_driver()
                : (flags & SH_DBASE) ? dbase_driver()
                                     : const_cast<FILEDRIVER*>(native_driver());
    f->state = FS_NAMED;
    f->data_mode = DM_CLOSED;
    f->session = session;
    f->session_list = list;
    f->heap = heap;
    f->driver_context.session = session;
    f->driver_context.heap = heap;
    // The object starts named but not open: it has no current record, no lock file and no data
    // file handle.
    f->current_record = FE_NO_RECORD;
    f->lock_file_id = -1;
    f->data_file.handle = -1;
    // FILEFREEOBJ releases the dBASE library when share carries SH_DBASE, which matches the load
    // above.
    f->share = sql ? uint16_t(SH_SQL) : uint16_t(flags & SH_DBASE);
    list_init(&f->dbase_list, sizeof(LISTNODE), LF_ZERO, heap);
    list_init(&f->fields, sizeof(FIELDREC), kKeyed, heap);
    list_init(&f->indexes, sizeof(INDEXREC), kKeyed, heap);
    list_init(&f->refs, sizeof(FIELDREF), LF_ZERO, heap);
    list_init(&f->cursors, sizeof(CURSORREC), LF_ZERO, heap);
    list_init(&f->entries, sizeof(RECENTRY), LF_ZERO, heap);
    f->two_bytes[0] = 1;
    f->two_bytes[1] = 0;
    *out = f;
    return 0;
}

// Only an object still in FS_NAMED may be freed. The last step unlinks and frees the node itself,
// so f is invalid afterwards.
QX_EXPORT uint16_t FILEFREEOBJ(FILEOBJECT* f) {
    if (!f || f->state != FS_NAMED) return 41;
    uint16_t heap = f->heap;
    journal::detach(&f->data_file);
    if (f->share & SH_DBASE) dbase_release();
    if (f->spare_entry) {
        list_free_node(&f->entries, &f->spare_entry->link);
        f->spare_entry = nullptr;
    }
    heap_free(heap, f->two_bytes);
    heap_free(heap, f->driver_state);
    list_free_all(&f->dbase_list);
    list_free_all(&f->fields);
    list_free_all(&f->indexes);
    list_free_all(&f->refs);
    list_free_all(&f->cursors);
    list_free_all(&f->entries);
    free_text(heap, f->base_name);
    free_text(heap, f->directory);
    free_text(heap, f->open_text);
    free_text(heap, f->qualifier);
    heap_free(heap, f->spare_image);
    // The node is freed only while its list still holds it.
    if (f->session_list && list_contains(f->session_list, &f->link)) list_free_node(f->session_list, &f->link);
    return 0;
}

// Appends a field record keyed by name to the file's field list. A duplicate name becomes the
// session's error text and returns 42; other list failures return 88.
QX_EXPORT uint16_t FILENEWFIELD(FILEOBJECT* f, const char* name, FIELDREC** out) {
    if (!out) return 41;
    *out = nullptr;
    if (!f || !name) return 41;
    LISTNODE* node = nullptr;
    uint16_t r = list_append(&f->fields, name, &node);
    if (r == 6) {
        set_error(f->session, name);
        return 42;
    }
    if (r) return 88;
    auto* fld = reinterpret_cast<FIELDREC*>(node);
    // State 1 is what FILEFREEFIELD checks before it frees the record.
    fld->state = 1;
    fld->file = f;
    *out = fld;
    return 0;
}

QX_EXPORT uint16_t FILEFREEFIELD(FIELDREC* fld) {
    if (!fld || fld->state != 1) return 41;
    FILEOBJECT* f = fld->file;
    // A record that its file no longer lists returns 16 and is left alone.
    if (!f || !list_contains(&f->fields, &fld->link)) return 16;
    list_free_node(&f->fields, &fld->link);
    return 0;
}

// Works like FILENEWFIELD for indexes, but a duplicate name returns 257 and sets no error text.
QX_EXPORT uint16_t FILENEWINDEX(FILEOBJECT* f, const char* name, INDEXREC** out) {
    if (!out) return 41;
    *out = nullptr;
    if (!f || !name) return 41;
    LISTNODE* node = nullptr;
    uint16_t r = list_append(&f->indexes, name, &node);
    if (r == 6) return 257;
    if (r) return 88;
    auto* ix = reinterpret_cast<INDEXREC*>(node);
    ix->state = 1;
    ix->file = f;
    *out = ix;
    return 0;
}

QX_EXPORT uint16_t FILEFREEINDEX(INDEXREC* ix) {
    if (!ix || ix->state != 1) return 41;
    FILEOBJECT* f = ix->file;
    // A record that is not in its file's index list returns 1 and is not freed.
    if (!f || !list_contains(&f->indexes, &ix->link)) return 1;
    list_free_node(&f->indexes, &ix->link);
    return 0;
}

QX_EXPORT uint16_t FILEDEFAULTEXT(FILEOBJECT* f, char* out) {
    if (!f || !out) return 41;
    // out needs room for five bytes: a dot, three letters and the terminator.
    std::strcpy(out, is_dbase(f) ? ".DBF" : ".QXF");
    return 0;
}
