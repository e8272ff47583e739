// Changes of a set of database files made as one, recorded ahead of them.
//
// A change (a reorganised file put in the place of the old one, a file
// renamed, a new file made) writes a change record NAME.QXW beside the files
// before it touches any of them, and adds to it, each addition committed to
// the disk before the work it announces: the files it makes, the renames
// and deletions that finish it, and at last the mark that it is finished.
// While the change runs its writer holds a region lock on the record's byte
// 0x7FFFFFF0, which the system drops when the writer's process ends. An open
// of any file of the folder looks for records nobody holds (left by a
// stopped copy) and settles each: a finished change is finished (what it
// drops deleted), any other undone (renames put back in reverse order, files
// it made deleted); the temporary files of either go, then the record. An
// open in another copy of a file that a running change names is refused as
// though the writer had the file open for exclusive use.
//
// Format (little-endian, written field by field):
//   header, 16 bytes: "QXW1", version 16-bit (1), 16-bit 0, nonce 32-bit
//   (new for each record), CRC-32 of the 12 bytes before it.
//   entries, one after the other from offset 16:
//     kind 8-bit: 1 temporary base, 2 made, 3 move, 4 drop, 5 finished,
//                 6 holder
//     texts: none for kind 5, two for kind 3 (from, to), one for the others;
//       each a length 8-bit and that many bytes: a file name of the record's
//       folder (8.3, upper case; a base name for kind 1, at most 19 bytes
//       of the user's name for kind 6)
//     check 32-bit: CRC-32 of the nonce (4 bytes) and the entry's bytes
//   The first entry that is cut short, of another kind, with a wrong check
//   or with a name that is not a database file's of this folder (see
//   change_name_valid) ends the record: it was never written whole, and a
//   writer never writes such a name. A record whose header is not whole and
//   sound holds nothing (its writer stopped before it did anything).
#include "qx/fe_change.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "filechange.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/dos.h"
#include "recordlayer.h"

