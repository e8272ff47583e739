// File handles with DOS semantics: share modes, region locks, find first/next,
// disk space, the remote test.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "namespace.h"
#include "qxplat/charset.h"
#include "qxplat/clock.h"
#include "qxplat/dos.h"

namespace qxplat {

using namespace dosns;

namespace {

// Handles are numbered from 5 upward. get() rejects lower numbers, so they are never handed out.
constexpr uint16_t kFirstHandle = 5;
// Caps the table, so the highest handle is 5 + 4095 = 4100.
constexpr size_t kMaxHandles = 4096;

// Share modes are kept as shared locks on bytes far beyond any DOS offset.
constexpr off_t kShareBase = static_cast<off_t>(0x400000000LL);
// Each flag is a separate byte. An open holds a shared lock on the byte for each access it has and
// each denial it imposes.
constexpr off_t kHasRead = kShareBase + 0;
constexpr off_t kHasWrite = kShareBase + 1;
constexpr off_t kDenyRead = kShareBase + 2;
constexpr off_t kDenyWrite = kShareBase + 3;
// The gate byte is taken as a write lock around an open's share check.
constexpr off_t kGate = kShareBase + 8;

struct Handle {
    int fd = -1;
    int access = 2;  // 0 read, 1 write, 2 both
    // False when the host descriptor was opened read-only. Writes are then refused and region
    // locks are shared ones.
    bool fd_writable = true;
    int drive = 0;
    bool device = false;  // NUL or CON: writes go nowhere, reads end at once
    // The DOS file position, kept here: reads and writes go to the host at
    // an explicit offset (one call each), and a seek is no host call at all.
    int64_t pos = 0;
    // The (offset, length) pairs granted by dos_lock on this handle. They are used to refuse
    // overlaps within the handle and to match unlocks exactly.
    std::vector<std::pair<uint32_t, uint32_t>> locks;
};

// A closed handle's slot is reset to null and reused by add_handle.
std::vector<std::unique_ptr<Handle>> g_handles;  // index = handle - kFirstHandle

// Returns null for numbers below 5, numbers beyond the table, and closed slots.
Handle* get(uint16_t h) {
    if (h < kFirstHandle) return nullptr;
    size_t i = h - kFirstHandle;
    return i < g_handles.size() ? g_handles[i].get() : nullptr;
}

// The lowest free slot is reused. With 5, 6 and 7 open and 6 closed, the next open gets 6. If the
// table is full, h is destroyed here and the caller closes the descriptor.
uint16_t add_handle(std::unique_ptr<Handle> h, uint16_t* out) {
    for (size_t i = 0; i < g_handles.size(); ++i) {
        if (!g_handles[i]) {
            g_handles[i] = std::move(h);
            *out = static_cast<uint16_t>(kFirstHandle + i);
            return 0;
        }
    }
    if (g_handles.size() >= kMaxHandles) return DOSERR_TOO_MANY_OPEN_FILES;
    g_handles.push_back(std::move(h));
    *out = static_cast<uint16_t>(kFirstHandle + g_handles.size() - 1);
    return 0;
}

// The failure switch: calls counted per kind, and the one armed to fail.
struct FailSwitch {
    // Call counts per DosCall kind, indexed by its value.
    std::atomic<uint64_t> calls[5] = {};
    std::atomic<uint64_t> fail_at[5] = {};  // absolute call number; 0: none
    std::atomic<bool> short_write{false};
};
FailSwitch g_fail;

// Counts a call; true when this one is to fail.
bool failing(DosCall kind) {
    // fail_at holds an absolute call number. The compare-exchange disarms it, so one armed failure
    // fails exactly one call. For example, with 10 reads counted and n = 3 armed, fail_at becomes
    // 13, and the 13th read fails and resets it to 0.
    const int k = static_cast<int>(kind);
    const uint64_t n = ++g_fail.calls[k];
    uint64_t at = n;
    return g_fail.fail_at[k].load() == n && g_fail.fail_at[k].compare_exchange_strong(at, 0);
}

// The fault switch: writes, commits, renames and deletes counted together,
// the one that meets the fault, and whether the disk is full from then on.
struct FaultSwitch {
    // Each write, commit, rename and delete adds to this single count.
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> at{0};  // absolute call number; 0: none
    std::atomic<int> kind{0};
    std::atomic<bool> full{false};
    std::atomic<bool> sync{true};
    std::atomic<void (*)()> hook{nullptr};
    std::atomic<int> met{0};  // the DosFaultCall that met the fault
};
FaultSwitch g_fault;

// Counts a write, commit, rename or delete; the fault it meets
// (DosFault::none for most).
DosFault fault_now(DosFaultCall call) {
    // Only the call whose count equals at meets the fault. at is not cleared, so later calls pass,
    // because the count only grows.
    const uint64_t n = ++g_fault.calls;
    if (g_fault.at.load() != n) return DosFault::none;
    // Records which kind of call met the fault, for dos_fault_met.
    g_fault.met = static_cast<int>(call);
    const auto kind = static_cast<DosFault>(g_fault.kind.load());
    // The full disk is permanent until dos_fault_at is called again.
    if (kind == DosFault::full) g_fault.full = true;
    // The call kind runs the hook, and the caller then proceeds as though no fault had occurred.
    if (kind == DosFault::call) {
        if (void (*hook)() = g_fault.hook.load()) hook();
        return DosFault::none;
    }
    return kind;
}

// _exit ends the process with 137 if kill returns.
[[noreturn]] void stop_process() {
    ::kill(::getpid(), SIGKILL);
    ::_exit(137);
}

// Counts a rename or delete about to be done: a stop ends the process before
// it, a fault answers 5 (access denied) without doing it.
uint16_t fault_before_change(DosFaultCall call) {
    // Counted before the lock and before the path is parsed, so even a bad path uses up a count.
    // The full and call kinds let the change go ahead.
    const DosFault fault = fault_now(call);
    if (fault == DosFault::stop) stop_process();
    return fault == DosFault::fail ? DOSERR_ACCESS_DENIED : 0;
}

// Open-file-description locks belong to the open, not the process, so two opens of one file in the
// same process conflict. wait blocks until granted. The call is retried on EINTR, and any other
// errno is returned.
int ofd_lock(int fd, short type, off_t start, off_t len, bool wait) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    fl.l_pid = 0;
    while (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// True when another open of the file holds a lock on the byte.
bool held_elsewhere(int fd, off_t byte) {
    // The probe reports a conflicting lock. Locks held by this same open do not conflict with it,
    // so any lock found belongs to another open. A failing query counts as not held.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    fl.l_pid = 0;
    if (::fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// Takes the share-mode bytes of an open and checks them against the other
// opens of the file; 32 on conflict. The gate byte serialises opens that can
// take it; without it a race can refuse both opens but never admit both.
uint16_t take_share(int fd, bool fd_writable, int access, int share) {
    // Access 0 is read, 1 write and 2 both. Share 1 denies both, 2 denies write, 3 denies read,
    // and 0 or 4 deny nothing.
    bool want_r = access != 1, want_w = access != 0;
    bool deny_r = share == 1 || share == 3, deny_w = share == 1 || share == 2;
    // A write lock needs a writable descriptor, so a read-only open skips the gate.
    bool gate = fd_writable && ofd_lock(fd, F_WRLCK, kGate, 1, true) == 0;
    uint16_t rc = 0;
    struct {
        bool on;
        off_t byte;
    } mine[] = {{want_r, kHasRead}, {want_w, kHasWrite}, {deny_r, kDenyRead}, {deny_w, kDenyWrite}};
    for (auto& m : mine) {
        if (!m.on) continue;
        // Shared locks on one's own bytes coexist with other opens' locks on the same bytes.
        // Errors other than EINVAL are ignored.
        int e = ofd_lock(fd, F_RDLCK, m.byte, 1, false);
        if (e == EINVAL) {
            // The host file system keeps no such locks: sharing is not checked.
            if (gate) ofd_lock(fd, F_UNLCK, kGate, 1, false);
            return 0;
        }
    }
    // For example, open A reads with share 2 and so holds the HasRead and DenyWrite bytes. Open B
    // asks for write, finds DenyWrite held elsewhere, and gets 32.
    if ((want_r && held_elsewhere(fd, kDenyRead)) || (want_w && held_elsewhere(fd, kDenyWrite)) ||
        (deny_r && held_elsewhere(fd, kHasRead)) || (deny_w && held_elsewhere(fd, kHasWrite)))
        rc = DOSERR_SHARING_VIOLATION;
    // On conflict, all four share bytes are released, and the gate is released last.
    if (rc) ofd_lock(fd, F_UNLCK, kShareBase, 4, false);
    if (gate) ofd_lock(fd, F_UNLCK, kGate, 1, false);
    return rc;
}

// Read-only means none of the three write permission bits is set.
bool read_only_mode(const struct stat& st) {
    return (st.st_mode & 0222) == 0;
}

uint16_t open_host(const std::string& host, int flags, int access, int share, int drive, uint16_t* handle,
                   bool truncate, bool host_read_only = false) {
    // Every open first tries read-write on the host, whatever the DOS access, so region locks on
    // the handle can be exclusive.
    int fd = host_read_only ? -1 : ::open(host.c_str(), O_RDWR | O_CLOEXEC | flags, 0666);
    bool writable = true;
    // The read-only fallback applies only to plain read access without create.
    if (fd < 0 && (host_read_only || errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY) &&
        access == 0 && !(flags & O_CREAT)) {
        // Read access to a file the host lets us only read, or a sealed one:
        // region locks on such a handle are shared ones, which still exclude
        // every writer.
        fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        writable = false;
    }
    if (fd < 0) return dos_error(errno);
    struct stat st;
    // Directories cannot be opened as files.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return DOSERR_ACCESS_DENIED;
    }
    // Write access to a file without write bits is refused, except on an O_EXCL create, whose file
    // is new.
    if (access != 0 && read_only_mode(st) && !(flags & O_EXCL)) {
        ::close(fd);
        return DOSERR_ACCESS_DENIED;
    }
    if (uint16_t e = take_share(fd, writable, access, share)) {
        ::close(fd);
        return e;
    }
    // Truncation comes only after the share check passes, so a refused open never empties a file
    // another open holds.
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return dos_error(err);
    }
    auto h = std::make_unique<Handle>();
    h->fd = fd;
    h->access = access;
    h->fd_writable = writable;
    h->drive = drive;
    if (uint16_t e = add_handle(std::move(h), handle)) {
        ::close(fd);
        return e;
    }
    return 0;
}

// A handle on a device: the host's null device, which takes every write and
// has nothing to read. No share mode holds on it (DOS keeps none for a device).
uint16_t open_device(int access, int drive, uint16_t* handle) {
    // A device handle is always opened read-write on the host, whatever access was asked.
    const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) return dos_error(errno);
    auto h = std::make_unique<Handle>();
    h->fd = fd;
    h->access = access;
    h->drive = drive;
    h->device = true;
    if (uint16_t e = add_handle(std::move(h), handle)) {
        ::close(fd);
        return e;
    }
    return 0;
}

// Creates are always read-write with share 4 (deny nothing). An existing file is truncated.
uint16_t create_common(const char* path, uint16_t attrs, uint16_t* handle, bool only_new) {
    DosPath p;
    if (uint16_t e = parse(path, &p)) return e;
    if (p.comps.empty()) return DOSERR_ACCESS_DENIED;
    bool device = false;
    if (uint16_t e = device_at(p, &device)) return e;
    if (device) return open_device(2, p.drive, handle);
    std::string host;
    bool exists = false;
    if (uint16_t e = resolve(p, true, &host, &exists))
        return e == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : e;
    if (exists && only_new) return DOSERR_FILE_EXISTS;
    if (sealed(host)) return DOSERR_ACCESS_DENIED;
    int flags = O_CREAT | (only_new ? O_EXCL : 0);
    uint16_t e = open_host(host, flags, 2, 4, p.drive, handle, exists);
    if (e == DOSERR_FILE_NOT_FOUND) return DOSERR_PATH_NOT_FOUND;
    if (e) return e;
    // The read-only attribute is set after the open by clearing the write bits, so this handle can
    // still write.
    if (attrs & DOS_ATTR_READONLY) {
        Handle* h = get(*handle);
        struct stat st;
        if (::fstat(h->fd, &st) == 0) ::fchmod(h->fd, st.st_mode & ~0222);
    }
    return 0;
}

}  // namespace

uint16_t dos_open(const char* path, uint8_t mode, uint16_t* handle) {
    if (!handle) return DOSERR_INVALID_PARAMETER;
    // The low 3 bits give access and bits 4 to 6 give share. Bit 3 must be clear, and bit 7 is
    // ignored. For example, 0x22 gives access 2 and share 2.
    int access = mode & 0x07, share = (mode >> 4) & 0x07;
    if (access > 2 || share > 4 || (mode & 0x08)) return DOSERR_INVALID_ACCESS;
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    if (uint16_t e = parse(path, &p)) return e;
    if (p.comps.empty()) return DOSERR_ACCESS_DENIED;
    bool device = false;
    if (uint16_t e = device_at(p, &device)) return e;
    if (device) return open_device(access, p.drive, handle);
    std::string host;
    if (uint16_t e = resolve(p, false, &host, nullptr)) return e;
    // A sealed file is read through a host descriptor that cannot write.
    const bool seal = sealed(host);
    // A sealed file can be opened only for reading.
    if (access != 0 && seal) return DOSERR_ACCESS_DENIED;
    return open_host(host, 0, access, share, p.drive, handle, false, seal);
}

uint16_t dos_create(const char* path, uint16_t attrs, uint16_t* handle) {
    if (!handle) return DOSERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lk(lock());
    return create_common(path, attrs, handle, false);
}

uint16_t dos_create_new(const char* path, uint16_t attrs, uint16_t* handle) {
    if (!handle) return DOSERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lk(lock());
    return create_common(path, attrs, handle, true);
}

// dir_path must have room for its text, a separator and 8 name characters. On success it receives
// the full name. Names are 8 hex digits mixed from the pid, a counter and the clock.
uint16_t dos_create_temp(char* dir_path, size_t size, uint16_t attrs, uint16_t* handle) {
    if (!dir_path || !handle) return DOSERR_INVALID_PARAMETER;
    size_t len = ::strnlen(dir_path, size);
    if (len + 9 > size) return DOSERR_PATH_NOT_FOUND;
    static std::atomic<uint32_t> counter{0};
    std::lock_guard<std::mutex> lk(lock());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        uint32_t v = static_cast<uint32_t>(::getpid()) * 2654435761u ^ (counter++ * 40503u) ^
                     static_cast<uint32_t>(clock_unix_ms());
        char name[9];
        static const char kHex[] = "0123456789ABCDEF";
        // The most significant nibble comes first.
        for (int i = 0; i < 8; ++i) name[i] = kHex[(v >> (28 - 4 * i)) & 0xF];
        name[8] = 0;
        std::string full(dir_path, len);
        // A separator is added unless the path ends in a backslash, slash or colon.
        if (!full.empty() && full.back() != '\\' && full.back() != '/' && full.back() != ':') full += '\\';
        full += name;
        if (full.size() + 1 > size) return DOSERR_PATH_NOT_FOUND;
        uint16_t e = create_common(full.c_str(), attrs, handle, true);
        if (e == DOSERR_FILE_EXISTS || e == DOSERR_ACCESS_DENIED) {
            // A taken name is retried up to 1000 times. Access denied is retried only on the first
            // 9 attempts.
            if (e == DOSERR_ACCESS_DENIED && attempt > 8) return e;
            continue;
        }
        if (e) return e;
        std::memcpy(dir_path, full.c_str(), full.size() + 1);
        return 0;
    }
    return DOSERR_CANNOT_MAKE;
}

