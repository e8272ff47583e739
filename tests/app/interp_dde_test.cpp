// DDE between two running copies: a forked copy serves with the
// interpreter's DDE window procedure behind a frame-like window; the test
// process is the client, by the DDE statements and DDE$, or by raw
// messages where the server's answers are checked.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "forked_copy.h"
#include "interp/dde.h"
#include "interp/interp.h"
#include "interp_support.h"
#include "qxplat/atom.h"
#include "qxplat/clock.h"
#include "qxplat/dde.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/ipc.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "testsupport.h"

namespace {

using namespace qxplat;
using interptest::run_command;

// The server copy's main window: initiates go to the interpreter.
LRESULT server_frame(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // The initiate's lParam carries the application atom in its low half and the topic atom in its
    // high half. DDEINITIATE is given the client window, then the topic, then the application.
    if (m == WM_DDE_INITIATE)
        return DDEINITIATE(handle_from_id<HWND>(wp), uint16_t(DDEHigh(lp)), uint16_t(DDELow(lp)));
    return DefWindowProc(w, m, wp, lp);
}

// A peer that acknowledges every initiate for "STALL" and ends when it is
// asked for data.
LRESULT stall_conv(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // _exit ends the forked copy at once, so the requesting client sees its partner vanish in the
    // middle of a request.
    if (m == WM_DDE_REQUEST) ::_exit(0);
    return DefWindowProc(w, m, wp, lp);
}
LRESULT stall_frame(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m != WM_DDE_INITIATE) return DefWindowProc(w, m, wp, lp);
    // Each initiate gets its own conversation window. Its handle goes back in the ACK, so the
    // client posts its later messages there.
    HWND conv = CreateWindow("QXTESTSTALLCONV", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr);
    // The ACK is sent, not posted, so the client handles it inside its own initiate broadcast and
    // deletes both atoms there.
    SendMessage(handle_from_id<HWND>(wp), WM_DDE_ACK, WPARAM(handle_id(conv)),
                PackDDElParam(GlobalAddAtom("STALL"), GlobalAddAtom("T")));
    return 0;
}

// kBusy marks a program as running, and kStall serves through stall_frame. kEvents also runs a
// program that answers requests, and both kEvents and kFrame make the window the frame.
enum class Server { kIdle, kBusy, kStall, kEvents, kFrame };

// The result of RegisterClass is ignored, and raw_conversation calls this on every use.
void register_class(const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

// What a raw client window received.
struct Seen {
    HWND partner = nullptr;
    // status stays 0xFFFF until a posted ACK or DATA arrives. answers counts those arrivals, so
    // transact can tell a new answer from an old one.
    WORD status = 0xFFFF;
    std::string data;
    int answers = 0;
} g_seen;

LRESULT raw_client(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_DDE_ACK:
            // An ACK that arrives inside SendMessage answers the broadcast initiate. Only the
            // first responder is kept as partner; any later one is told to terminate, so the
            // client holds a single conversation.
            if (InSendMessage()) {
                if (!g_seen.partner)
                    g_seen.partner = handle_from_id<HWND>(wp);
                else
                    PostMessage(handle_from_id<HWND>(wp), WM_DDE_TERMINATE, WPARAM(handle_id(w)), 0);
                GlobalDeleteAtom(ATOM(DDELow(lp)));
                GlobalDeleteAtom(ATOM(DDEHigh(lp)));
            } else {
                // A posted ACK answers a transaction: its low half is the status word and its high
                // half the item atom, which the client deletes.
                g_seen.status = WORD(DDELow(lp));
                GlobalDeleteAtom(ATOM(DDEHigh(lp)));
                ++g_seen.answers;
            }
            return 0;
        case WM_DDE_DATA: {
            // The data handle sits in the low half of lParam, and the text begins DDE_DATA_AT
            // bytes into it. A failed lock leaves the text empty, and status 0 marks the request
            // as answered.
            const HGLOBAL h = handle_from_id<HGLOBAL>(DDELow(lp));
            const char* p = static_cast<const char*>(GlobalLock(h));
            g_seen.data = p ? p + DDE_DATA_AT : "";
            GlobalUnlock(h);
            // The client frees both the data handle and the item atom once it has read them.
            GlobalFree(h);
            GlobalDeleteAtom(ATOM(DDEHigh(lp)));
            g_seen.status = 0;
            ++g_seen.answers;
            return 0;
        }
        default:
            return DefWindowProc(w, m, wp, lp);
    }
}

class DdeTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        interptest::set_up();
        // Each test gets a fresh runtime folder. The variable is set before listening, so the
        // forked server, which inherits the environment, listens in the same folder.
        char base[] = "/tmp/qxddiXXXXXX";
        ASSERT_NE(::mkdtemp(base), nullptr);
        base_ = base;
        setenv("QX_RUNTIME_DIR", base, 1);
        ASSERT_TRUE(ipc::listen(false));
        // g_seen is global and outlives each test, so it is reset here.
        g_seen = Seen{};
    }
    void start(Server kind = Server::kIdle) {
        // The lambda runs in the forked server copy; the channel only reports back whether the
        // copy got ready.
        server_ = std::make_unique<qxtest::Copy>([kind](qxtest::Channel& ch) {
            if (kind == Server::kStall) {
                register_class("QXTESTSTALL", stall_frame);
                register_class("QXTESTSTALLCONV", stall_conv);
                CreateWindow("QXTESTSTALL", "Stall", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, 0,
                             nullptr);
            } else {
                register_class("QXTESTFRAME", server_frame);
                HWND frame = CreateWindow("QXTESTFRAME", "Server", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                          nullptr, 0, nullptr);
                // The queue wakes the waiting program; the frame hears QUIT.
                if (kind == Server::kEvents || kind == Server::kFrame) HWNDFRAME = frame;
                // With a program marked as running, the System topic's Status item answers Busy.
                if (kind == Server::kBusy) qx::interp::g_run.program_running = 1;
            }
            // The server listens only after its windows exist, and start() blocks on recv until
            // this reply. So no initiate from the test can arrive before the server can answer it.
            ch.send(ipc::listen(true) ? 1 : 0);
            // This server runs a program instead of the plain message loop. WAIT FOR 600 keeps it
            // handling DDE events while d() answers them.
            if (kind == Server::kEvents) {
                // Requests and executes reach d(): an execute's second text
                // is empty; a request of "none" is left unanswered, "same"
                // and "(1+1)" are answered as the server would.
                interptest::run_program(
                    {"ON EVENTCLASS DDEREQ CALL d()", "EVENTCLASS DDEREQ ON", "WAIT FOR 600", "END",
                     "SUB d(t&%, i$, x$)", "IF i$ = \"same\" OR i$ = \"(1+1)\" THEN", "DDEREPLY", "END IF",
                     "IF x$ <> \"\" AND i$ <> \"none\" AND i$ <> \"same\" AND i$ <> \"(1+1)\" THEN",
                     "DDEREPLY i$ + \"@\" + x$ + \"@\" + x$", "END IF", "END SUB"});
                return;
            }
            // Every other kind of server serves until GetMessage returns 0.
            MSG m;
            while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
        });
        ASSERT_EQ(server_->recv(), 1u);
    }
    void TearDown() override {
        // Conversations are ended while the server still runs. Then the server is dropped, and
        // only after that does the client stop listening and remove its folder.
        DDETERMINATEALL();
        server_.reset();
        ipc::stop();
        unsetenv("QX_RUNTIME_DIR");
        std::filesystem::remove_all(base_);
        TempDirTest::TearDown();
    }
    // A raw client window with a conversation on the server's System topic.
    HWND raw_conversation(const char* app = "QX30", const char* topic = "System") {
        register_class("QXTESTRAW", raw_client);
        HWND w = CreateWindow("QXTESTRAW", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr);
        // A null application or topic becomes atom 0, which makes a wildcard initiate. The atoms
        // can be deleted right away because the responders' ACKs are handled inside SendMessage.
        const ATOM a = app ? GlobalAddAtom(app) : 0, t = topic ? GlobalAddAtom(topic) : 0;
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, WPARAM(handle_id(w)), PackDDElParam(a, t));
        if (a) GlobalDeleteAtom(a);
        if (t) GlobalDeleteAtom(t);
        return w;
    }
    // Posts and lets messages through until the answer.
    WORD transact(HWND own, UINT msg, uintptr_t low, const char* item) {
        // The answer count taken before posting lets the loop stop on the first new ACK or DATA.
        // The low argument is a format or an options handle, depending on the message.
        const int before = g_seen.answers;
        EXPECT_TRUE(PostMessage(g_seen.partner, msg, WPARAM(handle_id(own)),
                                PackDDElParam(low, item ? GlobalAddAtom(item) : 0)));
        // The loop also stops if GetMessage returns 0; in that case the old status is returned.
        MSG m;
        while (g_seen.answers == before && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
        return g_seen.status;
    }
    std::string output(const std::string& line) {
        // Fails the test on any error code, but still returns whatever was printed.
        const interptest::Ran r = run_command(line);
        EXPECT_EQ(r.code, 0) << line << ": " << r.text;
        return r.output;
    }
    std::string base_;
    std::unique_ptr<qxtest::Copy> server_;
};

