// The signature table of the optimiser's operations, made from the one
// operation table: 256 rows of 16 bytes, row n for code n; a row no
// operation uses holds the result 0x40, no arguments and six masks 0x40.
#include <array>

#include "exchange/query/optimiser.h"

namespace {

constexpr std::array<QOPTTYPEROW, 256> make_table() {
    std::array<QOPTTYPEROW, 256> rows{};
    for (QOPTTYPEROW& row : rows) row = QOPTTYPEROW{0x40, 0, 0, {0x40, 0x40, 0x40, 0x40, 0x40, 0x40}};
#define QOPT_ROW(code, ident, name, result, min, max, k1, k2, k3, k4, k5, k6) \
    rows[code] = QOPTTYPEROW{result, min, max, {k1, k2, k3, k4, k5, k6}};
    QOPT_OPERATION_TABLE(QOPT_ROW)
#undef QOPT_ROW
    return rows;
}

constexpr std::array<QOPTTYPEROW, 256> kRows = make_table();

constexpr std::array<const char*, 256> make_names() {
    std::array<const char*, 256> names{};
#define QOPT_NAME(code, ident, name, result, min, max, k1, k2, k3, k4, k5, k6) names[code] = name;
    QOPT_OPERATION_TABLE(QOPT_NAME)
#undef QOPT_NAME
    return names;
}

constexpr std::array<const char*, 256> kNames = make_names();

}  // namespace

extern "C" {

const QOPTTYPEROW* const QOptTypeData = kRows.data();

const char* QOPTCODENAME(uint16_t code) { return code < kNames.size() ? kNames[code] : nullptr; }

}  // extern "C"
