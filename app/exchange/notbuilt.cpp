// The answers of the query runner, the transfers and query by example while
// they are not built: statements raise 17 naming themselves.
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


void apply_labels(const uint16_t*) {}
uint16_t print_labels(FILEOBJECT*) { not_built("LABELS"); }
uint16_t labels_dialog() { not_built("SET LABELS"); }
uint16_t merge(FILEOBJECT*, uint16_t) { not_built("MERGE"); }
uint16_t split_file(FILEOBJECT*, const char*, const char*) { not_built("SPLIT"); }

void qbe_file_closing(FILEOBJECT*) {}



}  // namespace qx::exchange
