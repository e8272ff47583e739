// Messages between running copies over Unix-domain sockets.
//
// One connection carries one request and its reply, little-endian:
//   request: "QXIP" (4), kind (4: 1 send, 2 post, 3 list windows), window
//            id (4), message (4), wParam (4), lParam (4), payload length (4),
//            payload (the global block of message 0x1000, else nothing)
//   reply:   status (4: 0 done, 1 no such window, 2 refused), result (8),
//            payload length (4), payload (the block after a send; for a
//            list: count (4), then id (4), class and title (2 + bytes each))
// Lengths are bounded before anything is allocated; a malformed request or
// reply ends the connection and is refused.
#include "qxplat/ipc.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../user/user_impl.h"
#include "qxplat/globalmem.h"
#include "qxplat/kernel.h"
#include "qxplat/user.h"

namespace qxplat::ipc {

namespace {

constexpr uint32_t kMagic = 0x50495851;  // "QXIP"
enum : uint32_t { kSend = 1, kPost = 2, kList = 3 };
enum : uint32_t { kDone = 0, kNoWindow = 1, kRefused = 2 };
constexpr uint32_t kMaxPayload = 1u << 20;
constexpr uint32_t kMaxWindows = 4096;
constexpr size_t kMaxText = 255;
constexpr int kTimeoutMs = 10000;
constexpr uintptr_t kFirstProxy = uintptr_t(0xF0000000u);

struct Remote {
    std::string socket;  // the listening copy's socket
    uint32_t window;     // its window's handle there
};

int g_listen = -1;
std::string g_path;
std::map<uintptr_t, Remote> g_proxies;
uintptr_t g_next_proxy = kFirstProxy;

void put32(std::vector<uint8_t>* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>* b, uint16_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}
uint64_t get(const uint8_t* p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

bool wait_fd(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    int r;
    do r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & events);
}

bool read_all(int fd, void* buf, size_t n) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n) {
        if (!wait_fd(fd, POLLIN, kTimeoutMs)) return false;
        const ssize_t got = ::recv(fd, p, n, 0);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            return false;
        }
        p += got;
        n -= size_t(got);
    }
    return true;
}

bool write_all(int fd, const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at < b.size()) {
        const ssize_t put = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += size_t(put);
    }
    return true;
}

