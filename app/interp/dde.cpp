// DDE conversations, the server and the client statements.
//
// Every conversation has a record in one list and a hidden QXV3DDECLASS
// window whose procedure (DDEPROC) receives its messages. Texts cross in
// ANSI; inside they are OEM. Answers a server cannot give are negative
// acknowledgements carrying the message number.
#include "exchange/exchange.h"
#include "interp/dde.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "records/records.h"
#include "interp/convert.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/msgevent.h"
#include "interp/filestmts.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/cruncher.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qx/util_event.h"
#include "qx/util_string.h"
#include "qxplat/atom.h"
#include "qxplat/charset.h"
#include "qxplat/dde.h"
#include "qxplat/globalmem.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "formview/formview.h"
#include "interp/shellport.h"
#include "interp/toplevel.h"
#include "objects/objects.h"
#include "interp/statements.h"

using namespace qxplat;
using namespace qx::interp;

extern "C" {
// The status of the latest server answer, which the System item ReturnMessage reports through
// message_text. Several writers leave it unchanged when the new status is
// kApplicationNotResponding.
uint16_t DDELASTSTATUS = 0;
// Bits of client transactions still waiting for an answer (DDEF_REQUEST, DDEF_EXECUTE, DDEF_POKE).
// wait_for sets a bit, and on_ack, on_data or on_terminate clears it. A refused poke also leaves
// 0x0100 (busy) or 0x0200 (any other refusal) here for STMTDDEPOKE to read.
uint16_t DDEPENDING = 0;
}