// Closing the descriptor drops this open's share and region locks with it, and the slot becomes
// free for reuse.
uint16_t dos_close(uint16_t handle) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    ::close(h->fd);
    g_handles[handle - kFirstHandle].reset();
    return 0;
}

// Moves the position of the handle after a transfer, when it is still open.
void advance(uint16_t handle, const Handle* was, int64_t to) {
    // Transfers run without the lock, so the handle may have been closed meanwhile. The position
    // is set only while the slot still holds the same Handle.
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (h == was) h->pos = to;
}

uint16_t dos_read(uint16_t handle, void* buf, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    int fd;
    int64_t at;
    Handle* was;
    {
        std::lock_guard<std::mutex> lk(lock());
        Handle* h = get(handle);
        if (!h) return DOSERR_INVALID_HANDLE;
        // Write-only handles cannot read.
        if (h->access == 1) return DOSERR_ACCESS_DENIED;
        fd = h->fd;
        at = h->pos;
        was = h;
    }
    // A null buffer is allowed when count is 0.
    if (count && !buf) return DOSERR_INVALID_PARAMETER;
    if (failing(DosCall::read)) return DOSERR_READ_FAULT;
    uint32_t total = 0;
    // Reads until count bytes are in or the end of the file is reached (n == 0).
    while (total < count) {
        ssize_t n = ::pread(fd, static_cast<char*>(buf) + total, count - total, static_cast<off_t>(at + total));
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            if (done) *done = total;
            advance(handle, was, at + total);
            // An error after some bytes counts as success with a short count. For example, 100
            // bytes read and then an error gives done = 100 and returns 0.
            return total ? 0 : (err == EBADF ? DOSERR_INVALID_HANDLE : DOSERR_READ_FAULT);
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    if (total) advance(handle, was, at + total);
    if (done) *done = total;
    return 0;
}

uint16_t dos_write(uint16_t handle, const void* buf, uint32_t count, uint32_t* done) {
    if (done) *done = 0;
    bool device = false;
    int fd;
    int64_t at;
    Handle* was;
    {
        std::lock_guard<std::mutex> lk(lock());
        Handle* h = get(handle);
        if (!h) return DOSERR_INVALID_HANDLE;
        if (h->access == 0 || !h->fd_writable) return DOSERR_ACCESS_DENIED;
        fd = h->fd;
        at = h->pos;
        was = h;
        device = h->device;
    }
    const bool fail = failing(DosCall::write);
    // An armed write failure either fails outright or, with short_write, halves the count below.
    if (fail && !g_fail.short_write) return DOSERR_WRITE_FAULT;
    const DosFault fault = fault_now(DosFaultCall::write);
    if (fault == DosFault::fail) return DOSERR_WRITE_FAULT;
    // A zero-byte write truncates or extends the file to the current position. On a device it
    // changes nothing.
    if (count == 0) {
        if (fault == DosFault::stop) stop_process();
        if (!device && ::ftruncate(fd, static_cast<off_t>(at)) != 0) return DOSERR_ACCESS_DENIED;
        return 0;
    }
    if (!buf) return DOSERR_INVALID_PARAMETER;
    if (fail) count /= 2;  // a short write
    if (fault == DosFault::stop) {
        // The process ends in the middle of the write.
        if (count / 2) (void)!::pwrite(fd, buf, count / 2, static_cast<off_t>(at));
        stop_process();
    }
    if (g_fault.full) {
        // A full disk: only what lies within the file as it is can be written.
        struct statx st;
        const int64_t size = host_statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &st) ? int64_t(st.stx_size) : 0;
        // A full disk only overwrites existing bytes. With size 100, at 90 and count 20, 10 bytes
        // are written. At 100, nothing is written and the call still succeeds.
        count = at >= size ? 0 : uint32_t(std::min<int64_t>(count, size - at));
        if (count == 0) return 0;
    }
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = ::pwrite(fd, static_cast<const char*>(buf) + total, count - total, static_cast<off_t>(at + total));
        if (n < 0) {
            if (errno == EINTR) continue;
            // Host disk-full errors give success with a short count.
            if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;  // disk full: short count
            if (done) *done = total;
            advance(handle, was, at + total);
            return total ? 0 : DOSERR_WRITE_FAULT;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    if (total) advance(handle, was, at + total);
    if (done) *done = total;
    return 0;
}

uint16_t dos_seek(uint16_t handle, uint32_t offset, int origin, uint32_t* pos) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    if (failing(DosCall::seek)) return DOSERR_SEEK;
    int64_t base;
    // The offset is signed for origins 1 and 2 and unsigned for origin 0. For example, origin 2
    // with 0xFFFFFFFF lands at size - 1. Positions past the end are allowed, and the target must
    // fit in 32 bits.
    int64_t off = static_cast<int32_t>(offset);
    if (origin == 0) {
        base = 0;
        off = offset;
    } else if (origin == 1) {
        base = h->pos;
    } else if (origin == 2) {
        struct statx st;
        if (!host_statx(h->fd, "", AT_EMPTY_PATH, STATX_SIZE, &st)) return DOSERR_INVALID_HANDLE;
        base = int64_t(st.stx_size);
    } else {
        return DOSERR_INVALID_FUNCTION;
    }
    int64_t target = base + off;
    if (target < 0 || target > 0xFFFFFFFFLL) return DOSERR_SEEK;
    h->pos = target;
    if (pos) *pos = static_cast<uint32_t>(target);
    return 0;
}

