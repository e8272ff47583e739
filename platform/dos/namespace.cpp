// Drive map, current drive and directory, and resolving DOS paths on the host.
#include "namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "qxplat/charset.h"
#include "qxplat/dos.h"

namespace qxplat {

namespace dosns {

namespace {

// Per-drive state indexed 0..25 for A..Z. An empty root means the drive is unmapped. Each cwd
// entry is relative to its root, with no drive letter and no leading backslash, so "" is the root
// itself.
struct State {
    bool init = false;
    std::string root[26];
    std::string cwd[26];  // components joined by '\', upper-case
    // Index 2 is C. It stays the current drive only until ensure_init picks one from the host's
    // current directory or the first mapped drive.
    int cur = 2;
    // Bit d is set for each drive letter named in QX_REMOTE_DRIVES.
    uint32_t remote_mask = 0;
    // dos_to_host_in compares this counter with the one it saved, so any map_drive or
    // re-initialisation makes it rebuild its cached folder form.
    uint64_t root_changes = 0;  // counts every change of the drive map
};

State g_state;
// Guards g_state. The public dos_* entry points take it through lock() before calling the helpers
// below, which do not lock themselves.
std::mutex g_lock;

// Drops trailing slashes but keeps a lone "/". For example "/srv/q//" becomes "/srv/q" and "/"
// stays "/".
std::string normalise_root(std::string r) {
    while (r.size() > 1 && r.back() == '/') r.pop_back();
    return r;
}

// Lexically normalised absolute host path.
std::string host_absolute(const char* path) {
    // A relative path is put under the process's current directory. If getcwd fails, the result is
    // "" and callers treat it as no path.
    std::string p = path;
    if (p.empty() || p[0] != '/') {
        char buf[4096];
        if (!::getcwd(buf, sizeof buf)) return "";
        p = std::string(buf) + "/" + p;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // Using <= lets the last component, which has no slash after it, be processed. Empty and "."
    // components are dropped, and ".." removes the previous one but never climbs above "/". For
    // example, cwd "/x" with "a/../b/./c" gives "/x/b/c". Symlinks are not followed, so the result
    // is purely textual.
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string c = p.substr(i, j - i);
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!c.empty() && c != ".") {
            parts.push_back(c);
        }
        i = j + 1;
    }
    std::string out;
    for (auto& c : parts) out += "/" + c;
    return out.empty() ? "/" : out;
}

// Rejects wildcards, quote, redirection, pipe, colon and control bytes below 0x20 inside a name
// component.
bool invalid_char(unsigned char c) {
    switch (c) {
        case '*': case '?': case '"': case '<': case '>': case '|': case ':': return true;
        default: return c < 0x20;
    }
}

}  // namespace

// The one mutex that every public entry point in this file holds while it reads or changes the
// drive state.
std::mutex& lock() {
    return g_lock;
}

// Upper-cases byte by byte through oem_upper, so the length never changes.
std::string upper(const std::string& oem) {
    std::string s = oem;
    for (char& c : s) c = static_cast<char>(oem_upper(static_cast<uint8_t>(c)));
    return s;
}

// Joins components with backslashes: {"SRC","LIB"} gives "SRC\LIB", and an empty list gives "".
std::string join(const std::vector<std::string>& comps) {
    std::string s;
    for (size_t i = 0; i < comps.size(); ++i) {
        if (i) s += '\\';
        s += comps[i];
    }
    return s;
}

// Maps a host errno to a DOS error code. Unlisted values become a general failure. ENOTDIR, EINVAL
// and ENAMETOOLONG count as a bad path rather than a missing file.
uint16_t dos_error(int err) {
    switch (err) {
        case ENOENT:
            return DOSERR_FILE_NOT_FOUND;
        case ENOTDIR:
            return DOSERR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ENOTEMPTY:
            return DOSERR_ACCESS_DENIED;
        case EMFILE:
        case ENFILE:
            return DOSERR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EDQUOT:
            return DOSERR_HANDLE_DISK_FULL;
        case EEXIST:
            return DOSERR_FILE_EXISTS;
        case EBUSY:
        case ETXTBSY:
            return DOSERR_SHARING_VIOLATION;
        case EXDEV:
            return DOSERR_NOT_SAME_DEVICE;
        case ENOMEM:
            return DOSERR_NOT_ENOUGH_MEMORY;
        case EBADF:
            return DOSERR_INVALID_HANDLE;
        case EINVAL:
        case ENAMETOOLONG:
            return DOSERR_PATH_NOT_FOUND;
        default:
            return DOSERR_GEN_FAILURE;
    }
}

// Picks the mapped drive whose root is the longest prefix of the host's current directory at a
// component boundary, and sets that drive's cwd. For example, with C=/home/u and Z=/, the host cwd
// /home/u/src gives drive C with "SRC". If any component has no exact OEM form, the cwd falls back
// to the root. If no root holds it, the first mapped drive becomes current and its cwd is left as
// it is.
void set_current_from_host() {
    char buf[4096];
    std::string dos;
    if (::getcwd(buf, sizeof buf)) {
        // Longest drive folder holding the host's current directory.
        std::string abs = host_absolute(buf);
        int best = -1;
        size_t best_len = 0;
        for (int d = 0; d < 26; ++d) {
            const std::string& r = g_state.root[d];
            if (r.empty()) continue;
            // A root of "/" holds every path. Checking r + "/" keeps "/home/user2" from counting
            // as under "/home/u".
            bool under = r == "/" || abs == r || abs.compare(0, r.size() + 1, r + "/") == 0;
            if (under && (best < 0 || r.size() > best_len)) {
                best = d;
                best_len = r.size();
            }
        }
        if (best >= 0) {
            g_state.cur = best;
            // rest is empty or starts with '/'. The j > i test below skips the empty pieces this
            // leaves.
            std::string rest = g_state.root[best] == "/" ? abs.substr(1) : abs.substr(best_len);
            std::vector<std::string> comps;
            size_t i = 0;
            while (i < rest.size()) {
                size_t j = rest.find('/', i);
                if (j == std::string::npos) j = rest.size();
                if (j > i) {
                    bool exact = true;
                    std::string c = utf8_to_oem(rest.substr(i, j - i), &exact);
                    if (!exact) {
                        comps.clear();
                        break;
                    }
                    comps.push_back(upper(c));
                }
                i = j + 1;
            }
            g_state.cwd[best] = join(comps);
            return;
        }
    }
    for (int d = 0; d < 26; ++d) {
        if (!g_state.root[d].empty()) {
            g_state.cur = d;
            return;
        }
    }
}

// Builds the drive map once per init flag, so reset_state clears the flag to force a rebuild. The
// counter is bumped so that any folder form cached before the rebuild is dropped.
void ensure_init() {
    if (g_state.init) return;
    g_state.init = true;
    ++g_state.root_changes;
    // QX_DRIVE_A .. QX_DRIVE_Z, found in one pass as getenv finds each.
    const char* drive_vars[26] = {};
    // The first matching entry wins, so a duplicated variable resolves the same way getenv would.
    for (char** e = environ; e && *e; ++e) {
        const char* v = *e;
        // Only "QX_DRIVE_" followed by an upper-case letter and '=' qualifies. Names such as
        // QX_DRIVE_c or QX_DRIVE_CC are ignored.
        if (std::strncmp(v, "QX_DRIVE_", 9) != 0 || v[9] < 'A' || v[9] > 'Z' || v[10] != '=') continue;
        if (!drive_vars[v[9] - 'A']) drive_vars[v[9] - 'A'] = v + 11;
    }
    for (int d = 0; d < 26; ++d) {
        g_state.cwd[d].clear();
        if (const char* v = drive_vars[d]) {
            // An explicitly empty value leaves the drive unmapped, which overrides the C and Z
            // defaults below.
            g_state.root[d] = *v ? normalise_root(host_absolute(v)) : "";
        } else if (d == 25) {
            g_state.root[d] = "/";
        } else if (d == 2) {
            const char* home = std::getenv("HOME");
            g_state.root[d] = home && *home ? normalise_root(host_absolute(home)) : "";
        } else {
            g_state.root[d].clear();
        }
    }
    g_state.remote_mask = 0;
    // Letters of either case are accepted and every other character is ignored, so "d,E" marks D
    // and E.
    if (const char* r = std::getenv("QX_REMOTE_DRIVES")) {
        for (; *r; ++r) {
            char c = *r;
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (c >= 'A' && c <= 'Z') g_state.remote_mask |= 1u << (c - 'A');
        }
    }
    set_current_from_host();
}

bool drive_mapped(int drive) {
    return drive >= 0 && drive < 26 && !g_state.root[drive].empty();
}
const std::string& drive_root(int drive) {
    return g_state.root[drive];
}
int current_drive() {
    return g_state.cur;
}
const std::string& current_dir(int drive) {
    return g_state.cwd[drive];
}
// The caller must pass 0..25, since the shift is on a 32-bit mask.
bool drive_is_remote_by_setting(int drive) {
    return (g_state.remote_mask >> drive) & 1u;
}

void set_current_drive(int drive) {
    g_state.cur = drive;
}
void set_current_dir(int drive, const std::string& dir) {
    g_state.cwd[drive] = dir;
}

// Re-reads the environment. Drives mapped by map_drive and all current directories are lost.
void reset_state() {
    g_state.init = false;
    ensure_init();
}

// A null or empty host_root unmaps the drive. Either way the drive's current directory goes back
// to its root.
void map_drive(int drive, const char* host_root) {
    ++g_state.root_changes;
    g_state.root[drive] = host_root && *host_root ? normalise_root(host_absolute(host_root)) : "";
    g_state.cwd[drive].clear();
}

std::string host_abs(const char* p) {
    return host_absolute(p);
}

// Splits a DOS path into a drive and components without touching the disk. A relative path starts
// from the drive's cwd. For example, with C's cwd "A\B", "c:..\FOO.TXT." gives drive 2 with {A,
// FOO.TXT}. Components keep the caller's case. A bad step before a separator gives path-not-found,
// and a bad final name gives file-not-found.
uint16_t parse(const char* path, DosPath* out) {
    ensure_init();
    if (!path) return DOSERR_PATH_NOT_FOUND;
    const char* p = path;
    int drive = g_state.cur;
    // p[0] is tested first so an empty string is never read past its terminator.
    if (p[0] && p[1] == ':') {
        char c = p[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c < 'A' || c > 'Z') return DOSERR_PATH_NOT_FOUND;
        drive = c - 'A';
        p += 2;
    }
    // A named drive that is unmapped, or an unmapped current drive, fails here before any
    // component is read.
    if (!drive_mapped(drive)) return DOSERR_PATH_NOT_FOUND;
    std::vector<std::string> comps;
    comps.reserve(12);
    // A leading '\' or '/' starts from the drive root and ignores its cwd.
    if (*p != '\\' && *p != '/') {
        const std::string& cwd = g_state.cwd[drive];
        size_t i = 0;
        while (i < cwd.size()) {
            size_t j = cwd.find('\\', i);
            if (j == std::string::npos) j = cwd.size();
            if (j > i) comps.push_back(cwd.substr(i, j - i));
            i = j + 1;
        }
    }
    std::string cur;
    // Applies one component to comps and returns false for an invalid name. Empty names and "."
    // change nothing, so "A\\B\" equals "A\B", and ".." at the root stays at the root.
    auto flush = [&]() -> bool {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            if (!comps.empty()) comps.pop_back();
        } else {
            // DOS drops a name's trailing dots and blanks: "QX30.INI." and
            // "QX30.INI " are QX30.INI.
            while (!cur.empty() && (cur.back() == '.' || cur.back() == ' ')) cur.pop_back();
            // A name made only of dots or blanks, such as "...", trims to nothing and is rejected.
            if (cur.empty()) return false;
            for (unsigned char c : cur)
                if (invalid_char(c)) return false;
            comps.push_back(cur);
        }
        cur.clear();
        return true;
    };
    // Each run of characters up to a separator is one step.
    while (*p) {
        const char* start = p;
        while (*p && *p != '\\' && *p != '/') ++p;
        cur.assign(start, static_cast<size_t>(p - start));
        // The last run is kept in cur for the final flush, so that it gets the file-not-found
        // error instead of path-not-found.
        if (!*p) break;
        ++p;
        if (!flush()) return DOSERR_PATH_NOT_FOUND;
    }
    if (!flush()) return DOSERR_FILE_NOT_FOUND;
    out->drive = drive;
    out->comps = std::move(comps);
    return 0;
}

