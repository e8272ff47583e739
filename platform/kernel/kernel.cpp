#include "qxplat/kernel.h"

namespace qxplat {

uint32_t GetWinFlags() {
    return WF_PMODE | WF_CPU486 | WF_ENHANCED | WF_80x87;
}

}  // namespace qxplat
