/*
 * Reads and writes INI-style profiles. A file is split into Lines classified as section headers,
 * key=value entries or other text kept verbatim, and names match without regard to case through
 * oem_upper. Reads go through named_profile_lines, which turns a profile name into a host path and
 * reuses this thread's batch while a ProfileReadBatch lives. Otherwise it calls profile_lines,
 * which keeps up to eight small, settled files in a process-wide cache checked against a statx
 * stamp. A write drops the thread's batch, takes an exclusive flock on a .lck file beside the
 * profile, rereads it fresh, edits the lines and replaces the file by rename.
 */
#include "qxplat/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qxplat/charset.h"
#include "qxplat/dos.h"
#include "../dos/namespace.h"

namespace qxplat {

namespace {

// A bare name, so host_path_of looks for it in windows_dir without regard to case.
constexpr const char* kWinIni = "WIN.INI";

// ---- Names and lines -------------------------------------------------------

std::string trim(const std::string& s) {
    // Only spaces and tabs are trimmed.
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The lengths must match. Bytes are equal when identical or equal after oem_upper, so "Intl"
// matches "INTL".
bool same_name(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i] && oem_upper(static_cast<uint8_t>(a[i])) != oem_upper(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

enum class Kind { other, section, entry };

// text is the line as read, minus any trailing carriage return. Saving writes text back followed
// by a bare newline, so untouched lines keep their content.
struct Line {
    std::string text;
    Kind kind = Kind::other;
    std::string name;   // section or key name
    std::string value;  // entry value
};

// "  Key = v " gives entry Key with value v. "=v", and "[abc" without a closing bracket, stay
// other, and a line starting with ';' is a comment.
Line classify(std::string text) {
    Line l;
    l.text = std::move(text);
    std::string t = trim(l.text);
    if (t.empty() || t[0] == ';') return l;
    if (t[0] == '[') {
        size_t close = t.find(']');
        if (close != std::string::npos) {
            l.kind = Kind::section;
            l.name = trim(t.substr(1, close - 1));
        }
        return l;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) return l;  // malformed: kept, never read
    l.kind = Kind::entry;
    l.name = trim(t.substr(0, eq));
    l.value = trim(t.substr(eq + 1));
    if (l.name.empty()) l.kind = Kind::other;
    return l;
}

// What a profile file is: a file whose stamp is unchanged has the same
// contents, provided both its times were older than the reading by more than
// the file system's time step (a change after the reading gets a later time).
struct FileStamp {
    // Equal only when device, inode, size and both times all match.
    uint64_t dev = 0, ino = 0, size = 0;
    int64_t mtime_ns = 0, ctime_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// A file changed within this step of the reading could keep an unchanged stamp, so such files are
// not kept.
constexpr int64_t kSettledNs = 2'000'000'000;  // the coarsest file time step (FAT: 2 s)
// The cache holds at most this many files and keeps none larger than kMaxKeptBytes.
constexpr size_t kMaxKeptFiles = 8;
constexpr size_t kMaxKeptBytes = 65536;

// The stamp of what statx told; false when the times are missing.
bool stamp_from(const struct statx& st, FileStamp* out) {
    if ((st.stx_mask & (STATX_MTIME | STATX_CTIME)) != (STATX_MTIME | STATX_CTIME)) return false;
    // Major and minor numbers are packed into one value, with the major number in the upper 32
    // bits.
    out->dev = (uint64_t(st.stx_dev_major) << 32) | st.stx_dev_minor;
    out->ino = st.stx_ino;
    out->size = st.stx_size;
    out->mtime_ns = int64_t(st.stx_mtime.tv_sec) * 1'000'000'000 + st.stx_mtime.tv_nsec;
    out->ctime_ns = int64_t(st.stx_ctime.tv_sec) * 1'000'000'000 + st.stx_ctime.tv_nsec;
    return true;
}

bool stamp_of(int fd, const char* path, FileStamp* out) {
    struct statx st;
    // With an open descriptor, the empty path and AT_EMPTY_PATH stat the file itself; otherwise
    // path is looked up from the current folder.
    if (!dosns::host_statx(fd >= 0 ? fd : AT_FDCWD, fd >= 0 ? "" : path, fd >= 0 ? AT_EMPTY_PATH : 0,
                           STATX_INO | STATX_MTIME | STATX_CTIME | STATX_SIZE, &st))
        return false;
    return stamp_from(st, out);
}

// A profile's host file found by name: whether it is there, and its stamp
// when the same look told it (a profile read next needs no second look).
struct Found {
    bool exists = false;
    bool stamped = false;
    FileStamp stamp;
};

Found look_at(const std::string& path) {
    Found f;
    struct statx st;
    f.exists = dosns::host_statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_MTIME | STATX_CTIME | STATX_SIZE, &st);
    // A file can exist yet be unstamped when statx did not report both times.
    f.stamped = f.exists && stamp_from(st, &f.stamp);
    return f;
}

std::vector<Line> parse_lines(const std::string& data) {
    std::vector<Line> lines;
    size_t i = 0;
    while (i < data.size()) {
        size_t j = data.find('\n', i);
        // The last line needs no newline, and a final newline adds no empty line. a CR LF b LF
        // gives a and b, while a LF LF gives a and an empty line.
        if (j == std::string::npos) j = data.size();
        std::string t = data.substr(i, j - i);
        if (!t.empty() && t.back() == '\r') t.pop_back();
        lines.push_back(classify(std::move(t)));
        i = j + 1;
    }
    return lines;
}

// The whole file; false when it cannot be opened. With stamp, what the
// file was while it was read (false when it changed meanwhile).
bool read_file(const std::string& path, std::string* data, FileStamp* stamp, bool* stamped) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    FileStamp before;
    // The stamp is taken before and after reading, from the same descriptor. stamped is true only
    // when both agree and the bytes read equal the size seen first.
    bool ok = stamp && stamp_of(fd, nullptr, &before);
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data->append(buf, static_cast<size_t>(n));
    }
    if (stamp) {
        FileStamp after;
        ok = ok && stamp_of(fd, nullptr, &after) && after == before && data->size() == before.size;
        *stamp = before;
        *stamped = ok;
    }
    ::close(fd);
    return true;
}

// Read fresh, as a writer must under its lock.
std::vector<Line> read_lines(const std::string& path) {
    std::string data;
    // A file that cannot be opened yields no lines, which a writer treats as an empty profile.
    if (!read_file(path, &data, nullptr, nullptr)) return {};
    return parse_lines(data);
}

// Profiles read lately, kept while their files stay as they were read.
struct KeptProfile {
    FileStamp stamp;
    std::shared_ptr<const std::vector<Line>> lines;
};
std::mutex g_kept_lock;
// Made when the first file is kept, and guarded by g_kept_lock at every access.
std::map<std::string, KeptProfile>* g_kept = nullptr;
// Counts actual file reads, not cache hits; profile_file_reads reports it.
std::atomic<uint64_t> g_file_reads{0};

// The lines of a profile for reading: the kept copy while the file's stamp
// is unchanged, else read (and kept when the file had settled).
std::shared_ptr<const std::vector<Line>> profile_lines(const std::string& path, const Found* found = nullptr) {
    FileStamp now_stamp;
    bool have_stamp;
    // A stamp from host_path_of's look is reused, which saves a second statx.
    if (found) {
        have_stamp = found->stamped;
        now_stamp = found->stamp;
    } else {
        have_stamp = stamp_of(-1, path.c_str(), &now_stamp);
    }
    if (have_stamp) {
        std::lock_guard<std::mutex> lk(g_kept_lock);
        if (g_kept) {
            auto it = g_kept->find(path);
            if (it != g_kept->end()) {
                // An equal stamp returns the shared kept lines. A differing stamp drops the entry
                // so the file is reread below.
                if (it->second.stamp == now_stamp) return it->second.lines;
                g_kept->erase(it);
            }
        }
    }
    // The time is taken before reading, so the settled test compares the file's times with a
    // moment no later than the read.
    timespec read_at{};
    ::clock_gettime(CLOCK_REALTIME, &read_at);
    std::string data;
    FileStamp stamp;
    bool stamped = false;
    g_file_reads.fetch_add(1, std::memory_order_relaxed);
    // A file that cannot be opened gives an empty list of lines, which is not cached.
    if (!read_file(path, &data, &stamp, &stamped)) return std::make_shared<const std::vector<Line>>();
    auto lines = std::make_shared<const std::vector<Line>>(parse_lines(data));
    const int64_t at = int64_t(read_at.tv_sec) * 1'000'000'000 + read_at.tv_nsec;
    // Kept only when the stamp held through the read, the data is at most 64 KiB, and both times
    // are at least 2 s older than the read. A read at 100 s with mtime 99 s is not kept; with
    // mtime 97 s it is.
    if (stamped && data.size() <= kMaxKeptBytes && stamp.mtime_ns <= at - kSettledNs &&
        stamp.ctime_ns <= at - kSettledNs) {
        std::lock_guard<std::mutex> lk(g_kept_lock);
        if (!g_kept) g_kept = new std::map<std::string, KeptProfile>;
        // A full cache is emptied whole, not trimmed entry by entry.
        if (g_kept->size() >= kMaxKeptFiles) g_kept->clear();
        (*g_kept)[path] = KeptProfile{stamp, lines};
    }
    return lines;
}

// Index of the first line of the named section, or -1.
long find_section(const std::vector<Line>& lines, const char* section) {
    // Only the first section of that name is found, so readers ignore later duplicates.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Kind::section && same_name(lines[i].name, section)) return static_cast<long>(i);
    return -1;
}

// End (exclusive) of the section that starts at line s.
size_t section_end(const std::vector<Line>& lines, size_t s) {
    size_t e = s + 1;
    while (e < lines.size() && lines[e].kind != Kind::section) ++e;
    return e;
}

// Returns the first matching key inside the first matching section, or null.
const Line* find_entry(const std::vector<Line>& lines, const char* section, const char* key) {
    long s = find_section(lines, section);
    if (s < 0) return nullptr;
    size_t e = section_end(lines, static_cast<size_t>(s));
    for (size_t i = static_cast<size_t>(s) + 1; i < e; ++i)
        if (lines[i].kind == Kind::entry && same_name(lines[i].name, key)) return &lines[i];
    return nullptr;
}

uint32_t copy_out(const std::string& v, char* buf, uint32_t size) {
    // Needs a size of at least 1, which every caller checks. "hello" with size 4 gives "hel" and
    // returns 3.
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(buf, v.data(), n);
    buf[n] = 0;
    return static_cast<uint32_t>(n);
}

// Writes each key name followed by a NUL, with one more NUL at the end: keys a and bc give a NUL
// bc NUL NUL and return 5. When they do not fit, size - 2 bytes are copied and two NULs end the
// buffer, so size 4 gives a NUL NUL NUL and returns 2.
uint32_t list_keys(const std::vector<Line>& lines, const char* section, char* buf, uint32_t size) {
    std::string all;
    long s = find_section(lines, section);
    if (s >= 0) {
        size_t e = section_end(lines, static_cast<size_t>(s));
        for (size_t i = static_cast<size_t>(s) + 1; i < e; ++i) {
            if (lines[i].kind != Kind::entry) continue;
            all += lines[i].name;
            all += '\0';
        }
    }
    if (size < 2) {
        buf[0] = 0;
        return 0;
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buf, all.data(), all.size());
        buf[all.size()] = 0;
        // An empty list still ends with two NULs.
        if (all.empty() && size > 1) buf[1] = 0;
        return static_cast<uint32_t>(all.size());
    }
    std::memcpy(buf, all.data(), size - 2);
    buf[size - 2] = 0;
    buf[size - 1] = 0;
    return size - 2;
}

// Takes an optional sign, then leading digits only: "12ab" gives 12 and "ab" gives 0. Past the
// int32 range the value sticks at 2147483648, so "99999999999" gives INT32_MAX and "-99999999999"
// gives INT32_MIN.
int32_t parse_int(const std::string& v) {
    size_t i = 0;
    bool neg = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        if (n > 0x7FFFFFFFLL) n = 0x80000000LL;
    }
    if (neg) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    return static_cast<int32_t>(n);
}