namespace {

// The outcome of a lookup that ignores case: no entry, exactly one, or more than one that differ
// only in case.
enum class Match { found, missing, ambiguous };

// A folder's identity and times. A listing is kept while the folder's
// entries cannot have changed: same device, inode, size and times, both
// times older than the listing by more than the file system's time step
// (a change after the listing gets a later time).
struct DirStamp {
    uint64_t dev = 0, ino = 0;
    int64_t mtime_sec = 0, ctime_sec = 0;
    uint32_t mtime_nsec = 0, ctime_nsec = 0;
    uint64_t size = 0;
    // Compares every field, so any change to size, either time or the file's identity makes a kept
    // listing stale.
    bool operator==(const DirStamp&) const = default;
};

// A host name as listed, and whether it is of plain characters only (then
// its own OEM form, one byte each).
struct HostName {
    // A view into the dirent or into Folder::text. It is valid only while that storage lives.
    std::string_view name;
    bool plain = true;
};

// A name is plain when every byte is 0x20..0x7E. Bytes of 0x80 and above fail whether char is
// signed or not.
HostName host_name_of(const char* name) {
    HostName h{name};
    for (char c : h.name) h.plain = h.plain && c >= 0x20 && c < 0x7F;
    return h;
}

// A folder's host names, in the order listed, in one block of text.
struct Folder {
    // at and size locate one name inside text. Names longer than 0xFFFF are never stored, because
    // find_without_case stops collecting when it meets one.
    struct Name {
        uint32_t at = 0;
        uint16_t size = 0;
        bool plain = true;
    };
    DirStamp stamp;
    std::string text;
    std::vector<Name> names;
    // The plain names by size (those of size n are by_size[size_start[n] ..
    // size_start[n + 1]]), and the others: a plain name answers only a name
    // of its own size.
    std::vector<uint32_t> by_size, others;
    // Buckets for sizes 0..256 plus an end mark. Plain names convert one byte to one OEM byte, so
    // case-folding keeps their length and only the bucket of the wanted size needs scanning.
    std::array<uint32_t, 258> size_start{};
    HostName operator[](size_t i) const {
        return {std::string_view(text).substr(names[i].at, names[i].size), names[i].plain};
    }
    // Whether an entry has exactly that host name.
    bool holds(std::string_view name) const {
        // Names longer than 256 were put in others by index(), so they are found by the loop that
        // follows.
        if (name.size() <= 256)
            for (uint32_t k = size_start[name.size()]; k < size_start[name.size() + 1]; ++k)
                if ((*this)[by_size[k]].name == name) return true;
        for (uint32_t i : others)
            if ((*this)[i].name == name) return true;
        return false;
    }
    // Counting sort by length. It expects size_start still zeroed, so it runs once per Folder
    // after names is filled. For example, plain sizes {3,5,3} give size_start[3]=0 and
    // size_start[4]=2, with by_size = {0,2,1}.
    void index() {
        for (const Name& n : names)
            if (n.plain && n.size <= 256) ++size_start[n.size + 1];
        for (size_t z = 1; z < size_start.size(); ++z) size_start[z] += size_start[z - 1];
        by_size.assign(size_start.back(), 0);
        std::array<uint32_t, 258> next = size_start;
        for (uint32_t i = 0; i < names.size(); ++i) {
            if (names[i].plain && names[i].size <= 256) by_size[next[names[i].size]++] = i;
            else others.push_back(i);
        }
    }
};

constexpr int64_t kSettledNs = 20'000'000;  // twice the coarsest kernel time step (10 ms)
// When this many folders are kept, the whole map is cleared rather than evicting one entry.
constexpr size_t kMaxFolders = 32;
// A folder with more entries than this is listed but not kept.
constexpr size_t kMaxFolderNames = 2048;
constexpr uint64_t kMaxFolderBytes = 131072;  // the folder file's size, a couple of thousand names

// Guards only g_folders, separately from lock().
std::mutex g_folders_lock;
// Counts real opendir listings. Answers from a kept listing do not add to it.
std::atomic<uint64_t> g_listings{0};
// Created on first use and keyed by host folder path. Entries are shared_ptr, so a caller that
// recalled a Folder can keep using it after the map drops it.
std::map<std::string, std::shared_ptr<const Folder>>* g_folders = nullptr;

// Fails unless statx reports both mtime and ctime. The host_statx fallback leaves stx_mask zero,
// so on such systems no folder is ever kept. Device major and minor are packed high and low into
// one value.
bool stamp_of(const std::string& dir, DirStamp* out) {
    struct statx st;
    if (!host_statx(AT_FDCWD, dir.c_str(), 0, STATX_INO | STATX_MTIME | STATX_CTIME | STATX_SIZE, &st)) return false;
    if ((st.stx_mask & (STATX_MTIME | STATX_CTIME)) != (STATX_MTIME | STATX_CTIME)) return false;
    out->dev = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    out->ino = st.stx_ino;
    out->mtime_sec = st.stx_mtime.tv_sec;
    out->mtime_nsec = st.stx_mtime.tv_nsec;
    out->ctime_sec = st.stx_ctime.tv_sec;
    out->ctime_nsec = st.stx_ctime.tv_nsec;
    out->size = st.stx_size;
    return true;
}

// Nanoseconds since the epoch: (1, 5) gives 1000000005.
int64_t ns_of(int64_t sec, int64_t nsec) { return sec * 1'000'000'000 + nsec; }

// Returns a kept listing only if the folder's stamp still matches. A stale entry is erased so the
// next listing can replace it.
std::shared_ptr<const Folder> recall_folder(const std::string& dir) {
    std::lock_guard<std::mutex> lk(g_folders_lock);
    if (!g_folders) return nullptr;
    auto it = g_folders->find(dir);
    if (it == g_folders->end()) return nullptr;
    DirStamp now;
    if (!stamp_of(dir, &now) || !(now == it->second->stamp)) {
        g_folders->erase(it);
        return nullptr;
    }
    return it->second;
}

// Both times must be at least 20 ms older than the listing. A change landing in the same coarse
// time step could otherwise leave the times unchanged and go unseen. For example, a listing at
// 100.000 s with mtime 99.990 s is not settled.
bool settled(const DirStamp& stamp, const timespec& now) {
    const int64_t at = ns_of(now.tv_sec, now.tv_nsec);
    return ns_of(stamp.mtime_sec, stamp.mtime_nsec) <= at - kSettledNs &&
           ns_of(stamp.ctime_sec, stamp.ctime_nsec) <= at - kSettledNs;
}

// Keeps a folder listed after its stamp was taken, unless it changed since.
void remember_folder(const std::string& dir, std::shared_ptr<const Folder> folder) {
    // Stamping again after the listing catches changes made while readdir ran. The stamp taken
    // before the listing must still match.
    DirStamp after;
    if (!stamp_of(dir, &after) || !(after == folder->stamp)) return;
    std::lock_guard<std::mutex> lk(g_folders_lock);
    if (!g_folders) g_folders = new std::map<std::string, std::shared_ptr<const Folder>>;
    if (g_folders->size() >= kMaxFolders) g_folders->clear();
    (*g_folders)[dir] = std::move(folder);
}

}  // namespace

namespace {

// oem_upper of the plain characters, looked up once.
struct PlainUpper {
    // The upper-case form of each byte below 128, indexed by the byte itself.
    uint8_t to[128];
    PlainUpper() {
        for (int c = 0; c < 128; ++c) to[c] = oem_upper(uint8_t(c));
    }
};

const PlainUpper& plain_upper() {
    // A function-local static is built once, on first use, with thread-safe initialisation.
    static const PlainUpper table;
    return table;
}

}  // namespace

namespace {

// Whether a host name is the upper-case OEM name without regard to case.
bool same_without_case(const HostName& host, const std::string& want) {
    // want must already be upper-case OEM. A plain host name must have exactly want's length. Any
    // other name shorter than want is rejected before conversion.
    const size_t n = host.name.size();
    if (host.plain ? n != want.size() : n < want.size()) return false;
    if (host.plain) {
        for (size_t i = 0; i < n; ++i)
            if (char(plain_upper().to[uint8_t(host.name[i])]) != want[i]) return false;
        return true;
    }
    bool ok = true;
    // A name with no exact OEM form is refused, because ok turns false.
    std::string o = upper(utf8_to_oem(host.name, &ok));
    return ok && o == want;  // a name with no OEM form answers no DOS name
}

}  // namespace

namespace {

// find_without_case over a kept listing.
int count_in(const Folder& known, const std::string& want, std::string* host_name) {
    // Counts every match so callers can tell one from several. host_name receives the first match
    // in listing order.
    int count = 0;
    auto look = [&](uint32_t i) {
        const HostName h = known[i];
        if (same_without_case(h, want) && ++count == 1 && host_name) *host_name = h.name;
    };
    // Non-plain names and names longer than 256 bytes are all in others, so they are always
    // checked.
    if (want.size() <= 256)
        for (uint32_t k = known.size_start[want.size()]; k < known.size_start[want.size() + 1]; ++k)
            look(known.by_size[k]);
    for (uint32_t i : known.others) look(i);
    return count;
}

}  // namespace

// Returns how many entries of dir equal want ignoring case, or 0 if the folder cannot be opened. A
// kept listing answers without reading the disk. Otherwise the folder is listed and, if it
// qualifies, its names are collected and kept for later calls.
int find_without_case(const std::string& dir, const std::string& want, std::string* host_name) {
    if (auto known = recall_folder(dir)) return count_in(*known, want, host_name);
    int count = 0;
    // The clock is read before the listing starts, so settled judges the folder's age at the start
    // of the read.
    timespec listed_at{};
    ::clock_gettime(CLOCK_REALTIME, &listed_at);
    auto folder = std::make_shared<Folder>();
    // Only a folder of ordinary size that has not changed lately is kept.
    bool keep = stamp_of(dir, &folder->stamp) && folder->stamp.size <= kMaxFolderBytes &&
                settled(folder->stamp, listed_at);
    // When opendir fails, nothing is kept and the result is zero matches.
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    g_listings.fetch_add(1, std::memory_order_relaxed);
    while (struct dirent* e = ::readdir(d)) {
        // The listing never includes "." or "..", so a kept Folder cannot answer them.
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        const HostName h = host_name_of(e->d_name);
        if (same_without_case(h, want) && ++count == 1 && host_name) *host_name = h.name;
        if (keep) {
            // Past the limits, the partial collection is dropped, but counting goes on to the end
            // of the listing.
            if (folder->names.size() >= kMaxFolderNames || h.name.size() > 0xFFFF) {
                keep = false;  // too large to keep
                folder->names.clear();
                folder->text.clear();
            } else {
                folder->names.push_back({uint32_t(folder->text.size()), uint16_t(h.name.size()), h.plain});
                folder->text += h.name;
            }
        }
    }
    ::closedir(d);
    // index() must run before the Folder is shared, because count_in and holds rely on its
    // buckets.
    if (keep) {
        folder->index();
        remember_folder(dir, std::move(folder));
    }
    return count;
}

namespace {

// True when every byte is 0x20..0x7E. Such a name is its own UTF-8 form.
bool plain_text(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

// The host form of an OEM name (plain characters are their own).
std::string host_form(const std::string& oem) { return plain_text(oem) ? oem : oem_to_utf8(oem); }

// Does not follow a final symlink, so a symlink whose target is missing still counts as present.
bool exists_entry(const std::string& path) {
    struct statx st;
    return host_statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st);
}

// known: the folder's kept listing, when it is kept and unchanged.
Match match_component(const std::string& dir, const std::string& comp, std::string* host_name,
                      const Folder* known = nullptr) {
    // base stays empty at the host root so that joined paths do not begin with "//".
    std::string base = dir == "/" ? "" : dir;
    // The checks run in order: the name as given, then upper-cased, then a scan ignoring case. For
    // example, "readme.txt" finds "README.TXT" in the second step, and finds "ReadMe.txt" by the
    // scan. If "Readme.txt" and "README.txt" both exist, the result is ambiguous.
    std::string exact = host_form(comp);
    // A folder kept listed and unchanged answers every step from its names.
    if (exact != "." && exact != "..") {
        if (known) {
            if (known->holds(exact)) {
                *host_name = exact;
                return Match::found;
            }
            const std::string up_oem = upper(comp);
            std::string up = host_form(up_oem);
            if (up != exact && known->holds(up)) {
                *host_name = std::move(up);
                return Match::found;
            }
            // Reached only when neither literal form is listed, so any match here differs in case.
            const int count = count_in(*known, up_oem, host_name);
            if (count == 0) return Match::missing;
            return count == 1 ? Match::found : Match::ambiguous;
        }
    }
    if (exists_entry(base + "/" + exact)) {
        *host_name = exact;
        return Match::found;
    }
    std::string up = host_form(upper(comp));
    if (up != exact && exists_entry(base + "/" + up)) {
        *host_name = up;
        return Match::found;
    }
    // The scan compares against the upper-cased OEM name, which is the form same_without_case
    // expects.
    const int count = find_without_case(dir, upper(comp), host_name);
    if (count == 0) return Match::missing;
    return count == 1 ? Match::found : Match::ambiguous;
}

// Follows symlinks, so a symlink to a folder counts as a folder.
bool is_dir(const std::string& path) {
    struct statx st;
    return host_statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE, &st) && S_ISDIR(st.stx_mode);
}

}  // namespace

