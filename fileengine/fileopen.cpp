// Opening, creating, closing, copying and renaming database files.
#include <cstring>
#include <string>
#include <vector>

#include "filechange.h"
#include "journal.h"
#include "qx/lock.h"
#include "qx/util_dos.h"
#include "recordlayer.h"

namespace qx::fe {

namespace {

// Reads the definition through DRV_READDEF, passing the engine's field, field-reference and
// extra-line callbacks. The given index definer is passed as is, and may be an empty driver slot.
uint16_t read_definition(FILEOBJECT* f, DEFINEINDEXPROC define_index) {
    auto read = drv<DRV_READDEF>(f);
    if (!read) return 41;
    return read(f, FILEDEFINEFIELD, define_index, FILEADDFIELDREF, drv<DRV_EXTRALINE>(f));
}

uint16_t free_definition(FILEOBJECT* f) {
    // A definition is freed only when the state masked with FS_READY equals FS_DEFINED; any other
    // state returns 0.
    if ((f->state & FS_READY) != FS_DEFINED) return 0;
    auto free_def = drv<DRV_FREEDEF>(f);
    if (!free_def) return 41;
    return free_def(f, FILEREMOVEFIELD, FILEDROPINDEX, FILEFREEFIELDREF, drv<DRV_FREEEXTRA>(f));
}

// Calls a driver slot that takes only the file; an empty slot counts as success (0). The const is
// cast away because the slots take a non-const file.
template <DRVSLOT S>
uint16_t call(const FILEOBJECT* f) {
    auto p = drv<S>(f);
    return p ? p(const_cast<FILEOBJECT*>(f)) : 0;
}

// Field preparation, record layout and fill_marked run in order. A failure in any of them undoes
// the field preparation.
uint16_t prepare(FILEOBJECT* f) {
    uint16_t r = FILEPREPFIELDS(f);
    if (!r) r = FILELAYOUTREC(f);
    if (!r) r = fill_marked(f, nullptr);
    if (r) FILEUNPREPFIELDS(f);
    return r;
}

// Ends record access, unprepares, ends the registration, detaches the data
// file and frees the definition; every step runs, the first error is kept.
uint16_t close_steps(FILEOBJECT* f) {
    uint16_t first = 0;
    auto keep = [&](uint16_t r) {
        if (r && !first) first = r;
    };
    // Every change is committed (or undone) before the files close.
    keep(journal::settle(f, journal::commit(f)));
    // FILEENDRECORDS runs only for a file with record access (FS_READY).
    if (f->state == FS_READY) keep(FILEENDRECORDS(f));
    keep(FILEUNPREPFIELDS(f));
    keep(call<DRV_DATADETACH>(f));
    keep(end_registration(f));
    keep(free_definition(f));
    // The lock access bits are cleared without asking the manager, because the registration was
    // ended just above.
    f->access &= uint16_t(~(AC_UPDATE | AC_EXCLUSIVE | AC_REGION | AC_FILELOCK));
    // An index built and not listed by a definition written since goes.
    change::drop_pending(f);
    return first;
}

uint16_t register_as(FILEOBJECT* f, uint16_t share) {
    // An empty DRV_REGISTER slot counts as a driver that needs no registration, so the result is
    // 0.
    auto reg = drv<DRV_REGISTER>(f);
    return reg ? reg(f, share) : 0;
}

// Only the write, exclusive and deny-write bits matter to the lock manager. Other share bits can
// change without a new registration.
uint16_t manager_share(uint16_t share) {
    return share & (SH_WRITE | SH_EXCLUSIVE | SH_DENYWRITE);
}

bool exists(const std::string& dos) {
    return host_exists(dos);
}

// The files the making of a native file writes: data, definition (and the
// side file it is written to first), journal and one file per index.
std::vector<std::string> made_parts(const FILEOBJECT* f) {
    const std::string def = companion_name(f, FK_QXD);
    // The side file's name is the definition's name with its last character replaced by '$'.
    std::vector<std::string> out{companion_name(f, FK_QXF), def, def.substr(0, def.size() - 1) + "$",
                                 companion_name(f, FK_NONE) + ".QXJ"};
    for (LISTNODE* n = f->indexes.first; n; n = n->next)
        out.push_back(companion_name(f, reinterpret_cast<INDEXREC*>(n)->number));
    return out;
}

// Native files have neither SH_DBASE nor SH_SQL. Only they are made, erased or moved under a
// change here.
bool native(const FILEOBJECT* f) {
    return !(f->share & (SH_DBASE | SH_SQL));
}

std::string upper_text(std::string s) {
    for (char& c : s) c = upper(c);
    return s;
}

std::string dir_of(const FILEOBJECT* f) {
    std::string dir = f->directory ? f->directory : "";
    // A backslash is added unless the directory is empty or ends in '\' or ':'. For example,
    // "DATA" becomes "DATA\" while "C:" stays.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    return dir;
}

}  // namespace

}  // namespace qx::fe

