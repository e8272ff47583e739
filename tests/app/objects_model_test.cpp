// The object model's value lists, event ports, object events and message
// 0x1000's OnMessage and OnMessageQueue, and the process state.
#include <gtest/gtest.h>

#include <cstring>

#include "interp/events.h"
#include "interp/interp.h"
#include "interp/msgevent.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "interp_support.h"
#include "objects/app/app.h"
#include "objects/core/core.h"
#include "objects/core/eventport.h"
#include "objects/core/valuelist.h"
#include "objects/objects.h"
#include "qx/cruncher.h"
#include "qx/msgnum.h"
#include "qx/util_event.h"
#include "qxplat/globalmem.h"
#include "shell/textarea.h"

using namespace qx::objects::core;
namespace msg = qx::msg;

namespace {

// Each test gets a fresh interpreter and object model. Programs it opens stay open until TearDown,
// because message events call back into their procedures after the run has ended.
class ObjectsModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The interpreter's test state is set up before the object model is initialised. A nonzero
        // answer from init_object_model stops the test before its body runs.
        interptest::set_up();
        ASSERT_EQ(qx::objects::init_object_model(), 0);
    }
    void TearDown() override {
        // Queued events are dropped before the programs close and the model ends. As
        // QueuedPortsHonourTheirModeAndPriority shows, each dropped event lets go of the object it
        // held.
        FLUSHALLEVENTS();
        for (PROGRAMRECORD* p : opened_) CLOSEPROGRAM(p);
        qx::objects::end_object_model();
        // A refused statement inside an event can leave an error number behind, so it is cleared
        // for the next test.
        qx::interp::g_run.err_number = 0;
    }
    // Opens a program and runs it; it stays open so that its procedures can
    // be called by events afterwards. The output of the run.
    std::string open_and_run(const std::vector<std::string>& lines) {
        using namespace qx::interp;
        PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
        clear_program_lines(program);
        for (const std::string& source : lines) {
            // Each source line is crunched into a buffer of twice its length plus two bytes, then
            // inserted into the new program in order.
            std::vector<char> line(source.size() * 2 + 2);
            CBCRUNCH(source.c_str(), line.data(), 1);
            insert_program_line(program, nullptr, line.data(), -1);
        }
        ensure_empty_last_line(program);
        opened_.push_back(program);
        // Capture begins before the run so that the program's own printing is returned.
        // RESETRUNSTATE afterwards leaves the program loaded but no longer running.
        testing::internal::CaptureStdout();
        // The run is expected to end at the program's END, which catch_errors reports as ERR_STOP.
        const uint16_t code = catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
        EXPECT_EQ(code, ERR_STOP);
        RESETRUNSTATE(1);
        return flushed_output();
    }
    static std::string flushed_output() {
        // Text the shell still holds in its mirror is flushed into stdout before the capture is
        // read, so that it is part of the captured text.
        qx::shell::flush_text_mirror();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
    // A block as another program's EVENTMESSAGE builds it: value 3 (unless
    // given), numbers 1 to 4, texts "alpha" and "be".
    static qxplat::HGLOBAL block(uint16_t mode, uint16_t value = 3) {
        EVENTBLOCK b{};
        b.one = 1;
        b.mode = mode;
        b.value = value;
        for (int i = 0; i < 4; ++i) {
            b.numbers[i].type = DML_INTEGER;
            // Number slot i holds i + 1 in its low byte, so slots a% to d% read 1 to 4.
            // OnMessageTakesASentBlockAndAnswersIt prints value 3 with a% and d% as "314".
            b.numbers[i].bytes[0] = static_cast<uint8_t>(i + 1);
        }
        // Each text entry gives its type, offset and length: "alpha" at 68 with length 5, "be" at
        // 74 with length 2. Copied with its terminator, "alpha" fills 68 to 73, so the second text
        // starts right after it.
        b.texts[0] = {DML_TEXT, 68, 5};
        b.texts[1] = {DML_TEXT, 74, 2};
        std::vector<uint8_t> bytes(QX_EVENTBLOCK_SIZE, 0);
        // The header is serialised into the zeroed buffer first; the two texts are then copied to
        // the offsets their entries name.
        EVENTBLOCKWRITE(&b, bytes.data());
        std::memcpy(&bytes[68], "alpha", 6);
        std::memcpy(&bytes[74], "be", 3);
        // The bytes go into a moveable, shareable global block, the kind RECEIVEEVENTMESSAGE is
        // handed. The caller frees the handle itself unless a queued event takes it.
        qxplat::HGLOBAL h = qxplat::GlobalAlloc(qxplat::GMEM_MOVEABLE | qxplat::GMEM_DDESHARE, bytes.size());
        std::memcpy(qxplat::GlobalLock(h), bytes.data(), bytes.size());
        qxplat::GlobalUnlock(h);
        return h;
    }
    // Deserialises the block so a test can read the result and the slots the event procedure wrote
    // back.
    static EVENTBLOCK read(qxplat::HGLOBAL h) {
        EVENTBLOCK b{};
        EVENTBLOCKREAD(static_cast<const uint8_t*>(qxplat::GlobalLock(h)), &b);
        qxplat::GlobalUnlock(h);
        return b;
    }

private:
    std::vector<PROGRAMRECORD*> opened_;
};

