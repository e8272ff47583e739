// What the main program and the outside mail library QXMAIL30 exchange:
// the message record and the shapes of the library's entries (by ordinal).
// Texts are ANSI, ended by a zero byte; the library's texts stay valid
// until its next call, and the program copies what it keeps.
#pragma once
#include <cstdint>

extern "C" {

struct MAILMESSAGEREC {
    char* subject;
    char* body;
    uint32_t body_length;  // set by get message
    char* recipients;      // names separated by ", "
    uint32_t recipients_length;
    char* attachment_paths;  // send: "<folder>\<name>" each, separated by ", "
    char* attachment_names;  // names separated by ", "
    uint32_t attachment_names_length;
    uint16_t receipt;  // 1: a return receipt is asked for
    char* originator;
    char* date;
};

enum : uint16_t { MAIL_ID_SIZE = 64 };

// Ordinal 2: the mail system in use (wanted: 0 any, 1 MAPI, 2 VIM), 0 for none.
typedef uint16_t (*MAILSELECTPROC)(uint16_t wanted);
// Ordinal 3: the library's own send dialog (four zeros, the main window).
typedef uint16_t (*MAILSENDMAILPROC)(uint32_t, uint32_t, uint32_t, uint32_t, uintptr_t window);
// Ordinal 4: 0, 2 out of memory, 3 invalid password, other failures.
typedef uint16_t (*MAILLOGONPROC)(uintptr_t window, const char* user, const char* password);
// Ordinal 5.
typedef uint16_t (*MAILLOGOFFPROC)(void);
// Ordinal 6: 0, or 1, 2, 5, 7, 8, 9, 10, 11.
typedef uint16_t (*MAILSENDPROC)(MAILMESSAGEREC* message);
// Ordinal 7: 0 with the count, 2 or 5.
typedef uint16_t (*MAILCOUNTPROC)(uint16_t* count);
// Ordinal 8: the message's identifier (MAIL_ID_SIZE bytes) and header: 0, 2, 5 or 7.
typedef uint16_t (*MAILGETPROC)(uint16_t index, char* identifier, MAILMESSAGEREC* header);
// Ordinal 9: fills the body, recipients and attachment names of the record
// (buffers one byte longer than the header's lengths): 0, 2, 5, 7, 9 or 10.
typedef uint16_t (*MAILREADPROC)(uint16_t number, uint32_t, uint32_t, MAILMESSAGEREC* message);
// Ordinal 11: 0, or 1, 2, 5, 7, 10, 12.
typedef uint16_t (*MAILSAVEPROC)(const char* identifier, uint16_t number, const char* path);

}  // extern "C"