using namespace qx::fe;

QX_EXPORT uint16_t FILEOPENOBJ(FILEOBJECT* f, uint16_t share, uint16_t no_prep, PASSWCALLBACK password) {
    // Only a named object with nothing open can be opened (41 otherwise).
    if (!f || f->state != FS_NAMED) return 41;
    // What a stopped copy left of a change in the folder is finished or
    // undone before any of the file is read.
    if (uint16_t r = change::settle_folder(f)) return r;
    const uint16_t old_share = f->share;
    // The low four share bits come from the request, and the object's higher bits stay. For
    // example, object 0x30 with request 0x05 gives 0x35.
    f->share = uint16_t((f->share & ~0x0F) | (share & 0x0F));
    auto define_index = drv<DRV_DEFINEINDEX>(f);
    if (uint16_t r = read_definition(f, define_index)) {
        f->share = old_share;
        // When the definition cannot be read, a change of another copy that holds the file is the
        // reason returned instead of the read error.
        const uint16_t refusal = change::refused(f);
        return refusal ? refusal : r;
    }
    uint16_t r = call<DRV_DATAATTACH>(f);
    if (!r) r = register_as(f, f->share);
    // Registered, the file cannot be taken by a change that starts now; one
    // that started since the look above holds it still.
    if (!r) r = change::refused(f);
    // The password callback sees the 33-byte password area and may change share. A change in the
    // manager bits registers again; any other change is just stored.
    if (!r && password) {
        uint8_t area[33] = {};
        auto get = drv<DRV_GETPASSAREA>(f);
        r = get ? get(f, area) : 0;
        uint16_t sh = f->share;
        if (!r) r = password(f, reinterpret_cast<char*>(area), &sh);
        if (!r) {
            if (manager_share(sh) != manager_share(f->share))
                r = register_as(f, sh);
            else
                f->share = sh;
        }
    }
    if (!r && !no_prep) r = prepare(f);
    // The manager is asked whether the file may be used with the header's block count.
    if (!r) r = lock_check(f, f->header.blocks);
    if (!r && !no_prep && f->session_list) {
        // Files defined after this one wait for it to be ready.
        for (LISTNODE* n = f->link.next; n && !r; n = n->next) {
            auto* g = reinterpret_cast<FILEOBJECT*>(n);
            // Only following files that are defined but not ready, with their data open, are
            // prepared.
            if (g->state == FS_DEFINED && g->data_mode == DM_OPEN) r = prepare(g);
        }
    }
    // An index built again from the records is committed with the open.
    if (!r) r = journal::settle(f, journal::commit(f));
    if (r) {
        close_steps(f);
        f->state = FS_NAMED;
        f->share = old_share;
        // Files that another copy's change moves fail to open: the change
        // is the reason.
        if (uint16_t refusal = change::refused(f)) r = refusal;
    }
    return r;
}

