// Query files (.QXQ) and update files (.QXU).
//
// Plain text; every line ends with CR LF.
//   "QX"
//   one database file per line, at most 255 characters: the file's name (its
//     alias when it has one); a dBASE file's name and ".DBF"; an SQL table's
//     source text ending in a colon, the qualifier and a point when it has
//     one, and the table's name
//   an empty line
//   query files only: the options, two characters ('D' or a blank for the
//     date, 'P' or a blank for the page number), then the title (80 at most)
//   the texts as source text: a query's column list, report items,
//     condition and order; an update's assignments and condition
// A text (and the title) is written in pieces of at most 80 characters
// broken by BREAKSTRING; every piece but the last ends in a backslash, and a
// text that itself ends in a backslash gets one more and an empty last
// piece. A reader joins each physical line that ends in a backslash to the
// next, dropping that backslash; the pieces join back into the text.
// After a query's texts up to five further lines are skipped; one beginning
// with '[' is noted (225). A first line other than "QX" or a line longer
// than its limit is 67; a file ending inside a text line is 10.
//
// A save is written into a temporary file of the target's folder and put in
// the target's place only when complete, so a failed save leaves the old
// file as it was.
#include <cstring>
#include <string>

#include "qr_query.h"
#include "qx/errortext.h"
#include "qx/util_buffile.h"
#include "qx/util_dos.h"