// Fetches one entry of a value list, failing the test if GetEntry does not answer 0.
std::string entry(VALUELIST* list, uint16_t index) {
    std::string out;
    EXPECT_EQ(list->GetEntry(&out, index), 0);
    return out;
}

TEST_F(ObjectsModel, ValueListsJoinTheirPiecesAndFindByValueOrLabel) {
    VALUELIST* paper = VALUELISTBYNUMBER(38);
    ASSERT_NE(paper, nullptr);
    // List 38 has 42 entries, 0 to 41, each read back as "number=label".
    EXPECT_EQ(paper->GetCount(), 42);
    EXPECT_EQ(entry(paper, 21), "21=Envelope #11");
    EXPECT_EQ(entry(paper, 41), "41=German Legal Fanfold");
    struct Case {
        uint16_t list;
        const char* value;
        const char* found;  // null: none
    } cases[] = {
        {2, "-1", "-1=True"}, {2, "00", "0=False"},     {2, "x", nullptr},   {6, "00", nullptr},
        {6, "1", "1=Left"},   {17, "CRC-XM", "CRC-XM"}, {3, "9600", "9600"}, {66, "E", "E=Error-distributed"},
    };
    for (const Case& c : cases) {
        std::string out;
        const uint16_t r = VALUELISTBYNUMBER(c.list)->FindValue(c.value, &out);
        // FindValue answers 0 with the matching entry and 1 when nothing matches. "00" finds
        // "0=False" in list 2 but nothing in list 6, so matching depends on the list.
        EXPECT_EQ(r, c.found ? 0 : 1) << c.list << " " << c.value;
        if (c.found) {
            EXPECT_EQ(out, c.found) << c.list;
        }
    }
    std::string out;
    EXPECT_EQ(VALUELISTBYNUMBER(9)->FindLabel("Center", &out), 0);
    EXPECT_EQ(out, "2=Center");
    // FindLabel is case-sensitive: "Center" is found and "center" is not.
    EXPECT_EQ(VALUELISTBYNUMBER(9)->FindLabel("center", &out), 1);
    // Every string list has its count of entries.
    EXPECT_EQ(VALUELISTBYNUMBER(19)->GetCount(), 15);
    EXPECT_EQ(VALUELISTBYNUMBER(67)->GetCount(), 5);
    // List 0 exists but is empty, while number 68 gives no list at all.
    EXPECT_EQ(VALUELISTBYNUMBER(0)->GetCount(), 0);
    EXPECT_EQ(VALUELISTBYNUMBER(68), nullptr);
}