uint16_t dos_commit(uint16_t handle) {
    int fd;
    {
        std::lock_guard<std::mutex> lk(lock());
        Handle* h = get(handle);
        if (!h) return DOSERR_INVALID_HANDLE;
        fd = h->fd;
    }
    if (failing(DosCall::commit)) return DOSERR_WRITE_FAULT;
    const DosFault fault = fault_now(DosFaultCall::commit);
    if (fault == DosFault::stop) stop_process();
    if (fault == DosFault::fail) return DOSERR_WRITE_FAULT;
    // With syncing off, a commit succeeds without flushing.
    if (!g_fault.sync) return 0;
    // The data and what is needed to find it again (the size), as a commit
    // of the file's buffers does.
    if (::fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) return DOSERR_WRITE_FAULT;
    return 0;
}

void dos_fault_at(uint64_t n, DosFault kind) {
    g_fault.full = false;
    g_fault.met = 0;
    g_fault.kind = static_cast<int>(kind);
    // n counts from now. With 40 calls counted and n = 1, the 41st call meets the fault. An n of 0
    // or kind none disarms it.
    g_fault.at = n && kind != DosFault::none ? g_fault.calls.load() + n : 0;
}

uint64_t dos_fault_count() {
    return g_fault.calls;
}

DosFaultCall dos_fault_met() {
    return static_cast<DosFaultCall>(g_fault.met.load());
}

