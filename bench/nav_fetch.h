// The engine's side of the form navigation benchmark (nav_fetch.cpp), kept
// apart from the form's headers: the engine's named interface declares its
// own types.
#pragma once
#include <cstdint>
#include <string>

namespace navbench {

struct Fetched {
    uint64_t masters = 0, rows = 0;
    double seconds = -1;  // processor time
    std::string note;     // what failed
};

// Stores masters records in MAST.QXF of folder (ID 1 up, NAME "Master <ID>")
// and rows details of each in DET.QXF (MID the master's ID, SEQ 0 up, ITEM
// "Item <SEQ>"); false with a note when a step fails.
bool fill(const std::string& folder, uint32_t masters, int rows, std::string* note);

// Walks MAST.QXF of folder by its key and reads up to rows details of each
// from DET.QXF through their key; false when a file or a read fails.
bool fetch(const std::string& folder, int rows, Fetched* out);

}  // namespace navbench