TEST_F(ObjectsModel, ValueListKindsOfferChoicesOrEditors) {
    EXPECT_EQ(VALUELISTBYNUMBER(2)->GetFlags(), VL_CHOICES | VL_PAIRS);
    EXPECT_EQ(VALUELISTBYNUMBER(5)->GetFlags(), VL_EDITOR);
    // An editor list reports an edit kind for each text: 2 for "Proc" and 1 for "1x". A choices
    // list such as list 2 reports 0.
    EXPECT_EQ(VALUELISTBYNUMBER(5)->GetEditKind("Proc"), 2);
    EXPECT_EQ(VALUELISTBYNUMBER(5)->GetEditKind("1x"), 1);
    EXPECT_EQ(VALUELISTBYNUMBER(50)->GetEditKind(""), 2);
    EXPECT_EQ(VALUELISTBYNUMBER(2)->GetEditKind(""), 0);
    // The item list enumerates the bound collection.
    VALUELIST* items = VALUELISTBYNUMBER(1);
    // Slot 0 of the root is the collection OBCREATECHILD fills with the TestObject "First", so
    // binding the item list to it enumerates that one object.
    OBJECT* tests = root_object()->slots[0];
    OBJECT* made = nullptr;
    ASSERT_EQ(OBCREATECHILD(root_object(), 0, OBTYPE("TestObject"), "First", &made, nullptr, 0, -1), 0);
    items->Bind(tests);
    std::string out;
    // VL_RESTART starts the enumeration from the first item. The next call, with 0, answers 1
    // because the collection holds only one item.
    EXPECT_EQ(items->Enumerate(&out, VL_RESTART), 0);
    EXPECT_EQ(out, "First");
    EXPECT_EQ(items->Enumerate(&out, 0), 1);
    // FindObject matches "first" against "First", unlike FindLabel above. FindValue answers 1 for
    // a name that is not in the collection.
    EXPECT_EQ(items->FindObject("first"), made);
    EXPECT_EQ(items->FindValue("Second", &out), 1);
    // The element list reads an Array through its routine.
    VALUELIST* elements = VALUELISTBYNUMBER(52);
    elements->Bind(root_object()->slots[12]);  // ProgramColors
    EXPECT_EQ(elements->GetCount(), 4);
    EXPECT_EQ(elements->Enumerate(&out, VL_RESTART), 0);
    // The object made here is removed so that the shared collection is empty for the next test.
    OBLISTREMOVEALL(tests->GetItemList());
}

TEST_F(ObjectsModel, EventIndexesByClassAndKind) {
    // OBEVENTINDEX answers -1 for a kind that has no event in the object's class: kinds 1 and 7 of
    // the root, and any kind of a Collection.
    EXPECT_EQ(OBEVENTINDEX(root_object(), 5), 23);
    EXPECT_EQ(OBEVENTINDEX(root_object(), 3), 22);
    EXPECT_EQ(OBEVENTINDEX(root_object(), 1), -1);
    EXPECT_EQ(OBEVENTINDEX(root_object(), 7), -1);
    EXPECT_EQ(OBEVENTINDEX(root_object()->slots[0], 1), -1);  // a Collection
}

TEST_F(ObjectsModel, QueuedPortsHonourTheirModeAndPriority) {
    OBJECT* root = root_object();
    EVENTPORT* port = OBEVENTPORT(root, 18);  // OnResize
    ASSERT_NE(port, nullptr);
    // OnResize's port starts in mode 3. With no procedure bound, nothing is queued whatever the
    // mode.
    EXPECT_EQ(port->mode, 3);
    EXPECT_EQ(OBQUEUEEVENT(root, 18), nullptr) << "nothing bound";
    std::strcpy(port->procedure, "sized");
    port->priority = 3;
    auto& g = qx::interp::g_run;
    // program_running is changed for each case and restored afterwards, because the run state is
    // shared.
    const uint16_t running = g.program_running;
    struct Case {
        uint8_t mode;
        uint16_t running;
        bool queued;
    } cases[] = {{1, 1, false}, {1, 0, true}, {2, 1, true}, {2, 0, false}, {0, 0, false}, {0, 1, false}};
    // Mode 1 queues only while no program runs, mode 2 only while one runs, and mode 0 never. Each
    // queued event adds one to class 10's pending count.
    for (const Case& c : cases) {
        port->mode = c.mode;
        g.program_running = c.running;
        const int32_t before = qx::interp::g_events.classes[10].pending;
        EXPECT_EQ(OBQUEUEEVENT(root, 18) != nullptr, c.queued) << int(c.mode) << " " << c.running;
        EXPECT_EQ(qx::interp::g_events.classes[10].pending, before + (c.queued ? 1 : 0));
    }
    g.program_running = running;
    // Two of the cases queued an event, and each event held a use of the root. Flushing drops
    // both, so uses falls by 2.
    const int32_t uses = root->uses;
    FLUSHALLEVENTS();
    EXPECT_EQ(root->uses, uses - 2) << "dropped events let go of their object";
}