namespace {

// start_dde registers this class and DDECREATEWINDOW creates every conversation window and the
// idle-timer window from it.
constexpr const char* kClass = "QXV3DDECLASS";
// Bounds a requested item, the text of a request or poke, and the received data. STMTDDEREQ's
// buffer is one byte larger for the terminator.
constexpr uint16_t kMaxData = 4000;
// The longest command text a server runs or queues. The check is on the ANSI text, before it is
// turned into OEM.
constexpr uint16_t kMaxExecute = 255;
// Channels run from 0: a conversation a channel owns has this bit set
// beside its number.
constexpr uint16_t kChannelOwned = 0x8000;
// Every kTimerMs tick counts down the idle value of function conversations. With idle set to 10,
// an unused one ends after about 40 seconds.
constexpr UINT kTimerId = 2;
constexpr UINT kTimerMs = 4000;
// Bounds how long DDETERMINATEALL waits for each partner's terminate.
constexpr UINT kShutdownTimerId = 3;
constexpr UINT kShutdownWaitMs = 3000;
// Status bits of an acknowledgement. message_text treats kPositive like 0.
constexpr WORD kPositive = DDE_FACK;
constexpr WORD kBusy = DDE_FBUSY;

// Head of the doubly linked list of conversation records. add_conversation pushes at the front and
// DDEFREECONVERSATION unlinks.
DDECONVERSATION* g_first = nullptr;
// The hidden window that owns the idle timer, with the number of function conversations that hold
// a use of it. stop_timer destroys the window when the count reaches 0.
HWND g_timer_window = nullptr;
uint16_t g_timer_uses = 0;

// The request target of the client: where DDEONDATA puts the text.
struct Target {
    // A null buffer or zero capacity makes deliver do nothing, which is the state between
    // requests.
    char* buffer = nullptr;
    // Includes the terminating zero, so at most capacity - 1 characters are copied.
    uint16_t capacity = 0;
    // -1 takes the whole text. A line alone takes that line; a column too takes one tab-separated
    // field of it.
    int16_t line = -1, column = -1;
    // Characters copied by the latest deliver.
    uint16_t delivered = 0;
    // Set by on_data, so a waiting statement can tell data from a refusal.
    bool answered = false;
} g_target;
// A refusal that ends a client wait, raised by the waiting statement.
uint16_t g_refusal = 0;

// A request or execute handed to the event queue. The event carries only
// its 12-byte state: the number of the record (4 bytes), the format and the
// item atom (2 each), four bytes spare. The record owns the item atom of a
// request and the commands block of an execute until they are answered.
struct Queued {
    // A nonzero serial that is the key from the event state back to this entry.
    uint32_t number;
    HWND own, partner;
    uint16_t format, item_atom;
    HGLOBAL commands;
};
// Transactions handed to the event queue and not yet answered. acknowledge_queued or STMTDDEREPLY
// removes each one.
std::vector<Queued> g_queued;
uint32_t g_queued_number = 0;

// Writes the number little endian, e.g. 0x01020304 becomes 04 03 02 01, then the format and the
// item atom. Bytes 8 to 11 stay zero. The commands handle is not in the state; queued_of finds it
// again by the number.
void request_state(const Queued& q, uint8_t* state) {
    std::memset(state, 0, 12);
    for (int i = 0; i < 4; ++i) state[i] = uint8_t(q.number >> (8 * i));
    state[4] = uint8_t(q.format);
    state[5] = uint8_t(q.format >> 8);
    state[6] = uint8_t(q.item_atom);
    state[7] = uint8_t(q.item_atom >> 8);
}
// Null when the state is null or the number is no longer queued, e.g. after the transaction was
// already answered.
Queued* queued_of(const uint8_t* state) {
    if (!state) return nullptr;
    const uint32_t n =
        uint32_t(state[0]) | uint32_t(state[1]) << 8 | uint32_t(state[2]) << 16 | uint32_t(state[3]) << 24;
    for (Queued& q : g_queued)
        if (q.number == n) return &q;
    return nullptr;
}
// Matches by address, so the pointer must come from a lookup made after the last push_back into
// g_queued, since push_back may reallocate the vector.
void drop_queued(const Queued* q) {
    for (auto it = g_queued.begin(); it != g_queued.end(); ++it)
        if (&*it == q) {
            g_queued.erase(it);
            return;
        }
}

// Converts in place; a single-byte conversion keeps the length.
std::string to_oem(const char* ansi) {
    std::string s(ansi);
    AnsiToOemBuff(s.data(), s.data(), s.size());
    return s;
}
// Takes an explicit length so the conversion covers exactly n characters.
std::string to_ansi(const char* oem, size_t n) {
    std::string s(oem, n);
    OemToAnsiBuff(s.data(), s.data(), s.size());
    return s;
}
// Empty for atom 0 or a failed lookup. The buffer has max + 1 bytes, so the name is cut to max
// characters, and the result is OEM.
std::string atom_text(uintptr_t atom, size_t max) {
    std::vector<char> b(max + 1);
    if (!atom || !GlobalGetAtomName(ATOM(atom), b.data(), uint32_t(b.size()))) return {};
    return to_oem(b.data());
}

// A data block of an OEM text.
HGLOBAL data_block(WORD flags, const std::string& oem) {
    // The caller's OEM text goes out as ANSI.
    return dde_text_block(flags, to_ansi(oem.data(), oem.size()));
}

// The text of a block after an offset, bounded by the block (ANSI).
std::string block_text(HGLOBAL h, size_t at) {
    // strnlen bounds the text by the block size, so a block without a terminating zero is not read
    // past its end. An offset at or beyond the size gives an empty text.
    const size_t n = GlobalSize(h);
    const auto* p = static_cast<const char*>(GlobalLock(h));
    std::string s;
    if (p && n > at) s.assign(p + at, strnlen(p + at, n - at));
    if (p) GlobalUnlock(h);
    return s;
}
// Little endian. Returns 0 when the block cannot be locked or is shorter than at + 2 bytes.
WORD block_word(HGLOBAL h, size_t at) {
    WORD w = 0;
    if (const auto* p = static_cast<const uint8_t*>(GlobalLock(h))) {
        if (GlobalSize(h) >= at + 2) w = WORD(p[at] | p[at + 1] << 8);
        GlobalUnlock(h);
    }
    return w;
}

// The wParam of a DDE message carries the sender's window. In DDEPROC this is the partner.
HWND own_of(WPARAM wp) {
    return handle_from_id<HWND>(wp);
}

// The record is still in the list.
bool alive(const DDECONVERSATION* c) {
    for (DDECONVERSATION* f = g_first; f; f = f->next)
        if (f == c) return true;
    return false;
}

// nothrow turns a failed allocation into a null result. The record starts zeroed at the head of
// the list.
DDECONVERSATION* add_conversation() {
    auto* c = new (std::nothrow) DDECONVERSATION{};
    if (!c) return nullptr;
    c->next = g_first;
    if (g_first) g_first->previous = c;
    g_first = c;
    return c;
}

// Matches the own window only, whatever the partner.
DDECONVERSATION* find_own(HWND own) {
    for (DDECONVERSATION* c = g_first; c; c = c->next)
        if (c->own == own) return c;
    return nullptr;
}

// Only server conversations created by DDEINITIATE hold a topic block; client records give an
// empty text.
std::string topic_of(const DDECONVERSATION* c) {
    return c->topic ? block_text(c->topic, 0) : std::string();
}

// Releases the atom reference add_link added and the copied item name.
void free_link(DDEADVISELINK* l) {
    if (l->item_atom) GlobalDeleteAtom(l->item_atom);
    delete[] l->item;
    delete l;
}

// DDE commands being executed (their runs nest).
int g_executing = 0;

// A program running or a form loop both count as busy.
bool program_busy() {
    return g_run.program_running || qx::objects::forms::form_loop_running();
}

// ---- Server ----

std::string status_text() {
    // A running program is reported as Busy even when the shell is also busy.
    if (program_busy()) return "Busy";
    if (shell().busy()) return "Active";
    return "Ready";
}

// 0 and a positive acknowledgement load one string and busy loads another. Any other number is
// used directly as the string number.
std::string message_text(uint16_t number) {
    char b[80] = "";
    if (number == 0 || number == kPositive)
        QXLOADOEMSTRING(20525, b, sizeof b);
    else
        QXLOADOEMSTRING(number == kBusy ? 160 : number, b, sizeof b);
    return b;
}

// The value of an "(expression)" item as text; 0 or the error.
uint16_t expression_text(const std::string& item, std::string* out) {
    // A reused static buffer twice the item's length plus 2, for the crunched form. The result is
    // 0 or the error catch_errors caught, and the value is read from the top of the evaluator
    // stack.
    static std::vector<char> line;
    line.assign(item.size() * 2 + 2, 0);
    char bound[kLineBufferSize];
    return catch_errors(TRAP_CALLBACK, [&] {
        CBCRUNCH(item.c_str(), line.data(), 0);
        uint16_t length = 0;
        if (uint16_t e = bind_line(line.data(), bound, sizeof bound, 0, &length)) RAISEERROR(e);
        const char* end = EVALEXPR(bound);
        // Anything left after the expression makes the item invalid rather than ignored.
        if (*end) RAISEERROR(qx::msg::kInvalidStatementEnding);
        const DMLVALUE v = *g_eval.sp;
        if (v.type == DML_TEXT)
            out->assign(v.v.str.text, v.v.str.len);
        else if (v.type == DML_DATE || v.type == DML_TIME)
            out->assign(FORMATVALUETEXT(&v, v.type));
        else
            out->assign(FORMATNUMVALUE(&v, v.type));
    });
}

// Names are matched without regard to case. An item beginning with "(" is evaluated as an
// expression, and any other item is refused with kInvalidStatement.
uint16_t system_item(const std::string& item, std::string* out) {
    static const char* const kSysItems = "SysItems\tTopics\tFormats\tStatus\tReturnMessage\tFields";
    const char* s = item.c_str();
    if (!strcasecmp(s, "SysItems"))
        *out = kSysItems;
    else if (!strcasecmp(s, "Formats"))
        *out = "CF_TEXT";
    else if (!strcasecmp(s, "Topics"))
        *out = dde_topics_text();
    else if (!strcasecmp(s, "Status"))
        *out = status_text();
    else if (!strcasecmp(s, "ReturnMessage"))
        *out = message_text(DDELASTSTATUS);
    else if (!strcasecmp(s, "Fields"))
        *out = dde_fields_text();
    else if (s[0] == '(')
        return expression_text(item, out);
    else
        return qx::msg::kInvalidStatement;
    return 0;
}

// When the acknowledgement cannot be posted, a high word below 0x10000 is an item atom the partner
// will never delete, so it is deleted here. Larger values are handles and are not freed here.
void ack(HWND to, HWND own, WORD status, uintptr_t high) {
    if (!DDEPOSTRETRY(to, WM_DDE_ACK, WPARAM(handle_id(own)), PackDDElParam(status, high)) && high < 0x10000)
        GlobalDeleteAtom(ATOM(high));
}

// Checks run in order: the conversation exists, the item is not already linked, the options ask
// for CF_TEXT, and the item name is not empty. The first failure becomes the status. The options
// block is freed on every path.
uint16_t add_link(HWND own, HWND partner, LPARAM lp) {
    DDECONVERSATION* c = DDEFINDCONVERSATION(own, partner);
    const HGLOBAL options = handle_from_id<HGLOBAL>(DDELow(lp));
    const ATOM item = ATOM(DDEHigh(lp));
    uint16_t status = 0;
    if (!c) status = qx::msg::kChannelNotInitialized;
    // When c is null the status is already set, so the loop and the link creation below never run
    // without a conversation.
    for (DDEADVISELINK* l = c ? c->links : nullptr; l && !status; l = l->next)
        if (l->item_atom == item) status = qx::msg::kChannelAlreadyInUse;
    const WORD flags = options ? block_word(options, 0) : 0;
    if (!status && (!options || block_word(options, DDE_FORMAT_AT) != CF_TEXT)) status = qx::msg::kApplicationNotResponding;
    const std::string name = atom_text(item, 2047);
    if (!status && name.empty()) status = qx::msg::kInvalidStatement;
    if (!status) {
        auto* l = new DDEADVISELINK{};
        // DDE_FACKREQ becomes 0x04, so notices ask for acknowledgements. DDE_FDEFERUPD becomes
        // 0x01, so notify sends data-less notices.
        l->flags = uint8_t(((flags & DDE_FACKREQ) ? 0x04 : 0) | ((flags & DDE_FDEFERUPD) ? 0x01 : 0));
        // A link on a file topic marks the file, whose changes send notices.
        FILEOBJECT* file = nullptr;
        if (strcasecmp(topic_of(c).c_str(), "Quaxel") && dde_topic_file(topic_of(c).c_str(), &file) == 0) {
            // Kind 0x01 is for items beginning with SELECT and 0x02 for the rest. The file's dde
            // mask gathers the kinds, which DDEADVISEFILE matches against.
            l->kind = strncasecmp(name.c_str(), "SELECT", 6) == 0 ? 0x01 : 0x02;
            file->host.dde |= l->kind;
        }
        char ansi[256] = "";
        GlobalGetAtomName(item, ansi, sizeof ansi);
        // The link takes its own atom reference, which free_link releases.
        l->item_atom = GlobalAddAtom(ansi);
        l->item = new char[name.size() + 1];
        std::memcpy(l->item, name.c_str(), name.size() + 1);
        l->next = c->links;
        c->links = l;
        c->flags |= DDEF_LINKS;
        status = kPositive;
    }
    if (options) GlobalFree(options);  // the copy that reached us is ours
    return status;
}

// Item atom 0 removes every link. A conversation without links gets status 0, which DDEPROC sends
// as a negative acknowledgement.
uint16_t remove_links(HWND own, HWND partner, ATOM item) {
    DDECONVERSATION* c = DDEFINDCONVERSATION(own, partner);
    if (!c) return qx::msg::kChannelNotInitialized;
    if (!c->links) return 0;
    for (DDEADVISELINK** p = &c->links; *p;) {
        if (!item || (*p)->item_atom == item) {
            DDEADVISELINK* l = *p;
            *p = l->next;
            free_link(l);
        } else {
            p = &(*p)->next;
        }
    }
    if (!c->links) c->flags &= uint8_t(~DDEF_LINKS);
    return kPositive;
}

// Runs the commands at once in this window procedure. Refused when no conversation matches, when a
// program or the shell is busy, or when the text is too long.
uint16_t execute(HWND own, HWND partner, HGLOBAL commands) {
    if (!DDEFINDCONVERSATION(own, partner)) return qx::msg::kChannelNotInitialized;
    if (program_busy() || shell().busy()) return kBusy;
    const std::string ansi = commands ? block_text(commands, 0) : std::string();
    if (ansi.size() > kMaxExecute) return qx::msg::kStringTooLong;  // never run a text cut short
    const std::string text = to_oem(ansi.c_str());
    static std::vector<char> line;
    line.assign(text.size() * 2 + 2, 0);
    ++g_executing;
    const uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
        // Marks the statements as run from a DDE execute for as long as they run.
        const StatementContextScope executing(kInDdeExecute);
        CBCRUNCH(text.c_str(), line.data(), 1);
        // The statements run from the crunched copy in the static buffer.
        g_run.pointer = line.data();
        RUNSTATEMENTS(RUN_CRUNCH);
    });
    --g_executing;
    // ERR_STOP counts as success, e.g. quit_executed_commands ends the run this way and still gets
    // a positive acknowledgement.
    if (!code || (code & ERR_STOP)) return kPositive;
    // REPORTERROR turns the code into an error number; a number of 0 still acknowledges
    // positively.
    const uint16_t number = REPORTERROR(0, code) & ERR_NUMBER;
    return number ? number : kPositive;
}

