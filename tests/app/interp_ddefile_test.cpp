// Database files as DDE topics. A forked copy opens PEOPLE and serves it;
// the test process is the client, by the DDE statements and DDE$, or by raw
// messages for advise links. Two qx30 copies run the whole exchange too.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "forked_copy.h"
#include "formview_support.h"
#include "interp/channels.h"
#include "interp/dde.h"
#include "interp/executor.h"
#include "interp/filestmts.h"
#include "interp_support.h"
#include "qx/fe_recordops.h"
#include "qx/tokens.h"
#include "qxplat/atom.h"
#include "qxplat/dde.h"
#include "qxplat/globalmem.h"
#include "qxplat/ipc.h"
#include "qxplat/user.h"
#include "shell/msgloop.h"

using namespace fvtest;
using namespace qxplat;

extern char** environ;

namespace {

// Index order of WHO (duplicates allowed): Al Oslo, Al Rome, Bo Lima, Cy
// Kiev. The server stands on the second Al. (Printed, CR LF ends a line.)
const std::vector<std::string> kPeople = {
    "CREATE \"PEOPLE\"",
    "ADD \"WHO;TXT IXD;10\"",
    "ADD \"TOWN;TXT;12\"",
    "MAKE \"PEOPLE\"",
    "BLANK : WHO = \"Al\" : TOWN = \"Rome\" : STORE",
    "BLANK : WHO = \"Bo\" : TOWN = \"Lima\" : STORE",
    "BLANK : WHO = \"Al\" : TOWN = \"Oslo\" : STORE",
    "BLANK : WHO = \"Cy\" : TOWN = \"Kiev\" : STORE",
    "SELECT FIRST : SELECT NEXT",
};

// The server's SELECT while the query runner is not built: a listing gets
// every record of the current file, one line each; the other forms of
// SELECT are the statement's own.
qx::interp::StatementHandler g_select = nullptr;
void list_records() {
    if (!qx::interp::g_listing_output) {
        g_select();
        return;
    }
    FILEOBJECT* file = qx::records::current_window()->current_file;
    for (uint16_t code = RD_FIRST; READRECORDRETRY(file, nullptr, code, 0); code = RD_NEXT) {
        RECORDTOTEXT(file, 0);
        OUTPUTTEXT(qx::interp::g_record_text.c_str());
    }
}

// What a raw client window received.
struct Seen {
    HWND partner = nullptr;
    WORD status = 0xFFFF;
    std::string data;
    WORD data_flags = 0;
    int answers = 0, notices = 0;
} g_seen;

LRESULT raw_client(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_DDE_ACK:
            if (InSendMessage()) {
                if (!g_seen.partner)
                    g_seen.partner = handle_from_id<HWND>(wp);
                else
                    PostMessage(handle_from_id<HWND>(wp), WM_DDE_TERMINATE, WPARAM(handle_id(w)), 0);
                GlobalDeleteAtom(ATOM(DDELow(lp)));
            } else {
                g_seen.status = WORD(DDELow(lp));
                ++g_seen.answers;
            }
            if (DDEHigh(lp) < 0x10000) GlobalDeleteAtom(ATOM(DDEHigh(lp)));
            return 0;
        case WM_DDE_DATA: {
            const HGLOBAL h = handle_from_id<HGLOBAL>(DDELow(lp));
            const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
            g_seen.data = p ? reinterpret_cast<const char*>(p + DDE_DATA_AT) : "";
            g_seen.data_flags = p ? WORD(p[0] | p[1] << 8) : 0;
            GlobalUnlock(h);
            GlobalFree(h);
            // A notice that asks for it is acknowledged.
            if (g_seen.data_flags & DDE_FACKREQ)
                PostMessage(handle_from_id<HWND>(wp), WM_DDE_ACK, WPARAM(handle_id(w)),
                            PackDDElParam(DDE_FACK, DDEHigh(lp)));
            else
                GlobalDeleteAtom(ATOM(DDEHigh(lp)));
            ++g_seen.notices;
            return 0;
        }
        default:
            return DefWindowProc(w, m, wp, lp);
    }
}

