// Character-set conversion of the texts.
#include "qxplat/charset.h"

#include <cstddef>

namespace qxdata {

void oem_to_ansi_inplace(char* text, size_t len) {
    qxplat::OemToAnsiBuff(text, text, len);
}

}  // namespace qxdata
