#include "qxplat/kernel.h"

#include <cstdlib>

namespace qxplat {

uint32_t GetWinFlags() {
    return WF_PMODE | WF_CPU486 | WF_ENHANCED | WF_80x87;
}

void FatalExit(int code) {
    std::_Exit(code);
}

}  // namespace qxplat
