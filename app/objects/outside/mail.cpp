// The mail objects: MailBox (one object of the application) logs on to the
// mail system through the outside mail library, polls it for new mail and
// fetches, reads and sends messages; MailMessage objects live in
// Quaxel.MailMessages. Texts are kept as the library takes them (ANSI) and
// given to programs in the OEM character set.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange.h"
#include "ports/evaluation.h"
#include "objects/app/app.h"
#include "objects/core/array.h"
#include "objects/core/core.h"
#include "objects/core/eventport.h"
#include "objects/objects.h"
#include "objects/outside/outside.h"
#include "qx/appstate.h"
#include "qx/mailrec.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"

namespace qx::objects::outside {

using namespace core;

namespace {

// Slot of the application object that holds the MailBox. mail_box reads it and treats a slot list
// too short to reach it as no box.
constexpr uint8_t kMailBoxSlot = 14;
// Slot of the application under which GetMessage and create_new make their MailMessage children.
constexpr uint8_t kMessagesSlot = 5;
// Identifier of the poll timer on the frame window. start_timer's SetTimer and stop_timer's
// KillTimer must use the same value, or a running timer could not be stopped.
constexpr qxplat::UINT kPollTimer = 9;

// Entries of the binding, by ordinal.
enum { kSelect, kSendMail, kLogon, kLogoff, kSend, kCount, kGet, kRead, kSave };

// Looks up a library entry by its ordinal in the enum above and casts it to the expected procedure
// type. It gives null when no library is loaded, so every caller checks the result before calling.
template <typename Proc>
Proc entry(int which) {
    return MAILLIBRARY ? reinterpret_cast<Proc>(MAILLIBRARY->entries[which]) : nullptr;
}

// Converts program text (OEM) to ANSI for the library; the buffer has the same length because the
// conversion works byte for byte.
std::string to_ansi(const std::string& oem) {
    std::string s(oem.size(), '\0');
    qxplat::OemToAnsiBuff(oem.data(), s.data(), oem.size());
    return s;
}
std::string to_oem(const std::string& ansi) {
    std::string s(ansi.size(), '\0');
    qxplat::AnsiToOemBuff(ansi.data(), s.data(), ansi.size());
    return s;
}
// Header fields from the library may be null, which is kept as an empty text.
std::string copy_of(const char* text) {
    return text ? std::string(text) : std::string();
}
// Zeroes the text through a volatile pointer before clearing it, so the writes are not dropped as
// unused stores. logon uses it on its copy of the password.
void wipe(std::string* s) {
    volatile char* p = s->data();
    for (size_t i = 0; i < s->size(); ++i) p[i] = 0;
    s->clear();
}

// Keeps only 16 bits, so 70000 reads back as 4464. True properties pass -1.
uint16_t int_out(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = int16_t(n);
    return 0;
}
// Every text given back to programs is converted to OEM here.
uint16_t oem_out(DMLVALUE* out, const std::string& ansi) {
    const std::string oem = to_oem(ansi);
    return text_value(out, oem.data(), oem.size());
}
// Copies exactly len characters, so the value's length decides the text, not a terminator.
std::string text_in(const DMLVALUE* v) {
    return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len);
}

// The library's answers as messages.
uint16_t library_error(uint16_t answer) {
    // Unlisted answers, such as 3 to 6 or anything above 12, all become the general failure. Only
    // 0 means success.
    switch (answer) {
        case 0:
            return 0;
        case 1:
            return msg::kOneOfTheAttachmentFilesCouldNotBe;
        case 2:
            return msg::kInsufficientMemory;
        case 7:
            return msg::kInvalidMessageIdentifier;
        case 8:
            return msg::kRecipientNameWasNotFound;
        case 9:
            return msg::kTooManyRecipientNamesListedForCurrentMail;
        case 10:
            return msg::kTooManyAttachmentFilesListedForCurrentMail;
        case 11:
            return msg::kMessageTextIsTooLongForCurrentMail;
        case 12:
            return msg::kCantSaveAttachment;
        default:
            return msg::kGeneralFailureFromMapiOrVim;
    }
}

// ---- MailBox ----

struct MAILBOX : OBJECT {
    // The name given at the last successful logon. Every logon attempt clears it first, so a
    // failed attempt leaves it empty.
    std::string user_name;  // ANSI
    // Seconds between polls; 0 means no polling. The value is kept while logged off, so the next
    // logon starts the timer with it.
    int16_t poll_time = 0;
    bool logged_on = false;
    // Lets stop_timer kill only a timer that was actually set.
    bool timer_running = false;
    // The unread count seen by the last poll. OBPOLLMAIL compares against it, and get_message
    // lowers it.
    uint16_t last_count = 0;
    // The system chosen through MailSystem, from 0 to 2.
    uint16_t wanted_system = 0;
    using OBJECT::OBJECT;
    // Always answers 1 and removes nothing, which is the same answer MailMessage's Remove gives
    // when it has no home list.
    uint16_t Remove() override { return 1; }
};

// Gives null for objects of any other class, yet the property functions dereference the result
// without checking it.
MAILBOX* as_box(OBJECT* o) {
    return dynamic_cast<MAILBOX*>(o);
}

// Null when there is no application, its slot list is too short, the slot is empty or the object
// is destroyed.
MAILBOX* mail_box() {
    OBJECT* root = application();
    OBJECT* o = root && root->slots.size() > kMailBoxSlot ? root->slots[kMailBoxSlot] : nullptr;
    return o && !o->destroyed ? as_box(o) : nullptr;
}

void stop_timer(MAILBOX* b) {
    // The flag is cleared even when there is no frame window to kill the timer on.
    if (b->timer_running && HWNDFRAME) qxplat::KillTimer(HWNDFRAME, kPollTimer);
    b->timer_running = false;
}

void log_off(MAILBOX* b) {
    // Stops the timer first so no poll fires while logged off. The library's logoff is called only
    // when logged on and its entry exists.
    stop_timer(b);
    if (!b->logged_on) return;
    if (auto off = entry<MAILLOGOFFPROC>(kLogoff)) off();
    b->logged_on = false;
}

// Starts (or stops, for 0) the poll timer: 0 or 406.
uint16_t start_timer(MAILBOX* b, int16_t seconds) {
    // Stopping first means a new poll time replaces the old timer instead of adding a second one.
    stop_timer(b);
    // When logged off, or when seconds is 0 or less, the timer stays stopped and 0 is returned.
    if (!b->logged_on || seconds <= 0) return 0;
    // Seconds become milliseconds, so 30 gives 30000. On failure poll_time drops to 0, so PollTime
    // then reads 0.
    if (!HWNDFRAME || !qxplat::SetTimer(HWNDFRAME, kPollTimer, qxplat::UINT(seconds) * 1000u, nullptr)) {
        b->poll_time = 0;
        return msg::kCantSetThePollingTime;
    }
    b->timer_running = true;
    return 0;
}

bool available() {
    // Both the selection result flag and a loaded library are needed.
    return MAILAVAILABLE && MAILLIBRARY;
}

// Every member of a mail object answers 359 without a mail system.
template <auto Getter>
uint16_t mail_get(DMLVALUE* out, OBJECT* o) {
    // These wrappers give every wrapped member the same not-found answer before its own code runs.
    if (!available()) return msg::kCantFindMailSystem;
    return Getter(out, o);
}
template <auto Setter>
uint16_t mail_set(const DMLVALUE* v, OBJECT* o) {
    if (!available()) return msg::kCantFindMailSystem;
    return Setter(v, o);
}
template <auto Method>
uint16_t mail_call(OBARGS* args, OBJECT* o) {
    if (!available()) return msg::kCantFindMailSystem;
    return Method(args, o);
}

uint16_t get_available(DMLVALUE* out, OBJECT*) {
    // Reads -1 (true) whenever it is reached, because mail_get has already refused the call when
    // there is no mail system.
    return int_out(out, -1);
}
uint16_t get_poll_time(DMLVALUE* out, OBJECT* o) {
    return int_out(out, as_box(o)->poll_time);
}
uint16_t set_poll_time(const DMLVALUE* v, OBJECT* o) {
    MAILBOX* b = as_box(o);
    // An unchanged value returns before any timer work. Negative values are refused, and 0 stops
    // polling.
    if (v->v.i16 == b->poll_time) return 0;
    if (v->v.i16 < 0) return msg::kInvalidParameter;
    b->poll_time = v->v.i16;
    return start_timer(b, b->poll_time);
}

// The library's unread count: 0 or the error.
uint16_t unread_count(uint16_t* count) {
    auto count_proc = entry<MAILCOUNTPROC>(kCount);
    if (!count_proc) return msg::kGeneralFailureFromMapiOrVim;
    *count = 0;
    // The count is zeroed first so a failed call leaves 0. An answer of 2 means memory; any other
    // nonzero answer is a general failure.
    const uint16_t answer = count_proc(count);
    return answer == 2 ? msg::kInsufficientMemory : answer ? msg::kGeneralFailureFromMapiOrVim : 0;
}

uint16_t get_unread(DMLVALUE* out, OBJECT* o) {
    // The library is asked only while logged on.
    if (!as_box(o)->logged_on) return msg::kNotLoggedOnToMailSystem;
    uint16_t count = 0;
    if (uint16_t e = unread_count(&count)) return e;
    return int_out(out, count);
}
uint16_t get_logged_on(DMLVALUE* out, OBJECT* o) {
    return int_out(out, as_box(o)->logged_on ? -1 : 0);
}
uint16_t get_user_name(DMLVALUE* out, OBJECT* o) {
    return oem_out(out, as_box(o)->user_name);
}
uint16_t get_mail_system(DMLVALUE* out, OBJECT* o) {
    return int_out(out, as_box(o)->wanted_system);
}

uint16_t set_mail_system(const DMLVALUE* v, OBJECT* o) {
    // Registered without the mail_set wrapper, because this is how a system is chosen before mail
    // is available; only a loaded library is required.
    if (!MAILLIBRARY) return msg::kCantFindMailSystem;
    if (v->v.i16 < 0 || v->v.i16 > 2) return msg::kInvalidParameter;
    MAILBOX* b = as_box(o);
    b->wanted_system = uint16_t(v->v.i16);
    // Any session is ended before switching systems.
    log_off(b);
    auto select = entry<MAILSELECTPROC>(kSelect);
    // A nonzero answer from select marks mail available and is stored in MAILINITRESULT. A missing
    // entry or a 0 answer makes it unavailable, yet the property still returns 0, and later
    // members then answer not found.
    const uint16_t in_use = select ? select(b->wanted_system) : 0;
    MAILINITRESULT = in_use;
    MAILAVAILABLE = in_use ? 1 : 0;
    return 0;
}

uint16_t logon(OBARGS* args, OBJECT* o) {
    // Logon(name, password): each argument must be text or empty, with the transient flag masked
    // off before comparing.
    if (args->count != 2) return msg::kMethodArgumentCountMismatch;
    std::string texts[2];
    for (int i = 0; i < 2; ++i) {
        const DMLVALUE& v = args->values[i];
        if ((v.type & ~DML_TRANSIENT) == DML_TEXT)
            texts[i] = to_ansi(text_in(&v));
        else if ((v.type & ~DML_TRANSIENT) != DML_EMPTY)
            return msg::kStringMethodArgumentExpected;
    }
    MAILBOX* b = as_box(o);
    // The previous session and name are dropped before trying, so a failed logon leaves the box
    // logged off.
    log_off(b);
    b->user_name.clear();
    auto logon_proc = entry<MAILLOGONPROC>(kLogon);
    // A missing entry is treated as answer 5, which becomes the general failure.
    const uint16_t answer =
        logon_proc ? logon_proc(reinterpret_cast<uintptr_t>(HWNDFRAME), texts[0].c_str(), texts[1].c_str())
                   : 5;
    // The password copy is wiped whatever the answer.
    wipe(&texts[1]);
    args->result.type = DML_EMPTY;
    if (answer == 2) return msg::kInsufficientMemory;
    if (answer == 3) return msg::kInvalidMailLogonPassword;
    if (answer) return msg::kGeneralFailureFromMapiOrVim;
    // The name is stored only on success, and the timer is then started with the stored poll time.
    b->user_name = texts[0];
    b->logged_on = true;
    return start_timer(b, b->poll_time);
}

uint16_t logoff(OBARGS* args, OBJECT* o) {
    MAILBOX* b = as_box(o);
    // The logged-on state is checked before the argument count.
    if (!b->logged_on) return msg::kNotLoggedOnToMailSystem;
    if (args->count) return msg::kMethodArgumentCountMismatch;
    log_off(b);
    args->result.type = DML_EMPTY;
    return 0;
}

uint16_t send_mail(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    auto proc = entry<MAILSENDMAILPROC>(kSendMail);
    if (!proc) return msg::kGeneralFailureFromMapiOrVim;
    // The library's answer is not checked, so once the entry exists SendMail returns 0.
    proc(0, 0, 0, 0, reinterpret_cast<uintptr_t>(HWNDFRAME));
    return 0;
}

// ---- MailMessage ----

struct Attachment {
    // Folder and file name split from a path. Attachments of received messages have an empty
    // folder.
    std::string folder, name;  // ANSI
};

struct MAILMESSAGE : OBJECT {
    // The identifier from GetMessage, passed to the save entry. number is the index GetMessage was
    // given, which the read entry takes.
    std::string identifier;
    uint16_t number = 0;
    std::string subject, body, recipients_text, attachments_text, originator, date;  // ANSI
    // Lengths from the header. read_message sizes its buffers from them.
    uint32_t body_length = 0, recipients_length = 0, attachments_length = 0;
    uint16_t receipt = 0;
    std::vector<std::string> recipients;
    std::vector<Attachment> attachments;
    // Lists of received messages are parsed from their texts only on first use.
    bool recipients_made = false, attachments_made = false;
    // sent is set after a successful send, received for objects made by GetMessage, and read after
    // ReadMessage.
    bool sent = false, received = false, read = false;
    using OBJECT::OBJECT;
    uint16_t Remove() override {
        // Without a home list nothing changes and 1 is returned. Otherwise the lists are cleared,
        // the object is marked destroyed and unlinked.
        if (!home) return 1;
        recipients.clear();
        attachments.clear();
        destroyed = 1;
        OBLISTREMOVE(this, home);
        return 0;
    }
};

MAILMESSAGE* as_message(OBJECT* o) {
    return dynamic_cast<MAILMESSAGE*>(o);
}

// Items of a received text: split at commas, blanks around them dropped.
std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(at, comma - at);
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (!item.empty()) items.push_back(item);
        at = comma + 1;
    }
    return items;
}