class DdeFileTopics : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        g_seen = Seen{};
        // The shell listens in the test's own folder; the copy joins it and
        // its frame answers initiates.
        server_ = std::make_unique<qxtest::Copy>([](qxtest::Channel& ch) {
            const interptest::Ran made = interptest::run_program(kPeople);
            g_select = qx::interp::statement_handler(TK_SELECT);
            qx::interp::replace_statement(TK_SELECT, list_records);
            ENDBUSY(0);  // idle, as the main loop leaves it
            ch.send(made.code == ERR_STOP && ipc::listen(true) ? 1 : 0);
            MSG m;
            while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
        });
        ASSERT_EQ(server_->recv(), 1u);
    }
    void TearDown() override {
        DDETERMINATEALL();
        server_.reset();
        FileLayerTest::TearDown();
    }
    std::string output(const std::string& line) {
        const interptest::Ran r = interptest::run_command(line);
        EXPECT_EQ(r.code, 0) << line << ": " << r.text;
        return r.output;
    }
    // The whole answer (a line of 0).
    std::string request(const std::string& topic, const std::string& item) {
        return output("? DDE$(\"QX30\", \"" + topic + "\", \"" + item + "\", 0)");
    }
    // A raw client window with a conversation on the topic.
    HWND raw_conversation(const char* topic) {
        WNDCLASS wc{};
        wc.lpfnWndProc = raw_client;
        wc.lpszClassName = "QXTESTRAWFILE";
        RegisterClass(&wc);
        HWND w = CreateWindow("QXTESTRAWFILE", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, 0, nullptr);
        const ATOM a = GlobalAddAtom("QX30"), t = GlobalAddAtom(topic);
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, WPARAM(handle_id(w)), PackDDElParam(a, t));
        GlobalDeleteAtom(a);
        GlobalDeleteAtom(t);
        return w;
    }
    // Posts and lets messages through until the acknowledgement and the
    // notices counted so far.
    WORD transact(HWND own, UINT msg, uintptr_t low, uintptr_t high, int notices = 0) {
        const int before = g_seen.answers;
        EXPECT_TRUE(PostMessage(g_seen.partner, msg, WPARAM(handle_id(own)), PackDDElParam(low, high)));
        MSG m;
        while ((g_seen.answers == before || g_seen.notices < notices) && GetMessage(&m, nullptr, 0, 0))
            DispatchMessage(&m);
        return g_seen.status;
    }
    std::unique_ptr<qxtest::Copy> server_;
};

