// Character-set conversion of the texts.
#include <cstddef>

namespace qxdata {

void oem_to_ansi_inplace(char* text, size_t len) {
    (void)text;
    (void)len;
}

}  // namespace qxdata