QX_EXPORT uint16_t FILECLOSEDATA(FILEOBJECT* f, uint16_t erase) {
    if (!f || (f->state != FS_DEFINED && f->state != FS_READY)) return 41;
    std::vector<INDEXREC*> marked;
    if (erase) {
        // An erase first asks the manager with 0 blocks, which even an exclusive registration does
        // not skip. A refusal names the file in the error text.
        if (uint16_t r = lock_check(f, 0)) {
            set_error(f->session, f->name);
            return r;
        }
        // Every index not yet IX_TEMPORARY is marked so and remembered, so the marks can be taken
        // back if the erase stops.
        for (LISTNODE* n = f->indexes.first; n; n = n->next) {
            auto* ix = reinterpret_cast<INDEXREC*>(n);
            if (!(ix->flags & IX_TEMPORARY)) {
                ix->flags |= IX_TEMPORARY;
                marked.push_back(ix);
            }
        }
    }
    const std::string data = companion_name(f, FK_QXF);
    const std::string def = companion_name(f, FK_QXD);
    const std::string objects = companion_name(f, FK_QXO);
    // A native file is erased under a change of its own, finished once the
    // file has closed: a copy stopped after that leaves none of its files;
    // one stopped before leaves the file (what index files went, the next
    // open builds again). Within another change (the copy of a
    // reorganisation given up) that change sees to the files.
    change::Scope change;
    // A change of its own is opened only for an erase of a native file with a base name, and only
    // when no change runs in its folder.
    if (erase && native(f) && f->base_name && !change_running(dir_of(f))) {
        std::vector<std::string> drops{data, def, objects, def.substr(0, def.size() - 1) + "$",
                                       companion_name(f, FK_NONE) + ".QXJ"};
        for (LISTNODE* n = f->indexes.first; n; n = n->next)
            drops.push_back(companion_name(f, reinterpret_cast<INDEXREC*>(n)->number));
        uint16_t e = change.open(f->session, dir_of(f), f->base_name);
        // The change only drops files: data, definition, objects, definition side file, journal
        // and each index file.
        if (!e && change.get()) e = change_plan(change.get(), {}, drops);
        if (e) {
            for (INDEXREC* ix : marked) ix->flags &= uint16_t(~IX_TEMPORARY);
            return e;
        }
    }
    uint16_t r = close_steps(f);
    // After a failed close, marks are taken back only on indexes still in the list, since
    // close_steps can have removed others.
    if (r) {
        for (INDEXREC* ix : marked)
            if (list_contains(&f->indexes, &ix->link)) ix->flags &= uint16_t(~IX_TEMPORARY);
        set_error(f->session, f->name);
        return r;
    }
    f->state = FS_NAMED;
    f->data_mode = DM_CLOSED;
    if (erase) {
        // The change is marked finished before the deletions, so a copy stopped among them has the
        // drops finished, not undone. commit returns 0 when no change was opened here.
        change.commit();
        DOSDELETEFILE(data.c_str());
        DOSDELETEFILE(def.c_str());
        DOSDELETEFILE(objects.c_str());
        change.finish();
    }
    return 0;
}

QX_EXPORT uint16_t FILECREATEDATA(FILEOBJECT* f, const DATAFILEHEADER* stats, uint16_t share) {
    // Only named or defined objects can be created (41). A driver's DRV_CREATEDATA hook replaces
    // the native making; with it no change is opened and no existing data file is looked for.
    if (!f || (f->state != FS_NAMED && f->state != FS_DEFINED)) return 41;
    FILESESSION* s = f->session;
    const std::string data = companion_name(f, FK_QXF);
    const std::string def = companion_name(f, FK_QXD);
    auto hook = drv<DRV_CREATEDATA>(f);
    // The files are made under a change: a copy stopped before the end
    // leaves none of them.
    change::Scope change;
    if (!hook && native(f)) {
        if (uint16_t e = change.open(s, dir_of(f), f->base_name ? f->base_name : "")) return e;
        // Every file the making may write is recorded as made before anything is written.
        if (uint16_t e = change.made(made_parts(f))) return e;
    }
    // Another database of this name is never replaced.
    if (!hook && exists(data)) {
        set_error(s, data.c_str());
        return 43;
    }
    // The state and share are kept so that any failure can restore them.
    const uint16_t old_state = f->state, old_share = f->share;
    f->state = FS_DEFINED;
    f->share = share;
    bool made = false;
    uint16_t block_size = 0;
    uint16_t r = FILEWRITEDEF(f, 0);
    if (!r) {
        if (hook) {
            r = hook(f);
        } else {
            // The native data file gets a block size chosen from stats and version 5 when the
            // header has none. It is made and closed at once, and made records it for the cleanup.
            block_size = data_choose_block_size(f, stats);
            if (!f->header.version) f->header.version = 5;
            f->header.block_size = block_size;
            r = call<DRV_DATACREATE>(f);
            if (!r) {
                made = true;
                r = call<DRV_DATACLOSE>(f);
            }
        }
    }
    bool registered_here = false;
    if (!r) {
        r = register_as(f, share);
        registered_here = !r;
    }
    if (!r && !hook) {
        auto reset = drv<DRV_DATARESET>(f);
        r = reset ? reset(f, block_size) : 41;
        // The reset works exclusively; the file goes on with the flags it
        // is registered with, so that its locking matches the other users'.
        if (!r) f->share = uint16_t((f->share & ~0x0F) | (share & 0x0F));
    }
    bool prepared = false;
    if (!r) {
        r = prepare(f);
        prepared = !r;
    }
    if (!r) r = lock_check(f, f->header.blocks);
    if (!r) r = journal::settle(f, journal::commit(f));
    // Finishing the change is the last step; its failure goes through the same cleanup.
    if (!r) r = change.finish();
    if (r) {
        // The cleanup undoes in reverse order. The data file is deleted only if made here, a
        // registration is ended only if made here, and the definition written above is always
        // deleted.
        if (prepared) {
            if (f->state == FS_READY) FILEENDRECORDS(f);
            FILEUNPREPFIELDS(f);
        }
        call<DRV_DATADETACH>(f);
        if (registered_here) end_registration(f);
        if (made) DOSDELETEFILE(data.c_str());
        DOSDELETEFILE(def.c_str());
        f->data_mode = DM_CLOSED;
        f->state = old_state;
        f->share = old_share;
        return r;
    }
    return 0;
}

