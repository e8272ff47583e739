// DDE messages between two running copies: a server copy answers initiates,
// requests and executes; the test process is the client.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "forked_copy.h"
#include "qxplat/atom.h"
#include "qxplat/dde.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/ipc.h"
#include "qxplat/user.h"
#include "testsupport.h"

namespace {

using namespace qxplat;

constexpr UINT kQuit = WM_USER + 1;

// Reads a global atom's name into a 256-byte buffer; b starts empty so the result is "" if the
// call writes nothing.
std::string atom_name(uintptr_t a) {
    char b[256] = "";
    GlobalGetAtomName(ATOM(a), b, sizeof b);
    return b;
}

// Builds a shareable DDE block: the 16-bit flags, then the CF_TEXT format, each low byte first,
// then the text with its NUL at DDE_DATA_AT; "ITEM" needs DDE_DATA_AT + 5 bytes.
HGLOBAL text_block(WORD flags, const char* text) {
    const size_t n = std::strlen(text) + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, DDE_DATA_AT + n);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    p[0] = uint8_t(flags);
    p[1] = uint8_t(flags >> 8);
    p[2] = uint8_t(CF_TEXT);
    p[3] = 0;
    std::memcpy(p + DDE_DATA_AT, text, n);
    GlobalUnlock(h);
    return h;
}

// The server copy's conversation window: answers a request with the item's
// name in upper case, an execute with status 0x8000 (or 33 for "BAD").
LRESULT server_conv(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // wParam carries the sender's window id; each reply goes back to it with this conversation
    // window's id as its own wParam.
    const HWND partner = handle_from_id<HWND>(wp);
    switch (m) {
        case WM_DDE_REQUEST: {
            // The request's item atom is reused as the reply's item, and the text is its name
            // upper-cased, so "item" comes back as "ITEM"; DDE_FRELEASE leaves freeing the block
            // to the receiver.
            std::string item = atom_name(DDEHigh(lp));
            for (char& c : item) c = char(std::toupper(c));
            PostMessage(partner, WM_DDE_DATA, WPARAM(handle_id(w)),
                        PackDDElParam(handle_id(text_block(DDE_FRELEASE | DDE_FRESPONSE, item.c_str())), DDEHigh(lp)));
            return 0;
        }
        case WM_DDE_EXECUTE: {
            const HGLOBAL h = handle_from_id<HGLOBAL>(DDEHigh(lp));
            const char* p = static_cast<const char*>(GlobalLock(h));
            // A block that cannot be locked does not count as "BAD" and gets DDE_FACK.
            const WORD status = p && std::strcmp(p, "BAD") == 0 ? 33 : DDE_FACK;
            GlobalUnlock(h);
            // The ack returns the commands block's id unchanged, so the client can tell which
            // block it answers.
            PostMessage(partner, WM_DDE_ACK, WPARAM(handle_id(w)), PackDDElParam(status, DDEHigh(lp)));
            return 0;
        }
        case WM_DDE_TERMINATE:
            // Answers the client's terminate with its own, then destroys this window, so each
            // conversation window serves one conversation.
            PostMessage(partner, WM_DDE_TERMINATE, WPARAM(handle_id(w)), 0);
            DestroyWindow(w);
            return 0;
        default:
            return DefWindowProc(w, m, wp, lp);
    }
}

// The server copy's main window: answers initiates for "SRV".
LRESULT server_main(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kQuit) {
        PostQuitMessage(0);
        return 0;
    }
    if (m != WM_DDE_INITIATE) return DefWindowProc(w, m, wp, lp);
    // Initiates for any other application get no ack, which leaves the client's partner null.
    if (atom_name(DDELow(lp)) != "SRV") return 0;
    // Each accepted initiate gets a new conversation window, and its handle rather than the main
    // window's goes in the ack, so later messages reach server_conv.
    HWND conv = CreateWindow("QXTESTCONV", "conv", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr);
    // Sent rather than posted, so the ack reaches the client while its broadcast is still running;
    // the two atoms are new ones, which the client deletes.
    SendMessage(handle_from_id<HWND>(wp), WM_DDE_ACK, WPARAM(handle_id(conv)),
                PackDDElParam(GlobalAddAtom("SRV"), GlobalAddAtom(atom_name(DDEHigh(lp)).c_str())));
    return 0;
}

// What the client window saw.
struct Seen {
    HWND partner = nullptr;
    std::string app, topic, data;
    WORD status = 0;
    // Raw high part of the last ack not taken as an initiate answer; for an execute, the id of its
    // commands block.
    uintptr_t commands = 0;
    int acks = 0, datas = 0, terminates = 0;
} g_seen;