TEST_F(DdeTest, TheSystemTopicAnswersByTheFunction) {
    start();
    // A parenthesised item is evaluated as an expression in the server.
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(1+2)\")"), "3\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"ReturnMessage\")"), "OK\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"Status\")"), "Ready\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(1+2)\")"), "3\n");
    // The server answers to both QX30 and Quaxel as application names.
    EXPECT_EQ(output("? DDE$(\"Quaxel\", \"System\", \"Formats\")"), "CF_TEXT\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"SysItems\", 1, 2)"), "Topics\n");
    // Without line and column: line 1, column 1; a line of 0 is the whole text.
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"SysItems\")"), "SysItems\n");
    EXPECT_EQ(
        output("? DDE$(\"QX30\", \"System\", \"SysItems\", 0) = \"SysItems\" + CHR$(9) + \"Topics\" + CHR$(9) + "
               "\"Formats\" + CHR$(9) + \"Status\" + CHR$(9) + \"ReturnMessage\" + CHR$(9) + \"Fields\""),
        "-1\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"ReturnMessage\")"), "OK\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"Nothing\")"), "\n");  // refused: the empty text
}

TEST_F(DdeTest, ABusyServerSaysSo) {
    start(Server::kBusy);
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"Status\")"), "Busy\n");
}

TEST_F(DdeTest, LineAndColumnPickAField) {
    start();
    // "a<tab>b<CR LF>c<tab>d<tab>e"
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(CHR$(97)+CHR$(9)+CHR$(98)+CHR$(13)+CHR$(10)+CHR$(99)+"
                     "CHR$(9)+CHR$(100)+CHR$(9)+CHR$(101))\", 2, 3)"),
              "e\n");
    EXPECT_EQ(
        output("? DDE$(\"QX30\", \"System\", \"(CHR$(97)+CHR$(9)+CHR$(98)+CHR$(13)+CHR$(10)+CHR$(99))\", 2)"),
        "c\n");
    // Neither given: line 1, column 1. A column of 0 is the whole line; a
    // line of 0 the whole text (a, tab, b, CR, LF, c: 6 characters).
    const std::string text = "\"(CHR$(97)+CHR$(9)+CHR$(98)+CHR$(13)+CHR$(10)+CHR$(99))\"";
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", " + text + ")"), "a\n");
    EXPECT_EQ(output("? LEN(DDE$(\"QX30\", \"System\", " + text + ", 1, 0))"), "3\n");
    EXPECT_EQ(output("? LEN(DDE$(\"QX30\", \"System\", " + text + ", 0))"), "6\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", " + text + ", 2, 0)"), "c\n");
}