// A received message's lists made on first use: 0 or 41.
uint16_t make_lists(MAILMESSAGE* m, bool recipients) {
    // Messages the program builds keep their lists as edited, so only received ones are parsed.
    if (!m->received) return 0;
    if (recipients && !m->recipients_made) {
        // A received message that has not been read has empty texts and gets the invalid-parameter
        // answer. Its flag stays unset, so parsing is retried after ReadMessage.
        if (m->recipients_text.empty()) return msg::kInvalidParameter;
        m->recipients = split_list(m->recipients_text);
        m->recipients_made = true;
    }
    if (!recipients && !m->attachments_made) {
        if (m->attachments_text.empty()) return msg::kInvalidParameter;
        // Received attachments have only names, so each gets an empty folder.
        for (const std::string& n : split_list(m->attachments_text)) m->attachments.push_back({"", n});
        m->attachments_made = true;
    }
    return 0;
}

// An attachment from an existing file: 0 or 15.
uint16_t attachment_of(const std::string& oem_path, Attachment* out) {
    // Any nonzero answer from DOSTESTFILE is taken as a missing file.
    if (oem_path.empty() || DOSTESTFILE(oem_path.c_str()) != 0) return msg::kCantFindThisFile;
    const std::string path = to_ansi(oem_path);
    // "C:\mail\a.txt" gives folder "C:\mail" and name "a.txt". A path with no separator gives an
    // empty folder and the whole path as the name.
    const size_t cut = path.find_last_of("\\/:");
    out->folder = cut == std::string::npos ? std::string() : path.substr(0, cut);
    out->name = cut == std::string::npos ? path : path.substr(cut + 1);
    return 0;
}