// Falls back to stat calls when statx is missing or refused. The fallback fills only mode, inode,
// size, link count and device, and leaves stx_mask at zero. With AT_EMPTY_PATH and an empty path,
// it reports on dirfd itself.
bool host_statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* out) {
    if (::statx(dirfd, path, flags, mask, out) == 0) return true;
    if (errno != ENOSYS && errno != EPERM) return false;
    // A system without statx (or a sandbox refusing it): the plain calls.
    struct stat st;
    const int r = (flags & AT_EMPTY_PATH) && !*path ? ::fstat(dirfd, &st) : ::fstatat(dirfd, path, &st, flags);
    if (r != 0) return false;
    *out = {};
    out->stx_mode = uint16_t(st.st_mode);
    out->stx_ino = st.st_ino;
    out->stx_size = uint64_t(st.st_size);
    out->stx_nlink = uint32_t(st.st_nlink);
    out->stx_dev_major = major(st.st_dev);
    out->stx_dev_minor = minor(st.st_dev);
    return true;
}

// Looks at the part before the first dot with trailing blanks dropped. For example, "nul.txt",
// "Con " and "CON.X" match, while "NULL" and "NU" do not. Only NUL and CON are recognised.
bool device_name(const std::string& comp) {
    size_t n = std::min(comp.find('.'), comp.size());
    while (n && comp[n - 1] == ' ') --n;
    if (n != 3) return false;
    char base[4] = {};
    for (size_t i = 0; i < 3; ++i) base[i] = char(comp[i] >= 'a' && comp[i] <= 'z' ? comp[i] - 32 : comp[i]);
    return !std::strcmp(base, "NUL") || !std::strcmp(base, "CON");
}