QX_EXPORT uint16_t FILESETSHARE(FILEOBJECT* f, uint16_t share) {
    if (!f) return 41;
    // Only the low six share bits are compared, and equal bits return 0 even for a fixed file. A
    // fixed file refuses any other share with 6.
    if ((share & 0x3F) == (f->share & 0x3F)) return 0;
    if (f->share & SH_FIXED) return 6;
    // The file lock is given up, the file registered with the new flags and checked against its
    // block count.
    if (uint16_t r = call<DRV_UNLOCKFILE>(f)) return r;
    if (uint16_t r = register_as(f, share)) return r;
    return lock_check(f, f->header.blocks);
}

QX_EXPORT uint16_t FILEFLUSH(FILEOBJECT* f) {
    if (!f) return 41;
    // When the journal covers the file, committing it is the whole flush. Otherwise the data is
    // committed and each open index flushed, keeping the first error.
    if (journal::covers(f)) return journal::settle(f, journal::commit(f));
    uint16_t r = call<DRV_DATACOMMIT>(f);
    if (auto flush = drv<DRV_IDXFLUSH>(f)) {
        for (LISTNODE* n = f->indexes.first; n; n = n->next) {
            auto* ix = reinterpret_cast<INDEXREC*>(n);
            if (ix->state != 7 || !ix->driver_handle) continue;
            uint16_t e = flush(ix->driver_handle);
            if (!r) r = e;
        }
    }
    return r;
}

QX_EXPORT uint16_t FILECLOSEFREE(FILEOBJECT* f, uint16_t erase) {
    if (!f) return 41;
    // The result is FILECLOSEDATA's, or 41 when the object had no data open; the object is freed
    // in every case.
    uint16_t r = 41;
    if (f->state == FS_DEFINED || f->state == FS_READY) r = FILECLOSEDATA(f, erase);
    if (f->state != FS_NAMED) {
        // The object goes even when closing failed.
        close_steps(f);
        f->state = FS_NAMED;
    }
    FILEFREEOBJ(f);
    return r;
}

QX_EXPORT uint16_t FILEOPENBYNAME(FILESESSION* s, uint16_t heap, LISTHEAD* list, const char* name,
                                  const char* alias, const char* open_text, uint16_t flags,
                                  PASSWCALLBACK password, FILEOBJECT** out) {
    if (!out) return 41;
    *out = nullptr;
    FILEOBJECT* f = nullptr;
    // A new object is made and opened with preparation. A failed open frees the object, so out is
    // set only on success.
    if (uint16_t r = FILENEWOBJ(s, name, alias, open_text, heap, list, &f, flags & SH_DBASE)) return r;
    if (uint16_t r = FILEOPENOBJ(f, flags, 0, password)) {
        FILEFREEOBJ(f);
        return r;
    }
    *out = f;
    return 0;
}

QX_EXPORT uint16_t FILEOPENNOPREP(FILESESSION* s, uint16_t heap, LISTHEAD* list, const char* name,
                                  const char* alias, const char* open_text, uint16_t flags,
                                  PASSWCALLBACK password, FILEOBJECT** out) {
    if (!out) return 41;
    *out = nullptr;
    FILEOBJECT* f = nullptr;
    // This is the same as FILEOPENBYNAME, but the open is made with no_prep set, so fields are not
    // prepared.
    if (uint16_t r = FILENEWOBJ(s, name, alias, open_text, heap, list, &f, flags & SH_DBASE)) return r;
    if (uint16_t r = FILEOPENOBJ(f, flags, 1, password)) {
        FILEFREEOBJ(f);
        return r;
    }
    *out = f;
    return 0;
}

