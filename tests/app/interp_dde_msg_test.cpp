// Message 0x1000 from other programs: event blocks read, run through
// stand-ins of the application object's events, and answered.
#include <cstring>
#include <string>
#include <vector>

#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/msgevent.h"
#include "interp_support.h"
#include "qx/cruncher.h"
#include "qx/tokens.h"
#include "qx/util_event.h"
#include "qxplat/globalmem.h"
#include "shell/ports.h"
#include "testsupport.h"

namespace {

using namespace qxplat;
using qx::interp::g_message_hooks;

// The stand-ins: an argument area that records the slots, and a procedure
// that changes slot 1 and the first text and runs a command line.
struct Area {
    std::vector<DMLVALUE*> refs;
    std::vector<bool> by_ref;
} g_area;
std::string g_command;
int g_runs = 0;

void* prepare(bool*) {
    g_area = Area{};
    return &g_area;
}
void add_argument(void*, DMLVALUE* v, bool by_ref) {
    g_area.refs.push_back(v);
    g_area.by_ref.push_back(by_ref);
}
void run_command_line() {
    ++g_runs;
    DMLVALUE& text = *g_area.refs[5];
    delete[] text.v.str.text;
    text.v.str.text = new char[9];
    std::memcpy(text.v.str.text, "NEW TEXT", 9);
    text.v.str.len = 8;
    g_area.refs[2]->type = DML_INTEGER;
    g_area.refs[2]->v.i16 = 7;
    if (g_command.empty()) return;
    static std::vector<char> line;
    line.assign(g_command.size() * 2 + 2, 0);
    CBCRUNCH(g_command.c_str(), line.data(), 1);
    qx::interp::g_run.pointer = line.data();
    RUNSTATEMENTS(RUN_CRUNCH);
}
HGLOBAL g_queued_block = nullptr;
MESSAGEARGS* g_queued_args = nullptr;
bool queue(HGLOBAL block, MESSAGEARGS* args) {
    g_queued_block = block;
    g_queued_args = args;
    return true;
}
void run_queued(void*) {
    ++g_runs;
}

class MessageEvent : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        interptest::set_up();
        g_message_hooks = {};
        g_command.clear();
        g_runs = 0;
    }
    void TearDown() override {
        g_message_hooks = {};
        TempDirTest::TearDown();
    }
    // A block as EVENTMESSAGE builds it: value 3, numbers 1.5 to 4.5, texts "alpha" and "be".
    HGLOBAL block(uint16_t mode, size_t size = QX_EVENTBLOCK_SIZE) {
        EVENTBLOCK b{};
        b.one = 1;
        b.mode = mode;
        b.value = 3;
        for (int i = 0; i < 4; ++i) {
            b.numbers[i].type = DML_FLOAT;
            const double d = 1.5 + i;
            std::memcpy(b.numbers[i].bytes, &d, 8);
        }
        b.texts[0] = {DML_TEXT, 68, 5};
        b.texts[1] = {DML_TEXT, 74, 2};
        std::vector<uint8_t> bytes(QX_EVENTBLOCK_SIZE, 0);
        EVENTBLOCKWRITE(&b, bytes.data());
        std::memcpy(&bytes[68], "alpha", 6);
        std::memcpy(&bytes[74], "be", 3);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
        std::memcpy(GlobalLock(h), bytes.data(), std::min(size, bytes.size()));
        GlobalUnlock(h);
        return h;
    }
    EVENTBLOCK read(HGLOBAL h) {
        EVENTBLOCK b{};
        EVENTBLOCKREAD(static_cast<const uint8_t*>(GlobalLock(h)), &b);
        GlobalUnlock(h);
        return b;
    }
    void edit(HGLOBAL h, void (*change)(EVENTBLOCK*)) {
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        EVENTBLOCK b{};
        EVENTBLOCKREAD(p, &b);
        change(&b);
        EVENTBLOCKWRITE(&b, p);
        GlobalUnlock(h);
    }
    uint16_t sent(HGLOBAL h) {
        RECEIVEEVENTMESSAGE(h);
        const EVENTBLOCK b = read(h);
        EXPECT_TRUE(b.mode & 0x8000) << "finished bit";
        GlobalFree(h);
        return b.result;
    }
    void bind() {
        g_message_hooks.prepare_sent = prepare;
        g_message_hooks.add_argument = add_argument;
        g_message_hooks.run_sent = run_command_line;
    }
};