// Sets *device only when the last component is a device name and its folder resolves. A missing
// folder gives path-not-found rather than file-not-found.
uint16_t device_at(const DosPath& p, bool* device) {
    *device = false;
    if (p.comps.empty() || !device_name(p.comps.back())) return 0;
    // The device is in every folder there is, and in none that is not.
    DosPath folder = p;
    folder.comps.pop_back();
    std::string host;
    if (uint16_t e = resolve(folder, false, &host, nullptr)) return e == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : e;
    *device = true;
    return 0;
}

// Walks from the drive root one component at a time, and every step before the last must be a
// folder. For example, root /home/u with {SRC, a.c} and host entries "src" and "A.C" gives
// /home/u/src/A.C. A missing last name is allowed only with allow_missing. It then yields the
// upper-cased name in UTF-8 with *exists set to false. The caller holds lock() and has parsed p.
uint16_t resolve(const DosPath& p, bool allow_missing, std::string* host, bool* exists) {
    // A device has no host file: nothing is made, named, removed or renamed
    // in its place.
    bool device = false;
    if (uint16_t e = device_at(p, &device)) return e;
    if (device) return DOSERR_ACCESS_DENIED;
    // p.drive is mapped, since parse already checked it.
    std::string h = g_state.root[p.drive];
    // The i == 0 term makes the loop run once for a path with no components, so the drive root
    // itself must still be a folder.
    for (size_t i = 0; i < p.comps.size() || i == 0; ++i) {
        // A folder kept listed and unchanged is still a folder.
        const auto known = recall_folder(h);
        if (!known && !is_dir(h)) return DOSERR_PATH_NOT_FOUND;
        if (i == p.comps.size()) break;
        bool last = i + 1 == p.comps.size();
        std::string name;
        Match m = match_component(h, p.comps[i], &name, known.get());
        std::string next = (h == "/" ? "" : h) + "/";
        // Names that differ only in case are refused, because picking one of them would be a
        // guess.
        if (m == Match::ambiguous) return DOSERR_ACCESS_DENIED;
        if (m == Match::missing) {
            if (!last) return DOSERR_PATH_NOT_FOUND;
            if (!allow_missing) return DOSERR_FILE_NOT_FOUND;
            *host = next + oem_to_utf8(upper(p.comps[i]));
            if (exists) *exists = false;
            return 0;
        }
        h = next + name;
    }
    *host = h;
    if (exists) *exists = true;
    return 0;
}

}  // namespace dosns