// A file topic's file (null for the application topic): 0, 14 or 15.
uint16_t topic_file(const DDECONVERSATION* c, FILEOBJECT** file) {
    *file = nullptr;
    const std::string topic = topic_of(c);
    if (!strcasecmp(topic.c_str(), "Quaxel")) return 0;
    return dde_topic_file(topic.c_str(), file);
}

// Checks the conversation, the topic's file, a nonempty data block and the CF_TEXT format, in that
// order. The data block is freed here whatever the outcome. A status of 0 becomes kPositive.
uint16_t poke(HWND own, HWND partner, LPARAM lp) {
    DDECONVERSATION* c = DDEFINDCONVERSATION(own, partner);
    const HGLOBAL data = handle_from_id<HGLOBAL>(DDELow(lp));
    uint16_t status = 0;
    FILEOBJECT* file = nullptr;
    if (!c)
        status = qx::msg::kChannelNotInitialized;
    else if (uint16_t e = topic_file(c, &file))
        status = e;
    else if (!data || !GlobalSize(data))
        status = qx::msg::kInsufficientMemory;
    else if (block_word(data, DDE_FORMAT_AT) != CF_TEXT)
        status = qx::msg::kApplicationNotResponding;
    if (!status) {
        const std::string text = to_oem(block_text(data, DDE_DATA_AT).c_str());
        const std::string item = atom_text(DDEHigh(lp), 2047);
        status = dde_poke_text(file, item, text);
        if (status) shell().status_text(9501);
    }
    if (data) GlobalFree(data);
    return status ? status : kPositive;
}

// True while the program has DDE request events active; requests and executes then go to the event
// queue.
bool events_serve_dde() {
    return (g_active_events & EVB_DDEREQ) != 0;
}

// Hands a request (commands null) or an execute to the event queue; the
// queue acknowledges through dde_acknowledge.
void queue_transaction(DDECONVERSATION* c, uint16_t format, uint16_t item_atom, HGLOBAL commands) {
    // The number is taken before the check, so a counter that wraps to 0 moves on to 1, keeping 0
    // out of the keys.
    Queued q{++g_queued_number, c->own, c->partner, format, item_atom, commands};
    if (!q.number) q.number = ++g_queued_number;
    g_queued.push_back(q);
    uint8_t state[12];
    request_state(q, state);
    // An execute's event text is its commands. A request's is its item name, cut to 254
    // characters.
    const std::string text = commands ? to_oem(block_text(commands, 0).c_str()) : atom_text(item_atom, 254);
    // The first argument is 0 for an execute and 1 for a request.
    QUEUEDDEEVENT(commands ? 0 : 1, text.c_str(), state);
}

// The queue's answer for a transaction it holds: an execute is acknowledged
// (busy when it could not be queued); a request left unanswered is busy.
void acknowledge_queued(const uint8_t* state, bool busy) {
    // Unknown or already answered states are ignored.
    Queued* q = queued_of(state);
    if (!q) return;
    // Copied before drop_queued erases the entry the pointer refers to.
    const Queued copy = *q;
    drop_queued(q);
    if (copy.commands) {
        const WORD status = busy ? kBusy : kPositive;
        // The commands block goes back in the acknowledgement's high word. It is freed here only
        // when the post fails.
        if (!DDEPOSTRETRY(copy.partner, WM_DDE_ACK, WPARAM(handle_id(copy.own)),
                          PackDDElParam(status, handle_id(copy.commands))))
            GlobalFree(copy.commands);
        DDELASTSTATUS = status;
    } else {
        // A request the program did not answer gets a busy acknowledgement carrying its item atom.
        ack(copy.partner, copy.own, kBusy, copy.item_atom);
        DDELASTSTATUS = kBusy;
    }
}

// The second text of a request event: the conversation's topic.
const char* queued_topic(const uint8_t* state) {
    // Static so the returned pointer stays valid until the next call.
    static std::string topic;
    topic.clear();
    if (const Queued* q = queued_of(state))
        if (const DDECONVERSATION* c = DDEFINDCONVERSATION(q->own, q->partner)) topic = topic_of(c);
    return topic.c_str();
}

void on_request(HWND own, HWND partner, LPARAM lp) {
    // With request events on, a valid request is queued rather than answered here. A request on a
    // conversation that is ending only has its atom deleted.
    if (events_serve_dde()) {
        DDECONVERSATION* c = DDEFINDCONVERSATION(own, partner);
        const uint16_t format = uint16_t(DDELow(lp)), item = uint16_t(DDEHigh(lp));
        if (!c)
            ack(partner, own, qx::msg::kChannelNotInitialized, item);
        else if (c->flags & DDEF_TERMINATED)
            GlobalDeleteAtom(item);
        else if (format != CF_TEXT)
            ack(partner, own, qx::msg::kApplicationNotResponding, item);
        else
            queue_transaction(c, format, item, nullptr);
        return;
    }
    // Without events the request is answered at once. A refusal is acknowledged with the item
    // atom.
    const uint16_t status = DDEANSWERREQUEST(own, partner, uint16_t(DDELow(lp)), uint16_t(DDEHigh(lp)));
    if (status) ack(partner, own, status, DDEHigh(lp));
    // Leaves the last status unchanged when the request is refused as not responding.
    DDELASTSTATUS = status == qx::msg::kApplicationNotResponding ? DDELASTSTATUS : status;
}

// A topic a server answers: the application, an open file of the current
// window, or System while no open file has that base name.
bool accepted_topic(const std::string& topic) {
    // The application topic is always accepted.
    if (!strcasecmp(topic.c_str(), "Quaxel")) return true;
    FILEOBJECT* file = nullptr;
    bool base_open = false;
    const uint16_t e = dde_topic_file(topic.c_str(), &file, &base_open);
    // A topic too long to be a file name is refused outright.
    if (e == qx::msg::kNameTooLong) return false;
    // System is accepted only while no open file has that base name, so a file called System takes
    // precedence.
    return file || (!base_open && !strcasecmp(topic.c_str(), "System"));
}

// A request on a file topic or the application topic: 0 when the data was
// posted, else the status.
uint16_t file_item(DDECONVERSATION* c, HWND own, HWND partner, uint16_t item_atom) {
    // The output still goes to an earlier answer, or a crosstab is in the making.
    if (g_listing_output || qx::exchange::crosstab_running()) return kBusy;
    // A data post that fails deletes the block and atom, and 0 is still returned, as for a
    // successful post.
    FILEOBJECT* file = nullptr;
    if (uint16_t e = topic_file(c, &file)) return e;
    // Status text numbers 9506 and 9501 frame the building of the data, here and in notify.
    shell().status_text(9506);
    const std::string item = atom_text(item_atom, 2047);
    uint16_t status = 0;
    if (const HGLOBAL block = DDEITEMDATA(DDE_FRELEASE | DDE_FRESPONSE, item.c_str(), file)) {
        if (!DDEPOSTRETRY(partner, WM_DDE_DATA, WPARAM(handle_id(own)),
                          PackDDElParam(handle_id(block), item_atom))) {
            GlobalFree(block);
            GlobalDeleteAtom(ATOM(item_atom));
        }
    } else {
        // With no data block, the last status is the answer, or 88 when none is set.
        status = DDELASTSTATUS ? DDELASTSTATUS : 88;
    }
    shell().status_text(9501);
    return status;
}

// A server conversation that ends: unless another conversation on its
// topic still holds links, the file it names no longer sends notices.
void clear_file_links(const DDECONVERSATION* c) {
    // Another conversation on the same topic atom that still has links keeps the file marked.
    for (const DDECONVERSATION* f = g_first; f; f = f->next)
        if (f != c && f->topic && f->links && f->topic_atom == c->topic_atom) return;
    FILEOBJECT* file = nullptr;
    // Clears the whole dde mask of the file, every kind at once.
    if (topic_file(c, &file) == 0 && file) file->host.dde = 0;
}

// The link is still in the chain of a conversation still in the list.
bool link_alive(const DDECONVERSATION* c, const DDEADVISELINK* link) {
    // A link freed with its conversation, or removed by an unadvise, ends the wait.
    if (!alive(c)) return false;
    for (const DDEADVISELINK* l = c->links; l; l = l->next)
        if (l == link) return true;
    return false;
}

// Lets messages through while the link waits for the acknowledgement of
// its last notice: 0, or the break code.
uint16_t wait_link(const DDECONVERSATION* c, const DDEADVISELINK* link) {
    // Flag 0x02 is set by notify after posting data that asks for an acknowledgement; on_ack
    // clears it.
    while (link_alive(c, link) && (link->flags & 0x02)) {
        MSG m;
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT is posted again so the main loop still sees it, and the wait ends without a
            // break code.
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                return 0;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        // Only when the queue is empty does the break key get checked, before sleeping until the
        // next message.
        if (uint16_t b = CHECKUSERBREAK(0)) return b;
        if (!WaitMessage()) return 0;
    }
    return 0;
}

