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


uint16_t labels_dialog() { not_built("SET LABELS"); }




}  // namespace qx::exchange
