// Reorganising a database file into a fresh copy of its definition, and the
// test of DEBUG FILE: every record read through storage order and each index
// in both directions, and every record looked up through each index.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/filelayer.h"
#include "records/objectrefs.h"
#include "records/recordsport.h"
#include "records/recstate.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/catalogue.h"
#include "qx/dlgctl.h"
#include "qx/fe_bulk.h"
#include "qx/fe_change.h"
#include "qx/fe_driver.h"
#include "qx/fe_expr.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/lock.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qx/wincontext.h"
#include "qxplat/clock.h"

using namespace qx::host;
using namespace qx::records;

namespace qx::records {

namespace {

using qx::fe::driver;

constexpr uint16_t kClosedHandle = 0xFFFF;
constexpr uint16_t kBoxInformation = 0x40;
constexpr uint16_t kBoxExclamation = 0x30;

bool exists(const std::string& path) {
    return DOSTESTFILE(path.c_str()) == 0;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The parts of a file on disk under a directory and base name: data file,
// definition, objects store and one file per index.
std::vector<std::string> part_names(FILEOBJECT* file, const std::string& dir, const std::string& base) {
    const std::string stem = dir + base;
    std::vector<std::string> out{stem + ".QXF", stem + ".QXD", stem + ".QXO"};
    for (LISTNODE* n = file->indexes.first; n; n = n->next) {
        const auto* ix = reinterpret_cast<INDEXREC*>(n);
        out.push_back(stem + "." + std::to_string(ix->number > 999 ? 999 : ix->number));
    }
    return out;
}

// A base name in dir that no definition file and no change record has yet,
// nor a file of any of the extensions given: "QXXREORG", else "QXXRE" and
// three digits of the clock (at most 100 further tries).
std::string temporary_base(const std::string& dir, const std::vector<std::string>& extensions = {}) {
    auto taken = [&](const std::string& base) {
        if (exists(dir + base + ".QXD") || exists(dir + base + ".QXW")) return true;
        for (const std::string& ext : extensions)
            if (exists(dir + base + ext)) return true;
        return false;
    };
    std::string base = "QXXREORG";
    for (int left = 100; taken(base); --left) {
        if (left == 0)
            raise_error_text((dir + base + ".QXD").c_str(), qx::msg::kAFileWithThisNameAlreadyExists);
        qxplat::DosDateTime now{};
        qxplat::dos_get_date_time(&now);
        const unsigned n = ((now.second + unsigned(left)) * 100 + now.hundredths) % 1000;
        base = "QXXRE";
        base += char('0' + n % 10);
        base += char('0' + (n / 10) % 10);
        base += char('0' + (n / 100) % 10);
    }
    return base;
}

// A value of a field's current record (element for a text array).
DMLVALUE field_element(FIELDREC* field, uint16_t element) {
    DMLVALUE v{};
    if ((field->attr & FA_NOVALUE) || !field->value) {
        v.type = DML_EMPTY;
        return v;
    }
    const uint8_t* p = field->value;
    switch (field->attr & FA_TYPEMASK) {
        case FA_TEXT: {
            p += size_t(element) * (field->format.text.length + 1u);
            v.type = DML_TEXT;
            v.v.str.text = const_cast<char*>(reinterpret_cast<const char*>(p));
            v.v.str.len = uint16_t(strnlen(v.v.str.text, field->format.text.length));
            break;
        }
        case FA_REAL:
            v.type = DML_FLOAT;
            std::memcpy(&v.v.real, p, 8);
            break;
        case FA_INT16:
            v.type = DML_INTEGER;
            std::memcpy(&v.v.i16, p, 2);
            break;
        case FA_INT32:
            v.type = DML_LONG;
            std::memcpy(&v.v.i32, p, 4);
            break;
        case FA_DATE:
            v.type = DML_DATE;
            std::memcpy(&v.v.i32, p, 4);
            break;
        case FA_TIME:
            v.type = DML_TIME;
            std::memcpy(&v.v.i32, p, 4);
            break;
        default:
            v.type = DML_EMPTY;
            break;
    }
    return v;
}

// The live fields of a file in definition order.
std::vector<FIELDREC*> live_fields(FILEOBJECT* file) {
    std::vector<FIELDREC*> out;
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (!(f->attr & FA_DELETED)) out.push_back(f);
    }
    return out;
}

// Copies the current record of one file into the new current record of the
// other, field by field; raises.
// With objects being copied, an object field's object goes to the new
// store and the value names its new number.
// With a bulk load the record is written at the end of the new file and its
// keys wait for the load's end; otherwise it is stored as any new record.
void copy_record(FILEOBJECT* to, const std::vector<FIELDREC*>& old_fields,
                 const std::vector<FIELDREC*>& new_fields, bool objects, qx::fe::BulkLoad* bulk) {
    if (old_fields.size() != new_fields.size()) raise_error(qx::msg::kInternalError);
    if (uint16_t e = FILENEWREC(to, NR_BLANK | NR_RELEASE)) raise_file_error(to, e);
    for (size_t i = 0; i < old_fields.size(); ++i) {
        FIELDREC* a = old_fields[i];
        FIELDREC* b = new_fields[i];
        const bool text = (a->attr & FA_TYPEMASK) == FA_TEXT;
        const uint16_t count = text && a->format.text.count > 1 ? a->format.text.count : 1;
        for (uint16_t e = 0; e < count; ++e) {
            DMLVALUE v = field_element(a, e);
            if (v.type == DML_EMPTY && e) break;
            // An empty element stays as the new record has it: storing it
            // would make the whole array empty.
            if (e && v.type == DML_TEXT && v.v.str.len == 0) continue;
            char reference[256];
            if (objects && (a->attr & FA_EXTERNAL) && v.type == DML_TEXT) {
                const std::string was(v.v.str.text, v.v.str.len);
                const int32_t number = OLEREFNUMBER(was.c_str());
                if (number != OLE_NONE && number > 0) {
                    int32_t moved = OLE_NONE;
                    if (uint16_t r = qx::records::g_above.copy_object(number, &moved)) raise_error(r);
                    OLEWRITEREF(was.c_str(), reference, sizeof reference, moved);
                    v.v.str.text = reference;
                    v.v.str.len = uint16_t(std::strlen(reference));
                }
            }
            if (uint16_t r = FILESTOREVALUE(b, e, &v)) raise_file_error(to, r);
        }
    }
    if (bulk) {
        if (uint16_t e = qx::fe::bulk_append(bulk)) raise_file_error(to, e);
        return;
    }
    if (uint16_t e = FILENEWRECID(to)) raise_file_error(to, e);
    if (uint16_t e = STORERECORD(to, 0)) raise_file_error(to, e);
}

// The share flags an open request gives back (the reverse of SHAREMODEOF).
uint16_t request_of_share(uint16_t share) {
    if (share & SH_EXCLUSIVE) return OPENREQ_EXCLUSIVE;
    return (share & SH_DENYWRITE) ? OPENREQ_DENYWRITE : 0;
}

// Opens a file by name for the current window with the rights and share
// flags given, without asking for a password; raises.
void reopen(const std::string& name, uint16_t rights, uint16_t share) {
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        const uint16_t flags = uint16_t(request_of_share(share) | OPENREQ_KEEPWATCH);
        if (!rights) {
            OPENDBFILE(name.c_str(), 0, flags);
            return;
        }
        OpenGrant grant(rights);
        OPENDBFILE(name.c_str(), 0, flags);
    });
    if (e) raise_error(e);
    WINDOWCONTEXT* w = current_window();
    FILEOBJECT* f = w ? w->current_file : nullptr;
    if (f && (f->share & 0x0F) != (share & 0x0F)) {
        flush_file(f);
        if (uint16_t r = FILESETSHARE(f, uint16_t((f->share & 0xF0) | (share & 0x0F))))
            raise_file_error(f, r);
    }
}

