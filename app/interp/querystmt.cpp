// The query form of SELECT: a field list with WHERE, ORDER, REPORT and TO
// clauses, parsed into the program's query record.
#include "interp/interp.h"

namespace qx::interp {

void query_select() { RAISEERROR(17); }

}  // namespace qx::interp
