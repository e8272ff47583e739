// The port of queries, transfers and file dialogs to the parts above them.
#include "exchange/exchangeport.h"

namespace qx::exchange {

ExchangePort g_above{};

}  // namespace qx::exchange