namespace qx::fe {

namespace {

constexpr uint32_t kLockByte = 0x7FFFFFF0u;
constexpr uint32_t kLockWait = 2000;  // milliseconds: another copy looks at the record
constexpr uint8_t kReadWrite = 0x42;  // read and write, deny none
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kMaxRecord = 0x8000;  // far beyond any change's record
constexpr uint16_t kWriteFault = msg::kProblemWritingFile, kCantOpen = msg::kCantOpenThisFile,
                   kBusy = msg::kFileIsBusy, kInvalid = msg::kInvalidParameter;

enum Kind : uint8_t { kTemporary = 1, kMade = 2, kMove = 3, kDrop = 4, kFinished = 5, kHolder = 6 };

struct Entry {
    uint8_t kind = 0;
    std::string a, b;
};

uint32_t crc32(uint32_t crc, const uint8_t* p, size_t n) {
    crc = ~crc;
    for (; n; --n) {
        crc ^= *p++;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string upper_text(std::string s) {
    for (char& c : s) c = upper(c);
    return s;
}

// A folder as the records' names are joined to it.
std::string folder_of_dir(std::string dir) {
    dir = upper_text(dir);
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    return dir;
}

// A DOS path split into its folder (ending in '\' or ':', or empty) and name.
void split(const std::string& path, std::string* dir, std::string* name) {
    const size_t cut = path.find_last_of("\\:");
    *dir = cut == std::string::npos ? "" : upper_text(path.substr(0, cut + 1));
    *name = upper_text(cut == std::string::npos ? path : path.substr(cut + 1));
}

bool base_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

bool base_valid(const std::string& base) {
    if (base.empty() || base.size() > 8) return false;
    return std::all_of(base.begin(), base.end(), [](char c) { return base_char(static_cast<unsigned char>(c)); });
}

bool exists(const std::string& path) {
    return DOSTESTFILE(path.c_str()) == 0;
}

// A record's nonce: a sequence from one random seed (the pid mixed in), so
// that an entry of another record never passes as one of this record's.
uint32_t next_nonce() {
    static uint32_t state = [] {
        std::random_device rd;
        return uint32_t(rd()) ^ uint32_t(::getpid()) * 2654435761u;
    }();
    state = state * 1664525u + 1013904223u;
    return state | 1u;
}

// The bytes of an entry with its check.
std::vector<uint8_t> entry_bytes(uint32_t nonce, const Entry& e) {
    std::vector<uint8_t> b;
    b.push_back(e.kind);
    auto text = [&](const std::string& t) {
        b.push_back(uint8_t(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    };
    if (e.kind != kFinished) text(e.a);
    if (e.kind == kMove) text(e.b);
    uint8_t n[4] = {uint8_t(nonce), uint8_t(nonce >> 8), uint8_t(nonce >> 16), uint8_t(nonce >> 24)};
    put32(b, crc32(crc32(0, n, 4), b.data(), b.size()));
    return b;
}

bool entry_valid(const Entry& e) {
    switch (e.kind) {
        case kTemporary: return base_valid(e.a);
        case kMade:
        case kDrop: return change_name_valid(e.a);
        case kMove: return change_name_valid(e.a) && change_name_valid(e.b);
        case kFinished: return true;
        case kHolder:
            return e.a.size() <= LOCKNAMELEN &&
                   std::none_of(e.a.begin(), e.a.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
        default: return false;
    }
}

// The sound entries of a record's bytes (none when its header is not sound).
std::vector<Entry> parse(const std::vector<uint8_t>& bytes) {
    std::vector<Entry> out;
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), "QXW1", 4) != 0) return out;
    if (uint16_t(bytes[4] | bytes[5] << 8) != kVersion) return out;
    if (get32(bytes.data() + 12) != crc32(0, bytes.data(), 12)) return out;
    const uint8_t* nonce = bytes.data() + 8;
    size_t at = kHeaderBytes;
    for (;;) {
        const size_t start = at;
        if (at >= bytes.size()) break;
        Entry e;
        e.kind = bytes[at++];
        if (e.kind < kTemporary || e.kind > kHolder) break;
        auto text = [&](std::string* t) {
            if (at >= bytes.size()) return false;
            const size_t n = bytes[at++];
            if (n > bytes.size() - at) return false;
            t->assign(reinterpret_cast<const char*>(bytes.data() + at), n);
            at += n;
            return true;
        };
        if (e.kind != kFinished && !text(&e.a)) break;
        if (e.kind == kMove && !text(&e.b)) break;
        if (bytes.size() - at < 4) break;
        const uint32_t check = crc32(crc32(0, nonce, 4), bytes.data() + start, at - start);
        if (get32(bytes.data() + at) != check) break;
        at += 4;
        if (!entry_valid(e)) break;
        out.push_back(std::move(e));
    }
    return out;
}

uint16_t write_at(uint16_t handle, uint32_t at, const std::vector<uint8_t>& bytes) {
    uint32_t pos = 0;
    if (bytes.size() > 0xFFFF) return kWriteFault;
    if (DOSSEEKFILE(handle, int32_t(at), 0, &pos) || pos != at) return kWriteFault;
    uint16_t done = 0;
    if (DOSWRITEFILE(handle, bytes.data(), uint16_t(bytes.size()), &done) || done != bytes.size())
        return kWriteFault;
    return 0;
}

std::vector<uint8_t> read_all(uint16_t handle) {
    std::vector<uint8_t> bytes;
    uint32_t pos = 0;
    if (DOSSEEKFILE(handle, 0, 0, &pos)) return bytes;
    uint8_t piece[4096];
    while (bytes.size() < kMaxRecord) {
        uint16_t got = 0;
        if (DOSREADFILE(handle, piece, sizeof piece, &got) || got == 0) break;
        bytes.insert(bytes.end(), piece, piece + got);
    }
    return bytes;
}

// The database files of a base name in a folder, the record aside.
std::vector<std::string> files_of_base(const std::string& folder, const std::string& base,
                                       const std::string& record) {
    std::vector<std::string> out;
    qxplat::DosFindData found{};
    if (qxplat::dos_find_first((folder + base + ".*").c_str(), 0, &found)) return out;
    do {
        const std::string name = upper_text(found.name);
        if (change_name_valid(name) && folder + name != record) out.push_back(folder + name);
    } while (!qxplat::dos_find_next(&found));
    qxplat::dos_find_close(&found);
    return out;
}

// Deletes a file when it is there; false when it stays.
bool remove_file(const std::string& path) {
    const uint16_t e = DOSDELETEFILE(path.c_str());
    return e == 0 || e == 2 || !exists(path);
}

// Finishes or undoes the change of a record's entries; the first name that
// could not be put right, or empty.
std::string settle(const std::string& folder, const std::string& record, const std::vector<Entry>& entries) {
    const bool finished =
        std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.kind == kFinished; });
    std::string failed;
    auto keep = [&](const std::string& name) {
        if (failed.empty()) failed = name;
    };
    if (finished) {
        for (const Entry& e : entries)
            if (e.kind == kDrop && !remove_file(folder + e.a)) keep(folder + e.a);
    } else {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            if (it->kind != kMove) continue;
            const std::string from = folder + it->a, to = folder + it->b;
            if (exists(to) && !exists(from) && DOSRENAMEFILE(to.c_str(), from.c_str())) keep(to);
        }
        for (const Entry& e : entries)
            if (e.kind == kMade && !remove_file(folder + e.a)) keep(folder + e.a);
    }
    for (const Entry& e : entries) {
        if (e.kind != kTemporary) continue;
        for (const std::string& name : files_of_base(folder, e.a, record))
            if (!remove_file(name)) keep(name);
    }
    return failed;
}

// Whether a record's entries name a file of that base.
bool names_base(const std::vector<Entry>& entries, const std::string& base) {
    auto base_of = [](const std::string& name) { return name.substr(0, name.find('.')); };
    for (const Entry& e : entries) {
        if (e.kind == kTemporary && e.a == base) return true;
        if ((e.kind == kMade || e.kind == kDrop || e.kind == kMove) && base_of(e.a) == base) return true;
        if (e.kind == kMove && base_of(e.b) == base) return true;
    }
    return false;
}

std::string holder_of(const std::vector<Entry>& entries) {
    for (const Entry& e : entries)
        if (e.kind == kHolder) return e.a;
    return "";
}

}  // namespace

