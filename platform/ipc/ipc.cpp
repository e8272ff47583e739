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
//
// DDE (kind 4): window is the target's id (0: every top-level window, for
// WM_DDE_INITIATE), wParam the sender's window id; the payload holds the two
// parts of lParam, each as a tag byte and its value: 0 a number (4), 1 an
// atom (name: 2 + bytes, at most 255), 2 a block (4 + bytes; made a local
// GMEM_DDESHARE block on arrival), 3 a handle of the receiver's own (4, the
// commands block an ACK gives back). A sender is known by its credentials'
// process id: its socket is "<pid>.sock" beside ours.
// Watch (kind 5): the connection stays open while both copies run; its end
// tells the other copy that this one is gone, and every conversation with it
// gets WM_DDE_TERMINATE.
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
#include <set>
#include <string>
#include <vector>

#include "../user/user_impl.h"
#include "qxplat/atom.h"
#include "qxplat/dde.h"
#include "qxplat/globalmem.h"
#include "qxplat/kernel.h"
#include "qxplat/user.h"

namespace qxplat::ipc {

namespace {

constexpr uint32_t kMagic = 0x50495851;  // "QXIP"
enum : uint32_t { kSend = 1, kPost = 2, kList = 3, kDde = 4, kWatch = 5 };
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
pid_t g_listen_pid = 0;
bool g_wait_idle = true;  // with nothing else to come, wait for other copies
std::string g_path;
std::map<uintptr_t, Remote> g_proxies;
uintptr_t g_next_proxy = kFirstProxy;
// DDE: our watch connection to each copy we talk with, the watch
// connections other copies keep to us, the conversations (local window,
// proxy of the partner) and the commands blocks received (our copy -> the
// sender's handle), given back with their ACK.
std::map<std::string, int> g_watching;
std::vector<int> g_watched;
std::set<std::pair<uintptr_t, uintptr_t>> g_pairs;
std::map<uintptr_t, uint32_t> g_commands;
// Our commands blocks carried to another copy, awaiting their ACK.
std::set<uint32_t> g_commands_out;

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
bool same_user(int fd, pid_t* pid = nullptr) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) return false;
    if (pid) *pid = cred.pid;
    return true;
}

