// The routine the evaluator calls for faults of floating-point arithmetic
// and of the math functions.
#include <cctype>
#include <cfenv>
#include <cstring>

#include "qx/msgnum.h"
#include "shell/ports.h"
#include "shell/startup.h"

extern "C" void MATHERROR(uint16_t kind, const char* function) {
    using qx::shell::raise_error;
    if (kind == MATH_FPFAULT) {
        std::feclearexcept(FE_ALL_EXCEPT);
        raise_error(nullptr, qx::msg::kFloatingPointMathError);
    }
    if (kind == MATH_PLOSS) return;
    char name[21] = {};
    for (size_t i = 0; function && function[i] && i < 20; ++i) name[i] = char(std::toupper(uint8_t(function[i])));
    raise_error(name, kind == MATH_DOMAIN ? qx::msg::kInvalidNumericParameter
                                          : qx::msg::kPrecisionErrorInMathFunction);
}