using namespace dosns;

uint64_t dos_folder_listings() { return g_listings.load(std::memory_order_relaxed); }

// ensure_init runs first, so the environment map is already built and a later first init cannot
// overwrite this mapping.
uint16_t dos_map_drive(int drive, const char* host_root) {
    if (drive < 0 || drive >= 26) return DOSERR_INVALID_DRIVE;
    std::lock_guard<std::mutex> lk(lock());
    ensure_init();
    map_drive(drive, host_root);
    return 0;
}

// Returns a copy taken under the lock. The result is "" for an out-of-range or unmapped drive.
std::string dos_drive_root(int drive) {
    if (drive < 0 || drive >= 26) return "";
    std::lock_guard<std::mutex> lk(lock());
    ensure_init();
    return drive_root(drive);
}

void dos_reset() {
    std::lock_guard<std::mutex> lk(lock());
    reset_state();
}

namespace {

// dos_from_host, the caller holding lock().
uint16_t dos_form_of(const char* host_path, std::string* dos_path) {
    // Uses the same longest-root choice as set_current_from_host, but a component with no exact
    // OEM form fails the whole call. For example, with C=/home/u and Z=/, "/home/u/src/x.c" gives
    // "C:\SRC\X.C", "/etc" gives "Z:\ETC" and "/home/u" gives "C:\".
    ensure_init();
    std::string abs = host_abs(host_path);
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < 26; ++d) {
        const std::string& r = drive_root(d);
        if (r.empty()) continue;
        bool under = r == "/" || abs == r || abs.compare(0, r.size() + 1, r + "/") == 0;
        if (under && (best < 0 || r.size() > best_len)) {
            best = d;
            best_len = r.size();
        }
    }
    if (best < 0) return DOSERR_PATH_NOT_FOUND;
    std::string rest = drive_root(best) == "/" ? abs.substr(1) : abs.substr(best_len);
    std::string out;
    out += static_cast<char>('A' + best);
    out += ":\\";
    std::vector<std::string> comps;
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        if (j > i) {
            bool exact = true;
            std::string c = utf8_to_oem(rest.substr(i, j - i), &exact);
            if (!exact) return DOSERR_INVALID_PARAMETER;
            comps.push_back(upper(c));
        }
        i = j + 1;
    }
    out += join(comps);
    if (dos_path) *dos_path = out;
    return 0;
}