// Takes one subscript from 1 to count and gives it 0-based: 3 with a count of 3 gives 2, while 0
// or 4 is refused.
uint16_t subscript_of(OBARGS* args, size_t count, size_t* out) {
    if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
    int32_t n = 0;
    if (ARGLONG(args, 0, &n) || n < 1 || size_t(n) > count) return msg::kInvalidSubscriptForArray;
    *out = size_t(n - 1);
    return 0;
}

// One array handler serves both Recipaddress (true) and Items (false).
template <bool Recipients>
uint16_t list_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    if (!available()) return msg::kCantFindMailSystem;
    MAILMESSAGE* m = as_message(owner);
    if (!m) return msg::kInvalidObject;
    // Lists are parsed first so the count and subscripts reflect the received texts.
    if (uint16_t e = make_lists(m, Recipients)) return e;
    const size_t count = Recipients ? m->recipients.size() : m->attachments.size();
    size_t i = 0;
    switch (request) {
        case AR_COUNT:
            return int_out(value, int32_t(count));
        case AR_READ:
            if (uint16_t e = subscript_of(args, count, &i)) return e;
            // For attachments only the name is given back, not the folder.
            return oem_out(value, Recipients ? m->recipients[i] : m->attachments[i].name);
        case AR_WRITE:
        case AR_ADD: {
            // Received messages refuse writes, adds and removes.
            if (m->received) return msg::kPropertyIsReadOnly;
            std::string text;
            if (request == AR_WRITE) {
                if (uint16_t e = subscript_of(args, count, &i)) return e;
                if ((value->type & ~DML_TRANSIENT) != DML_TEXT) return msg::kIsAStringProperty;
                text = text_in(value);
            } else {
                if (!args || args->count != 1) return msg::kMethodArgumentCountMismatch;
                if (uint16_t e = ARGTEXT(args, 0, &text)) return e;
                // Add sets i to count, so the shared code below appends; Write, with i below
                // count, replaces the item.
                i = count;
            }
            if (Recipients) {
                // Empty recipients are refused. An attachment must name an existing file.
                if (text.empty()) return msg::kInvalidParameter;
                if (i == count)
                    m->recipients.push_back(to_ansi(text));
                else
                    m->recipients[i] = to_ansi(text);
            } else {
                Attachment a;
                if (uint16_t e = attachment_of(text, &a)) return e;
                if (i == count)
                    m->attachments.push_back(a);
                else
                    m->attachments[i] = a;
            }
            if (request == AR_ADD) value->type = DML_EMPTY;
            return 0;
        }
        case AR_REMOVE:
            if (m->received) return msg::kPropertyIsReadOnly;
            if (uint16_t e = subscript_of(args, count, &i)) return e;
            // Erasing shifts later items down, so their subscripts each drop by one.
            if (Recipients)
                m->recipients.erase(m->recipients.begin() + long(i));
            else
                m->attachments.erase(m->attachments.begin() + long(i));
            value->type = DML_EMPTY;
            return 0;
        default:
            // Any other request gets the array library's own answer.
            return ARRAYMEMBERERROR(request);
    }
}

