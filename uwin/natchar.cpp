// The national character tables of the utility library, as the catalogue
// and the cruncher read them.
#include "natchar.h"

#include "qx/util_string.h"

namespace qx::uwin {

uint8_t nat_class(uint8_t c) { return NATCLASSTABLE[c]; }
uint8_t nat_swap(uint8_t c) { return NATCASESWAPTABLE[c]; }
uint8_t nat_capital(uint8_t c) { return NATCAPITALTABLE[c]; }

int nat_compare_i(const char* a, const char* b) { return STRCOMPAREI(a, b); }

void nat_upper(char* s) { STRUPPER(s); }

}  // namespace qx::uwin