void dos_fault_hook(void (*hook)()) {
    g_fault.hook = hook;
}

void dos_commit_to_disk(bool on) {
    g_fault.sync = on;
}

void dos_fail_call(DosCall kind, uint64_t n, bool short_write) {
    const int k = static_cast<int>(kind);
    if (kind == DosCall::write) g_fail.short_write = short_write;
    // Like dos_fault_at, n counts from the current count for that kind.
    g_fail.fail_at[k] = n ? g_fail.calls[k].load() + n : 0;
}

uint64_t dos_call_count(DosCall kind) {
    return g_fail.calls[static_cast<int>(kind)];
}

uint16_t dos_set_raw_mode(uint16_t handle) {
    std::lock_guard<std::mutex> lk(lock());
    // Only checks that the handle is open.
    return get(handle) ? 0 : DOSERR_INVALID_HANDLE;
}

uint16_t dos_get_file_time(uint16_t handle, uint16_t* time, uint16_t* date) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    struct stat st;
    if (::fstat(h->fd, &st) != 0) return DOSERR_INVALID_HANDLE;
    dos_time_from_unix(st.st_mtime, time, date);
    return 0;
}

uint16_t dos_set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    if (h->device) return 0;
    // Checks month 1 to 12, day at least 1, hour at most 23, minute at most 59, and two-second
    // units at most 29. The access time is left as it is.
    unsigned month = (date >> 5) & 0x0F, day = date & 0x1F;
    if (month < 1 || month > 12 || day < 1 || (time >> 11) > 23 || ((time >> 5) & 0x3F) > 59 ||
        (time & 0x1F) > 29)
        return DOSERR_INVALID_DATA;
    struct timespec ts[2];
    ts[0].tv_sec = 0;
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_sec = static_cast<time_t>(dos_time_to_unix(time, date));
    ts[1].tv_nsec = 0;
    if (::futimens(h->fd, ts) != 0) return dos_error(errno);
    return 0;
}