uint16_t get_subject(DMLVALUE* out, OBJECT* o) {
    return oem_out(out, as_message(o)->subject);
}
uint16_t set_subject(const DMLVALUE* v, OBJECT* o) {
    MAILMESSAGE* m = as_message(o);
    if (m->received) return msg::kPropertyIsReadOnly;
    m->subject = to_ansi(text_in(v));
    return 0;
}
uint16_t get_date(DMLVALUE* out, OBJECT* o) {
    MAILMESSAGE* m = as_message(o);
    // Only received messages have a date.
    if (!m->received) return msg::kPropertyOnlyExistsForReadMessages;
    return oem_out(out, m->date);
}
uint16_t get_originator(DMLVALUE* out, OBJECT* o) {
    return oem_out(out, as_message(o)->originator);
}
uint16_t get_text(DMLVALUE* out, OBJECT* o) {
    MAILMESSAGE* m = as_message(o);
    // A received message's text needs ReadMessage first. A message the program builds gives back
    // its own body.
    if (m->received && !m->read) return msg::kMessageHasNotBeenRead;
    return oem_out(out, m->body);
}
uint16_t set_text(const DMLVALUE* v, OBJECT* o) {
    MAILMESSAGE* m = as_message(o);
    if (m->received) return msg::kPropertyIsReadOnly;
    m->body = to_ansi(text_in(v));
    return 0;
}
// One getter serves the sent, received and read flags, giving -1 or 0.
template <bool MAILMESSAGE::*Flag>
uint16_t get_flag(DMLVALUE* out, OBJECT* o) {
    return int_out(out, as_message(o)->*Flag ? -1 : 0);
}
uint16_t get_receipt(DMLVALUE* out, OBJECT* o) {
    return int_out(out, as_message(o)->receipt ? -1 : 0);
}
uint16_t set_receipt(const DMLVALUE* v, OBJECT* o) {
    MAILMESSAGE* m = as_message(o);
    if (m->received) return msg::kPropertyIsReadOnly;
    // Any nonzero value is stored as 1.
    m->receipt = v->v.i16 ? 1 : 0;
    return 0;
}