// ---- Writing ---------------------------------------------------------------

bool mkdirs(const std::string& dir) {
    // Parents are made first, each with mode 0700. An existing path that is not a folder fails.
    if (dir.empty()) return true;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = dir.rfind('/');
    if (slash != std::string::npos && slash > 0 && !mkdirs(dir.substr(0, slash))) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        // A partial write continues from where it stopped, and EINTR retries.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool save_lines(const std::string& path, const std::vector<Line>& lines) {
    std::string data;
    for (auto& l : lines) {
        data += l.text;
        data += '\n';
    }
    // A read-only file stays as it is, whoever writes (the read-only attribute).
    struct stat existing;
    // A file with no write bit for anyone is left alone.
    if (::stat(path.c_str(), &existing) == 0 && !(existing.st_mode & 0222)) return false;
    std::string tmpl = path + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    // The temporary file sits in the profile's folder, so rename replaces the profile in one step.
    // It takes the old file's permission bits, or 0644 for a new file, and is synced before the
    // rename.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(fd, mode);
    bool ok = write_all(fd, data) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(name.data(), path.c_str()) == 0) return true;
    ::unlink(name.data());
    return false;
}

bool has_line_break(const char* s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

void forget_batched();

int write_profile(const char* section, const char* key, const char* value, const std::string& path) {
    // Every call, even one refused below, ends what this thread's batch has read.
    forget_batched();
    if (!section) return key || value ? 0 : 1;  // all null: nothing is cached, nothing to flush
    // A name with no host file arrives as an empty path and fails.
    if (path.empty()) return 0;
    // Names and values must not change the file's structure.
    if (has_line_break(section) || std::strchr(section, ']') || has_line_break(key) ||
        (key && (std::strchr(key, '=') || trim(key).empty() || trim(key)[0] == '[' || trim(key)[0] == ';')))
        return 0;
    // The value is cut at its first line break: a CR or LF and everything after it are dropped.
    std::string val;
    if (value) {
        val = value;
        size_t br = val.find_first_of("\r\n");
        if (br != std::string::npos) val.resize(br);
    }
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (!mkdirs(dir)) return 0;
    // The lock is a separate file beside the profile, so renaming a new profile into place never
    // replaces the locked file.
    int lk = ::open((path + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lk < 0) return 0;
    while (::flock(lk, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(lk);
            return 0;
        }
    }
    // Reread under the lock, so that edits other processes made since any cached read are kept.
    std::vector<Line> lines = read_lines(path);
    bool changed = false;
    if (!key) {
        // A null key deletes every section of that name, repeating until none is left.
        for (long s; (s = find_section(lines, section)) >= 0;) {
            size_t e = section_end(lines, static_cast<size_t>(s));
            lines.erase(lines.begin() + s, lines.begin() + static_cast<long>(e));
            changed = true;
        }
    } else {
        long s = find_section(lines, section);
        if (s < 0) {
            // A missing section is added only for a value. A blank separator line comes first when
            // the file's last line is not blank, then the header and the entry.
            if (value) {
                if (!lines.empty() && !trim(lines.back().text).empty()) lines.push_back(classify(""));
                lines.push_back(classify("[" + std::string(section) + "]"));
                lines.push_back(classify(trim(key) + "=" + val));
                changed = true;
            }
        } else {
            size_t e = section_end(lines, static_cast<size_t>(s));
            size_t last = static_cast<size_t>(s);
            bool done = false;
            for (size_t i = static_cast<size_t>(s) + 1; i < e; ++i) {
                if (lines[i].kind != Kind::entry) continue;
                last = i;  // a new key goes after the section's last key
                if (!same_name(lines[i].name, trim(key).c_str())) continue;
                // A null value deletes every entry with that key in the section. The index steps
                // back so the line that moved up is not skipped.
                if (!value) {
                    lines.erase(lines.begin() + static_cast<long>(i));
                    --i;
                    --e;
                    last = i;
                    changed = true;
                } else if (!done) {
                    lines[i] = classify(lines[i].name + "=" + val);
                    done = changed = true;
                }
            }
            if (value && !done) {
                // A new key goes after the section's last entry, or right after the header when
                // the section has no entries.
                lines.insert(lines.begin() + static_cast<long>(last) + 1, classify(trim(key) + "=" + val));
                changed = true;
            }
        }
    }
    // When nothing changed, nothing is saved and the call still succeeds.
    bool ok = !changed || save_lines(path, lines);
    ::flock(lk, LOCK_UN);
    ::close(lk);
    return ok ? 1 : 0;
}

// ---- [intl] from the host locale -------------------------------------------

std::string to_ansi(const char* s) {
    return s ? utf8_to_ansi(s) : std::string();
}

struct DateOrder {
    int order = 0;  // 0 MDY, 1 DMY, 2 YMD
    std::string sep = "/";
    std::string shortdate = "M/d/yy";
};

// Walks a strftime date format. The modifiers E and O and the flags -, _ and 0 are skipped, each
// date field adds its kind and a pattern, and the first literal after a field becomes the
// separator. "%d.%m.%Y" gives kinds dmy, order 1, separator "." and dd.MM.yyyy.
DateOrder date_order(const char* fmt) {
    DateOrder d;
    std::string kinds, sep, shortdate;
    for (const char* p = fmt; *p; ++p) {
        if (*p == '%' && p[1]) {
            char c = *++p;
            while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0') && p[1]) c = *++p;
            switch (c) {
                case 'd':
                    kinds += 'd';
                    shortdate += "dd";
                    break;
                case 'e':
                    kinds += 'd';
                    shortdate += "d";
                    break;
                case 'm':
                    kinds += 'm';
                    shortdate += "MM";
                    break;
                case 'b':
                case 'h':
                    kinds += 'm';
                    shortdate += "MMM";
                    break;
                case 'y':
                    kinds += 'y';
                    shortdate += "yy";
                    break;
                case 'Y':
                    kinds += 'y';
                    shortdate += "yyyy";
                    break;
                case 'D':
                    kinds += "mdy";
                    sep = "/";
                    shortdate += "MM/dd/yy";
                    break;
                case 'F':
                    kinds += "ymd";
                    sep = "-";
                    shortdate += "yyyy-MM-dd";
                    break;
                default:
                    break;
            }
        } else {
            if (sep.empty() && !kinds.empty()) sep = std::string(1, *p);
            shortdate += *p;
        }
    }
    // Kinds starting with dm mean DMY and kinds starting with y mean YMD; anything else, such as
    // mdy from "%m/%d/%y", stays 0.
    if (kinds.rfind("dm", 0) == 0)
        d.order = 1;
    else if (kinds.rfind("y", 0) == 0)
        d.order = 2;
    if (!sep.empty()) d.sep = sep;
    if (!shortdate.empty()) d.shortdate = to_ansi(shortdate.c_str());
    return d;
}

// The categories the values are read from. Only those are loaded when every
// category has the same name (a locale's categories come and go together);
// names set apart load them all, so that one that fails fails the whole.
constexpr int kValueCategories =
    LC_TIME_MASK | LC_NUMERIC_MASK | LC_MONETARY_MASK | LC_TELEPHONE_MASK | LC_MEASUREMENT_MASK;

int categories_to_load(const char* name) {
    // An explicit name or LC_ALL loads just the value categories. Otherwise each LC_ variable,
    // falling back to LANG and then to C, is compared with LC_CTYPE's: LANG=de_DE.UTF-8 with
    // LC_TIME=en_US.UTF-8 differs and loads all categories.
    if (name && *name) return kValueCategories;
    auto env = [](const char* var) -> const char* {
        const char* v = std::getenv(var);
        return v && *v ? v : nullptr;
    };
    if (env("LC_ALL")) return kValueCategories;
    static const char* const kVars[] = {"LC_CTYPE",   "LC_NUMERIC", "LC_TIME",    "LC_COLLATE",
                                        "LC_MONETARY", "LC_MESSAGES", "LC_PAPER", "LC_NAME",
                                        "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
    const char* lang = env("LANG");
    const std::string first = env(kVars[0]) ? env(kVars[0]) : (lang ? lang : "C");
    for (const char* var : kVars)
        if (first != (env(var) ? env(var) : (lang ? lang : "C"))) return LC_ALL_MASK;
    return kValueCategories;
}

std::map<std::string, std::string> locale_values(const char* name) {
    std::map<std::string, std::string> v;
    const int mask = categories_to_load(name);
    // An empty name loads from the environment, and when that fails the C locale is used.
    locale_t loc = ::newlocale(mask, name ? name : "", static_cast<locale_t>(0));
    if (!loc) loc = ::newlocale(mask, "C", static_cast<locale_t>(0));
    if (!loc) return v;
    DateOrder d = date_order(::nl_langinfo_l(D_FMT, loc));
    v["iDate"] = std::to_string(d.order);
    v["sDate"] = d.sep;
    v["sShortDate"] = d.shortdate;
    v["sLongDate"] =
        d.order == 0 ? "dddd, MMMM dd, yyyy" : (d.order == 1 ? "dddd d MMMM yyyy" : "yyyy MMMM d, dddd");
    std::string tf = ::nl_langinfo_l(T_FMT, loc);
    bool twelve = tf.find("%r") != std::string::npos || tf.find("%I") != std::string::npos ||
                  tf.find("%l") != std::string::npos;
    if (tf.find("%r") != std::string::npos) tf = ::nl_langinfo_l(T_FMT_AMPM, loc);
    std::string tsep = ":";
    for (size_t i = 0; i + 2 < tf.size(); ++i) {
        // The separator is the character after the first hour field, unless that character starts
        // another field: "%H:%M:%S" gives ":".
        if (tf[i] == '%' && std::strchr("HIkl", tf[i + 1]) && tf[i + 2] != '%') {
            tsep = std::string(1, tf[i + 2]);
            break;
        }
    }
    v["sTime"] = tsep;
    v["iTime"] = twelve ? "0" : "1";
    // Zero when the hour field is space-padded (%k or %l), one otherwise.
    v["iTLZero"] = tf.find("%k") != std::string::npos || tf.find("%l") != std::string::npos ? "0" : "1";
    std::string am = to_ansi(::nl_langinfo_l(AM_STR, loc)), pm = to_ansi(::nl_langinfo_l(PM_STR, loc));
    // Empty markers stay empty on a 24-hour clock; a 12-hour clock without them gets AM and PM.
    v["s1159"] = am.empty() && twelve ? "AM" : am;
    v["s2359"] = pm.empty() && twelve ? "PM" : pm;
    std::string dec = to_ansi(::nl_langinfo_l(RADIXCHAR, loc));
    std::string thou = to_ansi(::nl_langinfo_l(THOUSEP, loc));
    v["sDecimal"] = dec.empty() ? "." : dec;
    // Without a thousands separator, "." is used when the decimal is "," and "," otherwise; the
    // list separator likewise avoids the decimal.
    v["sThousand"] = thou.empty() ? (v["sDecimal"] == "," ? "." : ",") : thou;
    v["sList"] = v["sDecimal"] == "," ? ";" : ",";
    std::string cur = to_ansi(::nl_langinfo_l(__CURRENCY_SYMBOL, loc));
    v["sCurrency"] = cur.empty() ? "$" : cur;
    int precedes = *::nl_langinfo_l(__P_CS_PRECEDES, loc);
    int space = *::nl_langinfo_l(__P_SEP_BY_SPACE, loc);
    // CHAR_MAX marks an unspecified value, in which case the symbol precedes the amount without a
    // space.
    if (precedes == CHAR_MAX) precedes = 1;
    if (space == CHAR_MAX) space = 0;
    // A symbol after the amount adds 1 and a space adds 2, so a symbol after the amount with a
    // space gives 3.
    v["iCurrency"] = std::to_string((precedes ? 0 : 1) + (space ? 2 : 0));
    v["iDigits"] = "2";
    v["iLzero"] = "0";
    std::string tel = ::nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, loc);
    // iCountry takes the locale's international telephone prefix, or 1 when that prefix is empty.
    v["iCountry"] = tel.empty() ? "1" : tel;
    int measure = *::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
    // A measurement value of 2 gives 1; every other value gives 0.
    v["iMeasure"] = measure == 2 ? "1" : "0";
    ::freelocale(loc);
    return v;
}

// Guards intl_default's per-locale cache.
std::mutex g_intl_mutex;

}  // namespace

// ---- Public ----------------------------------------------------------------

std::string windows_dir() {
    // QX_WINDIR comes first, with trailing slashes dropped (a lone "/" stays); then
    // XDG_CONFIG_HOME when absolute; then HOME, where an unset HOME gives /.config/quaxel.
    if (const char* w = std::getenv("QX_WINDIR"); w && *w) {
        std::string s = w;
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    }
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x && x[0] == '/')
        return std::string(x) + "/quaxel";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + "/.config/quaxel";
}