// The folder exists, is a folder of this user's own and nobody else's.
bool own_folder(const std::string& dir) {
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (::lstat(dir.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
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
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // Nobody listens any more: the copy ended without removing its socket.
        if (errno == ECONNREFUSED) ::unlink(path.c_str());
        ::close(fd);
        return -1;
    }
    if (!same_user(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool serve(int fd);

// Waits for the reply on fd, serving other copies meanwhile (a copy we wait
// on may send to us before it answers, as a DDE server acknowledges an
// initiate).
bool wait_reply(int fd) {
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {g_listen, POLLIN, 0}};
        int r;
        do r = ::poll(p, g_listen >= 0 ? 2 : 1, kTimeoutMs);
        while (r < 0 && errno == EINTR);
        if (r <= 0) return false;
        if (p[0].revents) return true;
        if (p[1].revents & POLLIN) {
            const int in = ::accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (in >= 0 && !serve(in)) ::close(in);
        }
    }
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
    bool ok = write_all(fd, b) && wait_reply(fd) && read_all(fd, head, sizeof head);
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

bool forward_dde(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool wait, LRESULT* result);

bool forward(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool wait, LRESULT* result) {
    if (msg >= WM_DDE_FIRST && msg <= WM_DDE_LAST) return forward_dde(hwnd, msg, wp, lp, wait, result);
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


// ---- DDE ----

enum : uint8_t { kNumber = 0, kAtom = 1, kBlock = 2, kOwnHandle = 3 };

HWND proxy_for(const std::string& path, uint32_t id) {
    for (const auto& [proxy, remote] : g_proxies)
        if (remote.socket == path && remote.window == id) return handle_from_id<HWND>(proxy);
    const uintptr_t proxy = g_next_proxy++;
    g_proxies[proxy] = Remote{path, id};
    return handle_from_id<HWND>(proxy);
}

// Keeps a watch connection to the copy at path (once).
void watch(const std::string& path) {
    if (g_watching.count(path)) return;
    const int fd = connect_to(path);
    if (fd < 0) return;
    std::vector<uint8_t> b;
    for (uint32_t v : {kMagic, uint32_t(kWatch), 0u, 0u, 0u, 0u, 0u}) put32(&b, v);
    if (!write_all(fd, b)) {
        ::close(fd);
        return;
    }
    g_watching[path] = fd;
}

// The copy at path is gone: its conversations end.
void partner_gone(const std::string& path) {
    auto w = g_watching.find(path);
    if (w != g_watching.end()) {
        ::close(w->second);
        g_watching.erase(w);
    }
    for (auto it = g_pairs.begin(); it != g_pairs.end();) {
        auto proxy = g_proxies.find(it->second);
        if (proxy == g_proxies.end() || proxy->second.socket != path) {
            ++it;
            continue;
        }
        const HWND local = handle_from_id<HWND>(it->first);
        if (IsWindow(local)) PostMessage(local, WM_DDE_TERMINATE, WPARAM(it->second), 0);
        it = g_pairs.erase(it);
    }
}

// Looks at the watch connections without waiting.
void check_watches() {
    for (auto it = g_watched.begin(); it != g_watched.end();) {
        pollfd p{*it, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && p.revents) {
            ::close(*it);
            it = g_watched.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<std::string> gone;
    for (const auto& [path, fd] : g_watching) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && p.revents) gone.push_back(path);
    }
    for (const std::string& path : gone) partner_gone(path);
}

// The kinds of lParam's two parts of a DDE message. sent: the message is
// sent, not posted (an ACK sent answers an initiate).
void part_kinds(UINT msg, bool sent, uintptr_t high, uint8_t kinds[2]) {
    kinds[0] = kinds[1] = kNumber;
    switch (msg) {
        case WM_DDE_INITIATE: kinds[0] = kinds[1] = kAtom; break;
        case WM_DDE_ACK:
            kinds[0] = uint8_t(sent ? kAtom : kNumber);
            kinds[1] = uint8_t(!sent && g_commands.count(high) ? kOwnHandle : kAtom);
            break;
        case WM_DDE_DATA:
        case WM_DDE_POKE:
        case WM_DDE_ADVISE: kinds[0] = kBlock; kinds[1] = kAtom; break;
        case WM_DDE_REQUEST:
        case WM_DDE_UNADVISE: kinds[1] = kAtom; break;
        case WM_DDE_EXECUTE: kinds[1] = kBlock; break;
        default: break;
    }
}

bool encode_dde(UINT msg, bool sent, LPARAM lp, std::vector<uint8_t>* out) {
    const uintptr_t parts[2] = {DDELow(lp), DDEHigh(lp)};
    uint8_t kinds[2];
    part_kinds(msg, sent, parts[1], kinds);
    for (int i = 0; i < 2; ++i) {
        uint8_t kind = parts[i] ? kinds[i] : uint8_t(kNumber);
        if (kind == kAtom) {
            char name[kMaxText + 1] = {};
            const uint32_t n = GlobalGetAtomName(ATOM(parts[i]), name, sizeof name);
            if (!n) kind = kNumber;
            else {
                out->push_back(kAtom);
                put16(out, uint16_t(n));
                out->insert(out->end(), name, name + n);
                continue;
            }
        }
        if (kind == kBlock) {
            const std::vector<uint8_t> bytes = block_bytes(handle_from_id<HGLOBAL>(parts[i]));
            if (bytes.empty()) return false;
            out->push_back(kBlock);
            put32(out, uint32_t(parts[i]));
            put32(out, uint32_t(bytes.size()));
            out->insert(out->end(), bytes.begin(), bytes.end());
            continue;
        }
        if (kind == kOwnHandle) {
            out->push_back(kOwnHandle);
            put32(out, g_commands[parts[i]]);
            continue;
        }
        out->push_back(kNumber);
        put32(out, uint32_t(parts[i]));
    }
    return true;
}

// What the sender does with its own atoms and blocks once the message was
// carried: the receiver has copies of its own.
void after_carried(UINT msg, bool sent, LPARAM lp) {
    const uintptr_t parts[2] = {DDELow(lp), DDEHigh(lp)};
    uint8_t kinds[2];
    part_kinds(msg, sent, parts[1], kinds);
    if (msg == WM_DDE_INITIATE) return;  // the initiator deletes its atoms
    for (int i = 0; i < 2; ++i) {
        if (!parts[i]) continue;
        if (kinds[i] == kAtom) {
            GlobalDeleteAtom(ATOM(parts[i]));
        } else if (kinds[i] == kOwnHandle) {
            GlobalFree(handle_from_id<HGLOBAL>(parts[i]));
            g_commands.erase(parts[i]);
        } else if (kinds[i] == kBlock && msg != WM_DDE_EXECUTE) {
            // A block without the release bit stays the sender's.
            const HGLOBAL h = handle_from_id<HGLOBAL>(parts[i]);
            bool release = msg == WM_DDE_ADVISE;
            if (const auto* p = static_cast<const uint8_t*>(GlobalLock(h))) {
                release = release || (GlobalSize(h) >= 2 && (p[0] | p[1] << 8) & DDE_FRELEASE);
                GlobalUnlock(h);
            }
            if (release) GlobalFree(h);
        }
    }
}

// Undoes what decode_dde made when the message could not be delivered.
void discard_parts(const uintptr_t parts[2], const uint8_t kinds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (kinds[i] == kAtom && parts[i]) GlobalDeleteAtom(ATOM(parts[i]));
        if (kinds[i] == kBlock && parts[i]) {
            g_commands.erase(parts[i]);
            GlobalFree(handle_from_id<HGLOBAL>(parts[i]));
        }
    }
}

// Makes local atoms and blocks of a DDE payload; false when it is malformed.
bool decode_dde(UINT msg, const std::vector<uint8_t>& b, uintptr_t parts[2], uint8_t kinds[2]) {
    size_t at = 0;
    parts[0] = parts[1] = 0;
    kinds[0] = kinds[1] = kNumber;
    for (int i = 0; i < 2; ++i) {
        if (at + 1 > b.size()) break;
        const uint8_t kind = b[at++];
        kinds[i] = kind;
        if (kind == kAtom) {
            if (at + 2 > b.size()) break;
            const size_t n = size_t(get(&b[at], 2));
            at += 2;
            if (!n || n > kMaxText || at + n > b.size()) break;
            const std::string name(reinterpret_cast<const char*>(&b[at]), n);
            at += n;
            parts[i] = GlobalAddAtom(name.c_str());
            if (!parts[i]) break;
        } else if (kind == kBlock) {
            if (at + 8 > b.size()) break;
            const uint32_t original = uint32_t(get(&b[at], 4));
            const size_t n = size_t(get(&b[at + 4], 4));
            at += 8;
            if (!n || n > b.size() - at) break;
            const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
            void* p = h ? GlobalLock(h) : nullptr;
            if (!p) {
                if (h) GlobalFree(h);
                break;
            }
            std::memcpy(p, &b[at], n);
            // The copy is the receiver's: it releases it whatever the sender keeps.
            if ((msg == WM_DDE_DATA || msg == WM_DDE_POKE) && n >= 2)
                static_cast<uint8_t*>(p)[1] |= uint8_t(DDE_FRELEASE >> 8);
            GlobalUnlock(h);
            at += n;
            parts[i] = handle_id(h);
            if (msg == WM_DDE_EXECUTE) g_commands[parts[i]] = original;
        } else if (kind == kNumber || kind == kOwnHandle) {
            if (at + 4 > b.size()) break;
            parts[i] = uintptr_t(get(&b[at], 4));
            at += 4;
            if (kind == kOwnHandle) {
                // Only a commands block we sent may come back.
                if (msg != WM_DDE_ACK || !g_commands_out.erase(uint32_t(parts[i]))) break;
                kinds[i] = kNumber;  // ours: nothing to undo
            }
        } else {
            break;
        }
        if (i == 1) {
            if (at == b.size()) return true;
            break;
        }
    }
    discard_parts(parts, kinds);
    return false;
}

// Carries a DDE message to another copy's window (window 0: every top-level
// window there).
bool carry_dde(const std::string& path, uint32_t window, HWND from, UINT msg, LPARAM lp, bool wait,
               LRESULT* result) {
    std::vector<uint8_t> payload;
    if (!encode_dde(msg, wait, lp, &payload)) return false;
    Reply reply;
    if (!request(path, kDde | (wait ? 0x100u : 0u), window, msg, uint32_t(handle_id(from)), 0, payload, &reply) ||
        reply.status != kDone)
        return false;
    *result = LRESULT(reply.result);
    return true;
}

std::vector<std::string> live_sockets() {
    std::vector<std::string> sockets;
    const std::string dir = folder();
    struct stat st;
    if (dir.empty() || ::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077))
        return sockets;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return sockets;
    const std::string own = std::to_string(::getpid()) + ".sock";
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0 && name != own)
            sockets.push_back(dir + "/" + name);
    }
    ::closedir(d);
    return sockets;
}

