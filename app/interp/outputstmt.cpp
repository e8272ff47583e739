// The output statement ?: a print list to the output channel. Its other
// forms (QUERY, WINDOW, TEXT, LIST, DIRECTORY, MEMORY, STATUS) come with the
// parts that provide them.
#include "exchange/outputlist.h"
#include "interp/crunched.h"
#include "interp/executor.h"
#include "interp/interp.h"

using namespace qx::interp;

namespace {

void question_statement() {
    switch (token_at(g_run.pointer)) {
    case TK_QBE:
    case TK_QUERY:
    case TK_WINDOW:
    case TK_TEXT:
    case TK_LIST:
    case TK_DIRECTORY:
    case TK_MEMORY:
    case TK_STATUS: RAISEERROR(17);
    default: PRINTLIST(); break;
    }
}

const StatementRegistration g_question(TK_QUERYMARK, question_statement);

}  // namespace