uint16_t save_item(OBARGS* args, OBJECT* o) {
    // SaveItem(number, path). The answer of make_lists is ignored, so an unread received message
    // has no attachments and gets that error.
    if (args->count != 2) return msg::kMethodArgumentCountMismatch;
    MAILMESSAGE* m = as_message(o);
    make_lists(m, false);
    if (m->attachments.empty()) return msg::kNoAttachmentsExistForTheMessage;
    int16_t number = 0;
    std::string path;
    if (uint16_t e = ARGINT(args, 0, &number)) return e;
    if (uint16_t e = ARGTEXT(args, 1, &path)) return e;
    auto save = entry<MAILSAVEPROC>(kSave);
    if (!save) return msg::kGeneralFailureFromMapiOrVim;
    args->result.type = DML_EMPTY;
    // The number is passed on without a range check here; the library's answer decides, through
    // library_error.
    return library_error(save(m->identifier.c_str(), uint16_t(number), to_ansi(path).c_str()));
}

// The argument of ReadMessage and SendMessage: a live MailMessage.
uint16_t message_argument(OBARGS* args, MAILMESSAGE** out) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    OBJECT* given = nullptr;
    if (uint16_t e = ARGOBJECT(args, 0, &given)) return e;
    if (!given || given->destroyed) return msg::kInvalidObject;
    // The argument must belong to the class found by this id, the same one get_message creates
    // from, before the cast.
    if (uint16_t e = OBCHECKCLASS(OBCLASSBYID(26333), given->desc->entry)) return e;
    *out = as_message(given);
    return *out ? 0 : msg::kInvalidObject;
}

