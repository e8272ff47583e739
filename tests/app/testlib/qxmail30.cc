// A mail library of the tests: its initialisation (ordinal 2) answers the
// number in QXMAIL_INIT (0 when unset) and counts its calls.
#include <cstdint>
#include <cstdlib>

#include "qx/export.h"
#include "qx/types.h"

namespace {

int g_calls = 0;

uint16_t init(uint16_t argument) {
    ++g_calls;
    if (argument != 0) return 0;
    const char* answer = std::getenv("QXMAIL_INIT");
    return answer ? uint16_t(std::atoi(answer)) : 0;
}

uint16_t poll(void) { return 0; }

}  // namespace

extern "C" {

QX_EXPORT int MAILTESTCALLS(void) { return g_calls; }

QX_EXPORT const QXORDINAL QXMAIL30_ORDINALS[] = {
    {2, reinterpret_cast<void*>(init)},
    {7, reinterpret_cast<void*>(poll)},
    {0, nullptr},
};

}  // extern "C"