// The DOS form of the folder dos_to_host_in was last asked about, while the
// drive map stays as it was.
struct FolderForm {
    // host is the folder as the caller named it, map is the root_changes value when the form was
    // built, and abs is the normalised host path. named is true only when the folder had a DOS
    // form that parsed into dos.
    std::string host;
    uint64_t map = 0;
    bool named = false;
    std::string abs;
    DosPath dos;
};
FolderForm g_folder_form;

}  // namespace

// A missing final name still resolves, so the caller gets a host path to create. A bad final name
// from parse is reported as path-not-found.
uint16_t dos_to_host(const char* dos_path, std::string* host_path) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    if (uint16_t e = parse(dos_path, &p)) return e == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : e;
    std::string h;
    uint16_t e = resolve(p, true, &h, nullptr);
    if (e == 0 && host_path) *host_path = h;
    return e;
}

// A variant of dos_to_host for a caller working inside host_dir. When the path names an entry
// directly in that folder, only its last step is looked up. Any other path gets a full resolve.
// *exists, when given, tells whether the entry is there.
uint16_t dos_to_host_in(const char* dos_path, const std::string& host_dir, std::string* host_path, bool* exists) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    if (uint16_t e = parse(dos_path, &p)) return e == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : e;
    FolderForm& form = g_folder_form;
    // The form is rebuilt when the folder changes or the drive map changed, because either can
    // alter the folder's DOS name.
    if (form.host != host_dir || form.map != g_state.root_changes) {
        form = FolderForm{};
        form.host = host_dir;
        form.map = g_state.root_changes;
        std::string dir_dos;
        form.named = !host_dir.empty() && host_dir[0] == '/' && dos_form_of(host_dir.c_str(), &dir_dos) == 0 &&
                     parse(dir_dos.c_str(), &form.dos) == 0;
        if (form.named) form.abs = host_abs(host_dir.c_str());
    }
    const DosPath& d = form.dos;
    std::string h;
    // form.dos holds upper-cased components while p keeps the caller's case. The comparison is
    // exact, so a path whose folder steps differ in case goes through resolve.
    if (form.named && !p.comps.empty() && d.drive == p.drive && d.comps.size() + 1 == p.comps.size() &&
        std::equal(d.comps.begin(), d.comps.end(), p.comps.begin())) {
        // The folder's own DOS name: only the last step is looked up.
        const std::string& dir = form.abs;
        const auto known = recall_folder(dir);
        if (!known && !is_dir(dir)) return DOSERR_PATH_NOT_FOUND;
        std::string name;
        const Match m = match_component(dir, p.comps.back(), &name, known.get());
        if (m == Match::ambiguous) return DOSERR_ACCESS_DENIED;
        const std::string next = (dir == "/" ? "" : dir) + "/";
        // A missing name maps to its upper-cased UTF-8 form, the same way resolve builds it.
        h = next + (m == Match::found ? name : oem_to_utf8(upper(p.comps.back())));
        if (exists) *exists = m == Match::found;
    } else if (uint16_t e = resolve(p, true, &h, exists)) {
        return e;
    }
    if (host_path) *host_path = h;
    return 0;
}