LRESULT client_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_DDE_ACK:
            // Only the first ack received inside a SendMessage is taken as the initiate answer;
            // every later or posted ack is counted as an execute reply.
            if (!g_seen.partner && InSendMessage()) {
                g_seen.partner = handle_from_id<HWND>(wp);
                g_seen.app = atom_name(DDELow(lp));
                g_seen.topic = atom_name(DDEHigh(lp));
                // The receiver of an initiate ack owns its atoms; the first test checks this by
                // finding no "SRV" atom afterwards.
                GlobalDeleteAtom(ATOM(DDELow(lp)));
                GlobalDeleteAtom(ATOM(DDEHigh(lp)));
            } else {
                ++g_seen.acks;
                g_seen.status = WORD(DDELow(lp));
                g_seen.commands = DDEHigh(lp);
            }
            return 0;
        case WM_DDE_DATA: {
            ++g_seen.datas;
            const HGLOBAL h = handle_from_id<HGLOBAL>(DDELow(lp));
            const char* p = static_cast<const char*>(GlobalLock(h));
            // The text starts DDE_DATA_AT bytes in; a block that cannot be locked yields empty
            // data.
            g_seen.data = p ? p + DDE_DATA_AT : "";
            GlobalUnlock(h);
            // The block came with DDE_FRELEASE, so the client frees it along with the item atom.
            GlobalFree(h);
            GlobalDeleteAtom(ATOM(DDEHigh(lp)));
            return 0;
        }
        case WM_DDE_TERMINATE:
            ++g_seen.terminates;
            return 0;
        default:
            return DefWindowProc(w, m, wp, lp);
    }
}

void register_class(const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

class DdeTransport : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        char base[] = "/tmp/qxddeXXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        base_ = base;
        // Set before the copy starts, so the copy created below sees the same value.
        setenv("QX_RUNTIME_DIR", base, 1);
        headless::reset();
        server_ = std::make_unique<qxtest::Copy>([](qxtest::Channel& ch) {
            headless::reset();
            register_class("QXTESTSRV", server_main);
            register_class("QXTESTCONV", server_conv);
            CreateWindow("QXTESTSRV", "Server", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, 0, nullptr);
            ch.send(ipc::listen() ? 1 : 0);
            MSG m;
            while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
            ipc::stop();
        });
        // Waits until the copy reports that it is listening, so the client's initiates can reach
        // it.
        ASSERT_EQ(server_->recv(), 1u);
        ASSERT_TRUE(ipc::listen());
        g_seen = Seen{};
        register_class("QXTESTCLIENT", client_proc);
        client_ = CreateWindow("QXTESTCLIENT", "Client", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr);
    }
    void TearDown() override {
        // Ends the copy first, then this process's listener, then removes the folder both used.
        server_.reset();
        ipc::stop();
        headless::reset();
        unsetenv("QX_RUNTIME_DIR");
        std::filesystem::remove_all(base_);
        TempDirTest::TearDown();
    }
    void initiate(const char* app, const char* topic) {
        const ATOM a = GlobalAddAtom(app), t = GlobalAddAtom(topic);
        // Broadcast with SendMessage, so every answer has arrived by the time it returns and the
        // atoms can be deleted; the sender keeps ownership of initiate atoms.
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, WPARAM(handle_id(client_)), PackDDElParam(a, t));
        GlobalDeleteAtom(a);
        GlobalDeleteAtom(t);
    }
    // Lets messages through until the condition holds.
    template <typename F>
    void pump_until(F done) {
        // The condition is checked before each GetMessage, so the loop never blocks once it is
        // already met; a quit message also ends it.
        MSG m;
        while (!done() && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    }
    std::string base_;
    std::unique_ptr<qxtest::Copy> server_;
    HWND client_ = nullptr;
};

TEST_F(DdeTransport, AnInitiateIsAcknowledgedDuringTheBroadcast) {
    initiate("NOBODY", "System");
    EXPECT_EQ(g_seen.partner, nullptr);
    initiate("SRV", "Topic");
    ASSERT_NE(g_seen.partner, nullptr);
    EXPECT_TRUE(ipc::is_remote(g_seen.partner));
    EXPECT_EQ(g_seen.app, "SRV");
    EXPECT_EQ(g_seen.topic, "Topic");
    EXPECT_EQ(GlobalFindAtom("SRV"), 0);  // the client deleted what it was given
}

TEST_F(DdeTransport, ARequestIsAnsweredWithABlockOfTheClientsOwn) {
    initiate("SRV", "Topic");
    ASSERT_NE(g_seen.partner, nullptr);
    ASSERT_TRUE(PostMessage(g_seen.partner, WM_DDE_REQUEST, WPARAM(handle_id(client_)),
                            PackDDElParam(CF_TEXT, GlobalAddAtom("item"))));
    EXPECT_EQ(GlobalFindAtom("item"), 0);  // carried: the receiver has its own
    // The data is posted back, so it only arrives while messages are pumped.
    pump_until([] { return g_seen.datas > 0; });
    EXPECT_EQ(g_seen.data, "ITEM");
}