struct FileChange {
    FILESESSION* session = nullptr;
    std::string folder;  // DOS folder of the record and its files
    std::string path;    // the record
    uint16_t handle = kClosed;
    uint32_t nonce = 0;
    uint32_t at = 0;  // where the next entry goes
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, std::string>> moves;  // planned, names of the folder
    size_t moved = 0;                                        // of them made
    bool committed = false;
};

namespace {

std::vector<FileChange*> g_running;  // every change of this copy
std::vector<FileChange*> g_current;  // those that operations join, the last begun last

// A change an index build leaves open on its file until the definition that
// lists the index is written (or the file closes without it).
struct Pending {
    const FILEOBJECT* file;
    std::string definition;
    FileChange* change;
};
std::vector<Pending> g_pending;

bool running_record(const std::string& path) {
    return std::any_of(g_running.begin(), g_running.end(), [&](const FileChange* c) { return c->path == path; });
}

// Adds entries to the record and commits it to the disk.
uint16_t append(FileChange* c, const std::vector<Entry>& entries) {
    std::vector<uint8_t> bytes;
    for (const Entry& e : entries) {
        const std::vector<uint8_t> b = entry_bytes(c->nonce, e);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    if (bytes.empty()) return 0;
    if (write_at(c->handle, c->at, bytes) || DOSCOMMITFILE(c->handle)) {
        set_error(c->session, c->path.c_str());
        return kWriteFault;
    }
    c->at += uint32_t(bytes.size());
    c->entries.insert(c->entries.end(), entries.begin(), entries.end());
    return 0;
}

// A name of the change's folder, for its record; empty when the path lies
// elsewhere or names no database file.
std::string name_in(const FileChange* c, const std::string& path) {
    std::string dir, name;
    split(path, &dir, &name);
    if (dir != c->folder || !change_name_valid(name)) return "";
    return name;
}

void release(FileChange* c) {
    if (c->handle != kClosed) {
        DOSUNLOCKREGION(c->handle, kLockByte, 1);
        DOSCLOSEFILE(c->handle);
        c->handle = kClosed;
    }
    g_running.erase(std::remove(g_running.begin(), g_running.end(), c), g_running.end());
    g_current.erase(std::remove(g_current.begin(), g_current.end(), c), g_current.end());
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(), [c](const Pending& p) { return p.change == c; }),
                    g_pending.end());
    delete c;
}