TEST_F(DdeFileTopics, ItemsMoveReadAndLeaveTheRecordWhereItWas) {
    const struct {
        const char* item;
        const char* answer;
    } cases[] = {
        {"FIRST WHO, TOWN", "Al\tOslo\n"},
        {"NEXT TOWN", "Lima\n"},
        {"PREVIOUS TOWN", "Oslo\n"},
        {"LAST WHO", "Cy\n"},
        {"TOWN", "Rome\n"},
        {"CURRENT", "Al\tRome\n"},
        {"NEXT", "Bo\tLima\n"},
        {"KEY \" + CHR$(34) + \"Bo\" + CHR$(34) + \" TOWN", "Lima\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(request("PEOPLE", c.item), std::string(c.answer) + "\n") << c.item;
        // Back on the second of the two records keyed Al, never the first.
        EXPECT_EQ(request("System", "(TOWN)"), "Rome\n") << c.item;
    }
    // Without line and column DDE$ answers line 1, column 1: the record's
    // first field; a column of 0 is the whole first line.
    EXPECT_EQ(output("? DDE$(\"Quaxel\", \"PEOPLE\", \"CURRENT\")"), "Al\n");
    EXPECT_EQ(output("? DDE$(\"Quaxel\", \"PEOPLE\", \"CURRENT\", 1, 0)"), "Al\tRome\n");
    EXPECT_EQ(output("? DDE$(\"Quaxel\", \"PEOPLE\", \"CURRENT\", 1, 2)"), "Rome\n");
    // Its index stands there too: the server's next record follows it.
    ASSERT_EQ(interptest::run_command("DDEINIT 1, \"QX30\", \"PEOPLE\"").code, 0);
    EXPECT_EQ(interptest::run_command("DDEEXEC 1, \"SELECT NEXT\"").code, 0);
    EXPECT_EQ(request("System", "(TOWN)"), "Lima\n");
    // A request with text left after its list: refused.
    ASSERT_EQ(interptest::run_command("DDEINIT 2, \"QX30\", \"System\"").code, 0);
    EXPECT_EQ(interptest::run_command("DDEREQ 1, \"FIRST WHO TOWN\"").code, 156);
    EXPECT_EQ(output("DDEREQ 2, \"ReturnMessage\", R$ : ? R$"), "Invalid statement\n");
}

TEST_F(DdeFileTopics, AWalkByExecutesAndRequests) {
    const interptest::Ran walk = interptest::run_program({
        "DDEINIT 1, \"QX30\", \"PEOPLE\"",
        "DDEEXEC 1, \"SELECT FIRST\"",
        "FOR I% = 1 TO 4",
        "DDEREQ 1, \"WHO, TOWN\", W$, T$",
        "? W$; \"/\"; T$; \" \";",
        "DDEEXEC 1, \"SELECT NEXT\"",
        "NEXT I%",
        "? DDE$(\"QX30\", \"System\", \"(EOF(\" + CHR$(34) + \"PEOPLE\" + CHR$(34) + \"))\")",
    });
    EXPECT_EQ(walk.code, ERR_STOP) << walk.text;
    EXPECT_EQ(walk.output, "Al/Oslo Al/Rome Bo/Lima Cy/Kiev -1\n");
}

TEST_F(DdeFileTopics, ASelectItemIsAListing) {
    EXPECT_EQ(request("PEOPLE", "SELECT WHO, TOWN"), "Al\tOslo\nAl\tRome\nBo\tLima\nCy\tKiev\n\n");
    EXPECT_EQ(request("System", "(TOWN)"), "Rome\n");
}

// A SELECT item is answered by the query runner with its listing.
class DdeSelectItem : public FileLayerTest {};

TEST_F(DdeSelectItem, TheQueryRunnerAnswersWithTheListing) {
    const interptest::Ran made = interptest::run_program(kPeople);
    ASSERT_EQ(made.code, ERR_STOP) << made.text;
    FILEOBJECT* people = current();
    ASSERT_NE(people, nullptr);
    DDELASTSTATUS = 0;
    const HGLOBAL h = DDEITEMDATA(0, "SELECT WHO, TOWN WHERE TOWN <> \"Lima\"", people);
    ASSERT_NE(h, nullptr) << DDELASTSTATUS;
    const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + DDE_DATA_AT)),
              "WHO        TOWN        \r\n\r\nAl         Oslo        \r\nAl         Rome        \r\n"
              "Cy         Kiev        \r\n\r\n");
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(DdeFileTopics, TopicsNameOpenFiles) {
    EXPECT_EQ(request("System", "Fields"), "WHO\tTOWN\n");
    const std::string topics = request("System", "Topics");
    EXPECT_NE(topics.find("PEOPLE"), std::string::npos) << topics;
    EXPECT_NE(topics.find("\tQuaxel\tSystem\n"), std::string::npos) << topics;
    const struct {
        const char* topic;
        uint16_t code;
    } cases[] = {
        {"PEOPLE", 0},         {"people.qxf", 0},           {"PEOPLE.DBF", 156},
        {"NOFILE", 156},       {"C:\\ELSEWHERE\\PEOPLE", 156},
        {"A_NAME_FAR_TOO_LONG_FOR_A_FILE", 156},
    };
    for (const auto& c : cases) {
        const interptest::Ran r =
            interptest::run_command(std::string("DDEINIT 5, \"QX30\", \"") + c.topic + "\" : DDETERM 5");
        EXPECT_EQ(r.code, c.code) << c.topic;
    }
}

