// The insert text of the next error message.
#include "qx/errortext.h"

#include <cstring>

namespace {
constexpr uint16_t kInsertMax = 80;
char g_insert[kInsertMax + 1];
}  // namespace

QX_EXPORT uint16_t QXSETERRORTEXT(const char* text, uint16_t max) {
    // The keep value leaves the stored text unchanged and returns its length.
    if (text == QX_ERRORTEXT_KEEP) return static_cast<uint16_t>(std::strlen(g_insert));
    if (!text) {
        g_insert[0] = 0;
        return 0;
    }
    // A max of 0, or one above 80, means 80. Copying stops at max or at the source's terminator,
    // so the stored text always ends within its 81 bytes.
    if (max == 0 || max > kInsertMax) max = kInsertMax;
    uint16_t n = 0;
    while (n < max && text[n]) {
        g_insert[n] = text[n];
        ++n;
    }
    g_insert[n] = 0;
    return n;
}

QX_EXPORT char* QXGETERRORTEXT(void) {
    return g_insert;
}
