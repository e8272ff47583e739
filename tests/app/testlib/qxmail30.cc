// A mail library of the tests: its initialisation (ordinal 2) answers the
// number in QXMAIL_INIT (0 when unset) and counts its calls. Logging on
// takes the password "secret" (any other: 3); the unread count is what
// MAILTESTSETUNREAD last set; message n is "MSG<n>" from Ann with the body
// "Hello", the recipients "Bob, Carl" and one attachment "a.txt". Every
// call is recorded in a log the tests read. It has no send-mail dialog
// (ordinal 3).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/mailrec.h"
#include "qx/types.h"

namespace {

int g_calls = 0;
uint16_t g_unread = 0;
std::string g_log;
char g_subject[32], g_originator[] = "Ann", g_date[] = "2024-01-01";

const char kBody[] = "Hello";
const char kRecipients[] = "Bob, Carl";
const char kNames[] = "a.txt";

void note(const std::string& s) {
    g_log += s + ";";
}

uint16_t init(uint16_t argument) {
    ++g_calls;
    if (argument != 0) return 0;
    const char* answer = std::getenv("QXMAIL_INIT");
    return answer ? uint16_t(std::atoi(answer)) : 0;
}

uint16_t logon(uintptr_t, const char* user, const char* password) {
    note(std::string("logon ") + (user ? user : ""));
    return password && std::strcmp(password, "secret") == 0 ? 0 : 3;
}

uint16_t logoff(void) {
    note("logoff");
    return 0;
}

uint16_t send(MAILMESSAGEREC* m) {
    note(std::string("send ") + (m->subject ? m->subject : "") + "|" + (m->body ? m->body : "") + "|" +
         (m->recipients ? m->recipients : "") + "|" + std::to_string(m->receipt));
    return 0;
}

uint16_t count(uint16_t* out) {
    *out = g_unread;
    return 0;
}

uint16_t get(uint16_t index, char* identifier, MAILMESSAGEREC* header) {
    std::snprintf(identifier, MAIL_ID_SIZE, "MSG%u", unsigned(index));
    std::snprintf(g_subject, sizeof g_subject, "Subject %u", unsigned(index));
    *header = MAILMESSAGEREC{};
    header->subject = g_subject;
    header->originator = g_originator;
    header->date = g_date;
    header->body_length = sizeof kBody - 1;
    header->recipients_length = sizeof kRecipients - 1;
    header->attachment_names_length = sizeof kNames - 1;
    note("get " + std::to_string(index));
    return 0;
}

uint16_t read(uint16_t number, uint32_t, uint32_t, MAILMESSAGEREC* m) {
    std::memcpy(m->body, kBody, sizeof kBody);
    std::memcpy(m->recipients, kRecipients, sizeof kRecipients);
    std::memcpy(m->attachment_names, kNames, sizeof kNames);
    note("read " + std::to_string(number));
    return 0;
}

uint16_t save(const char* identifier, uint16_t number, const char* path) {
    note(std::string("save ") + identifier + " " + std::to_string(number) + " " + path);
    return 0;
}

}  // namespace

extern "C" {

QX_EXPORT int MAILTESTCALLS(void) {
    return g_calls;
}
QX_EXPORT void MAILTESTSETUNREAD(uint16_t n) {
    g_unread = n;
}
QX_EXPORT const char* MAILTESTLOG(void) {
    return g_log.c_str();
}

QX_EXPORT const QXORDINAL QXMAIL30_ORDINALS[] = {
    {2, reinterpret_cast<void*>(init)},
    {4, reinterpret_cast<void*>(logon)},
    {5, reinterpret_cast<void*>(logoff)},
    {6, reinterpret_cast<void*>(send)},
    {7, reinterpret_cast<void*>(count)},
    {8, reinterpret_cast<void*>(get)},
    {9, reinterpret_cast<void*>(read)},
    {11, reinterpret_cast<void*>(save)},
    {0, nullptr},
};

}  // extern "C"
