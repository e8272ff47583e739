// Placing output on the output channel: LOCATE, EJECT with its keep-together
// test, and the heading every page of a query's output begins with.
#pragma once
#include <cstdint>

// Declared in the exchange face.
#include "exchange/exchange.h"