uint16_t dos_file_size(uint16_t handle, uint32_t* size) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    struct statx st;
    if (!host_statx(h->fd, "", AT_EMPTY_PATH, STATX_SIZE, &st)) return DOSERR_INVALID_HANDLE;
    // Sizes beyond 32 bits are reported as 0xFFFFFFFF.
    if (size) *size = st.stx_size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(st.stx_size);
    return 0;
}

int dos_host_fd(uint16_t handle) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return -1;
    // The host descriptor's own offset follows the DOS position only here.
    ::lseek(h->fd, static_cast<off_t>(h->pos), SEEK_SET);
    return h->fd;
}

uint16_t dos_delete(const char* path) {
    // Counted before any checks, as in every delete and rename.
    if (uint16_t e = fault_before_change(DosFaultCall::remove)) return e;
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    if (uint16_t e = parse(path, &p)) return e;
    if (p.comps.empty()) return DOSERR_ACCESS_DENIED;
    std::string host;
    if (uint16_t e = resolve(p, false, &host, nullptr)) return e;
    struct stat st;
    // lstat examines a symbolic link itself, so a link is removed rather than its target.
    if (::lstat(host.c_str(), &st) != 0) return dos_error(errno);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && read_only_mode(st)) || sealed(host))
        return DOSERR_ACCESS_DENIED;
    if (::unlink(host.c_str()) != 0) return dos_error(errno);
    return 0;
}

namespace {

// The host paths of a rename's two names on one drive, and whether the new
// one exists already.
uint16_t rename_paths(const char* old_path, const char* new_path, std::string* from, std::string* to,
                      bool* exists) {
    DosPath a, b;
    if (uint16_t e = parse(old_path, &a)) return e;
    // A new name that cannot be parsed as not found is reported as access denied.
    if (uint16_t e = parse(new_path, &b)) return e == DOSERR_FILE_NOT_FOUND ? DOSERR_ACCESS_DENIED : e;
    if (a.drive != b.drive) return DOSERR_NOT_SAME_DEVICE;
    if (a.comps.empty() || b.comps.empty()) return DOSERR_ACCESS_DENIED;
    if (uint16_t e = resolve(a, false, from, nullptr)) return e;
    if (uint16_t e = resolve(b, true, to, exists))
        return e == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : e;
    return 0;
}

uint16_t rename_host(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : dos_error(errno);
    return 0;
}

}  // namespace

uint16_t dos_rename(const char* old_path, const char* new_path) {
    if (uint16_t e = fault_before_change(DosFaultCall::rename)) return e;
    std::lock_guard<std::mutex> lk(lock());
    if (failing(DosCall::rename)) return DOSERR_ACCESS_DENIED;
    std::string from, to;
    bool exists = false;
    if (uint16_t e = rename_paths(old_path, new_path, &from, &to, &exists)) return e;
    // dos_rename refuses an existing target. dos_replace below overwrites it.
    if (exists || sealed_way(from) || sealed_way(to)) return DOSERR_ACCESS_DENIED;
    return rename_host(from, to);
}

uint16_t dos_replace(const char* old_path, const char* new_path) {
    if (uint16_t e = fault_before_change(DosFaultCall::rename)) return e;
    std::lock_guard<std::mutex> lk(lock());
    std::string from, to;
    bool exists = false;
    if (uint16_t e = rename_paths(old_path, new_path, &from, &to, &exists)) return e;
    // The host path up to and including the last slash. Replacing across folders is refused.
    auto folder = [](const std::string& p) { return p.substr(0, p.find_last_of('/') + 1); };
    if (folder(from) != folder(to)) return DOSERR_NOT_SAME_DEVICE;
    struct stat st;
    // An existing directory cannot be the target.
    if (exists && ::stat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DOSERR_ACCESS_DENIED;
    if (sealed_way(from) || sealed_way(to)) return DOSERR_ACCESS_DENIED;
    return rename_host(from, to);
}

namespace {

// Directories get DIRECTORY, and files get ARCHIVE plus READONLY when they have no write bits. A
// leading dot adds HIDDEN, and anything neither directory nor regular file adds SYSTEM. For
// example, a regular file ".profile" with mode 0444 is archive, read-only and hidden.
uint16_t attributes_of(const std::string& host, const std::string& name, const struct stat& st) {
    uint16_t a = 0;
    if (S_ISDIR(st.st_mode)) {
        a |= DOS_ATTR_DIRECTORY;
    } else {
        a |= DOS_ATTR_ARCHIVE;
        if (read_only_mode(st)) a |= DOS_ATTR_READONLY;
    }
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= DOS_ATTR_HIDDEN;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) a |= DOS_ATTR_SYSTEM;
    (void)host;
    return a;
}

}  // namespace

uint16_t dos_get_attributes(const char* path, uint16_t* attrs) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    if (uint16_t e = parse(path, &p)) return e;
    bool device = false;
    if (uint16_t e = device_at(p, &device)) return e;
    // Devices report no attributes.
    if (device) {
        if (attrs) *attrs = 0;
        return 0;
    }
    std::string host;
    if (uint16_t e = resolve(p, false, &host, nullptr)) return e;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return dos_error(errno);
    std::string name = host.substr(host.rfind('/') + 1);
    if (attrs) *attrs = attributes_of(host, name, st);
    return 0;
}