uint16_t dos_from_host(const char* host_path, std::string* dos_path) {
    // A null host path is answered before taking the lock.
    if (!host_path) return DOSERR_PATH_NOT_FOUND;
    std::lock_guard<std::mutex> lk(lock());
    return dos_form_of(host_path, dos_path);
}

uint16_t dos_from_host(const char* host_path, char* buf, size_t size) {
    std::string s;
    if (uint16_t e = dos_from_host(host_path, &s)) return e;
    // The buffer must fit the text and its terminator. Otherwise it is left untouched and the call
    // fails with path-not-found.
    if (!buf || s.size() + 1 > size) return DOSERR_PATH_NOT_FOUND;
    std::memcpy(buf, s.c_str(), s.size() + 1);
    return 0;
}

uint16_t dos_get_drive(uint16_t* drive) {
    std::lock_guard<std::mutex> lk(lock());
    ensure_init();
    // Reports the drive 0-based, so 0 is A.
    if (drive) *drive = static_cast<uint16_t>(current_drive());
    return 0;
}

uint16_t dos_set_drive(uint16_t drive) {
    std::lock_guard<std::mutex> lk(lock());
    ensure_init();
    // An out-of-range or unmapped drive is refused, and the current drive stays as it was.
    if (!drive_mapped(drive)) return DOSERR_INVALID_DRIVE;
    set_current_drive(drive);
    return 0;
}