// Refusals of an open because another copy has the file open.
bool sharing_refusal(uint16_t e) {
    using namespace qx::msg;
    for (uint16_t refusal : {kFileIsOpenForExclusiveAccess, kFileIsOpenForSharedAccess, kFileIsOpenForExclusiveWrite,
                             kFileIsOpenForSharedWrite, kFileIsOpenForReadOnly, kFileIsOpenForExclusiveAccessInAnother,
                             kFileIsOpenForSharedAccessInAnother, kFileIsOpenForExclusiveWriteInAnother,
                             kFileIsOpenForSharedWriteInAnother, kFileIsOpenForReadOnlyInAnother})
        if (e == refusal) return true;
    return false;
}

// Opens the file that the change still holds. Another copy refused by the
// change may hold the file's registration for the moment its refusal takes:
// a refusal is tried again as soon as a copy gives a lock up (a few times,
// the last one raising its error).
void reopen_held(const std::string& name, uint16_t rights, uint16_t share) {
    constexpr int kTries = 8;
    constexpr uint32_t kWaitMs = 200;
    for (int tries = 1; tries < kTries; ++tries) {
        const uint32_t seen = qxlock::release_count();
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { reopen(name, rights, share); });
        if (!e) return;
        if (!sharing_refusal(e)) break;
        qxlock::wait_release(seen, kWaitMs);
    }
    reopen(name, rights, share);
}