// One data notice of a link.
void notify(DDECONVERSATION* c, DDEADVISELINK* l, FILEOBJECT* file) {
    // The item atom's text (ANSI) is read so each notice can carry a new reference, which the
    // receiver deletes.
    char name[256] = "";
    GlobalGetAtomName(l->item_atom, name, sizeof name);
    // A deferred link gets a data message with a null handle, i.e. a notice without data.
    if (l->flags & 0x01) {
        const ATOM a = GlobalAddAtom(name);
        if (!DDEPOSTRETRY(c->partner, WM_DDE_DATA, WPARAM(handle_id(c->own)), PackDDElParam(0, a)) && a)
            GlobalDeleteAtom(a);
        return;
    }
    // A link that asked for acknowledgements sends data with DDE_FACKREQ, so the next notice waits
    // in wait_link.
    const WORD flags = (l->flags & 0x04) ? WORD(DDE_FRELEASE | DDE_FACKREQ) : WORD(DDE_FRELEASE);
    shell().status_text(9506);
    const std::string item = l->item;
    if (const HGLOBAL block = DDEITEMDATA(flags, item.c_str(), file)) {
        // The link is checked again, so no notice goes out for a link that ended while the data
        // was built.
        if (!link_alive(c, l)) {
            GlobalFree(block);
        } else {
            const ATOM a = GlobalAddAtom(name);
            if (DDEPOSTRETRY(c->partner, WM_DDE_DATA, WPARAM(handle_id(c->own)),
                             PackDDElParam(handle_id(block), a))) {
                // Marks the link as waiting only once the post has succeeded.
                if (flags & DDE_FACKREQ) l->flags |= 0x02;
            } else {
                GlobalFree(block);
                if (a) GlobalDeleteAtom(a);
            }
        }
    }
    shell().status_text(9501);
}

// ---- Client ----

void on_terminate(HWND own, HWND partner) {
    // Terminates from unknown pairs are ignored.
    DDECONVERSATION* c = DDEFINDCONVERSATION(own, partner);
    if (!c) return;
    // A reply is sent only when this side did not start the ending.
    if (!(c->flags & DDEF_TERMINATED)) PostMessage(partner, WM_DDE_TERMINATE, WPARAM(handle_id(own)), 0);
    // Clears the pending bits the conversation held, so a statement waiting on it stops waiting.
    DDEPENDING &= uint16_t(~(c->flags & (DDEF_REQUEST | DDEF_EXECUTE | DDEF_POKE)));
    DDEFREECONVERSATION(c);
}

void on_ack(HWND own, HWND sender, LPARAM lp) {
    // An ack from an unknown pair is either a server answering an initiate or a stray one.
    DDECONVERSATION* c = DDEFINDCONVERSATION(own, sender);
    const WORD status = WORD(DDELow(lp));
    if (!c) {
        c = find_own(own);
        // The first server to answer an initiate becomes the partner. Later answers, and acks that
        // fit no conversation, get a terminate. The atoms of these acks are deleted in every case.
        if (c && (c->flags & DDEF_INITIATING)) {
            c->partner = sender;
            c->flags &= uint8_t(~DDEF_INITIATING);
        } else {
            PostMessage(sender, WM_DDE_TERMINATE, WPARAM(handle_id(own)), 0);
        }
        GlobalDeleteAtom(ATOM(DDELow(lp)));
        GlobalDeleteAtom(ATOM(DDEHigh(lp)));
        return;
    }
    // A busy bit maps to kApplicationBusy and anything else to kApplicationNotResponding.
    const uint16_t refusal = (status & kBusy) ? qx::msg::kApplicationBusy : qx::msg::kApplicationNotResponding;
    if (c->flags & DDEF_REQUEST) {
        c->flags &= uint8_t(~DDEF_REQUEST);
        DDEPENDING &= uint16_t(~DDEF_REQUEST);
        GlobalDeleteAtom(ATOM(DDEHigh(lp)));
        // An ack to a request replaces data, so it is always a refusal. DDEREQUESTTEXT clears
        // g_refusal after its wait, so function requests never raise it.
        if (!(c->flags & DDEF_FUNCTION)) g_refusal = refusal;
    } else if (c->flags & DDEF_EXECUTE) {
        c->flags &= uint8_t(~DDEF_EXECUTE);
        DDEPENDING &= uint16_t(~DDEF_EXECUTE);
        GlobalFree(handle_from_id<HGLOBAL>(DDEHigh(lp)));
        // The commands block comes back in the high word and is freed whatever the status. Only a
        // status without the positive bit counts as a refusal.
        if (!(status & kPositive)) g_refusal = refusal;
    } else if (c->flags & DDEF_POKE) {
        c->flags &= uint8_t(~DDEF_POKE);
        DDEPENDING &= uint16_t(~DDEF_POKE);
        GlobalDeleteAtom(ATOM(DDEHigh(lp)));
        // The poke bit is cleared so wait_for returns, and 0x0100 (busy) or 0x0200 is left for
        // STMTDDEPOKE to turn into an error.
        if (!(status & kPositive)) DDEPENDING |= (status & kBusy) ? 0x0100 : 0x0200;
    } else {
        for (DDEADVISELINK* l = c->links; l; l = l->next)
            if (l->item_atom == DDEHigh(lp) && (l->flags & 0x02)) l->flags &= uint8_t(~0x02);
        GlobalDeleteAtom(ATOM(DDEHigh(lp)));
    }
}

// Picks the text asked for (line and column from 0, -1 for all).
void deliver(const std::string& text) {
    Target& t = g_target;
    if (!t.buffer || !t.capacity) return;
    size_t at = 0;
    if (t.line >= 0) {
        // Each line ends at CR, and an LF straight after it is stepped over.
        for (int16_t i = 0; i < t.line && at < text.size(); ++i) {
            const size_t cr = text.find('\r', at);
            at = cr == std::string::npos ? text.size() : cr + 1;
            if (at < text.size() && text[at] == '\n') ++at;
        }
        if (t.column >= 0)
            for (int16_t i = 0; i < t.column && at < text.size(); ++i) {
                const size_t tab = text.find_first_of("\t\r", at);
                // A row with fewer fields than the column asks for gives an empty text rather than
                // a field from the next line.
                if (tab == std::string::npos || text[tab] == '\r') {
                    at = text.size();
                    break;
                }
                at = tab + 1;
            }
    }
    size_t end = text.size();
    if (t.line >= 0) {
        // With a column, the field ends at the next tab or CR; with only a line, at the next CR.
        const size_t stop = text.find_first_of(t.column >= 0 ? "\t\r" : "\r", at);
        if (stop != std::string::npos) end = stop;
    }
    // The copy is capped at capacity - 1 to keep room for the terminator.
    const size_t n = std::min<size_t>(end > at ? end - at : 0, t.capacity - 1u);
    std::memcpy(t.buffer, text.data() + at, n);
    t.buffer[n] = 0;
    t.delivered = uint16_t(n);
}

uint16_t on_data(HWND own, HWND partner, LPARAM lp) {
    DDECONVERSATION* c = DDEFINDCONVERSATION(own, partner);
    const HGLOBAL data = handle_from_id<HGLOBAL>(DDELow(lp));
    // Data is accepted only while a request is pending on the conversation. Anything else is freed
    // along with its atom.
    if (!c || !(c->flags & DDEF_REQUEST)) {
        if (data) GlobalFree(data);
        GlobalDeleteAtom(ATOM(DDEHigh(lp)));
        return qx::msg::kChannelNotInitialized;
    }
    c->flags &= uint8_t(~DDEF_REQUEST);
    DDEPENDING &= uint16_t(~DDEF_REQUEST);
    // Set even when the block is null, so the request counts as answered with an empty text.
    g_target.answered = true;
    WORD flags = 0;
    if (data) {
        flags = block_word(data, DDE_FLAGS_AT);
        deliver(to_oem(block_text(data, DDE_DATA_AT).c_str()));
        // Without DDE_FRELEASE the block stays the sender's.
        if (flags & DDE_FRELEASE) GlobalFree(data);
    }
    // The item atom goes back with the acknowledgement when one is asked for, and is deleted
    // otherwise.
    if (flags & DDE_FACKREQ)
        ack(partner, own, kPositive, DDEHigh(lp));
    else
        GlobalDeleteAtom(ATOM(DDEHigh(lp)));
    return 0;
}

void stop_timer() {
    // Resets the count as well, so the next function request starts a new timer window.
    if (g_timer_window) {
        KillTimer(g_timer_window, kTimerId);
        DestroyWindow(g_timer_window);
    }
    g_timer_window = nullptr;
    g_timer_uses = 0;
}