// An owner that counts its change notices.
struct Owner : OBJECT {
    // Counts NotifyChanged calls instead of passing them on, so the test can see how many change
    // notices the port sent.
    int changed = 0;
    using OBJECT::OBJECT;
    uint16_t NotifyChanged() override {
        ++changed;
        return 0;
    }
};

TEST_F(ObjectsModel, AnUnqueuedPortMarksItsOwnerChangedOnlyOnAChange) {
    // The descriptor, derived from Object with one slot, lives on the stack. It is unlinked from
    // the class tree at the end so nothing keeps pointing at it after the test returns.
    OBCLASSDESC desc;
    desc.entry = OBTYPE("Object");
    desc.slot_count = 1;
    define_object(OBTYPE("Object")->desc, &desc);
    auto* owner = new Owner(nullptr, &desc);
    // The owner is held by a reference for the length of the test and let go with OBRELEASE.
    OBJECT* held = OBADDREF(owner);
    // Slot 0 gets an unqueued port (false), which has a Procedure member but no Priority member.
    ASSERT_EQ(OBCREATESLOTPORT(0, false, owner), 0);
    OBJECT* port = owner->slots[0];
    OBMEMBER* procedure = OBFINDMEMBER("Procedure", port->desc);
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(OBFINDMEMBER("Priority", port->desc), nullptr);
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>("Clicked");
    v.v.str.len = 7;
    EXPECT_EQ(port->SetProperty(procedure, &v), 0);
    // Setting the same procedure name again changes nothing, so the owner hears of a change once.
    EXPECT_EQ(port->SetProperty(procedure, &v), 0);
    EXPECT_EQ(owner->changed, 1);
    v.v.str.text = const_cast<char*>("ABCDEFGHIJKLMNOP");
    v.v.str.len = 16;
    // A sixteen-character name is refused with kStringTooLong.
    EXPECT_EQ(port->SetProperty(procedure, &v), msg::kStringTooLong);
    OBRELEASE(&held);
    // The owner's members were registered on the local descriptor.
    for (OBMEMBER* m : desc.members) delete m;
    // The port's link into the Object class tree goes with the descriptor.
    OBCLASSDESC** link = &OBTYPE("Object")->desc->first_derived;
    while (*link && *link != &desc) link = &(*link)->next_sibling;
    // The walk follows next_sibling pointers from first_derived. If desc is found, its sibling
    // takes its place in the chain.
    if (*link) *link = desc.next_sibling;
}