// The extension of a part's name, with its dot.
std::string extension_of(const std::string& path) {
    return path.substr(path.rfind('.'));
}

// The parts of a file that are on disk.
std::vector<std::string> present_parts(FILEOBJECT* file, const std::string& dir, const std::string& base) {
    std::vector<std::string> out;
    for (const std::string& part : part_names(file, dir, base))
        if (exists(part)) out.push_back(part);
    return out;
}

}  // namespace

}  // namespace qx::records

extern "C" {

uint16_t REORGFILE(FILEOBJECT* file, const char* target, uint16_t options) {
    if (!file || !target || !target[0]) return 0;
    const bool structure_only = options & REORG_STRUCTURE;
    if (file->share & (SH_DBASE | SH_SQL)) raise_error_text(file->name, qx::msg::kAccessToFileNotAllowed);
    if (uint16_t e = FILENEWREC(file, NR_BLANK | NR_RELEASE)) raise_file_error(file, e);
    const uint16_t old_share = file->share;
    const uint16_t rights = file->host.open_flags & FHO_RIGHTS;
    WINDOWCONTEXT* window = window_of(file);
    if (!window) window = current_window();
    const char* saved_pointer = program_pointer();

    if (!structure_only) CHECKFILEACCESS(file, NEED_EXCLUSIVE);
    // From here every failure gives the file its share mode back.
    FILEOBJECT* made = nullptr;
    // The change the new file is made and put in place under: a copy stopped
    // anywhere leaves the old file whole or the new one in its place, and
    // nothing of the other; a failure undoes it.
    qx::fe::FileChange* change = nullptr;
    bool in_place = false;
    bool copying = false;  // the objects store is being copied
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        flush_file(file);
        SETFILEINUSE(file, 0);
        break_requested(0x100);

        char full[260] = {};
        std::strncpy(full, target, 200);
        char dir_buf[260] = {}, name_buf[40] = {}, base_buf[40] = {}, ext_buf[8] = {};
        if (PATHMAKEFULL(full, 0) || PATHSPLIT(full, dir_buf, name_buf, base_buf, ext_buf))
            raise_error_text(target, qx::msg::kNameTooLong);
        std::string dir = upper(dir_buf);
        std::string base = upper(base_buf);
        if (!dir.empty() && dir.back() != '\\') dir += '\\';

        uint32_t high = 0, free_bytes = 0;
        const uint16_t drive = (full[1] == ':' && full[0] >= 'A') ? uint16_t((full[0] & ~0x20) - 'A' + 1) : 0;
        const uint64_t needed = 1024ull * file->indexes.count + 2048;
        if (!DOSDISKFREE(drive, &high, &free_bytes) && high == 0 && free_bytes < needed)
            raise_error_text(full, qx::msg::kInsufficientDiskSpace);

        if (base.empty()) base = file->base_name ? file->base_name : file->name;
        const std::string own_dir = upper(file->directory ? file->directory : "");
        const bool objects = exists(GETFILEPARTNAME(file, 2));

        const std::string own_base = upper(file->base_name ? file->base_name : file->name);
        if (base == own_base) {
            if (uint16_t e = FILECHECKREFERENCED(file)) raise_error_text(file->name, e);
            in_place = dir == own_dir;
        }
        const bool temporary = find_open_file(window, base.c_str()) != nullptr;
        const std::string target_data = dir + base + ".QXF";
        if (!in_place) {
            if (exists(target_data))
                raise_error_text(target_data.c_str(), qx::msg::kAFileWithThisNameAlreadyExists);
            for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
                FILEOBJECT* other = find_open_file(reinterpret_cast<WINDOWCONTEXT*>(n), base.c_str());
                if (other && upper(other->directory ? other->directory : "") == dir)
                    raise_error_text(full, qx::msg::kFileWithThisNameAlreadyOpen);
            }
        }
        const std::string new_base = temporary ? temporary_base(dir) : base;
        if (uint16_t e = qx::fe::change_begin(file->session, dir, new_base, &change)) raise_file_error(file, e);
        if (temporary) {
            // Whatever of the temporary name is left goes with the change.
            if (uint16_t e = qx::fe::change_temporary(change, new_base)) raise_file_error(file, e);
        } else {
            // The clone adds the index files.
            const std::string stem = dir + base;
            if (uint16_t e = qx::fe::change_made(change, {stem + ".QXF", stem + ".QXD", stem + ".QX$", stem + ".QXJ",
                                                          stem + ".QXO"}))
                raise_file_error(file, e);
        }

        // The new file, from the old one's definition, with the objects
        // store's copy opened.
        auto make_copy = [&] {
            uint8_t area[kPasswordBlock] = {};
            bool has_passwords = false;
            if (auto get = driver<DRV_GETPASSAREA>(file)) {
                get(file, area);
                for (uint8_t b : area) has_passwords |= b != 0;
            }
            if (file->session) file->session->error_text[0] = 0;
            uint16_t e =
                FILECLONEFILE(file, new_base.c_str(), dir.c_str(), has_passwords ? area : nullptr, 1, &made);
            explicit_bzero(area, sizeof area);
            if (e) raise_file_error(file, e);
            made->current_index = reinterpret_cast<INDEXREC*>(made->indexes.first);
            made->host.open_flags = uint16_t((made->host.open_flags & ~FHO_RIGHTS) | rights);
            made->host.layer_flags &= uint8_t(~FHL_SHARE_SAVED);
            if (objects) {
                const std::string old_data = GETFILEPARTNAME(file, 0);
                const std::string new_store = GETFILEPARTNAME(made, 2);
                if (exists(new_store)) DOSDELETEFILE(new_store.c_str());
                if (uint16_t r = qx::records::g_above.open_store_copy(old_data.c_str(), GETFILEPARTNAME(made, 0))) raise_error(r);
                copying = true;
            }
        };
        make_copy();

        // The data file's length against the header's block count.
        if (file->data_file.handle == kClosedHandle)
            if (auto open = driver<DRV_OPENDATA>(file))
                if (uint16_t r = open(file)) raise_file_error(file, r);
        uint32_t length = 0;
        if (file->data_file.handle != kClosedHandle && !DOSSEEKFILE(file->data_file.handle, 0, 2, &length)) {
            file->data_file.position = -1;
            const uint16_t bs = file->data_file.block_size ? file->data_file.block_size : 64;
            const uint64_t on_disk = length / bs;
            const uint64_t header_bytes = uint64_t(file->header.blocks) * bs;
            const bool accepted = on_disk >= file->header.blocks && length - header_bytes <= 512;
            if (!accepted) {
                if (on_disk > file->header.blocks) file->header.blocks = uint32_t(on_disk);
                show_message_box(20018, 20020, kBoxInformation);
            }
        }

        uint16_t error = 0;
        const std::vector<FIELDREC*> old_fields = live_fields(file);
        // Every record of the old file in storage order into the new one;
        // the first error that ends the copy.
        auto copy_records = [&](qx::fe::BulkLoad* bulk) -> uint16_t {
            const std::vector<FIELDREC*> new_fields = live_fields(made);
            bool first = true;
            for (;;) {
                bool end = false;
                const uint16_t r = catch_errors(TRAP_CALLBACK, [&] {
                    if (!READRECORD(file, nullptr, nullptr, 0x10000u | (first ? RD_FIRST : RD_NEXT))) {
                        end = true;
                        return;
                    }
                    first = false;
                    if (bulk && !objects) {
                        if (uint16_t e = qx::fe::bulk_append_copy(bulk)) raise_file_error(made, e);
                    } else {
                        copy_record(made, old_fields, new_fields, objects, bulk);
                    }
                    break_requested(0x601);
                });
                if (end) return 0;
                if (!r) continue;
                first = false;
                report_error(REPORT_SHOW, r);
                if (temporary || r == qx::msg::kBreak || show_message_box(20001, 0, MBS_OKCANCEL) != 1) return r;
            }
        };
        if (!structure_only) {
            // In bulk where the new file takes it (its indexes written once
            // at the end). When a unique index would then hold a key twice,
            // the copy starts again record by record, where storing refuses
            // the records the index cannot take, as it always does.
            qx::fe::BulkLoad* bulk = nullptr;
            if (qx::fe::bulk_begin(made, objects ? nullptr : file, &bulk)) bulk = nullptr;
            error = copy_records(bulk);
            if (bulk && error) {
                qx::fe::bulk_abandon(bulk);
            } else if (bulk) {
                if (made->session) made->session->error_text[0] = 0;
                error = qx::fe::bulk_finish(bulk);
                if (error == qx::msg::kDuplicateEntryForThisIndex) {
                    copying = false;
                    if (objects) qx::records::g_above.close_store_copy();
                    FILECLOSEFREE(made, 1);
                    made = nullptr;
                    make_copy();
                    error = copy_records(nullptr);
                }
            }
        }
        made->header.sequence = file->header.sequence;
        made->header_dirty = 1;
        if (copying) {
            copying = false;
            if (uint16_t r = qx::records::g_above.close_store_copy(); r && !error) error = r;
        }
        if (error) {
            FILECLOSEFREE(made, 1);
            made = nullptr;
            raise_error(error);
        }
        if (LISTNODE* c = made->cursors.first) {
            FILECURSORGOTO(reinterpret_cast<CURSORREC*>(c), FE_NO_RECORD);
            FILESETCURSOR(made, reinterpret_cast<CURSORREC*>(c));
        }
        READRECORD(made, nullptr, nullptr, 0x10000u | RD_FIRST);
        flush_file(file);
        flush_file(made);
        if (made->header.records != file->header.records) {
            if (in_place) {
                FILECLOSEFREE(made, 1);
                made = nullptr;
                RESTORESHAREMODE(file);
                show_message_box(20019, 0, kBoxExclamation);
                raise_error(qx::msg::kReorganizeFailedToComplete);
            }
            if (!structure_only) show_message_box(20018, 20019, kBoxInformation);
        }
        if (!in_place) RESTORESHAREMODE(file);

        if (temporary) {
            // The new file's parts take the target's name; in place the old
            // ones move aside first and go only once all are in.
            const std::vector<std::string> fresh = present_parts(made, dir, new_base);
            if (uint16_t r = FILECLOSEFREE(made, 0)) {
                made = nullptr;
                raise_error(r);
            }
            made = nullptr;
            std::vector<std::pair<std::string, std::string>> moves;
            std::vector<std::string> drops;
            std::vector<std::string> old_parts;
            if (in_place) {
                old_parts = present_parts(file, dir, own_base);
                std::vector<std::string> extensions;
                for (const std::string& part : old_parts) extensions.push_back(extension_of(part));
                const std::string aside = temporary_base(dir, extensions);
                for (const std::string& part : old_parts) {
                    moves.emplace_back(part, dir + aside + extension_of(part));
                    drops.push_back(dir + aside + extension_of(part));
                }
            }
            for (const std::string& part : fresh) moves.emplace_back(part, dir + base + extension_of(part));
            if (uint16_t e = qx::fe::change_plan(change, moves, drops)) raise_file_error(nullptr, e);
            if (in_place) {
                FILEOBJECT* old = file;
                file = nullptr;
                CLOSEDBFILE(old, 0, 0);
            }
            uint16_t moved = qx::fe::change_move(change);
            if (!moved) moved = qx::fe::change_commit(change);
            if (moved) {
                std::string text = MAINSESSION && MAINSESSION->error_text[0] ? MAINSESSION->error_text : target_data;
                if (MAINSESSION) MAINSESSION->error_text[0] = 0;
                qx::fe::change_end(change);
                change = nullptr;
                if (in_place) reopen(dir + own_base, rights, old_share);
                raise_error_text(text.c_str(), moved);
            }
        } else if (uint16_t e = qx::fe::change_commit(change)) {
            raise_file_error(made, e);
        }
        made = nullptr;
        return_to(saved_pointer);
        reopen_held(dir + base, (options & REORG_NO_RIGHTS) ? uint16_t(0) : rights, old_share);
        return_to(saved_pointer);
        // Reopened, the file is kept from other copies by its registration:
        // the change ends (in place, the old parts go).
        qx::fe::change_end(change);
        change = nullptr;
    });
    if (caught) {
        if (copying) qx::records::g_above.close_store_copy();
        if (made) FILECLOSEFREE(made, 1);
        if (change) qx::fe::change_end(change);
        if (file) {
            catch_errors(TRAP_CALLBACK, [&] { RESTORESHAREMODE(file); });
            if (FILEINUSE == file) FILEINUSE = nullptr;
        }
        raise_error(caught);
    }
    if (file && FILEINUSE == file) FILEINUSE = nullptr;
    return 0;
}

}  // extern "C"