void on_timer() {
    for (DDECONVERSATION* c = g_first; c;) {
        // The next record is saved first, because the current one may be freed below.
        DDECONVERSATION* next = c->next;
        // Only function conversations that are not ending and not in a request count down. An idle
        // value of 0 never counts down.
        if (c->own && (c->flags & DDEF_FUNCTION) && !(c->flags & (DDEF_TERMINATED | DDEF_REQUEST)) &&
            c->idle && --c->idle == 0) {
            c->flags |= DDEF_TERMINATED;
            // When the terminate cannot be posted the record is freed at once; otherwise
            // on_terminate frees it when the partner answers.
            if (!PostMessage(c->partner, WM_DDE_TERMINATE, WPARAM(handle_id(c->own)), 0))
                DDEFREECONVERSATION(c);
            // Each conversation that ends gives up its use of the timer.
            if (g_timer_uses && --g_timer_uses == 0) stop_timer();
        }
        c = next;
    }
}

// Lets messages through until the bit is answered; false when nothing more
// can arrive or the break key ended the wait.
bool wait_for(uint16_t bit) {
    // Example: STMTDDEEXEC waits on DDEF_EXECUTE, which on_ack clears when the server
    // acknowledges.
    DDEPENDING |= bit;
    while (DDEPENDING & bit) {
        MSG m;
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                // A quit, the break key, or a failed WaitMessage ends the wait unanswered.
                break;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
            continue;
        }
        if (CHECKUSERBREAK(0) || !WaitMessage()) break;
    }
    const bool answered = !(DDEPENDING & bit);
    // Cleared whatever the outcome, so a late answer is not taken for the next transaction.
    DDEPENDING &= uint16_t(~bit);
    return answered;
}

// A partner a message could not be carried to is gone (its copy ended while
// it owed an answer, or its window went): the conversation ends here as on
// its terminate, so that its channel is free again.
void end_unreachable(DDECONVERSATION* c) {
    // Records already freed while messages were let through are left alone.
    if (!alive(c)) return;
    if (!(c->flags & DDEF_TERMINATED)) {
        c->flags |= DDEF_TERMINATED;
        PostMessage(c->partner, WM_DDE_TERMINATE, WPARAM(handle_id(c->own)), 0);
    }
    DDEPENDING &= uint16_t(~(c->flags & (DDEF_REQUEST | DDEF_EXECUTE | DDEF_POKE)));
    // A function conversation gives up its use of the idle timer.
    if ((c->flags & DDEF_FUNCTION) && g_timer_uses && --g_timer_uses == 0) stop_timer();
    DDEFREECONVERSATION(c);
}

void raise_refusal() {
    if (const uint16_t code = g_refusal) {
        // Cleared before raising, so a later wait starts without a stale refusal.
        g_refusal = 0;
        RAISEERROR(code);
    }
}

// The broadcast is sent, so each server's acknowledgement arrives before it returns. on_ack clears
// DDEF_INITIATING for the first one, and a flag still set means no server answered.
DDECONVERSATION* open_conversation(const char* title, ATOM app, ATOM topic, uint8_t flags) {
    DDECONVERSATION* c = add_conversation();
    if (!c) return nullptr;
    c->own = DDECREATEWINDOW(title);
    if (!c->own) {
        DDEFREECONVERSATION(c);
        return nullptr;
    }
    c->flags = flags;
    // The window title is the application text the caller passes.
    SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, WPARAM(handle_id(c->own)), PackDDElParam(app, topic));
    if (c->flags & DDEF_INITIATING) {
        DDEFREECONVERSATION(c);
        return nullptr;
    }
    return c;
}

// Reads "channel," and the next text argument (28 when missing).
uint16_t read_channel() {
    // Channels are 0 to 32767; the bit kChannelOwned marks them as set.
    const int16_t channel = EVALREQRANGE(0, 32767);
    return uint16_t(channel);
}
std::string read_text(uint16_t max, bool comma_required) {
    // The comma before the text is checked first. A statement that ends there raises
    // kInvalidTextParameter rather than giving an empty text.
    const bool comma = TESTCOMMA() != 0;
    if (!comma && comma_required) RAISEERROR(qx::msg::kIncompleteStatement84);
    if (ATSTMTEND()) RAISEERROR(qx::msg::kInvalidTextParameter);
    const uint16_t n = EVALSTRARG(max);
    // EVALSTRARG leaves the text in g_text_buffer and returns its length, at most max.
    return std::string(g_text_buffer, n);
}

DDECONVERSATION* channel_or_raise(uint16_t channel) {
    DDECONVERSATION* c = DDEFINDCHANNEL(channel);
    if (!c) RAISEERROR(qx::msg::kChannelNotInitialized);
    return c;
}

}  // namespace

