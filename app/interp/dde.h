// DDE conversations: the server that answers other programs and the client
// statements and function that talk to them. One record and one hidden
// window of class QXV3DDECLASS per conversation; texts cross in ANSI and are
// held in OEM.
#pragma once
#include <cstdint>

#include <string>

#include "interp/interp.h"
#include "qx/fileengine.h"
#include "qxplat/wintypes.h"

extern "C" {

// Conversation flags.
enum : uint8_t {
    DDEF_TERMINATED = 0x01,  // this side posted WM_DDE_TERMINATE
    DDEF_LINKS = 0x02,       // server: advise links are held
    DDEF_INITIATING = 0x04,  // client: waiting for the initiate's acknowledgement
    DDEF_REQUEST = 0x08,     // client: a request waits for its data
    DDEF_EXECUTE = 0x20,     // client: an execute waits for its acknowledgement
    DDEF_FUNCTION = 0x40,    // client: opened by DDE$, not owned by a channel
    DDEF_POKE = 0x80,        // client: a poke waits for its acknowledgement
};

// One advise link of a server conversation.
struct DDEADVISELINK {
    DDEADVISELINK* next;
    uint8_t flags;  // 0x01 deferred update, 0x02 acknowledgement awaited, 0x04 acknowledge every notice
    uint8_t kind;   // 0x01 SELECT item, 0x02 other item
    uint16_t item_atom;
    char* item;
};

struct DDECONVERSATION {
    DDECONVERSATION* next;
    DDECONVERSATION* previous;
    uint8_t flags;
    qxplat::HWND own;
    qxplat::HWND partner;
    qxplat::HGLOBAL topic;  // server: the topic text (OEM)
    uint16_t topic_atom;
    DDEADVISELINK* links;
    uint16_t channel;
    uint16_t app_atom;
    uint16_t idle;
};

qxplat::HWND DDECREATEWINDOW(const char* name);
qxplat::LRESULT DDEPROC(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// The frame's answer to a WM_DDE_INITIATE: 1 when a conversation was opened.
uint16_t DDEINITIATE(qxplat::HWND client, uint16_t topic_atom, uint16_t app_atom);
DDECONVERSATION* DDEFINDCONVERSATION(qxplat::HWND own, qxplat::HWND partner);
DDECONVERSATION* DDEFINDCHANNEL(uint16_t channel);
uint16_t DDEPOSTRETRY(qxplat::HWND window, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
uint16_t DDEANSWERREQUEST(qxplat::HWND own, qxplat::HWND partner, uint16_t format, uint16_t item_atom);
void DDEFREECONVERSATION(DDECONVERSATION* conversation);
void DDETERMINATEALL(void);
// DDE$: the number of characters delivered into buffer, or -1 (no memory).
// The DDEDATA block of an item of a file (null: the application topic), or
// null with the failure in DDELASTSTATUS. A file moved by the item is put
// back on its record.
qxplat::HGLOBAL DDEITEMDATA(uint16_t flags, const char* item, FILEOBJECT* file);
int16_t DDEREQUESTTEXT(uint16_t app_atom, uint16_t topic_atom, uint16_t item_atom, char* buffer, uint16_t capacity,
                       int16_t line, int16_t column);

// The status of the last transaction served (0x8000 positive, 0x4000 busy,
// else a message number) and the client's pending-wait word.
extern uint16_t DDELASTSTATUS;
extern uint16_t DDEPENDING;

}  // extern "C"

namespace qx::interp {

// Registers the window class and the interpreter's DDE entries.
// Registers the DDE window class (the interpreter's start).
void start_dde();
// The queue's answer for a transaction it holds; the topic of a request.
void dde_acknowledge_queued(const uint8_t* state, bool busy);
const char* dde_queued_topic(const uint8_t* state);
// The evaluator's DDE$ callback.
uint16_t dde_request_callback(const char* app, const char* topic, const char* item, uint16_t line, uint16_t column,
                              char* out, uint16_t* length);
// The conversations (for tests): how many there are.
int dde_conversation_count();
// True while DDE commands are being executed.
bool dde_executing();
// QUIT among executed DDE commands: asks the frame to shut down and stops
// the commands (the executor runs it in their context).
void quit_executed_commands();

// The open file of the current window a topic names: 0 and the file; 15 when
// none (base_open: a file of that base name is open elsewhere or under
// another extension); 14 when the topic is no file name.
uint16_t dde_topic_file(const char* topic, FILEOBJECT** out, bool* base_open = nullptr);
// The System topic's Topics and Fields texts.
std::string dde_topics_text();
std::string dde_fields_text();
// A poke's lines (OEM) into the file (item empty or ALL) or into the list
// of fields and variables of the item: 0 or the message number.
uint16_t dde_poke_text(FILEOBJECT* file, const std::string& item, const std::string& text);
// A GMEM_DDESHARE block: the flags word, CF_TEXT, an ANSI text and its NUL;
// null without memory.
qxplat::HGLOBAL dde_text_block(uint16_t flags, const std::string& ansi);

}  // namespace qx::interp