QX_EXPORT uint16_t FILECLONEFILE(FILEOBJECT* f, const char* name, const char* directory,
                                 const uint8_t* password_area, uint16_t omit_deleted, FILEOBJECT** out) {
    if (!out) return 41;
    *out = nullptr;
    if (!f || !name || (f->state != FS_DEFINED && f->state != FS_READY)) return 41;
    FILESESSION* s = f->session;
    // Directory and name are upper-cased for the paths checked and deleted, while the new object
    // is made from the name as given. For example, "c:\db" and "Sales" give "C:\DB\SALES.QXF".
    std::string dir = directory ? directory : "";
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    std::string upper_name = name;
    for (char& c : upper_name) c = upper(c);
    for (char& c : dir) c = upper(c);
    const std::string data = dir + upper_name + ".QXF";
    const std::string def = dir + upper_name + ".QXD";
    // The new file is made under a change: a copy stopped before the end
    // leaves none of it.
    change::Scope change;
    if (native(f)) {
        if (uint16_t r = change.open(s, dir, upper_name)) return r;
        // The index files are added to the made list once the new definition has been read further
        // below.
        if (uint16_t r = change.made({data, def, def.substr(0, def.size() - 1) + "$", dir + upper_name + ".QXJ"}))
            return r;
    }
    if (exists(data)) {
        set_error(s, data.c_str());
        return 43;
    }
    if (uint16_t r = FILEWRITEDEFAS(f, omit_deleted, name, upper_name.c_str(), dir.c_str())) return r;
    FILEOBJECT* nf = nullptr;
    uint16_t r = FILENEWOBJ(s, (dir + name).c_str(), nullptr, nullptr, f->heap, f->session_list, &nf,
                            f->share & SH_DBASE);
    // If the object cannot be made, the definition just written is deleted.
    if (r) {
        DOSDELETEFILE(def.c_str());
        return r;
    }
    // The new object takes the source's low six share bits.
    nf->share = uint16_t((nf->share & ~0x3F) | (f->share & 0x3F));
    // The data file is made and closed only so the definition can be read into the new object. It
    // is deleted right after, because FILECREATEDATA refuses a data file that exists.
    r = call<DRV_DATACREATE>(nf);
    if (!r) r = call<DRV_DATACLOSE>(nf);
    if (!r) r = read_definition(nf, FILEDEFINEINDEX);
    if (!r) r = change.made(made_parts(nf));
    call<DRV_DATACLOSE>(nf);
    DOSDELETEFILE(companion_name(nf, FK_QXF).c_str());
    if (!r) {
        // Every index gets IX_BUILD. The copy word, preset block size and the 0x100 access bit
        // come from the source. The header starts empty except for its version, and the source
        // header serves as FILECREATEDATA's statistics.
        for (LISTNODE* n = nf->indexes.first; n; n = n->next)
            reinterpret_cast<INDEXREC*>(n)->flags |= IX_BUILD;
        nf->copy_word = f->copy_word;
        nf->preset_block_size = f->preset_block_size;
        nf->access = uint16_t((nf->access & ~0x100) | (f->access & 0x100));
        nf->header = DATAFILEHEADER{};
        nf->header.version = f->header.version;
        r = FILECREATEDATA(nf, &f->header, f->share);
    }
    if (!r && password_area) {
        // The password area is set through the source's driver slot but applied to the new file.
        auto set = drv<DRV_SETPASSAREA>(f);
        r = set ? set(nf, password_area) : 0;
    }
    if (!r) r = new_record(nf, 5);
    if (!r) r = change.finish();
    if (r) {
        // On failure the new file is closed with erase if it got that far, its definition and
        // object are freed, and both names are deleted.
        if (nf->state == FS_DEFINED || nf->state == FS_READY) FILECLOSEDATA(nf, 1);
        free_definition(nf);
        nf->state = FS_NAMED;
        FILEFREEOBJ(nf);
        DOSDELETEFILE(data.c_str());
        DOSDELETEFILE(def.c_str());
        return r;
    }
    *out = nf;
    return 0;
}