TEST_F(ObjectsModel, TheProcessStateRefusesWrongNesting) {
    // Ending a process when none is active is refused, whether or not the second argument is set.
    EXPECT_EQ(OBSETPROCESSSTATE(0, 1), msg::kInvalidNestingOfDataEntryEventProcesses);
    EXPECT_EQ(OBSETPROCESSSTATE(0, 0), msg::kInvalidNestingOfDataEntryEventProcesses)
        << "none active already";
    // (1, 0) starts an event process, which keeps the application busy. A second start while one
    // is active is refused.
    EXPECT_EQ(OBSETPROCESSSTATE(1, 0), 0);
    EXPECT_TRUE(OBISEVENTPROCESS());
    EXPECT_TRUE(qx::objects::keep_busy());
    EXPECT_EQ(OBSETPROCESSSTATE(1, 1), msg::kInvalidNestingOfDataEntryEventProcesses);
    EXPECT_FALSE(OBISDATAENTRYPROCESS());
    EXPECT_EQ(OBSETPROCESSSTATE(0, 0), 0);
    EXPECT_FALSE(OBISEVENTPROCESS());
    // The selection bar's flags.
    ROOTOBJECT* root = application();
    auto& g = qx::interp::g_run;
    const uint16_t running = g.program_running;
    // OBSELBARSTATE answers 0 whenever no program runs. While one runs, it answers 0x04 with
    // process_selection_bar set alone and 0x03 once process_queue is set too.
    g.program_running = 1;
    EXPECT_EQ(OBSELBARSTATE(), 0) << "ProcessSelectionBar off";
    root->process_selection_bar = -1;
    EXPECT_EQ(OBSELBARSTATE(), 0x04);
    root->process_queue = -1;
    EXPECT_EQ(OBSELBARSTATE(), 0x03);
    g.program_running = 0;
    EXPECT_EQ(OBSELBARSTATE(), 0);
    g.program_running = running;
}

// A sent block calls OnMessage at once with the value and the six slots by
// reference; the block carries the changed slots back.
TEST_F(ObjectsModel, OnMessageTakesASentBlockAndAnswersIt) {
    qxplat::HGLOBAL h = block(QXEVENT_SENT);
    // With no procedure bound to OnMessage, the block comes back with kNoEventProcedureDefined as
    // its result.
    RECEIVEEVENTMESSAGE(h);
    EXPECT_EQ(read(h).result, msg::kNoEventProcedureDefined);
    qxplat::GlobalFree(h);
    // The program binds OnMessage and ends. It stays open, so the next block can call its
    // procedure.
    open_and_run({"Quaxel.OnMessage = \"got\"", "END", "SUB got(v%, a%, b%, c%, d%, s$, t$)",
                  "? v%; a%; d%; \" \"; s$; \" \"; t$; \" \"; Me.Name", "b% = 20", "s$ = \"answer\"",
                  "END SUB"});
    h = block(QXEVENT_SENT);
    testing::internal::CaptureStdout();
    RECEIVEEVENTMESSAGE(h);
    // The procedure prints v% = 3, a% = 1 and d% = 4 run together, then the two texts and the
    // application's name.
    EXPECT_EQ(flushed_output(), "314 alpha be Quaxel\n");
    const EVENTBLOCK b = read(h);
    EXPECT_EQ(b.result, 0);
    // b% (slot 1) comes back as 20 and c% (slot 2) keeps its 3. s$ is written back too, and
    // texts[0]'s offset now points at "answer".
    EXPECT_EQ(b.numbers[1].bytes[0], 20);
    EXPECT_EQ(b.numbers[2].bytes[0], 3);
    EXPECT_STREQ(static_cast<const char*>(qxplat::GlobalLock(h)) + b.texts[0].offset, "answer");
    qxplat::GlobalUnlock(h);
    qxplat::GlobalFree(h);
}

// A posted block queues OnMessageQueue; the event runs when events are
// polled and frees the block. Without a binding the block answers 510.
TEST_F(ObjectsModel, OnMessageQueueRunsAPostedBlockLater) {
    qxplat::HGLOBAL lost = block(QXEVENT_POSTED);
    RECEIVEEVENTMESSAGE(lost);
    // Without a binding, the posted block is freed at once, so its handle is no longer valid.
    EXPECT_FALSE(qxplat::IsGlobalHandle(lost));
    open_and_run({"Quaxel.OnMessageQueue = \"later\"", "END", "SUB later(v%, a%, b%, c%, d%, s$, t$)",
                  "? \"later\"; v%; s$", "END SUB"});
    qxplat::HGLOBAL h = block(QXEVENT_POSTED);
    RECEIVEEVENTMESSAGE(h);
    EXPECT_TRUE(qxplat::IsGlobalHandle(h)) << "held by the queued event";
    // The posted event waits in class 7's queue until POLLEVENTS runs it.
    EXPECT_EQ(qx::interp::g_events.classes[7].pending, 1);
    testing::internal::CaptureStdout();
    const uint16_t caught = qx::interp::catch_errors(TRAP_CALLBACK, [] {
        // Events are polled until POLLEVENTS answers 0 or less, under catch_errors so that an
        // error in the procedure comes back as its code.
        while (POLLEVENTS() > 0) {
        }
    });
    EXPECT_EQ(flushed_output(), "later3alpha\n");
    EXPECT_EQ(caught, 0);
    // Running the queued event freed the block it held.
    EXPECT_FALSE(qxplat::IsGlobalHandle(h));
}