namespace qx::interp {

void STMTDDEINIT() {
    // The channel is checked for use only after both texts are read.
    const uint16_t channel = read_channel();
    const std::string app = read_text(32, true), topic = read_text(128, true);
    if (DDEFINDCHANNEL(channel)) RAISEERROR(qx::msg::kChannelAlreadyInUse);
    const std::string app_ansi = to_ansi(app.data(), app.size()),
                      topic_ansi = to_ansi(topic.data(), topic.size());
    const ATOM a = GlobalAddAtom(app_ansi.c_str()), t = GlobalAddAtom(topic_ansi.c_str());
    if (!a || !t) {
        if (a) GlobalDeleteAtom(a);
        if (t) GlobalDeleteAtom(t);
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    DDECONVERSATION* c = nullptr;
    // An idle function conversation with the same application and topic atoms is taken over
    // instead of a new one being opened.
    for (DDECONVERSATION* f = g_first; f && !c; f = f->next)
        if ((f->flags & DDEF_FUNCTION) && !(f->flags & DDEF_TERMINATED) && f->app_atom == a &&
            f->topic_atom == t)
            c = f;
    if (c) {
        // The taken-over record leaves the idle timer, and clearing DDEF_FUNCTION keeps on_timer
        // from ending it.
        if (g_timer_uses && --g_timer_uses == 0) stop_timer();
        c->flags &= uint8_t(~DDEF_FUNCTION);
    } else {
        c = open_conversation(app.c_str(), a, t, DDEF_INITIATING);
    }
    // The temporary atoms are released once the broadcast is done. A new conversation keeps no
    // copy of them.
    GlobalDeleteAtom(a);
    GlobalDeleteAtom(t);
    if (!c) RAISEERRORTEXT(app.c_str(), qx::msg::kApplicationNotResponding);
    // Example: channel 5 is stored as 0x8005, so channel 0 is distinct from a record with no
    // channel.
    c->channel = channel | kChannelOwned;
}

}  // namespace qx::interp

namespace {

// Stores the received text in the names that follow: each takes the next
// value, ending at a tab or CR (CR LF stepped over).
void store_values(const std::string& text) {
    // Example: "x\ty\r\nz" stored in three names gives x, y and z. Names beyond the values get
    // empty texts.
    size_t at = 0;
    while (TESTCOMMA()) {
        FIELDREC* f = nullptr;
        VARRECORD* v = nullptr;
        uint32_t element = 0;
        if (uint16_t e = PARSEVARREF(&f, &v, &element)) RAISEERROR(e);
        size_t end = text.find_first_of("\t\r", at);
        if (end == std::string::npos) end = text.size();
        const std::string value = at < text.size() ? text.substr(at, end - at) : std::string();
        at = end;
        // CR LF between values counts as one separator.
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n')
            ++at;
        else if (at < text.size() && text[at] == '\t')
            ++at;
        if (v) {
            STOREVARTEXT(v, element, value.c_str(), uint16_t(value.size()));
            continue;
        }
        // A field's element is 1-based and 0 means the first. It is set only for this store and
        // reset after.
        f->element = uint8_t(element ? element - 1 : 0);
        SETFIELDFROMTEXT(f, value.c_str(), uint16_t(value.size()));
        f->element = 0;
    }
}

}  // namespace

namespace qx::interp {

void STMTDDEREQ() {
    const uint16_t channel = read_channel();
    // The item is read before the channel is looked up, so an unknown channel is raised after the
    // arguments.
    const std::string item = read_text(kMaxData, false);
    DDECONVERSATION* c = channel_or_raise(channel);
    const std::string ansi = to_ansi(item.data(), item.size());
    const ATOM a = GlobalAddAtom(ansi.c_str());
    if (!a) RAISEERROR(qx::msg::kInsufficientMemory);
    // Static, so the text outlives the request and can be parsed into the names afterwards.
    static char buffer[kMaxData + 1];
    buffer[0] = 0;
    g_target = Target{buffer, sizeof buffer, -1, -1, 0, false};
    if (!DDEPOSTRETRY(c->partner, WM_DDE_REQUEST, WPARAM(handle_id(c->own)), PackDDElParam(CF_TEXT, a))) {
        GlobalDeleteAtom(a);
        // g_target is reset on every path, so later data cannot write into the buffer.
        g_target = Target{};
        end_unreachable(c);
        RAISEERROR(qx::msg::kApplicationNotResponding);
    }
    c->flags |= DDEF_REQUEST;
    const bool answered = wait_for(DDEF_REQUEST);
    const bool got = g_target.answered;
    g_target = Target{};
    // The record may have been freed while messages were let through.
    if (alive(c)) c->flags &= uint8_t(~DDEF_REQUEST);
    // A refusal raises its own error before the general not-responding one.
    raise_refusal();
    if (!answered || !got) RAISEERROR(qx::msg::kApplicationNotResponding);
    // The names come after the item in the statement, so they are parsed only now.
    store_values(buffer);
}

void STMTDDEPOKE() {
    const uint16_t channel = read_channel();
    const std::string item = read_text(128, false);
    const std::string data = read_text(kMaxData, false);
    DDECONVERSATION* c = channel_or_raise(channel);
    const std::string ansi = to_ansi(item.data(), item.size());
    const ATOM a = GlobalAddAtom(ansi.c_str());
    if (!a) RAISEERROR(qx::msg::kInsufficientMemory);
    const HGLOBAL block = data_block(DDE_FRELEASE, data);
    if (!block) {
        GlobalDeleteAtom(a);
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    // A posted block and atom belong to the partner from then on.
    if (!DDEPOSTRETRY(c->partner, WM_DDE_POKE, WPARAM(handle_id(c->own)),
                      PackDDElParam(handle_id(block), a))) {
        GlobalFree(block);  // the partner is gone: the block stays ours
        GlobalDeleteAtom(a);
        end_unreachable(c);
        RAISEERROR(qx::msg::kApplicationNotResponding);
    }
    c->flags |= DDEF_POKE;
    // Assigned outright, so refusal bits from an earlier poke are cleared.
    DDEPENDING = DDEF_POKE;
    const bool answered = wait_for(DDEF_POKE);
    // After the wait, a nonzero word means on_ack recorded a refusal: 0x0100 for busy, 0x0200 for
    // anything else.
    const uint16_t word = DDEPENDING;
    DDEPENDING = 0;
    if (!answered || word) RAISEERROR((word & 0x0100) ? qx::msg::kApplicationBusy : qx::msg::kApplicationNotResponding);
}

void STMTDDEEXEC() {
    const uint16_t channel = read_channel();
    DDECONVERSATION* c = channel_or_raise(channel);
    const std::string command = read_text(kMaxData, false);
    const std::string ansi = to_ansi(command.data(), command.size());
    // GMEM_DDESHARE makes the block shareable with the partner.
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, ansi.size() + 1);
    char* p = block ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (!p) {
        if (block) GlobalFree(block);
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    std::memcpy(p, ansi.c_str(), ansi.size() + 1);
    GlobalUnlock(block);
    // The block goes in the high word. On success the partner holds it until on_ack frees it as
    // the acknowledgement returns it.
    if (!DDEPOSTRETRY(c->partner, WM_DDE_EXECUTE, WPARAM(handle_id(c->own)),
                      PackDDElParam(0, handle_id(block)))) {
        GlobalFree(block);
        end_unreachable(c);
        RAISEERROR(qx::msg::kApplicationNotResponding);
    }
    c->flags |= DDEF_EXECUTE;
    const bool answered = wait_for(DDEF_EXECUTE);
    raise_refusal();
    // Without an answer the block was never returned, so it is freed here.
    if (!answered) {
        GlobalFree(block);
        RAISEERROR(qx::msg::kApplicationNotResponding);
    }
}

void STMTDDETERM() {
    const uint16_t channel = read_channel();
    DDECONVERSATION* c = DDEFINDCHANNEL(channel);
    // An unknown channel is no error.
    if (!c) return;
    // The channel is cleared first, so it can be set up again at once. The record itself goes when
    // the partner's terminate reaches on_terminate, or now if the terminate cannot be posted.
    c->channel = 0;
    c->flags |= DDEF_TERMINATED;
    if (!PostMessage(c->partner, WM_DDE_TERMINATE, WPARAM(handle_id(c->own)), 0)) DDEFREECONVERSATION(c);
}

// Answers the request of the DDEREQ event being served: with a text, that
// text; without, what the server itself would answer.
void STMTDDEREPLY() {
    const uint8_t* state = GETDDEREQUEST();
    // The state belongs to the DDEREQ event being served.
    Queued* q = queued_of(state);
    if (!q) RAISEERROR(qx::msg::kNoDdeRequestPending);
    const bool text_given = !ATSTMTEND();
    const std::string text = text_given ? read_text(255, false) : std::string();
    // The first pointer may be stale, because evaluating the text can push onto or erase from
    // g_queued.
    q = queued_of(state);  // the evaluation may have served messages
    if (!q) RAISEERROR(qx::msg::kNoDdeRequestPending);
    const Queued copy = *q;
    // The data message needs its own atom reference, since the receiver deletes it; the queued
    // item atom is released at the end.
    const ATOM reference = GlobalAddAtom(atom_text(copy.item_atom, 254).c_str());
    if (text_given) {
        const HGLOBAL block = data_block(DDE_FRELEASE | DDE_FRESPONSE, text);
        if (!block) {
            if (reference) GlobalDeleteAtom(reference);
            RAISEERROR(qx::msg::kInsufficientMemory);
        }
        if (!DDEPOSTRETRY(copy.partner, WM_DDE_DATA, WPARAM(handle_id(copy.own)),
                          PackDDElParam(handle_id(block), reference))) {
            GlobalFree(block);
            if (reference) GlobalDeleteAtom(reference);
        }
        DDELASTSTATUS = 0;
    } else {
        // Without a text, the request gets the answer the server would have given without events.
        const uint16_t status = DDEANSWERREQUEST(copy.own, copy.partner, copy.format, reference);
        if (status) ack(copy.partner, copy.own, status, reference);
        // Leaves the last status unchanged when the answer is refused as not responding.
        if (status != qx::msg::kApplicationNotResponding) DDELASTSTATUS = status;
    }
    // Marks the event as answered, so the queue does not send a busy acknowledgement too.
    g_events.dde_flags |= EVD_ANSWERED;
    drop_queued(queued_of(state));
    GlobalDeleteAtom(copy.item_atom);
    ENDDDEREQUEST(nullptr);
}

}  // namespace qx::interp

namespace {

uint16_t dde_request_function(const char* app, const char* topic, const char* item, uint16_t line, uint16_t column,
                      char* out, uint16_t* length) {
    // The three texts are turned into ANSI before they become atoms.
    std::string a = to_ansi(app, std::strlen(app)), t = to_ansi(topic, std::strlen(topic)),
                i = to_ansi(item, std::strlen(item));
    const ATOM aa = GlobalAddAtom(a.c_str()), ta = GlobalAddAtom(t.c_str()), ia = GlobalAddAtom(i.c_str());
    int16_t n = -1;
    if (aa && ta && ia)
        n = DDEREQUESTTEXT(aa, ta, ia, out, kMaxData + 1, int16_t(line ? line - 1 : -1),
                           int16_t(column ? column - 1 : -1));
    for (ATOM x : {aa, ta, ia})
        if (x) GlobalDeleteAtom(x);
    // Failing atoms, or a failed window or record, give -1. A partner that is missing or
    // unreachable gives 0 characters, which is not an error here.
    if (n < 0) return qx::msg::kInsufficientMemory;
    *length = uint16_t(n);
    return 0;
}

}  // namespace

extern "C" {

HWND DDECREATEWINDOW(const char* name) {
    // The window is owned by the frame window and never shown.
    const HWND w = CreateWindow(kClass, name, WS_POPUP, 0, 0, 0, 0, HWNDFRAME, nullptr, 0, nullptr);
    if (!w) {
        error_box(qx::msg::kCantCreateChildWindow);
        return nullptr;
    }
    return w;
}

DDECONVERSATION* DDEFINDCONVERSATION(HWND own, HWND partner) {
    for (DDECONVERSATION* c = g_first; c; c = c->next)
        if (c->own == own && c->partner == partner) return c;
    return nullptr;
}

DDECONVERSATION* DDEFINDCHANNEL(uint16_t channel) {
    for (DDECONVERSATION* c = g_first; c; c = c->next)
        if (c->channel == (channel | kChannelOwned)) return c;
    return nullptr;
}

uint16_t DDEPOSTRETRY(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (!window) return 0;
    // A failed post is retried after dispatching the DDE messages waiting in this queue. The retry
    // stops when the window is gone or nothing was dispatched. Returns 1 once posted, 0 otherwise.
    while (!PostMessage(window, message, wp, lp)) {
        if (!IsWindow(window)) return 0;  // gone (a window of another copy that ended)
        MSG m;
        bool any = false;
        while (PeekMessage(&m, nullptr, WM_DDE_FIRST, WM_DDE_LAST, PM_REMOVE)) {
            DispatchMessage(&m);
            any = true;
        }
        if (!any) return 0;
    }
    return 1;
}

uint16_t DDEINITIATE(HWND client, uint16_t topic_atom, uint16_t app_atom) {
    // A zero application atom matches any application. Any other name must be one of the three
    // accepted names.
    std::string app = atom_text(app_atom, 31);
    // QXW: the older edition's name (its library never loads here).
    if (app_atom && strcasecmp(app.c_str(), "Quaxel") && strcasecmp(app.c_str(), "QX30") &&
        strcasecmp(app.c_str(), "QXW"))
        return 0;
    std::string topic = "System";
    // No topic atom means the System topic, answered under the default application name.
    if (!topic_atom) {
        app = "QX30";
    } else {
        topic = atom_text(topic_atom, 127);
        if (!accepted_topic(topic)) return 0;
    }
    if (app.empty()) app = "QX30";
    // Skips this program's own client windows, whose broadcasts reach this procedure too.
    if (find_own(client)) return 0;  // never our own client
    DDECONVERSATION* c = add_conversation();
    if (!c) return 0;
    c->partner = client;
    // The topic is stored in OEM. topic_of reads it and clear_file_links uses it to find the file.
    c->topic = GlobalAlloc(GMEM_MOVEABLE, topic.size() + 1);
    if (char* p = c->topic ? static_cast<char*>(GlobalLock(c->topic)) : nullptr) {
        std::memcpy(p, topic.c_str(), topic.size() + 1);
        GlobalUnlock(c->topic);
    }
    const std::string app_ansi = to_ansi(app.data(), app.size()),
                      topic_ansi = to_ansi(topic.data(), topic.size());
    c->topic_atom = GlobalAddAtom(topic_ansi.c_str());
    c->own = DDECREATEWINDOW(topic.c_str());
    if (!c->own || !c->topic) {
        DDEFREECONVERSATION(c);
        return 0;
    }
    DDELASTSTATUS = 0;
    // Sent rather than posted, so the client has its partner before this returns. The ack carries
    // new atoms for the application and topic.
    SendMessage(client, WM_DDE_ACK, WPARAM(handle_id(c->own)),
                PackDDElParam(GlobalAddAtom(app_ansi.c_str()), GlobalAddAtom(topic_ansi.c_str())));
    return 1;
}

uint16_t DDEANSWERREQUEST(HWND own, HWND partner, uint16_t format, uint16_t item_atom) {
    DDECONVERSATION* c = DDEFINDCONVERSATION(own, partner);
    if (!c) return qx::msg::kChannelNotInitialized;
    // A conversation that is ending answers nothing, and 0 means no acknowledgement is sent.
    if (c->flags & DDEF_TERMINATED) return 0;
    if (format != CF_TEXT) return qx::msg::kApplicationNotResponding;
    // Every topic other than System is answered from a file or the application.
    if (strcasecmp(topic_of(c).c_str(), "System") != 0) return file_item(c, own, partner, item_atom);
    std::string text;
    if (uint16_t e = system_item(atom_text(item_atom, 254), &text)) return e;
    const HGLOBAL block = data_block(DDE_FRELEASE | DDE_FRESPONSE, text);
    if (!block) return qx::msg::kInsufficientMemory;
    if (!DDEPOSTRETRY(partner, WM_DDE_DATA, WPARAM(handle_id(own)),
                      PackDDElParam(handle_id(block), item_atom))) {
        GlobalFree(block);
        // The item atom is deleted only when the post fails; a posted one belongs to the partner.
        GlobalDeleteAtom(item_atom);
    }
    return 0;
}

void DDEFREECONVERSATION(DDECONVERSATION* c) {
    if (!c) return;
    // clear_file_links reads the topic, so it runs before the topic block is freed.
    if (c->topic) clear_file_links(c);
    if (c->topic_atom) GlobalDeleteAtom(c->topic_atom);
    if (c->topic) GlobalFree(c->topic);
    while (DDEADVISELINK* l = c->links) {
        c->links = l->next;
        free_link(l);
    }
    if (c->own && IsWindow(c->own)) DestroyWindow(c->own);
    if (c->app_atom) GlobalDeleteAtom(c->app_atom);
    // Unlinked last, after all the resources are released.
    if (c->previous)
        c->previous->next = c->next;
    else
        g_first = c->next;
    if (c->next) c->next->previous = c->previous;
    delete c;
}

void DDETERMINATEALL(void) {
    if (g_timer_uses) stop_timer();
    while (g_first) {
        DDECONVERSATION* c = g_first;
        // Records without a window, or whose terminate cannot be posted, are freed at once. The
        // others wait for the partner's reply.
        if (!c->own || (!(c->flags & DDEF_TERMINATED) &&
                        !PostMessage(c->partner, WM_DDE_TERMINATE, WPARAM(handle_id(c->own)), 0))) {
            DDEFREECONVERSATION(c);
            continue;
        }
        c->flags |= DDEF_TERMINATED;
        // Waits for the partner's terminate, a few seconds at most.
        const HWND own = c->own;
        // The timer on the conversation's own window bounds the wait.
        SetTimer(own, kShutdownTimerId, kShutdownWaitMs, nullptr);
        bool ended = false;
        while (!ended && alive(c)) {
            MSG m;
            if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (!WaitMessage()) break;
                continue;
            }
            // A quit is posted again and shutdown stops here, leaving the remaining records.
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                return;
            }
            // Other windows' messages are dispatched. Of the own window's messages only the
            // terminate is dispatched, and on_terminate then frees the record.
            if (m.hwnd != own)
                DispatchMessage(&m);
            else if (m.message == WM_DDE_TERMINATE)
                DispatchMessage(&m);
            else if (m.message == WM_TIMER && m.wParam == kShutdownTimerId)
                ended = true;
        }
        // A partner that did not answer within the wait is dropped anyway.
        if (alive(c)) DDEFREECONVERSATION(c);
    }
}

uint16_t DDEADVISEFILE(FILEOBJECT* file, uint16_t mask) {
    // A request's answer can rebuild an item and call this again; the flag makes that inner call
    // return 0.
    static bool running = false;  // an item read for a notice sends none itself
    if (!file || running) return 0;
    running = true;
    std::vector<DDECONVERSATION*> conversations;
    // Snapshots of the lists, because notices let messages through that can free records and
    // links.
    for (DDECONVERSATION* c = g_first; c; c = c->next)
        if (c->topic && c->links) conversations.push_back(c);
    uint16_t code = 0;
    for (DDECONVERSATION* c : conversations) {
        if (!alive(c)) continue;
        char dir[80] = {}, base[16] = {}, ext[8] = {};
        const std::string topic = topic_of(c);
        // Matches by base name. Topics longer than 66 characters, or that fail to split, are
        // skipped.
        if (topic.size() > 66 || PATHSPLIT(topic.c_str(), dir, nullptr, base, ext) ||
            STRCOMPAREI(base, file->name) != 0)
            continue;
        std::vector<DDEADVISELINK*> links;
        for (DDEADVISELINK* l = c->links; l; l = l->next) links.push_back(l);
        for (DDEADVISELINK* l : links) {
            // Waits until the link's previous notice is acknowledged, so each link has at most one
            // unanswered notice. A break code stops all notices and is returned.
            if ((code = wait_link(c, l)) != 0) break;
            if (!link_alive(c, l)) continue;
            // Link flags in the low byte and the kind in the high byte. Every mask bit must be
            // set, e.g. mask 0x0100 selects only SELECT links.
            const uint16_t word = uint16_t(l->flags | l->kind << 8);
            if ((word & mask) != mask) continue;
            notify(c, l, file);
        }
        if (code) break;
    }
    running = false;
    return code;
}

int16_t DDEREQUESTTEXT(uint16_t app_atom, uint16_t topic_atom, uint16_t item_atom, char* buffer,
                       uint16_t capacity, int16_t line, int16_t column) {
    // The buffer is emptied first, so a failure leaves it empty.
    if (buffer && capacity) buffer[0] = 0;
    DDECONVERSATION* c = nullptr;
    // An idle function conversation on the same atoms is reused instead of a new initiate.
    for (DDECONVERSATION* f = g_first; f && !c; f = f->next)
        if ((f->flags & DDEF_FUNCTION) && !(f->flags & DDEF_TERMINATED) && f->own &&
            f->app_atom == app_atom && f->topic_atom == topic_atom)
            c = f;
    const bool fresh = !c;
    if (!c) {
        c = add_conversation();
        if (!c) return -1;
        c->own = DDECREATEWINDOW("DDE$");
        if (!c->own) {
            DDEFREECONVERSATION(c);
            return -1;
        }
        c->flags = DDEF_INITIATING | DDEF_FUNCTION;
        SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, WPARAM(handle_id(c->own)),
                    PackDDElParam(app_atom, topic_atom));
        // No server answered the broadcast, which gives 0 characters.
        if (c->flags & DDEF_INITIATING) {
            DDEFREECONVERSATION(c);
            return 0;
        }
        char name[256] = "";
        GlobalGetAtomName(app_atom, name, sizeof name);
        // The conversation keeps its own atom references, so a later call can match it.
        c->app_atom = GlobalAddAtom(name);
        GlobalGetAtomName(topic_atom, name, sizeof name);
        c->topic_atom = GlobalAddAtom(name);
    }
    // Counted in idle-timer ticks, about 40 seconds at kTimerMs.
    c->idle = 10;
    g_target = Target{buffer, capacity, line, column, 0, false};
    char item[256] = "";
    GlobalGetAtomName(item_atom, item, sizeof item);
    const ATOM a = GlobalAddAtom(item);
    if (DDEPOSTRETRY(c->partner, WM_DDE_REQUEST, WPARAM(handle_id(c->own)), PackDDElParam(CF_TEXT, a))) {
        c->flags |= DDEF_REQUEST;
        DDEPENDING = DDEF_REQUEST;
        wait_for(DDEF_REQUEST);
    } else {
        GlobalDeleteAtom(a);
        g_target = Target{};
        // A new conversation holds no use of the idle timer yet.
        if (fresh) c->flags &= uint8_t(~DDEF_FUNCTION);
        end_unreachable(c);
        return 0;
    }
    // A refusal of a function request is not raised.
    g_refusal = 0;
    const uint16_t delivered = g_target.delivered;
    g_target = Target{};
    // A partner that ended while answering still yields what was delivered.
    if (!alive(c)) return int16_t(delivered);
    c->flags &= uint8_t(~DDEF_REQUEST);
    c->idle = 10;
    // The first use creates the timer window.
    if (g_timer_uses++ == 0) {
        g_timer_window = DDECREATEWINDOW("DDE$ Timer");
        if (g_timer_window && !SetTimer(g_timer_window, kTimerId, kTimerMs, nullptr)) {
            DestroyWindow(g_timer_window);
            g_timer_window = nullptr;
        }
    }
    // Without a timer nothing would end the conversation later, so it ends now and the count is
    // reset.
    if (!g_timer_window) {
        c->flags |= DDEF_TERMINATED;
        PostMessage(c->partner, WM_DDE_TERMINATE, WPARAM(handle_id(c->own)), 0);
        g_timer_uses = 0;
    }
    return int16_t(delivered);
}

