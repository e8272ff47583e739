// Start-up check of the libraries' versions.
#pragma once
#include <cstdint>
#include <string>

namespace qx::app {

// Checks every linked library's version record in the system's order.
// Returns 0, or 295 with the name of the first library that does not match.
uint16_t check_library_versions(std::string* bad_name);

}  // namespace qx::app
