// DOS names on the host and the engine's one road for opening and closing
// files, through which the session's callbacks see every open and close.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fecommon.h"

namespace qx::fe {

struct TextFile {
    int fd = -1;
    bool writing = false;
    bool failed = false;
    size_t pos = 0;
    size_t len = 0;
    bool eof = false;
    unsigned char buf[1024];
};

namespace {

bool ci_equal(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Finds a component in a host folder: an exact match first, else one that
// differs only in case; else the component as given.
std::string find_component(const std::string& dir, const std::string& comp) {
    std::string exact = dir + comp;
    struct stat st {};
    if (::stat(exact.c_str(), &st) == 0) return comp;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return comp;
    std::string found = comp;
    while (dirent* e = ::readdir(d)) {
        if (ci_equal(comp, e->d_name)) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

uint16_t dos_error(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    case EEXIST: return 80;
    default: return 31;
    }
}

int host_open(const std::string& name, uint16_t mode, uint16_t* err) {
    int flags = 0;
    if (mode & OM_CREATE) {
        flags = O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 3) {
        case 0: flags = O_RDONLY; break;
        case 1: flags = O_WRONLY; break;
        default: flags = O_RDWR; break;
        }
    }
    std::string path = host_path(name);
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        *err = dos_error(errno);
        if (*err == 2) {
            std::string::size_type cut = path.rfind('/');
            struct stat st {};
            if (cut != std::string::npos && cut > 0 && ::stat(path.substr(0, cut).c_str(), &st) != 0) *err = 3;
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        *err = 5;
        return -1;
    }
    *err = 0;
    return fd;
}

uint16_t open_any(FILEOBJECT* f, const std::string& name, uint16_t mode, bool text, int* out) {
    FILESESSION* s = f->session;
    *out = -1;
    if (s && s->before_open) {
        uint16_t r = s->before_open(s);
        if (r) return r;
    }
    for (;;) {
        uint16_t err = 0;
        int fd = host_open(name, mode, &err);
        if (fd >= 0) {
            *out = fd;
            break;
        }
        uint16_t retry = 0;
        if (s && s->open_failed) {
            uint16_t r = s->open_failed(s, err, name.c_str(), &retry);
            if (r) {
                set_error(s, name.c_str());
                return r;
            }
        }
        if (!retry) {
            set_error(s, name.c_str());
            if (err == 5) return 138;
            if (text) return (mode & OM_CREATE) ? 69 : 68;
            return 52;
        }
    }
    if (s && s->after_open) s->after_open(s);
    return 0;
}

uint16_t after_close(FILEOBJECT* f, uint16_t result) {
    FILESESSION* s = f ? f->session : nullptr;
    if (s && s->after_close) return s->after_close(s, result);
    return result;
}

bool flush(TextFile* tf) {
    size_t done = 0;
    while (done < tf->len) {
        ssize_t n = ::write(tf->fd, tf->buf + done, tf->len - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            tf->failed = true;
            return false;
        }
        done += size_t(n);
    }
    tf->len = 0;
    return true;
}

bool fill(TextFile* tf) {
    for (;;) {
        ssize_t n = ::read(tf->fd, tf->buf, sizeof tf->buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            tf->eof = true;
            tf->len = tf->pos = 0;
            if (n < 0) tf->failed = true;
            return false;
        }
        tf->len = size_t(n);
        tf->pos = 0;
        return true;
    }
}

}  // namespace

std::string host_path(const std::string& dos) {
    std::string rest = dos;
    std::string root;
    if (rest.size() >= 2 && rest[1] == ':' && is_letter(rest[0])) {
        char drive = upper(rest[0]);
        rest.erase(0, 2);
        if (drive == 'Z') {
            root = "/";
        } else {
            std::string var = std::string("QX_DRIVE_") + drive;
            const char* v = std::getenv(var.c_str());
            root = v ? std::string(v) : std::string();
            if (!root.empty() && root.back() != '/') root += '/';
        }
        if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    } else if (!rest.empty() && rest[0] == '\\') {
        root = "/";
        rest.erase(0, 1);
    }
    std::string path = root;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        std::string comp = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!comp.empty()) {
            if (comp == "." || comp == "..") path += comp;
            else path += find_component(path, comp);
            if (end != std::string::npos) path += '/';
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return path;
}

bool host_exists(const std::string& dos) {
    struct stat st {};
    return ::stat(host_path(dos).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint16_t open_text(FILEOBJECT* f, const std::string& name, uint16_t mode, TextFile** out) {
    *out = nullptr;
    auto* tf = new (std::nothrow) TextFile;
    if (!tf) return 88;
    int fd = -1;
    uint16_t r = open_any(f, name, mode, true, &fd);
    if (r) {
        delete tf;
        return r;
    }
    tf->fd = fd;
    tf->writing = (mode & OM_CREATE) || (mode & 3) != 0;
    *out = tf;
    return 0;
}

uint16_t close_text(FILEOBJECT* f, TextFile** ptf) {
    TextFile* tf = *ptf;
    if (!tf) return 0;
    *ptf = nullptr;
    uint16_t r = 0;
    if (tf->writing && !flush(tf)) r = 29;
    if (tf->failed && !r) r = tf->writing ? 29 : 30;
    if (::close(tf->fd) != 0 && !r) r = 31;
    delete tf;
    return after_close(f, r);
}

uint16_t open_handle(FILEOBJECT* f, const std::string& name, uint16_t mode, int* out) {
    return open_any(f, name, mode, false, out);
}

uint16_t close_handle(FILEOBJECT* f, int* handle) {
    if (*handle < 0) return 0;
    uint16_t r = ::close(*handle) == 0 ? 0 : 31;
    *handle = -1;
    return after_close(f, r);
}

uint16_t read_line(TextFile* tf, char* buf, uint16_t size, uint16_t* length) {
    uint16_t n = 0;
    bool literal = false;
    bool by_ff = false;
    *length = 0;
    for (;;) {
        if (tf->pos >= tf->len) {
            if (tf->eof || !fill(tf)) {
                buf[n] = 0;
                *length = n;
                return 0;
            }
        }
        unsigned char c = tf->buf[tf->pos++];
        if (c < 0x20 && !literal) {
            switch (c) {
            case 0x00:
            case 0x0C:
            case 0x0D:
            case 0x1A: continue;
            case 0x09: {
                uint16_t blanks = uint16_t(8 - (n % 8));
                if (uint32_t(n) + blanks + 1 > size) return 1;
                for (uint16_t i = 0; i < blanks; ++i) buf[n++] = ' ';
                continue;
            }
            case 0x0A:
                buf[n] = 0;
                *length = uint16_t(n + 1);
                return 0;
            case 0x16:
            case 0x1B: break;
            default: return 0xFFFE;
            }
        }
        if (uint32_t(n) + 1 >= size) return 1;
        buf[n++] = char(c);
        bool after_ff = literal && by_ff;
        literal = by_ff = false;
        if (c == 0xFF) {
            literal = by_ff = true;
        } else if ((c == 0x16 || c == 0x1B) && !after_ff) {
            literal = true;
        }
    }
}

bool write_text(TextFile* tf, const char* data, size_t n) {
    while (n > 0) {
        if (tf->len == sizeof tf->buf && !flush(tf)) return false;
        size_t room = sizeof tf->buf - tf->len;
        size_t k = n < room ? n : room;
        std::memcpy(tf->buf + tf->len, data, k);
        tf->len += k;
        data += k;
        n -= k;
    }
    return !tf->failed;
}

}  // namespace qx::fe
