// The list requester (dialog 16009): the records of a file ten at a time,
// with scroll buttons, a typed key search and a value field.
#pragma once
#include <cstdint>

#include "qxplat/dialogs.h"

extern "C" {

// The position of a row's record (key position and record position).
struct LISTROWPOS {
    uint32_t key;
    uint32_t record;
};

// Reading modes of the source.
enum : uint16_t {
    LRS_FIRST = 1,  // the first record
    LRS_LAST = 2,   // the last record
    LRS_NEXT = 4,   // the record after `at`
    LRS_PREV = 8,   // the record before `at`
    LRS_KEY = 16,   // the record found by the key text, else the next, else the last
};

// The source of the rows, set by the REQUEST statement before the request:
// its reader gives a record's values (at most four shown, the first is the
// key) and position; 0, or 10 when there is none.
struct LISTREQSOURCE {
    uint16_t (*read)(void* data, uint16_t mode, const LISTROWPOS* at, const char* key, LISTROWPOS* pos,
                     const char* values[4], uint16_t* count);
    void* data;
    uint16_t widths[4];  // display widths of the shown values (0: none)
    uint16_t fixed;      // fixed-width columns
    uint16_t row_width;  // characters of a row (72)
};
extern LISTREQSOURCE LISTSOURCE;

qxplat::BOOL GENREQ(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::LRESULT LISTPROC(qxplat::HWND list, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::interp {
struct RequestList;
}

namespace qx::shell {

struct GenericRequest;
// The source of the next list request (the shell port's set_request_list):
// its reader for the list requester, its rows for the request dialog's
// lookup list; null clears both.
void set_request_list(const qx::interp::RequestList* list);
// Runs the requester for AUTODIALOGBOX; its result.
intptr_t run_list_requester(GenericRequest* request);
// The texts of the ten rows of the requester that is up (tests).
const char* list_row_text(int row);

}  // namespace qx::shell