uint16_t get_message(OBARGS* args, OBJECT* o) {
    MAILBOX* b = as_box(o);
    if (!b->logged_on) return msg::kNotLoggedOnToMailSystem;
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    int16_t index = 0;
    if (uint16_t e = ARGINT(args, 0, &index)) return e;
    uint16_t count = 0;
    if (unread_count(&count)) return msg::kGeneralFailureFromMapiOrVim;
    // With 3 unread messages, 1 to 3 are accepted and 4 is refused.
    if (index < 1 || index > count) return msg::kMessageIndexNumberExceedsUnreadMessageCount;
    auto get = entry<MAILGETPROC>(kGet);
    if (!get) return msg::kGeneralFailureFromMapiOrVim;
    // One byte more than the identifier size, zeroed, so the copy below finds a terminator.
    char identifier[MAIL_ID_SIZE + 1] = {};
    MAILMESSAGEREC header{};
    const uint16_t answer = get(uint16_t(index), identifier, &header);
    if (answer == 2) return msg::kInsufficientMemory;
    if (answer == 7) return msg::kInvalidMessageIdentifier;
    if (answer) return msg::kGeneralFailureFromMapiOrVim;
    // Lowers the count the next poll compares with, stopping at 0.
    if (b->last_count > 0) --b->last_count;
    OBJECT* root = application();
    std::string name;
    OBCLASSENTRY* entry_class = OBCLASSBYID(26333);
    if (!root || !entry_class || OBAUTONAME(&name, entry_class->desc)) return msg::kInsufficientMemory;
    OBJECT* made = nullptr;
    if (uint16_t e = OBCREATECHILD(root, kMessagesSlot, entry_class, name.c_str(), &made, nullptr, 0, -1))
        return e == kFailed ? msg::kInsufficientMemory : e;
    MAILMESSAGE* m = as_message(made);
    m->identifier = identifier;
    m->number = uint16_t(index);
    m->subject = copy_of(header.subject);
    m->originator = copy_of(header.originator);
    m->date = copy_of(header.date);
    m->body_length = header.body_length;
    m->recipients_length = header.recipients_length;
    m->attachments_length = header.attachment_names_length;
    // received makes the writable properties read-only and makes the lists parse from text.
    m->received = true;
    set_object_value(&args->result, m);
    return 0;
}

uint16_t read_message(OBARGS* args, OBJECT* o) {
    if (!as_box(o)->logged_on) return msg::kNotLoggedOnToMailSystem;
    MAILMESSAGE* m = nullptr;
    if (uint16_t e = message_argument(args, &m)) return e;
    if (!m->received) return msg::kMessageMustBeRetrievedByGetMessageBeforeReading;
    auto read = entry<MAILREADPROC>(kRead);
    if (!read) return msg::kGeneralFailureFromMapiOrVim;
    // Each buffer is one byte longer than the header length and zeroed, so strnlen finds an end
    // even when the library fills the stated length.
    std::vector<char> body(m->body_length + 1), recipients(m->recipients_length + 1),
        names(m->attachments_length + 1);
    // A copy is used because the record takes a writable pointer.
    std::string subject = m->subject;
    MAILMESSAGEREC rec{};
    rec.subject = subject.data();
    rec.body = body.data();
    rec.body_length = m->body_length;
    rec.recipients = recipients.data();
    rec.recipients_length = m->recipients_length;
    rec.attachment_names = names.data();
    rec.attachment_names_length = m->attachments_length;
    // The message is read by the index GetMessage used, not by its identifier.
    const uint16_t answer = read(m->number, 0, 0, &rec);
    args->result.type = DML_EMPTY;
    if (answer) return library_error(answer);
    // strnlen stops at the buffer's end, so a missing terminator cannot run past it.
    m->body.assign(body.data(), strnlen(body.data(), body.size()));
    m->recipients_text.assign(recipients.data(), strnlen(recipients.data(), recipients.size()));
    m->attachments_text.assign(names.data(), strnlen(names.data(), names.size()));
    // The recipient and attachment lists are still parsed only when first accessed.
    m->read = true;
    return 0;
}