uint32_t GetWindowsDirectory(char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    std::string dos;
    if (dos_from_host(windows_dir().c_str(), &dos) != 0 || dos.size() + 1 > size) return 0;
    // A trailing backslash is dropped, except from a path of three characters or fewer such as a
    // drive root.
    if (dos.size() > 3 && dos.back() == '\\') dos.pop_back();
    std::memcpy(buf, dos.c_str(), dos.size() + 1);
    return static_cast<uint32_t>(dos.size());
}

namespace {

// The host file of a profile name; for a bare name, found tells what the
// look that found it saw (nothing is known of other names).
std::string host_path_of(const char* file, Found* found) {
    // An empty or null name gives an empty path, and an absolute host path is used as is. A name
    // with a backslash, colon or slash is a DOS path for dos_to_host, and gives an empty path when
    // that fails.
    if (!file || !*file) return "";
    if (file[0] == '/') return file;
    if (!std::strpbrk(file, "\\:/")) {
        // A bare name: found in the Windows directory without regard to case.
        std::string dir = windows_dir();
        // A name of plain characters is its own OEM form.
        bool plain = true;
        for (const char* c = file; *c && plain; ++c) plain = *c >= 0x20 && *c < 0x7F;
        std::string wanted = plain ? std::string(file) : utf8_to_oem(file);
        for (char& c : wanted) c = static_cast<char>(oem_upper(static_cast<uint8_t>(c)));
        // The name as given is tried first, then its OEM upper-case form, converted back to UTF-8
        // when the name is not plain.
        std::string exact = dir + "/" + file;
        if ((*found = look_at(exact)).exists) return exact;
        std::string up = dir + "/" + (plain ? wanted : oem_to_utf8(wanted));
        if ((*found = look_at(up)).exists) return up;
        *found = Found{};
        // The one name of the folder equal to it without regard to case, in
        // a folder that has a DOS name; none, or two, leave the upper-case
        // name (the names are counted first: a name missing needs no more).
        std::string found;
        // With no unique case-insensitive match, the upper-case path is returned, so a later write
        // creates that name.
        if (dosns::find_without_case(dir, wanted, &found) != 1) return up;
        std::string dos;
        return dos_from_host(dir.c_str(), &dos) == 0 ? dir + "/" + found : up;
    }
    std::string host;
    return dos_to_host(file, &host) == 0 ? host : "";
}

// Profiles read in this thread's batch, by the names the calls gave.
struct Batched {
    std::string path;
    std::shared_ptr<const std::vector<Line>> lines;
};
// Nested ProfileReadBatch objects count up, and the map lives until the outermost one ends.
// Entries are keyed by the name as given, so win.ini and WIN.INI are separate entries.
thread_local int t_batch_depth = 0;
thread_local std::map<std::string, Batched, std::less<>>* t_batched = nullptr;

// The lines of a profile named as the calls name it; null when the name has
// no host file and read_nameless is false.
std::shared_ptr<const std::vector<Line>> named_profile_lines(const char* file, std::string* path,
                                                             bool read_nameless = true) {
    // Within a batch, a name read once returns the same lines, even if the file changes, until
    // this thread writes or calls profile_reads_wait.
    const bool batch = t_batch_depth > 0 && file;
    if (batch && t_batched) {
        auto it = t_batched->find(std::string_view(file));
        if (it != t_batched->end()) {
            *path = it->second.path;
            return it->second.lines;
        }
    }
    Found found;
    *path = host_path_of(file, &found);
    // Otherwise the empty path is read, which gives an empty list of lines.
    if (path->empty() && !read_nameless) return nullptr;
    auto lines = profile_lines(*path, found.exists ? &found : nullptr);
    if (batch) {
        if (!t_batched) t_batched = new std::map<std::string, Batched, std::less<>>;
        (*t_batched)[file] = Batched{*path, lines};
    }
    return lines;
}

// A write by this thread ends what its batch read.
void forget_batched() {
    // Clears the entries but keeps the map, which the outermost batch deletes.
    if (t_batched) t_batched->clear();
}

}  // namespace