LRESULT DDEPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // DDE messages carry the sender in wParam, so this is the partner.
    const HWND partner = own_of(wp);
    // Cases that break take their status into DDELASTSTATUS below; cases that return leave it
    // unchanged.
    uint16_t status = DDELASTSTATUS;
    switch (msg) {
        case WM_CREATE:
        case WM_DESTROY:
            return 0;
        case WM_TIMER:
            if (wp == kTimerId) on_timer();
            return 0;
        case WM_DDE_TERMINATE:
            on_terminate(w, partner);
            return 0;
        case WM_DDE_ADVISE:
            status = add_link(w, partner, lp);
            // Advise, unadvise and poke answers all carry the item atom back in the
            // acknowledgement.
            ack(partner, w, status, DDEHigh(lp));
            break;
        case WM_DDE_UNADVISE:
            status = remove_links(w, partner, ATOM(DDEHigh(lp)));
            ack(partner, w, status, DDEHigh(lp));
            break;
        case WM_DDE_ACK:
            on_ack(w, partner, lp);
            return 0;
        case WM_DDE_DATA:
            on_data(w, partner, lp);
            return 0;
        case WM_DDE_REQUEST:
            on_request(w, partner, lp);
            return 0;
        case WM_DDE_POKE:
            status = poke(w, partner, lp);
            ack(partner, w, status, DDEHigh(lp));
            break;
        case WM_DDE_EXECUTE: {
            const HGLOBAL commands = handle_from_id<HGLOBAL>(DDEHigh(lp));
            if (events_serve_dde()) {
                DDECONVERSATION* c = DDEFINDCONVERSATION(w, partner);
                // Only commands within kMaxExecute are queued. Other cases are refused with a
                // status chosen by whether the conversation and block exist.
                if (c && commands && block_text(commands, 0).size() <= kMaxExecute) {
                    queue_transaction(c, 0, 0, commands);
                    return 0;
                }
                status = c ? (commands ? 33 : 88) : 157;
                // The block goes back with the refusal and is freed here only when the post fails.
                if (!DDEPOSTRETRY(partner, WM_DDE_ACK, WPARAM(handle_id(w)),
                                  PackDDElParam(status, DDEHigh(lp))))
                    GlobalFree(commands);
                break;
            }
            status = execute(w, partner, commands);
            if (!DDEPOSTRETRY(partner, WM_DDE_ACK, WPARAM(handle_id(w)), PackDDElParam(status, DDEHigh(lp))))
                GlobalFree(commands);
            // When the status is from 1 to 510 and a program is still busy, its run state is
            // reset.
            if (program_busy() && status >= 1 && status <= 510) RESETRUNSTATE(0);
            break;
        }
        default:
            return DefWindowProc(w, msg, wp, lp);
    }
    // A not-responding status never replaces the last status.
    if (status != qx::msg::kApplicationNotResponding) DDELASTSTATUS = status;
    return 0;
}

}  // extern "C"