// What one record found in a folder asks of an open: settled when nobody
// holds it; a live one's entries and holder when it names the base.
struct Look {
    uint16_t error = 0;  // a left-behind change that could not be put right
    bool live = false;   // a running change of another copy names the base
    std::string holder;
};

Look look_at(FILESESSION* s, const std::string& folder, const std::string& record, const std::string& base,
             bool settle_left) {
    Look look;
    for (int tries = 0; tries < 3; ++tries) {
        uint16_t h = kClosed;
        if (DOSOPENFILE(record.c_str(), kReadWrite, &h)) return look;
        if (DOSLOCKREGION(h, kLockByte, 1)) {
            // A live writer: its change is its own to finish.
            const std::vector<Entry> entries = parse(read_all(h));
            DOSCLOSEFILE(h);
            if (!base.empty() && names_base(entries, base)) {
                look.live = true;
                look.holder = holder_of(entries);
            }
            return look;
        }
        if (!qxplat::dos_handle_is(h, record.c_str())) {
            DOSUNLOCKREGION(h, kLockByte, 1);
            DOSCLOSEFILE(h);
            continue;
        }
        if (settle_left) {
            const std::string failed = settle(folder, record, parse(read_all(h)));
            if (failed.empty()) {
                DOSDELETEFILE(record.c_str());
            } else {
                set_error(s, failed.c_str());
                look.error = kCantOpen;
            }
        }
        DOSUNLOCKREGION(h, kLockByte, 1);
        DOSCLOSEFILE(h);
        return look;
    }
    return look;
}

// Looks at every change record of a folder but this copy's own.
Look look_at_folder(FILESESSION* s, const std::string& folder, const std::string& base, bool settle_left) {
    std::vector<std::string> records;
    qxplat::DosFindData found{};
    if (qxplat::dos_find_first((folder + "*.QXW").c_str(), 0, &found) == 0) {
        do {
            records.push_back(folder + upper_text(found.name));
        } while (!qxplat::dos_find_next(&found));
        qxplat::dos_find_close(&found);
    }
    Look all;
    for (const std::string& record : records) {
        if (running_record(record)) continue;
        const Look look = look_at(s, folder, record, base, settle_left);
        if (look.error && !all.error) all.error = look.error;
        if (look.live && !all.live) {
            all.live = true;
            all.holder = look.holder;
        }
    }
    return all;
}

std::string folder_of(const FILEOBJECT* f) {
    return folder_of_dir(f->directory ? f->directory : "");
}

std::string base_of_file(const FILEOBJECT* f) {
    return upper_text(f->base_name ? f->base_name : "");
}

}  // namespace