std::string profile_host_path(const char* file) {
    Found found;
    return host_path_of(file, &found);
}

bool intl_default(const char* key, std::string* value, const char* locale) {
    if (!key) return false;
    // Values are derived once per locale name and kept for the life of the process; a null locale
    // is stored under the empty name.
    static std::map<std::string, std::map<std::string, std::string>> cache;
    std::lock_guard<std::mutex> lk(g_intl_mutex);
    std::string name = locale ? locale : "";
    auto it = cache.find(name);
    if (it == cache.end()) it = cache.emplace(name, locale_values(locale)).first;
    // Keys match without regard to case, so iDate and IDATE find the same value.
    for (auto& kv : it->second) {
        if (same_name(kv.first, key)) {
            if (value) *value = kv.second;
            return true;
        }
    }
    return false;
}

ProfileReadBatch::ProfileReadBatch() { ++t_batch_depth; }

void profile_reads_wait() {
    forget_batched();
}

ProfileReadBatch::~ProfileReadBatch() {
    // Only the outermost batch frees the map.
    if (--t_batch_depth == 0) {
        delete t_batched;
        t_batched = nullptr;
    }
}

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                 uint32_t size, const char* file) {
    // A null section or an unresolvable file gives the default, and a null key lists the section's
    // keys.
    if (!buf || size == 0) return 0;
    if (!section) return copy_out(def ? def : "", buf, size);
    std::string path;
    const auto kept = named_profile_lines(file, &path, false);
    if (!kept) return copy_out(def ? def : "", buf, size);
    const std::vector<Line>& lines = *kept;
    if (!key) return list_keys(lines, section, buf, size);
    const Line* e = find_entry(lines, section, key);
    return copy_out(e ? e->value : (def ? def : ""), buf, size);
}

