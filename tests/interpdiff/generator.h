// Random programs of the language for the differential check of the
// interpreter: made from a seed (the same seed always gives the same text),
// valid in the main and ending (loops are bounded, jumps go forward, calls
// recurse to a bounded depth), with errors that the program's handler traps
// and resumes in each of its ways, and some it does not trap.
#pragma once
#include <cstdint>
#include <string>

namespace qxdiff {

// A program's text (lines ended by "\n"). tail is the statement that ends
// its main part after the final variables are listed (a RUN of the next
// program of a batch, or END).
std::string generate_program(uint64_t seed, const std::string& tail = "END");

}  // namespace qxdiff