// A DDE message to a remote window, or an initiate to every other copy.
bool forward_dde(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool wait, LRESULT* result) {
    const HWND from = handle_from_id<HWND>(wp);
    if (hwnd == HWND_BROADCAST) {
        if (msg != WM_DDE_INITIATE || g_listen < 0) return false;
        for (const std::string& path : live_sockets()) {
            LRESULT ignored = 0;
            carry_dde(path, 0, from, msg, lp, true, &ignored);
        }
        return true;
    }
    auto it = g_proxies.find(handle_id(hwnd));
    if (it == g_proxies.end()) return false;
    *result = 0;
    const Remote remote = it->second;
    watch(remote.socket);
    if (!carry_dde(remote.socket, remote.window, from, msg, lp, wait, result)) return true;  // not carried
    g_pairs.insert({handle_id(from), handle_id(hwnd)});
    if (msg == WM_DDE_EXECUTE) g_commands_out.insert(uint32_t(DDEHigh(lp)));
    after_carried(msg, wait, lp);
    if (!wait) *result = TRUE;
    return true;
}

// Delivers a DDE message from the copy with process id pid.
uint32_t deliver_dde(pid_t pid, bool sent, uint32_t window, UINT msg, uint32_t from,
                     const std::vector<uint8_t>& payload, int64_t* result) {
    if (msg < WM_DDE_FIRST || msg > WM_DDE_LAST || (msg == WM_DDE_INITIATE) != (window == 0)) return kRefused;
    const std::string path = folder() + "/" + std::to_string(pid) + ".sock";
    uintptr_t parts[2];
    uint8_t kinds[2];
    if (!decode_dde(msg, payload, parts, kinds)) return kRefused;
    const HWND sender = proxy_for(path, from);
    const LPARAM lp = PackDDElParam(parts[0], parts[1]);
    if (window == 0) {
        std::vector<HWND> tops;
        for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) tops.push_back(w);
        ++usr::g_outside_sends;
        for (HWND w : tops)
            if (IsWindow(w)) SendMessage(w, msg, WPARAM(handle_id(sender)), lp);
        --usr::g_outside_sends;
        discard_parts(parts, kinds);
        return kDone;
    }
    const HWND target = handle_from_id<HWND>(window);
    if (!IsWindow(target) || (GetWindowLong(target, GWL_STYLE) & WS_CHILD)) {
        discard_parts(parts, kinds);
        return kNoWindow;
    }
    watch(path);
    if (msg == WM_DDE_TERMINATE) g_pairs.erase({window, handle_id(sender)});
    else g_pairs.insert({window, handle_id(sender)});
    if (sent) {
        ++usr::g_outside_sends;
        *result = int64_t(SendMessage(target, msg, WPARAM(handle_id(sender)), lp));
        --usr::g_outside_sends;
    } else if (!PostMessage(target, msg, WPARAM(handle_id(sender)), lp)) {
        discard_parts(parts, kinds);
        return kNoWindow;
    }
    return kDone;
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