// Two DDE$ calls reuse one conversation, and virtual time drives its idle limit.
TEST_F(DdeTest, TwoCallsShareAConversationThatEndsWhenIdle) {
    start();
    output("A$ = DDE$(\"QX30\", \"System\", \"Status\")");
    output("A$ = DDE$(\"QX30\", \"System\", \"Formats\")");
    EXPECT_EQ(qx::interp::dde_conversation_count(), 1);
    headless::use_virtual_time(GetTickCount());
    MSG m;
    // Nine steps of 4000 ms, 36 seconds in all, leave the conversation open; the tenth step,
    // reaching 40 seconds, ends it.
    for (int tick = 0; tick < 9; ++tick) {
        headless::advance_time(4000);
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    EXPECT_EQ(qx::interp::dde_conversation_count(), 1);
    headless::advance_time(4000);
    while (qx::interp::dde_conversation_count() && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(qx::interp::dde_conversation_count(), 0);
    // Returns to the real clock for the tests that follow.
    clock_set_real();
}

TEST_F(DdeTest, ChannelsOpenRequestAndEnd) {
    start();
    EXPECT_EQ(run_command("DDEINIT 1, \"QX30\", \"System\"").code, 0);
    const interptest::Ran again = run_command("DDEINIT 1, \"QX30\", \"System\"");
    // Opening channel 1 while it is already open is refused with 154.
    EXPECT_EQ(again.code, 154);
    EXPECT_EQ(output("DDEREQ 1, \"SysItems\", A$, B$ : ? A$ + \"/\" + B$"), "SysItems/Topics\n");
    const interptest::Ran nobody = run_command("DDEINIT 2, \"NOBODY\", \"System\"");
    // With no server for NOBODY the code is 156 and the error text is the application name. An
    // unopened channel gives 157, and DDEREPLY outside a request event gives 289.
    EXPECT_EQ(nobody.code, 156);
    EXPECT_EQ(nobody.text, "NOBODY");
    EXPECT_EQ(run_command("DDEREQ 3, \"Status\"").code, 157);
    EXPECT_EQ(run_command("DDEREPLY").code, 289);
    EXPECT_EQ(run_command("DDETERM 1").code, 0);
    // Messages are pumped until the conversation is gone, so that channel 1 can be opened again.
    MSG m;
    while (qx::interp::dde_conversation_count() && GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
    EXPECT_EQ(run_command("DDEINIT 1, \"QX30\", \"System\"").code, 0);
}

TEST_F(DdeTest, ExecutesRunAndReportTheirFailure) {
    start();
    ASSERT_EQ(run_command("DDEINIT 1, \"QX30\", \"System\"").code, 0);
    EXPECT_EQ(run_command("DDEEXEC 1, \"ZQ% = 41 + 1\"").code, 0);
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(ZQ%)\")"), "42\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"ReturnMessage\")"), "OK\n");
    // DDEREPLY run by an execute fails in the server. The client gets 156, and the server's
    // ReturnMessage then names the cause.
    EXPECT_EQ(run_command("DDEEXEC 1, \"DDEREPLY\"").code, 156);
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"ReturnMessage\")"), "No DDE request pending\n");
    // A longer text is refused, never cut and run.
    EXPECT_EQ(run_command("DDEEXEC 1, \"ZQ% = 1\" + SPACE$(250)").code, 156);
    // ZQ% staying 42 shows that no part of the 257-character text, "ZQ% = 1" plus 250 spaces, ran.
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(ZQ%)\")"), "42\n");
}

// QUIT among executed commands stops them there (the statements after it do
// not run) and the execute succeeds; the frame is asked to shut down by its
// own message, not closed, so the server goes on serving.
TEST_F(DdeTest, QuitEndsTheExecutedCommands) {
    // kFrame sets the server's frame window, so QUIT asks that window to shut down.
    start(Server::kFrame);
    ASSERT_EQ(run_command("DDEINIT 1, \"QX30\", \"System\"").code, 0);
    EXPECT_EQ(run_command("DDEEXEC 1, \"ZQ% = 1 : QUIT : ZQ% = 2\"").code, 0);
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(ZQ%)\")"), "1\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"ReturnMessage\")"), "OK\n");
    EXPECT_EQ(run_command("DDEEXEC 1, \"ZQ% = 3\"").code, 0);
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(ZQ%)\")"), "3\n");
    // A second channel still opens, so the server kept serving after the QUIT.
    EXPECT_EQ(run_command("DDEINIT 2, \"QX30\", \"System\"").code, 0);
}

TEST_F(DdeTest, PokesAssignVariablesOfTheApplicationTopic) {
    start();
    ASSERT_EQ(run_command("DDEINIT 1, \"QX30\", \"Quaxel\"").code, 0);
    // The item lists the variables to assign, and the data gives their values, split at the tab.
    EXPECT_EQ(run_command("DDEPOKE 1, \"PA$, PB$\", \"one\" + CHR$(9) + \"two\"").code, 0);
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(PA$ + PB$)\")"), "onetwo\n");
    EXPECT_EQ(run_command("DDEPOKE 1, \"ALL\", \"x\"").code, 156);  // no file selected
}

TEST_F(DdeTest, RequestsAndExecutesBecomeEventsAnsweredByDdereply) {
    start(Server::kEvents);
    ASSERT_EQ(run_command("DDEINIT 1, \"QX30\", \"Quaxel\"").code, 0);
    // d() gets the item in i$ and the topic in x$, so "abc" comes back as "abc@Quaxel@Quaxel".
    EXPECT_EQ(output("DDEREQ 1, \"abc\", A$ : ? A$"), "abc@Quaxel@Quaxel\n");
    // An execute is acknowledged at once; its commands are the event's text.
    EXPECT_EQ(run_command("DDEEXEC 1, \"cmd\"").code, 0);
    EXPECT_EQ(output("DDEREQ 1, \"q\", A$ : ? A$"), "q@Quaxel@Quaxel\n");
    // No answer from the procedure: the request is refused as busy.
    EXPECT_EQ(run_command("DDEREQ 1, \"none\", A$").code, 160);
    EXPECT_EQ(output("DDEREQ 1, \"r\", A$ : ? A$"), "r@Quaxel@Quaxel\n");
    // DDEREPLY alone answers as the server: the expression of the item.
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"(1+1)\")"), "2\n");
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"same\")"), "\n");  // no such item: refused
}