uint16_t dos_test_file(const char* path) {
    uint16_t a;
    return dos_get_attributes(path, &a);
}

// ---- Region locks ----------------------------------------------------------

uint16_t dos_lock(uint16_t handle, uint32_t offset, uint32_t length) {
    // Overlaps with this handle's own locks are checked here, because locks of one open merge
    // rather than conflict on the host. For example, with (100, 50) held, a request for (140, 20)
    // overlaps since 140 < 150 and 100 < 160.
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    if (length == 0 || h->device) return 0;
    // The end is computed in 64 bits, so offset plus length cannot wrap.
    uint64_t lo = offset, hi = static_cast<uint64_t>(offset) + length;
    for (auto& l : h->locks) {
        uint64_t a = l.first, b = static_cast<uint64_t>(l.first) + l.second;
        if (lo < b && a < hi) return DOSERR_LOCK_VIOLATION;
    }
    // A read-only descriptor can take only a shared lock.
    int e = ofd_lock(h->fd, h->fd_writable ? F_WRLCK : F_RDLCK, static_cast<off_t>(offset),
                     static_cast<off_t>(length), false);
    if (e == EAGAIN || e == EACCES) return DOSERR_LOCK_VIOLATION;
    if (e == EINVAL || e == ENOLCK) return DOSERR_INVALID_FUNCTION;
    if (e) return DOSERR_LOCK_VIOLATION;
    h->locks.emplace_back(offset, length);
    return 0;
}

// Retries every millisecond, on a monotonic clock, until ms have passed. Errors other than a lock
// violation return at once, and ms = 0 tries once.
uint16_t dos_lock_within(uint16_t handle, uint32_t offset, uint32_t length, uint32_t ms) {
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        const uint16_t e = dos_lock(handle, offset, length);
        if (e != DOSERR_LOCK_VIOLATION) return e;
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (spent >= ms) return e;
        const struct timespec pause { 0, 1000000 };
        ::nanosleep(&pause, nullptr);
    }
}

uint16_t dos_unlock(uint16_t handle, uint32_t offset, uint32_t length) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    if (length == 0 || h->device) return 0;
    // An unlock must match a locked pair exactly. For example, after locking (0, 100), unlocking
    // (0, 50) fails.
    auto it = std::find(h->locks.begin(), h->locks.end(), std::make_pair(offset, length));
    if (it == h->locks.end()) return DOSERR_LOCK_VIOLATION;
    if (ofd_lock(h->fd, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length), false) != 0)
        return DOSERR_LOCK_VIOLATION;
    h->locks.erase(it);
    return 0;
}

// ---- Remote test and disk space --------------------------------------------

namespace {

bool remote_fs(long type) {
    // Only the low 32 bits are compared, so a sign-extended type still matches.
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x564C:      // NCP
        case 0x5346414F:  // AFS
        case 0x6B414653:  // kAFS
        case 0x73757245:  // Coda
        case 0x00C36400:  // Ceph
        case 0x01021997:  // 9P
        case 0x0BD00BD0:  // Lustre
        case 0x47504653:  // GPFS
            return true;
        default:
            return false;
    }
}

}  // namespace

uint16_t dos_is_remote(uint16_t handle, int* remote) {
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    int r = 0;
    // The drive setting decides first. Otherwise the file system holding the open file decides.
    if (drive_is_remote_by_setting(h->drive)) {
        r = 1;
    } else {
        struct statfs sf;
        if (::fstatfs(h->fd, &sf) != 0) return DOSERR_INVALID_HANDLE;
        r = remote_fs(static_cast<long>(sf.f_type)) ? 1 : 0;
    }
    if (remote) *remote = r;
    return 0;
}