// Joins items with ", ", so a and b give "a, b", which split_list reads back as the same items.
std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& i : items) s += (s.empty() ? "" : ", ") + i;
    return s;
}

uint16_t send_message(OBARGS* args, OBJECT* o) {
    if (!as_box(o)->logged_on) return msg::kNotLoggedOnToMailSystem;
    MAILMESSAGE* m = nullptr;
    if (uint16_t e = message_argument(args, &m)) return e;
    // The answer of make_lists is ignored; an unread received message then has no recipients and
    // gets the not-found answer.
    make_lists(m, true);
    if (m->recipients.empty()) return msg::kRecipientNameWasNotFound;
    auto send = entry<MAILSENDPROC>(kSend);
    if (!send) return msg::kGeneralFailureFromMapiOrVim;
    // Copies are sent because the record takes writable pointers.
    std::string recipients = joined(m->recipients), subject = m->subject, body = m->body;
    std::vector<std::string> names, paths;
    for (const Attachment& a : m->attachments) {
        names.push_back(a.name);
        // Each path is folder, backslash and name; an empty folder gives "\" followed by the name.
        paths.push_back(a.folder + "\\" + a.name);
    }
    std::string name_text = joined(names), path_text = joined(paths);
    MAILMESSAGEREC rec{};
    rec.subject = subject.data();
    rec.body = body.data();
    rec.body_length = uint32_t(body.size());
    rec.recipients = recipients.data();
    rec.recipients_length = uint32_t(recipients.size());
    // Without attachments both pointers are null.
    rec.attachment_paths = names.empty() ? nullptr : path_text.data();
    rec.attachment_names = names.empty() ? nullptr : name_text.data();
    rec.attachment_names_length = uint32_t(name_text.size());
    rec.receipt = m->receipt;
    const uint16_t answer = send(&rec);
    args->result.type = DML_EMPTY;
    if (answer) return library_error(answer);
    m->sent = true;
    return 0;
}

uint16_t create_new(OBJECT** out, OBCLASSDESC* desc) {
    *out = nullptr;
    if (!available()) return msg::kCantFindMailSystem;
    OBJECT* root = application();
    std::string name;
    if (!root || OBAUTONAME(&name, desc)) return msg::kInsufficientMemory;
    const uint16_t e = OBCREATECHILD(root, kMessagesSlot, desc->entry, name.c_str(), out, nullptr, 0, -1);
    return e == kFailed ? msg::kInsufficientMemory : e;
}

OBJECT* construct_message(OBJECT* owner, OBCLASSDESC* desc) {
    auto* m = new MAILMESSAGE(owner, desc);
    m->slots.assign(desc->slot_count, nullptr);
    // Slots 0 and 1 become the recipient and attachment arrays. If either fails, the half-built
    // object is destroyed and null returned.
    if (OBCREATESLOTARRAY(0, list_access<true>, m) || OBCREATESLOTARRAY(1, list_access<false>, m)) {
        m->Destroy(1);
        return nullptr;
    }
    return m;
}

OBJECT* construct_box(OBJECT* owner, OBCLASSDESC* desc) {
    auto* b = new MAILBOX(owner, desc);
    b->slots.assign(desc->slot_count, nullptr);
    // Slot 0 holds the event port that OBPOLLMAIL raises OnMailReceived through.
    if (OBCREATESLOTPORT(0, true, b)) {
        b->Destroy(1);
        return nullptr;
    }
    return b;
}

}  // namespace