// Serves one connection; true when it keeps the connection (a watch).
bool serve(int fd) {
    uint8_t head[28];
    pid_t pid = 0;
    if (!same_user(fd, &pid) || !read_all(fd, head, sizeof head) || get(head, 4) != kMagic) return false;
    const uint32_t kind = uint32_t(get(head + 4, 4)), window = uint32_t(get(head + 8, 4));
    if (kind == kWatch) {
        g_watched.push_back(fd);
        return true;
    }
    const UINT msg = UINT(get(head + 12, 4));
    const uint32_t wp = uint32_t(get(head + 16, 4)), lp = uint32_t(get(head + 20, 4));
    const uint32_t len = uint32_t(get(head + 24, 4));
    if (len > kMaxPayload) return false;
    std::vector<uint8_t> payload(len);
    if (len && !read_all(fd, payload.data(), len)) return false;
    uint32_t status = kDone;
    int64_t result = 0;
    std::vector<uint8_t> out;
    HWND target = handle_from_id<HWND>(window);
    if (kind == kList) {
        out = window_list();
    } else if ((kind & 0xFF) == kDde) {
        status = deliver_dde(pid, (kind & 0x100) != 0, window, msg, wp, payload, &result);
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
    return false;
}

// The message loop's wait: serves a connection that arrives in time.
// A watch that ends counts as something served (its partners' terminates).
bool serve_waiting(int timeout_ms) {
    if (g_listen < 0) return false;
    if (timeout_ms < 0 && !g_wait_idle && g_pairs.empty()) timeout_ms = 0;
    std::vector<pollfd> p{{g_listen, POLLIN, 0}};
    for (int fd : g_watched) p.push_back({fd, POLLIN, 0});
    for (const auto& [path, fd] : g_watching) p.push_back({fd, POLLIN, 0});
    // A signal that asks for the end wakes the wait as well.
    const int end = usr::end_fd();
    if (end >= 0) p.push_back({end, POLLIN, 0});
    const size_t own = end >= 0 ? p.size() - 1 : p.size();
    int r;
    do r = ::poll(p.data(), p.size(), timeout_ms);
    while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    if (end >= 0 && p.back().revents) return true;
    p.resize(own);
    if (p.size() > 1) check_watches();
    if (!(p[0].revents & POLLIN)) return true;
    const int fd = ::accept4(g_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return true;
    if (!serve(fd)) ::close(fd);
    return true;
}

void attach(bool listening) {
    usr::ExternalSource s;
    s.forward = forward;
    s.wait = listening ? serve_waiting : nullptr;
    if (listening)
        s.fds = [](std::vector<int>* out) {
            out->push_back(g_listen);
            for (int fd : g_watched) out->push_back(fd);
            for (const auto& [path, fd] : g_watching) out->push_back(fd);
        };
    usr::set_external_source(s);
}

struct Attach {
    Attach() { attach(false); }
};
Attach g_attach;

// A forked process does not answer for its parent: what it inherited is
// closed, the parent's socket left in place.
void forget_inherited() {
    if (g_listen < 0 || g_listen_pid == ::getpid()) return;
    ::close(g_listen);
    g_listen = -1;
    for (const auto& [path, fd] : g_watching) ::close(fd);
    for (int fd : g_watched) ::close(fd);
    g_watching.clear();
    g_watched.clear();
    g_pairs.clear();
    g_proxies.clear();
    attach(false);
}

}  // namespace

std::string folder() {
    const std::string base = runtime_dir();
    return base.empty() ? std::string() : base + "/ipc";
}

bool listen(bool wait_idle) {
    forget_inherited();
    g_wait_idle = wait_idle;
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
    g_listen_pid = ::getpid();
    g_path = path;
    attach(true);
    return true;
}

void stop() {
    forget_inherited();
    for (const auto& [path, fd] : g_watching) ::close(fd);
    for (int fd : g_watched) ::close(fd);
    g_watching.clear();
    g_watched.clear();
    g_pairs.clear();
    if (g_listen < 0) return;
    ::close(g_listen);
    ::unlink(g_path.c_str());
    g_listen = -1;
    attach(false);
}

HWND find_window(const char* cls, const char* title) {
    if (!cls) return nullptr;
    const std::vector<std::string> sockets = live_sockets();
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
            return proxy_for(path, id);
        }
    }
    return nullptr;
}

bool is_remote(HWND window) {
    return g_proxies.count(handle_id(window)) != 0;
}

}  // namespace qxplat::ipc