// Inside a message event the statements that end or replace the run are
// refused (129), END only alone; a sent event refuses DEBUG too. Block IF's
// END IF and what follows run, and after the event the program's own
// statements are as before.
TEST_F(ObjectsModel, AMessageEventRefusesTheStatementsThatEndTheRun) {
    // One procedure serves both events. v% picks which refused statement it reaches, and "after"
    // with v% is printed only if the procedure goes on past that statement.
    open_and_run({"Quaxel.OnMessage = \"got\"", "Quaxel.OnMessageQueue = \"got\"", "END",
                  "SUB got(v%, a%, b%, c%, d%, s$, t$)", "IF v% = 1 THEN", "? \"block\";", "END IF",
                  "IF v% = 2 THEN END", "IF v% = 3 THEN QUIT", "IF v% = 4 THEN CHAIN \"NONE.QXP\"",
                  "IF v% = 5 THEN RUN \"NONE.QXP\"", "IF v% = 6 THEN DEBUG OFF", "? \"after\"; v%", "END SUB"});
    // Each case gives the result a sent block should carry, and whether a posted block's procedure
    // goes on to print its "after" line. Only DEBUG OFF (6) is refused when sent yet lets a queued
    // run go on.
    struct Case {
        uint16_t value;
        uint16_t sent_result;
        bool queued_runs_on;
    } cases[] = {{1, 0, true},
                 {2, msg::kCommandNotAllowedInUnqueuedMessageEvent, false},
                 {3, msg::kCommandNotAllowedInUnqueuedMessageEvent, false},
                 {4, msg::kCommandNotAllowedInUnqueuedMessageEvent, false},
                 {5, msg::kCommandNotAllowedInUnqueuedMessageEvent, false},
                 {6, msg::kCommandNotAllowedInUnqueuedMessageEvent, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string after = "after" + std::to_string(c.value) + "\n";
        qxplat::HGLOBAL h = block(QXEVENT_SENT, c.value);
        testing::internal::CaptureStdout();
        RECEIVEEVENTMESSAGE(h);
        const std::string sent = flushed_output();
        EXPECT_EQ(read(h).result, c.sent_result);
        // The sent event prints its "after" line exactly when its result is 0.
        EXPECT_EQ(sent.find(after) != std::string::npos, c.sent_result == 0) << sent;
        if (c.value == 1) {
            EXPECT_EQ(sent, "block" + after);
        }
        qxplat::GlobalFree(h);
        testing::internal::CaptureStdout();
        // The posted handle is not kept, since running the queued event frees it.
        RECEIVEEVENTMESSAGE(block(QXEVENT_POSTED, c.value));
        qx::interp::catch_errors(TRAP_CALLBACK, [] {
            while (POLLEVENTS() > 0) {
            }
        });
        const std::string queued = flushed_output();
        EXPECT_EQ(queued.find(after) != std::string::npos, c.queued_runs_on) << queued;
        // err_number is cleared so that a refusal in one case cannot carry into the next.
        qx::interp::g_run.err_number = 0;
    }
    // A program's own END ends its run again.
    EXPECT_EQ(open_and_run({"? \"own\"", "END", "? \"not\""}), "own\n");
}

}  // namespace