TEST_F(DdeFileTopics, PokesAddRecords) {
    ASSERT_EQ(interptest::run_command("DDEINIT 1, \"QX30\", \"PEOPLE\"").code, 0);
    ASSERT_EQ(interptest::run_command("DDEINIT 2, \"QX30\", \"System\"").code, 0);
    // Three CR LF lines with item ALL: three records.
    EXPECT_EQ(interptest::run_command("C$ = CHR$(13) + CHR$(10) : T$ = CHR$(9) : DDEPOKE 1, \"ALL\", \"Di\" + T$ "
                                      "+ \"Nice\" + C$ + \"Ed\" + T$ + \"Bonn\" + C$ + \"Fa\" + C$")
                  .code,
              0);
    EXPECT_EQ(request("PEOPLE", "SELECT"), "Al\tOslo\nAl\tRome\nBo\tLima\nCy\tKiev\nDi\tNice\nEd\tBonn\nFa\t\n\n");
    // A list of fields and variables: each line a record.
    EXPECT_EQ(interptest::run_command("DDEPOKE 1, \"TOWN, WHO, PV$\", \"Zug\" + CHR$(9) + \"Gu\" + CHR$(9) + "
                                      "\"v\" + CHR$(13) + CHR$(10) + \"Ulm\" + CHR$(9) + \"Ha\"")
                  .code,
              0);
    EXPECT_EQ(request("PEOPLE", "LAST WHO, TOWN"), "Ha\tUlm\n\n");
    EXPECT_EQ(request("PEOPLE", "KEY \" + CHR$(34) + \"Gu\" + CHR$(34) + \" TOWN"), "Zug\n\n");
    EXPECT_EQ(request("System", "(PV$)"), "\n");  // the second line gave it nothing
    // Text left after the list: refused.
    EXPECT_EQ(interptest::run_command("DDEPOKE 1, \"WHO; TOWN\", \"x\"").code, 156);
    EXPECT_EQ(output("DDEREQ 2, \"ReturnMessage\", R$ : ? R$"), "Invalid field name\n");
}

TEST_F(DdeFileTopics, AdviseLinksHearOfMoves) {
    HWND w = raw_conversation("PEOPLE");
    ASSERT_NE(g_seen.partner, nullptr);
    auto options = [](WORD flags) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4);
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        p[0] = uint8_t(flags);
        p[1] = uint8_t(flags >> 8);
        p[2] = uint8_t(CF_TEXT);
        p[3] = 0;
        GlobalUnlock(h);
        return handle_id(h);
    };
    EXPECT_EQ(transact(w, WM_DDE_ADVISE, options(DDE_FACKREQ), GlobalAddAtom("WHO, TOWN")), DDE_FACK);
    // The server moves by an executed command: the link hears of it first.
    auto execute = [&](const char* text, int notices) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::strlen(text) + 1);
        std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
        GlobalUnlock(h);
        return transact(w, WM_DDE_EXECUTE, 0, handle_id(h), notices);
    };
    EXPECT_EQ(execute("SELECT NEXT", 1), DDE_FACK);
    EXPECT_EQ(g_seen.notices, 1);
    EXPECT_EQ(g_seen.data, "Bo\tLima\r\n");
    EXPECT_EQ(g_seen.data_flags, DDE_FRELEASE | DDE_FACKREQ);
    EXPECT_EQ(execute("SELECT NEXT", 2), DDE_FACK);  // acknowledged, so the next one goes
    EXPECT_EQ(g_seen.notices, 2);
    EXPECT_EQ(g_seen.data, "Cy\tKiev\r\n");
    // Without links nothing more is sent.
    EXPECT_EQ(transact(w, WM_DDE_UNADVISE, 0, 0), DDE_FACK);
    EXPECT_EQ(execute("SELECT FIRST", 0), DDE_FACK);
    EXPECT_EQ(g_seen.notices, 2);
    // A deferred link hears of the move without the data.
    EXPECT_EQ(transact(w, WM_DDE_ADVISE, options(DDE_FDEFERUPD), GlobalAddAtom("WHO")), DDE_FACK);
    EXPECT_EQ(execute("SELECT NEXT", 3), DDE_FACK);
    EXPECT_EQ(g_seen.notices, 3);
    EXPECT_EQ(g_seen.data, "");
}