TEST_F(DdeTest, APartnerThatEndsEndsTheWait) {
    start(Server::kStall);
    ASSERT_EQ(run_command("DDEINIT 1, \"STALL\", \"T\"").code, 0);
    // The stall peer exits on the request, so the wait ends with 156 instead of hanging.
    EXPECT_EQ(run_command("DDEREQ 1, \"x\", A$").code, 156);
    // The partner's end ended the conversation.
    EXPECT_EQ(run_command("DDEPOKE 1, \"x\", \"y\"").code, 157);
}

TEST_F(DdeTest, ANullInitiateIsAnsweredOnceAsTheSystemTopic) {
    start();
    // Both atoms are 0, which makes this a null initiate.
    HWND w = raw_conversation(nullptr, nullptr);
    ASSERT_NE(g_seen.partner, nullptr);
    EXPECT_EQ(transact(w, WM_DDE_REQUEST, CF_TEXT, "Topics"), 0);
    // With no file open, Topics lists the application topic and System, separated by a tab.
    EXPECT_EQ(g_seen.data, "Quaxel\tSystem");
    g_seen.partner = nullptr;
    // An initiate that names another application gets no ACK, so partner stays null.
    raw_conversation("Other", "System");
    EXPECT_EQ(g_seen.partner, nullptr);
}

TEST_F(DdeTest, AdviseUnadviseAndFormats) {
    start();
    HWND w = raw_conversation();
    ASSERT_NE(g_seen.partner, nullptr);
    // With no links, the server answers UNADVISE with status 0, a negative acknowledgement.
    EXPECT_EQ(transact(w, WM_DDE_UNADVISE, 0, nullptr), 0);  // no links: negative
    auto options = [] {
        // The options block is 4 bytes: a flags word of 0, then the format CF_TEXT as a
        // little-endian word.
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4);
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        p[0] = 0;
        p[1] = 0;
        p[2] = uint8_t(CF_TEXT);
        p[3] = 0;
        GlobalUnlock(h);
        return handle_id(h);
    };
    EXPECT_EQ(transact(w, WM_DDE_ADVISE, options(), "Status"), DDE_FACK);
    // A second advise on the same item is refused with 154.
    EXPECT_EQ(transact(w, WM_DDE_ADVISE, options(), "Status"), 154);
    EXPECT_EQ(transact(w, WM_DDE_UNADVISE, 0, nullptr), DDE_FACK);
    // Only CF_TEXT is served; a request in another format gets 156.
    EXPECT_EQ(transact(w, WM_DDE_REQUEST, 2, "Status"), 156);
    EXPECT_EQ(transact(w, WM_DDE_REQUEST, CF_TEXT, "Status"), 0);
    EXPECT_EQ(g_seen.data, "Ready");
}

}  // namespace

namespace {

TEST_F(DdeTest, APeerOfAnotherUserGetsNoAnswer) {
    // Switching to uid and gid 65534 needs root, so other users skip the test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user";
    start();
    qxtest::Copy stranger([](qxtest::Channel& ch) {
        ipc::stop();
        // If the switch fails, the stranger reports 9, which fails the expectation of 0.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ch.send(9);
            return;
        }
        // The stranger's broadcast gets no ACK from the server, so it reports 0.
        ipc::listen(false);  // refused: the folder is not this user's
        register_class("QXTESTRAW", raw_client);
        HWND w = CreateWindow("QXTESTRAW", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr);
        const ATOM a = GlobalAddAtom("QX30"), t = GlobalAddAtom("System");
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, WPARAM(handle_id(w)), PackDDElParam(a, t));
        ch.send(g_seen.partner ? 1 : 0);
    });
    EXPECT_EQ(stranger.recv(), 0u);
    // The server still answers its own user.
    EXPECT_EQ(output("? DDE$(\"QX30\", \"System\", \"Formats\")"), "CF_TEXT\n");
}

}  // namespace