namespace {

// The views made and not yet closed, for the bus-error handler: a page of a
// view that the file lost is replaced by a zero page and the view marked.
struct ViewSlot {
    // start 0 marks a free slot. start is stored last on open and cleared first on close.
    std::atomic<uintptr_t> start{0};
    std::atomic<size_t> size{0};
    // Set by the bus-error handler and shown to the view's holder through DosView::broken.
    volatile int broken = 0;
};
constexpr size_t kMaxViews = 256;
ViewSlot g_views[kMaxViews];
struct sigaction g_bus_before {};
bool g_bus_handler = false;
// Used until the first view reads the real page size.
size_t g_page_size = 4096;

void on_bus_error(int, siginfo_t* info, void*) {
    // Inside a view, the faulting page is covered with a fixed anonymous read-only page, so the
    // retried access reads zeros. For example, with 4096-byte pages an address of 0x7000123 maps
    // page 0x7000000.
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (ViewSlot& v : g_views) {
        const uintptr_t start = v.start.load(std::memory_order_relaxed);
        if (!start || at < start || at - start >= v.size.load(std::memory_order_relaxed)) continue;
        void* page = reinterpret_cast<void*>(at & ~uintptr_t(g_page_size - 1));
        if (::mmap(page, g_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            v.broken = 1;
            return;
        }
        break;
    }
    // Not a view's: the access is made again under the action from before.
    ::sigaction(SIGBUS, &g_bus_before, nullptr);
}

}  // namespace

// Maps the whole file read-only and shared. Remote, non-regular and empty files are refused, and
// sizes beyond 32 bits are capped.
uint16_t dos_view_open(uint16_t handle, DosView* view) {
    if (!view) return DOSERR_INVALID_PARAMETER;
    *view = DosView{};
    std::lock_guard<std::mutex> lk(lock());
    Handle* h = get(handle);
    if (!h) return DOSERR_INVALID_HANDLE;
    if (h->access == 1) return DOSERR_ACCESS_DENIED;
    // No view while a read failure is armed, since reads through a view would not pass the failure
    // switch.
    if (g_fail.fail_at[static_cast<int>(DosCall::read)].load()) return DOSERR_INVALID_FUNCTION;
    if (drive_is_remote_by_setting(h->drive)) return DOSERR_INVALID_FUNCTION;
    struct statfs sf;
    if (::fstatfs(h->fd, &sf) != 0 || remote_fs(static_cast<long>(sf.f_type))) return DOSERR_INVALID_FUNCTION;
    struct stat st;
    if (::fstat(h->fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return DOSERR_INVALID_FUNCTION;
    const size_t length = st.st_size > 0xFFFFFFFFLL ? size_t(0xFFFFFFFFu) : size_t(st.st_size);
    ViewSlot* slot = nullptr;
    for (ViewSlot& v : g_views)
        if (!v.start.load()) {
            slot = &v;
            break;
        }
    if (!slot) return DOSERR_NOT_ENOUGH_MEMORY;
    // The handler is installed on the first view only, and the earlier action is kept for faults
    // outside views.
    if (!g_bus_handler) {
        const long ps = ::sysconf(_SC_PAGESIZE);
        if (ps > 0) g_page_size = size_t(ps);
        struct sigaction sa {};
        sa.sa_sigaction = on_bus_error;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        if (::sigaction(SIGBUS, &sa, &g_bus_before) != 0) return DOSERR_NOT_ENOUGH_MEMORY;
        g_bus_handler = true;
    }
    void* p = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, h->fd, 0);
    if (p == MAP_FAILED) return DOSERR_NOT_ENOUGH_MEMORY;
    slot->broken = 0;
    slot->size.store(length);
    // start is stored after size, so the handler never sees the slot with a stale size.
    slot->start.store(reinterpret_cast<uintptr_t>(p));
    view->bytes = static_cast<const uint8_t*>(p);
    view->length = uint32_t(length);
    view->broken = &slot->broken;
    return 0;
}

void dos_view_close(DosView* view) {
    if (!view || !view->bytes) return;
    {
        std::lock_guard<std::mutex> lk(lock());
        // The slot is freed under the lock before unmapping.
        for (ViewSlot& v : g_views)
            if (v.start.load() == reinterpret_cast<uintptr_t>(view->bytes)) {
                v.start.store(0);
                v.size.store(0);
                break;
            }
    }
    ::munmap(const_cast<uint8_t*>(view->bytes), view->length);
    *view = DosView{};
}

uint16_t dos_path_is_remote(const char* path, int* remote) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    if (uint16_t e = parse(path, &p)) return e;
    int r = 0;
    if (drive_is_remote_by_setting(p.drive)) {
        r = 1;
    } else {
        struct statfs sf;
        // Tests the drive's root file system, not the file's own.
        if (::statfs(drive_root(p.drive).c_str(), &sf) != 0) return DOSERR_PATH_NOT_FOUND;
        r = remote_fs(static_cast<long>(sf.f_type)) ? 1 : 0;
    }
    if (remote) *remote = r;
    return 0;
}

uint16_t dos_disk_free(uint16_t drive, DosDiskSpace* space) {
    std::lock_guard<std::mutex> lk(lock());
    ensure_init();
    // Drive 0 means the current drive; otherwise drives are numbered from 1, so 3 gives index 2.
    int d = drive == 0 ? current_drive() : drive - 1;
    if (!drive_mapped(d)) return DOSERR_INVALID_DRIVE;
    struct statvfs sv;
    if (::statvfs(drive_root(d).c_str(), &sv) != 0) return DOSERR_INVALID_DRIVE;
    if (space) {
        uint64_t frsize = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
        space->bytes_per_sector = 512;
        // Sectors are always 512 bytes, and a cluster is one file system block. For example, a
        // 4096-byte block gives 8 sectors per cluster.
        space->sectors_per_cluster = static_cast<uint32_t>(frsize >= 512 ? frsize / 512 : 1);
        space->free_clusters = sv.f_bavail;
        space->total_clusters = sv.f_blocks;
        space->free_bytes = static_cast<uint64_t>(sv.f_bavail) * frsize;
        space->total_bytes = static_cast<uint64_t>(sv.f_blocks) * frsize;
    }
    return 0;
}

// ---- Names -----------------------------------------------------------------

std::string machine_name() {
    // Uses MACHINE when it is set and non-empty, else the host name up to its first dot. The
    // result is cut to 15 characters and ASCII lowercase is raised, so "host.lan" gives "HOST".
    std::string n;
    if (const char* m = std::getenv("MACHINE"); m && *m) {
        n = m;
    } else {
        char buf[256] = {};
        if (::gethostname(buf, sizeof buf - 1) == 0) n = buf;
        size_t dot = n.find('.');
        if (dot != std::string::npos) n.resize(dot);
    }
    if (n.size() > 15) n.resize(15);
    for (char& c : n)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return n;
}

std::string user_name() {
    // Uses the password entry for the effective user, then USER, then LOGNAME, and otherwise
    // "USER".
    struct passwd pw, *res = nullptr;
    char buf[4096];
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name)
        return res->pw_name;
    for (const char* v : {"USER", "LOGNAME"})
        if (const char* e = std::getenv(v); e && *e) return e;
    return "USER";
}

// ---- Find first / next -----------------------------------------------------

namespace {

struct FindEntry {
    uint8_t attrib;
    uint16_t time, date;
    uint32_t size;
    std::string name;
};

// A search's sorted results and the index of the next one to return.
struct FindState {
    std::vector<FindEntry> entries;
    size_t next = 0;
};

constexpr size_t kMaxSearches = 256;
// At most 256 open searches, keyed by id. Ids start at 1, and 0 means no search.
std::map<uint32_t, FindState> g_searches;
uint32_t g_next_search = 1;

// The 11-character blank-padded form of a name, or of a pattern with "*"
// spread into "?".
bool fcb_form(const std::string& name, char out[11], bool pattern) {
    std::memset(out, ' ', 11);
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return true;
    }
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (!pattern) {
        if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
            return false;
    }
    auto fill = [&](const std::string& part, char* dst, size_t width) {
        for (size_t i = 0; i < part.size() && i < width; ++i) {
            if (pattern && part[i] == '*') {
                for (size_t k = i; k < width; ++k) dst[k] = '?';
                return;
            }
            dst[i] = part[i];
        }
    };
    fill(base, out, 8);
    fill(ext, out + 8, 3);
    return true;
}