TEST_F(DdeTransport, AnExecuteAcknowledgementGivesBackTheCommandsBlock) {
    initiate("SRV", "Topic");
    ASSERT_NE(g_seen.partner, nullptr);
    for (const char* text : {"GOOD", "BAD"}) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::strlen(text) + 1);
        std::strcpy(static_cast<char*>(GlobalLock(h)), text);
        GlobalUnlock(h);
        // Taken on each pass, so each wait ends on that text's own ack.
        const int before = g_seen.acks;
        ASSERT_TRUE(PostMessage(g_seen.partner, WM_DDE_EXECUTE, WPARAM(handle_id(client_)),
                                PackDDElParam(0, handle_id(h))));
        EXPECT_TRUE(IsGlobalHandle(h));  // the client frees it on the acknowledgement
        pump_until([&] { return g_seen.acks > before; });
        EXPECT_EQ(g_seen.commands, handle_id(h));
        EXPECT_EQ(g_seen.status, std::strcmp(text, "BAD") == 0 ? 33 : DDE_FACK);
        GlobalFree(h);
    }
}

TEST_F(DdeTransport, APartnerThatEndsTerminatesItsConversations) {
    initiate("SRV", "Topic");
    const HWND partner = g_seen.partner;
    ASSERT_NE(partner, nullptr);
    ASSERT_TRUE(PostMessage(partner, WM_DDE_REQUEST, WPARAM(handle_id(client_)),
                            PackDDElParam(CF_TEXT, GlobalAddAtom("x"))));
    // Waits for a full request round trip, so the conversation is live before the copy is ended.
    pump_until([] { return g_seen.datas > 0; });
    server_->kill9();
    server_.reset();
    // After the copy is gone, the client must still receive exactly one terminate for its
    // conversation.
    pump_until([] { return g_seen.terminates > 0; });
    EXPECT_EQ(g_seen.terminates, 1);
    // Posting to the gone window fails and leaves the block with the sender.
    const HGLOBAL h = text_block(DDE_FRELEASE, "data");
    EXPECT_FALSE(PostMessage(partner, WM_DDE_POKE, WPARAM(handle_id(client_)),
                             PackDDElParam(handle_id(h), GlobalAddAtom("x"))));
    EXPECT_TRUE(IsGlobalHandle(h));
    GlobalFree(h);
    // The atom posted with the failed poke also stays with the sender, so it is deleted here.
    GlobalDeleteAtom(GlobalFindAtom("x"));
}

// Sends one raw DDE message to the other copy: the reply's status.
uint32_t raw_dde(UINT msg, const std::vector<uint8_t>& payload) {
    // Collects every socket in the IPC folder except this process's own, which is named by its
    // pid; anything other than exactly one other socket returns 99.
    std::vector<std::string> sockets;
    for (const auto& e : std::filesystem::directory_iterator(ipc::folder()))
        if (e.path().filename() != std::to_string(::getpid()) + ".sock") sockets.push_back(e.path());
    if (sockets.size() != 1) return 99;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // a is zeroed and at most size-1 bytes are copied, so the path stays NUL-terminated.
    std::strncpy(a.sun_path, sockets[0].c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 98;
    std::vector<uint8_t> b;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const bool initiate = msg == WM_DDE_INITIATE;
    // Seven 32-bit words, low byte first: a fixed first word, then two that differ only for an
    // initiate, then the message, two constants and the payload length.
    for (uint32_t v : {0x50495851u, 4u | (initiate ? 0x100u : 0u), initiate ? 0u : 1u, uint32_t(msg), 1u, 0u,
                       uint32_t(payload.size())})
        put32(v);
    b.insert(b.end(), payload.begin(), payload.end());
    uint8_t reply[16] = {};
    const bool ok = ::write(fd, b.data(), b.size()) == ssize_t(b.size()) &&
                    ::read(fd, reply, sizeof reply) == ssize_t(sizeof reply);
    ::close(fd);
    // 97 to 99 are this helper's own failures; otherwise the first byte of the 16-byte reply is
    // the copy's status.
    return ok ? reply[0] : 97;
}

// Each frame expects status 2, which can only come from the copy reading and refusing it, since
// raw_dde's own failures are 97 to 99.
TEST_F(DdeTransport, AMalformedPayloadIsRefused) {
    // An atom name that claims more bytes than it carries.
    EXPECT_EQ(raw_dde(WM_DDE_INITIATE, {1, 200, 0, uint8_t('A'), uint8_t('B')}), 2u);
    // A block longer than the message.
    EXPECT_EQ(raw_dde(WM_DDE_DATA, {2, 1, 0, 0, 0, 50, 0, 0, 0, 1, 2, 0}), 2u);
    // A handle of the receiver's own that it never sent.
    EXPECT_EQ(raw_dde(WM_DDE_ACK, {0, 0, 0x80, 0, 0, 3, 0, 0, 4, 0}), 2u);
    // Bytes left over.
    EXPECT_EQ(raw_dde(WM_DDE_TERMINATE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}), 2u);
}

}  // namespace
