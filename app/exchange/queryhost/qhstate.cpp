// The query host's shared output state.
#include "exchange/queryhost/qhstate.h"

namespace qx::exchange {

PageState g_page{0, 0, 0, 0, 1, 0};
QUERYRECORD* g_current_query = nullptr;
bool g_external_display = false;
LISTHEAD* g_column_set = nullptr;

}  // namespace qx::exchange