namespace qx::interp {

HGLOBAL dde_text_block(uint16_t flags, const std::string& ansi) {
    // GMEM_DDESHARE, with the text after DDE_DATA_AT bytes of header and a terminating zero.
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, DDE_DATA_AT + ansi.size() + 1);
    auto* p = h ? static_cast<uint8_t*>(GlobalLock(h)) : nullptr;
    if (!p) {
        if (h) GlobalFree(h);
        return nullptr;
    }
    // Bytes 0 and 1 hold the flags little endian, and bytes 2 and 3 the CF_TEXT format.
    p[0] = uint8_t(flags);
    p[1] = uint8_t(flags >> 8);
    p[2] = uint8_t(CF_TEXT);
    p[3] = 0;
    std::memcpy(p + DDE_DATA_AT, ansi.c_str(), ansi.size() + 1);
    GlobalUnlock(h);
    return h;
}

void start_dde() {
    WNDCLASS wc{};
    wc.lpfnWndProc = DDEPROC;
    wc.lpszClassName = kClass;
    // May run more than once; each call registers the class again.
    RegisterClass(&wc);  // again after the window system was reset
}

void dde_acknowledge_queued(const uint8_t* state, bool busy) { acknowledge_queued(state, busy); }

uint16_t dde_request_callback(const char* app, const char* topic, const char* item, uint16_t line, uint16_t column,
                              char* out, uint16_t* length) {
    return dde_request_function(app, topic, item, line, column, out, length);
}

const char* dde_queued_topic(const uint8_t* state) { return queued_topic(state); }

LRESULT dde_initiate(WPARAM wp, LPARAM lp) {
    // lParam holds the application atom low and the topic high, while DDEINITIATE takes the topic
    // first.
    return DDEINITIATE(handle_from_id<HWND>(wp), uint16_t(DDEHigh(lp)), uint16_t(DDELow(lp)));
}

LRESULT frame_message(UINT msg, WPARAM wp, LPARAM lp) {
    // The event message's wParam is the block RECEIVEEVENTMESSAGE reads. Every other frame message
    // goes to the objects.
    if (msg == QXEVENT_MESSAGE) {
        RECEIVEEVENTMESSAGE(handle_from_id<HGLOBAL>(wp));
        return 0;
    }
    return qx::objects::object_message(msg, wp, lp);
}

// True while commands from a DDE execute are running, however deep.
bool dde_executing() { return g_executing > 0; }

void quit_executed_commands() {
    // Posted so shutdown happens after the run. ERR_STOP then ends the commands, and execute
    // acknowledges that positively.
    post_frame_message(QXM_SHUTDOWN);
    RAISEERROR(ERR_STOP);
}

int dde_conversation_count() {
    int n = 0;
    // Counts every record in the list: client, server, function and ending ones alike.
    for (DDECONVERSATION* c = g_first; c; c = c->next) ++n;
    return n;
}

}  // namespace qx::interp