QX_EXPORT uint16_t FILERENAMEFILE(FILEOBJECT* f, const char* name, const char* base_name,
                                  const char* directory) {
    if (!f || !name || !base_name) return 41;
    if (f->state != FS_DEFINED && f->state != FS_READY) return 41;
    FILESESSION* s = f->session;
    // Base and directory are upper-cased, and the directory gets a trailing backslash unless it
    // ends in '\' or ':'.
    std::string base = base_name, dir = directory ? directory : "";
    for (char& c : base) c = upper(c);
    for (char& c : dir) c = upper(c);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    char* nbase = heap_strdup(f->heap, base.c_str());
    char* ndir = heap_strdup(f->heap, dir.c_str());
    // If either heap copy cannot be made, both are handed back and the result is 88.
    if (!nbase || !ndir) {
        heap_free(f->heap, nbase);
        heap_free(f->heap, ndir);
        return 88;
    }
    // The copy carries the new names and no registration.
    FILEOBJECT copy = *f;
    copy.base_name = nbase;
    copy.directory = ndir;
    copy.lock_file_id = -1;
    copy.access = uint16_t(f->access & 0x100);
    copy.data_file.handle = kClosed;
    copy.entries = LISTHEAD{};
    copy.cursors = LISTHEAD{};
    copy.indexes = LISTHEAD{};
    const std::string new_data = companion_name(&copy, FK_QXF);
    const std::string new_def = companion_name(&copy, FK_QXD);
    // done frees the two heap names on every return, including success, after the copy's last use.
    auto done = [&](uint16_t r) {
        heap_free(f->heap, nbase);
        heap_free(f->heap, ndir);
        return r;
    };
    // The target is looked at before anything is written.
    if (exists(new_data) || companion_name(f, FK_QXF) == new_data) {
        set_error(s, new_data.c_str());
        return done(43);
    }
    const bool def_existed = exists(new_def);
    if (def_existed) {
        set_error(s, new_def.c_str());
        return done(43);
    }
    const std::string old_data = companion_name(f, FK_QXF);
    const std::string old_def = companion_name(f, FK_QXD);
    // Within its folder a native file moves under a change: a copy stopped
    // anywhere leaves it whole under one name or the other.
    change::Scope change;
    // A change is used only for a native file that stays in its folder, compared upper-cased. A
    // move to another folder goes by plain renames that are rolled back on failure.
    if (native(f) && dir_of(&copy) == upper_text(dir_of(f))) {
        uint16_t r = change.open(s, dir, base);
        if (!r) r = change.made({new_def, new_def.substr(0, new_def.size() - 1) + "$", new_data});
        if (r) return done(r);
    }
    uint16_t r = FILEWRITEDEFAS(f, 0, name, nbase, ndir);
    if (r) return done(r);
    if (s && s->object_close) r = s->object_close(f);
    // Pending data is written, by the journal when it covers the file, and the handle closed
    // before any file moves.
    if (!r && f->data_mode == DM_OPEN) r = journal::covers(f) ? journal::commit(f) : call<DRV_DATACOMMIT>(f);
    if (!r) r = call<DRV_DATACLOSE>(f);
    bool copy_registered = false;
    if (!r) {
        // The copy's data file is made and closed only to register the new name with the manager,
        // then deleted. The real data file moves onto that name below.
        auto create = drv<DRV_CREATEHANDLE>(&copy);
        r = create ? create(&copy) : 41;
        if (!r) r = call<DRV_DATACLOSE>(&copy);
        if (!r) {
            r = register_as(&copy, copy.share);
            copy_registered = !r && copy.lock_file_id != -1;
        }
        call<DRV_DATACLOSE>(&copy);
        DOSDELETEFILE(new_data.c_str());
    }
    struct Move {
        std::string from, to;
        INDEXREC* index;
    };
    std::vector<Move> moved;
    auto set_name = drv<DRV_IDXSETNAME>(f);
    auto name_index = [&](const Move& m, const std::string& to) {
        if (m.index && m.index->state == 7 && m.index->driver_handle && set_name)
            set_name(m.index->driver_handle, to.c_str());
    };
    if (!r) {
        // The plan moves data, the objects file and each index file. Only files that exist take
        // part.
        std::vector<Move> plan;
        plan.push_back({old_data, new_data, nullptr});
        plan.push_back({companion_name(f, FK_QXO), companion_name(&copy, FK_QXO), nullptr});
        for (LISTNODE* n = f->indexes.first; n; n = n->next) {
            auto* ix = reinterpret_cast<INDEXREC*>(n);
            plan.push_back({companion_name(f, ix->number), companion_name(&copy, ix->number), ix});
        }
        // A file of a target name is deleted first.
        std::vector<Move> present;
        for (Move& m : plan) {
            if (!exists(m.from)) continue;
            DOSDELETEFILE(m.to.c_str());
            present.push_back(m);
        }
        if (change.get()) {
            std::vector<std::pair<std::string, std::string>> moves;
            for (const Move& m : present) moves.emplace_back(m.from, m.to);
            // Once all have moved, the old definition goes, and the old data
            // file made empty for the close below.
            r = change_plan(change.get(), moves, {old_def, old_data});
            // moved is set only when the whole change has moved, so the index names below follow
            // the files.
            if (!r) r = change_move(change.get());
            if (!r) moved = present;
        } else {
            // Without a change, a rename that fails gives 52 with the target as error text. The
            // renames already done are undone in reverse order.
            for (Move& m : present) {
                if (DOSRENAMEFILE(m.from.c_str(), m.to.c_str())) {
                    set_error(s, m.to.c_str());
                    r = 52;
                    break;
                }
                moved.push_back(m);
            }
            if (r) {
                for (auto it = moved.rbegin(); it != moved.rend(); ++it) DOSRENAMEFILE(it->to.c_str(), it->from.c_str());
                moved.clear();
            }
        }
        // Open index drivers are told their new file names, and are given the old names back if
        // the commit fails.
        for (const Move& m : moved) name_index(m, m.to);
        if (!r) r = change.commit();
        if (r && !moved.empty()) {
            // The change could not be recorded as finished: it is undone.
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) name_index(*it, it->from);
        }
    }
    if (r) {
        // On failure the copy's registration is ended and the new definition deleted.
        if (copy_registered) end_registration(&copy);
        DOSDELETEFILE(new_def.c_str());
        return done(r);
    }
    end_registration(f);
    // The object takes over the copy's registration, which the close below then ends.
    f->lock_file_id = copy.lock_file_id;
    done(0);
    DOSDELETEFILE(old_def.c_str());
    uint16_t h = 0xFFFF;
    // The old data name is made again as an empty file for the close below and deleted after it.
    if (!DOSCREATEFILE(old_data.c_str(), 0, &h)) DOSCLOSEFILE(h);
    // Nothing of the file is left to write to the old name.
    f->header_dirty = 0;
    // The caller's object is closed and freed here whatever the result. The change's finish error
    // is returned only when the close succeeded.
    r = FILECLOSEFREE(f, 0);
    DOSDELETEFILE(old_data.c_str());
    if (uint16_t e = change.finish(); e && !r) r = e;
    return r;
}

