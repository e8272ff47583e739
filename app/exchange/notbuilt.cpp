// The answers of the query runner, the transfers, query by example and the
// SQL statements while they are not built: statements raise 17 naming
// themselves.
#include "exchange/exchange.h"
#include "exchange/queryhost/buffers.h"
#include "exchange/queryhost/qhstate.h"
#include "interp/hostport.h"
#include "qx/msgnum.h"

namespace qx::exchange {

namespace {

[[noreturn]] void not_built(const char* statement) {
    qx::host::RAISEERRORTEXT(statement, qx::msg::kInvalidStatement);
}

}  // namespace

void report_page() { not_built("OUTPUT REPORT PAGE"); }

void apply_labels(const uint16_t*) {}
uint16_t print_labels(FILEOBJECT*) { not_built("LABELS"); }
uint16_t labels_dialog() { not_built("SET LABELS"); }
uint16_t merge(FILEOBJECT*, uint16_t) { not_built("MERGE"); }
uint16_t split_file(FILEOBJECT*, const char*, const char*) { not_built("SPLIT"); }

void qbe_file_closing(FILEOBJECT*) {}

void report_page_of(QUERYRECORD*, uint16_t) { not_built("EJECT REPORT"); }

uint16_t sql_connect(const char*) { not_built("SQL"); }
uint16_t sql_error(char* buffer) {
    if (buffer) buffer[0] = 0;
    return 0;
}
void list_sql_connections() {}
void debug_sql() { not_built("DEBUG SQL"); }
void sql_statement() { not_built("SQL"); }

}  // namespace qx::exchange
