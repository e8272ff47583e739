// The answers of the parts of the query runner, the transfers and query by
// example that are not built: statements raise 17 naming themselves. Every
// operation of this folder is built now.
#include "exchange/exchange.h"