bool valid_dos_name(const std::string& n) {
    for (unsigned char c : n)
        if (c <= 0x20 || std::strchr("\"*+,/:;<=>?[\\]|", c)) return false;
    return true;
}

bool fill_find(DosFindData* data, FindState& s) {
    if (s.next >= s.entries.size()) return false;
    const FindEntry& e = s.entries[s.next++];
    data->attrib = e.attrib;
    data->time = e.time;
    data->date = e.date;
    data->size = e.size;
    std::memset(data->name, 0, sizeof data->name);
    // Copies at most 12 bytes and zero-fills the rest.
    std::memcpy(data->name, e.name.data(), std::min<size_t>(e.name.size(), 12));
    return true;
}

}  // namespace

uint16_t dos_find_first(const char* pattern, uint16_t attrs, DosFindData* data) {
    if (!data || !pattern) return DOSERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lk(lock());
    // An earlier search left open ends by eviction.
    data->search = 0;  // an earlier search left open ends by eviction
    DosPath p;
    // Only a path-not-found error stops here. The folder is parsed again below.
    if (parse(pattern, &p) == DOSERR_PATH_NOT_FOUND) {
        // Wildcards are refused by the parser only in the last component.
        return DOSERR_PATH_NOT_FOUND;
    }
    // Split the pattern's last component off before resolving the folder.
    std::string pat = "*.*";
    {
        std::string s = pattern;
        size_t cut = s.find_last_of("\\/:");
        std::string last = cut == std::string::npos ? s : s.substr(cut + 1);
        std::string dir = cut == std::string::npos ? "" : s.substr(0, cut + 1);
        if (!last.empty()) pat = last;
        // An empty folder or a bare drive becomes "." or "C:.", so parse yields the folder itself.
        if (dir.empty() || dir.back() == ':') dir += ".";
        if (parse(dir.c_str(), &p)) return DOSERR_PATH_NOT_FOUND;
    }
    std::string host;
    if (!p.comps.empty()) {
        if (resolve(p, false, &host, nullptr)) return DOSERR_PATH_NOT_FOUND;
    } else {
        host = drive_root(p.drive);
    }
    DIR* d = ::opendir(host.c_str());
    if (!d) return DOSERR_PATH_NOT_FOUND;
    char want[11];
    fcb_form(upper(pat), want, true);
    FindState st;
    std::set<std::string> seen;
    bool at_root = p.comps.empty();
    while (struct dirent* e = ::readdir(d)) {
        std::string hn = e->d_name;
        bool dots = hn == "." || hn == "..";
        // The root of a drive lists no dot entries.
        if (dots && at_root) continue;
        bool exact = true;
        std::string name = dots ? hn : upper(utf8_to_oem(hn, &exact));
        // Names the OEM conversion cannot represent exactly are skipped.
        if (!exact || (!dots && !valid_dos_name(name))) continue;
        char form[11];
        if (!fcb_form(name, form, false)) continue;
        bool match = true;
        for (int i = 0; i < 11 && match; ++i) match = want[i] == '?' || want[i] == form[i];
        // Host names that become the same DOS name are listed once, taking the first in readdir
        // order.
        if (!match || !seen.insert(name).second) continue;
        struct stat sb;
        std::string full = (host == "/" ? "" : host) + "/" + hn;
        if (::stat(full.c_str(), &sb) != 0) continue;
        FindEntry fe;
        fe.attrib = static_cast<uint8_t>(attributes_of(full, hn, sb));
        // Hidden, system and directory entries appear only when attrs asks for them. Read-only and
        // archive entries always appear.
        if (fe.attrib & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY) & ~attrs) continue;
        dos_time_from_unix(sb.st_mtime, &fe.time, &fe.date);
        fe.size = S_ISDIR(sb.st_mode)
                      ? 0
                      : (sb.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(sb.st_size));
        fe.name = name;
        st.entries.push_back(std::move(fe));
    }
    ::closedir(d);
    // Dot entries come first, then the rest by name.
    std::sort(st.entries.begin(), st.entries.end(), [](const FindEntry& a, const FindEntry& b) {
        bool ad = a.name == "." || a.name == "..", bd = b.name == "." || b.name == "..";
        if (ad != bd) return ad;
        return a.name < b.name;
    });
    if (!fill_find(data, st)) return DOSERR_NO_MORE_FILES;
    // With a single match, no search is stored and search stays 0.
    if (st.next >= st.entries.size()) return 0;
    while (g_searches.size() >= kMaxSearches) g_searches.erase(g_searches.begin());
    uint32_t id = g_next_search++;
    if (g_next_search == 0) g_next_search = 1;
    g_searches.emplace(id, std::move(st));
    data->search = id;
    return 0;
}

uint16_t dos_find_next(DosFindData* data) {
    if (!data) return DOSERR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lk(lock());
    auto it = data->search ? g_searches.find(data->search) : g_searches.end();
    if (it == g_searches.end()) {
        data->search = 0;
        return DOSERR_NO_MORE_FILES;
    }
    if (!fill_find(data, it->second)) {
        g_searches.erase(it);
        data->search = 0;
        return DOSERR_NO_MORE_FILES;
    }
    // After the last entry is returned, the search is freed at once, so the next call reports no
    // more files.
    if (it->second.next >= it->second.entries.size()) {
        g_searches.erase(it);
        data->search = 0;
    }
    return 0;
}

void dos_find_close(DosFindData* data) {
    if (!data) return;
    std::lock_guard<std::mutex> lk(lock());
    if (data->search) g_searches.erase(data->search);
    data->search = 0;
}

}  // namespace qxplat
