// Message 0x1000 from other programs: event blocks read, checked, handed to
// the application object's events and answered.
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
#include "interp/toplevel.h"
#include "testsupport.h"

namespace {

using namespace qxplat;

// Each test gets a fresh temp folder and interpreter. The helpers build, read and rewrite event
// blocks in movable shared global memory, and a test that hands a sent block to the receiver still
// frees the handle itself.
class MessageEvent : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        interptest::set_up();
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
        // Text lengths exclude the NUL: "alpha" takes bytes 68 to 72 with its NUL at 73, so "be"
        // starts right after it at 74 and has its NUL at 76.
        b.texts[0] = {DML_TEXT, 68, 5};
        b.texts[1] = {DML_TEXT, 74, 2};
        std::vector<uint8_t> bytes(QX_EVENTBLOCK_SIZE, 0);
        EVENTBLOCKWRITE(&b, bytes.data());
        std::memcpy(&bytes[68], "alpha", 6);
        std::memcpy(&bytes[74], "be", 3);
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
        // When size is smaller than the serialized block, only its first size bytes are copied;
        // this is how a too-short block is made.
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
    // Only the header fields go through the EVENTBLOCK copy, so the text bytes in the handle stay
    // where block() put them.
    void edit(HGLOBAL h, void (*change)(EVENTBLOCK*)) {
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        EVENTBLOCK b{};
        EVENTBLOCKREAD(p, &b);
        change(&b);
        EVENTBLOCKWRITE(&b, p);
        GlobalUnlock(h);
    }
    // Runs the receiver on a sent block, which must set bit 0x8000 of mode when it is done. The
    // handle still belongs to the caller, so it is freed here before the result code is returned.
    uint16_t sent(HGLOBAL h) {
        RECEIVEEVENTMESSAGE(h);
        const EVENTBLOCK b = read(h);
        EXPECT_TRUE(b.mode & 0x8000) << "finished bit";
        GlobalFree(h);
        return b.result;
    }
    // The arguments of a block, as the receiver reads them before the call.
    MESSAGEARGS args_of(HGLOBAL h) {
        MESSAGEARGS args{};
        const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
        // A return of 0 means the block passed the receiver's checks. The arguments hold text
        // buffers that the caller releases with FREEMESSAGEARGS.
        EXPECT_EQ(EVENTBLOCKTOARGS(p, GlobalSize(h), &args), 0);
        GlobalUnlock(h);
        return args;
    }
};

TEST_F(MessageEvent, WithoutAProcedureTheAnswerIs510) {
    EXPECT_EQ(sent(block(QXEVENT_SENT)), 510);
    // Through the frame's entry too.
    HGLOBAL h = block(QXEVENT_SENT);
    // The frame's entry gets the block as a handle id in wParam and must reach the same answer,
    // 510.
    qx::interp::frame_message(QXEVENT_MESSAGE, WPARAM(handle_id(h)), 0);
    EXPECT_EQ(read(h).result, 510);
    GlobalFree(h);
}

TEST_F(MessageEvent, BadBlocksAreRefused) {
    // Each case spoils one field of a good block: wrong slot types are answered 20, and a broken
    // header or text layout is answered 194.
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
    // A handle of only 100 bytes is refused with the layout code too.
    EXPECT_EQ(sent(block(QXEVENT_SENT, 100)), 194);
}

// OnMessage changed slot 1 and the first text: the block gets them back,
// the second text moved behind the longer first.
TEST_F(MessageEvent, ASentEventReturnsItsArguments) {
    HGLOBAL h = block(QXEVENT_SENT);
    // Slot 4 is the first text and slot 1 the second number, as the checks on texts[0] and
    // numbers[1] below show.
    MESSAGEARGS args = args_of(h);
    ASSERT_EQ(args.slots[4].type, DML_TEXT);
    // The new buffer is taken with new[], like the one it replaces, because FREEMESSAGEARGS is
    // called on these arguments after the run.
    delete[] args.slots[4].v.str.text;
    args.slots[4].v.str.text = new char[9];
    std::memcpy(args.slots[4].v.str.text, "NEW TEXT", 9);
    args.slots[4].v.str.len = 8;
    args.slots[1].type = DML_INTEGER;
    args.slots[1].v.i16 = 7;
    // The last argument is 0 for a sent block; the posted-block test passes 1.
    EXPECT_EQ(RUNMESSAGEEVENT(h, &args, nullptr, 0), 0);
    FREEMESSAGEARGS(&args);
    const EVENTBLOCK b = read(h);
    EXPECT_TRUE(b.mode & 0x8000) << "finished bit";
    EXPECT_EQ(b.result, 0);
    EXPECT_EQ(b.numbers[1].type, DML_INTEGER);
    EXPECT_EQ(b.numbers[1].bytes[0], 7);
    double d = 0;
    std::memcpy(&d, b.numbers[2].bytes, 8);
    // Slot 2 was not touched, so it keeps 1.5 + 2 = 3.5.
    EXPECT_EQ(d, 3.5);
    const auto* p = static_cast<const char*>(GlobalLock(h));
    EXPECT_EQ(b.texts[0].offset, 68u);
    EXPECT_STREQ(p + 68, "NEW TEXT");
    // "NEW TEXT" fills bytes 68 to 75 with its NUL at 76, so the second text is rewritten from 77.
    EXPECT_EQ(b.texts[1].offset, 77u);
    EXPECT_STREQ(p + 77, "be");
    GlobalUnlock(h);
    GlobalFree(h);
}

// The END and QUIT handlers are swapped during an event run. After the run the table must hold the
// same handlers again, and no statement context may stay open.
TEST_F(MessageEvent, TheStatementsRefusedInsideComeBackAfterTheRun) {
    const auto end = qx::interp::statement_handler(TK_END);
    const auto quit = qx::interp::statement_handler(TK_QUIT);
    HGLOBAL h = block(QXEVENT_SENT);
    MESSAGEARGS args = args_of(h);
    RUNMESSAGEEVENT(h, &args, nullptr, 0);
    FREEMESSAGEARGS(&args);
    GlobalFree(h);
    EXPECT_EQ(qx::interp::statement_handler(TK_END), end);
    EXPECT_EQ(qx::interp::statement_handler(TK_QUIT), quit);
    EXPECT_EQ(qx::interp::g_statement_contexts, 0) << "the event's context ends with it";
}

TEST_F(MessageEvent, APostedBlockIsFreedAfterItsQueuedEventRan) {
    HGLOBAL lost = block(QXEVENT_POSTED);
    RECEIVEEVENTMESSAGE(lost);  // nothing to run it
    // With nothing to run a posted block, the receiver frees the block itself.
    EXPECT_FALSE(IsGlobalHandle(lost));
    // A queued event owns its block and arguments until it ran.
    HGLOBAL h = block(QXEVENT_POSTED);
    auto* args = new MESSAGEARGS(args_of(h));
    // Passing 1 hands the block to the run, which frees it; here only the MESSAGEARGS struct is
    // deleted, not passed to FREEMESSAGEARGS.
    EXPECT_EQ(RUNMESSAGEEVENT(h, args, nullptr, 1), 0);
    delete args;
    EXPECT_FALSE(IsGlobalHandle(h));
}

}  // namespace
