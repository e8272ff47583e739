// The output statements' shared routine and the parts they hand over to.
#pragma once
#include <cstdint>

extern "C" {

// An attribute keyword (FG, BG, UL, BF, IT, ATTR) with its argument at the
// program pointer, as a statement or inside a print list.
void ATTRIBUTEKEYWORD(uint16_t token);
// The print options of PRINT CURRENT and PRINT FILE at the program pointer
// ([ALL or PAGE] [SHOW] [USING b0, ..., b9]): the options word, and the
// layout value in *layout.
uint16_t PARSEPRINTOPTIONS(uint16_t* layout);

}  // extern "C"

namespace qx::interp {


}  // namespace qx::interp