int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t def, const char* file) {
    // The default also covers a missing file or entry. A present entry is parsed by parse_int even
    // when it holds no digits, which gives 0.
    if (!section || !key) return def;
    std::string path;
    const auto kept = named_profile_lines(file, &path, false);
    if (!kept) return def;
    const Line* e = find_entry(*kept, section, key);
    return e ? parse_int(e->value) : def;
}

int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    // All three null succeeds at once. A name with no host file reaches write_profile with an
    // empty path and fails.
    if (!section && !key && !value) return 1;
    return write_profile(section, key, value, profile_host_path(file));
}

uint32_t GetProfileString(const char* section, const char* key, const char* def, char* buf, uint32_t size) {
    if (!buf || size == 0) return 0;
    std::string path;
    // WIN.INI is always read, whether it has a host file or not, so kept is never null.
    const auto kept = named_profile_lines(kWinIni, &path);
    const std::vector<Line>& lines = *kept;
    if (!section) return copy_out(def ? def : "", buf, size);
    if (!key) return list_keys(lines, section, buf, size);
    if (const Line* e = find_entry(lines, section, key)) return copy_out(e->value, buf, size);
    std::string intl;
    // The locale-derived [intl] value is used only when WIN.INI has no such entry.
    if (same_name("intl", section) && intl_default(key, &intl)) return copy_out(intl, buf, size);
    return copy_out(def ? def : "", buf, size);
}

int32_t GetProfileInt(const char* section, const char* key, int32_t def) {
    if (!section || !key) return def;
    std::string path;
    const auto kept = named_profile_lines(kWinIni, &path);
    if (const Line* e = find_entry(*kept, section, key)) return parse_int(e->value);
    std::string intl;
    // The same fallback as GetProfileString, parsed as an integer.
    if (same_name("intl", section) && intl_default(key, &intl)) return parse_int(intl);
    return def;
}

uint64_t profile_file_reads() { return g_file_reads.load(std::memory_order_relaxed); }

int WriteProfileString(const char* section, const char* key, const char* value) {
    if (!section && !key && !value) return 1;
    return write_profile(section, key, value, profile_host_path(kWinIni));
}

}  // namespace qxplat