TEST_F(MessageEvent, WithoutAProcedureTheAnswerIs510) {
    EXPECT_EQ(sent(block(QXEVENT_SENT)), 510);
    // Through the frame's entry too.
    HGLOBAL h = block(QXEVENT_SENT);
    qx::shell::run_port().object_message(QXEVENT_MESSAGE, WPARAM(handle_id(h)), 0);
    EXPECT_EQ(read(h).result, 510);
    GlobalFree(h);
}

TEST_F(MessageEvent, BadBlocksAreRefused) {
    bind();
    struct Case {
        void (*change)(EVENTBLOCK*);
        uint16_t result;
    } cases[] = {
        {[](EVENTBLOCK* b) { b->numbers[2].type = DML_TEXT; }, 20},
        {[](EVENTBLOCK* b) { b->texts[1].type = DML_FLOAT; }, 20},
        {[](EVENTBLOCK* b) { b->one = 2; }, 194},
        {[](EVENTBLOCK* b) { b->texts[0].offset = 600; }, 194},
        {[](EVENTBLOCK* b) { b->texts[1].offset = 580; }, 194},   // its NUL would lie outside
        {[](EVENTBLOCK* b) { b->texts[0].length = 40; }, 194},    // runs over its NUL
        {[](EVENTBLOCK* b) { b->texts[0].offset = 8; }, 194},     // inside the slots
    };
    for (const Case& c : cases) {
        HGLOBAL h = block(QXEVENT_SENT);
        edit(h, c.change);
        EXPECT_EQ(sent(h), c.result);
    }
    EXPECT_EQ(sent(block(QXEVENT_SENT, 100)), 194);
    EXPECT_EQ(g_runs, 0);
}

TEST_F(MessageEvent, ASentEventReturnsItsArguments) {
    bind();
    HGLOBAL h = block(QXEVENT_SENT);
    RECEIVEEVENTMESSAGE(h);
    const EVENTBLOCK b = read(h);
    EXPECT_EQ(b.result, 0);
    ASSERT_EQ(g_area.refs.size(), 7u);
    EXPECT_FALSE(g_area.by_ref[0]);
    EXPECT_TRUE(g_area.by_ref[6]);
    EXPECT_EQ(b.numbers[1].type, DML_INTEGER);
    EXPECT_EQ(b.numbers[1].bytes[0], 7);
    double d = 0;
    std::memcpy(&d, b.numbers[2].bytes, 8);
    EXPECT_EQ(d, 3.5);
    const auto* p = static_cast<const char*>(GlobalLock(h));
    EXPECT_EQ(b.texts[0].offset, 68u);
    EXPECT_STREQ(p + 68, "NEW TEXT");
    EXPECT_EQ(b.texts[1].offset, 77u);
    EXPECT_STREQ(p + 77, "be");
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(MessageEvent, EndAloneIsRefusedInside) {
    bind();
    const auto end = qx::interp::statement_handler(TK_END);
    g_command = "END";
    EXPECT_EQ(sent(block(QXEVENT_SENT)), 129);
    g_command = "QUIT";
    EXPECT_EQ(sent(block(QXEVENT_SENT)), 129);
    g_command = "END IF";
    EXPECT_NE(sent(block(QXEVENT_SENT)), 129);
    EXPECT_EQ(qx::interp::statement_handler(TK_END), end);
}

TEST_F(MessageEvent, APostedBlockIsFreedAfterItsQueuedEventRan) {
    HGLOBAL lost = block(QXEVENT_POSTED);
    RECEIVEEVENTMESSAGE(lost);  // nothing to run it
    EXPECT_FALSE(IsGlobalHandle(lost));
    g_message_hooks.queue_posted = queue;
    g_message_hooks.run_queued = run_queued;
    HGLOBAL h = block(QXEVENT_POSTED);
    RECEIVEEVENTMESSAGE(h);
    ASSERT_EQ(g_queued_block, h);
    EXPECT_TRUE(IsGlobalHandle(h));
    EXPECT_EQ(RUNMESSAGEEVENT(h, g_queued_args, nullptr, 1), 0);
    delete g_queued_args;
    EXPECT_EQ(g_runs, 1);
    EXPECT_FALSE(IsGlobalHandle(h));
}

}  // namespace
