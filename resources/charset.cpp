// Character-set conversion of the texts.
#include <cstddef>

#include "qxplat/charset.h"

namespace qxdata {

void oem_to_ansi_inplace(char* text, size_t len) { qxplat::OemToAnsiBuff(text, text, len); }

}  // namespace qxdata