// The peer runs under this user.
bool same_user(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// The folder exists, is a folder of this user's own and nobody else's.
bool own_folder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool socket_address(const std::string& path, sockaddr_un* a) {
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    if (path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size());
    return true;
}

int connect_to(const std::string& path) {
    sockaddr_un a;
    if (!socket_address(path, &a)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !same_user(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Reply {
    uint32_t status = kRefused;
    int64_t result = 0;
    std::vector<uint8_t> payload;
};

// One request to a copy; false when it cannot be carried.
bool request(const std::string& path, uint32_t kind, uint32_t window, uint32_t msg, uint32_t wp, uint32_t lp,
             const std::vector<uint8_t>& payload, Reply* reply) {
    if (payload.size() > kMaxPayload) return false;
    const int fd = connect_to(path);
    if (fd < 0) return false;
    std::vector<uint8_t> b;
    for (uint32_t v : {kMagic, kind, window, msg, wp, lp, uint32_t(payload.size())}) put32(&b, v);
    b.insert(b.end(), payload.begin(), payload.end());
    uint8_t head[16];
    bool ok = write_all(fd, b) && read_all(fd, head, sizeof head);
    if (ok) {
        reply->status = uint32_t(get(head, 4));
        reply->result = int64_t(get(head + 4, 8));
        const uint32_t len = uint32_t(get(head + 12, 4));
        ok = len <= kMaxPayload;
        if (ok) {
            reply->payload.resize(len);
            ok = !len || read_all(fd, reply->payload.data(), len);
        }
    }
    ::close(fd);
    return ok;
}

std::vector<uint8_t> block_bytes(HGLOBAL h) {
    const size_t n = GlobalSize(h);
    std::vector<uint8_t> b(n);
    if (void* p = n ? GlobalLock(h) : nullptr) {
        std::memcpy(b.data(), p, n);
        GlobalUnlock(h);
    } else {
        b.clear();
    }
    return b;
}

bool forward(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool wait, LRESULT* result) {
    auto it = g_proxies.find(handle_id(hwnd));
    if (it == g_proxies.end()) return false;
    *result = 0;
    std::vector<uint8_t> payload;
    HGLOBAL block = nullptr;
    if (msg == WM_QXEVENTBLOCK) {
        block = reinterpret_cast<HGLOBAL>(wp);
        payload = block_bytes(block);
        if (payload.empty()) return true;
    }
    Reply reply;
    if (!request(it->second.socket, wait ? kSend : kPost, it->second.window, msg, uint32_t(wp), uint32_t(lp), payload,
                 &reply) ||
        reply.status != kDone)
        return true;
    if (!wait) {
        if (block) GlobalFree(block);  // the receiver has the block now
        *result = TRUE;
        return true;
    }
    if (block && reply.payload.size() == payload.size())
        if (void* p = GlobalLock(block)) {
            std::memcpy(p, reply.payload.data(), payload.size());
            GlobalUnlock(block);
        }
    *result = LRESULT(reply.result);
    return true;
}

std::vector<uint8_t> window_list() {
    std::vector<uint8_t> b;
    std::vector<HWND> tops;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w && tops.size() < kMaxWindows; w = GetWindow(w, GW_HWNDNEXT))
        tops.push_back(w);
    put32(&b, uint32_t(tops.size()));
    for (HWND w : tops) {
        char cls[kMaxText + 1] = {}, title[kMaxText + 1] = {};
        GetClassName(w, cls, sizeof cls);
        GetWindowText(w, title, sizeof title);
        put32(&b, uint32_t(handle_id(w)));
        for (const char* s : {cls, title}) {
            const size_t n = strnlen(s, kMaxText);
            put16(&b, uint16_t(n));
            b.insert(b.end(), s, s + n);
        }
    }
    return b;
}

// Serves one connection.
void serve(int fd) {
    uint8_t head[28];
    if (!same_user(fd) || !read_all(fd, head, sizeof head) || get(head, 4) != kMagic) return;
    const uint32_t kind = uint32_t(get(head + 4, 4)), window = uint32_t(get(head + 8, 4));
    const UINT msg = UINT(get(head + 12, 4));
    const uint32_t wp = uint32_t(get(head + 16, 4)), lp = uint32_t(get(head + 20, 4));
    const uint32_t len = uint32_t(get(head + 24, 4));
    if (len > kMaxPayload) return;
    std::vector<uint8_t> payload(len);
    if (len && !read_all(fd, payload.data(), len)) return;
    uint32_t status = kDone;
    int64_t result = 0;
    std::vector<uint8_t> out;
    HWND target = handle_from_id<HWND>(window);
    if (kind == kList) {
        out = window_list();
    } else if ((kind != kSend && kind != kPost) || !IsWindow(target) ||
               (GetWindowLong(target, GWL_STYLE) & WS_CHILD) || (msg == WM_QXEVENTBLOCK && payload.empty())) {
        status = kind == kSend || kind == kPost ? kNoWindow : kRefused;
    } else {
        HGLOBAL block = nullptr;
        if (msg == WM_QXEVENTBLOCK) {
            block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, len);
            void* p = block ? GlobalLock(block) : nullptr;
            if (!p) {
                if (block) GlobalFree(block);
                status = kRefused;
            } else {
                std::memcpy(p, payload.data(), len);
                GlobalUnlock(block);
            }
        }
        if (status == kDone) {
            const WPARAM w = block ? reinterpret_cast<WPARAM>(block) : WPARAM(wp);
            if (kind == kSend) {
                result = int64_t(SendMessage(target, msg, w, LPARAM(lp)));
                if (block) {
                    out = block_bytes(block);
                    out.resize(len);
                    GlobalFree(block);
                }
            } else if (!PostMessage(target, msg, w, LPARAM(lp))) {
                if (block) GlobalFree(block);
                status = kNoWindow;
            }
        }
    }
    std::vector<uint8_t> reply;
    put32(&reply, status);
    put32(&reply, uint32_t(uint64_t(result)));
    put32(&reply, uint32_t(uint64_t(result) >> 32));
    put32(&reply, uint32_t(out.size()));
    reply.insert(reply.end(), out.begin(), out.end());
    write_all(fd, reply);
}

// The message loop's wait: serves a connection that arrives in time.
bool serve_waiting(int timeout_ms) {
    if (g_listen < 0 || !wait_fd(g_listen, POLLIN, timeout_ms)) return false;
    const int fd = ::accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    serve(fd);
    ::close(fd);
    return true;
}

void attach(bool listening) {
    usr::ExternalSource s;
    s.forward = forward;
    s.wait = listening ? serve_waiting : nullptr;
    if (listening) s.fd = [] { return g_listen; };
    usr::set_external_source(s);
}

struct Attach {
    Attach() { attach(false); }
};
Attach g_attach;

}  // namespace

std::string folder() {
    const std::string base = runtime_dir();
    return base.empty() ? std::string() : base + "/ipc";
}

bool listen() {
    if (g_listen >= 0) return true;
    const std::string dir = folder();
    if (dir.empty() || !own_folder(dir)) return false;
    const std::string path = dir + "/" + std::to_string(::getpid()) + ".sock";
    sockaddr_un a;
    if (!socket_address(path, &a)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    g_listen = fd;
    g_path = path;
    attach(true);
    return true;
}

void stop() {
    if (g_listen < 0) return;
    ::close(g_listen);
    ::unlink(g_path.c_str());
    g_listen = -1;
    attach(false);
}

HWND find_window(const char* cls, const char* title) {
    if (!cls) return nullptr;
    const std::string dir = folder();
    struct stat st;
    if (dir.empty() || ::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077))
        return nullptr;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return nullptr;
    std::vector<std::string> sockets;
    const std::string own = std::to_string(::getpid()) + ".sock";
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0 && name != own)
            sockets.push_back(dir + "/" + name);
    }
    ::closedir(d);
    for (const std::string& path : sockets) {
        Reply reply;
        if (!request(path, kList, 0, 0, 0, 0, {}, &reply) || reply.status != kDone) continue;
        const std::vector<uint8_t>& b = reply.payload;
        size_t at = 4;
        if (b.size() < 4) continue;
        const uint32_t count = uint32_t(get(b.data(), 4));
        for (uint32_t i = 0; i < count && i < kMaxWindows; ++i) {
            std::string text[2];
            if (at + 4 > b.size()) break;
            const uint32_t id = uint32_t(get(&b[at], 4));
            at += 4;
            bool ok = true;
            for (std::string& t : text) {
                if (at + 2 > b.size()) {
                    ok = false;
                    break;
                }
                const size_t n = size_t(get(&b[at], 2));
                at += 2;
                if (n > kMaxText || at + n > b.size()) {
                    ok = false;
                    break;
                }
                t.assign(reinterpret_cast<const char*>(&b[at]), n);
                at += n;
            }
            if (!ok) break;
            if (::strcasecmp(text[0].c_str(), cls) != 0 || (title && text[1] != title)) continue;
            for (const auto& [proxy, remote] : g_proxies)
                if (remote.socket == path && remote.window == id) return handle_from_id<HWND>(proxy);
            const uintptr_t proxy = g_next_proxy++;
            g_proxies[proxy] = Remote{path, id};
            return handle_from_id<HWND>(proxy);
        }
    }
    return nullptr;
}

bool is_remote(HWND window) {
    return g_proxies.count(handle_id(window)) != 0;
}

}  // namespace qxplat::ipc