// Two copies of the main program: one serves PEOPLE while its program
// waits, the other asks.
class DdeCopies : public qxtest::ShellTest {
protected:
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int st = 0;
            ::waitpid(pid_, &st, 0);
        }
        if (out_ >= 0) ::close(out_);
        ShellTest::TearDown();
    }
    // Starts qx30 with a program and waits until it printed a line.
    bool start_server(const std::string& program) {
        int out[2];
        if (::pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir().c_str());
        const std::string exe = (qxtest::bin_dir() / "qx30").string();
        std::vector<std::string> args = {exe, program};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        std::string said;
        char buf[256];
        ssize_t n;
        while (pid_ > 0 && said.find('\n') == std::string::npos && (n = ::read(out_, buf, sizeof buf)) > 0)
            said.append(buf, size_t(n));
        return said == "ready\n";
    }
    pid_t pid_ = -1;
    int out_ = -1;
};

TEST_F(DdeCopies, OneCopyAsksAnotherAboutItsFile) {
    write("make.qxp",
          "CREATE \"PEOPLE\"\r\nADD \"WHO;TXT IXD;10\"\r\nADD \"TOWN;TXT;12\"\r\nMAKE \"PEOPLE\"\r\n"
          "BLANK : WHO = \"Cy\" : TOWN = \"Oslo\" : STORE\r\n"
          "BLANK : WHO = \"Al\" : TOWN = \"Rome\" : STORE\r\n");
    const Run made = run("qx30", "make.qxp");
    ASSERT_EQ(made.status, 0) << made.err;
    write("server.qxp", "OPEN FILE \"PEOPLE\" : ? \"ready\" : WAIT FOR 60\r\n");
    ASSERT_TRUE(start_server("server.qxp"));
    write("client.qxp",
          "? DDE$(\"QX30\", \"System\", \"Status\")\r\n"
          "? DDE$(\"QX30\", \"System\", \"(1+2)\")\r\n"
          "? DDE$(\"Quaxel\", \"System\", \"Formats\")\r\n"
          "DDEINIT 1, \"QX30\", \"PEOPLE\"\r\n"
          "DDEREQ 1, \"FIRST WHO, TOWN\", w$, t$\r\n"
          "? w$ + \"/\" + t$\r\n"
          "DDEINIT 1, \"QX30\", \"System\"\r\n");
    const Run client = run("qx30", "client.qxp");
    EXPECT_EQ(client.out, "Busy\n3\nCF_TEXT\nAl/Rome\n");
    EXPECT_NE(client.status, 0);
    EXPECT_NE(client.err.find("Channel already in use"), std::string::npos) << client.err;
}

// A SELECT item asked of another running copy: the query runs there and its
// listing comes back.
TEST_F(DdeCopies, ASelectItemOfAnotherCopyRunsItsQuery) {
    write("make.qxp",
          "CREATE \"ORD\" : ADD \"Cust;TXT;8\" : ADD \"City;TXT;8\" : ADD \"Amount;NUM;9999\" : MAKE \"ORD\"\r\n"
          "BLANK : Cust = \"Kari\" : City = \"Oslo\" : Amount = 120 : STORE\r\n"
          "BLANK : Cust = \"Bob\" : City = \"Oslo\" : Amount = 40 : STORE\r\n"
          "BLANK : Cust = \"Ann\" : City = \"Lima\" : Amount = 300 : STORE\r\n");
    const Run made = run("qx30", "make.qxp");
    ASSERT_EQ(made.status, 0) << made.err;
    write("server.qxp", "OPEN FILE \"ORD\" : ? \"ready\" : WAIT FOR 60\r\n");
    ASSERT_TRUE(start_server("server.qxp"));
    write("client.qxp",
          "q$ = CHR$(34)\r\n"
          "? DDE$(\"QX30\", \"ORD\", \"SELECT Cust, Amount WHERE Amount > 50 AND City = \" + q$ + \"Oslo\" + q$, 0)\r\n");
    const Run client = run("qx30", "client.qxp");
    EXPECT_EQ(client.status, 0) << client.err;
    EXPECT_EQ(client.out, "Cust     Amount\n\nKari      120  \n\n\n") << client.out;
}

}  // namespace