void define_mail_box(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_box;
    desc->flags |= CF_WINDOW8;
    // Hides inherited collection members that the single box does not use.
    HIDEMEMBER(27101, desc);  // Delete
    HIDEMEMBER(27103, desc);  // Add
    HIDEMEMBER(26403, desc);  // Index
    HIDEMEMBER(26400, desc);  // Name
    ADDPROPERTY(63811, MT_INTEGER, mail_get<get_available>, nullptr, RF_DEFAULT, nullptr, 0, 0,
                desc);  // Available
    ADDPROPERTY(63812, MT_INTEGER, mail_get<get_poll_time>, mail_set<set_poll_time>, 0, nullptr, 0, 0,
                desc);  // PollTime
    ADDPROPERTY(63813, MT_INTEGER, mail_get<get_unread>, nullptr, 0, nullptr, 0, 0,
                desc);  // UnreadMessageCount
    ADDPROPERTY(63814, MT_INTEGER, mail_get<get_logged_on>, nullptr, 0, nullptr, 0, 0, desc);  // LoggedOn
    ADDPROPERTY(63815, MT_TEXT, mail_get<get_user_name>, nullptr, 0, nullptr, 0, 0, desc);     // UserName
    ADDPROPERTY(63816, MT_INTEGER, mail_get<get_mail_system>, set_mail_system, 0, nullptr, 0, 0,
                desc);                                   // MailSystem
    ADDMETHOD(63817, mail_call<logon>, 0, desc);         // Logon
    ADDMETHOD(63818, mail_call<logoff>, 0, desc);        // Logoff
    ADDMETHOD(63819, mail_call<get_message>, 0, desc);   // GetMessage
    ADDMETHOD(63820, mail_call<read_message>, 0, desc);  // ReadMessage
    ADDMETHOD(63821, mail_call<send_message>, 0, desc);  // SendMessage
    ADDMETHOD(63822, mail_call<send_mail>, 0, desc);     // SendMail
    ADDSLOT(63823, 0, 0, 26365, desc);                   // OnMailReceived
}

void define_mail_message(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_message;
    desc->create_new = create_new;
    ADDSLOT(63824, 0, 0, 26331, desc);  // Recipaddress
    ADDSLOT(27414, 1, 0, 26331, desc);  // Items
    ADDPROPERTY(63825, MT_TEXT, mail_get<get_subject>, mail_set<set_subject>, RF_DEFAULT, nullptr, 0, 0,
                desc);                                                                       // Subject
    ADDPROPERTY(63826, MT_TEXT, mail_get<get_date>, nullptr, 0, nullptr, 0, 0, desc);        // Date
    ADDPROPERTY(63827, MT_TEXT, mail_get<get_originator>, nullptr, 0, nullptr, 0, 0, desc);  // Originator
    ADDPROPERTY(26591, MT_TEXT, mail_get<get_text>, mail_set<set_text>, 0, nullptr, 0, 0, desc);  // Text
    ADDPROPERTY(63828, MT_INTEGER, mail_get<get_flag<&MAILMESSAGE::sent>>, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(63829, MT_INTEGER, mail_get<get_flag<&MAILMESSAGE::received>>, nullptr, 0, nullptr, 0, 0,
                desc);
    ADDPROPERTY(63830, MT_INTEGER, mail_get<get_flag<&MAILMESSAGE::read>>, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(63831, MT_INTEGER, mail_get<get_receipt>, mail_set<set_receipt>, 0, nullptr, 0, 0,
                desc);                                // Receipt
    ADDMETHOD(63832, mail_call<save_item>, 0, desc);  // SaveItem
}

}  // namespace qx::objects::outside

namespace qx::objects {

using namespace core;
using outside::MAILBOX;

uint16_t OBPOLLMAIL() {
    MAILBOX* b = outside::mail_box();
    // Nothing is polled without a live, logged-on box and a mail system; that returns 0.
    if (!b || !b->logged_on || !outside::available()) return 0;
    uint16_t count = 0;
    if (uint16_t e = outside::unread_count(&count)) return e;
    // Each poll compares with the count the last poll read: new mail after
    // mail was read elsewhere raises the event too.
    const bool more = count > b->last_count;
    // With 2 at the last poll, 3 now raises the event, while 1 raises none and becomes the new
    // base.
    b->last_count = count;
    if (!more) return 0;
    EVENTPORT* p = OBEVENTPORT(b, 0);
    // The event is queued only when a procedure is set on the port.
    if (!p || !p->procedure[0]) return 0;
    return qx::host::catch_errors(TRAP_CALLBACK, [&] { OBQUEUEEVENT(b, 0); });
}

void end_mail() {
    // Logs off the box at shutdown, which also stops the poll timer.
    if (MAILBOX* b = outside::mail_box()) outside::log_off(b);
}

}  // namespace qx::objects