namespace qx::query {
namespace {

constexpr uint16_t kBufferSize = 2048;
constexpr size_t kMaxFileLine = 255;
constexpr uint16_t kPieceWidth = 80;
constexpr size_t kFurtherLines = 5;
constexpr uint16_t kOpenRead = 0x40;
constexpr uint16_t kOpenModeNative = 33, kOpenModeDbase = 2048;

// The absolute upper-case name with the extension of a kind.
uint16_t full_name(const char* name, uint16_t kind, char* out, uint16_t failure) {
    const size_t n = name ? std::strlen(name) : 0;
    if (n == 0) return failure;
    if (n > dos::kPathMax) return msg::kNameTooLong;
    std::memcpy(out, name, n + 1);
    if (uint16_t e = PATHMAKEFULL(out, 0)) return e == msg::kNameTooLong ? e : failure;
    std::strcat(out, kind == QK_QUERY ? ".QXQ" : ".QXU");
    return 0;
}

class FileCloser {
public:
    explicit FileCloser(BUFFILE* f) : f_(f) {}
    ~FileCloser() {
        if (f_) BUFCLOSE(f_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    BUFFILE* f_;
};

class LineReader {
public:
    explicit LineReader(BUFFILE* f) : f_(f) {}

    // One physical line without its CR and LF: 0, 10 when the file ends
    // before its LF, 67 when it holds more than limit characters.
    uint16_t physical(std::string* line, size_t limit) {
        line->clear();
        for (;;) {
            const int c = buf::get_byte(f_);
            if (c < 0) return msg::kEndOfFile;
            if (c == '\n') return 0;
            if (c == '\r') continue;
            if (line->size() == limit) return msg::kWrongFormat;
            line->push_back(static_cast<char>(c));
        }
    }

    // A logical line: physical lines ending in a backslash join the next.
    uint16_t logical(std::string* text, size_t limit) {
        text->clear();
        std::string piece;
        for (;;) {
            if (uint16_t e = physical(&piece, limit + 1)) return e;
            const bool joined = !piece.empty() && piece.back() == '\\';
            if (joined) piece.pop_back();
            *text += piece;
            if (text->size() > limit) return msg::kWrongFormat;
            if (!joined) return 0;
        }
    }

    // Passes over a line of any length; false at the end of the file.
    bool skip(char* first) {
        *first = 0;
        bool any = false;
        for (;;) {
            const int c = buf::get_byte(f_);
            if (c < 0) return any;
            any = true;
            if (c == '\n') return true;
            if (c != '\r' && !*first) *first = static_cast<char>(c);
        }
    }

private:
    BUFFILE* f_;
};

struct OpenFile {
    WINDOWCONTEXT* window = nullptr;
    FILEOBJECT* file = nullptr;
};

// A file open in the current window, else in any window.
OpenFile find_open(REPORTHOST* host, const char* name) {
    if (WINDOWCONTEXT* w = current_window(host))
        if (FILEOBJECT* f = find_file(&w->open_files, name)) return {w, f};
    LISTHEAD* windows = window_list(host);
    for (LISTNODE* n = windows ? windows->first : nullptr; n; n = n->next) {
        auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (FILEOBJECT* f = find_file(&w->open_files, name)) return {w, f};
    }
    return {};
}

// Finds or opens the database file of a line.
uint16_t use_file_line(REPORTHOST* host, std::string line, bool first) {
    std::string wanted = line;
    uint16_t mode = kOpenModeNative;
    const size_t colon = line.find(':');
    if (colon != std::string::npos && colon >= 2) {
        wanted = line.substr(colon + 1);
        if (const size_t dot = wanted.find('.'); dot != std::string::npos) wanted.erase(0, dot + 1);
    } else if (line.size() > 5 && STRCOMPAREI(line.c_str() + line.size() - 4, ".DBF") == 0) {
        line.resize(line.size() - 4);
        wanted = line;
        mode = kOpenModeDbase;
    }
    OpenFile found = find_open(host, wanted.c_str());
    if (!found.file) {
        if (!host->repfopen) return msg::kCantOpenFile;
        if (uint16_t e = host->repfopen(host, line.c_str(), 0, mode, nullptr)) return e;
        if (host->reprecord) host->reprecord(host, line.c_str(), mode & 0xFF);
        found.window = current_window(host);
        found.file = found.window ? found.window->current_file : nullptr;
    }
    if (first) {
        if (found.window && found.file) found.window->current_file = found.file;
        if (host->repstate) host->repstate(host, 2, 0);
    }
    return 0;
}

struct TextStep {
    uint16_t text;
    uint16_t flags;  // EXPRCHKEVAL's
};
constexpr TextStep kQueryTexts[] = {
    {QT_COLUMNS, EXC_BIND_ONLY | EXC_ALL_FILES},
    {QT_REPORT, EXC_NO_CHECK | EXC_ALL_FILES},
    {QT_CONDITION, EXC_CONDITION | EXC_ALL_FILES},
    {QT_ORDER, EXC_ORDER | EXC_ALL_FILES},
};
constexpr TextStep kUpdateTexts[] = {
    {QT_COLUMNS, EXC_SEVERAL | EXC_ALL_FILES},
    {QT_CONDITION, EXC_CONDITION | EXC_ALL_FILES},
};

uint16_t load(QUERYRECORD* q, const char* name, uint16_t kind) {
    if (!q || !q->host) return msg::kCantOpenInput;
    REPORTHOST* host = q->host;
    QRYUNLOCK(q);
    char path[sizeof q->file.path];
    if (uint16_t e = full_name(name, kind, path, msg::kCantOpenInput)) return e;
    BUFFILE* f = nullptr;
    if (BUFOPEN(path, kOpenRead, kBufferSize, host->heap, &f) || !f) return msg::kCantOpenInput;
    FileCloser closer(f);
    q->file = NAMEDFILELOCK{};
    std::memcpy(q->file.path, path, std::strlen(path) + 1);
    q->file.stamp = handle_stamp(f->handle);
    q->file.flags = lock_need(host, f->handle);

    LineReader reader(f);
    std::string line;
    if (reader.physical(&line, 2) || line != "QX") return msg::kWrongFormat;
    q->options |= QO_FILE;
    q->options &= static_cast<uint16_t>(~QO_LISTS);

    unsigned files = 0;
    for (;;) {
        const uint16_t e = reader.physical(&line, kMaxFileLine);
        if (e == msg::kEndOfFile || (!e && line.empty())) break;
        if (e) return e;
        if (uint16_t r = use_file_line(host, line, files == 0)) return r;
        ++files;
    }
    if (files == 0) return msg::kNoFile;

    const TextStep* steps = kind == QK_QUERY ? kQueryTexts : kUpdateTexts;
    const size_t count = kind == QK_QUERY ? std::size(kQueryTexts) : std::size(kUpdateTexts);
    for (size_t k = 0; k < count; ++k)
        if (uint16_t e = ensure_text(q, steps[k].text)) return e;
    if (kind == QK_QUERY) {
        if (uint16_t e = ensure_text(q, QT_TITLE)) return e;
        if (uint16_t e = reader.logical(&line, 2)) return e;
        q->header_options &= static_cast<uint16_t>(~(QH_DATE | QH_PAGE));
        if (line.size() > 0 && line[0] == 'D') q->header_options |= QH_DATE;
        if (line.size() > 1 && line[1] == 'P') q->header_options |= QH_PAGE;
        if (uint16_t e = reader.logical(&line, QT_TITLE_CAPACITY)) return e;
        std::memcpy(q->text[QT_TITLE], line.c_str(), line.size() + 1);
    }
    for (size_t k = 0; k < count; ++k) {
        if (uint16_t e = reader.logical(&line, QT_CAPACITY)) return e;
        char* text = q->text[steps[k].text];
        uint16_t length = static_cast<uint16_t>(q->capacity[steps[k].text] + 1u);
        if (uint16_t e = EXPRCHKEVAL(host, line.data(), text, steps[k].flags, &length)) return e;
    }
    if (kind == QK_QUERY) {
        for (size_t k = 0; k < kFurtherLines; ++k) {
            char first = 0;
            if (!reader.skip(&first)) break;
            if (first == '[') return msg::kQbeNotRetained;
        }
    }
    return 0;
}

// --- Saving ---------------------------------------------------------------------------

class LineWriter {
public:
    explicit LineWriter(BUFFILE* f) : f_(f) {}

    void write(const char* p, size_t n) {
        while (n && !error_) {
            const uint16_t part = n > 0x4000 ? 0x4000 : static_cast<uint16_t>(n);
            if (uint16_t e = BUFWRITE(f_, p, part))
                error_ = e == 0xFFFF ? msg::kDiskFull : msg::kCantOpenOutput;
            p += part;
            n -= part;
        }
    }
    void line(const std::string& s) {
        write(s.data(), s.size());
        write("\r\n", 2);
    }
    // A text in pieces joined by trailing backslashes.
    void text(const std::string& s) {
        const char* p = s.data();
        size_t n = s.size();
        while (n > kPieceWidth) {
            uint16_t piece = 0, skip = 0;
            BREAKSTRING(p, static_cast<uint16_t>(n), kPieceWidth, &piece, &skip);
            if (piece == 0) piece = kPieceWidth;
            write(p, piece);
            write("\\\r\n", 3);
            p += piece;
            n -= piece;
        }
        write(p, n);
        if (n && p[n - 1] == '\\') write("\\\r\n", 3);  // and an empty last piece
        write("\r\n", 2);
    }
    uint16_t error() const { return error_; }

private:
    BUFFILE* f_;
    uint16_t error_ = 0;
};

// The line naming a database file.
std::string file_line(const FILEOBJECT* f) {
    if (f->share & SH_SQL) {
        std::string s = f->directory ? f->directory : "";
        if (s.empty() || s.back() != ':') s += ':';
        if (f->qualifier && *f->qualifier) s += std::string(f->qualifier) + ".";
        return s + (f->base_name ? f->base_name : f->name);
    }
    std::string s = f->name;
    if (f->share & SH_DBASE) s += ".DBF";
    return s;
}

uint16_t write_query(QUERYRECORD* q, LineWriter& w) {
    w.line("QX");
    MARKQFILE(q, CBS_MARK_FIELDS | CBS_MARK_ALL);
    LISTHEAD* windows = window_list(q->host);
    for (LISTNODE* wn = windows ? windows->first : nullptr; wn; wn = wn->next) {
        for (LISTNODE* n = reinterpret_cast<WINDOWCONTEXT*>(wn)->open_files.first; n; n = n->next) {
            const auto* f = reinterpret_cast<const FILEOBJECT*>(n);
            if (!(f->host.query & FHQ_USED)) continue;
            const std::string line = file_line(f);
            if (line.size() > kMaxFileLine) {
                QXSETERRORTEXT(line.c_str(), static_cast<uint16_t>(line.size()));
                return msg::kNameTooLong;
            }
            w.line(line);
        }
    }
    w.line("");
    if (q->kind == QK_QUERY) {
        std::string options = "  ";
        if (q->header_options & QH_DATE) options[0] = 'D';
        if (q->header_options & QH_PAGE) options[1] = 'P';
        w.line(options);
        w.text(q->text[QT_TITLE] ? q->text[QT_TITLE] : "");
    }
    static constexpr uint16_t kQuery[] = {QT_COLUMNS, QT_REPORT, QT_CONDITION, QT_ORDER};
    static constexpr uint16_t kOther[] = {QT_COLUMNS, QT_CONDITION};
    const uint16_t* texts = q->kind == QK_QUERY ? kQuery : kOther;
    const size_t count = q->kind == QK_QUERY ? std::size(kQuery) : std::size(kOther);
    for (size_t k = 0; k < count; ++k) {
        char source[QT_CAPACITY + 2];
        source[0] = 0;
        if (const char* bound = q->text[texts[k]]) {
            uint16_t length = sizeof source;
            if (EXUNCRUN(bound, source, &length)) return msg::kStringTooLong;
        }
        w.text(source);
    }
    return w.error();
}

// The folder of a path, with its closing backslash.
void folder_of(const char* path, char* out) {
    const char* slash = std::strrchr(path, '\\');
    const size_t n = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    std::memcpy(out, path, n);
    out[n] = 0;
}

// Puts the written file in the target's place. An old file moves aside
// first and comes back when the move fails.
uint16_t replace_file(const char* written, const char* target) {
    if (DOSTESTFILE(target) != 0) return DOSRENAMEFILE(written, target);
    char aside[96];
    folder_of(target, aside);
    uint16_t handle = 0;
    if (uint16_t e = DOSCREATETEMPFILE(aside, 0, &handle)) return e;
    DOSCLOSEFILE(handle);
    DOSDELETEFILE(aside);
    if (uint16_t e = DOSRENAMEFILE(target, aside)) return e;
    if (uint16_t e = DOSRENAMEFILE(written, target)) {
        DOSRENAMEFILE(aside, target);
        return e;
    }
    DOSDELETEFILE(aside);
    return 0;
}

// A temporary file of a folder, removed unless it was kept.
class TempFile {
public:
    ~TempFile() {
        if (file_) BUFCLOSE(file_);
        if (path_[0]) DOSDELETEFILE(path_);
    }
    uint16_t create(const char* target, SUBHEAP heap) {
        folder_of(target, path_);
        if (BUFOPEN(path_, buf::kModeCreate | buf::kModeTemp | 0x02, kBufferSize, heap, &file_) || !file_) {
            file_ = nullptr;
            path_[0] = 0;
            return msg::kCantOpenOutput;
        }
        return 0;
    }
    BUFFILE* file() const { return file_; }
    // Commits and closes the file; its stamp.
    uint16_t finish(uint32_t* stamp) {
        if (uint16_t e = BUFCOMMIT(file_)) return e == 0xFFFF ? msg::kDiskFull : msg::kCantOpenOutput;
        *stamp = handle_stamp(file_->handle);
        const uint16_t e = BUFCLOSE(file_);
        file_ = nullptr;
        return e ? msg::kCantOpenOutput : 0;
    }
    uint16_t move_to(const char* target) {
        if (replace_file(path_, target)) return msg::kCantOpenOutput;
        path_[0] = 0;
        return 0;
    }

private:
    char path_[96] = {};
    BUFFILE* file_ = nullptr;
};

uint16_t save(QUERYRECORD* q, const char* name) {
    if (!q || !q->host) return msg::kCantOpenOutput;
    REPORTHOST* host = q->host;
    const WINDOWCONTEXT* current = current_window(host);
    if (!current || !current->current_file) return msg::kNoFile;
    char path[sizeof q->file.path];
    if (uint16_t e = full_name(name, q->kind, path, msg::kCantOpenOutput)) return e;

    TempFile temp;
    if (uint16_t e = temp.create(path, host->heap)) return e;
    NAMEDFILELOCK target{};
    std::memcpy(target.path, path, std::strlen(path) + 1);
    target.flags = lock_need(host, temp.file()->handle);
    const bool same = STRCOMPAREI(path, q->file.path) == 0;
    if (same) {
        if (uint16_t e = QRYLOCKQFILE(&q->file, 0, host)) return e;
    } else {
        // A file that exists is locked under a record of its own; a new one needs no lock yet.
        if (DOSTESTFILE(path) == 0)
            if (uint16_t e = QRYLOCKQFILE(&target, 0, host)) return e;
        UNLOCKNAMEDFILE(&q->file);
    }

    LineWriter writer(temp.file());
    uint32_t stamp = 0;
    uint16_t e = write_query(q, writer);
    if (!e) e = temp.finish(&stamp);
    if (!e) e = temp.move_to(path);
    if (!e) {
        if (!same) {
            q->file = target;
            target.flags &= static_cast<uint8_t>(~NFL_HELD);
        }
        q->file.stamp = stamp;
    }
    UNLOCKNAMEDFILE(&target);
    UNLOCKNAMEDFILE(&q->file);
    if (e) return e;
    q->options |= QO_FILE;
    return 0;
}

}  // namespace
}  // namespace qx::query

using namespace qx::query;

QX_EXPORT uint16_t QRYLOADQUERY(QUERYRECORD* query, const char* name) {
    return load(query, name, QK_QUERY);
}

QX_EXPORT uint16_t QRYLOADUPDATE(QUERYRECORD* query, const char* name) {
    return load(query, name, QK_UPDATE);
}

QX_EXPORT uint16_t QRYSAVEQUERY(QUERYRECORD* query, const char* name) {
    return save(query, name);
}