namespace qx::records {

namespace {

// Keyword text of a token.
std::string keyword(uint16_t token) {
    char text[16] = {};
    GETDMLCOMMAND(text, token);
    return text;
}

// "FILE name  [INDEX name  ]KIND"
std::string test_label(uint16_t kind, INDEXREC* index, FILEOBJECT* file) {
    std::string label = keyword(TK_FILE) + " " + file->name + "  ";
    if (index) label += keyword(TK_INDEX) + " " + index->name + "  ";
    return label + keyword(kind);
}

void test_report(uint16_t kind, INDEXREC* index, FILEOBJECT* file) {
    std::string line = test_label(kind, index, file) + " : ";
    if (index && index->key_field) line += FIELDVALUETRIMMED(index->key_field);
    emit_line(line.c_str());
}

// The key image of the current record for an index.
bool current_key(INDEXREC* index, KEYIMAGE* key) {
    auto make = driver<DRV_KEYFROMINDEX>(index->file);
    return make && make(index, key) == 0;
}

// Whether the index holds the key with that record; raises other errors.
bool index_holds_record(INDEXREC* index, const KEYIMAGE* key, int32_t record_id) {
    FILEOBJECT* file = index->file;
    auto position = driver<DRV_IDXPOSITION>(file);
    if (!position || !index->driver_handle) raise_file_error(file, qx::msg::kInvalidParameter);
    const uint16_t r = position(index->driver_handle, key, uint32_t(record_id));
    if (r == 10 || r == 61) return false;
    if (r) raise_file_error(file, r);
    return true;
}

void test_pass(uint16_t kind, INDEXREC* index, FILEOBJECT* file) {
    const std::string label = test_label(kind, index, file);
    show_status_text(qx::text_arg(label.c_str()));
    emit_line(("Testing: " + label).c_str());
    const bool down = kind == TK_DESCENDING;
    uint8_t previous_bytes[KEYIMAGE_MAX + 1] = {}, current_bytes[KEYIMAGE_MAX + 1] = {},
                                          lookup_bytes[KEYIMAGE_MAX + 1] = {};
    KEYIMAGE previous{0, previous_bytes}, current{0, current_bytes}, lookup{0, lookup_bytes};
    if (down) {
        std::memset(previous_bytes, 0xFF, 100);
        previous.length = 101;
    } else {
        previous.length = 1;
    }
    const bool keyed = index && index->key_field;
    uint32_t count = 0;
    bool first = true;
    for (;;) {
        const uint32_t code = first ? (down ? RD_LAST : RD_FIRST) : (down ? RD_PREV : RD_NEXT);
        if (!READRECORD(file, index, nullptr, 0x10000u | code)) break;
        first = false;
        ++count;
        if (keyed && current_key(index, &current)) {
            const int16_t c = FILEKEYCOMPARE(&current, &previous);
            if (down ? c > 0 : c < 0) test_report(kind, index, file);
            std::memcpy(previous_bytes, current_bytes, 100);
            previous.length = current.length;
        }
        if (kind == TK_LOOKUP) {
            const int32_t id = file->current_cursor ? file->current_cursor->record_id : 0;
            for (LISTNODE* n = file->indexes.first; n; n = n->next) {
                auto* ix = reinterpret_cast<INDEXREC*>(n);
                if (!ix->driver_handle || !current_key(ix, &lookup)) continue;
                if (!index_holds_record(ix, &lookup, id)) test_report(kind, ix, file);
            }
        }
    }
    if (count != file->header.records) {
        show_status_text(qx::text_arg(label.c_str()));
        char body[96];
        std::snprintf(body, sizeof body, qx::load_oem_string(20539).c_str(),
                      static_cast<unsigned long>(count));
        QXMSGBOX(HWNDFRAME, qx::text_arg(label.c_str()), qx::text_arg(body), 0, kBoxExclamation);
    }
}

}  // namespace

void test_file(const char* name) {
    std::string upper_name = upper(name ? name : "");
    FILEOBJECT* file = find_open_file(current_window(), upper_name.c_str());
    if (!file) raise_error_text(upper_name.c_str(), msg::kNotAnOpenFile);
    TESTFILE(file);
}

}  // namespace qx::records

extern "C" uint16_t TESTFILE(FILEOBJECT* file) {
    CHECKFILEACCESS(file, NEED_EXCLUSIVE);
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        // DEBUG FILE ... REORGANIZE is not a statement of its own.
        if (accept_keyword(TK_REORGANIZE)) raise_error_text("REORGANIZE", qx::msg::kInvalidStatement);
        test_pass(TK_ASCENDING, nullptr, file);
        break_requested(0x1000);
        test_pass(TK_DESCENDING, nullptr, file);
        break_requested(0x1000);
        for (LISTNODE* n = file->indexes.first; n; n = n->next) {
            auto* ix = reinterpret_cast<INDEXREC*>(n);
            test_pass(TK_ASCENDING, ix, file);
            break_requested(0x1000);
            test_pass(TK_DESCENDING, ix, file);
            break_requested(0x1000);
        }
        test_pass(TK_LOOKUP, nullptr, file);
    });
    catch_errors(TRAP_CALLBACK, [&] { RESTORESHAREMODE(file); });
    if (e) raise_error(e);
    return 0;
}