bool change_name_valid(const std::string& name) {
    const size_t dot = name.find('.');
    if (dot == std::string::npos || name.find('.', dot + 1) != std::string::npos) return false;
    if (!base_valid(name.substr(0, dot))) return false;
    const std::string ext = name.substr(dot + 1);
    if (ext == "QXF" || ext == "QXD" || ext == "QXO" || ext == "QXJ" || ext == "QX$") return true;
    if (ext.empty() || ext.size() > 3 || ext[0] == '0') return false;
    return std::all_of(ext.begin(), ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint16_t change_begin(FILESESSION* s, const std::string& dir, const std::string& base, FileChange** out) {
    if (!out) return kInvalid;
    *out = nullptr;
    const std::string folder = folder_of_dir(dir);
    const std::string b = upper_text(base);
    if (!base_valid(b)) return kInvalid;
    const std::string record = folder + b + ".QXW";
    for (int tries = 0; tries < 3; ++tries) {
        if (running_record(record)) return kBusy;
        uint16_t h = kClosed;
        uint16_t e = DOSCREATENEWFILE(record.c_str(), 0, &h);
        if (e == qxplat::DOSERR_FILE_EXISTS) {
            // Left behind by a stopped copy, or another copy's running change.
            const Look look = look_at(s, folder, record, b, true);
            if (look.error) return look.error;
            if (exists(record)) return refuse_for_change(s, record, look.holder);
            continue;
        }
        if (e) {
            set_error(s, record.c_str());
            return kWriteFault;
        }
        // Another copy looks at a new record for a moment only.
        if (qxplat::dos_lock_within(h, kLockByte, 1, kLockWait)) {
            DOSCLOSEFILE(h);
            set_error(s, record.c_str());
            return kBusy;
        }
        if (!qxplat::dos_handle_is(h, record.c_str())) {
            // Taken away by a copy that found it empty and not yet held.
            DOSUNLOCKREGION(h, kLockByte, 1);
            DOSCLOSEFILE(h);
            continue;
        }
        auto* c = new FileChange;
        c->session = s;
        c->folder = folder;
        c->path = record;
        c->handle = h;
        c->nonce = next_nonce();
        std::vector<uint8_t> head{'Q', 'X', 'W', '1'};
        put16(head, kVersion);
        put16(head, 0);
        put32(head, c->nonce);
        put32(head, crc32(0, head.data(), head.size()));
        char own[LOCKNAMELEN + 1] = {};
        const uint32_t client = lock_client(s);
        if (client != 0xFFFFFFFFu) LOCKGETUSERNAME(client, own);
        std::string holder(own, strnlen(own, LOCKNAMELEN));
        while (!holder.empty() && holder.back() == ' ') holder.pop_back();
        const std::vector<uint8_t> holder_entry = entry_bytes(c->nonce, Entry{kHolder, holder, ""});
        head.insert(head.end(), holder_entry.begin(), holder_entry.end());
        // Committed to the disk with the first entries that announce work.
        if (write_at(h, 0, head)) {
            DOSDELETEFILE(record.c_str());
            set_error(s, record.c_str());
            release(c);
            return kWriteFault;
        }
        c->at = uint32_t(head.size());
        c->entries.push_back(Entry{kHolder, holder, ""});
        g_running.push_back(c);
        g_current.push_back(c);
        *out = c;
        return 0;
    }
    set_error(s, record.c_str());
    return kBusy;
}

FileChange* change_running(const std::string& dir) {
    const std::string folder = folder_of_dir(dir);
    for (auto it = g_current.rbegin(); it != g_current.rend(); ++it)
        if ((*it)->folder == folder) return *it;
    return nullptr;
}

uint16_t change_temporary(FileChange* c, const std::string& base) {
    if (!c || !base_valid(upper_text(base))) return kInvalid;
    return append(c, {Entry{kTemporary, upper_text(base), ""}});
}

uint16_t change_made(FileChange* c, const std::vector<std::string>& names) {
    if (!c) return kInvalid;
    std::vector<Entry> entries;
    for (const std::string& path : names) {
        const std::string name = name_in(c, path);
        if (name.empty()) return kInvalid;
        if (exists(c->folder + name)) continue;
        const bool listed = std::any_of(c->entries.begin(), c->entries.end(),
                                        [&](const Entry& e) { return e.kind == kMade && e.a == name; });
        if (!listed) entries.push_back(Entry{kMade, name, ""});
    }
    return append(c, entries);
}

uint16_t change_plan(FileChange* c, const std::vector<std::pair<std::string, std::string>>& moves,
                     const std::vector<std::string>& drops) {
    if (!c || c->committed) return kInvalid;
    std::vector<Entry> entries;
    std::vector<std::pair<std::string, std::string>> planned;
    for (const auto& [from, to] : moves) {
        const std::string a = name_in(c, from), b = name_in(c, to);
        if (a.empty() || b.empty()) return kInvalid;
        entries.push_back(Entry{kMove, a, b});
        planned.emplace_back(a, b);
    }
    for (const std::string& path : drops) {
        const std::string name = name_in(c, path);
        if (name.empty()) return kInvalid;
        entries.push_back(Entry{kDrop, name, ""});
    }
    if (uint16_t e = append(c, entries)) return e;
    c->moves.insert(c->moves.end(), planned.begin(), planned.end());
    return 0;
}

uint16_t change_move(FileChange* c) {
    if (!c) return kInvalid;
    for (; c->moved < c->moves.size(); ++c->moved) {
        const std::string from = c->folder + c->moves[c->moved].first;
        const std::string to = c->folder + c->moves[c->moved].second;
        // A file that went since the plan (an index file its close dropped)
        // has nothing to move.
        if (!exists(from) || DOSRENAMEFILE(from.c_str(), to.c_str()) == 0) continue;
        clear_error(c->session);
        set_error(c->session, to.c_str());
        while (c->moved > 0) {
            --c->moved;
            const std::string back_from = c->folder + c->moves[c->moved].first;
            const std::string back_to = c->folder + c->moves[c->moved].second;
            DOSRENAMEFILE(back_to.c_str(), back_from.c_str());
        }
        return kCantOpen;
    }
    return 0;
}

uint16_t change_commit(FileChange* c) {
    if (!c) return kInvalid;
    if (c->committed) return 0;
    if (uint16_t e = append(c, {Entry{kFinished, "", ""}})) return e;
    c->committed = true;
    return 0;
}

uint16_t change_end(FileChange* c) {
    if (!c) return kInvalid;
    const std::string failed = settle(c->folder, c->path, c->entries);
    uint16_t r = 0;
    if (failed.empty()) {
        DOSDELETEFILE(c->path.c_str());
    } else {
        set_error(c->session, failed.c_str());
        r = kCantOpen;
    }
    release(c);
    return r;
}

namespace change {

uint16_t settle_folder(FILEOBJECT* f) {
    if (!f || (f->share & SH_SQL)) return 0;
    const Look look = look_at_folder(f->session, folder_of(f), base_of_file(f), true);
    if (look.error) return look.error;
    return look.live ? refuse_for_change(f->session, companion_name(f, FK_QXF), look.holder) : 0;
}

uint16_t refused(FILEOBJECT* f) {
    if (!f || (f->share & SH_SQL)) return 0;
    const Look look = look_at_folder(f->session, folder_of(f), base_of_file(f), false);
    return look.live ? refuse_for_change(f->session, companion_name(f, FK_QXF), look.holder) : 0;
}

uint16_t settle_dir(FILESESSION* s, const std::string& dir) {
    const Look look = look_at_folder(s, folder_of_dir(dir), "", true);
    return look.error;
}

uint16_t Scope::open(FILESESSION* s, const std::string& dir, const std::string& base) {
    change_ = change_running(dir);
    if (change_) return 0;
    if (!base_valid(upper_text(base))) return 0;
    if (uint16_t e = settle_dir(s, dir)) return e;
    const uint16_t e = change_begin(s, dir, base, &change_);
    own_ = e == 0;
    return e;
}

uint16_t Scope::finish() {
    if (!own_) return 0;
    own_ = false;
    // What is left to delete once the change is finished the next open
    // deletes when this cannot.
    const uint16_t e = change_commit(change_);
    change_end(change_);
    change_ = nullptr;
    return e;
}

Enter::Enter(FileChange* c) : change_(c) {
    if (c) g_current.push_back(c);
}

Enter::~Enter() {
    if (!change_) return;
    auto it = std::find(g_current.rbegin(), g_current.rend(), change_);
    if (it != g_current.rend()) g_current.erase(std::next(it).base());
}

FileChange* pending_of(const FILEOBJECT* f) {
    for (const Pending& p : g_pending)
        if (p.file == f) return p.change;
    return nullptr;
}

void hold_pending(const FILEOBJECT* f, FileChange* c) {
    g_current.erase(std::remove(g_current.begin(), g_current.end(), c), g_current.end());
    g_pending.push_back(Pending{f, companion_name(f, FK_QXD), c});
}

uint16_t finish_pending(const FILEOBJECT* f) {
    for (const Pending& p : g_pending) {
        if (p.file != f || p.definition != companion_name(f, FK_QXD)) continue;
        FileChange* c = p.change;
        const uint16_t e = change_commit(c);
        change_end(c);
        return e;
    }
    return 0;
}

void drop_pending(const FILEOBJECT* f) {
    for (const Pending& p : g_pending)
        if (p.file == f) {
            change_end(p.change);
            return;
        }
}

}  // namespace change

}  // namespace qx::fe