QX_EXPORT uint16_t FILEREFTEST(FIELDREC* field, FILEOBJECT* f) {
    // This is the callback for the session's scan. A reference to f found in another file's stored
    // data gives 122 with f's name as error text; anything else gives 0.
    if (!field || !f || field->file != f) return 0;
    set_error(f->session, f->name);
    return 122;
}

QX_EXPORT uint16_t FILECHECKREFERENCED(FILEOBJECT* f) {
    if (!f) return 41;
    FILESESSION* s = f->session;
    // Without a session or a scan callback, nothing is checked and the result is 0.
    if (!s || !s->scan) return 0;
    LISTHEAD* list = f->session_list ? f->session_list : &s->files;
    // Every other file in the object's list, or in the session's file list, has the stored_frm and
    // stored_val of each field scanned. The first reference found stops the scan.
    for (LISTNODE* n = list->first; n; n = n->next) {
        auto* g = reinterpret_cast<FILEOBJECT*>(n);
        if (g == f) continue;
        for (LISTNODE* m = g->fields.first; m; m = m->next) {
            auto* fld = reinterpret_cast<FIELDREC*>(m);
            for (const uint8_t* stored : {fld->stored_frm, fld->stored_val}) {
                if (!stored) continue;
                if (uint16_t r = s->scan(stored, f, FILEREFTEST)) return r;
            }
        }
    }
    return 0;
}

namespace {

// Points the definition's references at another field node.
void repoint(FILEOBJECT* f, FIELDREC* from, FIELDREC* to) {
    // Index key fields, field references and the current index's key field that point at from are
    // set to to.
    for (LISTNODE* n = f->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if (ix->key_field == from) ix->key_field = to;
    }
    for (LISTNODE* n = f->refs.first; n; n = n->next) {
        auto* ref = reinterpret_cast<FIELDREF*>(n);
        if (ref->field == from) ref->field = to;
    }
    if (f->current_index && f->current_index->key_field == from) f->current_index->key_field = to;
}

// Copies a field's contents (not its link) from one node into another.
void move_contents(FIELDREC* from, FIELDREC* to) {
    // Copies all of FIELDREC after its leading LISTNODE, so the target keeps its place in its
    // list. This relies on the link being the first member.
    std::memcpy(reinterpret_cast<char*>(to) + sizeof(LISTNODE),
                reinterpret_cast<char*>(from) + sizeof(LISTNODE), sizeof(FIELDREC) - sizeof(LISTNODE));
}

// Gives an unlinked or listed node a name no field can have.
void placeholder(FIELDREC* fld, size_t i) {
    // The name is byte 0x01 followed by the decimal i, so i = 3 gives "\x01" then "3". The name is
    // zeroed first so the key ends in a terminator.
    std::string key = "\x01" + std::to_string(i);
    std::memset(fld->name, 0, sizeof fld->name);
    std::memcpy(fld->name, key.c_str(), key.size());
}

}  // namespace