uint16_t dos_get_cur_dir(uint16_t drive, char* buf, size_t size) {
    std::lock_guard<std::mutex> lk(lock());
    ensure_init();
    // Here 0 means the current drive and 1 means A. The text returned has no drive and no leading
    // backslash, so the root gives "".
    int d = drive == 0 ? current_drive() : drive - 1;
    if (!drive_mapped(d)) return DOSERR_INVALID_DRIVE;
    const std::string& cwd = current_dir(d);
    if (!buf || cwd.size() + 1 > size) return DOSERR_PATH_NOT_FOUND;
    std::memcpy(buf, cwd.c_str(), cwd.size() + 1);
    return 0;
}

uint16_t dos_chdir(const char* path) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    // Every failure, including a name that differs only in case, is reported as path-not-found.
    if (parse(path, &p)) return DOSERR_PATH_NOT_FOUND;
    std::string h;
    if (resolve(p, false, &h, nullptr)) return DOSERR_PATH_NOT_FOUND;
    struct stat st;
    if (::stat(h.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
    std::vector<std::string> up;
    // parse keeps the caller's case, so components are upper-cased to keep cwd entries in the
    // upper-case form that parse and dos_rmdir compare against.
    for (auto& c : p.comps) up.push_back(upper(c));
    set_current_dir(p.drive, join(up));
    return 0;
}

uint16_t dos_mkdir(const char* path) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    // A path naming only a drive root is refused.
    if (parse(path, &p) || p.comps.empty()) return DOSERR_PATH_NOT_FOUND;
    std::string h;
    bool exists = false;
    if (uint16_t e = resolve(p, true, &h, &exists)) return e;
    if (exists) return DOSERR_ACCESS_DENIED;
    // The mode is reduced by the process umask. A missing parent is reported as path-not-found.
    if (::mkdir(h.c_str(), 0777) != 0) return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : dos_error(errno);
    return 0;
}

uint16_t dos_rmdir(const char* path) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    if (parse(path, &p)) return DOSERR_PATH_NOT_FOUND;
    // The drive root cannot be removed.
    if (p.comps.empty()) return DOSERR_ACCESS_DENIED;
    std::string h;
    uint16_t e = resolve(p, false, &h, nullptr);
    if (e == DOSERR_FILE_NOT_FOUND) return DOSERR_PATH_NOT_FOUND;
    if (e) return e;
    std::vector<std::string> up;
    for (auto& c : p.comps) up.push_back(upper(c));
    std::string target = join(up);
    const std::string& cwd = current_dir(p.drive);
    // Refuses the drive's current directory or any folder holding it. The backslash suffix keeps
    // "SRCX" from counting as under "SRC".
    if (cwd == target || cwd.compare(0, target.size() + 1, target + "\\") == 0)
        return DOSERR_CURRENT_DIRECTORY;
    struct stat st;
    // lstat is used, so a symlink that points to a folder is refused rather than followed.
    if (::lstat(h.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return DOSERR_PATH_NOT_FOUND;
    if (sealed_way(h)) return DOSERR_ACCESS_DENIED;
    if (::rmdir(h.c_str()) != 0) return dos_error(errno);
    return 0;
}

}  // namespace qxplat