QX_EXPORT uint16_t FILERELOADDEF(FILEOBJECT* f) {
    if (!f || (f->state != FS_DEFINED && f->state != FS_READY)) return 41;
    // A driver's DRV_RELOADDEF replaces the whole procedure.
    if (auto reload = drv<DRV_RELOADDEF>(f)) return reload(f);
    if (f->state == FS_READY) {
        if (uint16_t r = FILEENDRECORDS(f)) return r;
    }
    if (uint16_t r = FILEUNPREPFIELDS(f)) return r;
    // The current index is remembered by name so it can be found again after the read.
    std::string current = f->current_index ? f->current_index->name : "";
    f->current_index = nullptr;
    // The contents move into fresh nodes; the file's nodes stay where they are.
    std::vector<FIELDREC*> kept;
    for (LISTNODE* n = f->fields.first; n; n = n->next) kept.push_back(reinterpret_cast<FIELDREC*>(n));
    // Each old node is unlinked, and a fresh node appended under its name takes its contents and
    // its references. If the append fails, the old node goes back at the end and 88 is returned.
    for (FIELDREC* o : kept) {
        LISTUNLINK(&f->fields, &o->link);
        LISTNODE* node = nullptr;
        if (list_append(&f->fields, o->name, &node)) {
            LISTINSERTAFTER(&f->fields, &o->link, f->fields.last);
            return 88;
        }
        auto* fresh = reinterpret_cast<FIELDREC*>(node);
        move_contents(o, fresh);
        repoint(f, o, fresh);
    }
    // free_definition works on the fresh nodes, which hold the old contents. The definition is
    // then read into new nodes.
    uint16_t r = free_definition(f);
    if (!r) r = read_definition(f, drv<DRV_DEFINEINDEX>(f));
    std::vector<FIELDREC*> read;
    for (LISTNODE* n = f->fields.first; n; n = n->next) read.push_back(reinterpret_cast<FIELDREC*>(n));
    size_t i = 0;
    // The i-th field read moves into the i-th old node, which takes the read node's place in the
    // list. The emptied read node gets a placeholder name, goes to the end and is freed.
    for (; i < kept.size(); ++i) {
        FIELDREC* o = kept[i];
        if (!r && i < read.size()) {
            FIELDREC* m = read[i];
            LISTNODE* next = m->link.next;
            LISTUNLINK(&f->fields, &m->link);
            move_contents(m, o);
            repoint(f, m, o);
            if (next)
                LISTINSERTBEFORE(&f->fields, &o->link, next);
            else
                LISTINSERTAFTER(&f->fields, &o->link, f->fields.last);
            placeholder(m, i);
            LISTINSERTAFTER(&f->fields, &m->link, f->fields.last);
            list_free_node(&f->fields, &m->link);
            continue;
        }
        // Surplus earlier nodes (or all of them after a failure) are freed.
        placeholder(o, i + 100000);
        LISTINSERTAFTER(&f->fields, &o->link, f->fields.last);
        list_free_node(&f->fields, &o->link);
    }
    if (r) return r;
    // The current index is found again by name; it stays null when no index has that name any
    // more.
    if (!current.empty()) {
        for (LISTNODE* n = f->indexes.first; n; n = n->next)
            if (std::strcmp(reinterpret_cast<INDEXREC*>(n)->name, current.c_str()) == 0)
                f->current_index = reinterpret_cast<INDEXREC*>(n);
    }
    // The reloaded fields are prepared again, and the result of that is returned.
    return prepare(f);
}

namespace qx::fe {
// Ordinals 186 and 187: four 16-bit values, nothing to do.
uint16_t reserved_four(uint16_t, uint16_t, uint16_t, uint16_t) {
    return 0;
}
}  // namespace qx::fe
